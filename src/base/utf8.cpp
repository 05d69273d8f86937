// UTF-8 decoding and encoding. Every byte that does not start a well-formed,
// shortest-form sequence counts as one U+FFFD, so lengths and cuts agree with
// what a reader of the same bytes would see.
#include "base/strings.hpp"

namespace tavro::str {
namespace {

// Valid range of the second byte for each lead byte; the rest must be 80..BF.
// This rejects overlong forms, surrogates and code points above U+10FFFF.
struct Lead {
  int len;
  unsigned char lo, hi;
};

Lead LeadOf(unsigned char b) {
  if (b < 0x80) return {1, 0, 0};
  if (b < 0xC2) return {0, 0, 0};
  if (b < 0xE0) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b < 0xF0) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b < 0xF4) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

bool IsCont(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed sequence at `pos`, or 0 when the byte there is invalid.
size_t SeqLen(std::string_view s, size_t pos) {
  auto b0 = static_cast<unsigned char>(s[pos]);
  Lead l = LeadOf(b0);
  if (l.len <= 1) return static_cast<size_t>(l.len);
  if (pos + static_cast<size_t>(l.len) > s.size()) return 0;
  auto b1 = static_cast<unsigned char>(s[pos + 1]);
  if (b1 < l.lo || b1 > l.hi) return 0;
  for (int i = 2; i < l.len; ++i) {
    if (!IsCont(static_cast<unsigned char>(s[pos + static_cast<size_t>(i)]))) return 0;
  }
  return static_cast<size_t>(l.len);
}

}  // namespace

char32_t DecodeRune(std::string_view s, size_t& pos) {
  auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  size_t n = SeqLen(s, pos);
  if (n == 0) {
    ++pos;
    return kReplacement;
  }
  char32_t r = b0 & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t i = 1; i < n; ++i) r = (r << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
  pos += n;
  return r;
}

void AppendRune(std::string& out, char32_t r) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kReplacement;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

void AppendUTF16(std::string& out, std::u16string_view units) {
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size()) {
      char32_t lo = units[i + 1];
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        AppendRune(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendRune(out, u);  // a lone surrogate becomes U+FFFD there
  }
}

std::u32string Runes(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out += DecodeRune(s, i);
  return out;
}

std::string FromRunes(std::u32string_view r) {
  std::string out;
  out.reserve(r.size());
  for (char32_t c : r) AppendRune(out, c);
  return out;
}

size_t RuneCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
    } else {
      size_t len = SeqLen(s, i);
      i += len == 0 ? 1 : len;
    }
  }
  return n;
}

bool ValidUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t len = SeqLen(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string ToValidUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t len = static_cast<unsigned char>(s[i]) < 0x80 ? 1 : SeqLen(s, i);
    if (len == 0) {
      AppendRune(out, kReplacement);
      ++i;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string Excerpt(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return std::string(s);
  return std::string(CutUTF8(s, maxBytes)) + "\u2026";
}

std::string_view CutUTF8(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  // Only a well-formed sequence that starts before the cut and runs past it
  // is a character cut in two; a stray byte is a character of its own.
  size_t cut = maxBytes;
  for (size_t k = 1; k <= 3 && k <= cut; ++k) {
    size_t i = cut - k;
    auto b = static_cast<unsigned char>(s[i]);
    if (IsCont(b)) continue;
    size_t len = b < 0x80 ? 1 : SeqLen(s, i);
    if (len > k) cut = i;
    break;
  }
  return s.substr(0, cut);
}

}  // namespace tavro::str
