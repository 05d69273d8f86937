/*
 * Runs a real HTTP server on a loopback port for tests, answering GET and POST from a table of
 * routes. The constructor binds, starts the accept loop on its own thread and returns once it is
 * running. Each request is recorded, then matched on method and path; an unmatched one gets a 404.
 * A reply may also stall before its head or halfway through its body, and stays stalled until the
 * destructor releases it. One mutex guards the routes, the record and the stop flag, since
 * requests are served on other threads.
 */
#include "support/http/fake_http.hpp"

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tavro::test {

struct FakeHTTP::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mu;
  std::condition_variable released;
  bool stopping = false;
  std::map<std::string, Handler> routes;  // "METHOD path"
  std::vector<Request> seen;

  void waitForRelease() {
    std::unique_lock lock(mu);
    released.wait(lock, [this] { return stopping; });
  }

  void serve(const httplib::Request& in, httplib::Response& out) {
    Request r;
    r.method = in.method;
    r.path = in.path;
    r.body = in.body;
    for (const auto& [k, v] : in.headers) {
      std::string name = k;
      // The cast matters because tolower is undefined for negative char values. Of headers
      // repeated under one name, the last one visited wins.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.headers[name] = v;
    }
    // Handlers answer a Range request themselves (or ignore it, as a server
    // may); the library would otherwise cut whatever they reply.
    const_cast<httplib::Request&>(in).ranges.clear();
    // Copied under the lock but called after it, so a handler may itself call On or Requests
    // without deadlock.
    Handler h;
    {
      std::lock_guard lock(mu);
      seen.push_back(r);
      auto it = routes.find(r.method + " " + r.path);
      if (it != routes.end()) h = it->second;
    }
    Reply reply = h ? h(r) : Reply{404, "404 page not found\n"};
    if (reply.hang == Hang::beforeHead) {
      waitForRelease();
      return;
    }
    out.status = reply.status;
    for (const auto& [k, v] : reply.headers) out.set_header(k, v);
    if (reply.hang == Hang::inBody) {
      // Shared because the provider runs after this function has returned. A 10-byte body is
      // announced as 10, sends 5, then waits; returning false ends it there.
      auto body = std::make_shared<std::string>(std::move(reply.body));
      out.set_content_provider(body->size(), "application/json",
                               [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset == 0) return sink.write(body->data(), body->size() / 2);
                                 waitForRelease();
                                 return false;
                               });
      return;
    }
    out.set_content(reply.body, "application/json");
  }
};

FakeHTTP::FakeHTTP() : impl_(std::make_unique<Impl>()) {
  auto serve = [this](const httplib::Request& in, httplib::Response& out) { impl_->serve(in, out); };
  impl_->server.Get(".*", serve);
  impl_->server.Post(".*", serve);
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  EXPECT_GT(impl_->port, 0) << "the fake server could not bind";
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // stop() is ignored until the accept loop runs, so wait for it here.
  while (!impl_->server.is_running()) std::this_thread::yield();
}

FakeHTTP::~FakeHTTP() {
  {
    // The flag must be set before the join, or a stalled reply would keep the server thread from
    // finishing.
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
  }
  impl_->released.notify_all();
  impl_->server.stop();
  impl_->thread.join();
}

void FakeHTTP::On(const std::string& method, const std::string& path, Reply reply) {
  On(method, path, [reply](const Request&) { return reply; });
}

void FakeHTTP::On(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(impl_->mu);
  // A second call for the same method and path replaces the first.
  impl_->routes[method + " " + path] = std::move(handler);
}

int FakeHTTP::Port() const { return impl_->port; }

std::string FakeHTTP::URL() const { return fmt::format("http://127.0.0.1:{}", impl_->port); }

std::vector<FakeHTTP::Request> FakeHTTP::Requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->seen;
}

}  // namespace tavro::test
