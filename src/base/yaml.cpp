#include "base/yaml.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <map>
#include <sstream>

#include <yaml.h>
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>

#include "base/strings.hpp"

namespace tavro::yaml {
namespace {

const std::string kPlainTag = "?";

std::string LinePrefix(const YAML::Mark& m) {
  if (m.line < 0) return "yaml: ";
  return fmt::format("yaml: line {}: ", m.line + 1);
}

int LineNumber(const YAML::Mark& m) { return m.line < 0 ? 0 : m.line + 1; }

// A failure at `m`, of the kind `code`, about the key path `key`.
template <class... Args>
std::unexpected<Error> FailAt(const YAML::Mark& m, std::string_view code, std::string_view key,
                              fmt::format_string<Args...> f, Args&&... args) {
  Problem p;
  p.Code = std::string(code);
  p.Key = std::string(key);
  p.Line = LineNumber(m);
  return Fail(WithProblem(LinePrefix(m) + fmt::format(f, std::forward<Args>(args)...), std::move(p)));
}

// How a value that had the wrong shape is shown in a message.
std::string Describe(const YAML::Node& n) {
  switch (n.Type()) {
    case YAML::NodeType::Scalar:
      if (n.Tag() == kPlainTag) return str::Quote(n.Scalar());
      return "quoted text " + str::Quote(n.Scalar());
    case YAML::NodeType::Sequence:
      return "a list";
    case YAML::NodeType::Map:
      return "a mapping";
    default:
      return "nothing";
  }
}

// A scalar may stand for a number or boolean only when it was written plain
// or carries the matching explicit tag; a quoted "5" stays text.
bool Resolvable(const YAML::Node& n, std::initializer_list<std::string_view> tags) {
  if (!n.IsScalar()) return false;
  if (n.Tag() == kPlainTag) return true;
  for (auto t : tags) {
    if (n.Tag() == t) return true;
  }
  return false;
}

// Decimal (leading zeros stay decimal, so "08" is 8), or 0x/0o prefixed.
std::optional<int64_t> ParseInt(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (s.size() > 2 && s[0] == '0' && s[1] == 'o') {
    base = 8;
    s.remove_prefix(2);
  }
  if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
  uint64_t mag = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), mag, base);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  constexpr uint64_t kMaxPos = static_cast<uint64_t>(INT64_MAX);
  if (!neg) {
    if (mag > kMaxPos) return std::nullopt;
    return static_cast<int64_t>(mag);
  }
  if (mag > kMaxPos + 1) return std::nullopt;
  if (mag == kMaxPos + 1) return INT64_MIN;
  return -static_cast<int64_t>(mag);
}

// Sees the parser's events before any node is built: duplicate keys are
// only visible here (the node tree keeps both entries), and aliases are
// seen as references, never expanded.
class Checker : public YAML::EventHandler {
 public:
  int documents = 0;
  YAML::Mark lastStart;        // where the latest document began
  std::optional<Error> first;  // the first duplicate key found

  void OnDocumentStart(const YAML::Mark& m) override {
    ++documents;
    lastStart = m;
  }
  void OnDocumentEnd() override { stack_.clear(); }
  void OnNull(const YAML::Mark& m, YAML::anchor_t) override { Node(m, std::nullopt, false); }
  void OnAlias(const YAML::Mark& m, YAML::anchor_t) override { Node(m, std::nullopt, false); }
  void OnScalar(const YAML::Mark& m, const std::string&, YAML::anchor_t,
                const std::string& value) override {
    Node(m, value, false);
  }
  void OnSequenceStart(const YAML::Mark& m, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {
    Push(Node(m, std::nullopt, true), false);
  }
  void OnSequenceEnd() override { Pop(); }
  void OnMapStart(const YAML::Mark& m, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {
    Push(Node(m, std::nullopt, true), true);
  }
  void OnMapEnd() override { Pop(); }

 private:
  struct Frame {
    bool map = false;
    bool wantKey = true;
    std::map<std::string, int> keys;  // key text -> line of its first use
    std::string lastKey;              // a mapping's latest key
    size_t items = 0;                 // a list's items so far
    std::string segment;              // where it stands in its parent: "key" or "[n]"
  };

  void Push(std::string segment, bool map) {
    Frame& f = stack_.emplace_back();
    f.map = map;
    f.segment = std::move(segment);
  }
  void Pop() {
    if (!stack_.empty()) stack_.pop_back();
  }

  // The key path of the innermost collection, built only for a message:
  // keeping it in every frame would cost the depth over again per node.
  std::string PathHere() const {
    std::string out;
    for (const Frame& f : stack_) {
      if (f.segment.empty()) continue;
      if (!out.empty() && f.segment.front() != '[') out += '.';
      out += f.segment;
    }
    return out;
  }

  // A node begins in the innermost collection; in a mapping, nodes alternate
  // between key and value. Only text keys are compared. Returns a
  // collection's segment of a key path ("key" for a mapping's value, "[n]"
  // for a list item; empty for a key or the document's top).
  std::string Node(const YAML::Mark& m, const std::optional<std::string>& text, bool collection) {
    if (stack_.empty()) return {};
    Frame& f = stack_.back();
    if (!f.map) {
      const size_t item = f.items++;
      return collection ? fmt::format("[{}]", item) : std::string();
    }
    bool isKey = f.wantKey;
    f.wantKey = !f.wantKey;
    if (!isKey) return collection ? f.lastKey : std::string();
    f.lastKey = text.value_or(std::string());
    if (!text) return {};
    auto [it, inserted] = f.keys.emplace(*text, m.line + 1);
    if (!inserted && !first) {
      Problem p;
      p.Code = "duplicate_key";
      p.Key = KeyPath(PathHere(), *text);
      p.Line = LineNumber(m);
      first = WithProblem(fmt::format("{}duplicate key {} (first at line {})", LinePrefix(m),
                                      str::Quote(*text), it->second),
                          std::move(p));
    }
    return {};
  }

  std::vector<Frame> stack_;
};

std::unexpected<Error> NotAMapping(const YAML::Node& node, const std::string& path) {
  if (path.empty()) return FailAt(node.Mark(), "wrong_type", path, "want a mapping, got {}", Describe(node));
  return FailAt(node.Mark(), "wrong_type", path, "key {}: want a mapping, got {}", str::Quote(path),
                Describe(node));
}

std::unexpected<Error> BadKey(const YAML::Node& k, const std::string& path) {
  if (path.empty()) return FailAt(k.Mark(), "wrong_type", path, "keys must be text, got {}", Describe(k));
  return FailAt(k.Mark(), "wrong_type", path, "key {}: keys must be text, got {}", str::Quote(path), Describe(k));
}

// The lines of the text, without their line ends.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// List items written beneath "key: []" (the empty list a new file starts
// with) are the likeliest slip in a hand-edited file, and the parser's own
// words for it ("did not find expected key") do not lead to the fix.
std::optional<std::string> ItemsAfterEmptyList(std::string_view text, size_t line) {
  const std::vector<std::string_view> lines = Lines(text);
  if (line >= lines.size() || !str::TrimSpace(lines[line]).starts_with("-")) return std::nullopt;
  for (size_t i = line; i-- > 0;) {
    const std::string_view above = str::TrimSpace(lines[i]);
    if (above.empty() || above.starts_with("#")) continue;
    if (!above.ends_with("[]")) return std::nullopt;
    std::string_view key = str::TrimSpace(above.substr(0, above.size() - 2));
    if (!key.ends_with(":")) return std::nullopt;
    key.remove_suffix(1);
    return fmt::format(
        "a list item follows \"{0}: []\" on line {1}, which already is the whole list (an empty one); "
        "replace \"{0}: []\" with \"{0}:\" and keep the items beneath it",
        key, i + 1);
  }
  return std::nullopt;
}

// Whether a line reads as a mapping key or a list item of its own.
bool LooksLikeEntry(std::string_view line) {
  line = str::TrimSpace(line);
  if (line.starts_with("- ") || line == "-") return true;
  const size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  if (colon + 1 < line.size() && line[colon + 1] != ' ' && line[colon + 1] != '\t') return false;
  return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ' ';
  });
}

// A quote left open runs on to the next quote, taking the lines between
// into its value, and the parser stops only there: the line to correct is
// where it opened. That line (from 0), when a quoted value that began on an
// earlier line, and took in a line that reads as an entry of its own, ends
// on `line`, where the parser stopped.
std::optional<size_t> OpenedQuoteEndingOn(std::string_view text, size_t line) {
  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) return std::nullopt;
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  const std::vector<std::string_view> lines = Lines(text);
  std::optional<size_t> opened;
  for (;;) {
    yaml_token_t token;
    if (!yaml_parser_scan(&parser, &token)) break;
    const bool done = token.type == YAML_STREAM_END_TOKEN || token.start_mark.line > line;
    const bool quoted = token.type == YAML_SCALAR_TOKEN && (token.data.scalar.style == YAML_SINGLE_QUOTED_SCALAR_STYLE ||
                                                            token.data.scalar.style == YAML_DOUBLE_QUOTED_SCALAR_STYLE);
    if (quoted && token.end_mark.line == line && token.start_mark.line < line) {
      for (size_t i = token.start_mark.line + 1; i <= line && i < lines.size(); ++i) {
        if (LooksLikeEntry(lines[i])) {
          opened = token.start_mark.line;
          break;
        }
      }
    }
    yaml_token_delete(&token);
    if (done) break;
  }
  yaml_parser_delete(&parser);
  return opened;
}

// Deeper than any file of ours; libyaml's cost per token grows with the
// nesting of flow collections, so a hostile file is stopped early.
constexpr int kMaxDepth = 256;

// yaml-cpp lets some malformed texts through (a quoted scalar that is never
// closed runs to the end and swallows every key after it), so the text is
// first read by libyaml, the reference parser, which refuses them.
Error SyntaxError(int line, std::string what) {
  Problem p;
  p.Code = "syntax";
  p.Line = line;
  return WithProblem(fmt::format("yaml: line {}: {}", line, what), std::move(p));
}

Status CheckSyntax(std::string_view text) {
  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) return Failf("yaml: out of memory");
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  Status result;
  int depth = 0;
  for (;;) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) {
      // A scanner error is placed where the token began (the opening quote),
      // a parser error where the structure broke.
      const bool scanner = parser.error == YAML_SCANNER_ERROR && parser.context;
      const yaml_mark_t& mark = scanner ? parser.context_mark : parser.problem_mark;
      std::string what = parser.problem ? parser.problem : "invalid YAML";
      if (parser.context) what = fmt::format("{}: {}", parser.context, what);
      size_t line = mark.line;
      if (auto items = ItemsAfterEmptyList(text, mark.line)) {
        what = *items;
      } else if (auto opened = OpenedQuoteEndingOn(text, mark.line)) {
        line = *opened;
        what = fmt::format(
            "a quote opened on this line is not closed on it, so the lines after it up to line {} were read as "
            "part of its value ({})",
            mark.line + 1, what);
      }
      result = Fail(SyntaxError(static_cast<int>(line) + 1, std::move(what)));
      break;
    }
    const bool end = event.type == YAML_STREAM_END_EVENT;
    if (event.type == YAML_SEQUENCE_START_EVENT || event.type == YAML_MAPPING_START_EVENT) {
      if (++depth > kMaxDepth) {
        result = Fail(SyntaxError(static_cast<int>(event.start_mark.line) + 1, "nesting is too deep"));
      }
    } else if (event.type == YAML_SEQUENCE_END_EVENT || event.type == YAML_MAPPING_END_EVENT) {
      --depth;
    }
    yaml_event_delete(&event);
    if (end || !result) break;
  }
  yaml_parser_delete(&parser);
  return result;
}

Error FromException(const YAML::Exception& e) {
  Problem p;
  p.Code = "syntax";
  p.Line = LineNumber(e.mark);
  return WithProblem(LinePrefix(e.mark) + (e.msg.empty() ? std::string(e.what()) : e.msg), std::move(p));
}

}  // namespace

Result<YAML::Node> Load(std::string_view text) {
  if (auto s = CheckSyntax(text); !s) return Fail(s.error());
  std::string owned(text);
  try {
    std::istringstream in(owned);
    YAML::Parser parser(in);
    Checker checker;
    while (parser.HandleNextDocument(checker)) {
      if (checker.documents > 1) {
        return FailAt(checker.lastStart, "syntax", "", "a second document begins here; only one is allowed");
      }
    }
    if (checker.documents == 0) {
      Problem p;
      p.Code = "empty";
      return Fail(WithProblem("yaml: no document found (the text is empty)", std::move(p)));
    }
    if (checker.first) return Fail(*checker.first);
    return YAML::Load(owned);
  } catch (const YAML::DeepRecursion& e) {
    // yaml-cpp words this one "bad file".
    return FailAt(e.mark, "syntax", "", "nesting is too deep");
  } catch (const YAML::Exception& e) {
    return Fail(FromException(e));
  } catch (const std::exception& e) {
    Problem p;
    p.Code = "syntax";
    return Fail(WithProblem(fmt::format("yaml: {}", e.what()), std::move(p)));
  }
}

int LineOf(const YAML::Node& root, std::string_view key) {
  // Walks down the path alone: a key of the file's top is a few steps.
  YAML::Node node = root;
  int line = 0;
  size_t at = 0;
  while (at < key.size()) {
    if (key[at] == '.') ++at;
    std::optional<YAML::Node> next;
    if (at < key.size() && key[at] == '[') {
      const size_t close = key.find(']', at);
      if (close == std::string_view::npos) break;
      size_t index = 0;
      const auto [ptr, ec] = std::from_chars(key.data() + at + 1, key.data() + close, index);
      if (ec != std::errc() || ptr != key.data() + close || !node.IsSequence() || index >= node.size()) break;
      next = node[index];
      line = LineNumber(next->Mark());
      at = close + 1;
    } else {
      const size_t end = std::min(key.find_first_of(".[", at), key.size());
      const std::string_view part = key.substr(at, end - at);
      if (!node.IsMap()) break;
      for (const auto& entry : node) {
        if (entry.first.IsScalar() && entry.first.Scalar() == part) {
          next = entry.second;
          line = LineNumber(entry.first.Mark());
          break;
        }
      }
      if (!next) break;
      at = end;
    }
    // Rebound, not assigned: a yaml-cpp assignment writes through to the
    // node it refers to, which would rewrite the caller's tree.
    node.reset(*next);
  }
  return line;
}

std::string KeyPath(std::string_view parent, std::string_view key) {
  if (parent.empty()) return std::string(key);
  return fmt::format("{}.{}", parent, key);
}

Status Decode(const YAML::Node& node, const std::string& key, std::string& out) {
  if (node.IsNull()) {
    out.clear();
    return {};
  }
  if (!node.IsScalar()) {
    return FailAt(node.Mark(), "wrong_type", key, "key {}: want text, got {}", str::Quote(key), Describe(node));
  }
  out = node.Scalar();
  return {};
}

Status Decode(const YAML::Node& node, const std::string& key, int64_t& out) {
  if (node.IsNull()) {
    out = 0;
    return {};
  }
  if (Resolvable(node, {"tag:yaml.org,2002:int"})) {
    if (auto v = ParseInt(node.Scalar())) {
      out = *v;
      return {};
    }
  }
  return FailAt(node.Mark(), "wrong_type", key, "key {}: want an integer, got {}", str::Quote(key), Describe(node));
}

Status Decode(const YAML::Node& node, const std::string& key, double& out) {
  if (node.IsNull()) {
    out = 0;
    return {};
  }
  if (Resolvable(node, {"tag:yaml.org,2002:float", "tag:yaml.org,2002:int"})) {
    double v = 0;
    if (YAML::convert<double>::decode(node, v)) {
      out = v;
      return {};
    }
  }
  return FailAt(node.Mark(), "wrong_type", key, "key {}: want a number, got {}", str::Quote(key), Describe(node));
}

Status Decode(const YAML::Node& node, const std::string& key, bool& out) {
  if (node.IsNull()) {
    out = false;
    return {};
  }
  if (Resolvable(node, {"tag:yaml.org,2002:bool"})) {
    bool v = false;
    if (YAML::convert<bool>::decode(node, v)) {
      out = v;
      return {};
    }
  }
  return FailAt(node.Mark(), "wrong_type", key, "key {}: want true or false, got {}", str::Quote(key), Describe(node));
}

Status Decode(const YAML::Node& node, const std::string& key, std::optional<bool>& out) {
  if (node.IsNull()) {
    out.reset();
    return {};
  }
  bool v = false;
  if (auto st = Decode(node, key, v); !st) return st;
  out = v;
  return {};
}

Status Decode(const YAML::Node& node, const std::string& key, std::vector<std::string>& out) {
  out.clear();
  return DecodeSeq(node, key, [&out](const YAML::Node& n, const std::string& p) -> Status {
    std::string s;
    if (auto st = Decode(n, p, s); !st) return st;
    out.push_back(std::move(s));
    return {};
  });
}

Status Decode(const YAML::Node& node, const std::string& key,
              std::vector<std::pair<std::string, std::string>>& out) {
  out.clear();
  return DecodeEntries(node, key,
                       [&out](const std::string& k, const YAML::Node& n, const std::string& p) -> Status {
                         std::string s;
                         if (auto st = Decode(n, p, s); !st) return st;
                         out.emplace_back(k, std::move(s));
                         return {};
                       });
}

Status DecodeMap(const YAML::Node& node, const std::string& path, std::initializer_list<Field> fields) {
  if (node.IsNull()) return {};
  if (!node.IsMap()) return NotAMapping(node, path);
  for (const auto& entry : node) {
    const YAML::Node& k = entry.first;
    if (!k.IsScalar()) return BadKey(k, path);
    std::string p = KeyPath(path, k.Scalar());
    const Field* field = nullptr;
    for (const Field& f : fields) {
      if (f.key == k.Scalar()) {
        field = &f;
        break;
      }
    }
    // The key's mark, not the value's: a null value is placed where the
    // next token starts.
    if (!field) return FailAt(k.Mark(), "unknown_key", p, "unknown key {}", str::Quote(p));
    if (entry.second.IsNull()) continue;
    if (auto st = field->decode(entry.second, p); !st) return st;
  }
  return {};
}

Status DecodeSeq(const YAML::Node& node, const std::string& path,
                 const std::function<Status(const YAML::Node&, const std::string&)>& each) {
  if (node.IsNull()) return {};
  if (!node.IsSequence()) {
    return FailAt(node.Mark(), "wrong_type", path, "key {}: want a list, got {}", str::Quote(path), Describe(node));
  }
  size_t i = 0;
  for (const YAML::Node& elem : node) {
    if (auto st = each(elem, fmt::format("{}[{}]", path, i)); !st) return st;
    ++i;
  }
  return {};
}

Status DecodeEntries(
    const YAML::Node& node, const std::string& path,
    const std::function<Status(const std::string& key, const YAML::Node&, const std::string&)>& each) {
  if (node.IsNull()) return {};
  if (!node.IsMap()) return NotAMapping(node, path);
  for (const auto& entry : node) {
    const YAML::Node& k = entry.first;
    if (!k.IsScalar()) return BadKey(k, path);
    const YAML::Node& value = entry.second;
    std::string p = KeyPath(path, k.Scalar());
    auto st = each(k.Scalar(), value, p);
    if (!st) return st;
  }
  return {};
}

// --- writing ---------------------------------------------------------------

namespace {

bool LooksSpecial(std::string_view s) {
  static constexpr std::string_view kWords[] = {"~",   "null", "true", "false", "yes", "no",
                                                "on",  "off",  "y",    "n",     "<<",  "="};
  std::string lower = str::AsciiLower(s);
  for (auto w : kWords) {
    if (lower == w) return true;
  }
  return false;
}

bool NeedsQuotes(std::string_view s) {
  if (s.empty()) return true;
  // Indicators at the start, and anything a number, date or time could begin with.
  static constexpr std::string_view kFirst = "-?:,[]{}#&*!|>'\"%@`+.0123456789";
  if (kFirst.find(s.front()) != std::string_view::npos) return true;
  if (s.front() == ' ' || s.back() == ' ' || s.back() == ':') return true;
  if (LooksSpecial(s)) return true;
  if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos) return true;
  // Flow indicators would end the scalar inside [ ] or { }.
  if (s.find_first_of(",[]{}") != std::string_view::npos) return true;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t start = pos;
    char32_t r = str::DecodeRune(s, pos);
    if (r == str::kReplacement && !(pos - start == 3)) return true;  // invalid byte
    if (r < 0x20 || r == 0x7F) return true;
    if (r >= 0x80 && !str::IsPrint(r)) return true;
    if (r == 0xFEFF) return true;
  }
  return false;
}

void AppendEscaped(std::string& out, char32_t r) {
  switch (r) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    case 0: out += "\\0"; return;
    default: break;
  }
  if (r < 0x20 || r == 0x7F) {
    out += fmt::format("\\x{:02X}", static_cast<unsigned>(r));
  } else if (r >= 0x80 && (!str::IsPrint(r) || r == 0xFEFF)) {
    if (r <= 0xFFFF) {
      out += fmt::format("\\u{:04X}", static_cast<unsigned>(r));
    } else {
      out += fmt::format("\\U{:08X}", static_cast<unsigned>(r));
    }
  } else {
    str::AppendRune(out, r);
  }
}

}  // namespace

std::string QuoteScalar(std::string_view s) {
  if (!NeedsQuotes(s)) return std::string(s);
  std::string out = "\"";
  size_t pos = 0;
  while (pos < s.size()) AppendEscaped(out, str::DecodeRune(s, pos));
  out += '"';
  return out;
}

}  // namespace tavro::yaml
