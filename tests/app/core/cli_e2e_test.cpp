// The runner against the tavro built in this tree, on a demo vault in a
// private home.
#include <QDir>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "core/cli/tavro_cli.hpp"
#include "core/cli/version_check.hpp"

namespace tavro::app {
namespace {

using test::waitForFinished;

// The steps build on each other and must keep their order: `init` makes the vault that `find`
// reads, and the shared choice is written, read back, cleared and read again.
TEST(CliEndToEnd, DemoVaultFindVersionAndSharedVault) {
  const test::PrivateHome home;
  // Removed for the length of the test, so that a vault named in the developer's environment
  // cannot take part.
  const test::ScopedEnv noVault("TAVRO_VAULT", std::nullopt);
  QProcessEnvironment env;
  env.insert("TAVRO_BIN", TAVRO_BINARY);
  TavroCLI cli(BinaryResolver{env, defaultIsExecutable, std::nullopt});

  const QString root = home.path() + "/vault";
  // The vault does not exist yet, so it is left out of this command and only set on `cli`
  // afterwards.
  auto init = cli.run({"init", "--demo", "--root", root}, Timeout::mutation,
                      CommandKind::mutation, IncludeVault::no, Detached::yes);
  ASSERT_TRUE(waitForFinished(*init, std::chrono::seconds(120)));
  ASSERT_TRUE(init->result().has_value());
  ASSERT_EQ(init->result()->exitCode, 0) << init->result()->standardErrorText().toStdString();
  const QString vaultFile = root + "/vault.yaml";

  cli.setVault(vaultFile);
  auto find = cli.json<FindPayload>({"find"}, Timeout::query, CommandKind::query);
  ASSERT_TRUE(waitForFinished(find.run(), std::chrono::seconds(120)));
  ASSERT_TRUE(find.result().has_value()) << find.result().error().description().toStdString();
  EXPECT_EQ(find.result()->status(), Status::ok);
  EXPECT_FALSE(find.result()->schemaSkew());
  EXPECT_GT(find.result()->payload.count, 0);
  // The reported count must match the results actually delivered, so a shortened list would fail
  // here.
  EXPECT_EQ(find.result()->payload.results.size(), find.result()->payload.count);
  for (const FindResult& r : find.result()->payload.results) {
    EXPECT_EQ(r.path, root + '/' + r.relPath);
  }

  auto version = cli.version();
  ASSERT_TRUE(waitForFinished(version.run()));
  ASSERT_TRUE(version.result().has_value());
  // The binary and the app are built from the same tree, so their versions must be equal and not
  // merely compatible.
  EXPECT_EQ(*version.result(), TAVRO_APP_VERSION);
  EXPECT_EQ(VersionCheck::evaluate(*version.result()), VersionSkew::compatible());

  auto share = cli.shareVaultChoice(vaultFile);
  ASSERT_TRUE(waitForFinished(*share));
  auto shared = cli.sharedVault();
  ASSERT_TRUE(waitForFinished(shared.run()));
  EXPECT_EQ(shared.result(), vaultFile);

  // Passing nullopt clears the choice, and reading it afterwards gives nullopt, not an empty path.
  auto clear = cli.shareVaultChoice(std::nullopt);
  ASSERT_TRUE(waitForFinished(*clear));
  auto cleared = cli.sharedVault();
  ASSERT_TRUE(waitForFinished(cleared.run()));
  EXPECT_EQ(cleared.result(), std::nullopt);
}

}  // namespace
}  // namespace tavro::app
