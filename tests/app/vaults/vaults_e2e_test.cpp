// The registry against the tavro built in this tree.
#include <QFile>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "core/preferences/preferences.hpp"
#include "core/preferences/recent_vaults.hpp"
#include "core/vaults/vaults_registry.hpp"

namespace tavro::app {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// Runs `tavro ARGS` and says whether it exited 0.
bool tavro(const QStringList& arguments) {
  QProcessEnvironment env;
  env.insert("TAVRO_BIN", TAVRO_BINARY);
  const auto cli =
      std::make_unique<TavroCLI>(BinaryResolver{env, defaultIsExecutable, std::nullopt});
  const auto run =
      cli->run(arguments, Timeout::mutation, CommandKind::mutation, IncludeVault::no, Detached::yes);
  return test::waitForFinished(*run, 120s) && run->result() && run->result()->exitCode == 0;
}

TEST(VaultsEndToEnd, ANamedVaultADemoVaultAndNoVault) {
  test::PrivateHome home;
  test::ScopedEnv noVault("TAVRO_VAULT", std::nullopt);
  test::ScopedEnv bin("TAVRO_BIN", QByteArray(TAVRO_BINARY));
  const QString family = home.path() + "/v";
  const QString demo = home.path() + "/demo";
  const QString nowhere = home.path() + "/nowhere";
  ASSERT_TRUE(tavro({"init", "--root", family, "--name", "Family"}));
  ASSERT_TRUE(tavro({"init", "--root", demo, "--demo"}));

  Preferences prefs(home.path() + "/app.conf");
  for (const QString& path : {nowhere, demo, family}) RecentVaults::remember(prefs, path);
  VaultsRegistry registry(prefs);
  registry.sync();
  registry.refresh(false);
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const VaultFacts* f : registry.cards()) {
          if (!f->settled()) return false;
        }
        return true;
      },
      120s));

  const VaultFacts& named = *registry.byPath().value(family);
  EXPECT_EQ(vaultTitle(named), "Family");
  EXPECT_EQ(named.documents(), 0);
  ASSERT_TRUE(named.catalog());
  EXPECT_GT(named.catalog()->count("total").value_or(0), 0);
  EXPECT_TRUE(named.nameIsAuthored());
  // The name line deleted on disk: no reload needed.
  const QString file = named.probe()->identity.configPath;
  QFile yaml(file);
  ASSERT_TRUE(yaml.open(QIODevice::ReadOnly));
  QByteArray text = yaml.readAll();
  yaml.close();
  QByteArrayList lines = text.split('\n');
  lines.removeIf([](const QByteArray& line) { return line.startsWith("name:"); });
  ASSERT_TRUE(yaml.open(QIODevice::WriteOnly | QIODevice::Truncate));
  yaml.write(lines.join('\n'));
  yaml.close();
  EXPECT_FALSE(named.nameIsAuthored());

  const VaultFacts& demoFacts = *registry.byPath().value(demo);
  EXPECT_EQ(vaultTitle(demoFacts), "demo");
  EXPECT_EQ(demoFacts.documents(), 18);
  EXPECT_FALSE(demoFacts.nameIsAuthored());

  const VaultFacts& missing = *registry.byPath().value(nowhere);
  ASSERT_TRUE(missing.probe() && !missing.probe()->isFound());
  EXPECT_TRUE(missing.probe()->reason.startsWith("no vault.yaml found at " + nowhere))
      << missing.probe()->reason.toStdString();
  EXPECT_EQ(vaultTitle(missing), "Unavailable");
}

}  // namespace
}  // namespace tavro::app
