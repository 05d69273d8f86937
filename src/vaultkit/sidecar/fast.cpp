// Reading a sidecar without the YAML parser. Only the forms Encode writes are
// understood; the result is trusted only when encoding it again gives the
// very same bytes, so a hand-edited file always takes the general road.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/strings.hpp"
#include "vaultkit/sidecar/internal.hpp"

namespace tavro::sidecar::internal {
namespace {

constexpr std::string_view kIndent = "    ";
constexpr std::string_view kItem = "    - ";

// Every line Encode writes ends with a line feed; a last line without one is
// never complete.
class Lines {
 public:
  explicit Lines(std::string_view data) : data_(data) {}

  bool Done() const { return pos_ >= data_.size(); }

  // The next line without its line feed, consumed.
  bool Next(std::string_view& line) {
    size_t end = 0;
    if (!Find(line, end)) return false;
    pos_ = end + 1;
    return true;
  }

  // The next line without its line feed, left in place.
  bool Peek(std::string_view& line) const {
    size_t end = 0;
    return Find(line, end);
  }

 private:
  bool Find(std::string_view& line, size_t& end) const {
    if (pos_ >= data_.size()) return false;
    end = data_.find('\n', pos_);
    if (end == std::string_view::npos) return false;
    line = data_.substr(pos_, end - pos_);
    return true;
  }

  std::string_view data_;
  size_t pos_ = 0;
};

// The double-quoted scalar at the front of `s`, with the escapes QuoteScalar
// writes; `s` loses what was read.
bool Quoted(std::string_view& s, std::string& out) {
  if (s.empty() || s.front() != '"') return false;
  out.clear();
  size_t i = 1;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return true;
    }
    if (c != '\\') {
      size_t j = s.find_first_of("\"\\", i);
      if (j == std::string_view::npos) return false;
      out.append(s.substr(i, j - i));
      i = j;
      continue;
    }
    if (i + 1 >= s.size()) return false;
    char e = s[i + 1];
    i += 2;
    size_t digits = 0;
    switch (e) {
      case '"': out += '"'; continue;
      case '\\': out += '\\'; continue;
      case 'n': out += '\n'; continue;
      case 't': out += '\t'; continue;
      case 'r': out += '\r'; continue;
      case '0': out += '\0'; continue;
      case 'x': digits = 2; break;
      case 'u': digits = 4; break;
      case 'U': digits = 8; break;
      default: return false;
    }
    if (s.size() - i < digits) return false;
    uint32_t r = 0;
    for (size_t k = 0; k < digits; ++k) {
      int h = str::HexDigit(s[i + k]);
      if (h < 0) return false;
      r = r * 16 + static_cast<uint32_t>(h);
    }
    i += digits;
    if (r > 0x10FFFF) return false;
    str::AppendRune(out, static_cast<char32_t>(r));
  }
  return false;
}

// A whole value: double-quoted, or plain up to the line's end.
bool Scalar(std::string_view s, std::string& out) {
  if (s.empty()) return false;
  if (s.front() != '"') {
    out.assign(s);
    return true;
  }
  return Quoted(s, out) && s.empty();
}

// The lines of a literal block ("|-", "|" or "|+"): indented lines and the
// empty lines among and after them.
void Block(Lines& in, std::string_view indicator, std::string& out) {
  out.clear();
  std::string_view line;
  while (in.Peek(line) && (line.empty() || line.starts_with(kIndent))) {
    in.Next(line);
    if (!line.empty()) out.append(line.substr(kIndent.size()));
    out += '\n';
  }
  if (indicator == "|+") return;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  if (indicator == "|" && !out.empty()) out += '\n';
}

// The items of a block list (owners, tags).
bool Items(Lines& in, std::vector<std::string>& out) {
  std::string_view line;
  while (in.Peek(line) && line.starts_with(kItem)) {
    in.Next(line);
    if (!Scalar(line.substr(kItem.size()), out.emplace_back())) return false;
  }
  return true;
}

bool Fields(Lines& in, std::map<std::string, std::string>& out) {
  std::string_view line;
  while (in.Peek(line) && line.starts_with(kIndent)) {
    in.Next(line);
    std::string_view rest = line.substr(kIndent.size());
    std::string key;
    if (!rest.empty() && rest.front() == '"') {
      if (!Quoted(rest, key)) return false;
      if (!rest.starts_with(": ")) return false;
      rest.remove_prefix(2);
    } else {
      // A plain key never holds ": " (QuoteScalar quotes it).
      size_t sep = rest.find(": ");
      if (sep == std::string_view::npos || sep == 0) return false;
      key.assign(rest.substr(0, sep));
      rest.remove_prefix(sep + 2);
    }
    if (!Scalar(rest, out[key])) return false;
  }
  return true;
}

// Only ordinary numbers: the special values and subnormals are left to the
// YAML parser rather than assumed to parse alike.
bool Number(std::string_view s, double& out) {
  double v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size() || !std::isnormal(v)) return false;
  out = v;
  return true;
}

bool Integer(std::string_view s, int64_t& out) {
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  out = v;
  return true;
}

std::string* TextMember(Meta& m, std::string_view key) {
  if (key == "extracted_at") return &m.ExtractedAt;
  if (key == "ocr_engine") return &m.OCREngine;
  if (key == "classifier") return &m.Classifier;
  if (key == "doctype") return &m.DocType;
  if (key == "category") return &m.Category;
  if (key == "identifier") return &m.Identifier;
  if (key == "source_sha256") return &m.SourceSHA;
  if (key == "text") return &m.Text;
  return nullptr;
}

// Reads the forms Encode writes, in any order; whether the order, spacing and
// quoting are Encode's own is left to the comparison afterwards. `layout`
// is the one whose order the keys would stand in: the digest first or not.
bool Parse(std::string_view data, Meta& m, Layout& layout) {
  Lines in(data);
  std::string_view line;
  if (!in.Next(line) || line != kHeader) return false;
  bool first = true;
  while (!in.Done()) {
    if (!in.Next(line)) return false;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view key = line.substr(0, colon);
    if (first) layout = key == "source_sha256" ? Layout::digestFirst : Layout::digestAfterFields;
    first = false;
    std::string_view rest = line.substr(colon + 1);
    if (rest.empty()) {
      if (key == "owners") {
        if (!Items(in, m.Owners)) return false;
      } else if (key == "tags") {
        if (!Items(in, m.Tags.emplace())) return false;
      } else if (key == "fields") {
        if (!Fields(in, m.Fields)) return false;
      } else {
        return false;
      }
      continue;
    }
    if (rest.front() != ' ') return false;
    rest.remove_prefix(1);
    if (key == "confidence") {
      if (!Number(rest, m.Confidence)) return false;
    } else if (key == "year") {
      if (!Integer(rest, m.Year)) return false;
    } else if (key == "tags") {
      if (rest != "[]") return false;
      m.Tags.emplace();
    } else if (key == "text_truncated") {
      if (rest != "true") return false;
      m.TextTrunc = true;
    } else if (std::string* out = TextMember(m, key)) {
      if (rest == "|-" || rest == "|" || rest == "|+") {
        Block(in, rest, *out);
      } else if (!Scalar(rest, *out)) {
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<Meta> DecodeFast(std::string_view data) {
  std::string again;
  return DecodeFast(data, again);
}

std::optional<Meta> DecodeFast(std::string_view data, std::string& again) {
  Meta m;
  Layout layout = Layout::digestFirst;
  if (!Parse(data, m, layout)) return std::nullopt;
  // The proof: the record must be the one this text is the encoding of, as
  // tavro writes it now or wrote it before.
  again.clear();
  again.reserve(data.size());
  EncodeTo(again, m, layout);
  if (again != data) return std::nullopt;
  return m;
}

}  // namespace tavro::sidecar::internal
