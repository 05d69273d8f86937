#include "base/json.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "base/pool.hpp"
#include "base/strings.hpp"

namespace tavro::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes below 0x80 written as they stand; the rest of ASCII is escaped. <, >
// and & are escaped so the output is safe to embed in HTML.
constexpr bool SafeAscii(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

struct PlainTable {
  bool plain[256];
  constexpr PlainTable() : plain() {
    for (int c = 0; c < 256; ++c) plain[c] = SafeAscii(static_cast<unsigned char>(c));
  }
};
// Whether a byte is copied unchanged without a second look: most text is
// long runs of such bytes, copied at once.
constexpr PlainTable kPlain;

// The text of `s` between its quotes.
void QuoteBodyTo(std::string& out, std::string_view s) {
  const size_t n = s.size();
  size_t start = 0;  // first byte not yet copied
  size_t i = 0;
  while (i < n) {
    while (i < n && kPlain.plain[static_cast<unsigned char>(s[i])]) ++i;
    if (i == n) break;
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.append(s.data() + start, i - start);
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
          const char esc[6] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
          out.append(esc, 6);
        }
      }
      start = ++i;
      continue;
    }
    size_t at = i;
    char32_t r = str::DecodeRune(s, i);
    if (r == str::kReplacement && i - at == 1) {
      out.append(s.data() + start, at - start);
      out += "\\ufffd";
      start = i;
    } else if (r == 0x2028 || r == 0x2029) {
      // Valid JSON but line terminators in JavaScript.
      out.append(s.data() + start, at - start);
      out += r == 0x2028 ? "\\u2028" : "\\u2029";
      start = i;
    }
  }
  out.append(s.data() + start, n - start);
}

void QuoteTo(std::string& out, std::string_view s) {
  out += '"';
  QuoteBodyTo(out, s);
  out += '"';
}

}  // namespace

Status QuotePieces(std::string_view s, size_t slice, const std::function<Status(std::string_view)>& write) {
  // A character is four bytes at most: every slice takes one.
  slice = std::max<size_t>(slice, 4);
  std::string piece = "\"";
  for (;;) {
    const std::string_view part = str::CutUTF8(s, slice);
    QuoteBodyTo(piece, part);
    s.remove_prefix(part.size());
    if (s.empty()) break;
    if (auto st = write(piece); !st) return st;
    piece.clear();
  }
  piece += '"';
  return write(piece);
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  QuoteTo(out, s);
  return out;
}

std::string Number(double v) {
  // JSON has no NaN or infinity; null keeps the document readable.
  if (!std::isfinite(v)) return "null";
  const double a = std::fabs(v);
  if (a == 0 || (a >= 1e-6 && a < 1e21)) return str::FormatFloatShortest(v, 'f');
  std::string out = str::FormatFloatShortest(v, 'e');
  // "1e-07" is written "1e-7".
  const size_t n = out.size();
  if (out[n - 4] == 'e' && out[n - 3] == '-' && out[n - 2] == '0') out.erase(n - 2, 1);
  return out;
}

Writer::Writer(std::string_view indent) : indented_(true), indent_(indent) {}

void Writer::NewLine(size_t depth) {
  // One append of a ready line start, not one per level.
  const size_t n = 1 + depth * indent_.size();
  while (lineStart_.size() < n) lineStart_ += lineStart_.empty() ? "\n" : indent_;
  out_.append(lineStart_, 0, n);
}

void Writer::Sep() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (first_.empty()) return;
  if (!first_.back()) {
    // A top-level member ends where the comma after it goes.
    if (memberOpen_ && first_.size() == 1) members_.back().End = out_.size();
    out_ += ',';
  }
  first_.back() = false;
  if (indented_) NewLine(first_.size());
}

void Writer::Open(char c, bool object) {
  Sep();
  if (indented_ && first_.empty() && object && out_.empty()) topObject_ = true;
  out_ += c;
  first_.push_back(true);
}

void Writer::Close(char c) {
  if (!first_.empty()) {
    const bool empty = first_.back();
    if (memberOpen_ && first_.size() == 1) {
      members_.back().End = out_.size();
      memberOpen_ = false;
    }
    first_.pop_back();
    if (indented_ && !empty) NewLine(first_.size());
  }
  out_ += c;
}

Writer& Writer::BeginObject() {
  Open('{', true);
  return *this;
}

Writer& Writer::EndObject() {
  Close('}');
  return *this;
}

Writer& Writer::BeginArray() {
  Open('[', false);
  return *this;
}

Writer& Writer::EndArray() {
  Close(']');
  return *this;
}

Writer& Writer::Key(std::string_view k) {
  Sep();
  if (topObject_ && first_.size() == 1) {
    members_.push_back(Member{std::string(k), out_.size(), out_.size()});
    memberOpen_ = true;
  }
  QuoteTo(out_, k);
  out_ += indented_ ? ": " : ":";
  afterKey_ = true;
  return *this;
}

Writer& Writer::String(std::string_view s) {
  Sep();
  QuoteTo(out_, s);
  return *this;
}

Writer& Writer::Int(int64_t v) {
  Sep();
  out_ += fmt::format_int(v).c_str();
  return *this;
}

Writer& Writer::Uint(uint64_t v) {
  Sep();
  out_ += fmt::format_int(v).c_str();
  return *this;
}

Writer& Writer::Double(double v) {
  Sep();
  out_ += Number(v);
  return *this;
}

Writer& Writer::Bool(bool v) {
  Sep();
  out_ += v ? "true" : "false";
  return *this;
}

Writer& Writer::Null() {
  Sep();
  out_ += "null";
  return *this;
}

Writer& Writer::Raw(std::string_view encoded) {
  Sep();
  if (!indented_) {
    out_ += encoded;
    return *this;
  }
  std::string prefix;
  for (size_t i = 0; i < first_.size(); ++i) prefix += indent_;
  IndentTo(out_, encoded, prefix, indent_);
  return *this;
}

Writer& Writer::Strings(const std::vector<std::string>& v) {
  BeginArray();
  for (const auto& s : v) String(s);
  return EndArray();
}

Writer& Writer::Elements(size_t n, const std::function<void(Writer& w, size_t i)>& write) {
  // Below a few hundred values the hand-over costs more than it saves.
  constexpr size_t kChunk = 256;
  const size_t chunks = (n + kChunk - 1) / kChunk;
  const size_t workers = std::min(chunks, pool::DefaultWorkers());
  if (workers <= 1 || first_.empty() || afterKey_ || (topObject_ && first_.size() == 1)) {
    for (size_t i = 0; i < n; ++i) write(*this, i);
    return *this;
  }
  // Each chunk is written by a writer that stands where this one will stand
  // when the chunk begins: at the same depth, and past the first element
  // unless it holds it. Chunks go in by waves, so only a few wait at once.
  const bool firstHere = first_.back();
  const size_t wave = workers * 4;
  std::vector<std::string> parts;
  for (size_t from = 0; from < chunks; from += wave) {
    const size_t count = std::min(wave, chunks - from);
    parts.assign(count, std::string());
    pool::ForEach(count, workers, [&](size_t, size_t k) {
      const size_t c = from + k;
      Writer part;
      part.indented_ = indented_;
      part.indent_ = indent_;
      part.first_.assign(first_.size(), false);
      part.first_.back() = c == 0 && firstHere;
      for (size_t i = c * kChunk; i < std::min(n, (c + 1) * kChunk); ++i) write(part, i);
      parts[k] = std::move(part.out_);
    });
    for (auto& part : parts) {
      out_ += part;
      std::string().swap(part);
    }
  }
  if (n > 0) first_.back() = false;
  return *this;
}

std::string Indent(std::string_view src, std::string_view prefix, std::string_view indent) {
  std::string out;
  out.reserve(src.size() * 2);
  IndentTo(out, src, prefix, indent);
  return out;
}

void IndentTo(std::string& out, std::string_view src, std::string_view prefix, std::string_view indent) {
  auto newline = [&](int depth) {
    out += '\n';
    out += prefix;
    for (int i = 0; i < depth; ++i) out += indent;
  };
  int depth = 0;
  bool needIndent = false;  // an opened container waits to see whether it is empty
  const char* p = src.data();
  const char* const end = p + src.size();
  while (p < end) {
    const char c = *p;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++p;
      continue;
    }
    if (needIndent && c != '}' && c != ']') {
      needIndent = false;
      newline(++depth);
    }
    switch (c) {
      case '{':
      case '[':
        needIndent = true;
        out += c;
        ++p;
        break;
      case ',':
        out += c;
        newline(depth);
        ++p;
        break;
      case ':':
        out += ": ";
        ++p;
        break;
      case '}':
      case ']':
        if (needIndent) {
          needIndent = false;
        } else {
          newline(--depth);
        }
        out += c;
        ++p;
        break;
      case '"': {
        // A string is copied whole: only a quote not escaped ends it.
        const char* q = p + 1;
        for (;;) {
          const char* stop = static_cast<const char*>(std::memchr(q, '"', static_cast<size_t>(end - q)));
          if (!stop) {
            q = end;
            break;
          }
          size_t slashes = 0;
          while (stop - slashes > q && stop[-1 - static_cast<ptrdiff_t>(slashes)] == '\\') ++slashes;
          q = stop + 1;
          if (slashes % 2 == 0) break;
        }
        out.append(p, static_cast<size_t>(q - p));
        p = q;
        break;
      }
      default:
        out += c;
        ++p;
    }
  }
}

Status ScanString(std::string_view s, size_t& i, std::string* out) {
  if (i >= s.size() || s[i] != '"') return Failf("expected a string at offset {}", i);
  ++i;
  auto put = [out](char c) {
    if (out) *out += c;
  };
  auto read4 = [&](size_t at) -> int {
    if (at + 4 > s.size()) return -1;
    int v = 0;
    for (size_t k = 0; k < 4; ++k) {
      int h = str::HexDigit(s[at + k]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    return v;
  };
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      ++i;
      return {};
    }
    if (static_cast<unsigned char>(c) < 0x20) return Failf("control character in string at offset {}", i);
    if (c != '\\') {
      // Plain bytes up to the next quote, escape or control character at once.
      size_t end = i + 1;
      while (end < s.size() && s[end] != '"' && s[end] != '\\' &&
             static_cast<unsigned char>(s[end]) >= 0x20) {
        ++end;
      }
      if (out) out->append(s.substr(i, end - i));
      i = end;
      continue;
    }
    if (i + 1 >= s.size()) break;
    char e = s[i + 1];
    i += 2;
    switch (e) {
      case '"': put('"'); break;
      case '\\': put('\\'); break;
      case '/': put('/'); break;
      case 'b': put('\b'); break;
      case 'f': put('\f'); break;
      case 'n': put('\n'); break;
      case 'r': put('\r'); break;
      case 't': put('\t'); break;
      case 'u': {
        int v = read4(i);
        if (v < 0) return Failf("bad \\u escape at offset {}", i);
        i += 4;
        char32_t r = static_cast<char32_t>(v);
        if (r >= 0xD800 && r < 0xDC00) {
          // A high surrogate pairs with a following low one; alone it is U+FFFD.
          int lo = (i + 1 < s.size() && s[i] == '\\' && s[i + 1] == 'u') ? read4(i + 2) : -1;
          if (lo >= 0xDC00 && lo < 0xE000) {
            r = 0x10000 + ((r - 0xD800) << 10) + (static_cast<char32_t>(lo) - 0xDC00);
            i += 6;
          } else {
            r = str::kReplacement;
          }
        } else if (r >= 0xDC00 && r < 0xE000) {
          r = str::kReplacement;
        }
        if (out) str::AppendRune(*out, r);
        break;
      }
      default:
        return Failf("bad escape at offset {}", i - 1);
    }
  }
  return Failf("unterminated string");
}

}  // namespace tavro::json
