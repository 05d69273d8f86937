// A small HTTP client on libcurl. An address is parsed once, checked by the
// client's host policy, and that same parsed handle is what the transfer
// uses, so what was checked is what is reached. Redirects are never
// followed, every body read has a cap, and a request ends with its context.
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
  // "/" at least.
  std::string Path() const;
  bool HasUserInfo() const;
  std::string String() const;
  // A copy whose path is `path`.
  Result<URL> WithPath(std::string_view path) const;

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
};

struct Request {
  std::string Method = "GET";  // "GET" or "POST"
  URL Target;
  std::string Body;  // sent with POST
  std::vector<std::string> Headers;  // "Name: value"
  // The most of the answer's body kept; the transfer stops there and the
  // response is marked Truncated.
  uint64_t MaxBody = 64ull << 20;
};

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

// Attached to the error of a request whose answer began but whose body could
// not be read to the end; find it with `err.As<http::BodyFailure>()`.
struct BodyFailure : ErrorDetail {};

// Safe to share between threads: every request runs on its own handle.
class Client {
 public:
  explicit Client(Options opts = {});

  // Sends one request under `ctx`: its deadline is the total time limit and
  // its cancellation ends the transfer. Any status is an answer; a failure
  // is an error naming the method and the address, keeping the context's
  // error when that ended the request (and a BodyFailure once the answer's
  // head had arrived).
  Result<Response> Do(const Context& ctx, const Request& req) const;

 private:
  Options opts_;
};

}  // namespace tavro::http
