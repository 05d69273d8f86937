// The tray panel of the whole app, shown as a window, over the tavro built in
// this tree and two demo vaults: what it shows, the switcher's list with the
// vaults' names and counts, and "Open Tavro".
#include <QTest>
#include <gtest/gtest.h>

#include "app/support/demo_vault.hpp"
#include "app/support/shots.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"
#include "core/vaults/vaults_registry.hpp"
#include "ui/design/button.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/shell/main_window.hpp"
#include "ui/shell/menu_bar_view.hpp"
#include "ui/shell/panel_rows.hpp"
#include "ui/shell/tavro_app.hpp"
#include "ui/shell/vault_switcher.hpp"

namespace tavro::app {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// Runs the whole app against the real tavro binary, with no fake in between. Setup creates a
// second demo vault, and the test saves both vaults in the preferences before the app is built,
// since the app starts from what is saved. It then reads the panel, opens the switcher and the
// main window, and lets running commands end before shutting down. The waits are long because real
// processes do the work.
class PanelE2E : public test::DemoVaultTest {
 protected:
  // A second demo vault beside the fixture's.
  void SetUp() override {
    // Comes first: the base prepares cli_ and home_, which the lines below use.
    DemoVaultTest::SetUp();
    auto init = cli_->run({"init", "--demo", "--name", "Other", "--root", otherRoot()}, Timeout::mutation,
                          CommandKind::mutation, IncludeVault::no, Detached::yes);
    ASSERT_TRUE(test::waitForFinished(*init, 120s));
    ASSERT_TRUE(init->result() && init->result()->exitCode == 0);
  }
  QString otherRoot() const { return home_.path() + "/other"; }

  // A member, so it is set before SetUp() runs and holds until the test is over.
  test::ScopedEnv bin_{"TAVRO_BIN", TAVRO_BINARY};
};

TEST_F(PanelE2E, ThePanelWithTwoDemoVaults) {
  {
    // The inner block ends this Preferences object before TavroApp is built.
    Preferences prefs;
    ASSERT_TRUE(prefs.setText("vaultPath", vaultFile()));
    ASSERT_TRUE(prefs.setText("recentVaults", vaultFile() + "\n" + otherRoot()));
  }
  TavroApp app;
  app.showPanelAsWindow();
  MenuBarPanel& panel = app.panel();
  ASSERT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.windowType(), Qt::Window);
  // Waits for both the start and the refresh; the optionals dereferenced below are filled by then.
  ASSERT_TRUE(waitUntil([&] { return app.model().startsRunning() == 0 && !app.model().refreshing(); }, 60s));
  ASSERT_EQ(app.model().startupProblem(), std::nullopt);
  TrayPanel& view = *panel.view();
  EXPECT_EQ(view.versionView()->text(), "tavro " + *app.model().cliVersion());
  VaultSwitcher& switcher = *view.switcher();
  EXPECT_EQ(switcher.currentNameView()->text(), "Demo");
  EXPECT_EQ(view.toActionRow()->valueText(), QString::number(*app.model().toActionCount()));
  EXPECT_EQ(view.activeRow()->valueText(), QString::number(*app.model().activeCount()));
  EXPECT_NE(view.activeRow()->valueText(), "\u2014");
  EXPECT_EQ(view.lintRow()->valueText(), QString::number(app.model().lintSummary()->findings.size()));

  switcher.toggle();
  // Settled alone is not enough: a vault being probed again could still change its count.
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const VaultFacts* f : app.model().vaults().cards()) {
          if (!f->settled() || f->probing()) return false;
        }
        return true;
      },
      120s));
  // Two vaults and one further row, which is not checked here.
  ASSERT_EQ(switcher.rows().size(), 3);
  EXPECT_EQ(switcher.rows()[0]->nameView()->text(), "Demo");
  EXPECT_EQ(switcher.rows()[1]->nameView()->text(), "Other");
  // Both vaults come from the same demo, so their counts agree.
  EXPECT_EQ(switcher.rows()[0]->countView()->text(), "18 documents");
  EXPECT_EQ(switcher.rows()[1]->countView()->text(), "18 documents");
  test::shoot(&panel, "panel-e2e");

  QTest::mouseClick(view.openButton(), Qt::LeftButton);
  // hasMainWindow() is asked first, so mainWindow() is reached only once there is one.
  ASSERT_TRUE(waitUntil([&] { return app.hasMainWindow() && app.mainWindow().isVisible(); }));
  // Shown as a window, the panel stays beside the main window.
  EXPECT_TRUE(panel.isVisible());
  app.mainWindow().close();
  panel.close();
  // No command may still be running when the app shuts down.
  ASSERT_TRUE(waitUntil([&] { return app.model().runsInFlight() == 0; }, 60s));
  app.shutDown();
}

}  // namespace
}  // namespace tavro::app
