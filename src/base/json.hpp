// JSON output with exact, stable rules: strings escape " \ and control
// characters (\n \r \t, others \u00XX), also < > & as \u003c \u003e \u0026 and
// U+2028/U+2029; invalid UTF-8 becomes U+FFFD; numbers take their shortest
// form, with an exponent only below 1e-6 or from 1e21. Members are written in
// the order the caller writes them; callers sort map keys.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace tavro::json {

// The JSON text of a string, with its quotes.
std::string Quote(std::string_view s);
// Quote's text of `s`, given to `write` a piece at a time, each piece from a
// slice of `s` of at most `slice` bytes cut on a character boundary (the
// quotes come with the first and the last): a long string is written
// without its text being held whole.
Status QuotePieces(std::string_view s, size_t slice, const std::function<Status(std::string_view)>& write);
// The JSON text of a number.
std::string Number(double v);

// Compact writer: commas and colons are placed automatically.
class Writer {
 public:
  // Compact output.
  Writer() = default;
  // Indented output, laid out exactly as Indent(compact, "", indent) lays out
  // the compact form, and written in one pass; the members of the top-level
  // object are recorded as they are written.
  explicit Writer(std::string_view indent);

  // One member of the top-level object in indented output: its key and
  // where its text (from the key's opening quote to the end of its value)
  // lies in str().
  struct Member {
    std::string Key;
    size_t Begin = 0;
    size_t End = 0;
  };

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
  // The `n` values `write` makes, one call per value, as the elements of the
  // array being written: the same bytes as calling `write` on this writer
  // for each in turn, but a long list is written on several workers, each
  // calling `write` with a writer of its own.
  Writer& Elements(size_t n, const std::function<void(Writer& w, size_t i)>& write);

  const std::string& str() const { return out_; }
  std::string Take() { return std::move(out_); }
  // The top-level object's members, in the order written (indented output
  // only; empty when the top-level value is not an object).
  const std::vector<Member>& Members() const { return members_; }

 private:
  void Sep();
  void Open(char c, bool object);
  void Close(char c);
  void NewLine(size_t depth);
  std::string out_;
  std::vector<bool> first_;  // per open container: nothing written yet
  bool afterKey_ = false;
  // Indented output only.
  bool indented_ = false;
  std::string indent_;
  std::string lineStart_;  // "\n" and as many indents as the deepest line so far
  bool topObject_ = false;  // the top-level value is an object
  bool memberOpen_ = false;
  std::vector<Member> members_;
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
