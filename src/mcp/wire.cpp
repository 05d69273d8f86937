/*
 * Checks raw JSON text and copies chosen members out of it without building a tree. scanValue does
 * the strict checking and finds where a value ends; decodeObject then walks an object's members,
 * scanning each value again to cut it out and hand it on as a view. kindOf, compact and the
 * decoders trust their input to have passed scanValue, so callers must scan first. Positions are
 * byte offsets that the scanning helpers move forward past what they accept.
 */
#include <optional>

#include "base/json.hpp"
#include "base/strings.hpp"
#include "mcp/internal.hpp"

namespace tavro::mcp {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Moves i to the next byte that is not white space, or to s.size(), so callers must test for the
// end before reading s[i].
void skipSpace(std::string_view s, size_t& i) {
  while (i < s.size() && isSpace(s[i])) ++i;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

tavro::Error unexpectedEnd() { return tavro::Error("unexpected end of JSON input"); }

// Shows the single byte at i, so i must lie inside s. The offset counts from the start of the view
// being scanned, which need not be the start of the message.
tavro::Error invalidChar(std::string_view s, size_t i, std::string_view context) {
  std::string shown = str::Quote(s.substr(i, 1));
  return Errorf("invalid character {} {} (offset {})", shown, context, i);
}

// -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
Status scanNumber(std::string_view s, size_t& i) {
  if (i < s.size() && s[i] == '-') ++i;
  if (i >= s.size()) return Fail(unexpectedEnd());
  // A leading zero stands alone. In [012] the number ends after the 0, and scanValue then refuses
  // the 1 at offset 2 as following an array element.
  if (s[i] == '0') {
    ++i;
  } else if (isDigit(s[i])) {
    while (i < s.size() && isDigit(s[i])) ++i;
  } else {
    return Fail(invalidChar(s, i, "in numeric literal"));
  }
  // At least one digit must follow a point or an exponent: "1." ends too early, and "1.e5" fails
  // at the e.
  auto digits = [&]() -> Status {
    if (i >= s.size()) return Fail(unexpectedEnd());
    if (!isDigit(s[i])) return Fail(invalidChar(s, i, "in numeric literal"));
    while (i < s.size() && isDigit(s[i])) ++i;
    return {};
  };
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (auto st = digits(); !st) return st;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (auto st = digits(); !st) return st;
  }
  return {};
}

// Stops right after the word without looking at what follows; the caller judges the next byte.
Status scanLiteral(std::string_view s, size_t& i, std::string_view word) {
  for (char want : word) {
    if (i >= s.size()) return Fail(unexpectedEnd());
    if (s[i] != want) return Fail(invalidChar(s, i, fmt::format("in literal {}", word)));
    ++i;
  }
  return {};
}

// After '{' or ',' inside an object: a member name and its colon.
Status scanMemberName(std::string_view s, size_t& i) {
  skipSpace(s, i);
  if (i >= s.size()) return Fail(unexpectedEnd());
  if (s[i] != '"') return Fail(invalidChar(s, i, "looking for beginning of object key string"));
  // With no target string the name is only checked; decodeObject reads its text later.
  if (auto st = json::ScanString(s, i, nullptr); !st) return st;
  skipSpace(s, i);
  if (i >= s.size()) return Fail(unexpectedEnd());
  if (s[i] != ':') return Fail(invalidChar(s, i, "after object key"));
  ++i;
  return {};
}

// The cases follow the order of the alternatives in Field::Target. A new alternative needs a case
// here and a branch in decodeField.
std::string_view typeName(const Field& f) {
  switch (f.Target.index()) {
    case 0: return "a string";
    case 1: return "a boolean";
    case 2: return "an integer";
    default: return "a list of strings";
  }
}

// `raw` must be exactly one valid value with no white space around it: the code below compares it
// whole with "true" and takes its first byte for the opening quote or bracket.
Status decodeField(const Field& f, std::string_view raw) {
  const std::string_view kind = kindOf(raw);
  if (kind == "null") {
    // A null list is an empty one; a null scalar leaves the value alone.
    if (auto* list = std::get_if<std::vector<std::string>*>(&f.Target)) (*list)->clear();
    return {};
  }
  auto mismatch = [&] {
    return Failf("cannot decode {} into {} ({})", kind, str::Quote(f.Key), typeName(f));
  };
  if (auto* s = std::get_if<std::string*>(&f.Target)) {
    if (kind != "string") return mismatch();
    size_t i = 0;
    // Decoded aside, so a string that fails to read leaves the target as it was.
    std::string out;
    if (auto st = json::ScanString(raw, i, &out); !st) return st;
    **s = std::move(out);
    return {};
  }
  if (auto* b = std::get_if<bool*>(&f.Target)) {
    if (kind != "bool") return mismatch();
    **b = raw == "true";
    return {};
  }
  if (auto* n = std::get_if<int64_t*>(&f.Target)) {
    if (kind != "number") return mismatch();
    auto v = str::ParseInt(raw);
    if (!v) {
      return Failf("cannot decode number {} into {} ({})", raw, str::Quote(f.Key), typeName(f));
    }
    **n = *v;
    return {};
  }
  auto* list = std::get<std::vector<std::string>*>(f.Target);
  if (kind != "array") return mismatch();
  // Gathered aside and moved over at the end, so a bad element leaves the old list whole.
  std::vector<std::string> out;
  // Steps over the opening bracket.
  size_t i = 1;
  skipSpace(raw, i);
  if (i < raw.size() && raw[i] == ']') {
    *list = std::move(out);
    return {};
  }
  for (;;) {
    skipSpace(raw, i);
    auto end = scanValue(raw, i);
    if (!end) return Fail(end.error());
    std::string_view item = raw.substr(i, *end - i);
    std::string_view itemKind = kindOf(item);
    std::string text;
    // A null element is kept as an empty string, so ["a",null] gives two entries, the second
    // empty.
    if (itemKind == "string") {
      size_t at = 0;
      if (auto st = json::ScanString(item, at, &text); !st) return st;
    } else if (itemKind != "null") {
      return Failf("cannot decode {} into an element of {} (a string)", itemKind, str::Quote(f.Key));
    }
    out.push_back(std::move(text));
    i = *end;
    skipSpace(raw, i);
    if (i < raw.size() && raw[i] == ',') {
      ++i;
      continue;
    }
    // In a scanned array, what follows an element is a comma or the closing bracket, so no comma
    // means the end.
    break;
  }
  *list = std::move(out);
  return {};
}

// The index of the entry `name` selects: an exact match first, else one
// that differs only in letter case.
template <class T>
std::optional<size_t> match(std::span<const T> entries, std::string_view name) {
  // The exact pass runs over all entries first. With keys "ID" and "id", the name "id" selects the
  // second, though the first would match without regard to case.
  for (size_t k = 0; k < entries.size(); ++k) {
    if (entries[k].Key == name) return k;
  }
  for (size_t k = 0; k < entries.size(); ++k) {
    if (str::EqualFold(entries[k].Key, name)) return k;
  }
  return std::nullopt;
}

}  // namespace

tavro::Result<size_t> scanValue(std::string_view s, size_t i) {
  // Open containers as their closing bytes; an explicit stack, so deep
  // nesting costs memory in proportion to the line, never the call stack.
  std::string open;
  // Each turn reads the start of one value; the inner loop then handles what may follow it. For
  // {"a":[1]} the stack grows to } and ], the 1 ends a value, both closers are popped, and the
  // result is 9.
  for (;;) {
    // A value is expected at i.
    skipSpace(s, i);
    if (i >= s.size()) return Fail(unexpectedEnd());
    const char c = s[i];
    bool done = true;
    if (c == '{' || c == '[') {
      ++i;
      skipSpace(s, i);
      const char close = c == '{' ? '}' : ']';
      // An empty container is closed here because the steps below demand a member name or a value.
      // That is also why [1,] fails: after the comma a value is expected and ] is none.
      if (i < s.size() && s[i] == close) {
        ++i;
      } else {
        open.push_back(close);
        if (close == '}') {
          if (auto st = scanMemberName(s, i); !st) return Fail(st.error());
        }
        // The container's first value comes next, with its member name and colon already passed if
        // it is an object.
        done = false;
      }
    } else if (c == '"') {
      if (auto st = json::ScanString(s, i, nullptr); !st) return Fail(st.error());
    } else if (c == '-' || isDigit(c)) {
      if (auto st = scanNumber(s, i); !st) return Fail(st.error());
    } else if (c == 't' || c == 'f' || c == 'n') {
      std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
      if (auto st = scanLiteral(s, i, word); !st) return Fail(st.error());
    } else {
      return Fail(invalidChar(s, i, "looking for beginning of value"));
    }
    if (!done) continue;
    // A value ended: close containers, or move on to the next element.
    for (;;) {
      // Tested before white space is skipped, so the returned end lies directly behind the value.
      if (open.empty()) return i;
      skipSpace(s, i);
      if (i >= s.size()) return Fail(unexpectedEnd());
      // Only the innermost container may close, so [1} is refused.
      if (s[i] == open.back()) {
        ++i;
        open.pop_back();
        continue;
      }
      if (s[i] == ',') {
        ++i;
        // In an object the next name and colon are taken here, so that the outer loop always
        // begins at a value.
        if (open.back() == '}') {
          if (auto st = scanMemberName(s, i); !st) return Fail(st.error());
        }
        break;
      }
      const char* where = open.back() == '}' ? "after object key:value pair" : "after array element";
      return Fail(invalidChar(s, i, where));
    }
  }
}

std::string_view kindOf(std::string_view raw) {
  size_t i = 0;
  skipSpace(raw, i);
  // Empty or blank text counts as null, which lets decodeObject accept it as having no members.
  if (i >= raw.size()) return "null";
  switch (raw[i]) {
    case '{': return "object";
    case '[': return "array";
    case '"': return "string";
    case 't':
    case 'f': return "bool";
    case 'n': return "null";
    default: return "number";
  }
}

bool isNull(std::string_view raw) {
  std::string_view t = str::TrimSpace(raw);
  return t.empty() || t == "null";
}

std::string compact(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  size_t i = 0;
  // White space can go only because valid JSON never needs it to part two tokens: { "a" : 1 }
  // becomes {"a":1}, but the invalid 1 2 would become 12.
  while (i < raw.size()) {
    const char c = raw[i];
    if (isSpace(c)) {
      ++i;
    } else if (c == '"') {
      std::string text;
      size_t start = i;
      if (!json::ScanString(raw, i, &text)) {
        // Not valid after all: keep the rest as it stands.
        out.append(raw.substr(start));
        break;
      }
      // Strings take this path so that their own spaces survive the dropping above.
      out += json::Quote(text);
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Members are applied as they are met, so when a later one fails, the earlier ones have already
// been written to their targets.
Status decodeObject(std::string_view raw, std::span<const Field> fields, std::span<const rawField> raws,
                    Unknown unknown, std::string_view what) {
  const std::string_view kind = kindOf(raw);
  if (kind == "null") return {};
  if (kind != "object") return Failf("cannot decode {} into {}", kind, what);
  size_t i = 0;
  skipSpace(raw, i);
  // This step and the one over the colon below do not check the byte they pass; the scan made
  // beforehand vouches for it.
  ++i;  // '{'
  skipSpace(raw, i);
  if (i < raw.size() && raw[i] == '}') return {};
  for (;;) {
    skipSpace(raw, i);
    std::string name;
    if (auto st = json::ScanString(raw, i, &name); !st) return st;
    skipSpace(raw, i);
    ++i;  // ':'
    skipSpace(raw, i);
    auto end = scanValue(raw, i);
    if (!end) return Fail(end.error());
    std::string_view value = raw.substr(i, *end - i);
    // Fields are tried before raws, and even a match by letter case alone in `fields` wins over an
    // exact one in `raws`. Raw members are copied as text, null included.
    if (auto k = match(fields, name)) {
      if (auto st = decodeField(fields[*k], value); !st) return st;
    } else if (auto r = match(raws, name)) {
      *raws[*r].Target = std::string(value);
    } else if (unknown == Unknown::refuse) {
      return Failf("unknown field {}", str::Quote(name));
    }
    i = *end;
    skipSpace(raw, i);
    if (i < raw.size() && raw[i] == ',') {
      ++i;
      continue;
    }
    return {};
  }
}

Status DecodeArguments(std::string_view raw, std::span<const Field> fields) {
  // Returns before the scan, which would report empty text as an unexpected end.
  if (str::TrimSpace(raw).empty()) return {};
  auto end = scanValue(raw, 0);
  if (!end) return Fail(Wrapf(end.error(), "arguments"));
  // The slice ends with the first value, so what follows it is not looked at.
  if (auto st = decodeObject(raw.substr(0, *end), fields, {}, Unknown::refuse, "the tool's arguments"); !st) {
    return Fail(Wrapf(st.error(), "arguments"));
  }
  return {};
}

}  // namespace tavro::mcp
