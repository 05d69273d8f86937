// `tavro model pull` as a person or the app runs it: the Ollama road against
// a fake daemon on 127.0.0.1, and the hub road as far as it goes without the
// network (argument errors, and a model that is already in the store).

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/http/fake_http.hpp"
#include "support/support.hpp"
#include "vaultkit/models/models.hpp"

namespace tavro {
namespace {

using nlohmann::json;
using test::FakeHTTP;
using test::RunResult;
using ::testing::HasSubstr;

const std::string kDefaultRepo = "mlx-community/Qwen2.5-3B-Instruct-4bit";

std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

class ModelPull : public ::testing::Test {
 protected:
  RunResult Tavro(std::vector<std::string> args, std::map<std::string, std::string> env = {}) const {
    test::RunOptions o;
    o.root = dir_.Sub("world");
    o.workDir = dir_.Path();
    o.env = std::move(env);
    return test::RunTavro(args, o);
  }
  void Vault(const std::string& classify) {
    test::WriteFile(dir_.Sub("vault/vault.yaml"), "version: 1\nvault_root: " + dir_.Sub("vault") + "\n" + classify);
  }
  std::string Store() const { return dir_.Sub("world/home/.local/share/tavro/models"); }

  test::TempDir dir_;
};

TEST_F(ModelPull, ArgumentsAndEngines) {
  RunResult help = Tavro({"model"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_THAT(help.out, HasSubstr("Manage on-device model weights"));
  EXPECT_THAT(help.out, HasSubstr("pull"));

  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           {{"model", "pull", "a", "b"}, 2, "accepts at most 1 arg(s), received 2"},
           {{"model", "pull", "--engine", "Ollama"}, 1, R"(--engine must be "mlx" or "ollama", got "Ollama")"},
           {{"model", "pull", "--engine", "mlx", "a"}, 1, R"(models: "a" must be a repo id like org/name)"},
           {{"model", "pull", "--engine", "mlx", "org/x?y"}, 1, R"(models: "org/x?y" contains an invalid character)"},
           // Without --engine and without an MLX helper, nothing is fetched.
           {{"model", "pull"},
            1,
            "model pull: no MLX helper (tavro-nativa-mlx) was found, so MLX weights would have nothing to run them "
            "on this machine and nothing was downloaded; use --engine ollama to have the local Ollama daemon pull a "
            "model, or --engine mlx to fetch the weights for a helper that TAVRO_NATIVA_MLX points at"},
           {{"model", "pull", "a"}, 1, "model pull: no MLX helper (tavro-nativa-mlx) was found"},
           {{"model", "pull", "--engine", "ollama"},
            1,
            "model pull --engine ollama: name a model (`tavro model pull --engine ollama qwen2.5:3b`) or set "
            "classify.model in vault.yaml"},
       }) {
    RunResult r = Tavro(c.args);
    EXPECT_EQ(r.exitCode, c.exit) << c.args.back();
    EXPECT_THAT(r.err, HasSubstr("tavro: " + c.err)) << c.args.back();
    EXPECT_EQ(r.out, "");
  }
  // Failures name the command by its own name.
  RunResult j = Tavro({"model", "pull", "--engine", "mlx", "a", "--json"});
  EXPECT_EQ(j.exitCode, 1);
  EXPECT_EQ(j.out, "");
  EXPECT_EQ(json::parse(j.err)["command"], "pull");
}

TEST_F(ModelPull, OllamaRoad) {
  FakeHTTP daemon;
  daemon.On("POST", "/api/pull",
            FakeHTTP::Reply{200, Lines({R"({"status":"pulling manifest"})", R"({"status":"pulling abc","completed":1})",
                                        R"({"status":"pulling abc","completed":2})", R"({"status":"success"})"})});
  Vault("classify:\n  engine: ollama\n  model: llama3\n  endpoint: " + daemon.URL() + "\n");
  const std::string vault = dir_.Sub("vault");

  RunResult j = Tavro({"--vault", vault, "model", "pull", "--engine", "ollama", "m", "--json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  EXPECT_EQ(j.err, "");
  json env = json::parse(j.out);
  EXPECT_EQ(env, json({{"command", "model pull"},
                       {"status", "ok"},
                       {"schema_version", 1},
                       {"engine", "ollama"},
                       {"repo", "m"},
                       {"already_ready", false},
                       {"license", models::OllamaLicenseNote("m")}}))
      << j.out;
  EXPECT_EQ(json::parse(daemon.Requests().back().body), json({{"model", "m"}, {"stream", true}}));

  // For a person: the model from the vault, progress on standard error.
  RunResult h = Tavro({"--vault", vault, "model", "pull", "--engine", "ollama"});
  ASSERT_EQ(h.exitCode, 0) << h.err;
  const std::string note = models::OllamaLicenseNote("llama3");
  EXPECT_EQ(h.err, note + "\n" + Lines({"pulling manifest", "pulling abc", "success"}));
  EXPECT_EQ(h.out, "llama3 pulled (ollama)\n\n" + note + "\n");
  EXPECT_EQ(json::parse(daemon.Requests().back().body)["model"], "llama3");

  RunResult quiet = Tavro({"--vault", vault, "--quiet", "model", "pull", "--engine", "ollama"});
  ASSERT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.err, "");

  // A stream that stops before "success" is no success.
  daemon.On("POST", "/api/pull", FakeHTTP::Reply{200, Lines({R"({"status":"pulling manifest"})"})});
  RunResult cut = Tavro({"--vault", vault, "model", "pull", "--engine", "ollama", "--json"});
  EXPECT_EQ(cut.exitCode, 1);
  EXPECT_EQ(cut.out, "");
  json e = json::parse(cut.err);
  EXPECT_EQ(e["command"], "pull");
  EXPECT_EQ(e["message"],
            R"(models: ollama: the pull did not finish (the daemon's last status was "pulling manifest"))");
}

// A line feed in what the daemon says, relayed or failed on, is written as
// \n: it cannot make a line of its own on the terminal.
TEST_F(ModelPull, ALineFeedFromTheDaemonCannotForgeALine) {
  FakeHTTP daemon;
  Vault("classify:\n  engine: ollama\n  endpoint: " + daemon.URL() + "\n");
  struct Case {
    FakeHTTP::Reply reply;
    int exit;
    std::string shown;  // on standard error
  };
  for (const Case& c : std::vector<Case>{
           {{200, Lines({R"({"status":"pulling manifest"})", R"({"error":"disk full\nforged: pulled"})"})},
            1,
            "tavro: models: ollama: disk full\\nforged: pulled\n"},
           {{200, Lines({R"({"status":"pulling\nforged: pulled"})", R"({"status":"success"})"})},
            0,
            "pulling\\nforged: pulled\n"},
           {{500, "disk full\nforged: pulled"}, 1, ": disk full\n"},
       }) {
    daemon.On("POST", "/api/pull", c.reply);
    RunResult r = Tavro({"--vault", dir_.Sub("vault"), "model", "pull", "--engine", "ollama", "m"});
    EXPECT_EQ(r.exitCode, c.exit) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.shown));
    for (const std::string& out : {r.out, r.err}) {
      EXPECT_EQ(out.find("\nforged"), std::string::npos) << out;
    }
  }
}

TEST_F(ModelPull, OllamaRoadFailsOnAnInvalidVault) {
  FakeHTTP daemon;
  daemon.On("POST", "/api/pull", FakeHTTP::Reply{200, Lines({R"({"status":"success"})"})});
  // Valid but for one unknown key: the endpoint it names must not be
  // trusted, nor the default one used instead.
  Vault("classify:\n  engine: ollama\n  endpoint: " + daemon.URL() + "\nno_such_key: 1\n");
  RunResult r = Tavro({"--vault", dir_.Sub("vault"), "model", "pull", "--engine", "ollama", "m"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("no_such_key"));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(daemon.Count(), 0u);
}

TEST_F(ModelPull, AModelAlreadyInTheStoreNeedsNoNetwork) {
  // A complete download of the default model, made the way a pull leaves it.
  models::Store store{Store()};
  const std::string dir = *store.Dir(kDefaultRepo);
  test::WriteFile(dir + "/config.json", "{}");
  test::WriteFile(dir + "/model.safetensors", "weights");
  models::Manifest m;
  m.Revision = "4f83f8f146fdf28b512a06562b671d7af4fab457";
  m.Endpoint = "https://huggingface.co";
  m.Status = "ready";
  m.Files = {{"config.json", 2, std::string(64, 'a'), true, false},
             {"model.safetensors", 7, std::string(64, 'b'), true, true}};
  ASSERT_TRUE(store.WriteManifest(kDefaultRepo, m));

  // No vault anywhere: the hub road needs none.
  RunResult j = Tavro({"model", "pull", "--engine", "mlx", "--json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  EXPECT_EQ(j.err, "");
  EXPECT_EQ(json::parse(j.out), json({{"command", "model pull"},
                                      {"status", "ok"},
                                      {"schema_version", 1},
                                      {"engine", "mlx"},
                                      {"repo", kDefaultRepo},
                                      {"revision", m.Revision},
                                      {"dir", dir},
                                      {"already_ready", true},
                                      {"license", models::LicenseNote(kDefaultRepo)}}));

  // Without --engine, the MLX road is the default where an MLX helper is found.
  const std::string helper = dir_.Sub("tavro-nativa-mlx");
  test::WriteFile(helper, "#!/bin/sh\nexit 1\n");
  ASSERT_EQ(::chmod(helper.c_str(), 0755), 0);
  RunResult h = Tavro({"model", "pull"}, {{"TAVRO_NATIVA_MLX", helper}});
  ASSERT_EQ(h.exitCode, 0) << h.err;
  const std::string note = models::LicenseNote(kDefaultRepo);
  EXPECT_EQ(h.out, kDefaultRepo + " is already ready at " + dir + "\n\n" + note + "\n");
  EXPECT_EQ(h.err, note + "\n" + kDefaultRepo + " is already downloaded and verified (revision " + m.Revision +
                       "); nothing to do\n");
}

}  // namespace
}  // namespace tavro
