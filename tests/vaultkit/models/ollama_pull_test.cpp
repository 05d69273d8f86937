// The pull delegated to a local Ollama daemon (a fake one on 127.0.0.1).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/strings.hpp"
#include "support/http/fake_http.hpp"
#include "vaultkit/models/models.hpp"

namespace tavro::models {
namespace {

using test::FakeHTTP;
using ::testing::ElementsAre;

TEST(RequireLocalhost, OnlyADaemonOnThisMachine) {
  for (const auto& [in, want] : std::vector<std::pair<std::string, std::string>>{
           {"http://127.0.0.1:11434", "http://127.0.0.1:11434"},
           {" http://localhost:11434/ ", "http://localhost:11434"},
           {"https://[::1]:8443/base/", "https://[::1]:8443/base"},
       }) {
    auto b = RequireLocalhost(in);
    ASSERT_TRUE(b) << in << ": " << b.error().Message();
    EXPECT_EQ(*b, want);
  }
  const std::string elsewhere = " is not localhost; Tavro delegates ollama pulls only to a daemon on this machine";
  for (const auto& [in, want] : std::vector<std::pair<std::string, std::string>>{
           {" ", "models: no ollama endpoint configured"},
           {"http://192.168.1.20:11434", R"(models: ollama endpoint "http://192.168.1.20:11434")" + elsewhere},
           {"http://0.0.0.0:11434", R"(models: ollama endpoint "http://0.0.0.0:11434")" + elsewhere},
           {"ftp://localhost/", R"(models: ollama endpoint "ftp://localhost/" must be http or https)"},
           {"localhost:11434", R"(models: ollama endpoint "localhost:11434" must be http or https)"},
           {"http://me@localhost:11434",
            R"(models: ollama endpoint "http://me@localhost:11434" carries user information; )"
            "give a plain loopback address"},
           {"http://127.0.0.1:1\\@example.com",
            R"(models: invalid ollama endpoint "http://127.0.0.1:1\\@example.com": contains a backslash)"},
           {"http://:11434", R"(models: invalid ollama endpoint "http://:11434": no host part in the URL)"},
       }) {
    auto b = RequireLocalhost(in);
    ASSERT_FALSE(b) << in;
    EXPECT_EQ(b.error().Message(), want);
  }
}

std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(OllamaPull, RelaysEachNewStatusUntilSuccess) {
  FakeHTTP daemon;
  daemon.On("POST", "/api/pull",
            FakeHTTP::Reply{200, Lines({R"({"status":"pulling manifest"})",
                                        R"({"status":"pulling 6a0746a1ec1a","total":100,"completed":10})",
                                        R"({"status":"pulling 6a0746a1ec1a","total":100,"completed":90})",
                                        "not json", R"({"status":7})", "", R"({"status":"verifying sha256 digest"})",
                                        R"({"status":"success"})"})});
  std::vector<std::string> notes, statuses;
  OllamaPuller p{.Endpoint = daemon.URL() + "/", .LogLine = [&](std::string_view l) { notes.emplace_back(l); }};
  auto ok = p.Pull(Context(), "qwen2.5:3b", [&](std::string_view s) { statuses.emplace_back(s); });
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_THAT(notes, ElementsAre(OllamaLicenseNote("qwen2.5:3b")));
  EXPECT_THAT(statuses, ElementsAre("pulling manifest", "pulling 6a0746a1ec1a", "verifying sha256 digest", "success"));
  ASSERT_EQ(daemon.Count(), 1u);
  EXPECT_EQ(daemon.Requests()[0].path, "/api/pull");
  EXPECT_EQ(daemon.Requests()[0].body, R"({"model":"qwen2.5:3b","stream":true})");
  EXPECT_EQ(daemon.Requests()[0].headers["content-type"], "application/json");

  // Without a log, the note is the first progress line.
  statuses.clear();
  ASSERT_TRUE(OllamaPuller{.Endpoint = daemon.URL()}.Pull(Context(), "m", [&](std::string_view s) {
    statuses.emplace_back(s);
  }));
  EXPECT_EQ(statuses.front(), OllamaLicenseNote("m"));
}

TEST(OllamaPull, FailsUnlessTheDaemonFinished) {
  std::string huge;
  while (huge.size() <= (64u << 20)) huge += R"({"status":"downloading"})" + std::string(4000, ' ') + "\n";
  struct Case {
    std::string name;
    FakeHTTP::Reply answer;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"no status at all", {200, Lines({"{}", "garbage"})},
            "models: ollama: the daemon reported no status; the pull may not have started"},
           {"ended early", {200, Lines({R"({"status":"pulling manifest"})", R"({"status":"downloading"})"})},
            R"(models: ollama: the pull did not finish (the daemon's last status was "downloading"))"},
           {"an error after progress",
            {200, Lines({R"({"status":"pulling manifest"})", R"({"error":"pull model manifest: file does not exist"})",
                         R"({"status":"success"})"})},
            "models: ollama: pull model manifest: file does not exist"},
           {"not found", {404, "{\"error\":\"model \\\"nope\\\" not found\"}\nsecond line\n"},
            R"(models: ollama: 404 Not Found: {"error":"model \"nope\" not found"})"},
           {"a line past 1 MiB", {200, R"({"status":")" + std::string(1 << 20, 'x') + "\"}\n"},
            "models: ollama: reading response: a progress line is longer than 1048576 bytes"},
           {"a stream past 64 MiB", {200, huge + R"({"status":"success"})" + "\n"},
            "models: ollama: reading response: the answer passed 67108864 bytes; the pull did not finish"},
       }) {
    SCOPED_TRACE(c.name);
    FakeHTTP daemon;
    daemon.On("POST", "/api/pull", c.answer);
    auto ok = OllamaPuller{.Endpoint = daemon.URL()}.Pull(Context(), "nope", nullptr);
    ASSERT_FALSE(ok);
    EXPECT_EQ(ok.error().Message(), c.error);
  }
}

TEST(OllamaPull, RefusedBeforeAnyRequest) {
  FakeHTTP daemon;
  std::vector<std::string> said;
  auto log = [&](std::string_view l) { said.emplace_back(l); };
  // The endpoint is judged before the model name.
  auto far = OllamaPuller{.Endpoint = "http://10.0.0.5:11434", .LogLine = log}.Pull(Context(), "", nullptr);
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error().Message(),
            R"(models: ollama endpoint "http://10.0.0.5:11434" is not localhost; )"
            "Tavro delegates ollama pulls only to a daemon on this machine");
  auto unnamed = OllamaPuller{.Endpoint = daemon.URL(), .LogLine = log}.Pull(Context(), " \t", nullptr);
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(unnamed.error().Message(), "models: no ollama model named");
  EXPECT_TRUE(said.empty());
  EXPECT_EQ(daemon.Count(), 0u);

  std::string gone;
  {
    FakeHTTP stopped;
    gone = stopped.URL();
  }
  auto down = OllamaPuller{.Endpoint = gone}.Pull(Context(), "m", nullptr);
  ASSERT_FALSE(down);
  EXPECT_THAT(down.error().Message(), ::testing::StartsWith("models: ollama: POST \"" + gone + "/api/pull\": "));
  EXPECT_THAT(down.error().Message(), ::testing::EndsWith(" (is `ollama serve` running?)"));
}

TEST(OllamaLicenseNote, PointsToTheLibraryOrThePublisher) {
  auto lines = str::Split(OllamaLicenseNote("qwen2.5:3b"), "\n");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Model: qwen2.5:3b (pulled by your local Ollama daemon, not by Tavro)");
  EXPECT_TRUE(lines[1].starts_with("License: "));
  EXPECT_EQ(lines[3], "  Read the terms at https://ollama.com/library/qwen2.5");
  EXPECT_TRUE(lines[4].starts_with("This note is informational."));
  EXPECT_EQ(str::Split(OllamaLicenseNote(" llama3 "), "\n")[3],
            "  Read the terms at https://ollama.com/library/llama3");
  EXPECT_EQ(str::Split(OllamaLicenseNote(" llama3 "), "\n")[0],
            "Model:  llama3  (pulled by your local Ollama daemon, not by Tavro)");
  for (const char* elsewhere : {"hf.co/org/model:Q4", ":latest"}) {
    EXPECT_EQ(str::Split(OllamaLicenseNote(elsewhere), "\n")[3],
              "  consult the model's publisher for its license terms")
        << elsewhere;
  }
}

}  // namespace
}  // namespace tavro::models
