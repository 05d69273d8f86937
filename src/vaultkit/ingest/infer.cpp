// Owners, year and identifier of a document, each with a reason a person can
// check. The inference is literal: an owner must be named, a year written in
// a date field or stated by the text (stated.cpp; or guessed from the file's
// date, and said to be a guess), an identifier taken from a known field or
// from the cleaned file name.

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <unordered_map>

#include <re2/re2.h>

#include "base/path.hpp"
#include "base/strings.hpp"
#include "vaultkit/conventions/conventions.hpp"
#include "vaultkit/ingest/internal.hpp"

namespace tavro::ingest {

namespace {

constexpr std::array<std::string_view, 7> kYearFields = {
    "date",          "invoice_date", "issue_date", "statement_date",
    "effective_date", "pay_period",  "tax_year",
};

constexpr std::array<std::string_view, 22> kIdentifierFields = {
    "issuer",          "merchant",          "vendor",         "supplier",
    "company",         "employer",          "provider",       "bank",
    "counterparty",    "account_number",    "policy_number",  "registration_number",
    "licence_number",  "passport_number",   "visa_number",    "employee_id",
    "invoice_number",  "receipt_number",    "po_number",      "claim_number",
    "booking_reference", "ticket_number",
};

const std::set<std::string, std::less<>>& noiseWords() {
  static const std::set<std::string, std::less<>> words = {
      "scan",     "scanned",    "scans",  "img",   "image",     "photo",      "pic",     "doc",
      "document", "file",       "copy",   "final", "new",       "untitled",   "download", "downloads",
      "pdf",      "compressed", "merged", "page",  "pages",     "attachment", "unnamed",
  };
  return words;
}

const std::set<std::string, std::less<>>& placeholderValues() {
  static const std::set<std::string, std::less<>> values = {
      "unknown",       "unknwon",        "none",        "n a",          "na",
      "nil",           "null",           "untitled",    "unnamed",      "not specified",
      "not stated",    "not provided",   "not applicable", "unspecified", "unavailable",
      "no issuer",     "issuer",         "tbd",         "xxx",
  };
  return values;
}

// Each folded character -> its replacement.
std::unordered_map<char32_t, std::string> buildFolds() {
  static constexpr std::pair<std::string_view, std::string_view> rows[] = {
      {"a", "àáâãäåāăą"}, {"ae", "æ"},        {"c", "çćĉċč"},      {"d", "ďđð"},
      {"e", "èéêëēĕėęě"}, {"g", "ĝğġģ"},      {"h", "ĥħ"},         {"i", "ìíîïĩīĭįı"},
      {"ij", "ĳ"},        {"j", "ĵ"},         {"k", "ķĸ"},         {"l", "ĺļľŀł"},
      {"n", "ñńņňŋ"},     {"o", "òóôõöøōŏő"}, {"oe", "œ"},         {"r", "ŕŗř"},
      {"s", "śŝşš"},      {"ss", "ß"},        {"t", "ţťŧ"},        {"th", "þ"},
      {"u", "ùúûüũūŭůűų"}, {"w", "ŵ"},        {"y", "ýÿŷ"},        {"z", "źżž"},
  };
  std::unordered_map<char32_t, std::string> folds;
  for (const auto& [repl, chars] : rows) {
    for (char32_t r : str::Runes(chars)) folds.emplace(r, std::string(repl));
  }
  return folds;
}

const std::unordered_map<char32_t, std::string>& folds() {
  static const auto table = buildFolds();
  return table;
}

const RE2& yearPattern() {
  static const RE2 re = [] {
    RE2::Options o;
    o.set_log_errors(false);
    return RE2("\\b(19[0-9]{2}|20[0-9]{2}|21[0-9]{2})\\b", o);
  }();
  return re;
}

// The doctype as words a file name or field would show it: 'bank-statement'
// -> {'bank', 'statement'}.
std::vector<std::string> doctypeWords(std::string_view doctype) {
  return str::Fields(normalizeForMatch(conventions::TitleCase(doctype)));
}

// Whether the last character of `s` is complete and valid.
bool endsOnWholeRune(std::string_view s) {
  const size_t n = s.size();
  size_t start = n - 1;
  const size_t lim = n >= 4 ? n - 4 : 0;
  while (start > lim && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  size_t pos = start;
  char32_t r = str::DecodeRune(s, pos);
  if (pos != n) return false;
  return !(r == str::kReplacement && pos - start <= 1);
}

}  // namespace

std::string_view accentFold(char32_t r) {
  const auto& table = folds();
  const auto it = table.find(r);
  return it == table.end() ? std::string_view() : std::string_view(it->second);
}

std::string_view clip(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  std::string_view cut = text.substr(0, limit);
  while (!cut.empty() && !endsOnWholeRune(cut)) cut.remove_suffix(1);
  return cut;
}

std::string normalizeForMatch(std::string_view text) {
  const auto& table = folds();
  std::string out;
  out.reserve(text.size());
  bool pendingSpace = false;
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t r = str::ToLowerRune(str::DecodeRune(text, pos));
    std::string_view piece;
    std::string keep;
    if (auto it = table.find(r); it != table.end()) {
      piece = it->second;
    } else if (str::IsLetter(r) || str::IsDigit(r)) {
      str::AppendRune(keep, r);
      piece = keep;
    } else {
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out.push_back(' ');
    pendingSpace = false;
    out.append(piece);
  }
  return std::string(str::TrimSpace(out));
}

bool containsWord(std::string_view haystack, std::string_view words) {
  if (haystack.empty() || words.empty()) return false;
  const std::string h = fmt::format(" {} ", haystack);
  const std::string w = fmt::format(" {} ", words);
  return h.find(w) != std::string::npos;
}

std::string fileStem(std::string_view path) {
  std::string base = path::Base(path);
  return base.substr(0, base.size() - path::Ext(base).size());
}

std::map<std::string, std::string> uniqueGivenNames(const config::Config& cfg) {
  std::map<std::string, int> counts;
  std::map<std::string, std::string> byTag;
  for (const auto& person : cfg.People) {
    auto words = str::Fields(person.Name);
    if (words.size() < 2) continue;
    std::string lower = str::ToLower(words[0]);
    if (str::RuneCount(lower) < 3) continue;
    counts[lower]++;
    byTag[person.Tag] = words[0];
  }
  std::map<std::string, std::string> out;
  for (const auto& [tag, word] : byTag) {
    if (counts[str::ToLower(word)] == 1) out[tag] = word;
  }
  return out;
}

InferredOwners inferOwners(const config::Config& cfg, std::string_view path, std::string_view text) {
  struct Place {
    std::string text;
    std::string_view source;
    std::string_view label;
  };
  const Place places[] = {
      {normalizeForMatch(fileStem(path)), "filename", "the file name"},
      {normalizeForMatch(clip(text, kOwnerTextLimit)), "document-text", "the document text"},
  };
  struct Candidate {
    std::string token;
    std::string source;  // empty: the place's own
    std::string label;
  };
  const auto given = uniqueGivenNames(cfg);

  InferredOwners out;
  for (const auto& person : cfg.People) {
    std::vector<Candidate> cands;
    cands.push_back({person.Name, "", fmt::format("the name {}", str::Quote(person.Name))});
    cands.push_back({str::ReplaceAll(person.Tag, "-", " "), "person-tag",
                     fmt::format("the tag {}", str::Quote(person.Tag))});
    if (auto it = given.find(person.Tag); it != given.end()) {
      cands.push_back({it->second, "given-name",
                       fmt::format("the given name {}, which belongs to exactly one person in this vault",
                                   str::Quote(it->second))});
    }
    bool found = false;
    for (const auto& place : places) {
      for (const auto& c : cands) {
        std::string token = normalizeForMatch(c.token);
        if (token.empty() || !containsWord(place.text, token)) continue;
        out.Owners.push_back(person.Name);
        out.Why.push_back(Reason{person.Name, c.source.empty() ? std::string(place.source) : c.source,
                                 fmt::format("owner {}: {} contains {}", person.Name, place.label, c.label)});
        found = true;
        break;
      }
      if (found) break;
    }
  }
  if (!out.Owners.empty()) return out;

  std::string detail;
  if (cfg.People.empty()) {
    detail =
        "no owner: none of the vault's people were named in the file name or the document text, so "
        "it is filed as shared/unowned";
  } else {
    std::vector<std::string> names;
    for (const auto& person : cfg.People) names.push_back(person.Name);
    detail = fmt::format(
        "no owner: none of {} were named in the file name or the document text, so it is filed as "
        "shared/unowned",
        str::Join(names, ", "));
  }
  out.Why.push_back(Reason{"", "none", std::move(detail)});
  return out;
}

namespace {

// The leftmost year of the text and where it starts.
std::optional<std::pair<int64_t, size_t>> yearAt(std::string_view text) {
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece match;
  if (!yearPattern().Match(input, 0, input.size(), RE2::UNANCHORED, &match, 1)) return std::nullopt;
  int64_t year = 0;
  for (char c : match) year = year * 10 + (c - '0');
  return std::pair{year, static_cast<size_t>(match.data() - text.data())};
}

const RE2& isoMonthPattern() {
  static const RE2 re("^[-/.]([0-9]{1,2})(?:[^0-9]|$)");
  return re;
}

const RE2& dayMonthPattern() {
  static const RE2 re("(?:^|[^0-9])([0-9]{1,2})(?:[-/ ]|\\. ?)([0-9]{1,2})(?:[-/ ]|\\. ?)$");
  return re;
}

// A month and its year alone: 04/2019, 04.2019.
const RE2& monthYearPattern() {
  static const RE2 re("(?:^|[^0-9./-])([0-9]{1,2})[-/.]$");
  return re;
}

bool isMonth(int m) { return m >= 1 && m <= 12; }

bool calendarDay(int64_t year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (!isMonth(month) || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Day and month around a year, in the orders documents write them.
const RE2& isoDayPattern() {
  static const RE2 re("^[-/.]([0-9]{1,2})[-/.]([0-9]{1,2})(?:[^0-9]|$)");
  return re;
}
// "14. März ", "3 de febrero de ", "1er août ": a word of letters stands
// for the month, which monthNamed then reads.
const RE2& dayNamedMonthPattern() {
  static const RE2 re(
      R"re((?i)(?:^|[^0-9])([0-9]{1,2})(?:st|nd|rd|th|er|º|°)?[ \-/.]+(?:de[ \t]+)?(\pL{3,13})\.?[ \-/.,]+(?:del?[ \t]+)?$)re");
  return re;
}
const RE2& namedMonthDayPattern() {
  static const RE2 re(R"re((?:^|[^\pL])(\pL{3,13})\.?\s+([0-9]{1,2})(?:st|nd|rd|th)?,?\s+$)re");
  return re;
}

// No document a household keeps is dated before this.
constexpr int64_t kEarliestYear = 1970;

}  // namespace

std::optional<int64_t> yearIn(std::string_view text) {
  auto found = yearAt(text);
  if (!found) return std::nullopt;
  return found->first;
}

MonthReading monthOfDate(std::string_view text, size_t at) {
  // Year first: 2026-01-15, 2026/01.
  const std::string_view after = text.substr(std::min(text.size(), at + 4));
  int month = 0;
  if (RE2::PartialMatch(re2::StringPiece(after.data(), after.size()), isoMonthPattern(), &month) &&
      isMonth(month)) {
    return {month, 0};
  }
  // Year last: 15/01/2026 is read without doubt, 05/03/2026 either way.
  const std::string_view before = text.substr(0, at);
  int first = 0, second = 0;
  if (RE2::PartialMatch(re2::StringPiece(before.data(), before.size()), dayMonthPattern(), &first,
                        &second)) {
    if (first > 12 && isMonth(second)) return {second, 0};
    if (second > 12 && isMonth(first)) return {first, 0};
    if (isMonth(first) && isMonth(second)) return {second, first == second ? 0 : first};
  } else if (RE2::PartialMatch(re2::StringPiece(before.data(), before.size()), monthYearPattern(), &month) &&
             isMonth(month)) {
    return {month, 0};
  }
  // A month's name: 15 January 2026, Jan 15, 2026, 15-Jan-2026. The one
  // nearest before the year is its own: "1 April 2025 to 31 March 2026" ends
  // in March.
  if (const auto upTo = monthsNamed(text.substr(0, std::min(text.size(), at + 4))); !upTo.empty()) {
    return {upTo.back(), 0};
  }
  if (const auto any = monthsNamed(text); !any.empty()) return {any.front(), 0};
  return {};
}

namespace {

// The last year standing as a word of its own in `text`, and where: a
// period's end.
std::optional<std::pair<int64_t, size_t>> lastYearAt(std::string_view text) {
  std::optional<std::pair<int64_t, size_t>> last;
  size_t from = 0;
  while (from < text.size()) {
    auto found = yearAt(text.substr(from));
    if (!found) break;
    last = std::pair{found->first, from + found->second};
    from += found->second + 4;
  }
  return last;
}

// The extracted fields, past the year fields, that date the document when
// none of those does: a period (read at its end), then a date such as the
// due date. Dates that are not the document's own (a birth, an expiry, a
// renewal) are none of them.
enum class DateKind { none, period, date };
DateKind datingField(std::string_view name) {
  if (std::find(kYearFields.begin(), kYearFields.end(), name) != kYearFields.end()) return DateKind::none;
  for (std::string_view foreign : {"birth", "expir", "valid", "renew"}) {
    if (str::Contains(name, foreign)) return DateKind::none;
  }
  if (str::Contains(name, "period")) return DateKind::period;
  if (str::HasSuffix(name, "_date")) return DateKind::date;
  return DateKind::none;
}

re2::StringPiece piece(std::string_view s) { return re2::StringPiece(s.data(), s.size()); }

int number(re2::StringPiece digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// A date `value` writes with its day that no calendar has ("31.02.2025"), as
// written; empty when there is none. Day and month are tried both ways
// round, so only a date impossible in either reading is one.
std::string noSuchDay(std::string_view value) {
  size_t from = 0;
  while (from < value.size()) {
    const auto found = yearAt(value.substr(from));
    if (!found) break;
    const int64_t year = found->first;
    const size_t at = from + found->second;
    from = at + 4;
    const auto either = [year](re2::StringPiece a, re2::StringPiece b) {
      return calendarDay(year, number(a), number(b)) || calendarDay(year, number(b), number(a));
    };
    const auto span = [value](const char* first, const char* last) {
      return std::string(value.substr(static_cast<size_t>(first - value.data()), static_cast<size_t>(last - first)));
    };
    const char* const yearEnd = value.data() + at + 4;
    re2::StringPiece m[3];
    const std::string_view after = value.substr(at + 4);
    if (isoDayPattern().Match(piece(after), 0, after.size(), RE2::ANCHOR_START, m, 3)) {
      if (!either(m[1], m[2])) return span(value.data() + at, m[2].data() + m[2].size());
      continue;
    }
    const std::string_view before = value.substr(0, at);
    if (dayMonthPattern().Match(piece(before), 0, before.size(), RE2::UNANCHORED, m, 3)) {
      if (!either(m[1], m[2])) return span(m[1].data(), yearEnd);
      continue;
    }
    if (dayNamedMonthPattern().Match(piece(before), 0, before.size(), RE2::UNANCHORED, m, 3)) {
      const int month = monthNamed(std::string_view(m[2].data(), m[2].size()));
      if (month > 0 && !calendarDay(year, month, number(m[1]))) return span(m[1].data(), yearEnd);
      continue;
    }
    if (namedMonthDayPattern().Match(piece(before), 0, before.size(), RE2::UNANCHORED, m, 3)) {
      const int month = monthNamed(std::string_view(m[1].data(), m[1].size()));
      if (month > 0 && !calendarDay(year, month, number(m[2]))) return span(m[1].data(), yearEnd);
    }
  }
  return {};
}

// A value whose days a paper writes with two digits of their year
// ("15/06/24", "01/01/25 - 30/06/25", "20-May-18") with each year in full:
// of this century unless that is later than `latest`, then of the last.
// Any other value as it is.
std::string withCentury(std::string_view value, int64_t latest) {
  static const RE2 re(
      R"re((?:^|[^0-9])([0-9]{1,2}(?:[-/ ]|\. ?)(?:[0-9]{1,2}(?:[-/ ]|\. ?)|\pL{3,13}\.?[-/]))([0-9]{2})(?:$|[^0-9]))re");
  std::string out;
  re2::StringPiece rest = piece(value);
  re2::StringPiece dayMonth, yy;
  size_t done = 0;
  while (RE2::PartialMatch(rest, re, &dayMonth, &yy)) {
    const size_t yyAt = static_cast<size_t>(yy.data() - value.data());
    const int64_t year = 2000 + number(yy);
    out.append(value.substr(done, yyAt - done));
    out += std::to_string(year > latest ? year - 100 : year);
    done = yyAt + 2;
    rest = piece(value.substr(done));
  }
  if (done == 0) return std::string(value);
  out.append(value.substr(done));
  return out;
}

// Why the date whose year stands at `found` in `value` cannot be the
// document's: a year no household paper has, a day no calendar has, or a
// period that ends before it starts. Empty when it can.
std::string implausible(std::string_view value, std::pair<int64_t, size_t> found, DateKind kind, int64_t latest) {
  if (found.first < kEarliestYear) {
    return fmt::format("{} is before {}, earlier than any document's date", found.first, kEarliestYear);
  }
  if (found.first > latest) return fmt::format("{} is after {}, later than next year", found.first, latest);
  if (std::string day = noSuchDay(value); !day.empty()) return fmt::format("{} is a day no calendar has", day);
  if (kind != DateKind::period) return {};
  const auto start = yearAt(value);
  if (!start || start->second == found.second) return {};
  bool backwards = found.first < start->first;
  if (found.first == start->first) {
    // Within one year only months read without doubt can tell.
    const MonthReading from = monthOfDate(value, start->second);
    const MonthReading to = monthOfDate(value, found.second);
    backwards = from.Other == 0 && to.Other == 0 && from.Month > 0 && to.Month > 0 && to.Month < from.Month;
  }
  return backwards ? std::string("the period ends before it starts") : std::string();
}

}  // namespace

std::pair<int64_t, Reason> inferYear(const std::map<std::string, std::string>& fields, std::string_view text,
                                     clock::TimePoint modTime, int startMonth, clock::TimePoint now) {
  // A date in the months before the vault's fiscal year starts belongs to
  // the fiscal year that began the calendar year before.
  const auto before = [startMonth](int month) { return month >= 1 && month < startMonth; };
  // Dates read but not believed, each with why: the reason of the year
  // finally given names them.
  const int64_t latest = clock::Local(now).year + 1;
  std::vector<std::string> setAside;
  std::set<std::string, std::less<>> asideValues;
  const auto asideNote = [&setAside] {
    return setAside.empty() ? std::string() : fmt::format(" -- {}", str::Join(setAside, "; "));
  };
  // The year of the date whose year stands at `found` in `value`, which
  // `what` describes to a person; `source` is where it was read.
  const auto dated = [&](const std::string& value, std::pair<int64_t, size_t> found, const std::string& what,
                         std::string_view source) {
    const int64_t calendar = found.first;
    const MonthReading m = monthOfDate(value, found.second);
    const bool surely = before(m.Month) && (m.Other == 0 || before(m.Other));
    const bool maybe = !surely && (before(m.Month) || before(m.Other));
    if (surely) {
      const int64_t year = calendar - 1;
      return std::pair{year, Reason{std::to_string(year), std::string(source),
                                    fmt::format("year {}: the fiscal year of {}{}", year, what, asideNote())}};
    }
    std::string detail = fmt::format("year {}: from {}", calendar, what);
    if (maybe) {
      detail += fmt::format(
          " -- its day and month can be read either way, so the fiscal year may be the one before ({}); "
          "correct it if so",
          calendar - 1);
    }
    detail += asideNote();
    return std::pair{calendar, Reason{std::to_string(calendar), std::string(source), std::move(detail)}};
  };
  const auto fieldWhat = [](std::string_view name, const std::string& value, std::string_view part) {
    return fmt::format("{}the extracted {} field ({})", part, name, str::Quote(str::TrimSpace(value)));
  };
  // Whether the year at `found` may date the document; noted when not.
  const auto believed = [&](const std::string& value, std::pair<int64_t, size_t> found, DateKind kind,
                            const std::string& what) {
    std::string why = implausible(value, found, kind, latest);
    if (why.empty()) return true;
    setAside.push_back(fmt::format("{} was set aside: {}", what, why));
    asideValues.emplace(str::TrimSpace(value));
    return false;
  };

  for (std::string_view name : kYearFields) {
    auto it = fields.find(std::string(name));
    if (it == fields.end()) continue;
    if (str::TrimSpace(it->second).empty()) continue;
    const auto found = yearAt(it->second);
    const std::string what = fieldWhat(name, it->second, "");
    if (found && believed(it->second, *found, DateKind::none, what)) {
      return dated(it->second, *found, what, "extracted-field");
    }
  }
  for (const DateKind kind : {DateKind::period, DateKind::date}) {
    for (const auto& [name, value] : fields) {
      if (datingField(name) != kind) continue;
      const auto found = kind == DateKind::period ? lastYearAt(value) : yearAt(value);
      if (!found) continue;
      if (believed(value, *found, kind, fieldWhat(name, value, ""))) {
        return dated(value, *found, fieldWhat(name, value, kind == DateKind::period ? "the end of " : ""),
                     "extracted-field");
      }
    }
  }

  // No field dates it: a date the text states does, before the file's date,
  // which a copy from an old disk has from the day of the copy. One already
  // set aside as a field is not set aside twice.
  for (const StatedDate& s : statedDates(clip(text, kOwnerTextLimit))) {
    if (asideValues.contains(str::TrimSpace(s.Value))) continue;
    const bool period = s.Kind == Stated::period;
    const std::string value = withCentury(s.Value, latest);
    const auto found = period ? lastYearAt(value) : yearAt(value);
    if (!found) continue;
    const std::string_view noun = period ? "period" : s.Kind == Stated::taxYear ? "tax year" : "date";
    const std::string what = fmt::format("the {} the document states ({})", noun, str::Quote(s.Line));
    if (!believed(value, *found, period ? DateKind::period : DateKind::date, what)) continue;
    auto year = dated(value, *found, period ? fmt::format("{}, which ends in {}", what, found->first) : what,
                      "document-text");
    // No date of its own was found: say that this one is another's.
    if (s.Another) {
      year.second.Detail += fmt::format(
          " -- it is the date of something the document names, not of the document itself, so correct this if the "
          "document is of another year");
    }
    return year;
  }

  // Dates the document holds that do not say when it was written.
  std::vector<std::string> undated;
  for (const auto& [name, value] : fields) {
    const bool dating = datingField(name) != DateKind::none ||
                        std::find(kYearFields.begin(), kYearFields.end(), name) != kYearFields.end();
    if (!dating && yearAt(value)) undated.push_back(name);
  }
  const clock::CivilTime local = clock::Local(modTime);
  const bool shifted = before(local.month);
  const int64_t year = shifted ? local.year - 1 : local.year;
  std::vector<std::string> whys;
  if (!undated.empty()) {
    whys.push_back(fmt::format("the dates extracted from the document ({}) do not say when it was written",
                               str::Join(undated, ", ")));
  }
  whys.insert(whys.end(), setAside.begin(), setAside.end());
  const std::string why = whys.empty() ? std::string("no date was extracted from the document") : str::Join(whys, "; ");
  return {year,
          Reason{std::to_string(year), "file-mtime",
                 fmt::format("year {}: a guess from {} file's modification date ({}) -- {}, so correct this if "
                             "the document is older than the file",
                             year, shifted ? "the fiscal year of the" : "the", clock::LocalDate(modTime), why)}};
}

std::string normalizeFieldName(std::string_view name) {
  std::string lower = str::ToLower(name);
  std::string out;
  bool prevKept = false;
  size_t pos = 0;
  while (pos < lower.size()) {
    char32_t r = str::DecodeRune(lower, pos);
    if (str::IsLetter(r) || str::IsDigit(r)) {
      str::AppendRune(out, r);
      prevKept = true;
    } else {
      if (prevKept) out.push_back('_');
      prevKept = false;
    }
  }
  if (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

std::map<std::string, std::string> rankableFields(const std::map<std::string, std::string>& fields) {
  // When two keys meet, a key already in its normal form wins, else the
  // first in byte order: the same answer on every run.
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : fields) {
    std::string norm = normalizeFieldName(key);
    if (key == norm) {
      out[norm] = value;
    } else {
      out.emplace(norm, value);
    }
  }
  return out;
}

bool refuseIdentifier(std::string_view value) {
  std::string norm = normalizeForMatch(value);
  return norm.empty() || placeholderValues().contains(norm);
}

std::string trimTrailingDoctype(std::string_view value, std::string_view doctype) {
  auto dw = doctypeWords(doctype);
  if (dw.empty()) dw = str::Fields(normalizeForMatch(doctype));
  auto vw = str::Fields(value);
  if (dw.empty() || vw.size() < dw.size()) return std::string(value);
  const size_t keep = vw.size() - dw.size();
  for (size_t i = 0; i < dw.size(); ++i) {
    if (normalizeForMatch(vw[keep + i]) != dw[i]) return std::string(value);
  }
  vw.resize(keep);
  return str::Join(vw, " ");
}

bool isDateish(std::string_view word) {
  if (word.empty()) return false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  switch (word.size()) {
    case 1: case 2: case 4: case 6: case 8: return true;
    default: return false;
  }
}

std::string upperFirst(std::string_view word) {
  if (word.empty()) return std::string(word);
  size_t pos = 0;
  char32_t r = str::DecodeRune(word, pos);
  std::string out;
  str::AppendRune(out, str::ToUpperRune(r));
  out.append(word.substr(pos));
  return out;
}

std::string cleanStem(std::string_view stem, std::string_view doctype,
                      const std::vector<std::string>& owners) {
  std::set<std::string, std::less<>> drop;
  for (auto& w : doctypeWords(doctype)) drop.insert(std::move(w));
  for (const auto& owner : owners) {
    for (auto& w : str::Fields(normalizeForMatch(owner))) drop.insert(std::move(w));
  }
  std::vector<std::string> kept;
  for (const auto& w : str::Fields(normalizeForMatch(stem))) {
    if (noiseWords().contains(w) || drop.contains(w) || isDateish(w)) continue;
    kept.push_back(upperFirst(w));
  }
  return str::Join(kept, " ");
}

std::pair<std::string, Reason> inferIdentifier(const std::map<std::string, std::string>& fields,
                                               std::string_view path, std::string_view doctype,
                                               const std::vector<std::string>& owners) {
  const auto ranked = rankableFields(fields);
  for (std::string_view name : kIdentifierFields) {
    auto it = ranked.find(std::string(name));
    if (it == ranked.end()) continue;
    std::string value(str::TrimSpace(it->second));
    if (value.empty() || refuseIdentifier(value)) continue;
    std::string shortened(str::TrimSpace(trimTrailingDoctype(value, doctype)));
    if (shortened.empty()) continue;
    if (shortened == value) {
      return {value, Reason{value, "extracted-field",
                            fmt::format("identifier {}: from the extracted {} field", str::Quote(value),
                                        name)}};
    }
    return {shortened,
            Reason{shortened, "extracted-field",
                   fmt::format("identifier {}: from the extracted {} field {}, with the doctype word "
                               "dropped so the name does not repeat it",
                               str::Quote(shortened), name, str::Quote(value))}};
  }
  const std::string stem = fileStem(path);
  std::string cleaned = cleanStem(stem, doctype, owners);
  if (!cleaned.empty()) {
    return {cleaned,
            Reason{cleaned, "filename",
                   fmt::format("identifier {}: no issuer field was extracted, so it was cleaned from "
                               "the file name {}",
                               str::Quote(cleaned), str::Quote(stem))}};
  }
  return {"Untitled",
          Reason{"Untitled", "none",
                 fmt::format("identifier {}: no issuer field was extracted and the file name {} "
                             "contained nothing usable -- set one yourself before approving",
                             str::Quote("Untitled"), str::Quote(stem))}};
}

}  // namespace tavro::ingest
