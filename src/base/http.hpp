// A small HTTP client on libcurl. An address is parsed once, checked by the
// client's host policy, and that same parsed handle is what the transfer
// uses, so what was checked is what is reached. Redirects are followed only
// by hand, each new address checked like the first; every body read has a
// cap, may stream to the caller instead of memory, and a request ends with
// its context.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"

struct Curl_URL;  // libcurl's CURLU

namespace tavro::http {

// A parsed address, held as libcurl's own URL handle.
class URL {
 public:
  URL();
  URL(const URL& o);
  URL& operator=(const URL& o);
  URL(URL&&) noexcept = default;
  URL& operator=(URL&&) noexcept = default;
  ~URL();

  // Parses an absolute address of any scheme; the error is the parser's own
  // text ("bad scheme", "no host part in the URL", ...).
  static Result<URL> Parse(std::string_view text);

  // Lower-case, as the parser gives it.
  std::string Scheme() const;
  // Lower-cased, without the brackets of an IPv6 literal.
  std::string Host() const;
  // The port as written, "" when the address names none.
  std::string Port() const;
  // "/" at least.
  std::string Path() const;
  bool HasUserInfo() const;
  std::string String() const;
  // String() with any password replaced by "xxxxx", for messages.
  std::string Redacted() const;
  // A copy whose path is `path`.
  Result<URL> WithPath(std::string_view path) const;
  // The address `ref` names when read against this one: a redirect's
  // Location, absolute or relative.
  Result<URL> Resolve(std::string_view ref) const;

  Curl_URL* handle() const { return h_.get(); }

 private:
  struct Free {
    void operator()(Curl_URL* h) const;
  };
  explicit URL(Curl_URL* h) : h_(h) {}
  std::unique_ptr<Curl_URL, Free> h_;
};

// How a client reaches hosts. Each caller chooses: the local daemon wants
// loopback only and no proxy; a public host may want the system's proxy.
struct Options {
  // Refuses an address before any connection is made; null admits all.
  std::function<Status(const URL&)> Admit;
  // Whether the environment's proxy variables apply; off, requests go
  // straight to the host whatever the environment says.
  bool UseProxy = false;
  std::chrono::milliseconds ConnectTimeout{2000};
  std::chrono::seconds KeepAlive{30};
  // How long an answer's head may take once the request is sent; zero waits
  // as long as the context allows.
  std::chrono::milliseconds HeaderTimeout{0};
};

// Returned by an OnBody sink that has read all it wants: the transfer stops
// there without an error and the response is marked Truncated.
inline const Sentinel ErrEnough{"enough of the body was read"};

struct Response {
  int StatusCode = 0;
  // The status line without the protocol: "404 Not Found".
  std::string Status;
  // The final answer's headers, in order.
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  bool Truncated = false;

  // The first header of that name (any letter case), or "".
  std::string Header(std::string_view name) const;
};

struct Request {
  std::string Method = "GET";  // "GET" or "POST"
  URL Target;
  std::string Body;  // sent with POST
  std::vector<std::string> Headers;  // "Name: value"
  // The most of the answer's body kept (or passed to OnBody); the transfer
  // stops there and the response is marked Truncated.
  uint64_t MaxBody = 64ull << 20;

  // Streaming. OnHead sees the final answer's status line and headers before
  // any of its body; when OnBody is set, the body goes to it chunk by chunk
  // as it arrives instead of into Response::Body. An error either returns
  // stops the transfer and is the request's error, unchanged (OnBody may
  // return ErrEnough instead to stop quietly).
  std::function<Status(const Response& head)> OnHead;
  std::function<Status(std::string_view chunk)> OnBody;

  // When set, a GET answered by a redirect (301, 302, 303, 307 or 308 with a
  // Location) is followed by hand: the next address, read against the last,
  // is handed to this check with the number of requests made so far, then
  // to the client's Admit, and only then fetched through that same parsed
  // handle, with the same headers. An error refuses the hop and is the
  // request's error. Unset, a redirect is an answer like any other.
  std::function<Status(const URL& next, int requests)> FollowRedirect;
};

// Attached to the error of a request whose answer began but whose body could
// not be read to the end; find it with `err.As<http::BodyFailure>()`. Errors
// of the request's own OnHead and OnBody never carry it.
struct BodyFailure : ErrorDetail {};

// Safe to share between threads: every request runs on its own handle.
class Client {
 public:
  explicit Client(Options opts = {});

  // Sends one request under `ctx`: its deadline is the total time limit and
  // its cancellation ends the transfer. Any status is an answer; a failure
  // is an error naming the method and the address, keeping the context's
  // error when that ended the request (and a BodyFailure once the answer's
  // head had arrived). With FollowRedirect, the answer is the last hop's.
  Result<Response> Do(const Context& ctx, const Request& req) const;

 private:
  // One request to `target`, which the caller has not yet admitted.
  Result<Response> send(const Context& ctx, const Request& req, const URL& target) const;
  Options opts_;
};

}  // namespace tavro::http
