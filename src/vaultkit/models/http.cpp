// The pull's requests to the hub: the addresses, the host allow-list, and
// one GET with its headers, its per-hop redirect checks and its answers.

#include <fmt/format.h>

#include "base/strings.hpp"
#include "vaultkit/models/internal.hpp"

namespace tavro::models {

namespace {

// A redirect chain holds at most this many requests.
constexpr int kMaxRequests = 5;
// The most of an unwanted answer's body that is read.
constexpr uint64_t kMaxErrorBody = 64 << 10;

// Bytes kept as they are in a path segment. A slash, a percent sign, a question mark and every
// byte outside ASCII fall through to escaping.
bool keepInSegment(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~$&+:=@").find(static_cast<char>(c)) != std::string_view::npos;
}

// The client's own check replaces the default one entirely; the two are not combined.
Status allowURL(const Client& c, const http::URL& u) { return c.hostAllowed ? c.hostAllowed(u) : HubHostAllowed(u); }

// A public host, so the system's proxy applies; no overall limit, the
// caller's context bounds the pull.
http::Options freshOptions(const Client& c) {
  http::Options o;
  // Holds `c` by reference, so a client built from these options must not outlive it.
  o.Admit = [&c](const http::URL& u) { return allowURL(c, u); };
  o.UseProxy = true;
  o.ConnectTimeout = std::chrono::seconds(15);
  o.KeepAlive = std::chrono::seconds(30);
  o.HeaderTimeout = std::chrono::seconds(60);
  return o;
}

}  // namespace

// Works byte by byte, so a UTF-8 "é" becomes "%C3%A9". A percent sign turns into "%25", so text
// already escaped would be escaped twice.
std::string escapeSegment(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (keepInSegment(c)) {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

// Splitting the name first keeps its slashes as separators: "a b/c.bin" gives "a%20b/c.bin", while
// a slash in `commit` becomes "%2F". `base` and `repo` go in unescaped.
std::string fileURL(std::string_view base, std::string_view repo, std::string_view commit, std::string_view name) {
  std::vector<std::string> parts;
  for (const auto& p : str::Split(name, "/")) parts.push_back(escapeSegment(p));
  return fmt::format("{}/{}/resolve/{}/{}", base, repo, escapeSegment(commit), str::Join(parts, "/"));
}

std::string revisionURL(std::string_view base, std::string_view repo, std::string_view revision) {
  return fmt::format("{}/api/models/{}/revision/{}?blobs=true", base, repo, escapeSegment(revision));
}

Status HubHostAllowed(const http::URL& url) {
  const std::string host = url.Host();
  if (url.Scheme() != "https") {
    // A host with colons is an IPv6 address; the brackets keep its last group apart from the port.
    std::string shown = str::Contains(host, ":") ? fmt::format("[{}]", host) : host;
    if (!url.Port().empty()) {
      shown += ':';
      shown += url.Port();
    }
    return Failf("models: refusing {}://{}: model downloads must use https", url.Scheme(), shown);
  }
  for (std::string_view h : {kHubHost, kHubShortHost}) {
    // The added dot limits suffix matches to real subdomains: for "x.org", "cdn.x.org" passes and
    // "cdnx.org" does not.
    if (host == h || str::HasSuffix(host, fmt::format(".{}", h))) return {};
  }
  return Failf("models: refusing to fetch from {}: the only host Tavro downloads from is {}", str::Quote(host),
               kHubHost);
}

Result<http::Response> get(const Client& c, const Context& ctx, const std::string& url, int64_t offset,
                           const bodySink& sink) {
  auto u = http::URL::Parse(url);
  if (!u) return Fail(Wrapf(u.error(), "models: invalid URL {}", str::Quote(url)));
  if (auto ok = allowURL(c, *u); !ok) return Fail(ok.error());
  const std::string shown = u->Redacted();

  http::Request req;
  req.Target = *u;
  // Unencoded bytes keep range offsets and received sizes in step with the file itself.
  req.Headers = {"User-Agent: tavro-model-pull/1", "Accept-Encoding: identity"};
  if (offset > 0) req.Headers.push_back(fmt::format("Range: bytes={}-", offset));
  // Set before the status is known, so it must fit either kind of body: a `sink.max` of 1000 still
  // gives 65536.
  req.MaxBody = std::max<uint64_t>(sink.max, kMaxErrorBody);

  bool wantedBody = false;
  bool ownFailed = false;
  uint64_t drained = 0;
  req.OnHead = [&](const http::Response& head) -> Status {
    wantedBody = head.StatusCode == 200 || head.StatusCode == 206;
    // The sink never sees the head of an unwanted answer; `wantedBody` keeps its chunks away too.
    if (!wantedBody || !sink.head) return {};
    auto ok = sink.head(head);
    ownFailed = !ok;
    return ok;
  };
  req.OnBody = [&](std::string_view chunk) -> Status {
    if (!wantedBody) {
      // An error answer's body says nothing the status does not.
      drained += chunk.size();
      return drained >= kMaxErrorBody ? Fail(Error(http::ErrEnough)) : Status{};
    }
    auto ok = sink.chunk(chunk);
    // ErrEnough is the sink's way to stop early, so it does not count as its failure.
    ownFailed = !ok && !ok.error().Is(http::ErrEnough);
    return ok;
  };
  // Every hop passes the same host check as the first address.
  req.FollowRedirect = [&c](const http::URL& next, int requests) -> Status {
    if (requests >= kMaxRequests) return Failf("models: stopped after {} redirects", requests);
    return allowURL(c, next);
  };

  // An injected client is used with its own options; `fresh` is then an idle default.
  const http::Client fresh = c.httpClient ? http::Client() : http::Client(freshOptions(c));
  auto resp = (c.httpClient ? *c.httpClient : fresh).Do(ctx, req);
  if (!resp) {
    // The sink's own errors and body failures go back unchanged; others gain the redacted address.
    if (ownFailed || resp.error().As<http::BodyFailure>()) return Fail(resp.error());
    return Fail(Wrapf(resp.error(), "models: fetching {}", shown));
  }
  switch (resp->StatusCode) {
    // The caller must tell these apart: after a ranged request, 200 carries the whole file from
    // byte 0, 206 only the part asked for.
    case 200:
    case 206:
      return resp;
    case 401:
    case 403:
      return Failf("models: {}: {} -- gated or private repositories are not supported", shown, resp->Status);
    case 404:
      return Failf("models: {}: not found (404)", shown);
    // Returned bare, so a caller can recognise an offset that the file's length does not allow.
    case 416:
      return Fail(Error(ErrRangeNotSatisfiable));
    default:
      return Failf("models: {}: {}", shown, resp->Status);
  }
}

}  // namespace tavro::models
