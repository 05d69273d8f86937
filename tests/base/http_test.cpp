#include "base/http.hpp"

#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "support/http/fake_http.hpp"

namespace tavro::http {
namespace {

using namespace std::chrono_literals;
using test::FakeHTTP;

URL Parsed(const std::string& text) {
  auto u = URL::Parse(text);
  EXPECT_TRUE(u) << text << ": " << (u ? "" : u.error().Message());
  return u ? *u : URL();
}

Request Get(const std::string& url) {
  Request r;
  r.Target = Parsed(url);
  return r;
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  void Set(const std::string& name, std::optional<std::string> value) {
    if (!old_.contains(name)) {
      const char* v = std::getenv(name.c_str());
      old_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, v] : old_) {
      if (v) {
        ::setenv(name.c_str(), v->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> old_;
};

TEST(URL, PartsAsTheTransferSeesThem) {
  struct Case {
    std::string in, scheme, host, path;
    bool userinfo;
  };
  for (const Case& c : std::vector<Case>{
           {"http://localhost:11434", "http", "localhost", "/", false},
           {"HTTP://LOCALHOST:11434/x/", "http", "localhost", "/x/", false},
           {"https://[::1]:8443/", "https", "::1", "/", false},
           // The parser's own reading of odd forms is what is connected to.
           {"http://127.1:5/", "http", "127.0.0.1", "/", false},
           {"http://127.0.0.1:1\\@example.com/", "http", "example.com", "/", true},
           {"http://user:pw@127.0.0.1/", "http", "127.0.0.1", "/", true},
       }) {
    URL u = Parsed(c.in);
    EXPECT_EQ(u.Scheme(), c.scheme) << c.in;
    EXPECT_EQ(u.Host(), c.host) << c.in;
    EXPECT_EQ(u.Path(), c.path) << c.in;
    EXPECT_EQ(u.HasUserInfo(), c.userinfo) << c.in;
  }
  for (const auto& [in, want] : std::vector<std::pair<std::string, std::string>>{
           {"not a url", "bad scheme"},
           {"http://:5/", "no host part in the URL"},
           {std::string("http://127.0.0.1\0.example.com/", 30), "address contains a NUL byte"},
       }) {
    auto u = URL::Parse(in);
    ASSERT_FALSE(u) << in;
    EXPECT_EQ(u.error().Message(), want);
  }
  auto moved = Parsed("http://127.0.0.1:1/base/?q=1").WithPath("/base/api/tags");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->String(), "http://127.0.0.1:1/base/api/tags?q=1");
}

TEST(Client, PostsTheBodyAndReadsTheAnswer) {
  FakeHTTP fake;
  fake.On("POST", "/api/generate",
          FakeHTTP::Reply{201, "made\nmore", {{"X-Thing", "yes"}, {"Location", "/there"}}});
  Request req = Get(fake.URL() + "/api/generate");
  req.Method = "POST";
  req.Body = R"({"a":1})";
  req.Headers = {"Content-Type: application/json"};
  auto r = Client().Do(Context(), req);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->StatusCode, 201);
  EXPECT_EQ(r->Status, "201 Created");
  EXPECT_EQ(r->Body, "made\nmore");
  EXPECT_FALSE(r->Truncated);
  EXPECT_EQ(r->Header("x-thing"), "yes");
  EXPECT_EQ(r->Header("LOCATION"), "/there");
  EXPECT_EQ(r->Header("missing"), "");

  auto seen = fake.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, R"({"a":1})");
  EXPECT_EQ(seen[0].headers["content-type"], "application/json");
  EXPECT_FALSE(seen[0].headers.contains("expect"));

  auto missing = Client().Do(Context(), Get(fake.URL() + "/nothing"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->Status, "404 Not Found");
}

TEST(Client, RedirectsAreAnswersNotFollowed) {
  FakeHTTP fake;
  fake.On("GET", "/old", FakeHTTP::Reply{301, "", {{"Location", fake.URL() + "/new"}}});
  fake.On("GET", "/new", FakeHTTP::Reply{200, "moved here"});
  auto r = Client().Do(Context(), Get(fake.URL() + "/old"));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Status, "301 Moved Permanently");
  EXPECT_EQ(r->Header("Location"), fake.URL() + "/new");
  EXPECT_EQ(fake.Count(), 1u);
}

TEST(Client, BodiesAreCutAtTheCap) {
  FakeHTTP fake;
  fake.On("GET", "/big", FakeHTTP::Reply{200, std::string(4 << 20, 'x')});
  Request req = Get(fake.URL() + "/big");
  req.MaxBody = 1000;
  auto r = Client().Do(Context(), req);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->StatusCode, 200);
  EXPECT_TRUE(r->Truncated);
  EXPECT_EQ(r->Body, std::string(1000, 'x'));

  req.MaxBody = 4 << 20;
  r = Client().Do(Context(), req);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->Truncated);
  EXPECT_EQ(r->Body.size(), 4u << 20);
}

TEST(Client, PolicyRefusesBeforeConnecting) {
  FakeHTTP fake;
  Options o;
  o.Admit = [](const URL& u) -> Status { return Failf("refused {}", u.Host()); };
  auto r = Client(o).Do(Context(), Get(fake.URL() + "/"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "refused 127.0.0.1");
  EXPECT_EQ(fake.Count(), 0u);
}

TEST(Client, ProxyVariablesApplyOnlyWhenChosen) {
  FakeHTTP target, proxy;
  target.On("GET", "/x", FakeHTTP::Reply{200, "direct"});
  proxy.On("GET", target.URL() + "/x", FakeHTTP::Reply{200, "proxied"});
  ScopedEnv env;
  for (const char* name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "https_proxy"}) {
    env.Set(name, proxy.URL());
  }
  env.Set("no_proxy", std::nullopt);
  env.Set("NO_PROXY", std::nullopt);

  auto direct = Client().Do(Context(), Get(target.URL() + "/x"));
  ASSERT_TRUE(direct) << direct.error().Message();
  EXPECT_EQ(direct->Body, "direct");
  EXPECT_EQ(proxy.Count(), 0u);

  // The same environment does reach the proxy when a caller opts in.
  Options o;
  o.UseProxy = true;
  auto viaProxy = Client(o).Do(Context(), Get(target.URL() + "/x"));
  ASSERT_TRUE(viaProxy) << viaProxy.error().Message();
  EXPECT_EQ(viaProxy->Body, "proxied");
  EXPECT_EQ(proxy.Count(), 1u);
  EXPECT_EQ(target.Count(), 1u);
}

TEST(Client, ContextEndsTheRequest) {
  FakeHTTP fake;
  fake.On("GET", "/silent", FakeHTTP::Reply{.hang = FakeHTTP::Hang::beforeHead});
  fake.On("GET", "/stalls", FakeHTTP::Reply{200, std::string(1000, 'x'), {}, FakeHTTP::Hang::inBody});

  auto silent = Client().Do(Context().WithTimeout(200ms), Get(fake.URL() + "/silent"));
  ASSERT_FALSE(silent);
  EXPECT_TRUE(silent.error().Is(ErrDeadlineExceeded));
  EXPECT_EQ(silent.error().Message(), "GET \"" + fake.URL() + "/silent\": context deadline exceeded");
  EXPECT_EQ(silent.error().As<BodyFailure>(), nullptr);

  auto stalls = Client().Do(Context().WithTimeout(200ms), Get(fake.URL() + "/stalls"));
  ASSERT_FALSE(stalls);
  EXPECT_TRUE(stalls.error().Is(ErrDeadlineExceeded));
  EXPECT_NE(stalls.error().As<BodyFailure>(), nullptr);

  // Canceled while waiting for the answer: the server cancels as it receives.
  Context ctx;
  fake.On("GET", "/cancel", [&ctx](const FakeHTTP::Request&) {
    ctx.Cancel();
    return FakeHTTP::Reply{.hang = FakeHTTP::Hang::beforeHead};
  });
  auto canceled = Client().Do(ctx, Get(fake.URL() + "/cancel"));
  ASSERT_FALSE(canceled);
  EXPECT_TRUE(canceled.error().Is(ErrCanceled));

  // Already over: nothing is sent.
  const size_t before = fake.Count();
  EXPECT_TRUE(Client().Do(ctx, Get(fake.URL() + "/silent")).error().Is(ErrCanceled));
  EXPECT_EQ(fake.Count(), before);
}

TEST(Client, StreamsTheBodyToTheCaller) {
  FakeHTTP fake;
  std::string big(100000, 'x');
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  fake.On("GET", "/big", FakeHTTP::Reply{206, big, {{"Content-Range", "bytes 0-99999/100000"}}});

  Request req = Get(fake.URL() + "/big");
  std::vector<std::string> events;
  std::string got;
  req.OnHead = [&](const Response& head) -> Status {
    events.push_back(head.Status + " " + head.Header("content-range"));
    return {};
  };
  req.OnBody = [&](std::string_view chunk) -> Status {
    if (got.empty()) events.push_back("body");
    got.append(chunk);
    return {};
  };
  auto r = Client().Do(Context(), req);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(events, (std::vector<std::string>{"206 Partial Content bytes 0-99999/100000", "body"}));
  EXPECT_EQ(got, big);
  EXPECT_EQ(r->Body, "");
  EXPECT_FALSE(r->Truncated);

  // The cap holds for a stream too, and a sink may stop early on its own.
  got.clear();
  req.MaxBody = 1000;
  r = Client().Do(Context(), req);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->Truncated);
  EXPECT_EQ(got, big.substr(0, 1000));

  req.MaxBody = 1 << 20;
  got.clear();
  req.OnBody = [&](std::string_view chunk) -> Status {
    got.append(chunk);
    return Fail(Error(ErrEnough));
  };
  r = Client().Do(Context(), req);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_TRUE(r->Truncated);
  EXPECT_LT(got.size(), big.size());

  // The caller's own errors come back as they are.
  req.OnBody = [](std::string_view) -> Status { return Failf("disk full"); };
  r = Client().Do(Context(), req);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "disk full");
  EXPECT_EQ(r.error().As<BodyFailure>(), nullptr);

  bool bodySeen = false;
  req.OnHead = [](const Response&) -> Status { return Failf("cannot open"); };
  req.OnBody = [&](std::string_view) -> Status {
    bodySeen = true;
    return {};
  };
  r = Client().Do(Context(), req);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "cannot open");
  EXPECT_FALSE(bodySeen);
}

TEST(Client, RedirectsFollowedByHandAreCheckedHopByHop) {
  FakeHTTP fake, other;
  fake.On("GET", "/a", FakeHTTP::Reply{302, "moved", {{"Location", "/b?x=1"}}});
  fake.On("GET", "/b", FakeHTTP::Reply{307, "", {{"Location", other.URL() + "/c"}}});
  other.On("GET", "/c", FakeHTTP::Reply{200, "end"});

  Request req = Get(fake.URL() + "/a");
  req.Headers = {"Range: bytes=5-"};
  std::vector<std::pair<std::string, int>> hops;
  req.FollowRedirect = [&hops](const URL& next, int requests) -> Status {
    hops.emplace_back(next.String(), requests);
    return {};
  };
  int heads = 0;
  std::string got;
  req.OnHead = [&heads](const Response& head) -> Status {
    EXPECT_EQ(head.StatusCode, 200);
    ++heads;
    return {};
  };
  req.OnBody = [&got](std::string_view chunk) -> Status {
    got.append(chunk);
    return {};
  };
  auto r = Client().Do(Context(), req);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->StatusCode, 200);
  EXPECT_EQ(got, "end");
  EXPECT_EQ(heads, 1);
  EXPECT_EQ(hops, (std::vector<std::pair<std::string, int>>{{fake.URL() + "/b?x=1", 1}, {other.URL() + "/c", 2}}));
  ASSERT_EQ(other.Count(), 1u);
  EXPECT_EQ(other.Requests()[0].headers["range"], "bytes=5-");

  // A hop the check refuses is never reached.
  req.FollowRedirect = [](const URL& next, int) -> Status {
    if (next.Path() == "/c") return Failf("not there");
    return {};
  };
  r = Client().Do(Context(), req);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "not there");
  EXPECT_EQ(other.Count(), 1u);

  // The client's own policy judges every hop as well.
  Options o;
  o.Admit = [&fake](const URL& u) -> Status {
    if (u.String().starts_with(fake.URL())) return {};
    return Failf("refused {}", u.Path());
  };
  req.FollowRedirect = [](const URL&, int) -> Status { return {}; };
  r = Client(o).Do(Context(), req);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "refused /c");
  EXPECT_EQ(other.Count(), 1u);

  // Without the check a redirect stays an answer.
  r = Client().Do(Context(), Get(fake.URL() + "/a"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->StatusCode, 302);
  EXPECT_EQ(r->Body, "moved");
}

TEST(Client, HeaderTimeout) {
  FakeHTTP fake;
  fake.On("GET", "/silent", FakeHTTP::Reply{.hang = FakeHTTP::Hang::beforeHead});
  Options o;
  o.HeaderTimeout = 100ms;
  auto r = Client(o).Do(Context(), Get(fake.URL() + "/silent"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "GET \"" + fake.URL() + "/silent\": timeout awaiting response headers");
}

TEST(URL, ResolvesRedirectTargetsAndHidesPasswords) {
  URL base = Parsed("https://hub.example/a/b/c?q=1");
  for (const auto& [ref, want] : std::vector<std::pair<std::string, std::string>>{
           {"/x/y", "https://hub.example/x/y"},
           {"d", "https://hub.example/a/b/d"},
           {"../e", "https://hub.example/a/e"},
           {"//cdn.example/f", "https://cdn.example/f"},
           {"http://other.example:8080/g", "http://other.example:8080/g"},
       }) {
    auto u = base.Resolve(ref);
    ASSERT_TRUE(u) << ref;
    EXPECT_EQ(u->String(), want) << ref;
  }
  EXPECT_EQ(Parsed("https://u:secret@hub.example/x").Redacted(), "https://u:xxxxx@hub.example/x");
  EXPECT_EQ(Parsed("https://hub.example:8443/x").Redacted(), "https://hub.example:8443/x");
  EXPECT_EQ(Parsed("https://hub.example:8443/x").Port(), "8443");
  EXPECT_EQ(Parsed("https://hub.example/x").Port(), "");
}

TEST(Client, NobodyListening) {
  std::string url;
  {
    FakeHTTP gone;
    url = gone.URL() + "/";
  }
  auto r = Client().Do(Context(), Get(url));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Message().starts_with("GET \"" + url + "\": ")) << r.error().Message();
  EXPECT_FALSE(r.error().Is(ErrDeadlineExceeded));
}

TEST(Client, LibcurlTextsKeepTheCaseOfNamesAndAcronyms) {
  // A plain-HTTP server answering a TLS client: libcurl's text begins with
  // its TLS library's name ("OpenSSL/3...: ... SSL routines ...").
  FakeHTTP plain;
  plain.On("GET", "/", FakeHTTP::Reply{200, "plain"});
  std::string url = plain.URL() + "/";
  url.replace(0, 4, "https");
  auto r = Client().Do(Context(), Get(url));
  ASSERT_FALSE(r);
  const std::string prefix = "GET \"" + url + "\": ";
  ASSERT_TRUE(r.error().Message().starts_with(prefix)) << r.error().Message();
  const std::string why = r.error().Message().substr(prefix.size());
  ASSERT_GE(why.size(), 2u);
  EXPECT_FALSE(std::islower(static_cast<unsigned char>(why[0])) && std::isupper(static_cast<unsigned char>(why[1])))
      << why;
}

}  // namespace
}  // namespace tavro::http
