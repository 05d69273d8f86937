// An HTTP server for tests: listens on 127.0.0.1 at a free port, answers
// from a table, and records every request it was sent.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavro::test {

class FakeHTTP {
 public:
  struct Request {
    std::string method;
    std::string path;  // as sent: a proxied request carries the whole address
    std::string body;
    std::map<std::string, std::string> headers;  // names lower-cased
  };
  enum class Hang {
    no,
    beforeHead,  // never answers
    inBody,      // sends the head and the first half of the body, then waits
  };
  struct Reply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    Hang hang = Hang::no;
  };
  using Handler = std::function<Reply(const Request&)>;

  // Listening before it returns.
  FakeHTTP();
  // Releases hanging answers and stops.
  ~FakeHTTP();
  FakeHTTP(const FakeHTTP&) = delete;
  FakeHTTP& operator=(const FakeHTTP&) = delete;

  // Answers `method` on `path` with `reply`; anything else gets 404.
  void On(const std::string& method, const std::string& path, Reply reply);
  void On(const std::string& method, const std::string& path, Handler handler);

  int Port() const;
  // "http://127.0.0.1:<port>"
  std::string URL() const;
  std::vector<Request> Requests() const;
  size_t Count() const { return Requests().size(); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavro::test
