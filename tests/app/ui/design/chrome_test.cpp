/*
 * Checks which top-level windows a chrome pass restyles and when further passes run.
 * WindowChrome::apply makes one pass at once and then as many more as its second argument says,
 * and the result is read back from each window's palette and from Theme::held. The pass counter is
 * shared by the tests, so they compare with a value taken at the start. The application palette is
 * shared too, and the tests that change it set it back at the end.
 */
#include "ui/design/chrome.hpp"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "ui/design/theme.hpp"

namespace tavro::app {
namespace {

// These two window colours tell a light window from a dark one in every test below.
const QColor kLightPaper = QColor(0xF4, 0xF0, 0xE8);
const QColor kDarkPaper = QColor(0x1D, 0x1C, 0x22);

// One window for each case that decides about styling. Members are destroyed in reverse order, so
// both dialogs go before main, their parent; otherwise main would delete them and their own
// pointers would do it again.
struct Windows {
  std::unique_ptr<QWidget> main, plain, tool, frameless, popup, frameless_main;
  std::unique_ptr<QDialog> dialog, sheet;

  Windows() {
    main = std::make_unique<QWidget>();
    main->setObjectName("tavro-main");
    plain = std::make_unique<QWidget>();
    tool = std::make_unique<QWidget>(nullptr, Qt::Tool);
    frameless = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    popup = std::make_unique<QWidget>(nullptr, Qt::Popup);
    // The name wins over every other test.
    frameless_main = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    frameless_main->setObjectName("window-tavro-main-1");
    dialog = std::make_unique<QDialog>(main.get());
    sheet = std::make_unique<QDialog>(main.get());
    // The only difference from `dialog`: being window-modal makes it a sheet, which passes leave
    // alone.
    sheet->setWindowModality(Qt::WindowModal);
  }
  QList<QWidget*> styled() const { return {main.get(), plain.get(), frameless_main.get(), dialog.get()}; }
  QList<QWidget*> untouched() const { return {tool.get(), frameless.get(), popup.get(), sheet.get()}; }
};

QColor paperOf(const QWidget* w) { return w->palette().color(QPalette::Window); }

TEST(WindowChrome, StylesQualifyingWindowsOnly) {
  // The application is dark while the pass below is light, so a window that was skipped can be
  // told by its dark paper.
  QApplication::setPalette(Theme::qpalette(TavroPalette::dark(TavroAccent::indigo, TavroDensity::standard)));
  Windows w;
  const int before = WindowChrome::passesRun();
  WindowChrome::apply(false, 0);
  EXPECT_EQ(WindowChrome::passesRun(), before + 1);
  for (QWidget* s : w.styled()) {
    EXPECT_EQ(paperOf(s), kLightPaper) << s->metaObject()->className() << " " << s->objectName().toStdString();
    EXPECT_TRUE(Theme::held(s));
  }
  for (QWidget* s : w.untouched()) {
    EXPECT_FALSE(Theme::held(s)) << int(s->windowType());
    EXPECT_EQ(paperOf(s), kDarkPaper);
  }
  // No retries: nothing else runs.
  QTest::qWait(250);
  EXPECT_EQ(WindowChrome::passesRun(), before + 1);
  QApplication::setPalette(QPalette());
}

// The first pass runs inside the call, and three retries at 200 ms each bring the fourth pass no
// earlier than 600 ms. The long timeout only makes allowance for a slow machine.
TEST(WindowChrome, RetriesRunFourPassesTwoHundredMillisecondsApart) {
  Windows w;
  const int before = WindowChrome::passesRun();
  QElapsedTimer clock;
  clock.start();
  WindowChrome::apply(true, 3);
  EXPECT_EQ(WindowChrome::passesRun(), before + 1);
  // A window made after the first pass is caught by a later one.
  QWidget late;
  QTRY_COMPARE_WITH_TIMEOUT(WindowChrome::passesRun(), before + 4, 5000);
  EXPECT_GE(clock.elapsed(), 600);
  EXPECT_EQ(paperOf(w.main.get()), kDarkPaper);
  EXPECT_EQ(paperOf(&late), kDarkPaper);
  // Waits one more interval to show that no fifth pass follows.
  QTest::qWait(250);
  EXPECT_EQ(WindowChrome::passesRun(), before + 4);
}

TEST(WindowChrome, ANewerCallEndsTheRetriesOfOlderOnes) {
  QWidget window;
  const int before = WindowChrome::passesRun();
  WindowChrome::apply(false, 3);
  WindowChrome::apply(true, 0);
  // The older call's retries would be due at about 200, 400 and 600 ms, all within this wait. Had
  // they survived, the count would rise by 5 instead of 2.
  QTest::qWait(700);
  EXPECT_EQ(WindowChrome::passesRun(), before + 2);
  EXPECT_EQ(paperOf(&window), kDarkPaper);
}

TEST(WindowChrome, RestylingKeepsAccentAndDensity) {
  QWidget window;
  // Teal and roomy are given to the window beforehand, because a pass may switch only between
  // light and dark and must take both settings from the palette the window holds.
  Theme::apply(&window, TavroPalette::light(TavroAccent::teal, TavroDensity::roomy));
  WindowChrome::apply(true, 0);
  EXPECT_EQ(Theme::held(&window), TavroPalette::dark(TavroAccent::teal, TavroDensity::roomy));
  WindowChrome::apply(false, 0);
  EXPECT_EQ(Theme::held(&window), TavroPalette::light(TavroAccent::teal, TavroDensity::roomy));
}

// The system's setting counts only for the `system` appearance, so the first two cases pair a
// fixed choice with the opposite system value.
TEST(WindowChrome, ApplicationAppearance) {
  struct Case {
    TavroAppearance appearance;
    bool systemDark;
    QColor window;
  } cases[] = {
      {TavroAppearance::dark, false, kDarkPaper},
      {TavroAppearance::light, true, kLightPaper},
      {TavroAppearance::system, true, kDarkPaper},
      {TavroAppearance::system, false, kLightPaper},
  };
  for (const Case& c : cases) {
    WindowChrome::applyAppAppearance(c.appearance, c.systemDark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), c.window) << rawValue(c.appearance).toStdString();
  }
  QApplication::setPalette(QPalette());
}

}  // namespace
}  // namespace tavro::app
