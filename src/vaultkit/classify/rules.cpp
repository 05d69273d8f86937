#include <algorithm>
#include <cmath>

#include "base/strings.hpp"
#include "vaultkit/classify/classify.hpp"

namespace tavro::classify {

Classification Rules::Classify(const Context&, const Request& req) const {
  const doctypes::Catalog* cat = req.Catalog ? req.Catalog.get() : Catalog.get();
  if (!cat) return Failf("rules: no doctype catalog resolved");
  doctypes::Match m = cat->Classify(req.Text);
  Result r;
  r.Engine = "rules";
  if (m.DocType.empty() || m.DocType == doctypes::kUnclassified) {
    r.DocType = std::string(doctypes::kUnclassified);
    return r;
  }
  r.DocType = m.DocType;
  r.Category = m.Category;
  r.Confidence = m.Confidence;
  if (auto f = cat->ExtractFields(m.DocType, req.Text)) r.Fields = std::move(*f);
  return r;
}

std::optional<Result> validate(const doctypes::Catalog* catalog, const Result& answer,
                               double minimum) {
  if (!catalog) return std::nullopt;
  std::string slug = config::Slug(str::TrimSpace(answer.DocType));
  if (slug.empty() || slug == doctypes::kUnclassified) return std::nullopt;
  const doctypes::DocType* dt = catalog->Get(slug);
  if (!dt) return std::nullopt;
  if (!std::isfinite(answer.Confidence)) return std::nullopt;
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
