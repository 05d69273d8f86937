/*
 * Builds the application object inside the test process and drives it from outside: a test points
 * TAVRO_BIN at a shell script, constructs a TavroApp, opens windows through it and reads back
 * sizes, palettes, pixels and texts. The script appends its arguments to a log, and the version
 * questions counted there tell how many starts have run. The environment has to be set before the
 * app is built, and runs have to end before the app and the temporary directory go, which is what
 * the closing settled waits are for. The tray glyph is tested without app or script.
 */
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "app/support/fake_dialogs.hpp"
#include "app/support/shots.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/theme.hpp"
#include "ui/shell/main_window.hpp"
#include "ui/shell/menu_bar_view.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/settings/appearance_pane.hpp"
#include "ui/settings/privacy_pane.hpp"
#include "ui/settings/settings_window_view.hpp"
#include "ui/shell/tavro_app.hpp"
#include "ui/shell/tray_glyph.hpp"

namespace tavro::app {
namespace {

// Compared exactly, both with palette entries and with single pixels of a picture, so a change of
// the theme's window colour has to be made here too. The glyph test at the end spells out the same
// two colours.
const QColor kLightPaper(0xF4, 0xF0, 0xE8);
const QColor kDarkPaper(0x1D, 0x1C, 0x22);

// A fake tavro named by TAVRO_BIN that logs its arguments and prints
// `version`, and a fresh preferences file, for one app.
class Fixture : public ::testing::Test {
 protected:
  // The script writes to "$0.log", its own path plus .log, which is the path log() reads. A second
  // call writes the same file again and leaves the old log, and emplace destroys the previous
  // ScopedEnv before it builds the next.
  void useFake(const QByteArray& version) {
    program_ = test::writeProgram(dir_.filePath("tavro"),
                                  "#!/bin/sh\necho \"$@\" >> \"$0.log\"\necho " + version + "\n");
    bin_.emplace("TAVRO_BIN", program_.toUtf8());
  }
  // Empty until the script has run once, so a count taken on it is then 0 rather than an error.
  QByteArray log() const {
    QFile f(program_ + ".log");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Until at least `runs` starts have asked the version and nothing runs.
  bool settled(AppModel& model, int runs) {
    // The log is counted as well as the model's two counters, so an idle moment before the start
    // has asked anything does not pass. The count runs from the beginning of the log: a second
    // start is awaited with 2, not with 1. The newline in the pattern matches --version only as
    // the last argument of a call.
    return test::waitUntil([&] {
      return model.startsRunning() == 0 && model.runsInFlight() == 0 && log().count("--version\n") >= runs;
    });
  }

  // Declared first because config_ takes its path from it. Members are destroyed in reverse order,
  // so both environment overrides end before the directory is removed.
  QTemporaryDir dir_;
  test::ScopedEnv config_{"XDG_CONFIG_HOME", dir_.filePath("config").toUtf8()};
  std::optional<test::ScopedEnv> bin_;
  QString program_;
};

using Entry = Fixture;

TEST_F(Entry, MainWindowRunsTheStartEachTimeItIsShown) {
  useFake("0.2.0");
  // Read before the app exists, so that the comparison at the end covers both apps. The last check
  // asks for the id after the highest known one, which needs this list to be non-empty.
  const QList<int> fontsBefore = TavroFonts::shared().fontIds();
  TavroApp app;
  // Offscreen has no system tray: the main window opens, and closing it quits.
  EXPECT_EQ(app.tray(), nullptr);
  EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
  app.launch();
  MainWindow& window = app.mainWindow();
  ASSERT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "Tavro");
  EXPECT_EQ(window.objectName(), "tavro-main");
  EXPECT_EQ(window.size(), QSize(1280, 780));
  ASSERT_TRUE(settled(app.model(), 1));
  EXPECT_EQ(app.model().cliVersion(), "0.2.0");

  window.close();
  app.showMainWindow();
  ASSERT_TRUE(settled(app.model(), 2));
  // The wait accepts two or more; this pins it to exactly one question for each showing.
  EXPECT_EQ(log().count("--version\n"), 2);

  // A second entry registers no fonts again.
  { TavroApp again; }
  EXPECT_EQ(TavroFonts::shared().fontIds(), fontsBefore);
  EXPECT_TRUE(QFontDatabase::applicationFontFamilies(fontsBefore.back() + 1).isEmpty());
}

TEST_F(Entry, MainWindowInLightAndDark) {
  useFake("0.2.0");
  TavroApp app;
  app.showMainWindow();
  MainWindow& window = app.mainWindow();
  QImage shot = test::shoot(&window, "main-light");
  EXPECT_EQ(shot.size(), QSize(1280, 780));
  // The middle of a 1280 by 780 window, where the bare paper shows in both modes.
  EXPECT_EQ(shot.pixelColor(640, 390), kLightPaper);

  // Choosing dark repaints the open window.
  ASSERT_TRUE(app.prefs().setAppearance(TavroAppearance::dark));
  EXPECT_TRUE(Theme::of(window.view()).isDark);
  // The view's theme has changed as soon as setAppearance returns, but the application's palette
  // may follow later, so it is polled. The second picture is taken after that.
  QTRY_COMPARE(QApplication::palette().color(QPalette::Window), kDarkPaper);
  shot = test::shoot(&window, "main-dark");
  EXPECT_EQ(shot.pixelColor(640, 390), kDarkPaper);
  ASSERT_TRUE(settled(app.model(), 1));
}

TEST_F(Entry, TheSystemSchemeDecidesWhenAppearanceFollowsIt) {
  useFake("0.2.0");
  // Declared before the app, so it is set when the app is built and still set when the app is
  // destroyed.
  test::ScopedEnv dark("TAVRO_COLOR_SCHEME", QByteArray("dark"));
  TavroApp app;
  EXPECT_EQ(app.prefs().appearance(), TavroAppearance::system);
  app.showMainWindow();
  EXPECT_EQ(app.mainWindow().palette().color(QPalette::Window), kDarkPaper);
  ASSERT_TRUE(app.prefs().setAppearance(TavroAppearance::light));
  EXPECT_EQ(app.mainWindow().palette().color(QPalette::Window), kLightPaper);
  ASSERT_TRUE(settled(app.model(), 1));
}

TEST_F(Entry, PanelIsAFramelessToolWindowThatStartsToo) {
  useFake("0.2.0");
  TavroApp app;
  app.togglePanel();
  MenuBarPanel& panel = app.panel();
  ASSERT_TRUE(panel.isVisible());
  EXPECT_TRUE(panel.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(panel.windowType(), Qt::Tool);
  EXPECT_EQ(panel.width(), TrayPanel::kWidth);
  ASSERT_TRUE(settled(app.model(), 1));
  const QImage shot = test::shoot(&panel, "panel");
  EXPECT_EQ(shot.pixelColor(10, 10), kLightPaper);
  app.togglePanel();
  EXPECT_FALSE(panel.isVisible());
  // Each showing starts again; opening the main window closes the panel.
  app.togglePanel();
  // Showings add up in one log: the first toggle gives 1, this third toggle gives 2 and the main
  // window gives 3. The second toggle only hides the panel.
  ASSERT_TRUE(settled(app.model(), 2));
  app.showMainWindow();
  EXPECT_FALSE(panel.isVisible());
  ASSERT_TRUE(settled(app.model(), 3));
}

TEST_F(Entry, SettingsTellsWhichTavroAnsweredAndWhetherItFits) {
  struct Case {
    QByteArray version;
    bool warns;
  } cases[] = {{"0.2.0", false}, {"dev", true}};
  for (const Case& c : cases) {
    // Both cases use the same path, so program_ stays equal while the script's answer changes. The
    // log is removed at the end of each pass; otherwise the line left by "0.2.0" would satisfy the
    // wait for "dev".
    useFake(c.version);
    TavroApp app;
    app.showSettingsWindow();
    SettingsWindow& window = app.settingsWindow();
    EXPECT_EQ(window.size(), QSize(860, 596));
    ASSERT_TRUE(settled(app.model(), 1));
    window.view()->navRow(SettingsPane::privacy)->click();
    QCoreApplication::processEvents();
    auto* privacy = qobject_cast<PrivacyPane*>(window.view()->surface());
    ASSERT_NE(privacy, nullptr);
    EXPECT_EQ(privacy->binaryPath()->text(), program_);
    EXPECT_EQ(privacy->foundVia()->text(), QStringLiteral("found via your TAVRO_BIN variable · reports version ") + c.version);
    // isVisibleTo asks whether the panel would show if the window did, so the answer does not
    // depend on the window's own state.
    EXPECT_EQ(privacy->skewPanel()->isVisibleTo(&window), c.warns);
    if (c.warns) {
      EXPECT_TRUE(privacy->skewMessage()->text().contains("\"dev\"")) << privacy->skewMessage()->text().toStdString();
    }
    EXPECT_FALSE(privacy->startupProblem()->isVisibleTo(&window));
    // The pane asks for the machine's doctor report; that ends first.
    ASSERT_TRUE(settled(app.model(), 1));
    QFile::remove(program_ + ".log");
  }
}

// On a machine where no tavro can be run, wherever the search looks (an
// installed one in /usr/bin among them).
TEST_F(Entry, SettingsShowsTheStartupProblem) {
  // Names a file that was never written, in place of a useFake call; no script means no log to
  // wait on here.
  bin_.emplace("TAVRO_BIN", dir_.filePath("missing").toUtf8());
  test::ScopedEnv path("PATH", QByteArray("/nonexistent"));
  TavroApp app(std::make_unique<test::FakeDialogs>(), [](const QString&) { return false; });
  app.showSettingsWindow();
  app.settingsWindow().view()->navRow(SettingsPane::privacy)->click();
  QCoreApplication::processEvents();
  auto* privacy = qobject_cast<PrivacyPane*>(app.settingsWindow().view()->surface());
  ASSERT_NE(privacy, nullptr);
  EXPECT_TRUE(privacy->startupProblem()->text().contains("$TAVRO_BIN is set but unusable"))
      << privacy->startupProblem()->text().toStdString();
  EXPECT_FALSE(privacy->binaryPath()->isVisibleTo(&app.settingsWindow()));
  test::shoot(&app.settingsWindow(), "settings-problem");
}

TEST_F(Entry, DarkInSettingsTurnsEveryWindowDark) {
  useFake("0.2.0");
  TavroApp app;
  app.showMainWindow();
  app.showSettingsWindow();
  SettingsWindow& settings = app.settingsWindow();
  settings.view()->navRow(SettingsPane::appearance)->click();
  auto* appearance = qobject_cast<AppearancePane*>(settings.view()->surface());
  ASSERT_NE(appearance, nullptr);
  // A real click on the card, not a call to the preferences, so the path from the card to the
  // stored appearance is covered too.
  QTest::mouseClick(appearance->modeCard(TavroAppearance::dark), Qt::LeftButton);
  EXPECT_EQ(app.prefs().appearance(), TavroAppearance::dark);
  EXPECT_EQ(app.mainWindow().palette().color(QPalette::Window), kDarkPaper);
  EXPECT_EQ(settings.palette().color(QPalette::Window), kDarkPaper);
  QTRY_COMPARE(QApplication::palette().color(QPalette::Window), kDarkPaper);
  ASSERT_TRUE(settled(app.model(), 1));
}

TEST(TrayGlyph, InkOnTransparentInTheSchemesInk) {
  for (bool dark : {false, true}) {
    const QImage glyph = trayGlyph(dark).pixmap(64).toImage();
    ASSERT_EQ(glyph.size(), QSize(64, 64));
    EXPECT_EQ(glyph.pixelColor(0, 0).alpha(), 0);
    const QColor ink = dark ? QColor(0xF2, 0xEF, 0xE8) : QColor(0x1B, 0x1A, 0x18);
    int inked = 0;
    for (int y = 0; y < 64; ++y) {
      // Adds 1 for each pixel that equals the ink exactly; blended edge pixels do not count. More
      // than 200 of the 4096 pixels must be solid ink, so an empty or faint glyph fails.
      for (int x = 0; x < 64; ++x) inked += glyph.pixelColor(x, y) == ink;
    }
    EXPECT_GT(inked, 200) << "dark " << dark;
    // Only for the picture: the glyph is transparent, so it is laid on the paper of its scheme to
    // be seen.
    QLabel shown;
    shown.setPixmap(QPixmap::fromImage(glyph));
    shown.setAutoFillBackground(true);
    QPalette p = shown.palette();
    p.setColor(QPalette::Window, dark ? QColor(0x1D, 0x1C, 0x22) : QColor(0xF4, 0xF0, 0xE8));
    shown.setPalette(p);
    shown.resize(80, 80);
    shown.setAlignment(Qt::AlignCenter);
    test::shoot(&shown, dark ? "tray-glyph-dark" : "tray-glyph-light");
  }
}

}  // namespace
}  // namespace tavro::app
