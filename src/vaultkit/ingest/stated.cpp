// The date a paper states, read the ways papers write it: after a label
// ("Rechnungsdatum: 14.03.2018", the label also alone on the line before),
// after the paper's own name and number ("Facture n° 88213 du 12 mai 2017"),
// as a period or a month ("Période : avril 2019"), as a tax year, as its
// dated heading ("Lunes 29 de marzo de 2010"), on a letter's closing line
// ("Berlin, den 4. März 2020"), or as a receipt prints it with its time.
// Every word comes from the rows of DateWords (the language files), in every
// language at once: a paper that mixes them is read all the same. Each
// expression passes over the text once.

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

// A word that may join a day, its month and its year ("de", "of"), with the
// blanks after it; one that ends in an apostrophe ("d'") needs none.
std::string dateJoin() {
  std::set<std::string, std::less<>> spaced, elided;
  for (const DateWord& w : DateWords()) {
    if (w.Kind != K::dateJoin) continue;
    const bool apostrophe = w.Words.ends_with('\'') || w.Words.ends_with("’");
    (apostrophe ? elided : spaced).insert(loosePhrase(w.Words));
  }
  std::vector<std::string> forms;
  if (!spaced.empty()) forms.push_back(fmt::format("(?:{})[ \\t]+", str::Join({spaced.begin(), spaced.end()}, "|")));
  if (!elided.empty()) forms.push_back(fmt::format("(?:{})[ \\t]*", str::Join({elided.begin(), elided.end()}, "|")));
  return forms.empty() ? std::string() : fmt::format("(?:{})?", str::Join(forms, "|"));
}

// A date written with digits: 28/02/2025, 2025-02-28, 15/06/24, and with a
// blank after each stop as Czech writes it, 1. 4. 2021.
constexpr char kNumericDay[] = "[0-9]{1,4}(?:[-/ ]|\\. ?)[0-9]{1,2}(?:[-/ ]|\\. ?)[0-9]{2,4}";

// The ways papers write a day: the digits (`numeric`), 28 Feb 2025, 28th
// February 2025, 3rd of March 2019, 14. März 2021, 1er août 2011, 3 de
// febrero de 2020, February 28, 2025.
std::vector<std::string> dayForms(bool numeric) {
  const std::string months = alternatives(K::month);
  const std::string ordinal = alternatives(K::ordinal);
  const std::string join = dateJoin();
  std::vector<std::string> forms;
  if (numeric) forms.push_back(kNumericDay);
  forms.push_back(fmt::format(R"re([0-9]{{1,2}}{1}?[ \-/.]+{2}{0}\.?[ \-/.,]+{2}[0-9]{{4}})re", months, ordinal, join));
  forms.push_back(fmt::format(R"re({0}\.?[ \t]+[0-9]{{1,2}}{1}?,?[ \t]+[0-9]{{4}})re", months, ordinal));
  return forms;
}

// The ways papers write a month and its year without a day: avril 2019,
// (du mois) d'octobre 2017, marzo de 2018, 04/2019 (`numeric`).
std::vector<std::string> monthForms(bool numeric) {
  const std::string join = dateJoin();
  std::vector<std::string> forms = {
      fmt::format(R"re({1}{0}\.?,?[ \t]+{1}[0-9]{{4}})re", alternatives(K::month), join)};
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

// A day, or a period from its first day to its last; a dash joins its days
// in every language. Three groups: the whole, its first date, its last
// (empty for a day).
std::string periodExpr() {
  const std::string date = dateExpr(both(dayForms(true), monthForms(true)));
  return fmt::format(R"re(((?:{}[ \t]+)?{}(?:[ \t]*(?:{}|[-–—])[ \t]*{})?))re", alternatives(K::periodStart), date,
                     alternatives(K::periodJoin), date);
}

// A tax year: 2023, 2019-20, 2019/2020. One group.
constexpr char kTaxYear[] = R"re(((?:19|20|21)[0-9]{2}(?:[ \t]*[-/][ \t]*[0-9]{2,4})?)\b)re";

// What stands between a label and its date: a colon, a word or two more and
// a colon ("Data wystawienia dokumentu:", "Fecha y Hora:"), a clause and a
// colon ("Data wystawienia, z zastrzeżeniem art. 106 ust. 1: 2022-05-17"),
// blanks, or the line's end (the label alone on its line, the date starting
// the next). One group.
constexpr char kSeparator[] =
    R"re(([ \t]*:[ \t]*|(?:[ \t]+[\pL\pM'’.]+){1,2}[ \t]*:[ \t]*|[ \t]*,[^:\n]{1,80}:[ \t]*|[ \t]*:?[ \t]*\r?\n[ \t]*|[ \t]+))re";

// Before a label, a paper's name or a phrase: no letter or digit of its word.
constexpr char kWordStart[] = R"re((?:^|[^\pL\pM\pN]))re";

RE2::Options options() {
  RE2::Options o;
  o.set_log_errors(false);
  o.set_case_sensitive(false);
  o.set_max_mem(64 << 20);
  return o;
}

// The rank of what a date is: the lower decides first. A year quoted in
// running text comes last, after the paper's own dated heading.
enum Rank { issuedLabel, paperDate, servicePeriod, taxYear, eventDay, headingDate, closingLine, stampedDay, proseYear };

struct Expressions {
  // A label's expression per kind: groups apart label, anywhere label,
  // separator, then the value's (one for a tax year, else three).
  std::vector<std::pair<K, std::unique_ptr<RE2>>> labels;
  // A paper's name, a few words (its number, what it is for), a connector
  // and a day or period, or straight after the name a day or month written
  // with its month's name. Groups: the name, the words, the period's three,
  // the day, the month.
  std::unique_ptr<RE2> paper;
  // A day written with its month's name, a weekday before it or not.
  // Groups: the weekday, the day.
  std::unique_ptr<RE2> heading;
  // A day written with digits and followed by its time, as receipts print
  // it. Groups: the day, the time.
  std::unique_ptr<RE2> stamped;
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
    // Up to four words may stand between a paper's name and the connector
    // to its date: its number, what it is for, whose it is ("Facture
    // d'électricité n° 88213 du", "Kontoauszug: Postbank Giro plus vom").
    // The fewest are taken, so the first connector leads to the date.
    out.paper = std::make_unique<RE2>(
        fmt::format(R"re((?m){}((?:[\pL\pM]*{}|{}))[ \t]*[,:]?[ \t]+(?:((?:[^ \t\r\n]+[ \t]+){{0,4}}?){}[ \t]+{}|{}|((?:{})\b)))re",
                    kWordStart, alternatives(K::paper, std::nullopt, true), alternatives(K::paper, std::nullopt, false),
                    alternatives(K::connector), periodExpr(), dateExpr(dayForms(false)),
                    str::Join(monthForms(false), "|")),
        options());
    out.heading = std::make_unique<RE2>(
        fmt::format(R"re((?:({})\.?,?[ \t]+)?((?:{})\b))re", alternatives(K::weekday), str::Join(dayForms(false), "|")),
        options());
    out.stamped = std::make_unique<RE2>(
        fmt::format(R"re((?:^|[^\pL\pM\pN.,/:-])({})[ \t]+([0-2]?[0-9]:[0-5][0-9](?::[0-5][0-9])?)\b)re", kNumericDay),
        options());
    out.monthAlone = std::make_unique<RE2>(fmt::format("(?:{})", str::Join(monthForms(true), "|")), options());
    // A comma alone joins a place to its date in every language.
    out.closing = std::make_unique<RE2>(
        fmt::format(R"re((?m)^[ \t]*((?:{}[ \t]+)?(?-i:\p{{Lu}})[\pL\pM'’.-]*(?:[ \t-]+[\pL\pM'’.-]+){{0,3}}[ \t]*(?:{}|,)[ \t]*{})[ \t]*{}?[ \t\r]*$)re",
                    alternatives(K::closingLead), alternatives(K::closingJoin), dateExpr(dayForms(true)),
                    alternatives(K::yearSuffix)),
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

// The words of `kind` (never words or paper names), normalised, as keys to
// find in a text normalised and padded with a blank at each end: a never
// word at a word's start (" geboren") or anywhere in it ("geburt"), a
// paper's name as a whole word (" facture ") or also a word's end
// ("rechnung ").
std::vector<std::string> searchKeys(K kind) {
  std::vector<std::string> out;
  for (const DateWord& w : DateWords()) {
    if (w.Kind != kind) continue;
    const std::string word = normalizeForMatch(w.Words);
    if (kind == K::never) {
      out.push_back(w.Where == Stands::anywhere ? word : " " + word);
    } else {
      out.push_back(w.Compound ? word + " " : " " + word + " ");
    }
  }
  return out;
}

bool holdsAny(std::string_view text, const std::vector<std::string>& keys) {
  if (text.empty()) return false;
  const std::string norm = " " + normalizeForMatch(text) + " ";
  return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return norm.find(k) != std::string::npos; });
}

// Whether `text` names a birth, an expiry or a due date.
bool namesAnotherDate(std::string_view text) {
  static const std::vector<std::string> keys = searchKeys(K::never);
  return holdsAny(text, keys);
}

// Whether `text` names a paper.
bool namesPaper(std::string_view text) {
  static const std::vector<std::string> keys = searchKeys(K::paper);
  return holdsAny(text, keys);
}

// Whether a year is quoted in running text: a comma or a word in lower case
// follows it on its line ("ejercicio 2005, se establecen").
bool runsOn(std::string_view after) {
  size_t pos = 0;
  while (pos < after.size() && blank(after[pos])) ++pos;
  if (pos == after.size()) return false;
  if (after[pos] == ',' || after[pos] == ';') return true;
  const char32_t r = str::DecodeRune(after, pos);
  return str::IsLetter(r) && !str::IsUpper(r) && str::ToLowerRune(r) == r;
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
      // A label alone on its line; else one that stands where labels stand,
      // and one of two words or more after any text.
      const bool words = view(label).find_first_of(" \t") != std::string_view::npos;
      if (nextLine ? !(lineStart && str::TrimSpace(before).empty())
                   : !(anywhere || words || standsApart(before, lineStart))) {
        continue;
      }
      // A phrase standing anywhere is quoted with what leads to it on its line.
      const size_t quoteAt = anywhere && lineStart ? at - before.size() : at;
      const std::string_view line = text.substr(quoteAt, end - quoteAt);
      if (namesAnotherDate(line) || namesAnotherDate(lastWord(before))) continue;
      from = end;
      const re2::StringPiece value = groups[4];
      Stated read = Stated::taxYear;
      int rank = runsOn(text.substr(end)) ? Rank::proseYear : Rank::taxYear;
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
  re2::StringPiece groups[8];
  size_t from = 0;
  while (from < text.size() && re.Match(piece(text), from, text.size(), RE2::UNANCHORED, groups, 8)) {
    const size_t at = static_cast<size_t>(groups[1].data() - text.data());
    const size_t end = static_cast<size_t>(groups[0].data() + groups[0].size() - text.data());
    const auto [before, lineStart] = lineBefore(text, at);
    const std::string_view line = text.substr(at, end - at);
    // Another paper named among the words after the name owns the date
    // ("Gutschrift zur Rechnung vom ...").
    if (!standsApart(before, lineStart) || namesAnotherDate(line) || namesAnotherDate(lastWord(before)) ||
        namesPaper(view(groups[2]))) {
      from = at + groups[1].size();
      continue;
    }
    from = end;
    // A month alone, or a period, is what the paper covers; a day its own.
    Stated read = Stated::period;
    std::string_view value = view(groups[7]);
    if (groups[3].data() != nullptr) {
      value = view(groups[3]);
      read = periodOrDate(groups[4], groups[5]);
    } else if (groups[6].data() != nullptr) {
      value = view(groups[6]);
      read = Stated::date;
    }
    out.push_back({{folded(line), std::string(value), read},
                   read == Stated::period ? Rank::servicePeriod : Rank::paperDate, at});
  }
}

// Whether the line ends at `at` or a column's gap (a tab, two blanks)
// follows there.
bool columnEnds(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && blank(text[end])) ++end;
  const std::string_view gap = text.substr(at, end - at);
  return end == text.size() || text[end] == '\n' || gap.size() >= 2 || gap.find('\t') != std::string_view::npos;
}

// A day written with its month's name that stands as a heading: apart on
// its line and then alone in it or its column ("Lunes 29 de marzo de
// 2010"), or, after its weekday, before more of a heading ("Núm. 77 Lunes
// 29 de marzo de 2010 Sec. I"). After a place and a comma it is a letter's
// closing line.
void readHeadings(std::string_view text, std::vector<Found>& out) {
  const RE2& re = *expressions().heading;
  re2::StringPiece groups[3];
  size_t from = 0;
  while (from < text.size() && re.Match(piece(text), from, text.size(), RE2::UNANCHORED, groups, 3)) {
    const size_t at = static_cast<size_t>(groups[0].data() - text.data());
    const size_t end = at + groups[0].size();
    from = end;
    const auto [before, lineStart] = lineBefore(text, at);
    const std::string_view lead = str::TrimRight(before, " \t");
    const bool weekday = groups[1].data() != nullptr;
    if (!standsApart(before, lineStart) || lead.ends_with(',') || !(weekday || columnEnds(text, end))) continue;
    const std::string_view line = view(groups[0]);
    if (namesAnotherDate(line) || namesAnotherDate(lastWord(before))) continue;
    out.push_back({{folded(line), std::string(view(groups[2])), Stated::date}, Rank::headingDate, at});
  }
}

// A day a receipt prints with its time and no label ("13.01.2020 17:25").
void readStamped(std::string_view text, std::vector<Found>& out) {
  const RE2& re = *expressions().stamped;
  re2::StringPiece groups[3];
  size_t from = 0;
  while (from < text.size() && re.Match(piece(text), from, text.size(), RE2::UNANCHORED, groups, 3)) {
    const size_t at = static_cast<size_t>(groups[1].data() - text.data());
    const size_t end = static_cast<size_t>(groups[2].data() + groups[2].size() - text.data());
    from = end;
    const std::string_view before = lineBefore(text, at).first;
    const std::string_view line = text.substr(at, end - at);
    if (namesAnotherDate(before) || namesAnotherDate(line)) continue;
    out.push_back({{folded(line), std::string(view(groups[1])), Stated::date}, Rank::stampedDay, at});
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
  readHeadings(text, found);
  readClosingLines(text, found);
  readStamped(text, found);
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.at < b.at;
  });
  std::vector<StatedDate> out;
  out.reserve(found.size());
  for (Found& f : found) out.push_back(std::move(f.date));
  return out;
}

}  // namespace tavro::ingest
