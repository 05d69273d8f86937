#include "vaultkit/ollama/ollama.hpp"

#include <gtest/gtest.h>

#include "support/http/fake_http.hpp"

namespace tavro::ollama {
namespace {

using namespace std::chrono_literals;
using test::FakeHTTP;

TEST(Endpoint, OnlyThisMachine) {
  for (const char* ok : {"http://localhost:11434", "HTTP://LOCALHOST:11434/", "https://[::1]:8443",
                         "http://127.0.0.1:11434/ollama/"}) {
    auto u = RequireLocalhostEndpoint(ok);
    EXPECT_TRUE(u) << ok << ": " << (u ? "" : u.error().Message());
  }
  const std::string notLocal = " is not localhost; Tavro never sends document text off the machine";
  for (const auto& [in, want] : std::vector<std::pair<std::string, std::string>>{
           {"http://0.0.0.0:11434", "ollama: endpoint \"http://0.0.0.0:11434\"" + notLocal},
           {"http://127.0.0.2:11434", "ollama: endpoint \"http://127.0.0.2:11434\"" + notLocal},
           {"https://192.168.1.20", "ollama: endpoint \"https://192.168.1.20\"" + notLocal},
           {"http://127.0.0.1.:11434", "ollama: endpoint \"http://127.0.0.1.:11434\"" + notLocal},
           {"ftp://127.0.0.1/", "ollama: endpoint \"ftp://127.0.0.1/\" must be http or https"},
           {"localhost:11434", "ollama: endpoint \"localhost:11434\" must be http or https"},
           {"127.0.0.1:11434",
            "ollama: invalid endpoint \"127.0.0.1:11434\": unsupported number of slashes following scheme"},
           {"http://ollama@127.0.0.1:11434",
            "ollama: endpoint \"http://ollama@127.0.0.1:11434\" carries user information; give a plain loopback "
            "address"},
           {"http://127.0.0.1:11434\\@example.com",
            "ollama: endpoint \"http://127.0.0.1:11434\\\\@example.com\" contains a backslash; give a plain "
            "loopback address"},
       }) {
    auto u = RequireLocalhostEndpoint(in);
    ASSERT_FALSE(u) << in;
    EXPECT_EQ(u.error().Message(), want);
  }
  auto empty = BaseURL(" \t", "ollama: no endpoint configured");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message(), "ollama: no endpoint configured");
  EXPECT_TRUE(BaseURL("  http://localhost:11434 \n", "x"));
}

TEST(Endpoint, PathsGoBeneathTheBase) {
  for (const auto& [base, want] : std::vector<std::pair<std::string, std::string>>{
           {"http://localhost:11434", "http://localhost:11434/api/tags"},
           {"http://localhost:11434/", "http://localhost:11434/api/tags"},
           {"http://localhost:11434/ollama", "http://localhost:11434/ollama/api/tags"},
           {"http://localhost:11434/ollama/", "http://localhost:11434/ollama/api/tags"},
       }) {
    auto b = BaseURL(base, "x");
    ASSERT_TRUE(b) << base;
    auto u = At(*b, kTagsPath);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->String(), want);
  }
}

TEST(Client, RefusesAnyOtherHostBeforeConnecting) {
  // Linux delivers a connection to 0.0.0.0 to this machine, so the fake would
  // see it if the check were skipped.
  FakeHTTP fake;
  const std::string port = std::to_string(fake.Port());
  for (const std::string& url : {"http://0.0.0.0:" + port + "/api/tags", "http://me@127.0.0.1:" + port + "/api/tags",
                                 "ftp://127.0.0.1:" + port + "/api/tags"}) {
    auto parsed = http::URL::Parse(url);
    ASSERT_TRUE(parsed) << url;
    auto r = Send(Context(), "GET", *parsed, "", 100);
    EXPECT_FALSE(r) << url;
  }
  EXPECT_EQ(fake.Count(), 0u);
}

TEST(Generate, AnswersAndTheirErrors) {
  FakeHTTP fake;
  auto base = BaseURL(fake.URL() + "/", "x");
  ASSERT_TRUE(base);
  auto generate = [&](FakeHTTP::Reply reply, std::chrono::milliseconds limit = 10s, uint64_t cap = 1 << 20) {
    fake.On("POST", "/api/generate", reply);
    return Generate(Context().WithTimeout(limit), *base, "http://configured", R"({"model":"m"})", cap);
  };

  auto ok = generate({200, R"({"model":"m","response":" text\n","done":true,"context":[1,2]})"});
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(*ok, " text\n");
  auto sent = fake.Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].path, "/api/generate");
  EXPECT_EQ(sent[0].headers["content-type"], "application/json");
  EXPECT_EQ(sent[0].body, R"({"model":"m"})");

  const std::string where = "POST \"" + fake.URL() + "/api/generate\"";
  struct Case {
    FakeHTTP::Reply reply;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {{301, "", {{"Location", "http://elsewhere.example/api/generate"}}},
            "ollama: http://configured redirected to \"http://elsewhere.example/api/generate\"; refusing to resend "
            "document text to another host"},
           {{307, "gone"}, "ollama: http://configured redirected to \"\"; refusing to resend document text to another host"},
           {{404, "\n  model \"m\" not found\ntry pulling it\n"}, "ollama: 404 Not Found: model \"m\" not found"},
           {{500, ""}, "ollama: 500 Internal Server Error: "},
           {{200, R"({"response":5})"}, "ollama: decoding response: field \"response\" is not a string"},
           {{200, R"({"response":"x","done":"yes"})"}, "ollama: decoding response: field \"done\" is not a bool"},
           {{200, R"([1])"}, "ollama: decoding response: cannot decode array into a generate answer"},
       }) {
    auto r = generate(c.reply);
    ASSERT_FALSE(r) << c.want;
    EXPECT_EQ(r.error().Message(), c.want);
  }
  // Exactly one POST per generation: a redirect is not followed.
  EXPECT_EQ(fake.Count(), 8u);

  // Cut at the cap, the answer no longer decodes.
  auto cut = generate({200, R"({"response":")" + std::string(2000, 'x') + "\"}"}, 10s, 1000);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().Message().starts_with("ollama: decoding response: ")) << cut.error().Message();

  auto silent = generate({.hang = FakeHTTP::Hang::beforeHead}, 200ms);
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().Message(), "ollama: " + where + ": context deadline exceeded");
  EXPECT_TRUE(silent.error().Is(ErrDeadlineExceeded));
  auto stalls = generate({200, std::string(1000, ' '), {}, FakeHTTP::Hang::inBody}, 200ms);
  ASSERT_FALSE(stalls);
  EXPECT_EQ(stalls.error().Message(), "ollama: reading response: " + where + ": context deadline exceeded");
}

TEST(ProbeCache, AnswersLastFiveSeconds) {
  auto t = std::chrono::steady_clock::time_point(1h);
  Now now = [&t] { return t; };
  int probes = 0;
  auto probe = [&probes] { return ProbeCache::Answer{++probes % 2 == 0, "probe " + std::to_string(probes), ""}; };

  ProbeCache cache;
  EXPECT_EQ(cache.Get(now, probe).why, "probe 1");
  t += 4999ms;
  EXPECT_EQ(cache.Get(now, probe).why, "probe 1");  // a no is kept too
  t += 1ms;
  ProbeCache::Answer second = cache.Get(now, probe);
  EXPECT_EQ(second.why, "probe 2");
  EXPECT_TRUE(second.ok);
  t += 1s;
  EXPECT_TRUE(cache.Get(now, probe).ok);  // and so is a yes
  EXPECT_EQ(probes, 2);

  ProbeCache copy = cache;
  EXPECT_EQ(copy.Get(now, probe).why, "probe 3");
}

}  // namespace
}  // namespace tavro::ollama
