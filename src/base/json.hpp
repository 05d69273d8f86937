// JSON output with exact, stable rules: strings escape " \ and control
// characters (\n \r \t, others \u00XX), also < > & as \u003c \u003e \u0026 and
// U+2028/U+2029; invalid UTF-8 becomes U+FFFD; numbers take their shortest
// form, with an exponent only below 1e-6 or from 1e21. Members are written in
// the order the caller writes them; callers sort map keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace tavro::json {

// The JSON text of a string, with its quotes.
std::string Quote(std::string_view s);
// The JSON text of a number.
std::string Number(double v);

// Compact writer: commas and colons are placed automatically.
class Writer {
 public:
  Writer& BeginObject();
  Writer& EndObject();
  Writer& BeginArray();
  Writer& EndArray();
  Writer& Key(std::string_view k);
  Writer& String(std::string_view s);
  Writer& Int(int64_t v);
  Writer& Uint(uint64_t v);
  Writer& Double(double v);
  Writer& Bool(bool v);
  Writer& Null();
  // Already-encoded JSON, written as it stands.
  Writer& Raw(std::string_view encoded);
  // A list of strings; an empty list is "[]".
  Writer& Strings(const std::vector<std::string>& v);

  const std::string& str() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  void Sep();
  std::string out_;
  std::vector<bool> first_;  // per open container: nothing written yet
  bool afterKey_ = false;
};

// Reads the JSON string that starts at s[i] (its opening quote) and leaves
// `i` just past its closing quote; decodes it into `*out` unless `out` is null
// (a string only skipped). A lone surrogate escape decodes to U+FFFD.
Status ScanString(std::string_view s, size_t& i, std::string* out);

// Re-indents compact JSON: each nested line starts with `prefix` plus one
// `indent` per level; the first line gets no prefix; "{}" and "[]" stay as
// they are.
std::string Indent(std::string_view compact, std::string_view prefix, std::string_view indent);
// Indent, appending to `out` (large payloads are re-indented without a copy).
void IndentTo(std::string& out, std::string_view compact, std::string_view prefix, std::string_view indent);

}  // namespace tavro::json
