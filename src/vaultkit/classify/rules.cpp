/*
 * Files a document by the keywords and patterns of a doctype catalog, and checks a classifier's
 * answer against such a catalog. Classify() lets the catalog match the text and copies the outcome
 * into a result, while validate() builds a new result whose doctype and category come from the
 * catalog entry, or returns nothing when the answer cannot be accepted.
 */
#include <algorithm>
#include <cmath>

#include "base/strings.hpp"
#include "vaultkit/classify/classify.hpp"

namespace tavro::classify {

namespace {

// "factuur (the vault's own) matched 3 keywords (factuur, btw, totaal)".
std::string competed(const doctypes::Candidate& c) {
  std::vector<std::string> parts;
  std::vector<std::string> keywords, patterns;
  for (const std::string& s : c.Signals) {
    (str::HasPrefix(s, "pattern:") ? patterns : keywords).push_back(s);
  }
  if (c.Hits > 0) {
    parts.push_back(fmt::format("{} keyword{} ({})", c.Hits, c.Hits == 1 ? "" : "s", str::Join(keywords, ", ")));
  }
  if (c.Patterns > 0) parts.push_back(fmt::format("{} pattern{}", c.Patterns, c.Patterns == 1 ? "" : "s"));
  return fmt::format("{}{} matched {}", c.Name, c.Own ? " (the vault's own)" : "", str::Join(parts, " and "));
}

// Each doctype that competed, and its evidence.
std::string competition(const doctypes::Match& m) {
  std::vector<std::string> rows;
  for (const auto& c : m.Candidates) rows.push_back(competed(c));
  return str::Join(rows, "; ");
}

}  // namespace

Classification Rules::Classify(const Context&, const Request& req) const {
  // A catalog on the request takes precedence over the one the engine holds.
  const doctypes::Catalog* cat = req.Catalog ? req.Catalog.get() : Catalog.get();
  if (!cat) return Failf("rules: no doctype catalog resolved");
  doctypes::Match m = cat->Classify(req.Text);
  Result r;
  r.Engine = "rules";
  if (m.DocType.empty() || m.DocType == doctypes::kUnclassified) {
    r.DocType = std::string(doctypes::kUnclassified);
    if (m.Candidates.empty()) {
      r.Declined = "no doctype's keywords or patterns occur in the text";
    } else {
      r.Declined = fmt::format("{}: the strongest has a single keyword, and a document is filed on two keywords "
                               "or a pattern",
                               competition(m));
    }
    return r;
  }
  r.Declined = competition(m);
  r.DocType = m.DocType;
  r.Category = m.Category;
  r.Confidence = m.Confidence;
  // A failed extraction leaves the fields empty; the doctype still stands.
  if (auto f = cat->ExtractFields(m.DocType, req.Text)) r.Fields = std::move(*f);
  return r;
}

std::optional<Result> validate(const doctypes::Catalog* catalog, const Result& answer,
                               double minimum) {
  if (!catalog) return std::nullopt;
  // The catalog is asked for the slug, so case and surrounding blanks in the answer do not matter.
  std::string slug = config::Slug(str::TrimSpace(answer.DocType));
  if (slug.empty() || slug == doctypes::kUnclassified) return std::nullopt;
  const doctypes::DocType* dt = catalog->Get(slug);
  if (!dt) return std::nullopt;
  // NaN has to go before the comparison below: `minimum > conf` is false for NaN and would let it
  // through.
  if (!std::isfinite(answer.Confidence)) return std::nullopt;
  // 1.7 becomes 1.0 and -0.2 becomes 0.0. A confidence equal to the minimum passes: 0.5 against
  // 0.5 is accepted.
  double conf = std::clamp(answer.Confidence, 0.0, 1.0);
  if (minimum > conf) return std::nullopt;
  Result r;
  r.DocType = dt->Name;
  r.Category = dt->Category;
  r.Confidence = conf;
  r.Fields = answer.Fields;
  r.Engine = answer.Engine;
  return r;
}

}  // namespace tavro::classify
