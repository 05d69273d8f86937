// The local Ollama daemon as this program talks to it: an endpoint on this
// machine, checked on the very address that is fetched; one client with no
// proxy and no redirects; the errors its answers turn into; and the
// short-lived availability cache that its users keep.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"
#include "base/http.hpp"

namespace tavro::ollama {

inline constexpr std::string_view kTagsPath = "/api/tags";
inline constexpr std::string_view kGeneratePath = "/api/generate";

// The availability request: its own deadline, the most of its answer read,
// and how long its answer is reused.
inline constexpr std::chrono::milliseconds kProbeTimeout{1500};
inline constexpr uint64_t kMaxTagsBody = 1 << 20;
inline constexpr std::chrono::milliseconds kProbeTTL{5000};

// The scheme an address is written with ("localhost" for "localhost:11434"),
// or "" when it does not start with one; read before parsing, so an address
// without "http://" is named as the wrong scheme it looks like.
std::string_view WrittenScheme(std::string_view s);

// Whether a parsed host (lower-cased, no brackets) names this machine:
// "localhost", "127.0.0.1" or "::1", and nothing else.
bool IsLoopbackHost(std::string_view host);

// The endpoint parsed, when it is an http or https address of this machine
// (localhost, 127.0.0.1 or ::1) with no user information and no backslash.
Result<http::URL> RequireLocalhostEndpoint(std::string_view endpoint);

// The trimmed endpoint as RequireLocalhostEndpoint gives it; `missing` is
// the error text for an empty one.
Result<http::URL> BaseURL(std::string_view endpoint, std::string_view missing);

// The address of `path` beneath a base: one trailing "/" of the base's own
// path is dropped first, so a path in the endpoint stays as a prefix.
Result<http::URL> At(const http::URL& base, std::string_view path);

// The client every request to the daemon goes through: loopback only (the
// rule above, checked again right before connecting), no proxy, redirects
// never followed, 2 s to connect.
const http::Client& Client();

// One request to the daemon; a body goes as JSON.
Result<http::Response> Send(const Context& ctx, std::string_view method, const http::URL& url,
                            std::string body, uint64_t maxBody);

bool IsRedirect(int status);

// The error of an answer other than 200. A redirect names where it pointed
// and is never followed, so the document text goes nowhere else; any other
// status gives its status line and the first line of the trimmed body.
Error AnswerError(const http::Response& r, std::string_view endpoint);

// The model's whole output from a generate answer: its string `response`.
// Other keys are ignored; a key of the wrong type fails.
Result<std::string> GeneratedText(std::string_view body);

// One non-streaming generation: `body` posted to kGeneratePath beneath
// `base` under `ctx`, at most `maxAnswer` bytes of the answer read (the rest
// is cut), and the model's output returned. Errors begin with "ollama: ";
// `endpoint` is the address as configured, for the redirect error.
Result<std::string> Generate(const Context& ctx, const http::URL& base, std::string_view endpoint, std::string body,
                             uint64_t maxAnswer);

// The clock of a probe cache; tests set it to step time by hand.
using Now = std::function<std::chrono::steady_clock::time_point()>;

// An availability answer reused for kProbeTTL, yes and no alike. The lock is
// held while the probe runs, so a caller arriving meanwhile waits for that
// answer instead of sending its own request. A copy starts empty.
class ProbeCache {
 public:
  struct Answer {
    bool ok = false;
    std::string why;
    std::string code;
  };

  ProbeCache() = default;
  ProbeCache(const ProbeCache&) {}
  ProbeCache& operator=(const ProbeCache&);

  // The stored answer while it is fresh, else `probe`'s, stored. A null
  // `now` is the steady clock.
  Answer Get(const Now& now, const std::function<Answer()>& probe);

 private:
  std::mutex mu_;
  std::optional<std::chrono::steady_clock::time_point> at_;
  Answer answer_;
};

}  // namespace tavro::ollama
