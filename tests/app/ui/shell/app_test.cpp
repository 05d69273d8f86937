// The whole app, as a person starts it, against a missing and the real tavro.
#include <signal.h>

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "app/support/fake_dialogs.hpp"
#include "app/support/follow_support.hpp"
#include "app/support/runs_ended.hpp"
#include "core/cli/run.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"
#include "core/vaults/vaults_registry.hpp"
#include "ui/design/button.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/platform/platform_services.hpp"
#include "ui/shell/presenters.hpp"
#include "ui/shell/main_chrome.hpp"
#include "ui/shell/main_window.hpp"
#include "ui/shell/startup_problem_view.hpp"
#include "ui/shell/tavro_app.hpp"
#include "ui/vaults/vaults_view.hpp"

namespace tavro::app {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

class AppRun : public testing::Test {
 protected:
  QTemporaryDir dir_;
  test::ScopedEnv config_{"XDG_CONFIG_HOME", dir_.filePath("config").toUtf8()};
  test::ScopedEnv tavroConfig_{"TAVRO_CONFIG_DIR", dir_.filePath("config/tavro").toUtf8()};
  test::ScopedEnv noVault_{"TAVRO_VAULT", std::nullopt};
};

// On a machine where no tavro can be run, wherever the search looks (an
// installed one in /usr/bin among them).
TEST_F(AppRun, WithoutTavroTheWindowShowsTheProblemAndTryAgain) {
  test::ScopedEnv bin("TAVRO_BIN", QByteArray("/nonexistent"));
  test::ScopedEnv path("PATH", QByteArray("/nonexistent"));
  TavroApp app(std::make_unique<test::FakeDialogs>(), [](const QString&) { return false; });
  app.launch();
  MainWindowView& view = *app.mainWindow().view();
  ASSERT_TRUE(waitUntil([&] { return app.model().startupProblem().has_value(); }));
  EXPECT_EQ(view.currentSurface(), view.startupProblem()->parentWidget());
  EXPECT_TRUE(view.startupProblem()->isVisible());
  EXPECT_TRUE(view.startupProblem()->tryAgainButton()->isVisible());
  EXPECT_EQ(view.startupProblem()->tryAgainButton()->text(), "Try again");
  ASSERT_FALSE(view.startupProblem()->lookedInRows().isEmpty());
}

TEST_F(AppRun, WithTheRealTavroTheStripNamesTheVaultAndTheVersion) {
  const QString root = dir_.filePath("vault");
  QProcess init;
  init.start(TAVRO_BINARY, {"init", "--demo", "--name", "Demo", "--root", root});
  ASSERT_TRUE(init.waitForFinished(120000));
  ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();

  test::ScopedEnv bin("TAVRO_BIN", QByteArray(TAVRO_BINARY));
  TavroApp app;
  ASSERT_TRUE(app.prefs().setText("vaultPath", root));
  app.launch();
  AppModel& model = app.model();
  ASSERT_TRUE(waitUntil([&] { return model.startsRunning() == 0 && model.runsInFlight() == 0 && model.vaultName(); }, 60s));
  ChromeStrip& chrome = *app.mainWindow().view()->chrome();
  EXPECT_EQ(chrome.wordmark()->text(), "Tavro");
  EXPECT_EQ(chrome.vaultView()->text(), "Demo");
  EXPECT_TRUE(chrome.vaultView()->isVisible());
  EXPECT_EQ(chrome.versionView()->text(), "tavro 0.2.0");
  EXPECT_EQ(chrome.vaultView()->toolTip(), root + "/vault.yaml");
}

TEST_F(AppRun, TheVaultsTabOverTwoDemoVaultsAndAPathWithoutOne) {
  QStringList demos;
  for (const char* name : {"demo-a", "demo-b"}) {
    demos.append(dir_.filePath(name));
    QProcess init;
    init.start(TAVRO_BINARY, {"init", "--demo", "--root", demos.last()});
    ASSERT_TRUE(init.waitForFinished(120000));
    ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();
  }
  const QString nowhere = dir_.filePath("nowhere");

  test::ScopedEnv bin("TAVRO_BIN", QByteArray(TAVRO_BINARY));
  TavroApp app;
  ASSERT_TRUE(app.prefs().setText("recentVaults", (QStringList{demos[0], demos[1], nowhere}).join('\n')));
  app.launch();
  MainWindowView& window = *app.mainWindow().view();
  window.setTab(MainTab::vaults);
  auto* vaults = qobject_cast<VaultsView*>(window.currentSurface());
  ASSERT_NE(vaults, nullptr);
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const VaultFacts* f : vaults->registry().cards()) {
          if (!f->settled() || f->probing()) return false;
        }
        return true;
      },
      120s));
  // The path that holds no vault is not one.
  EXPECT_EQ(vaults->countView()->text(), "2 vaults on this computer");
  ASSERT_EQ(vaults->cards().size(), 4);
  for (VaultCard* demo : {vaults->cards()[1], vaults->cards()[2]}) {
    EXPECT_EQ(demo->look().stateText, "ready");
    ASSERT_FALSE(demo->statColumns().isEmpty());
    EXPECT_EQ(demo->statColumns()[0]->look().value, "18");
  }
  EXPECT_EQ(vaults->cards()[3]->look().title, "Unavailable");
}

// The whole app over the tree's tavro, every run logged, where tavro decides
// on the vault in use (a terminal's `tavro use`): once the screens have
// their answers, thirteen screen switches ask tavro nothing; a document
// deleted by hand is counted within seconds on the vault page left open,
// each question it changes asked once, whichever view shows the answer.
TEST_F(AppRun, ScreensShownAgainAskNothingAndAChangeByHandIsAskedOnce) {
  const QString root = dir_.filePath("vault");
  QProcess init;
  init.start(TAVRO_BINARY, {"init", "--demo", "--root", root});
  ASSERT_TRUE(init.waitForFinished(120000));
  ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();
  QProcess use;
  use.start(TAVRO_BINARY, {"use", root + "/vault.yaml"});
  ASSERT_TRUE(use.waitForFinished(120000));
  ASSERT_EQ(use.exitCode(), 0) << use.readAllStandardError().toStdString();
  test::FakeTavro logged(QStringLiteral("os.execv('%1', ['%1'] + sys.argv[1:])").arg(TAVRO_BINARY));
  test::ScopedEnv bin("TAVRO_BIN", logged.program().toUtf8());
  test::ScopedSettleDelay settle;

  TavroApp app;
  ASSERT_TRUE(app.prefs().setText("vaultPath", root));
  ASSERT_TRUE(app.prefs().setText("recentVaults", root));
  app.launch();
  AppModel& model = app.model();
  MainWindowView& window = *app.mainWindow().view();
  window.setTab(MainTab::vaults);
  auto* vaults = qobject_cast<VaultsView*>(window.currentSurface());
  ASSERT_NE(vaults, nullptr);
  const auto quiet = [&] {
    const bool settled = std::ranges::all_of(vaults->registry().cards(), [](const VaultFacts* f) {
      return f->settled() && !f->probing();
    });
    return settled && !model.refreshing() && model.runsInFlight() == 0 && !model.isBusy() && Run::unfinished() == 0;
  };
  ASSERT_TRUE(waitUntil(quiet, 120s));
  QTest::qWait(500);
  ASSERT_TRUE(waitUntil(quiet, 120s));
  // The runs logged since `from`, the vault in use named V; the count, lint
  // and catalog where tavro decides are that vault's questions too.
  const auto runsSince = [&](qsizetype from) {
    QStringList out;
    for (const QJsonObject& run : logged.runs().mid(from)) {
      QStringList argv;
      for (const QJsonValue& v : run.value("argv").toArray()) argv.append(v.toString());
      argv.removeAll("--json");
      if (argv.value(0) == "--vault" && argv.value(1) == root) argv[1] = "V";
      if (QRegularExpression("^(find|lint|doctypes)$").match(argv.value(0)).hasMatch()) {
        argv = QStringList{"--vault", "V"} + argv;
      }
      out.append(argv.join(u' '));
    }
    out.sort();
    return out;
  };

  const qsizetype launched = logged.runs().size();
  const std::vector<std::function<void()>> switches = {
      [&] { window.setTab(MainTab::lint); },   [&] { window.setTab(MainTab::vaults); },
      [&] { vaults->open(root); },             [&] { vaults->back(); },
      [&] { window.setTab(MainTab::review); }, [&] { window.setTab(MainTab::triage); },
      [&] { window.setTab(MainTab::lint); },   [&] { window.setTab(MainTab::vaults); },
      [&] { vaults->open(root); },             [&] { vaults->back(); },
      [&] { window.setTab(MainTab::review); }, [&] { window.setTab(MainTab::triage); },
      [&] { window.setTab(MainTab::vaults); },
  };
  for (const auto& step : switches) {
    step();
    QTest::qWait(100);
    ASSERT_TRUE(waitUntil(quiet, 120s));
  }
  QTest::qWait(500);
  EXPECT_EQ(runsSince(launched), QStringList()) << runsSince(launched).join(u'\n').toStdString();

  // A document and its sidecar deleted by hand while the vault's page is open.
  vaults->open(root);
  ASSERT_TRUE(waitUntil(quiet, 120s));
  const VaultFacts& page = *vaults->registry().byPath().value(root);
  const VaultFacts& decides = *vaults->registry().byPath().value(QString());
  ASSERT_TRUE(page.documents());
  const qint64 before = *page.documents();
  ASSERT_EQ(decides.documents(), before);
  const qsizetype changed = logged.runs().size();
  QDir folder(root + "/Financial/Jonah-Vesk/FY 2026");
  const QStringList pdfs = folder.entryList({"*.pdf"}, QDir::Files, QDir::Name);
  ASSERT_FALSE(pdfs.isEmpty());
  ASSERT_TRUE(folder.remove(pdfs.first()));
  ASSERT_TRUE(folder.remove("." + pdfs.first() + ".meta.yaml"));
  EXPECT_TRUE(waitUntil([&] { return page.documents() == before - 1 && decides.documents() == before - 1; }, 30s))
      << page.documents().value_or(-1) << " " << decides.documents().value_or(-1);
  ASSERT_TRUE(waitUntil(quiet, 120s));
  QTest::qWait(500);
  ASSERT_TRUE(waitUntil(quiet, 120s));
  EXPECT_EQ(page.documents(), before - 1);
  EXPECT_EQ(decides.documents(), before - 1);
  // The identity and the card's doctor are one run, the dashboard's lint and
  // the cards' one run; where tavro decides still names the same vault (a
  // document deleted changes no choice) and shares them all. The catalog
  // reads vault.yaml alone: not asked.
  EXPECT_EQ(runsSince(changed), (QStringList{"--vault V doctor", "--vault V find --active --limit 1",
                                             "--vault V find --limit 1", "--vault V find --tag to-action --limit 1",
                                             "--vault V lint"}))
      << runsSince(changed).join(u'\n').toStdString();
}

// Quitting while the model and the vault cards still wait on tavro stops
// every one of those runs, and nothing of them is left once the app is gone.
TEST_F(AppRun, QuittingStopsEveryRunStillGoingAndLeavesNoneBehind) {
  test::waitForRunsToEnd();
  ASSERT_EQ(Run::live(), 0);
  const QString pids = dir_.filePath("tavro.pids");
  const QString program = test::writeProgram(
      dir_.filePath("tavro"), "#!/bin/sh\n[ \"$1\" = --version ] && { echo 0.2.0; exit 0; }\necho $$ >> " +
                                  pids.toUtf8() + "\nexec sleep 60\n");
  test::ScopedEnv bin("TAVRO_BIN", program.toUtf8());
  const auto started = [&] {
    QFile f(pids);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                       : QStringList();
  };
  {
    TavroApp app;
    ASSERT_TRUE(app.prefs().setText("vaultPath", dir_.filePath("a")));
    ASSERT_TRUE(app.prefs().setText("recentVaults", dir_.filePath("a") + '\n' + dir_.filePath("b")));
    app.launch();
    app.mainWindow().view()->setTab(MainTab::vaults);
    // The model's start and both cards' checks, each still waiting.
    ASSERT_TRUE(waitUntil([&] { return started().size() >= 3 && Run::unfinished() >= 3; }, 60s));
    ASSERT_GT(app.model().runsInFlight() + app.model().startsRunning(), 0);
    app.shutDown();
    EXPECT_EQ(Run::unfinished(), 0);
  }
  EXPECT_EQ(Run::live(), 0);
  for (const QString& pid : started()) EXPECT_NE(::kill(pid.toInt(), 0), 0) << pid.toStdString() << " still runs";
}

// Nothing here shows a folder or opens a file: no file manager answers on
// D-Bus and the offscreen platform opens no URL. The app says so, with the
// path in a box it can be copied from.
TEST_F(AppRun, WhenNothingCanShowOrOpenAFileTheAlertGivesItsPath) {
  if (QGuiApplication::platformName() != u"offscreen") GTEST_SKIP() << "a desktop here would open the folder";
  // A tavro that only tells its version, so that the app has started and
  // runs nothing more.
  const QString program = test::writeProgram(dir_.filePath("tavro"), "#!/bin/sh\necho 0.2.0\n");
  test::ScopedEnv bin("TAVRO_BIN", program.toUtf8());
  TavroApp app(std::make_unique<test::FakeDialogs>());
  app.showMainWindow();
  ASSERT_TRUE(waitUntil([&] {
    return app.model().cliVersion() && app.model().startsRunning() == 0 && app.model().runsInFlight() == 0;
  }));
  ASSERT_FALSE(app.model().alert());

  const QString document = dir_.filePath("My Vault/a b.pdf");
  const struct {
    std::function<void()> ask;
    QString message;
  } cases[] = {
      {[&] { app.services().revealFile(document); },
       "Nothing on this computer could show the folder. The document is at:\n" + document},
      {[&] { app.services().openFile(document); },
       "Nothing on this computer could open the document. It is at:\n" + document},
  };
  for (const auto& c : cases) {
    c.ask();
    ASSERT_TRUE(waitUntil([&] { return app.model().alert().has_value(); }, 10s));
    EXPECT_EQ(app.model().alert()->message, c.message);
    ASSERT_TRUE(waitUntil([&] { return app.alerts().box() != nullptr; }));
    QMessageBox* box = app.alerts().box();
    EXPECT_EQ(box->parentWidget(), &app.mainWindow());
    EXPECT_TRUE(box->informativeText().contains(document)) << box->informativeText().toStdString();
    EXPECT_TRUE(box->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    box->button(QMessageBox::Ok)->click();
    ASSERT_FALSE(app.model().alert());
  }
}

}  // namespace
}  // namespace tavro::app
