#include "cli/output.hpp"

#include <array>

#include "base/strings.hpp"

namespace tavro::cli {

namespace {

constexpr std::array<std::string_view, 4> kReserved = {"command", "status", "schema_version", "warnings"};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skipSpace(std::string_view s, size_t& i) {
  while (i < s.size() && isSpace(s[i])) ++i;
}

Result<std::string> readString(std::string_view s, size_t& i) {
  std::string out;
  if (auto st = json::ScanString(s, i, &out); !st) return Fail(st.error());
  return out;
}

// Skips one JSON value starting at s[i]; returns its bytes.
Result<std::string_view> skipValue(std::string_view s, size_t& i) {
  size_t start = i;
  if (i >= s.size()) return Failf("unexpected end of JSON input");
  char c = s[i];
  if (c == '"') {
    if (auto st = json::ScanString(s, i, nullptr); !st) return Fail(st.error());
    return s.substr(start, i - start);
  }
  if (c == '{' || c == '[') {
    std::vector<char> stack;
    while (i < s.size()) {
      char d = s[i];
      if (d == '"') {
        if (auto st = json::ScanString(s, i, nullptr); !st) return Fail(st.error());
        continue;
      }
      if (d == '{' || d == '[') stack.push_back(d == '{' ? '}' : ']');
      else if (d == '}' || d == ']') {
        if (stack.empty() || stack.back() != d) return Failf("mismatched '{}' at offset {}", d, i);
        stack.pop_back();
        if (stack.empty()) {
          ++i;
          return s.substr(start, i - start);
        }
      }
      ++i;
    }
    return Failf("unexpected end of JSON input");
  }
  // A number or a literal: up to the next delimiter.
  while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && !isSpace(s[i])) ++i;
  std::string_view tok = s.substr(start, i - start);
  if (tok.empty()) return Failf("invalid character '{}' at offset {}", c, start);
  bool literal = tok == "true" || tok == "false" || tok == "null";
  bool number = tok.find_first_not_of("+-0123456789.eE") == std::string_view::npos &&
                (tok[0] == '-' || (tok[0] >= '0' && tok[0] <= '9'));
  if (!literal && !number) return Failf("invalid value {} at offset {}", str::Quote(tok), start);
  return tok;
}

}  // namespace

std::string TypeNameOf(const Payload* p) { return p ? p->TypeName() : "<nil>"; }

Error UnexpectedPayload(std::string_view name, const Payload* p) {
  if (name.empty()) return Errorf("unexpected payload {}", TypeNameOf(p));
  return Errorf("{}: unexpected payload {}", name, TypeNameOf(p));
}

void errorPayload::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("message").String(Message);
  if (!Hint.empty()) w.Key("hint").String(Hint);
  w.EndObject();
}

const Renderer humanError = HumanFor<errorPayload>("error", [](Writer& w, const errorPayload& p) -> Status {
  if (auto s = Fprintf(w, "tavro: {}\n", p.Message); !s) return s;
  if (!p.Hint.empty()) return Fprintf(w, "  hint: {}\n", p.Hint);
  return {};
});

Response ErrorResponse(std::string_view command, std::string_view message, int exit) {
  auto payload = std::make_shared<errorPayload>();
  payload->Message = std::string(message);
  return Response{std::string(command), "error", std::move(payload), {}, humanError, exit};
}

namespace {

// The members of a JSON object as views into `s`: a large payload is indented
// straight from its compact text, never copied member by member first.
Result<std::map<std::string, std::string_view>> splitViews(std::string_view s) {
  std::map<std::string, std::string_view> out;
  size_t i = 0;
  skipSpace(s, i);
  if (i >= s.size() || s[i] != '{') return Failf("not a JSON object");
  ++i;
  skipSpace(s, i);
  if (i < s.size() && s[i] == '}') {
    ++i;
  } else {
    for (;;) {
      skipSpace(s, i);
      auto key = readString(s, i);
      if (!key) return Fail(key.error());
      skipSpace(s, i);
      if (i >= s.size() || s[i] != ':') return Failf("expected ':' after object key at offset {}", i);
      ++i;
      skipSpace(s, i);
      auto value = skipValue(s, i);
      if (!value) return Fail(value.error());
      out[std::move(*key)] = *value;
      skipSpace(s, i);
      if (i < s.size() && s[i] == ',') {
        ++i;
        continue;
      }
      if (i < s.size() && s[i] == '}') {
        ++i;
        break;
      }
      return Failf("expected ',' or '}}' at offset {}", i);
    }
  }
  skipSpace(s, i);
  if (i != s.size()) return Failf("invalid character after top-level value at offset {}", i);
  return out;
}

template <class Members>
std::string marshalMembers(const Members& members) {
  size_t size = 0;
  for (const auto& [key, value] : members) size += key.size() + value.size();
  std::string out;
  // Indenting roughly doubles compact JSON; one allocation up front.
  out.reserve(2 * size + 16);
  out += "{\n";
  size_t n = 0;
  for (const auto& [key, value] : members) {
    out += "  ";
    out += json::Quote(key);
    out += ": ";
    json::IndentTo(out, value, "  ", "  ");
    if (++n < members.size()) out += ',';
    out += '\n';
  }
  out += "}\n";
  return out;
}

}  // namespace

std::string RollbackHint(std::string_view manifest, std::string_view arg) {
  return fmt::format("manifest: {} (reverse with `tavro rollback {}`)", manifest, str::ShellQuote(arg));
}

Result<std::map<std::string, std::string>> SplitObject(std::string_view s) {
  auto views = splitViews(s);
  if (!views) return Fail(views.error());
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : *views) out.emplace(key, std::string(value));
  return out;
}

std::string marshalStable(const std::map<std::string, std::string>& members) {
  return marshalMembers(members);
}

Result<std::string> Envelope(const Response& r) {
  // Views into `encoded` and into the envelope's own values below, both of
  // which outlive the map.
  std::map<std::string, std::string_view> members;
  std::string encoded;
  if (r.Payload) {
    json::Writer w;
    r.Payload->WriteJSON(w);
    encoded = w.Take();
    size_t first = 0;
    skipSpace(encoded, first);
    if (first < encoded.size() && encoded[first] == '{') {
      auto split = splitViews(encoded);
      if (!split) return Fail(Wrapf(split.error(), "encode {} payload", r.Command));
      members = std::move(*split);
      for (const auto& [key, value] : members) {
        for (auto reserved : kReserved) {
          if (key == reserved)
            return Failf("{} payload uses reserved envelope key {}", r.Command, str::Quote(key));
        }
        // A failed run's message sits beside the payload's own keys.
        if (r.Failure && key == "message")
          return Failf("{} payload uses reserved envelope key {}", r.Command, str::Quote(key));
      }
    } else {
      size_t at = first;
      auto value = skipValue(encoded, at);
      if (!value) return Fail(Wrapf(value.error(), "encode {} payload", r.Command));
      skipSpace(encoded, at);
      if (at != encoded.size())
        return Failf("encode {} payload: invalid character after top-level value at offset {}", r.Command, at);
      members["data"] = *value;
    }
  }
  const std::string command = json::Quote(r.Command);
  const std::string status = json::Quote(r.Status);
  const std::string message = r.Failure ? json::Quote(r.Failure->Message()) : std::string();
  std::string warnings;
  members["command"] = command;
  members["status"] = status;
  if (r.Failure) members["message"] = message;
  members["schema_version"] = "1";
  if (!r.Warnings.empty()) {
    json::Writer w;
    w.Strings(r.Warnings);
    warnings = w.Take();
    members["warnings"] = warnings;
  }
  return marshalMembers(members);
}

}  // namespace tavro::cli
