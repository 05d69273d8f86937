// Rule scoring, classification and field extraction over a resolved catalog.
#include <algorithm>
#include <utility>

#include <re2/set.h>

#include "base/strings.hpp"
#include "vaultkit/doctypes/doctypes.hpp"
#include "vaultkit/doctypes/internal.hpp"

namespace tavro::doctypes {

// Scoring runs once per document against every doctype. Instead of one scan
// of the text per expression, each set answers "which of these match?" in a
// single pass; the per-expression loop remains the fallback when a set cannot
// be built or its automaton runs out of memory on some text.
struct Prefilter {
  std::unique_ptr<RE2::Set> keywords;  // every keyword expression, over the lower-cased text
  std::unique_ptr<RE2::Set> patterns;  // every pattern, over the text as given
  // Offset of each doctype's first keyword / pattern in the flat numbering.
  std::vector<size_t> keywordBase, patternBase;
  size_t keywordCount = 0, patternCount = 0;

  static std::shared_ptr<const Prefilter> Build(const std::vector<DocType>& types);
};

namespace detail {
namespace {

// nullptr when the set cannot be built; an empty set is not built at all.
std::unique_ptr<RE2::Set> buildSet(const std::vector<const RE2*>& res) {
  if (res.empty()) return nullptr;
  auto set = std::make_unique<RE2::Set>(RegexOptions(), RE2::UNANCHORED);
  for (const RE2* re : res) {
    if (set->Add(re->pattern(), nullptr) < 0) return nullptr;
  }
  if (!set->Compile()) return nullptr;
  return set;
}

// Marks matched[i] for every member i of `set` that matches `text`; false
// when the set gave no reliable answer.
bool matchSet(const RE2::Set* set, std::string_view text, std::vector<char>& matched) {
  if (!set) return matched.empty();
  std::vector<int> hits;
  RE2::Set::ErrorInfo info{};
  if (!set->Match(text, &hits, &info) && info.kind != RE2::Set::kNoError) return false;
  for (int i : hits) matched[static_cast<size_t>(i)] = 1;
  return true;
}

}  // namespace
}  // namespace detail

std::shared_ptr<const Prefilter> Prefilter::Build(const std::vector<DocType>& types) {
  auto pf = std::make_shared<Prefilter>();
  std::vector<const RE2*> kws, pats;
  for (const auto& t : types) {
    pf->keywordBase.push_back(kws.size());
    pf->patternBase.push_back(pats.size());
    for (const auto& re : t.keywordRes_) kws.push_back(re.get());
    for (const auto& re : t.Patterns) pats.push_back(re.get());
  }
  pf->keywordCount = kws.size();
  pf->patternCount = pats.size();
  pf->keywords = detail::buildSet(kws);
  pf->patterns = detail::buildSet(pats);
  if ((!kws.empty() && !pf->keywords) || (!pats.empty() && !pf->patterns)) return nullptr;
  return pf;
}

namespace detail {

std::shared_ptr<const Prefilter> BuildPrefilter(const std::vector<DocType>& types) {
  return Prefilter::Build(types);
}

namespace {

// The rune ending just before `at`, and the one starting at `at`;
// U+FFFD where the text has none there.
char32_t runeBefore(std::string_view s, size_t at) {
  if (at == 0) return U'\uFFFD';
  size_t start = at - 1;
  while (start > 0 && at - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  size_t pos = start;
  return str::DecodeRune(s, pos);
}
char32_t runeAt(std::string_view s, size_t at) {
  if (at >= s.size()) return U'\uFFFD';
  return str::DecodeRune(s, at);
}

}  // namespace

bool StandsWhole(const RE2& re, KeywordEnds ends, std::string_view lower) {
  size_t from = 0;
  re2::StringPiece m;
  while (from <= lower.size() && re.Match(lower, from, lower.size(), RE2::UNANCHORED, &m, 1)) {
    const size_t start = static_cast<size_t>(m.data() - lower.data());
    const size_t end = start + m.size();
    if (!(ends.Start && WordRune(runeBefore(lower, start))) && !(ends.End && WordRune(runeAt(lower, end)))) {
      return true;
    }
    // The next try starts one rune on: a phrase may begin inside this one.
    size_t next = start;
    str::DecodeRune(lower, next);
    from = std::max(next, start + 1);
  }
  return false;
}

std::vector<Score> ScoreEachExpression(const Catalog& c, std::string_view text) {
  return c.score(text, /*usePrefilter=*/false);
}

}  // namespace detail

std::vector<Score> Catalog::score(std::string_view text, bool usePrefilter) const {
  // Keywords are case-insensitive anyway; lower-casing once keeps every
  // keyword expression on the same text. Patterns see the text as given.
  const std::string lower = str::ToLower(text);

  std::vector<char> kwMatched, patMatched;
  bool filtered = false;
  if (usePrefilter && prefilter_) {
    kwMatched.assign(prefilter_->keywordCount, 0);
    patMatched.assign(prefilter_->patternCount, 0);
    filtered = detail::matchSet(prefilter_->keywords.get(), lower, kwMatched) &&
               detail::matchSet(prefilter_->patterns.get(), text, patMatched);
  }

  std::vector<doctypes::Score> rows;
  for (size_t ti = 0; ti < types_.size(); ++ti) {
    const DocType& t = types_[ti];
    doctypes::Score row;
    row.DocType = &t;
    for (size_t k = 0; k < t.keywordRes_.size(); ++k) {
      // The set only says the phrase occurs; where it stands is checked here.
      const bool occurs = !filtered || kwMatched[prefilter_->keywordBase[ti] + k] != 0;
      if (!occurs || !detail::StandsWhole(*t.keywordRes_[k], t.keywordEnds_[k], lower)) continue;
      ++row.Hits;
      row.Signals.push_back(t.Keywords[k]);
    }
    for (size_t p = 0; p < t.Patterns.size(); ++p) {
      bool hit = filtered ? patMatched[prefilter_->patternBase[ti] + p] != 0
                          : RE2::PartialMatch(text, *t.Patterns[p]);
      if (!hit) continue;
      ++row.Patterns;
      row.Signals.push_back("pattern:" + t.Patterns[p]->pattern());
    }
    if (row.Hits > 0 || row.Patterns > 0) rows.push_back(std::move(row));
  }
  // Rows were built in name order, so a stable sort by strength alone leaves
  // equal strengths in name order.
  std::stable_sort(rows.begin(), rows.end(), [](const doctypes::Score& a, const doctypes::Score& b) {
    return a.Strength() > b.Strength();
  });
  return rows;
}

std::vector<Score> Catalog::Score(std::string_view text) const {
  return score(text, /*usePrefilter=*/true);
}

namespace {

// Enough evidence to file a document on: a pattern, or two keywords.
bool qualifies(const Score& row) { return row.Patterns >= 1 || row.Hits >= 2; }

}  // namespace

Match Catalog::Classify(std::string_view text) const {
  auto rows = Score(text);
  // A text that holds enough of one of the vault's own types is weighed among
  // those alone.
  if (std::any_of(rows.begin(), rows.end(), [](const doctypes::Score& r) { return r.DocType->Own && qualifies(r); })) {
    std::erase_if(rows, [](const doctypes::Score& r) { return !r.DocType->Own; });
  }
  Match m{std::string(kUnclassified), "", 0, {}, {}};
  for (size_t i = 0; i < rows.size() && i < 3; ++i) {
    m.Candidates.push_back(
        {rows[i].DocType->Name, rows[i].DocType->Own, rows[i].Hits, rows[i].Patterns, rows[i].Signals});
  }
  if (rows.empty()) return m;
  const auto& top = rows.front();
  // A lone keyword is too weak to file a document on.
  if (!qualifies(top)) return m;

  const double s = top.Strength();
  const double r = rows.size() > 1 ? rows[1].Strength() : 0;
  // Evaluated exactly in this order (left to right, no fused operations) so
  // that the same evidence always prints the same confidence.
  double conf = s / (s + 3);
  const double lead = s == 0 ? 1.0 : 0.5 + 0.5 * (s - r) / s;
  conf = conf * lead;
  if (conf > 0.95) conf = 0.95;

  m.DocType = top.DocType->Name;
  m.Category = top.DocType->Category;
  m.Confidence = conf;
  m.Signals = top.Signals;
  return m;
}

std::optional<Fields> Catalog::ExtractFields(std::string_view name, std::string_view text) const {
  const DocType* t = Get(name);
  if (!t) return std::nullopt;
  return t->ExtractFields(text);
}

std::optional<Fields> DocType::ExtractFields(std::string_view text) const {
  if (Extract.empty()) return std::nullopt;
  Fields out;
  for (const auto& [field, re] : Extract) {
    // Only the first group of the leftmost match counts.
    re2::StringPiece groups[2];
    if (!re->Match(text, 0, text.size(), RE2::UNANCHORED, groups, 2)) continue;
    if (groups[1].data() == nullptr) continue;
    std::string_view value = str::TrimSpace(std::string_view(groups[1].data(), groups[1].size()));
    if (value.empty()) continue;
    out.emplace(field, std::string(value));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace tavro::doctypes
