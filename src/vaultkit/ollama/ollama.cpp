/*
 * Vets a configured endpoint as a loopback address and runs generate requests against it. The
 * endpoint text goes through BaseURL or RequireLocalhostEndpoint first; At then adds the API path,
 * and Send hands the request to the shared Client, whose Admit hook applies requireLocal again. In
 * Generate, a status other than 200 ends in AnswerError, while a 200 body goes to GeneratedText.
 * ProbeCache stands apart: it keeps the last result of a probe its caller supplies, under its own
 * mutex.
 */
#include "vaultkit/ollama/ollama.hpp"

#include <cctype>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/strings.hpp"

namespace tavro::ollama {

namespace {

bool webScheme(std::string_view scheme) {
  const std::string s = str::AsciiLower(scheme);
  return s == "http" || s == "https";
}

// The rule on a parsed address; `shown` is the endpoint as the user wrote it.
Status requireLocal(const http::URL& u, std::string_view shown) {
  if (!webScheme(u.Scheme())) return Failf("ollama: endpoint {} must be http or https", str::Quote(shown));
  // User information can make an address read as a different host than the
  // one connected to; a plain loopback address never needs it.
  if (u.HasUserInfo()) {
    return Failf("ollama: endpoint {} carries user information; give a plain loopback address", str::Quote(shown));
  }
  if (!IsLoopbackHost(u.Host())) {
    return Failf("ollama: endpoint {} is not localhost; Tavro never sends document text off the machine",
                 str::Quote(shown));
  }
  return {};
}

}  // namespace

std::string_view WrittenScheme(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return {};
  for (size_t i = 1; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ':') return s.substr(0, i);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return {};
}

bool IsLoopbackHost(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "::1"; }

Result<http::URL> RequireLocalhostEndpoint(std::string_view endpoint) {
  // Tested on the raw text, before parsing, because URL parsers disagree on whether a backslash
  // ends the host.
  if (str::Contains(endpoint, "\\")) {
    return Failf("ollama: endpoint {} contains a backslash; give a plain loopback address", str::Quote(endpoint));
  }
  if (std::string_view s = WrittenScheme(endpoint); !s.empty() && !webScheme(s)) {
    return Failf("ollama: endpoint {} must be http or https", str::Quote(endpoint));
  }
  auto u = http::URL::Parse(endpoint);
  if (!u) return Fail(Error::Wrap(fmt::format("ollama: invalid endpoint {}: {}", str::Quote(endpoint),
                                              u.error().Message()),
                                  u.error()));
  if (auto ok = requireLocal(*u, endpoint); !ok) return Fail(ok.error());
  return u;
}

Result<http::URL> BaseURL(std::string_view endpoint, std::string_view missing) {
  std::string_view trimmed = str::TrimSpace(endpoint);
  if (trimmed.empty()) return Fail(Error(std::string(missing)));
  return RequireLocalhostEndpoint(trimmed);
}

Result<http::URL> At(const http::URL& base, std::string_view path) {
  // A copy, so dropping the slash leaves `base` alone. A base path of "/llm/" with "/api/generate"
  // gives "/llm/api/generate", not a double slash.
  std::string p = base.Path();
  if (str::HasSuffix(p, "/")) p.pop_back();
  return base.WithPath(p + std::string(path));
}

const http::Client& Client() {
  // Built once, on first use; C++ makes that initialization thread-safe, so concurrent callers
  // share one client.
  static const http::Client client([] {
    http::Options o;
    o.Admit = [](const http::URL& u) { return requireLocal(u, u.String()); };
    // A proxy would receive the request, document text included, before the daemon does.
    o.UseProxy = false;
    o.ConnectTimeout = std::chrono::seconds(2);
    return o;
  }());
  return client;
}

Result<http::Response> Send(const Context& ctx, std::string_view method, const http::URL& url,
                            std::string body, uint64_t maxBody) {
  http::Request req;
  req.Method = std::string(method);
  req.Target = url;
  // Must come before the move below, which leaves `body` in an unspecified state.
  if (!body.empty()) req.Headers.push_back("Content-Type: application/json");
  req.Body = std::move(body);
  req.MaxBody = maxBody;
  return Client().Do(ctx, req);
}

bool IsRedirect(int status) { return status >= 300 && status <= 399; }

Error AnswerError(const http::Response& r, std::string_view endpoint) {
  if (IsRedirect(r.StatusCode)) {
    return Errorf("ollama: {} redirected to {}; refusing to resend document text to another host", endpoint,
                  str::Quote(r.Header("Location")));
  }
  std::string_view body = str::TrimSpace(r.Body);
  // Without a newline, find gives npos and substr keeps the whole body. Trimming first keeps a
  // leading blank line from becoming the message.
  return Errorf("ollama: {}: {}", r.Status, str::Excerpt(body.substr(0, body.find('\n'))));
}

Result<std::string> GeneratedText(std::string_view body) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return Fail(Error(str::Excerpt(e.what())));
  }
  if (j.is_null()) return std::string();
  if (!j.is_object()) return Failf("cannot decode {} into a generate answer", j.type_name());
  std::string text;
  // Goes through the whole object instead of stopping at "response", so a "done" of the wrong type
  // fails wherever it stands. A null value counts as absent: {"response":null} gives an empty
  // string, not an error.
  for (const auto& [key, v] : j.items()) {
    if (v.is_null()) continue;
    if (key == "response") {
      if (!v.is_string()) return Failf("field {} is not a string", str::Quote(key));
      text = v.get<std::string>();
    } else if (key == "done" && !v.is_boolean()) {
      return Failf("field {} is not a bool", str::Quote(key));
    }
  }
  return text;
}

Result<std::string> Generate(const Context& ctx, const http::URL& base, std::string_view endpoint, std::string body,
                             uint64_t maxAnswer) {
  auto url = At(base, kGeneratePath);
  if (!url) return Fail(Wrapf(url.error(), "ollama"));
  auto resp = Send(ctx, "POST", *url, std::move(body), maxAnswer);
  if (!resp) {
    // A failure while the body was being read gets its own wording, apart from one where the
    // request itself failed.
    if (resp.error().As<http::BodyFailure>()) return Fail(Wrapf(resp.error(), "ollama: reading response"));
    return Fail(Wrapf(resp.error(), "ollama"));
  }
  if (resp->StatusCode != 200) return Fail(AnswerError(*resp, endpoint));
  auto text = GeneratedText(resp->Body);
  if (!text) return Fail(Wrapf(text.error(), "ollama: decoding response"));
  return text;
}

// Takes nothing from the source and drops this cache's own answer, so the next Get probes again.
// Only this object's mutex is locked.
ProbeCache& ProbeCache::operator=(const ProbeCache&) {
  std::lock_guard lock(mu_);
  at_.reset();
  answer_ = {};
  return *this;
}

ProbeCache::Answer ProbeCache::Get(const Now& now, const std::function<Answer()>& probe) {
  auto clock = [&now] { return now ? now() : std::chrono::steady_clock::now(); };
  // Not recursive: a probe that calls Get on the same cache would lock this mutex twice.
  std::lock_guard lock(mu_);
  // With the 5000 ms lifetime, an answer aged 4999 ms is reused and one aged 5000 ms is probed
  // again.
  if (at_ && clock() - *at_ < kProbeTTL) return answer_;
  answer_ = probe();
  // Read after the probe returns, so a slow probe does not use up the lifetime of its own answer.
  at_ = clock();
  return answer_;
}

}  // namespace tavro::ollama
