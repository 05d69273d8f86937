/*
 * Cuts the input stream into lines, turns each into a request, runs the method it names and writes
 * back at most one answer line. The tool list is checked before the first read, and later steps
 * rely on that when they copy schemas and call handlers. Each whole line goes through handle and
 * dispatch to a method, whose outcome becomes JSON text. A bad message or a failing tool yields an
 * error object and serving goes on, while a failed Status from reading, writing or the context
 * ends the loop.
 */
#include <algorithm>
#include <optional>
#include <set>

#include "base/json.hpp"
#include "base/strings.hpp"
#include "mcp/internal.hpp"

namespace tavro::mcp {

namespace {

constexpr size_t kReadChunk = 64 * 1024;

// One method's outcome: a result as JSON text, or an error object.
struct outcome {
  // Inserted into the answer unchecked, so it must already be valid JSON without a line break.
  std::string result;
  // When set, it alone decides the answer and `result` is ignored.
  std::optional<Error> err;
};

outcome failure(int64_t code, std::string message) {
  Error e;
  e.Code = code;
  e.Message = std::move(message);
  return outcome{{}, std::move(e)};
}

outcome success(std::string result) { return outcome{std::move(result), std::nullopt}; }

// The answer line to a request, without its line end.
std::string answer(std::string_view id, const outcome& o) {
  json::Writer w;
  w.BeginObject();
  w.Key("jsonrpc").String("2.0");
  // Callers that could read no id pass an empty one, which is answered as null. Any other id is
  // compacted, so a line break inside it cannot split the answer line.
  w.Key("id").Raw(isNull(id) ? std::string("null") : compact(id));
  if (o.err) {
    w.Key("error").BeginObject();
    w.Key("code").Int(o.err->Code);
    w.Key("message").String(o.err->Message);
    if (!o.err->Data.empty()) w.Key("data").Raw(compact(o.err->Data));
    w.EndObject();
  } else {
    w.Key("result").Raw(o.result);
  }
  w.EndObject();
  return w.Take();
}

struct request {
  std::string jsonrpc;
  std::string id;  // raw
  std::string method;
  std::string params;  // raw
};

// The first JSON value of `line` as a request; unknown members are ignored.
tavro::Result<request> decodeRequest(std::string_view line) {
  // Scanning first is what lets decodeObject step over colons and braces without checking them.
  auto end = scanValue(line, 0);
  if (!end) return Fail(end.error());
  request r;
  // Missing and null members leave these strings empty. A line holding just null therefore decodes
  // to an empty request, which handle then treats as a notification with a wrong jsonrpc.
  const Field fields[] = {{"jsonrpc", &r.jsonrpc}, {"method", &r.method}};
  const rawField raws[] = {{"id", &r.id}, {"params", &r.params}};
  if (auto st = decodeObject(line.substr(0, *end), fields, raws, Unknown::ignore, "a request object"); !st) {
    return Fail(st.error());
  }
  return r;
}

// The serving steps of one Serve call.
class session {
 public:
  session(Server& s, const Context& ctx, std::mutex& mu) : s_(s), ctx_(ctx), mu_(mu) {}

  Status validate() const {
    std::set<std::string_view> seen;
    for (const auto& t : s_.Tools) {
      if (t.Name.empty() || !t.Handler) return Failf("mcp: tool {} needs a name and a handler", str::Quote(t.Name));
      // The set holds views into the tool names, so the tool list must not change while this runs.
      if (!seen.insert(t.Name).second) return Failf("mcp: duplicate tool {}", str::Quote(t.Name));
      std::string_view schema = str::TrimSpace(t.InputSchema);
      auto end = scanValue(schema, 0);
      // The scan must end exactly at the end of the trimmed schema, so text after the object is
      // refused too. The empty test has to come before schema[0] is read.
      if (schema.empty() || schema[0] != '{' || !end || *end != schema.size()) {
        return Failf("mcp: tool {} has no JSON object input schema", str::Quote(t.Name));
      }
    }
    return {};
  }

  // Between turns, buf[start, start + seen) is known to hold no line end. Complete lines are used
  // up first; more input is read when none is left in the buffer.
  Status serve() {
    if (auto st = validate(); !st) return st;
    std::string buf;
    size_t start = 0;  // first byte of the line being read
    size_t seen = 0;   // bytes from `start` known to hold no line end
    bool eof = false;
    for (;;) {
      const size_t nl = buf.find('\n', start + seen);
      // nl - start leaves out the line end itself, so the strict comparison allows kMaxLine bytes
      // with it: a line end at offset 8388607 passes, one at 8388608 does not.
      if (nl != std::string::npos && nl - start < kMaxLine) {
        if (auto st = line(std::string_view(buf).substr(start, nl - start)); !st) return st;
        start = nl + 1;
        seen = 0;
        continue;
      }
      // Without a line end, kMaxLine bytes are already too many, since the end would still have to
      // be added. This holds for an unfinished last line as well.
      if (nl != std::string::npos || buf.size() - start >= kMaxLine) return tooLong();
      // The next search starts at the newly read bytes, so a long line arriving in many chunks is
      // not searched again from its beginning.
      seen = buf.size() - start;
      if (eof) {
        // The last line may lack its line end and is still answered.
        if (seen > 0) {
          if (auto st = line(std::string_view(buf).substr(start)); !st) return st;
        }
        return {};
      }
      // Used lines are dropped here, once per read and not once per line. No view into buf is in
      // use at this point, so moving its bytes does no harm.
      buf.erase(0, start);
      start = 0;
      const size_t old = buf.size();
      buf.resize(old + kReadChunk);
      auto got = s_.In->Read(buf.data() + old, kReadChunk);
      if (!got) return Fail(got.error());
      buf.resize(old + *got);
      // An empty read marks the end, but the loop turns once more to handle what is left in the
      // buffer.
      eof = *got == 0;
    }
  }

 private:
  Status tooLong() {
    // The peer learns why the server stops; it may be gone already.
    (void)write(answer("", failure(kParseError, fmt::format("message exceeds {} bytes", kMaxLine))));
    return Failf("mcp: line too long");
  }

  Status line(std::string_view text) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // The context is looked at once per line, before its message is handled.
    if (auto st = ctx_.Err(); !st) return st;
    text = str::TrimSpace(text);
    // Blank lines get no answer. Past this point the text has a first byte, which handle reads
    // without a check.
    if (text.empty()) return {};
    std::optional<std::string> reply = handle(text);
    if (!reply) return {};
    return write(*reply);
  }

  // The answer to one message, or none (a notification).
  std::optional<std::string> handle(std::string_view text) {
    if (text[0] == '[') return answer("", failure(kInvalidRequest, "JSON-RPC batches are not supported"));
    auto req = decodeRequest(text);
    if (!req) {
      logf("mcp: parse error: {}", req.error().Message());
      return answer("", failure(kParseError, "invalid JSON: " + req.error().Message()));
    }
    // An explicit null id counts the same as a missing one.
    const bool notification = isNull(req->id);
    outcome o;
    if (req->jsonrpc != "2.0") {
      o = failure(kInvalidRequest, fmt::format("jsonrpc must be \"2.0\", got {}", str::Quote(req->jsonrpc)));
    } else if (req->method.empty()) {
      o = failure(kInvalidRequest, "method is required");
    } else {
      // Notifications are dispatched too, so a tools/call without an id runs its tool and only the
      // answer is dropped.
      o = dispatch(req->method, req->params, notification);
    }
    if (notification) {
      if (o.err) logf("mcp: notification {}: {}", str::Quote(req->method), o.err->Message);
      return std::nullopt;
    }
    return answer(req->id, o);
  }

  outcome dispatch(const std::string& method, std::string_view params, bool notification) {
    if (method == "ping") return success("{}");
    if (method == "initialize") return initialize(params);
    if (method == "tools/list") return list();
    if (method == "tools/call") return call(params);
    // Notifications nobody handles pass silently, as the protocol intends.
    if (notification) return success("{}");
    return failure(kMethodNotFound, fmt::format("unknown method {}", str::Quote(method)));
  }

  // Never fails: missing or undecodable params, or a version not in the table, are answered with
  // the newest version. A client asking for 2024-11-05 gets 2024-11-05 back.
  outcome initialize(std::string_view params) const {
    std::string_view agreed = kProtocolVersions[0];
    if (!params.empty()) {
      std::string asked;
      const Field fields[] = {{"protocolVersion", &asked}};
      auto end = scanValue(params, 0);
      if (end && decodeObject(params.substr(0, *end), fields, {}, Unknown::ignore, "")) {
        for (auto v : kProtocolVersions) {
          // Takes the view from the constant table and not from `asked`, which is gone before
          // `agreed` is written out.
          if (asked == v) agreed = v;
        }
      }
    }
    json::Writer w;
    w.BeginObject();
    w.Key("capabilities").BeginObject().Key("tools").BeginObject().Key("listChanged").Bool(false).EndObject().EndObject();
    w.Key("protocolVersion").String(agreed);
    w.Key("serverInfo").BeginObject().Key("name").String(s_.Name).Key("version").String(s_.Version).EndObject();
    w.EndObject();
    return success(w.Take());
  }

  outcome list() const {
    json::Writer w;
    w.BeginObject().Key("tools").BeginArray();
    for (const auto& t : s_.Tools) {
      w.BeginObject();
      w.Key("name").String(t.Name);
      w.Key("description").String(t.Description);
      // A schema may be written over several lines; compacting keeps the answer on one. It relies
      // on validate having found the schema to be valid JSON.
      w.Key("inputSchema").Raw(compact(t.InputSchema));
      w.EndObject();
    }
    w.EndArray().EndObject();
    return success(w.Take());
  }

  outcome call(std::string_view params) {
    // This catches absent params. A literal null gets past it, decodes to nothing and fails below
    // for its missing name.
    if (params.empty()) return failure(kInvalidParams, "params are required for tools/call");
    std::string name, arguments;
    const Field fields[] = {{"name", &name}};
    // The arguments stay raw because only the tool knows their fields. An explicit null reaches
    // the handler as the text null, not as an empty string.
    const rawField raws[] = {{"arguments", &arguments}};
    auto end = scanValue(params, 0);
    Status decoded = end ? decodeObject(params.substr(0, *end), fields, raws, Unknown::ignore, "the call parameters")
                         : Fail(end.error());
    if (!decoded) return failure(kInvalidParams, "params: " + decoded.error().Message());
    if (name.empty()) return failure(kInvalidParams, "params.name is required");
    auto tool = std::find_if(s_.Tools.begin(), s_.Tools.end(), [&](const Tool& t) { return t.Name == name; });
    if (tool == s_.Tools.end()) return failure(kInvalidParams, fmt::format("unknown tool {}", str::Quote(name)));

    // Runs within the message loop, so the next message waits until the handler returns.
    auto res = tool->Handler(ctx_, arguments);
    if (!res) {
      // An error made by NewError goes out with its own code and data; other failures are logged
      // and answered as kInternalError. A tool that reports failure through IsError is not an
      // error here but a normal result.
      if (const Error* e = res.error().As<Error>()) return outcome{{}, *e};
      logf("mcp: tool {} failed: {}", str::Quote(name), res.error().Message());
      return failure(kInternalError, res.error().Message());
    }
    json::Writer w;
    w.BeginObject();
    w.Key("content").BeginArray().BeginObject().Key("text").String(res->Text).Key("type").String("text").EndObject().EndArray();
    w.Key("isError").Bool(res->IsError);
    w.EndObject();
    return success(w.Take());
  }

  Status write(std::string line) {
    // The line end joins the text before the single Write, so both go out under one hold of the
    // lock.
    line += '\n';
    std::lock_guard<std::mutex> lock(mu_);
    return s_.Out->Write(line);
  }

  template <class... Args>
  void logf(fmt::format_string<Args...> f, Args&&... args) {
    // Logging is best effort: a failed write to Log is ignored and does not stop the serving.
    if (!s_.Log) return;
    (void)s_.Log->Write(fmt::format(f, std::forward<Args>(args)...) + "\n");
  }

  Server& s_;
  const Context& ctx_;
  std::mutex& mu_;
};

}  // namespace

tavro::Error NewError(int64_t code, std::string message) {
  auto detail = std::make_shared<Error>();
  detail->Code = code;
  // Copied, not moved, because the same message is needed once more for the outer error's text.
  detail->Message = message;
  return tavro::Error::WithDetail(std::move(message), std::move(detail));
}

Status Server::Serve(const Context& ctx) {
  // The session lives for this call alone, but the mutex belongs to the Server, so overlapping
  // Serve calls would still write whole lines.
  return session(*this, ctx, mu_).serve();
}

}  // namespace tavro::mcp
