#include "base/strings.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

#include <unicode/uchar.h>

namespace tavro::str {

// The table tavro_gen_ascii writes at build time (ascii_forms.cpp).
namespace detail {
extern const size_t kAsciiFormCount;
extern const char32_t kAsciiFormRunes[];
extern const uint32_t kAsciiFormAt[];
extern const char kAsciiFormText[];
}  // namespace detail

namespace {

// The last code point of `s` and its width; an invalid tail is one U+FFFD of width 1.
char32_t DecodeLastRune(std::string_view s, size_t& width) {
  size_t end = s.size();
  auto last = static_cast<unsigned char>(s[end - 1]);
  if (last < 0x80) {
    width = 1;
    return last;
  }
  size_t lim = end >= 4 ? end - 4 : 0;
  size_t start = end - 1;
  while (start > lim && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  size_t p = start;
  char32_t r = DecodeRune(s.substr(0, end), p);
  if (p != end) {
    width = 1;
    return kReplacement;
  }
  width = end - start;
  return r;
}

bool InCutset(char32_t r, std::u32string_view cut) { return cut.find(r) != std::u32string_view::npos; }

template <class Map>
std::string MapRunes(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(map(b));
      ++i;
    } else {
      AppendRune(out, map(DecodeRune(s, i)));
    }
  }
  return out;
}

bool IsAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool ShellSafe(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '_': case '@': case '%': case '+': case '=': case ':': case ',': case '.': case '/': case '-':
      return true;
    default:
      return false;
  }
}

// The shortest round-trip digits of a finite, non-zero |v| and its decimal
// exponent: v = d.ddd × 10^exp.
struct Shortest {
  std::string digits;
  int exp = 0;
};

Shortest ShortestDigits(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  Shortest d;
  const char* p = buf;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') d.digits += *p;
  }
  if (p < end) {
    ++p;
    bool neg = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int e = 0;
    std::from_chars(p, end, e);
    d.exp = neg ? -e : e;
  }
  return d;
}

std::string SpecialFloat(double v) {
  if (std::isnan(v)) return "NaN";
  return v > 0 ? "+Inf" : "-Inf";
}

}  // namespace

bool IsLetter(char32_t r) {
  if (r < 0x80) return (r | 0x20) >= 'a' && (r | 0x20) <= 'z';
  return u_isalpha(static_cast<UChar32>(r)) != 0;
}

bool IsDigit(char32_t r) {
  if (r < 0x80) return r >= '0' && r <= '9';
  return u_isdigit(static_cast<UChar32>(r)) != 0;
}

bool IsSpace(char32_t r) {
  if (r < 0x80) return IsAsciiSpace(static_cast<unsigned char>(r));
  return u_isUWhiteSpace(static_cast<UChar32>(r)) != 0;
}

bool IsMark(char32_t r) {
  if (r < 0x80 || r > 0x10FFFF) return false;
  return (U_MASK(u_charType(static_cast<UChar32>(r))) & U_GC_M_MASK) != 0;
}

bool IsFormat(char32_t r) {
  if (r < 0x80 || r > 0x10FFFF) return false;
  return u_charType(static_cast<UChar32>(r)) == U_FORMAT_CHAR;
}

std::string DropFormat(std::string_view s) {
  std::string out;
  size_t from = 0;
  for (size_t at = 0; at < s.size();) {
    if (static_cast<unsigned char>(s[at]) < 0x80) {
      ++at;
      continue;
    }
    const size_t start = at;
    if (!IsFormat(DecodeRune(s, at))) continue;
    out.append(s.substr(from, start - from));
    from = at;
  }
  if (from == 0) return std::string(s);
  out.append(s.substr(from));
  return out;
}

bool IsUpper(char32_t r) {
  if (r < 0x80) return r >= 'A' && r <= 'Z';
  return u_isupper(static_cast<UChar32>(r)) != 0;
}

bool IsPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  if (r > 0x10FFFF) return false;
  constexpr uint32_t kGraphic = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
  return (U_MASK(u_charType(static_cast<UChar32>(r))) & kGraphic) != 0;
}

char32_t ToLowerRune(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 32 : r;
  if (r > 0x10FFFF) return r;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(r)));
}

char32_t ToUpperRune(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') ? r - 32 : r;
  if (r > 0x10FFFF) return r;
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(r)));
}

char32_t ToTitleRune(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') ? r - 32 : r;
  if (r > 0x10FFFF) return r;
  return static_cast<char32_t>(u_totitle(static_cast<UChar32>(r)));
}

std::string ToLower(std::string_view s) { return MapRunes(s, ToLowerRune); }
std::string ToUpper(std::string_view s) { return MapRunes(s, ToUpperRune); }

std::string FoldCase(std::string_view s) {
  return MapRunes(s, [](char32_t r) -> char32_t {
    if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 32 : r;
    if (r > 0x10FFFF) return r;
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(r), U_FOLD_CASE_DEFAULT));
  });
}

bool EqualFold(std::string_view a, std::string_view b) { return FoldCase(a) == FoldCase(b); }

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty()) {
    size_t i = 0;
    if (!IsSpace(DecodeRune(s, i))) break;
    s.remove_prefix(i);
  }
  while (!s.empty()) {
    size_t w = 0;
    if (!IsSpace(DecodeLastRune(s, w))) break;
    s.remove_suffix(w);
  }
  return s;
}

std::string_view TrimLeft(std::string_view s, std::string_view cutset) {
  std::u32string cut = Runes(cutset);
  while (!s.empty()) {
    size_t i = 0;
    if (!InCutset(DecodeRune(s, i), cut)) break;
    s.remove_prefix(i);
  }
  return s;
}

std::string_view TrimRight(std::string_view s, std::string_view cutset) {
  std::u32string cut = Runes(cutset);
  while (!s.empty()) {
    size_t w = 0;
    if (!InCutset(DecodeLastRune(s, w), cut)) break;
    s.remove_suffix(w);
  }
  return s;
}

std::string_view Trim(std::string_view s, std::string_view cutset) {
  return TrimRight(TrimLeft(s, cutset), cutset);
}

bool HasPrefix(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }
bool HasSuffix(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }
bool Contains(std::string_view s, std::string_view sub) { return s.find(sub) != std::string_view::npos; }

std::vector<std::string> Split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  if (sep.empty()) {  // one element per character, as the bytes stand
    for (size_t i = 0; i < s.size();) {
      size_t start = i;
      DecodeRune(s, i);
      out.emplace_back(s.substr(start, i - start));
    }
    return out;
  }
  size_t start = 0;
  for (size_t pos; (pos = s.find(sep, start)) != std::string_view::npos; start = pos + sep.size()) {
    out.emplace_back(s.substr(start, pos - start));
  }
  out.emplace_back(s.substr(start));
  return out;
}

std::vector<std::string> Fields(std::string_view s) {
  std::vector<std::string> out;
  size_t start = std::string_view::npos;
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    bool space = IsSpace(DecodeRune(s, i));
    if (space && start != std::string_view::npos) {
      out.emplace_back(s.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) out.emplace_back(s.substr(start));
  return out;
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  if (from.empty()) {  // `to` before every character and at the end
    for (size_t i = 0; i < s.size();) {
      size_t start = i;
      DecodeRune(s, i);
      out += to;
      out += s.substr(start, i - start);
    }
    out += to;
    return out;
  }
  size_t start = 0;
  for (size_t pos; (pos = s.find(from, start)) != std::string_view::npos; start = pos + from.size()) {
    out += s.substr(start, pos - start);
    out += to;
  }
  out += s.substr(start);
  return out;
}

std::optional<std::string_view> AsciiForm(char32_t r) {
  const char32_t* const begin = detail::kAsciiFormRunes;
  const char32_t* const end = begin + detail::kAsciiFormCount;
  const char32_t* const at = std::lower_bound(begin, end, r);
  if (at == end || *at != r) return std::nullopt;
  const size_t i = static_cast<size_t>(at - begin);
  return std::string_view(detail::kAsciiFormText + detail::kAsciiFormAt[i],
                          detail::kAsciiFormAt[i + 1] - detail::kAsciiFormAt[i]);
}

std::string AsciiFold(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
      ++i;
      continue;
    }
    const char32_t r = ToLowerRune(DecodeRune(s, i));
    if (const auto form = AsciiForm(r)) {
      out += *form;
    } else {
      AppendRune(out, r);
    }
  }
  return out;
}

namespace {

// Runs of a-z0-9 of `lower` joined with "-"; every other character breaks.
std::string JoinAlnumRuns(std::string_view lower) {
  std::string out;
  bool pendingBreak = false;
  for (const char c : lower) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (pendingBreak) out += '-';
      pendingBreak = false;
      out += c;
    } else if (!out.empty()) {
      pendingBreak = true;
    }
  }
  return out;
}

}  // namespace

std::string Slug(std::string_view text) { return JoinAlnumRuns(AsciiFold(text)); }

std::string LetterDroppingSlug(std::string_view text) { return JoinAlnumRuns(ToLower(text)); }

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Appends the escape Quote writes for the non-printable rune `r`.
void appendEscape(std::string& out, char32_t r) {
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (r < 0x20 || r == 0x7F) {
    out += "\\x";
    out += kHexDigits[r >> 4];
    out += kHexDigits[r & 0xF];
  } else if (r < 0x10000) {
    out += "\\u";
    for (int sh = 12; sh >= 0; sh -= 4) out += kHexDigits[(r >> sh) & 0xF];
  } else {
    out += "\\U";
    for (int sh = 28; sh >= 0; sh -= 4) out += kHexDigits[(r >> sh) & 0xF];
  }
}

void appendByteEscape(std::string& out, unsigned char b) {
  out += "\\x";
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 0xF];
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    char32_t r = DecodeRune(s, i);
    if (r == kReplacement && i - start == 1) {
      appendByteEscape(out, static_cast<unsigned char>(s[start]));
      continue;
    }
    if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
      continue;
    }
    if (IsPrint(r)) {
      out.append(s.substr(start, i - start));
      continue;
    }
    appendEscape(out, r);
  }
  out += '"';
  return out;
}

std::string OneLine(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string EscapeControls(std::string_view s) {
  auto plain = [](unsigned char b) { return (b >= 0x20 && b < 0x7F) || b == '\n' || b == '\t'; };
  size_t i = 0;
  while (i < s.size() && plain(static_cast<unsigned char>(s[i]))) ++i;
  if (i == s.size()) return std::string(s);
  std::string out(s.substr(0, i));
  while (i < s.size()) {
    const size_t start = i;
    const char32_t r = DecodeRune(s, i);
    if (r == kReplacement && i - start == 1) {
      appendByteEscape(out, static_cast<unsigned char>(s[start]));
    } else if ((r < 0x20 && r != '\n' && r != '\t') || (r >= 0x7F && r <= 0x9F)) {
      appendEscape(out, r);
    } else {
      out.append(s.substr(start, i - start));
    }
  }
  return out;
}

std::string FormatFloatShortest(double v, char form) {
  if (!std::isfinite(v)) return SpecialFloat(v);
  std::string out = std::signbit(v) ? "-" : "";
  if (v == 0) return out + (form == 'e' ? "0e+00" : "0");
  Shortest d = ShortestDigits(v);
  const int nd = static_cast<int>(d.digits.size());
  if (form == 'e' || (form == 'g' && (d.exp < -4 || d.exp >= 6))) {
    out += d.digits[0];
    if (nd > 1) {
      out += '.';
      out.append(d.digits, 1);
    }
    out += d.exp < 0 ? "e-" : "e+";
    int e = std::abs(d.exp);
    if (e < 10) out += '0';
    out += std::to_string(e);
    return out;
  }
  // Positional form from the same digits (padding with zeros rather than
  // printing the binary value's exact integer digits).
  const int dp = d.exp + 1;  // digits before the decimal point
  if (dp <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-dp), '0');
    out += d.digits;
  } else if (dp >= nd) {
    out += d.digits;
    out.append(static_cast<size_t>(dp - nd), '0');
  } else {
    out.append(d.digits, 0, static_cast<size_t>(dp));
    out += '.';
    out.append(d.digits, static_cast<size_t>(dp));
  }
  return out;
}

std::string FormatFloat(double v) { return FormatFloatShortest(v, 'g'); }

std::string Fixed2(double v) {
  if (!std::isfinite(v)) return SpecialFloat(v);
  // glibc rounds the exact binary value, ties to even: the usual %.2f result.
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.2f", v);
  return std::string(buf, static_cast<size_t>(n));
}

std::string ShellQuote(std::string_view word) {
  if (word.empty()) return "''";
  bool safe = true;
  for (char c : word) safe = safe && ShellSafe(static_cast<unsigned char>(c));
  if (safe) return std::string(word);
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::optional<std::vector<std::string>> ShellWords(std::string_view s) {
  std::vector<std::string> out;
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) out.push_back(std::move(word));
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\'') {
      const size_t end = s.find('\'', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      word.append(s.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= s.size()) return std::nullopt;
        if (s[i] == '"') break;
        // Inside double quotes a backslash escapes only " \ $ and `; before
        // any other character it stands as written.
        constexpr std::string_view kEscaped = "\"\\$`";
        if (s[i] == '\\' && i + 1 < s.size() && kEscaped.find(s[i + 1]) != std::string_view::npos) ++i;
        word += s[i];
      }
    } else if (c == '\\') {
      if (++i == s.size()) return std::nullopt;
      word += s[i];
    } else {
      word += c;
    }
  }
  if (inWord) out.push_back(std::move(word));
  return out;
}

std::optional<int64_t> ParseInt(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (neg ? 1 : 0);
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = uint64_t(c - '0');
    if (v > (limit - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  if (!neg) return int64_t(v);
  return v == limit ? std::numeric_limits<int64_t>::min() : -int64_t(v);
}

}  // namespace tavro::str
