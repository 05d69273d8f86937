// The date a paper states, read the ways papers write it: after a label
// ("Rechnungsdatum: 14.03.2018", the label also alone on the line before),
// after the paper's own name and number ("Facture n° 88213 du 12 mai 2017"),
// as a period or a month ("Période : avril 2019"), as a tax year, or on a
// letter's closing line ("Berlin, den 4. März 2020"). Every word comes from
// the rows of datewords.cpp, in every language at once: a paper that mixes
// them is read all the same. Each expression passes over the text once.

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>

#include <re2/re2.h>

#include "base/strings.hpp"
#include "vaultkit/ingest/internal.hpp"

namespace tavro::ingest {

namespace {

using K = DateWordKind;

re2::StringPiece piece(std::string_view s) { return re2::StringPiece(s.data(), s.size()); }
std::string_view view(re2::StringPiece p) { return std::string_view(p.data(), p.size()); }

// A phrase as an expression: a blank stands for any run of blanks, an
// apostrophe for either apostrophe, a letter with an accent also for the
// letter without it (as OCR may read it); everything else is itself.
std::string loosePhrase(std::string_view words) {
  std::string out;
  size_t pos = 0;
  while (pos < words.size()) {
    const size_t at = pos;
    const char32_t r = str::DecodeRune(words, pos);
    const std::string_view written = words.substr(at, pos - at);
    if (r == ' ') {
      out += "[ \\t]+";
    } else if (r == '\'' || r == U'’') {
      out += "['’]";
    } else if (const std::string_view folded = accentFold(str::ToLowerRune(r)); !folded.empty()) {
      out += fmt::format("(?:{}|{})", folded, written);
    } else if (r < 0x80 && !str::IsLetter(r) && !str::IsDigit(r)) {
      out += RE2::QuoteMeta(piece(written));
    } else {
      out.append(written);
    }
  }
  return out;
}

bool wanted(const DateWord& w, K kind, std::optional<Stands> where, std::optional<bool> compound) {
  return w.Kind == kind && (!where || w.Where == *where) && (!compound || w.Compound == *compound);
}

// The rows of one kind as alternatives, longest first; an expression that
// matches nothing when there are none.
std::string alternatives(K kind, std::optional<Stands> where = std::nullopt,
                         std::optional<bool> compound = std::nullopt) {
  std::set<std::string, std::less<>> words;
  for (const DateWord& w : DateWords()) {
    if (wanted(w, kind, where, compound)) words.insert(loosePhrase(w.Words));
  }
  if (words.empty()) return "[^\\x00-\\x{10FFFF}]";
  std::vector<std::string> all(words.begin(), words.end());
  std::stable_sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return "(?:" + str::Join(all, "|") + ")";
}

// Each month word folded as text is matched ("märz" -> "marz"), so a name
// read without its accents still counts.
const std::unordered_map<std::string, int>& monthsByWord() {
  static const auto table = [] {
    std::unordered_map<std::string, int> out;
    for (const DateWord& w : DateWords()) {
      if (w.Kind == K::month) out.emplace(normalizeForMatch(w.Words), w.Month);
    }
    return out;
  }();
  return table;
}

// The labels of a kind that stand apart, then those that stand anywhere,
// as two groups; a compound's word may begin with other letters.
std::string labelGroups(K kind) {
  const auto group = [kind](Stands where) {
    return fmt::format("((?:[\\pL\\pM]*{}|{}))", alternatives(kind, where, true), alternatives(kind, where, false));
  };
  return group(Stands::apart) + "|" + group(Stands::anywhere);
}

// The ways papers write a day: 28/02/2025, 2025-02-28 (`numeric`), 28 Feb
// 2025, 28th February 2025, 14. März 2021, 1er août 2011, 3 de febrero de
// 2020, February 28, 2025.
std::vector<std::string> dayForms(bool numeric) {
  const std::string months = alternatives(K::month);
  std::vector<std::string> forms;
  if (numeric) forms.push_back("[0-9]{1,4}[-/. ][0-9]{1,2}[-/. ][0-9]{2,4}");
  forms.push_back(fmt::format(
      R"re([0-9]{{1,2}}(?:st|nd|rd|th|er|º|°)?[ \-/.]+(?:de[ \t]+)?{0}\.?[ \-/.,]+(?:del?[ \t]+)?[0-9]{{4}})re", months));
  forms.push_back(fmt::format(R"re({0}\.?[ \t]+[0-9]{{1,2}}(?:st|nd|rd|th)?,?[ \t]+[0-9]{{4}})re", months));
  return forms;
}

// The ways papers write a month and its year without a day: avril 2019,
// (du mois) d'octobre 2017, marzo de 2018, 04/2019 (`numeric`).
std::vector<std::string> monthForms(bool numeric) {
  std::vector<std::string> forms = {fmt::format(
      R"re((?:(?:of|de|del|di)[ \t]+|d['’][ \t]*)?{0}\.?,?[ \t]+(?:(?:de|del)[ \t]+)?[0-9]{{4}})re",
      alternatives(K::month))};
  if (numeric) forms.push_back("[0-9]{1,2}[-/.][0-9]{4}");
  return forms;
}

// One of `forms` as a group, a weekday before it passed over.
std::string dateExpr(const std::vector<std::string>& forms) {
  return fmt::format(R"re((?:{}\.?,?[ \t]+)?((?:{})\b))re", alternatives(K::weekday), str::Join(forms, "|"));
}

std::vector<std::string> both(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A day, or a period from its first day to its last. Three groups: the
// whole, its first date, its last (empty for a day).
std::string periodExpr() {
  const std::string date = dateExpr(both(dayForms(true), monthForms(true)));
  return fmt::format(R"re(((?:{}[ \t]+)?{}(?:[ \t]*{}[ \t]*{})?))re", alternatives(K::periodStart), date,
                     alternatives(K::periodJoin), date);
}

// A tax year: 2023, 2019-20, 2019/2020. One group.
constexpr char kTaxYear[] = R"re(((?:19|20|21)[0-9]{2}(?:[ \t]*[-/][ \t]*[0-9]{2,4})?)\b)re";

// What stands between a label and its date: a colon, a clause and a colon
// ("Data wystawienia, z zastrzeżeniem art. 106 ust. 1: 2022-05-17"), blanks,
// or the line's end (the label alone on its line, the date starting the
// next). One group.
constexpr char kSeparator[] =
    R"re(([ \t]*:[ \t]*|[ \t]*,[^:\n]{1,80}:[ \t]*|[ \t]*:?[ \t]*\r?\n[ \t]*|[ \t]+))re";

// Before a label, a paper's name or a phrase: no letter or digit of its word.
constexpr char kWordStart[] = R"re((?:^|[^\pL\pM\pN]))re";

RE2::Options options() {
  RE2::Options o;
  o.set_log_errors(false);
  o.set_case_sensitive(false);
  o.set_max_mem(64 << 20);
  return o;
}

// The rank of what a date is: the lower decides first.
enum Rank { issuedLabel, paperDate, servicePeriod, taxYear, eventDay, closingLine };

struct Expressions {
  // A label's expression per kind: groups apart label, anywhere label,
  // separator, then the value's (one for a tax year, else three).
  std::vector<std::pair<K, std::unique_ptr<RE2>>> labels;
  // A paper's name, its number, a connector and a day or period, or
  // straight after the name a day or month written with its month's name.
  // Groups: the name, the period's three, the day, the month.
  std::unique_ptr<RE2> paper;
  // A month and its year without a day, matched whole.
  std::unique_ptr<RE2> monthAlone;
  // A letter's closing line: its place and its date, the line's last.
  // Groups: the line, the date.
  std::unique_ptr<RE2> closing;
};

const Expressions& expressions() {
  static const Expressions e = [] {
    Expressions out;
    for (const K kind : {K::issued, K::service, K::taxYear, K::event}) {
      const std::string value = kind == K::taxYear ? std::string(kTaxYear) : periodExpr();
      out.labels.emplace_back(kind, std::make_unique<RE2>(fmt::format("(?m){}(?:{}){}{}", kWordStart, labelGroups(kind),
                                                                      kSeparator, value),
                                                          options()));
    }
    // A number word may follow a few words that say what the paper is for
    // ("Facture d'électricité n° 88213"); without one, those words are not
    // taken to lead to its date.
    const std::string number = fmt::format(
        R"re((?:(?:(?:[\pL\pM'’-]+[ \t]+){{0,3}}{}[ \t]*:?[ \t]*)?[\pL\pN/_.-]*[0-9][\pL\pN/_.-]*[ \t]*,?[ \t]+)?)re",
        alternatives(K::number));
    out.paper = std::make_unique<RE2>(
        fmt::format(R"re((?m){}((?:[\pL\pM]*{}|{}))[ \t]*,?[ \t]+(?:{}{}[ \t]+{}|{}|((?:{})\b)))re", kWordStart,
                    alternatives(K::paper, std::nullopt, true), alternatives(K::paper, std::nullopt, false), number,
                    alternatives(K::connector), periodExpr(), dateExpr(dayForms(false)),
                    str::Join(monthForms(false), "|")),
        options());
    out.monthAlone = std::make_unique<RE2>(fmt::format("(?:{})", str::Join(monthForms(true), "|")), options());
    std::vector<std::string> joins;
    for (const DateWord& w : DateWords()) {
      if (w.Kind == K::closingJoin) joins.push_back(loosePhrase(w.Words));
    }
    out.closing = std::make_unique<RE2>(
        fmt::format(R"re((?m)^[ \t]*((?:{}[ \t]+)?(?-i:\p{{Lu}})[\pL\pM'’.-]*(?:[ \t-]+[\pL\pM'’.-]+){{0,3}}[ \t]*(?:{})[ \t]*{})[ \t]*(?:r\.?)?[ \t\r]*$)re",
                    alternatives(K::closingLead), str::Join(joins, "|"), dateExpr(dayForms(true))),
        options());
    return out;
  }();
  return e;
}

// How far back from a label its line is looked at.
constexpr size_t kLookBack = 64;

// The text before `at` on its line, at most kLookBack bytes of it, and
// whether that reaches the line's start.
std::pair<std::string_view, bool> lineBefore(std::string_view text, size_t at) {
  const size_t from = at > kLookBack ? at - kLookBack : 0;
  const std::string_view near = text.substr(from, at - from);
  const size_t nl = near.rfind('\n');
  if (nl != std::string_view::npos) return {near.substr(nl + 1), true};
  return {near, from == 0};
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Whether a label whose line holds `before` ahead of it stands apart: at the
// line's start, after a column's gap (a tab, two blanks, a rule), or after a
// figure or a stop; not glued to a word that may qualify it.
bool standsApart(std::string_view before, bool lineStart) {
  size_t end = before.size();
  while (end > 0 && blank(before[end - 1])) --end;
  const std::string_view gap = before.substr(end);
  if (end == 0) return lineStart || gap.size() >= 2 || gap.find('\t') != std::string_view::npos;
  if (gap.size() >= 2 || gap.find('\t') != std::string_view::npos) return true;
  const char last = before[end - 1];
  if (last == '|') return true;
  return !gap.empty() && ((last >= '0' && last <= '9') || std::string_view(".,;:)]").find(last) != std::string_view::npos);
}

// The never words, normalised, each with whether it also counts inside a
// longer word.
const std::vector<std::pair<std::string, bool>>& neverWords() {
  static const auto words = [] {
    std::vector<std::pair<std::string, bool>> out;
    for (const DateWord& w : DateWords()) {
      if (w.Kind == K::never) out.emplace_back(normalizeForMatch(w.Words), w.Where == Stands::anywhere);
    }
    return out;
  }();
  return words;
}

// Whether `text` names a birth, an expiry or a due date.
bool namesAnotherDate(std::string_view text) {
  const std::string norm = " " + normalizeForMatch(text);
  for (const auto& [word, inside] : neverWords()) {
    if (norm.find(inside ? word : " " + word) != std::string::npos) return true;
  }
  return false;
}

// The last word of `before` (its letters), which may qualify what follows
// ("Due date", "Zahlungsziel: Datum").
std::string_view lastWord(std::string_view before) {
  size_t end = before.size();
  while (end > 0 && (blank(before[end - 1]) || std::string_view(":-|").find(before[end - 1]) != std::string_view::npos)) {
    --end;
  }
  size_t start = end;
  while (start > 0) {
    size_t back = start - 1;
    while (back > 0 && (static_cast<unsigned char>(before[back]) & 0xC0) == 0x80) --back;
    size_t pos = back;
    const char32_t r = str::DecodeRune(before, pos);
    if (!str::IsLetter(r) && r != '-') break;
    start = back;
  }
  return before.substr(start, end - start);
}

std::string folded(std::string_view s) { return str::Join(str::Fields(s), " "); }

struct Found {
  StatedDate date;
  int rank;
  size_t at;
};

// A period when it has a last day, or is a month alone; else a day.
Stated periodOrDate(re2::StringPiece first, re2::StringPiece last) {
  if (!last.empty() || RE2::FullMatch(first, *expressions().monthAlone)) return Stated::period;
  return Stated::date;
}

void readLabels(std::string_view text, std::vector<Found>& out) {
  for (const auto& [kind, re] : expressions().labels) {
    re2::StringPiece groups[7];
    const int count = kind == K::taxYear ? 5 : 7;
    size_t from = 0;
    while (from < text.size() && re->Match(piece(text), from, text.size(), RE2::UNANCHORED, groups, count)) {
      const size_t end = static_cast<size_t>(groups[0].data() + groups[0].size() - text.data());
      const bool anywhere = groups[1].data() == nullptr;
      const re2::StringPiece label = anywhere ? groups[2] : groups[1];
      const size_t at = static_cast<size_t>(label.data() - text.data());
      // A match refused is read again past its label only, so a label in
      // what it spanned is still found.
      from = at + label.size();
      const auto [before, lineStart] = lineBefore(text, at);
      const bool nextLine = view(groups[3]).find('\n') != std::string_view::npos;
      // A label alone on its line; else one that stands where labels stand.
      if (nextLine ? !(lineStart && str::TrimSpace(before).empty()) : !(anywhere || standsApart(before, lineStart))) {
        continue;
      }
      // A phrase standing anywhere is quoted with what leads to it on its line.
      const size_t quoteAt = anywhere && lineStart ? at - before.size() : at;
      const std::string_view line = text.substr(quoteAt, end - quoteAt);
      if (namesAnotherDate(line) || namesAnotherDate(lastWord(before))) continue;
      from = end;
      const re2::StringPiece value = groups[4];
      Stated read = Stated::taxYear;
      int rank = Rank::taxYear;
      if (kind != K::taxYear) {
        // A period is read at its end, whatever its label; a single day as itself.
        read = periodOrDate(groups[5], groups[6]);
        rank = kind == K::issued ? Rank::issuedLabel : kind == K::service ? Rank::servicePeriod : Rank::eventDay;
      }
      out.push_back({{folded(line), std::string(view(value)), read}, rank, at});
    }
  }
}

void readPapers(std::string_view text, std::vector<Found>& out) {
  const RE2& re = *expressions().paper;
  re2::StringPiece groups[7];
  size_t from = 0;
  while (from < text.size() && re.Match(piece(text), from, text.size(), RE2::UNANCHORED, groups, 7)) {
    const size_t at = static_cast<size_t>(groups[1].data() - text.data());
    const size_t end = static_cast<size_t>(groups[0].data() + groups[0].size() - text.data());
    const auto [before, lineStart] = lineBefore(text, at);
    const std::string_view line = text.substr(at, end - at);
    if (!standsApart(before, lineStart) || namesAnotherDate(line) || namesAnotherDate(lastWord(before))) {
      from = at + groups[1].size();
      continue;
    }
    from = end;
    // A month alone, or a period, is what the paper covers; a day its own.
    Stated read = Stated::period;
    std::string_view value = view(groups[6]);
    if (groups[2].data() != nullptr) {
      value = view(groups[2]);
      read = periodOrDate(groups[3], groups[4]);
    } else if (groups[5].data() != nullptr) {
      value = view(groups[5]);
      read = Stated::date;
    }
    out.push_back({{folded(line), std::string(value), read},
                   read == Stated::period ? Rank::servicePeriod : Rank::paperDate, at});
  }
}

void readClosingLines(std::string_view text, std::vector<Found>& out) {
  const RE2& re = *expressions().closing;
  re2::StringPiece line, date;
  re2::StringPiece rest = piece(text);
  while (RE2::FindAndConsume(&rest, re, &line, &date)) {
    out.push_back({{folded(view(line)), std::string(view(date)), Stated::date}, Rank::closingLine,
                   static_cast<size_t>(line.data() - text.data())});
    if (rest.empty()) break;
  }
}

}  // namespace

int monthNamed(std::string_view word) {
  const auto& table = monthsByWord();
  const auto it = table.find(normalizeForMatch(word));
  return it == table.end() ? 0 : it->second;
}

std::vector<int> monthsNamed(std::string_view text) {
  std::vector<int> out;
  size_t pos = 0, start = 0;
  const auto word = [&](size_t end) {
    if (end > start) {
      if (const int m = monthNamed(text.substr(start, end - start))) out.push_back(m);
    }
  };
  while (pos < text.size()) {
    const size_t at = pos;
    if (!str::IsLetter(str::DecodeRune(text, pos))) {
      word(at);
      start = pos;
    }
  }
  word(text.size());
  return out;
}

std::vector<StatedDate> statedDates(std::string_view text) {
  std::vector<Found> found;
  readLabels(text, found);
  readPapers(text, found);
  readClosingLines(text, found);
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.at < b.at;
  });
  std::vector<StatedDate> out;
  out.reserve(found.size());
  for (Found& f : found) out.push_back(std::move(f.date));
  return out;
}

}  // namespace tavro::ingest
