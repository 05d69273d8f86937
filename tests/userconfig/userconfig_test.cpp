/*
 * Checks how the vault path is turned into YAML and back, where the settings file is looked for,
 * and how saving and loading behave when something odd stands at that place. The encoding tests
 * work on strings alone. The others share a fixture that points TAVRO_CONFIG_DIR into a temporary
 * folder, so Save and Load meet at one config.yaml there. Failures are checked by message as well
 * as by result, so a change of wording in the errors breaks these tests.
 */
#include "userconfig/userconfig.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "support/env.hpp"
#include "support/support.hpp"

namespace tavro::userconfig {
namespace {

TEST(Settings, EncodeDecodeRoundTrip) {
  EXPECT_EQ(Encode({}), std::string(kHeader) + "{}\n");
  EXPECT_EQ(kHeader.size(), 122u);
  EXPECT_EQ(Encode({"/v/vault.yaml"}), std::string(kHeader) + "vault: /v/vault.yaml\n");
  // Each path would be misread if written as a bare YAML scalar or could upset quoting: "yes", "~"
  // and "123" can resolve to a non-string, while ": ", " #", "[" and "@" carry syntax.
  for (std::string p : {"/a b/vault.yaml", "/x: y/#z/vault.yaml", "- dash", "'q\"uote", "/caf\u00e9/vault.yaml",
                        "yes", "~", "123", "/tab\there", "[x]", "@at"}) {
    auto back = Decode(Encode({p}));
    ASSERT_TRUE(back) << p << ": " << back.error().Message();
    EXPECT_EQ(back->Vault, p);
  }
}

TEST(Settings, DecodeIsLenientAboutOtherKeys) {
  EXPECT_EQ(Decode("").value().Vault, "");
  EXPECT_EQ(Decode("# only a comment\n").value().Vault, "");
  EXPECT_EQ(Decode("other: 1\nvault: /v\n").value().Vault, "/v");
  // Unknown keys and an absent vault are accepted, but broken YAML, a vault that is not a scalar
  // and a top level that is not a map are errors.
  EXPECT_FALSE(Decode("vault: [a\n"));
  EXPECT_FALSE(Decode("vault:\n  nested: 1\n"));
  EXPECT_FALSE(Decode("- a list\n"));
}

struct SaveLoad : ::testing::Test {
  test::TempDir dir;
  std::string settingsDir() const { return dir.Path() + "/cfg/tavro"; }
  // Must stay declared after dir: members are initialised in order, and settingsDir() reads dir.
  test::ScopedEnv configDir{"TAVRO_CONFIG_DIR", settingsDir()};
};

TEST_F(SaveLoad, DirectoryOrder) {
  EXPECT_EQ(Dir().value(), settingsDir());
  // An empty value counts as unset, so the lookup falls through to XDG_CONFIG_HOME, then HOME.
  test::ScopedEnv noConfigDir("TAVRO_CONFIG_DIR", "");
  {
    test::ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
    EXPECT_EQ(Path().value(), "/xdg/tavro/config.yaml");
  }
  test::ScopedEnv noXdg("XDG_CONFIG_HOME", std::nullopt);
  {
    // HOME gains "/.config" before "/tavro", whereas XDG_CONFIG_HOME is used as it is.
    test::ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(Path().value(), "/home/someone/.config/tavro/config.yaml");
  }
  test::ScopedEnv noHome("HOME", std::nullopt);
  auto none = Dir();
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().Message().starts_with("cannot locate a home directory: ")) << none.error().Message();
}

TEST_F(SaveLoad, SaveReplacesAtomically) {
  EXPECT_EQ(Load().value(), "");  // no file yet
  // The fixture only names the folder, so this first Save has to create it.
  ASSERT_TRUE(Save("/v/vault.yaml"));
  EXPECT_EQ(Load().value(), "/v/vault.yaml");
  struct stat st {};
  ASSERT_EQ(::stat((settingsDir() + "/config.yaml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::stat(settingsDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // A link planted at the settings file is replaced, never written through.
  const std::string victim = dir.Path() + "/victim";
  test::WriteFile(victim, "keep\n");
  ::unlink((settingsDir() + "/config.yaml").c_str());
  ASSERT_EQ(::symlink(victim.c_str(), (settingsDir() + "/config.yaml").c_str()), 0);
  ASSERT_TRUE(Save(""));
  EXPECT_EQ(test::ReadFile(victim), "keep\n");
  // The kind is taken without following links, so a link still in place would not pass as regular.
  EXPECT_EQ(fs::LstatKind(settingsDir() + "/config.yaml"), fs::Kind::regular);
  EXPECT_EQ(test::ReadFile(settingsDir() + "/config.yaml"), std::string(kHeader) + "{}\n");
  EXPECT_EQ(Load().value(), "");

  test::WriteFile(settingsDir() + "/config.yaml", "vault: [broken\n");
  auto bad = Load();
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Message().starts_with(settingsDir() + "/config.yaml is not valid YAML: "))
      << bad.error().Message();
}

TEST_F(SaveLoad, FailedRenameLeavesNoTemporaryFile) {
  // A folder standing where the file should be makes the final rename fail.
  test::WriteFile(settingsDir() + "/config.yaml/inside", "x");
  auto s = Save("/new/vault.yaml");
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().Message().starts_with("writing " + settingsDir() + "/config.yaml: ")) << s.error().Message();
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(settingsDir())) names.push_back(e.path().filename());
  // An exact match: any leftover temporary name beside the blocking folder fails it.
  EXPECT_EQ(names, std::vector<std::string>{"config.yaml"});
}

// Only a regular settings file of bounded size is read: a FIFO would hang
// every command run without --vault, /dev/zero would fill memory.
TEST_F(SaveLoad, LoadReadsOnlyABoundedRegularFile) {
  std::filesystem::create_directories(settingsDir());
  const std::string file = settingsDir() + "/config.yaml";
  struct Case {
    std::string name;
    std::function<void()> plant;
    std::string want;
  };
  // The huge file is valid YAML of 10 + 2097152 bytes, so only the 1048576-byte limit can reject
  // it.
  const std::vector<Case> cases = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }, file + ": not a regular file"},
      {"endless device", [&] { ASSERT_EQ(::symlink("/dev/zero", file.c_str()), 0); }, file + ": not a regular file"},
      {"huge file", [&] { test::WriteFile(file, "vault: /v\n" + std::string(2 << 20, '#')); },
       file + ": file is larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(file.c_str());
    c.plant();
    auto got = Load();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message(), "reading " + file + ": " + c.want);
  }
}

}  // namespace
}  // namespace tavro::userconfig
