// The pull delegated to the local Ollama daemon: one streamed request whose
// newline-delimited progress is relayed as it arrives.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json.hpp"
#include "base/strings.hpp"
#include "vaultkit/models/internal.hpp"
#include "vaultkit/ollama/ollama.hpp"

namespace tavro::models {

namespace {

constexpr auto kPullLimit = std::chrono::hours(2);
constexpr uint64_t kMaxStream = 64 << 20;
constexpr size_t kMaxLine = 1 << 20;
constexpr uint64_t kMaxErrorBody = 64 << 10;

bool webScheme(std::string_view s) { return s == "http" || s == "https"; }

// The loopback rule on a parsed address; `shown` as the user wrote it.
Status requireLocal(const http::URL& u, std::string_view shown) {
  if (!webScheme(u.Scheme())) return Failf("models: ollama endpoint {} must be http or https", str::Quote(shown));
  // User information can make an address read as another host than the one
  // connected to; a loopback address never needs it.
  if (u.HasUserInfo()) {
    return Failf("models: ollama endpoint {} carries user information; give a plain loopback address",
                 str::Quote(shown));
  }
  if (!ollama::IsLoopbackHost(u.Host())) {
    return Failf(
        "models: ollama endpoint {} is not localhost; Tavro delegates ollama pulls only to a daemon on this "
        "machine",
        str::Quote(shown));
  }
  return {};
}

Result<http::URL> parseLocal(std::string_view endpoint) {
  std::string_view e = str::TrimSpace(endpoint);
  if (e.empty()) return Failf("models: no ollama endpoint configured");
  if (std::string_view s = ollama::WrittenScheme(e); !s.empty() && !webScheme(str::AsciiLower(s))) {
    return Failf("models: ollama endpoint {} must be http or https", str::Quote(e));
  }
  // libcurl reads a backslash in the authority as a separator that some
  // parsers do not: the host checked could differ from the host reached.
  if (str::Contains(e, "\\")) {
    return Failf("models: invalid ollama endpoint {}: contains a backslash", str::Quote(e));
  }
  auto u = http::URL::Parse(e);
  if (!u) return Fail(Wrapf(u.error(), "models: invalid ollama endpoint {}", str::Quote(e)));
  if (auto ok = requireLocal(*u, e); !ok) return Fail(ok.error());
  return u;
}

// Shared by every pull of the process: loopback only, checked again right
// before connecting; no proxy; no redirects; no limit but the pull's own.
const http::Client& ollamaClient() {
  static const http::Client client([] {
    http::Options o;
    o.Admit = [](const http::URL& u) { return requireLocal(u, u.String()); };
    o.UseProxy = false;
    o.ConnectTimeout = std::chrono::seconds(5);
    o.KeepAlive = std::chrono::seconds(30);
    return o;
  }());
  return client;
}

std::string_view firstLine(std::string_view s) { return s.substr(0, s.find('\n')); }

// Reads the daemon's progress lines as they arrive.
struct progressStream {
  const std::function<void(std::string_view)>* progress = nullptr;
  std::string pending;  // an unfinished line
  std::string last;     // the last status reported
  bool sawStatus = false;
  bool finished = false;  // the daemon said "success"

  Status feed(std::string_view chunk) {
    size_t start = 0;
    for (size_t nl; (nl = chunk.find('\n', start)) != std::string_view::npos; start = nl + 1) {
      if (pending.size() + (nl - start) > kMaxLine) return tooLong();
      pending.append(chunk.substr(start, nl - start));
      auto ok = line(pending);
      pending.clear();
      if (!ok) return ok;
    }
    if (pending.size() + (chunk.size() - start) > kMaxLine) return tooLong();
    pending.append(chunk.substr(start));
    return {};
  }

  Status end() {
    auto ok = line(pending);
    pending.clear();
    return ok;
  }

  static Status tooLong() {
    return Failf("models: ollama: reading response: a progress line is longer than {} bytes", kMaxLine);
  }

  Status line(std::string_view raw) {
    std::string_view l = str::TrimSpace(raw);
    if (l.empty()) return {};
    nlohmann::json j;
    try {
      j = nlohmann::json::parse(l);
    } catch (const nlohmann::json::exception&) {
      return {};  // not a progress line; nothing to relay
    }
    if (!j.is_object()) return {};
    std::string status, error;
    for (auto [key, out] : {std::pair{"status", &status}, std::pair{"error", &error}}) {
      auto it = j.find(key);
      if (it == j.end() || it->is_null()) continue;
      if (!it->is_string()) return {};
      *out = it->get<std::string>();
    }
    if (!error.empty()) return Failf("models: ollama: {}", str::OneLine(str::Excerpt(error)));
    if (status.empty()) return {};
    sawStatus = true;
    finished = status == "success";
    if (status != last) {
      last = status;
      // Relayed a line each: a line feed inside cannot start another.
      if (progress && *progress) (*progress)(str::OneLine(str::Excerpt(status)));
    }
    return {};
  }
};

}  // namespace

Result<std::string> RequireLocalhost(std::string_view endpoint) {
  auto u = parseLocal(endpoint);
  if (!u) return Fail(u.error());
  std::string base(str::TrimSpace(endpoint));
  if (str::HasSuffix(base, "/")) base.pop_back();
  return base;
}

Status OllamaPuller::Pull(const Context& ctx, std::string_view model,
                          const std::function<void(std::string_view status)>& progress) const {
  const auto& note = LogLine ? LogLine : progress;
  auto base = parseLocal(Endpoint);
  if (!base) return Fail(base.error());
  if (str::TrimSpace(model).empty()) return Failf("models: no ollama model named");
  if (note) note(OllamaLicenseNote(model));

  json::Writer body;
  body.BeginObject().Key("model").String(model).Key("stream").Bool(true).EndObject();
  auto url = ollama::At(*base, "/api/pull");
  if (!url) return Fail(Wrapf(url.error(), "models: ollama"));

  const Context pullCtx = ctx.WithTimeout(kPullLimit);
  progressStream stream;
  stream.progress = &progress;
  bool ok200 = false;
  bool ownFailed = false;
  std::string errBody;

  http::Request req;
  req.Method = "POST";
  req.Target = *url;
  req.Body = body.Take();
  req.Headers = {"Content-Type: application/json"};
  req.MaxBody = kMaxStream;
  req.OnHead = [&](const http::Response& head) -> Status {
    ok200 = head.StatusCode == 200;
    return {};
  };
  req.OnBody = [&](std::string_view chunk) -> Status {
    if (!ok200) {
      errBody.append(chunk.substr(0, kMaxErrorBody - std::min<size_t>(kMaxErrorBody, errBody.size())));
      return errBody.size() >= kMaxErrorBody ? Fail(Error(http::ErrEnough)) : Status{};
    }
    auto fed = stream.feed(chunk);
    ownFailed = !fed;
    return fed;
  };
  auto resp = (HTTPClient ? *HTTPClient : ollamaClient()).Do(pullCtx, req);
  if (!resp) {
    if (ownFailed) return Fail(resp.error());
    if (resp.error().As<http::BodyFailure>()) return Fail(Wrapf(resp.error(), "models: ollama: reading response"));
    return Fail(Error::Wrap(fmt::format("models: ollama: {} (is `ollama serve` running?)", resp.error().Message()),
                            resp.error()));
  }
  if (resp->StatusCode != 200) {
    return Failf("models: ollama: {}: {}", resp->Status, str::Excerpt(firstLine(str::TrimSpace(errBody))));
  }
  if (resp->Truncated) {
    return Failf("models: ollama: reading response: the answer passed {} bytes; the pull did not finish", kMaxStream);
  }
  if (auto fed = stream.end(); !fed) return fed;
  if (!stream.sawStatus) return Failf("models: ollama: the daemon reported no status; the pull may not have started");
  if (!stream.finished) {
    return Failf("models: ollama: the pull did not finish (the daemon's last status was {})", str::Quote(stream.last));
  }
  return {};
}

}  // namespace tavro::models
