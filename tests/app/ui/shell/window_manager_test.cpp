/*
 * Checks which widgets WindowManager counts as main windows and how its policy follows them:
 * regular while one is open, accessory once the last has been closed for a set delay. The fixture
 * hands the manager callbacks that return bare widgets, and the tests show, activate or close
 * these and then wait for the policy or the active window to settle. Activation is real, so the
 * tests need a platform that grants it. A last test does without the fixture and gives callbacks
 * that return null, to count how often focusing is tried.
 */
#include "ui/shell/window_manager.hpp"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"

namespace tavro::app {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;
using Policy = WindowManager::Policy;

// manager_ is declared last, so it is destroyed before the widgets its callbacks return.
class Windows : public testing::Test {
 protected:
  Windows() {
    main_.setObjectName("tavro-main");
    settings_.setWindowTitle("Settings");
    manager_.startObserving();
    manager_.startObserving();  // once is enough; twice changes nothing
  }

  // Shows `w` and waits until it is the active window.
  static bool activate(QWidget& w) {
    w.show();
    w.activateWindow();
    // Activation is granted some time after it is asked for, or not at all, so callers must check
    // the result.
    return waitUntil([&] { return QApplication::activeWindow() == &w; }, 5s);
  }

  QWidget main_;
  QWidget settings_;
  QWidget panel_{nullptr, Qt::Tool | Qt::FramelessWindowHint};
  int made_ = 0;
  WindowManager manager_{[this] {
                           ++made_;
                           return &main_;
                         },
                         [this] { return &settings_; }};
};

TEST_F(Windows, WhichWindowsAreMainWindows) {
  EXPECT_TRUE(WindowManager::isMainWindow(&main_));  // by its name, even hidden
  EXPECT_FALSE(WindowManager::isMainWindow(&settings_));  // hidden
  settings_.show();
  EXPECT_TRUE(WindowManager::isMainWindow(&settings_));
  panel_.show();
  EXPECT_FALSE(WindowManager::isMainWindow(&panel_));
  QDialog dialog;
  dialog.show();
  EXPECT_FALSE(WindowManager::isMainWindow(&dialog));
  QWidget popup(nullptr, Qt::Popup);
  popup.show();
  EXPECT_FALSE(WindowManager::isMainWindow(&popup));
  QWidget child(&settings_);
  EXPECT_FALSE(WindowManager::isMainWindow(&child));
}

TEST_F(Windows, ShowingTheMainWindowMakesItHidesThePanelAndFocusesIt) {
  // The manager is never handed panel_; it has to find the open panel by itself.
  panel_.show();
  manager_.showMainWindow();
  EXPECT_EQ(made_, 1);
  EXPECT_FALSE(panel_.isVisible());
  EXPECT_TRUE(main_.isVisible());
  EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &main_; }, 5s));
  EXPECT_EQ(manager_.policy(), Policy::regular);

  manager_.showSettingsWindow();
  EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &settings_; }, 5s));
}

TEST_F(Windows, ClosingTheLastMainWindowDemotesAfterTheDelayUnlessOneComesBack) {
  manager_.showMainWindow();
  ASSERT_TRUE(activate(main_));
  QElapsedTimer clock;
  // Started before close(), so the measured time cannot come out shorter than the delay.
  clock.start();
  main_.close();
  ASSERT_TRUE(waitUntil([&] { return manager_.policy() == Policy::accessory; }, 5s));
  EXPECT_GE(clock.elapsed(), WindowManager::kDemotionDelayMs);

  // Active again: promoted.
  ASSERT_TRUE(activate(main_));
  EXPECT_EQ(manager_.policy(), Policy::regular);

  // Shown again before the delay is over: the pending demotion is dropped.
  QSignalSpy changes(&manager_, &WindowManager::policyChanged);
  main_.close();
  // Lets the close be handled first, so that the window comes back while a demotion is pending.
  QCoreApplication::processEvents();
  manager_.showMainWindow();
  QTest::qWait(WindowManager::kDemotionDelayMs + 200);
  EXPECT_EQ(manager_.policy(), Policy::regular);
  // The spy would also catch a drop to accessory and back, which the final policy alone would
  // hide.
  EXPECT_EQ(changes.count(), 0);
}

TEST_F(Windows, TheSettingsWindowKeepsTheAppRegular) {
  manager_.showMainWindow();
  ASSERT_TRUE(activate(main_));
  settings_.show();
  main_.close();
  QTest::qWait(WindowManager::kDemotionDelayMs + 200);
  EXPECT_EQ(manager_.policy(), Policy::regular);

  // The Settings window is a main window too: closing it last demotes.
  settings_.close();
  EXPECT_TRUE(waitUntil([&] { return manager_.policy() == Policy::accessory; }, 5s));
}

TEST_F(Windows, DialogsAndThePanelLeaveTheGenerationAlone) {
  manager_.showMainWindow();
  ASSERT_TRUE(activate(main_));
  // A focus retry still to come would activate the main window over the dialog.
  ASSERT_TRUE(waitUntil([&] { return !manager_.focusing(); }, 5s));
  ASSERT_TRUE(activate(main_));
  const quint64 generation = manager_.generation();
  QDialog dialog;
  ASSERT_TRUE(activate(dialog));
  dialog.close();
  ASSERT_TRUE(activate(panel_));
  panel_.close();
  QCoreApplication::processEvents();
  EXPECT_EQ(manager_.generation(), generation);
  EXPECT_EQ(manager_.policy(), Policy::regular);
}

TEST(WindowFocus, WithoutAMainWindowSevenTriesAreMade) {
  WindowManager manager([] { return nullptr; }, [] { return nullptr; });
  QElapsedTimer clock;
  clock.start();
  manager.focusMainWindow(0);
  ASSERT_TRUE(waitUntil([&] { return manager.focusTries() == WindowManager::kFocusTries; }, 5s));
  // Six retries 0.12 s apart.
  EXPECT_GE(clock.elapsed(), 6 * WindowManager::kFocusRetryMs);
  // Seven tries have six gaps, at 120 ms each 720 ms in all. Three more gaps pass here to show
  // that the tries have stopped.
  QTest::qWait(3 * WindowManager::kFocusRetryMs);
  EXPECT_EQ(manager.focusTries(), WindowManager::kFocusTries);
}

}  // namespace
}  // namespace tavro::app
