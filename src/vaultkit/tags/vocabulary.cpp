/*
 * Sorts tags into kinds by lookup in two tables filled once from the configuration. NewVocabulary
 * puts declared tags in a map and computed fiscal-year tags in a separate set, so Kind can ask the
 * map first and OfKind can list only what was declared. Filter, behind Unknown and Lifecycle,
 * passes a whole list through Kind. Both tables hold normal forms, so a lookup must normalize its
 * tag first.
 */
#include "vaultkit/fycal/fycal.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro::tags {

namespace {

// The calendar's fiscal-year tags cover these years.
constexpr int64_t kFirstYear = 1900;
constexpr int64_t kLastYear = 2200;

}  // namespace

std::string_view KindName(tags::Kind k) {
  switch (k) {
    case tags::Kind::Person: return "person";
    case tags::Kind::Company: return "company";
    case tags::Kind::Area: return "area";
    case tags::Kind::FiscalYear: return "fiscal-year";
    case tags::Kind::Lifecycle: return "lifecycle";
    case tags::Kind::Unknown: break;
  }
  return "unknown";
}

Vocabulary NewVocabulary(const config::Config& cfg) {
  Vocabulary v;
  // Assignment through operator[] overwrites an earlier kind; insert or emplace would keep the
  // first one and turn the precedence round.
  auto enter = [&v](const std::string& tag, tags::Kind k) { v.kinds_[NormalizeOne(tag)] = k; };
  // In this order, so a tag declared twice takes the kind of the later list.
  for (const auto& p : cfg.People) enter(p.Tag, tags::Kind::Person);
  for (const auto& t : cfg.Tags.Companies) enter(t, tags::Kind::Company);
  for (const auto& t : cfg.Tags.Areas) enter(t, tags::Kind::Area);
  for (const auto& t : cfg.Tags.FiscalYears) enter(t, tags::Kind::FiscalYear);
  for (const auto& t : cfg.Tags.Lifecycle) enter(t, tags::Kind::Lifecycle);
  // Blank declared tags all land on the empty key; left there, OfKind would list an empty tag.
  v.kinds_.erase("");

  const auto cal = fycal::New(cfg.FiscalYear.StartMonth, cfg.FiscalYear.LabelFormat);
  for (int64_t y = kFirstYear; y <= kLastYear; ++y) {
    std::string t = NormalizeOne(cal.YearOf(y).Tag());
    if (!t.empty()) v.calendarFiscal_.insert(std::move(t));
  }
  return v;
}

tags::Kind Vocabulary::Kind(std::string_view tag) const {
  std::string n = NormalizeOne(tag);
  if (auto it = kinds_.find(n); it != kinds_.end()) return it->second;
  if (calendarFiscal_.contains(n)) return tags::Kind::FiscalYear;
  return tags::Kind::Unknown;
}

std::vector<std::string> Vocabulary::Filter(const std::vector<std::string>& tags, tags::Kind k) const {
  std::vector<std::string> out;
  // Normalize returns a fresh list that lives as long as the loop, so its strings may be moved
  // out, but only after Kind has read them.
  for (auto& t : Normalize(tags)) {
    if (Kind(t) == k) out.push_back(std::move(t));
  }
  return out;
}

std::vector<std::string> Vocabulary::Unknown(const std::vector<std::string>& tags) const {
  return Filter(tags, tags::Kind::Unknown);
}

std::vector<std::string> Vocabulary::Lifecycle(const std::vector<std::string>& tags) const {
  return Filter(tags, tags::Kind::Lifecycle);
}

std::vector<std::string> Vocabulary::OfKind(tags::Kind k) const {
  // kinds_ is ordered by bytes, so the result is already sorted.
  std::vector<std::string> out;
  for (const auto& [tag, kind] : kinds_) {
    if (kind == k) out.push_back(tag);
  }
  return out;
}

}  // namespace tavro::tags
