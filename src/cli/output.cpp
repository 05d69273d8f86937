#include "cli/output.hpp"

#include <array>

#include "base/context.hpp"
#include "base/strings.hpp"
#include "vaultkit/audit/audit.hpp"
#include "vaultkit/move/move.hpp"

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

Status Payload::StreamJSON(Writer& out) const { return out.Write("null"); }

std::string TypeNameOf(const Payload* p) { return p ? p->TypeName() : "<nil>"; }

Error UnexpectedPayload(std::string_view name, const Payload* p) {
  if (name.empty()) return Errorf("unexpected payload {}", TypeNameOf(p));
  return Errorf("{}: unexpected payload {}", name, TypeNameOf(p));
}

void WriteProblem(json::Writer& w, const Problem& p) {
  w.BeginObject();
  w.Key("code").String(p.Code);
  if (!p.Key.empty()) w.Key("key").String(p.Key);
  if (p.Line > 0) w.Key("line").Int(p.Line);
  if (!p.Value.empty()) w.Key("value").String(p.Value);
  if (!p.Reason.empty()) w.Key("reason").String(p.Reason);
  if (!p.File.empty()) w.Key("file").String(p.File);
  w.EndObject();
}

void errorPayload::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("message").String(Message);
  if (!Hint.empty()) w.Key("hint").String(Hint);
  if (Problem) {
    w.Key("problem");
    WriteProblem(w, *Problem);
  }
  if (Why) {
    w.Key("reason").String(Why->Code);
    if (Why->Refusal == tavro::Reason::Refused::yes) w.Key("refused").Bool(true);
    if (!Why->Path.empty()) w.Key("path").String(Why->Path);
  }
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

std::optional<tavro::Reason> ReasonOf(const Error& err) {
  if (const auto* r = err.As<tavro::Reason>()) return *r;
  // The failures a program tells apart that carry no reason of their own.
  using Refused = tavro::Reason::Refused;
  if (err.Is(ErrCanceled)) return tavro::Reason("interrupted");
  if (err.Is(move::ErrVaultBusy)) return tavro::Reason("vault_busy", Refused::yes);
  if (err.Is(audit::ErrLogBusy)) return tavro::Reason("log_held", Refused::yes);
  return std::nullopt;
}

}  // namespace

Response ErrorResponse(std::string_view command, const Error& err, int exit) {
  auto payload = std::make_shared<errorPayload>();
  payload->Message = err.Message();
  // Only a file tavro read as its configuration is named: a mistake in
  // anything else is not the person's to put right in vault.yaml.
  if (const auto* p = err.As<tavro::Problem>(); p && !p->File.empty()) payload->Problem = *p;
  payload->Why = ReasonOf(err);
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

Status WriteEnvelope(const Response& r, Writer& w) {
  // The payload and the envelope's own keys are written indented in one
  // pass, each member recorded where it lies; the envelope is then those
  // members in key order. Members are `"key": value` texts, as views into
  // the writers or into `parsed`, all of which outlive the map.
  constexpr std::string_view kIndent = "  ";
  std::map<std::string_view, std::string_view> members;
  std::map<std::string, std::string> parsed;
  auto check = [&](std::string_view key) -> Status {
    for (auto reserved : kReserved) {
      if (key == reserved) return Failf("{} payload uses reserved envelope key {}", r.Command, str::Quote(key));
    }
    // A failed run's message sits beside the payload's own keys.
    if (r.Failure && key == "message")
      return Failf("{} payload uses reserved envelope key {}", r.Command, str::Quote(key));
    return {};
  };
  json::Writer payload(kIndent);
  if (r.Payload) r.Payload->WriteJSON(payload);
  if (!payload.Members().empty()) {
    const std::string_view encoded = payload.str();
    for (const auto& m : payload.Members()) {
      if (auto s = check(m.Key); !s) return Fail(s.error());
      // A key written twice keeps its last value, as a JSON reader would.
      members[m.Key] = encoded.substr(m.Begin, m.End - m.Begin);
    }
  } else if (r.Payload) {
    // A payload that is not an object written member by member (encoded
    // text handed over whole, or another kind of value) is read back.
    json::Writer compact;
    r.Payload->WriteJSON(compact);
    const std::string& encoded = compact.str();
    std::map<std::string, std::string_view> values;
    size_t first = 0;
    skipSpace(encoded, first);
    if (first < encoded.size() && encoded[first] == '{') {
      auto split = splitViews(encoded);
      if (!split) return Fail(Wrapf(split.error(), "encode {} payload", r.Command));
      for (const auto& [key, value] : *split) {
        if (auto s = check(key); !s) return Fail(s.error());
      }
      values = std::move(*split);
    } else {
      size_t at = first;
      auto value = skipValue(encoded, at);
      if (!value) return Fail(Wrapf(value.error(), "encode {} payload", r.Command));
      skipSpace(encoded, at);
      if (at != encoded.size())
        return Failf("encode {} payload: invalid character after top-level value at offset {}", r.Command, at);
      values["data"] = *value;
    }
    for (const auto& [key, value] : values) {
      std::string text = json::Quote(key) + ": ";
      json::IndentTo(text, value, kIndent, kIndent);
      const auto& [stored, member] = *parsed.insert_or_assign(key, std::move(text)).first;
      members[stored] = member;
    }
  }
  json::Writer own(kIndent);
  own.BeginObject();
  own.Key("command").String(r.Command);
  own.Key("status").String(r.Status);
  if (r.Failure) own.Key("message").String(r.Failure->Message());
  own.Key("schema_version").Int(1);
  if (!r.Warnings.empty()) own.Key("warnings").Strings(r.Warnings);
  own.EndObject();
  const std::string_view ownText = own.str();
  for (const auto& m : own.Members()) members[m.Key] = ownText.substr(m.Begin, m.End - m.Begin);
  const std::string_view streamed = r.Payload ? r.Payload->StreamedKey() : std::string_view();
  if (!streamed.empty()) {
    if (auto s = check(streamed); !s) return Fail(s.error());
    members[streamed] = {};
  }

  size_t size = 4;
  for (const auto& [key, text] : members) size += text.size() + 4;
  std::string out;
  out.reserve(size);
  out += "{\n";
  size_t n = 0;
  for (const auto& [key, text] : members) {
    out += kIndent;
    if (!streamed.empty() && key == streamed) {
      out += json::Quote(key);
      out += ": ";
      if (auto s = w.Write(out); !s) return s;
      out.clear();
      if (auto s = r.Payload->StreamJSON(w); !s) return s;
    } else {
      out += text;
    }
    if (++n < members.size()) out += ',';
    out += '\n';
  }
  out += "}\n";
  return w.Write(out);
}

Result<std::string> Envelope(const Response& r) {
  StringWriter out;
  if (auto s = WriteEnvelope(r, out); !s) return Fail(s.error());
  return out.Take();
}

}  // namespace tavro::cli
