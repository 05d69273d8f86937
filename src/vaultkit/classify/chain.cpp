/*
 * Asks the chosen semantic backend first and falls back to the rule scorer. semanticBackend turns
 * the Engine setting into a backend, a null pointer for rules alone, or an error; Classify and
 * Plan both branch on that three-way outcome, so a plan follows the same choice as a
 * classification. Answers of either tier must pass validate before the catalog's rule fields are
 * merged in. Describe reports on the backends held, whatever Engine says.
 */
#include <fmt/format.h>

#include "base/strings.hpp"
#include "vaultkit/classify/classify.hpp"

namespace tavro::classify {

namespace {

// A demanded engine: usable, or an error saying why and what would fix it.
tavro::Result<const Classifier*> forced(const Classifier* backend, std::string_view name) {
  std::string sentence =
      fmt::format("classify.engine {} is not available on this machine", str::Quote(name));
  // A chain built without a configuration holds no MLX or Ollama backend, so null must be caught
  // before the Available call.
  if (!backend) return Fail(Error(sentence));
  if (backend->Available()) return backend;
  // Classifier itself has no hint or detail, so each companion interface is looked up by a
  // cross-cast; a backend lacking one just gets a shorter message.
  if (auto* h = dynamic_cast<const hinter*>(backend)) sentence += ": " + h->hint();
  if (auto* d = dynamic_cast<const detailer*>(backend)) {
    if (std::string detail = d->detail(); !detail.empty()) sentence += " (" + detail + ")";
  }
  return Fail(Error(sentence));
}

bool declined(const Result& r) {
  return config::Slug(str::TrimSpace(r.DocType)) == doctypes::kUnclassified;
}

// The validated answer with the rule fields of its type merged in, over the
// whole text rather than the cut one the model saw.
Result withMergedFields(const doctypes::Catalog& cat, Result r, std::string_view text) {
  Fields ruleFields = cat.ExtractFields(r.DocType, text).value_or(Fields{});
  auto [merged, dropped] = mergeFields(ruleFields, r.Fields, text);
  r.Fields = std::move(merged);
  r.Dropped = std::move(dropped);
  return r;
}

}  // namespace

tavro::Result<const Classifier*> Chain::semanticBackend() const {
  // The default engine is optional: when unusable it yields null and the rules answer, whereas a
  // demanded mlx or ollama yields an error.
  if (Engine.empty() || Engine == "apple") {
    if (Apple && Apple->Available()) return Apple.get();
    return nullptr;
  }
  if (Engine == "mlx") return forced(MLX.get(), "mlx");
  if (Engine == "ollama") return forced(Ollama.get(), "ollama");
  if (Engine == "rules") return nullptr;
  return Failf("classify.engine {} is not one of {}, {}, {}, {}", str::Quote(Engine), "apple",
               "mlx", "ollama", "rules");
}

Classification Chain::Classify(const Context& ctx, const Request& req) const {
  std::shared_ptr<const doctypes::Catalog> cat = req.Catalog ? req.Catalog : Catalog;
  if (!cat) return Failf("classify: no doctype catalog resolved");
  // Both tiers get this copy, with the doctype list and catalog filled in, so they judge against
  // the same catalog.
  Request r;
  r.Text = req.Text;
  r.Path = req.Path;
  r.DocTypes = req.DocTypes.empty() ? cat->Spec() : req.DocTypes;
  r.Catalog = cat;

  auto backend = semanticBackend();
  if (!backend) return Fail(backend.error());

  std::optional<Degradation> degraded;
  if (*backend) {
    const Classifier* b = *backend;
    // The turn covers only the model call; it is released before validation, merging and the rules
    // tier, so these don't hold up the next waiting request.
    auto turn = semantic_.Enter();
    auto answer = b->Classify(ctx, r);
    turn.unlock();
    if (!answer) {
      // Only a failed call counts as degradation. An answer that declines or does not pass
      // validate falls through to the rules without one.
      degraded = Degradation{b->Name(), answer.error().Message()};
    } else if (!declined(*answer)) {
      if (auto v = validate(cat.get(), *answer, MinConfidence)) {
        return withMergedFields(*cat, std::move(*v), r.Text);
      }
    }
  }

  // The rules tier: the minimum applies to it too.
  classify::Rules transient;
  const classify::Rules* rules = Rules.get();
  if (!rules) {
    // The transient scorer is declared outside this block because the pointer to it is used
    // further down.
    transient.Catalog = cat;
    rules = &transient;
  }
  Result out;
  auto answer = rules->Classify(ctx, r);
  std::optional<Result> v;
  if (answer) v = validate(cat.get(), *answer, MinConfidence);
  if (v) {
    out = withMergedFields(*cat, std::move(*v), r.Text);
  } else {
    // Reached when the rules fail, decline or are not accepted. A failure is not returned as an
    // error: it gives an unclassified result with an empty Declined.
    out.DocType = std::string(doctypes::kUnclassified);
    out.Engine = "rules";
    if (answer && declined(*answer)) {
      out.Declined = answer->Declined;
    } else if (answer) {
      // With a minimum of 0.5 and a leading "invoice" at 0.4, the account is extended to say that
      // invoice led but stayed below the minimum.
      out.Declined = fmt::format("{}, so {} led with confidence {}, below the minimum of {}", answer->Declined,
                                 answer->DocType, str::Fixed2(answer->Confidence), str::Fixed2(MinConfidence));
    }
  }
  out.Degraded = std::move(degraded);
  return out;
}

classify::Plan Chain::Plan() const {
  classify::Plan p;
  p.Engine = Engine.empty() ? "apple" : Engine;
  auto backend = semanticBackend();
  if (!backend) {
    p.Error = backend.error().Message();
    return p;
  }
  if (*backend) {
    p.Order = {p.Engine, "rules"};
  } else {
    p.Order = {"rules"};
    // Only an unusable apple gets here with a name to report: a demanded engine that fails has
    // already returned through Error, with Order left empty.
    if (p.Engine != "rules") p.Skipped = {p.Engine};
  }
  return p;
}

std::vector<classify::Status> Chain::Describe() const {
  std::vector<classify::Status> rows;
  // The rules row is fixed and needs no probe; the two empty strings are Reason and Model.
  rows.push_back({"rules", true, "built in", "", "", std::nullopt});
  auto helperRow = [&rows](const helperBackend& b, std::string model) {
    classify::Status s;
    s.Name = b.Name();
    s.Available = b.Available();
    s.Detail = b.detail();
    s.Reason = b.reason();
    s.Model = std::move(model);
    s.Timeouts = b.timeouts();
    rows.push_back(std::move(s));
  };
  if (Apple) helperRow(*Apple, "");
  if (MLX) helperRow(*MLX, std::string(kMLXRepo));
  if (Ollama) {
    classify::Status s;
    s.Name = Ollama->Name();
    s.Available = Ollama->Available();
    s.Detail = Ollama->detail();
    s.Reason = Ollama->Available() ? "" : Ollama->reason();
    s.Model = Ollama->Model;
    s.Timeouts = Ollama->timeouts();
    rows.push_back(std::move(s));
  }
  return rows;
}

}  // namespace tavro::classify
