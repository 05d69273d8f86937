// The local model store: repository ids, folders, the manifest file and the
// readiness question.

#include <sys/stat.h>

#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "support/env.hpp"
#include "support/support.hpp"
#include "vaultkit/models/internal.hpp"
#include "vaultkit/models/models.hpp"

namespace tavro::models {
namespace {

// Each rejected id is compared with its whole message, so rewording one breaks the test. The table
// also fixes which complaint wins: "/abs/x" and "C:/x" both contain a slash, yet they are reported
// as paths, not as ids with a bad component.
TEST(ValidateRepo, AcceptsIdsAndSaysWhatIsWrongWithOthers) {
  // An id may have more than two components, as "a/b/c" shows.
  for (const char* ok : {"org/name", "mlx-community/Qwen2.5-3B-Instruct-4bit", "a/b/c", "A_b/c.d-e"}) {
    EXPECT_TRUE(ValidateRepo(ok)) << ok;
  }
  const std::string components = R"( is not a valid repo id: components must not be empty, "." or "..")";
  // The messages quote the input escaped: a tab comes back as the two characters \t and a NUL as
  // \x00. The NUL case passes its length, 5, because a string built from the bare literal would
  // end at "a/b".
  for (const auto& [in, want] : std::vector<std::pair<std::string, std::string>>{
           {"", R"(models: "" is not a Hugging Face repo id like org/name)"},
           {"org/name ", R"(models: "org/name " is not a Hugging Face repo id like org/name)"},
           {"\torg/name", R"(models: "\torg/name" is not a Hugging Face repo id like org/name)"},
           {"/abs/x", R"(models: "/abs/x" must be a repo id like org/name, not a path)"},
           {"C:\\x", R"(models: "C:\\x" must be a repo id like org/name, not a path)"},
           {"C:/x", R"(models: "C:/x" must be a repo id like org/name, not a path)"},
           {"a", R"(models: "a" must be a repo id like org/name)"},
           {"a//b", R"(models: "a//b")" + components},
           {"a/", R"(models: "a/")" + components},
           {"a/../b", R"(models: "a/../b")" + components},
           {"./b", R"(models: "./b")" + components},
           {std::string("a/b\0c", 5), R"(models: "a/b\x00c" contains an invalid character)"},
           {"a/b?x=1", R"(models: "a/b?x=1" contains an invalid character)"},
           {"a/b#frag", R"(models: "a/b#frag" contains an invalid character)"},
           {"a/b%2e", R"(models: "a/b%2e" contains an invalid character)"},
           {"a/b c", R"(models: "a/b c" contains an invalid character)"},
       }) {
    auto ok = ValidateRepo(in);
    // Must be an ASSERT, since the next line reads an error that exists only when validation
    // failed.
    ASSERT_FALSE(ok) << in;
    EXPECT_EQ(ok.error().Message(), want);
  }
}

TEST(Store, FoldersBelowTheRoot) {
  // One default store serves all the lookups below and follows each change of environment, so its
  // root is worked out on every call and not at construction.
  Store dflt;
  {
    test::ScopedEnv data("XDG_DATA_HOME", "/data");
    EXPECT_EQ(*dflt.Dir("mlx-community/Qwen2.5-3B-Instruct-4bit"),
              "/data/tavro/models/mlx-community/Qwen2.5-3B-Instruct-4bit");
  }
  // Declared outside the inner blocks so that it lasts to the end of the test; the default lookups
  // below then depend on HOME.
  test::ScopedEnv noData("XDG_DATA_HOME", "");
  {
    test::ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(*dflt.Dir("a/b/c"), "/home/someone/.local/share/tavro/models/a/b/c");
    EXPECT_EQ(*dflt.ManifestPath("a/b"), "/home/someone/.local/share/tavro/models/a/b/.tavro-model.json");
  }
  test::ScopedEnv noHome("HOME", std::nullopt);
  EXPECT_EQ(dflt.Dir("a/b").error().Message(), "models: cannot locate home directory: $HOME is not defined");

  // A store with its own root needs no home directory: HOME is still unset here, and Dir succeeds.
  // The root is used as given, with no tavro/models below it.
  Store own{"/store"};
  EXPECT_EQ(*own.Dir("a/b"), "/store/a/b");
  // Dir validates the id first and passes on the message of ValidateRepo.
  EXPECT_EQ(own.Dir("a").error().Message(), R"(models: "a" must be a repo id like org/name)");
}

// The sizes 5 and 7 match the contents "{...}" and "weights" that the readiness test writes. The
// digests are just 64 repeated letters, so Ready can pass only as long as it does not hash the
// files again.
Manifest Sample() {
  Manifest m;
  m.Revision = "abc123";
  m.Endpoint = "https://huggingface.co";
  m.Status = "ready";
  m.Files = {{"config.json", 5, std::string(64, 'c'), true, false},
             {"model.safetensors", 7, std::string(64, 'd'), true, true}};
  return m;
}

TEST(Store, ManifestIsWrittenWholeInItsKeyOrderAndReadBack) {
  test::TempDir dir;
  Store s{dir.Path()};
  // A missing manifest is a successful read holding nullopt, not an error.
  EXPECT_EQ(*s.ReadManifest("org/m"), std::nullopt);

  Manifest m = Sample();
  // The manifest is passed as an lvalue and checked afterwards, because writing fills in fields
  // Sample leaves alone, such as Repo. The test makes no org/m folder beforehand.
  ASSERT_TRUE(s.WriteManifest("org/m", m));
  EXPECT_EQ(m.Repo, "org/m");
  EXPECT_EQ(m.Contract, 1);
  EXPECT_THAT(m.UpdatedAt,
              ::testing::MatchesRegex(R"(20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]Z)"));
  const std::string text = test::ReadFile(dir.Sub("org/m/.tavro-model.json"));
  // The time of writing varies, so it is spliced in from m; everything else, key order and
  // indentation included, is fixed byte for byte.
  EXPECT_EQ(text, "{\n"
                  "  \"contract\": 1,\n"
                  "  \"repo\": \"org/m\",\n"
                  "  \"revision\": \"abc123\",\n"
                  "  \"endpoint\": \"https://huggingface.co\",\n"
                  "  \"status\": \"ready\",\n"
                  "  \"updated_at\": \"" + m.UpdatedAt + "\",\n"
                  "  \"files\": [\n"
                  "    {\n"
                  "      \"name\": \"config.json\",\n"
                  "      \"size\": 5,\n"
                  "      \"sha256\": \"" + std::string(64, 'c') + "\",\n"
                  "      \"verified\": true,\n"
                  "      \"sha256_published\": false\n"
                  "    },\n"
                  "    {\n"
                  "      \"name\": \"model.safetensors\",\n"
                  "      \"size\": 7,\n"
                  "      \"sha256\": \"" + std::string(64, 'd') + "\",\n"
                  "      \"verified\": true,\n"
                  "      \"sha256_published\": true\n"
                  "    }\n"
                  "  ]\n"
                  "}\n");
  struct stat st{};
  ASSERT_EQ(::stat(dir.Sub("org/m/.tavro-model.json").c_str(), &st), 0);
  // The umask still applies: under 077 the expected mode is 0644 & ~0077 = 0600.
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~fs::CurrentUmask());

  auto back = s.ReadManifest("org/m");
  // Two layers are checked: the read succeeded, and it found a manifest.
  ASSERT_TRUE(back && *back);
  EXPECT_EQ(EncodeManifest(**back), text);

  // Unknown keys are ignored; wrong types and other contracts are not.
  test::WriteFile(dir.Sub("org/m/.tavro-model.json"), R"({"contract":1,"repo":"org/m","extra":[1],"files":[]})");
  EXPECT_TRUE(s.ReadManifest("org/m"));
  const std::string path = dir.Sub("org/m/.tavro-model.json");
  // The contract is checked before the other fields: the first body also has a "files" of the
  // wrong type, yet only the contract is reported. A missing contract counts as 0.
  for (const auto& [body, want] : std::vector<std::pair<std::string, std::string>>{
           {R"({"contract":2,"files":"x"})",
            path + ": manifest contract 2 is not 1; re-run `tavro model pull org/m`"},
           {R"({"repo":"org/m"})", path + ": manifest contract 0 is not 1; re-run `tavro model pull org/m`"},
           {R"({"contract":1,"files":[{"size":"big"}]})", path + R"(: field "size" is not an integer)"},
       }) {
    test::WriteFile(path, body);
    auto r = s.ReadManifest("org/m");
    ASSERT_FALSE(r) << body;
    EXPECT_EQ(r.error().Message(), want);
    // An unreadable manifest makes Ready fail with the same error, instead of answering "not
    // ready".
    EXPECT_EQ(s.Ready("org/m").error().Message(), want);
  }
  test::WriteFile(path, "{not json");
  // Only the path prefix is fixed, leaving the JSON parser free to word the rest.
  EXPECT_THAT(s.ReadManifest("org/m").error().Message(), ::testing::StartsWith(path + ": "));
}

TEST(Store, ReadyOnlyWhenEveryFileChecksOut) {
  struct Case {
    std::string name;
    // Changes one thing in an otherwise ready model, either in the manifest before it is written
    // or in the files on disk.
    std::function<void(Manifest&, const std::string& dir)> spoil;
    bool ready;
  };
  // Ready compares the disk with the manifest: the truncated weights hold 2 bytes against 7
  // recorded, and a folder of the right name does not count as the file. In the "no config.json"
  // case the file stays on disk and only its manifest entry goes.
  const std::vector<Case> cases = {
      {"complete", [](Manifest&, const std::string&) {}, true},
      {"still downloading", [](Manifest& m, const std::string&) { m.Status = "downloading"; }, false},
      {"weights deleted", [](Manifest&, const std::string& d) { ::unlink((d + "/model.safetensors").c_str()); }, false},
      {"weights truncated", [](Manifest&, const std::string& d) { test::WriteFile(d + "/model.safetensors", "12"); },
       false},
      {"weights replaced by a folder",
       [](Manifest&, const std::string& d) {
         ::unlink((d + "/model.safetensors").c_str());
         ::mkdir((d + "/model.safetensors").c_str(), 0755);
       },
       false},
      {"no config.json",
       [](Manifest& m, const std::string&) { m.Files.erase(m.Files.begin()); }, false},
      {"a file never verified", [](Manifest& m, const std::string&) { m.Files[0].Verified = false; }, false},
      {"a file without digest", [](Manifest& m, const std::string&) { m.Files[1].SHA256.clear(); }, false},
      {"no files", [](Manifest& m, const std::string&) { m.Files.clear(); }, false},
  };
  for (const Case& c : cases) {
    // A new folder for each case keeps one case's deletions out of the next.
    test::TempDir dir;
    Store s{dir.Path()};
    test::WriteFile(dir.Sub("org/m/config.json"), "{...}");
    test::WriteFile(dir.Sub("org/m/model.safetensors"), "weights");
    Manifest m = Sample();
    // Has to run before WriteManifest, or changes to m would never reach the manifest that Ready
    // reads.
    c.spoil(m, dir.Sub("org/m"));
    ASSERT_TRUE(s.WriteManifest("org/m", m));
    auto r = s.Ready("org/m");
    // Not being ready is a successful answer, so even the spoiled cases must return a value here.
    ASSERT_TRUE(r) << c.name << ": " << r.error().Message();
    EXPECT_EQ(r->Ready, c.ready) << c.name;
    // The manifest comes back even when the model is not ready.
    EXPECT_TRUE(r->Manifest) << c.name;
  }
  // With no manifest at all the answer is still a success: not ready, and no manifest to show.
  test::TempDir empty;
  auto none = Store{empty.Path()}.Ready("org/m");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->Ready);
  EXPECT_FALSE(none->Manifest);
}

}  // namespace
}  // namespace tavro::models
