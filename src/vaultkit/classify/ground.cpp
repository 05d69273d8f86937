/*
 * Decides whether field values claimed by a model have support in the document text, and merges
 * them with the fields found by rules. mergeFields gives rule values precedence and sends the
 * remaining model values to a grounder. The grounder reads the text once, at construction, into a
 * token list plus sorted number and date lists; grounded() then reads a value with the same
 * functions and looks for a match. Because both sides share these functions, a change to tokenize,
 * canonicalNumber or datesIn affects the text and the value alike.
 */
#include <algorithm>
#include <array>
#include <charconv>

#include <re2/re2.h>

#include "base/strings.hpp"
#include "vaultkit/classify/classify.hpp"

namespace tavro::classify {

namespace {

// Compiled once and never changed, so shared by every thread. The number
// expression is wrapped in a group so a scan can capture each match.
struct Expressions {
  RE2 numberInText;
  RE2 numberWhole;
  RE2 numericDate;
  RE2 dayMonthYear;
  RE2 monthDayYear;

  static RE2::Options quiet() {
    RE2::Options o;
    o.set_log_errors(false);
    return o;
  }
  Expressions()
      : numberInText(R"((\d[\d,]*(?:\.\d+)?))", quiet()),
        numberWhole(R"(^[\p{Sc}]?\s*-?\s*\d[\d, ]*(?:\.\d+)?$)", quiet()),
        numericDate(R"((\d{1,4})[-/.](\d{1,2})[-/.](\d{1,4}))", quiet()),
        dayMonthYear(R"((?i)(\d{1,2})(?:st|nd|rd|th)?[\s,.]+([a-z]{3,9})\.?[\s,]+(\d{4}))",
                     quiet()),
        monthDayYear(R"((?i)([a-z]{3,9})\.?[\s,]+(\d{1,2})(?:st|nd|rd|th)?[\s,]+(\d{4}))",
                     quiet()) {}
};

const Expressions& exprs() {
  static const Expressions e;
  return e;
}

int atoi(std::string_view s) {
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// Filters out impossible readings, which lets datesIn offer both orders of an ambiguous date
// unchecked: 25/12/2024 read as month 25 is dropped here.
void add(std::vector<ymd>& out, int y, int m, int d) {
  if (y < 1000 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return;
  out.push_back({y, m, d});
}

int expandYear(int y) { return y < 100 ? y + 2000 : y; }

template <class T>
void sortUnique(std::vector<T>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

bool containsTokens(const std::vector<std::string>& hay, const std::vector<std::string>& needle) {
  // A value made of punctuation alone has no tokens and must not count as found.
  if (needle.empty() || needle.size() > hay.size()) return false;
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    if (std::equal(needle.begin(), needle.end(), hay.begin() + i)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> tokenize(std::string_view s) {
  std::vector<std::string> tokens;
  std::string cur;
  for (char32_t r : str::Runes(str::ToLower(s))) {
    if (str::IsLetter(r) || str::IsDigit(r)) {
      str::AppendRune(cur, r);
    } else if (!cur.empty()) {
      tokens.push_back(std::move(cur));
      // A moved-from string has unspecified content, so it is cleared before the next token.
      cur.clear();
    }
  }
  if (!cur.empty()) tokens.push_back(std::move(cur));
  return tokens;
}

// Case, spacing and punctuation don't count: "ACME, Inc." equals "Acme Inc". Digit grouping does:
// "1,250" gives two tokens and differs from "1250".
bool sameValue(std::string_view a, std::string_view b) { return tokenize(a) == tokenize(b); }

std::optional<std::string> canonicalNumber(std::string_view s) {
  std::string_view t = str::TrimSpace(s);
  if (t.empty() || !RE2::PartialMatch(t, exprs().numberWhole)) return std::nullopt;
  // The expression allows a hyphen only before the first digit, so finding one means a minus sign.
  bool negative = t.find('-') != std::string_view::npos;
  std::string out;
  for (char c : t) {
    if ((c >= '0' && c <= '9') || c == '.') out += c;
  }
  // Zeros are trimmed only behind a decimal point: "$1,250.00" becomes 1250.00, then 1250, while
  // "1200" keeps its zeros.
  if (out.find('.') != std::string::npos) {
    while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
  }
  if (negative) out.insert(out.begin(), '-');
  return out;
}

std::vector<std::string> numbersIn(std::string_view text) {
  std::vector<std::string> out;
  re2::StringPiece in(text.data(), text.size());
  std::string m;
  while (RE2::FindAndConsume(&in, exprs().numberInText, &m)) {
    if (auto n = canonicalNumber(m)) out.push_back(std::move(*n));
  }
  sortUnique(out);
  return out;
}

std::optional<int> monthNumber(std::string_view word) {
  static constexpr std::array<std::string_view, 12> months = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  std::u32string r = str::Runes(str::ToLower(str::TrimSpace(word)));
  if (r.size() < 3) return std::nullopt;
  // Only the first three code points are compared, so "Sept" and "September" both give 9.
  std::string prefix = str::FromRunes(r.substr(0, 3));
  for (size_t i = 0; i < months.size(); ++i) {
    if (prefix == months[i]) return int(i) + 1;
  }
  return std::nullopt;
}

std::vector<ymd> datesIn(std::string_view s) {
  std::vector<ymd> out;
  const Expressions& e = exprs();
  std::string g1, g2, g3;
  re2::StringPiece in(s.data(), s.size());
  while (RE2::FindAndConsume(&in, e.numericDate, &g1, &g2, &g3)) {
    if (g1.size() == 4) {
      add(out, atoi(g1), atoi(g2), atoi(g3));
    } else {
      // The order of day and month is unknown, so both readings are kept: 03/04/24 gives 3 April
      // and 4 March 2024. A date such as 05/05/2024 yields a duplicate, which sortUnique removes.
      int y = expandYear(atoi(g3));
      add(out, y, atoi(g2), atoi(g1));
      add(out, y, atoi(g1), atoi(g2));
    }
  }
  in = re2::StringPiece(s.data(), s.size());
  // FindAndConsume advances its input, so each scan has to start again from the whole text.
  while (RE2::FindAndConsume(&in, e.dayMonthYear, &g1, &g2, &g3)) {
    if (auto m = monthNumber(g2)) add(out, atoi(g3), *m, atoi(g1));
  }
  in = re2::StringPiece(s.data(), s.size());
  while (RE2::FindAndConsume(&in, e.monthDayYear, &g1, &g2, &g3)) {
    if (auto m = monthNumber(g1)) add(out, atoi(g3), *m, atoi(g2));
  }
  sortUnique(out);
  return out;
}

grounder::grounder(std::string_view text)
    : tokens_(tokenize(text)), numbers_(numbersIn(text)), dates_(datesIn(text)) {}

bool grounder::grounded(std::string_view value) const {
  std::string_view v = str::TrimSpace(value);
  if (v.empty()) return false;
  if (containsTokens(tokens_, tokenize(v))) return true;
  // Catches different spellings: "$1,250.00" matches 1250 in the text although its tokens are 1,
  // 250 and 00. The binary search relies on the order numbersIn leaves.
  if (auto n = canonicalNumber(v); n && std::binary_search(numbers_.begin(), numbers_.end(), *n)) {
    return true;
  }
  // One shared reading is enough: the value 03/04/2024 matches "April 3, 2024".
  for (const ymd& d : datesIn(v)) {
    if (std::binary_search(dates_.begin(), dates_.end(), d)) return true;
  }
  return false;
}

std::pair<Fields, std::vector<DroppedField>> mergeFields(const Fields& rules, const Fields& model,
                                                         std::string_view text) {
  Fields merged;
  std::vector<DroppedField> dropped;
  if (rules.empty() && model.empty()) return {merged, dropped};
  for (const auto& [k, v] : rules) {
    std::string_view key = str::TrimSpace(k), val = str::TrimSpace(v);
    if (!key.empty() && !val.empty()) merged[std::string(key)] = std::string(val);
  }
  // Built only when a model claims a field the rules did not find.
  std::optional<grounder> g;
  for (const auto& [k, v] : model) {  // std::map: ascending byte order
    std::string key(str::TrimSpace(k)), val(str::TrimSpace(v));
    if (key.empty() || val.empty()) continue;
    if (auto it = merged.find(key); it != merged.end()) {
      // A value that differs only in case or punctuation is not reported; the rule's spelling
      // stays.
      if (!sameValue(it->second, val)) {
        dropped.push_back({key, val, std::string(kReasonRulesPreferred)});
      }
      continue;
    }
    if (!g) g.emplace(text);
    if (g->grounded(val)) {
      merged[key] = val;
    } else {
      dropped.push_back({key, val, std::string(kReasonNotInText)});
    }
  }
  return {merged, dropped};
}

}  // namespace tavro::classify
