// The app's delegate over the whole app with a fake tavro: the window at
// launch, quitting while an action runs, the menus, About and the hand-over
// from a later launch.
#include <QAction>
#include <QElapsedTimer>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "app/support/fake_dialogs.hpp"
#include "app/support/shots.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_events.hpp"
#include "core/shell/app_model.hpp"
#include "ui/design/fonts.hpp"
#include "ui/settings/settings_window_view.hpp"
#include "ui/shell/about_dialog.hpp"
#include "ui/shell/app_delegate.hpp"
#include "ui/shell/app_menus.hpp"
#include "ui/platform/dialogs.hpp"
#include "ui/shell/main_window.hpp"
#include "ui/shell/menu_bar_view.hpp"
#include "ui/shell/single_instance.hpp"
#include "ui/shell/tavro_app.hpp"
#include "ui/shell/termination.hpp"
#include "ui/shell/window_manager.hpp"

namespace tavro::app {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// A tavro that answers every question with "0.2.0", except ingest, which
// writes its pid and then sleeps, deaf to SIGTERM.
constexpr const char* kFakeTavro =
    "#!/bin/sh\n"
    "case \"$*\" in *ingest*) trap '' TERM; echo $$ > \"$0.pid\"; exec sleep 60;; esac\n"
    "echo 0.2.0\n";

// Runs a whole TavroApp inside the test process, with a shell script in place of tavro, scripted
// dialogs, and an exit callback that records the code instead of ending the process. A test calls
// make() first, acts through the delegate, the menus or the model, and then waits on exitCode_ or
// on a signal spy. The environment members point at the temporary directory, so preferences and
// the program come from there for as long as the fixture lives.
class Delegate : public testing::Test {
 protected:
  Delegate() { program_ = test::writeProgram(dir_.filePath("tavro"), kFakeTavro); }
  // The delegate refers to the app, so it goes first, and shutDown() runs while the environment
  // and the temporary directory still exist. app_ is null when a test has already taken it down
  // itself.
  ~Delegate() override {
    delegate_.reset();
    if (app_) app_->shutDown();
    app_.reset();
  }

  // The app with its delegate over fresh preferences; `tray` as the desktop
  // would say.
  void make(bool tray = true) {
    auto dialogs = std::make_unique<test::FakeDialogs>();
    // The pointer is taken before the move, because the app receives the dialogs. It may be used
    // only while app_ lives.
    dialogs_ = dialogs.get();
    app_ = std::make_unique<TavroApp>(std::move(dialogs));
    delegate_ = std::make_unique<AppDelegate>(*app_);
    delegate_->setHasTray(tray);
    // Whether the child lives is sampled inside the callback, at the moment the app would end. A
    // check made later by the test could find the child gone although the app had not waited for
    // it.
    delegate_->setExit([this](int code) {
      exitCode_ = code;
      childAliveAtExit_ = childAlive();
    });
  }
  bool mainWindowShown() const { return app_->hasMainWindow() && app_->mainWindow().isVisible(); }
  // The ingest child's pid, once it wrote it.
  pid_t child() const {
    // The script writes to its own path plus ".pid". A file that is absent, or still empty because
    // the script has only just created it, gives 0.
    QFile f(program_ + ".pid");
    return f.open(QIODevice::ReadOnly) ? pid_t(f.readAll().trimmed().toInt()) : 0;
  }
  // Signal 0 delivers nothing and only asks whether the process exists. The test for a positive
  // pid matters: kill(0, 0) addresses the caller's own process group and would succeed with no
  // child at all.
  bool childAlive() const { return child() > 0 && ::kill(child(), 0) == 0; }
  // Proposes three paths and waits until their analysis runs in a child.
  void analyseThree() {
    app_->model().propose({"/tmp/a.pdf", "/tmp/b.pdf", "/tmp/c.pdf"});
    // The script ignores SIGTERM before it writes its pid, so once this wait succeeds a test can
    // count on a child that only SIGKILL ends. A failed ASSERT here leaves this helper only; the
    // calling test goes on.
    ASSERT_TRUE(waitUntil([&] { return childAlive(); }, 10s));
    ASSERT_EQ(app_->model().activity()->title, "Analysing 3 paths");
  }

  // Declared first because members are initialised in order and the environment values below are
  // built from its path. It is also destroyed last of them.
  QTemporaryDir dir_;
  QString program_;
  test::ScopedEnv config_{"XDG_CONFIG_HOME", dir_.filePath("config").toUtf8()};
  test::ScopedEnv tavroConfig_{"TAVRO_CONFIG_DIR", dir_.filePath("config/tavro").toUtf8()};
  test::ScopedEnv noVault_{"TAVRO_VAULT", std::nullopt};
  // The same path the constructor writes the script to. The variable is set before the file
  // exists, which does no harm as no app is made until make().
  test::ScopedEnv bin_{"TAVRO_BIN", dir_.filePath("tavro").toUtf8()};
  std::unique_ptr<TavroApp> app_;
  test::FakeDialogs* dialogs_ = nullptr;
  std::unique_ptr<AppDelegate> delegate_;
  // -1 stands for no exit requested so far, so a test can tell that apart from an exit with code
  // 0.
  int exitCode_ = -1;
  bool childAliveAtExit_ = false;
};

// With no preference, only the first launch opens the window, and an unknown value counts as no
// preference: both "bogus" rows end like the first two. "--open-window" and a missing tray each
// win over "never".
TEST_F(Delegate, TheLaunchOpensTheWindowAsThePreferenceSays) {
  struct Case {
    const char* name;
    std::optional<const char*> behaviour;
    bool openedBefore;
    QStringList arguments;
    bool tray;
    bool opens;
  };
  const Case cases[] = {
      {"first launch", std::nullopt, false, {}, true, true},
      {"second launch", std::nullopt, true, {}, true, false},
      {"every launch", "everyLaunch", true, {}, true, true},
      {"never, with --open-window", "never", true, {"--open-window"}, true, true},
      {"never", "never", false, {}, true, false},
      {"bogus, first", "bogus", false, {}, true, true},
      {"bogus, second", "bogus", true, {}, true, false},
      {"no tray", "never", true, {}, false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own directory, case1 to case8, so the flag one launch stores can't turn
    // the next into a second launch. It must be set before Preferences or the app is constructed.
    test::ScopedEnv config("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("case%1").arg(++n)).toUtf8());
    {
      Preferences prefs;
      if (c.behaviour) {
        ASSERT_TRUE(prefs.setText("openWindowAtLaunch", *c.behaviour));
      }
      if (c.openedBefore) {
        ASSERT_TRUE(prefs.setText("hasOpenedMainWindow", "true"));
      }
    }
    make(c.tray);
    QSignalSpy requests(&app_->events(), &AppEvents::openMainWindowRequested);
    QElapsedTimer clock;
    clock.start();
    delegate_->launch(c.arguments);
    // The flag is set as soon as launch() returns, whether or not a window opens. The plain
    // "never" row starts without it and opens nothing, yet it must read "true" here.
    EXPECT_EQ(app_->prefs().text("hasOpenedMainWindow"), "true");
    if (c.opens) {
      ASSERT_TRUE(waitUntil([&] { return mainWindowShown(); }, 5s));
      // The clock started before launch(), so this is a lower bound on the pause before the window
      // opens. A window shown directly from launch() would fail it.
      EXPECT_GE(clock.elapsed(), 380);
      EXPECT_EQ(requests.size(), 1);
    } else {
      // Past the moment it would have opened.
      waitUntil([] { return false; }, 700ms);
      EXPECT_EQ(requests.size(), 0);
      EXPECT_FALSE(mainWindowShown());
    }
    // make() replaces app_ before delegate_, so a delegate left over from this case would outlive
    // the app it refers to. Everything is therefore taken down here, in the destructor's order.
    delegate_.reset();
    app_->shutDown();
    app_.reset();
  }
}

TEST_F(Delegate, ShowPanelShowsThePanelAsTheWindowAndClosingItQuits) {
  {
    Preferences prefs;
    ASSERT_TRUE(prefs.setText("hasOpenedMainWindow", "true"));
  }
  // Without a tray a plain launch opens the main window even under "never", so the checks below
  // show that "--show-panel" takes the place of that window.
  make(false);
  QSignalSpy requests(&app_->events(), &AppEvents::openMainWindowRequested);
  delegate_->launch({"--show-panel"});
  MenuBarPanel& panel = app_->panel();
  ASSERT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.windowType(), Qt::Window);
  EXPECT_FALSE(WindowManager::isMainWindow(&panel));
  // Past the moment the main window would have opened.
  waitUntil([] { return false; }, 700ms);
  EXPECT_EQ(requests.size(), 0);
  EXPECT_FALSE(mainWindowShown());
  // A second "--show-panel" brings the panel back, not the main window.
  panel.hide();
  // The same entry point a later launch reaches through SingleInstance. The panel is hidden first,
  // so being visible afterwards can only come from this call.
  delegate_->handOver({"--show-panel"});
  EXPECT_TRUE(panel.isVisible());
  waitUntil([] { return false; }, 100ms);
  EXPECT_EQ(requests.size(), 0);
  EXPECT_FALSE(mainWindowShown());
  // Ctrl+Q quits from the panel's window.
  panel.activateWindow();
  QTest::keyClick(&panel, Qt::Key_Q, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return exitCode_ == 0; }, 5s));
}

TEST_F(Delegate, QuitWithNothingRunningEndsAtOnceWithoutAsking) {
  make();
  requestQuit();
  // make() doesn't launch the app, so the model has no action and there is nothing to ask about.
  // The exit is waited for, as it need not have come when requestQuit() returns.
  ASSERT_TRUE(waitUntil([&] { return exitCode_ == 0; }, 5s));
  EXPECT_TRUE(dialogs_->quitAsked.isEmpty());
  EXPECT_TRUE(delegate_->isQuitting());
}

TEST_F(Delegate, KeepWorkingLeavesTheActionRunningAndQuitStopsItFirst) {
  make();
  analyseThree();
  // Must be set before requestQuit(), because the fake answers during that call: the question is
  // already recorded on the next line.
  dialogs_->quitChoice = QuitConfirmation::Choice::keepWorking;
  requestQuit();
  ASSERT_EQ(dialogs_->quitAsked.size(), 1);
  EXPECT_EQ(dialogs_->quitAsked[0].message, "\u201CAnalysing 3 paths\u201D is still running.");
  EXPECT_EQ(dialogs_->quitAsked[0].defaultChoice, QuitConfirmation::Choice::quitAndStop);
  // Gives an exit that was wrongly queued the time to arrive before the checks that nothing ended.
  QTest::qWait(50);
  EXPECT_EQ(exitCode_, -1);
  EXPECT_FALSE(delegate_->isQuitting());
  EXPECT_TRUE(app_->model().isBusy());
  EXPECT_TRUE(childAlive());

  // The child ignores SIGTERM: the app waits for the SIGKILL, not longer.
  dialogs_->quitChoice = QuitConfirmation::Choice::quitAndStop;
  QElapsedTimer clock;
  clock.start();
  requestQuit();
  EXPECT_EQ(dialogs_->quitAsked.size(), 2);
  // The model lets go of the action at once, while the child process is still alive. Only the exit
  // waits for the child, so isBusy() alone doesn't tell that the process has ended.
  EXPECT_FALSE(app_->model().isBusy());
  ASSERT_TRUE(waitUntil([&] { return exitCode_ == 0; }, 10s));
  EXPECT_FALSE(childAliveAtExit_);
  // An ignored signal stays ignored across exec, so the sleep is as deaf to SIGTERM as the shell
  // was. An exit sooner than this would mean the child was killed without its time to stop, or not
  // waited for.
  EXPECT_GE(clock.elapsed(), 4500);
  // Sooner than the delegate's own limit: it waited for the child's end.
  EXPECT_LT(clock.elapsed(), AppDelegate::kStopLimitMs - 100);
}

TEST_F(Delegate, ClosingTheLastWindowWithoutATrayAsksAndKeepWorkingKeepsItOpen) {
  make(false);
  app_->showMainWindow();
  analyseThree();
  // With no tray, closing the last window is a request to quit. No answer is set in this test, so
  // it relies on the fake keeping the work going unless told otherwise.
  app_->mainWindow().close();
  ASSERT_TRUE(waitUntil([&] { return !dialogs_->quitAsked.isEmpty(); }, 5s));
  EXPECT_TRUE(app_->mainWindow().isVisible());
  EXPECT_EQ(exitCode_, -1);
  app_->model().cancel();
  // The model forgets a cancelled action before its process is gone. Waiting for the process
  // leaves nothing to ask about at the second close, so the count of questions stays at 1.
  ASSERT_TRUE(waitUntil([&] { return !childAlive(); }, 10s));
  app_->mainWindow().close();
  ASSERT_TRUE(waitUntil([&] { return exitCode_ == 0; }, 5s));
  EXPECT_EQ(dialogs_->quitAsked.size(), 1);
}

TEST_F(Delegate, ATerminationSignalStopsTheActionWithoutAsking) {
  make();
  // Has to come before the raise below: with the default handling, SIGTERM would end the test
  // program itself.
  quitOnTerminationSignals();
  analyseThree();
  ::raise(SIGTERM);
  ASSERT_TRUE(waitUntil([&] { return exitCode_ == 0; }, 10s));
  EXPECT_TRUE(dialogs_->quitAsked.isEmpty());
  EXPECT_FALSE(childAliveAtExit_);
}

TEST_F(Delegate, AFilingGetsThePartlyAppliedTextWithKeepWorkingAsDefault) {
  make();
  // A vault-changing action whose body has not ended.
  app_->model().perform("Filing 2 documents\u2026", std::nullopt, {}, [](const AppModel::Action&) {},
                        ChangesVault::yes);
  requestQuit();
  // The body returned without calling finish() on its action, so the model still counts it as
  // running. ChangesVault::yes is what selects the other text and turns the default to
  // keepWorking; an analysis defaults to quitAndStop.
  ASSERT_EQ(dialogs_->quitAsked.size(), 1);
  const QuitConfirmation& asked = dialogs_->quitAsked[0];
  EXPECT_EQ(asked.message, "\u201CFiling 2 documents\u2026\u201D is still running.");
  EXPECT_TRUE(asked.informative.startsWith("Quitting stops it part-way")) << asked.informative.toStdString();
  EXPECT_EQ(asked.defaultChoice, QuitConfirmation::Choice::keepWorking);
}

// The box stays up while the action ends: it then says so, and quitting
// stops nothing.
TEST_F(Delegate, TheQuitBoxFollowsAnActionThatEndsWhileItShows) {
  make();
  std::optional<AppModel::Action> held;
  // Keeping a copy of the action lets the test choose the moment it ends. The wait that follows is
  // needed because the body need not have run when perform() returns.
  app_->model().perform("Analysing 3 paths", std::nullopt, {}, [&](const AppModel::Action& a) { held.emplace(a); });
  ASSERT_TRUE(waitUntil([&] { return held.has_value(); }, 5s));
  std::unique_ptr<QMessageBox> box;
  // Called from within requestQuit() while the question is open. The box is built from the live
  // question, not from a fixed confirmation as in the QuitBox test, and so its text can change
  // after it was made.
  dialogs_->whileQuitAsked = [&](QuitQuestion& question) {
    box.reset(makeQuitBox(question, nullptr));
    EXPECT_EQ(box->text(), "\u201CAnalysing 3 paths\u201D is still running.");
    held->finish();
    ASSERT_TRUE(waitUntil([&] { return !app_->model().activity(); }, 5s));
    EXPECT_EQ(question.current().message, "\u201CAnalysing 3 paths\u201D has ended.");
  };
  requestQuit();
  // An ASSERT inside the callback leaves only the callback, so the test checks here that the
  // callback ran and made a box before using it.
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text(), "\u201CAnalysing 3 paths\u201D has ended.");
  EXPECT_EQ(box->informativeText(), "Nothing is running any more, so quitting stops nothing.");
  EXPECT_EQ(box->buttons()[0]->text(), "Quit");
  EXPECT_EQ(box->defaultButton(), box->buttons()[0]);
  box->show();
  test::shoot(box.get(), "quit-ended");
}

TEST(QuitBox, ShowsBothChoicesWithTheDefaultAsked) {
  struct Case {
    QuitConfirmation confirmation;
    const char* shot;
    const char* defaultButton;
  };
  // The second argument says whether the action changes the vault. It moves the default button but
  // not the order: the stopping choice stays at index 0 in both cases.
  for (const Case& c : {Case{quitConfirmation("Analysing 3 paths", false), "quit-analysis", "Quit and stop it"},
                        Case{quitConfirmation("Filing 2 documents\u2026", true), "quit-filing", "Keep working"}}) {
    std::unique_ptr<QMessageBox> box(makeQuitBox(c.confirmation, nullptr));
    ASSERT_EQ(box->buttons().size(), 2);
    EXPECT_EQ(box->buttons()[0]->text(), "Quit and stop it");
    EXPECT_EQ(box->buttons()[1]->text(), "Keep working");
    EXPECT_EQ(box->defaultButton()->text(), c.defaultButton);
    EXPECT_EQ(box->text(), c.confirmation.message);
    EXPECT_EQ(box->informativeText(), c.confirmation.informative);
    box->show();
    test::shoot(box.get(), c.shot);
  }
}

TEST(About, CreditsNameTheVersionCentredAtTenPixels) {
  const QString appVersion = QCoreApplication::applicationVersion();
  // The version is global to the process and is read for the dialog's text, so it is set before
  // the dialog is made and put back at the end. Only EXPECTs stand between, since a failed ASSERT
  // would return early and leave 0.4.0 to later tests.
  QCoreApplication::setApplicationVersion(QStringLiteral("0.4.0"));
  AboutDialog unanswered(std::nullopt);
  EXPECT_EQ(unanswered.nameView()->text(), "Tavro");
  EXPECT_EQ(unanswered.versionView()->text(), "Version 0.4.0");
  EXPECT_EQ(unanswered.creditsView()->text(),
            "The tavro CLI has not answered yet.\nThe app holds no vault logic: every fact it shows came from the CLI.");
  EXPECT_EQ(TavroFonts::pixelSize(unanswered.creditsView()->font()), 10);
  EXPECT_TRUE(unanswered.creditsView()->alignment() & Qt::AlignHCenter);
  unanswered.show();
  test::shoot(&unanswered, "about-unanswered");

  AboutDialog answered(QStringLiteral("0.3.1"));
  EXPECT_TRUE(answered.creditsView()->text().startsWith("Driving tavro 0.3.1.\n"));
  answered.show();
  test::shoot(&answered, "about-version");
  QCoreApplication::setApplicationVersion(appVersion);
}

// --- Menus ----------------------------------------------------------------------

class Menus : public Delegate {
 protected:
  // Shows the window directly, without going through launch() and its pause. The window must be
  // active before any test sends keys, as Qt fires a window's shortcuts only there. A failed
  // ASSERT here keeps the test body from running.
  void SetUp() override {
    make();
    app_->showMainWindow();
    window_ = &app_->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    menus_ = app_->menus();
    ASSERT_NE(menus_, nullptr);
  }
  static int count(const char* className) {
    int n = 0;
    // Closed windows may still be in Qt's list, so only visible ones count. inherits() compares
    // the class name with its namespaces and accepts subclasses too; each match adds 1.
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->isVisible() && w->inherits(className);
    return n;
  }
  QStringList menuTitles() const {
    QStringList out;
    for (QAction* a : window_->menuBar()->actions()) out.append(a->text());
    return out;
  }
  MainWindow* window_ = nullptr;
  AppMenus* menus_ = nullptr;
};

TEST_F(Menus, TheMenuBarHoldsTheCommandsWithTheirKeysAndNoNew) {
  EXPECT_EQ(menuTitles(), QStringList({"&File", "&Edit", "&Window", "&Help"}));
  QStringList items;
  for (QAction* menu : window_->menuBar()->actions()) {
    for (QAction* a : menu->menu()->actions()) {
      // Text and key are joined by a space even when there is no key, which is why "Delete " and
      // "About Tavro " are expected with a trailing space.
      if (!a->isSeparator()) items.append(a->text() + " " + a->shortcut().toString());
    }
  }
  // Redo's key is the platform's.
  const QString redo = "Redo " + QKeySequence(QKeySequence::Redo).toString();
  EXPECT_EQ(items, QStringList({"Resolve a Document for Send\u2026 Ctrl+Shift+R", "Quit Ctrl+Q", "Undo Ctrl+Z",
                                redo, "Cut Ctrl+X", "Copy Ctrl+C", "Paste Ctrl+V", "Delete ",
                                "Select All Ctrl+A", "Settings\u2026 Ctrl+,", "Tavro Window Ctrl+0",
                                "About Tavro "}));
  // With no address in the build and no README installed beside the app,
  // Help leaves out an item that would open nothing.
  EXPECT_EQ(menus_->helpAction(), nullptr);
}

TEST_F(Menus, EditingCommandsActOnTheFocusedEditorAndLeaveItsKeysToIt) {
  auto* field = new QLineEdit(window_);
  field->show();
  field->setFocus();
  // The menu commands go to whichever widget has the focus, and the focus may arrive only after
  // events are processed. Without this wait they could miss the field.
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }, 5s));
  QTest::keyClicks(field, "abc");
  QAction* selectAll = nullptr;
  QAction* cut = nullptr;
  QAction* paste = nullptr;
  // Index 1 is the Edit menu, after File. The actions are triggered directly, without opening the
  // menu, so the field keeps its focus.
  for (QAction* a : window_->menuBar()->actions().at(1)->menu()->actions()) {
    if (a->text() == "Select All") selectAll = a;
    if (a->text() == "Cut") cut = a;
    if (a->text() == "Paste") paste = a;
  }
  ASSERT_TRUE(selectAll && cut && paste);
  selectAll->trigger();
  cut->trigger();
  EXPECT_EQ(field->text(), "");
  paste->trigger();
  // The cut put "abc" on the clipboard, and each paste inserts it at the cursor, giving "abcabc".
  // The keyboard cut below then replaces the clipboard with that longer text, which shows that the
  // keys did the work.
  paste->trigger();
  EXPECT_EQ(field->text(), "abcabc");
  // The keys reach the editor itself.
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(QApplication::clipboard()->text(), "abcabc");
}

TEST_F(Menus, ResolveIsDisabledWhileAnActionRunsAndAsksForOneFileAfter) {
  analyseThree();
  EXPECT_FALSE(menus_->resolveAction()->isEnabled());
  // The key is tried as well as the enabled state, to show that a disabled command can't be
  // reached by its shortcut: the count of file questions stays 0.
  QTest::keyClick(window_, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(dialogs_->documentAsked, 0);
  app_->model().cancel();
  // Checked without waiting: cancel() frees the command at once, although the child ignores
  // SIGTERM and may still be running.
  EXPECT_TRUE(menus_->resolveAction()->isEnabled());

  // Cancelled: nothing happens.
  QSignalSpy requests(&app_->events(), &AppEvents::openMainWindowRequested);
  QTest::keyClick(window_, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(dialogs_->documentAsked, 1);
  EXPECT_EQ(requests.size(), 0);
  EXPECT_FALSE(app_->model().isBusy());

  // Chosen: the main window first, then the question.
  dialogs_->document = QStringLiteral("/v/x.pdf");
  // Starts as true so that a handler that never ran fails the check below. The handler runs while
  // the signal is emitted and so records whether the question had already begun.
  bool busyWhenRequested = true;
  QObject::connect(&app_->events(), &AppEvents::openMainWindowRequested, window_,
          [&] { busyWhenRequested = app_->model().isBusy(); });
  menus_->resolveAction()->trigger();
  EXPECT_EQ(requests.size(), 1);
  EXPECT_FALSE(busyWhenRequested);
  ASSERT_TRUE(app_->model().isBusy());
  EXPECT_EQ(app_->model().activity()->title, "Asking tavro about x.pdf\u2026");
}

TEST_F(Menus, WindowAndSettingsKeysKeepOneWindowEach) {
  QTest::keyClick(window_, Qt::Key_0, Qt::ControlModifier);
  QTest::keyClick(window_, Qt::Key_0, Qt::ControlModifier);
  // Lets any window creation or showing that was queued by the keys happen before the windows are
  // counted; otherwise a second window could be missed.
  QCoreApplication::processEvents();
  EXPECT_EQ(count("tavro::app::MainWindow"), 1);
  EXPECT_TRUE(window_->isVisible());

  QTest::keyClick(window_, Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return count("tavro::app::SettingsWindow") == 1; }, 5s));
  QTest::keyClick(window_, Qt::Key_Comma, Qt::ControlModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(count("tavro::app::SettingsWindow"), 1);
  EXPECT_EQ(count("tavro::app::MainWindow"), 1);
}

TEST_F(Menus, AboutShowsTheVersionTheModelHolds) {
  // The version comes from running the fake tavro, so it arrives some time after the window. About
  // opened sooner would say that the CLI has not answered yet.
  ASSERT_TRUE(waitUntil([&] { return app_->model().cliVersion().has_value(); }, 10s));
  menus_->aboutAction()->trigger();
  AboutDialog* about = window_->findChild<AboutDialog*>();
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->isVisible());
  EXPECT_TRUE(about->creditsView()->text().startsWith("Driving tavro 0.2.0.\n"));
  about->close();
}

TEST_F(Menus, EmptyIngestDoesNothing) {
  // Hidden first, because a window that was already visible could not show whether the empty
  // request had raised it.
  window_->hide();
  Q_EMIT app_->events().ingestPathsRequested({});
  QCoreApplication::processEvents();
  EXPECT_FALSE(app_->model().isBusy());
  EXPECT_FALSE(window_->isVisible());
}

// --- One running instance -----------------------------------------------------------

TEST_F(Delegate, ALaterLaunchHandsOverItsLocalFilesOrRaisesTheWindow) {
  make();
  // The name is a path in the test's own directory, so no other running instance can answer to it.
  SingleInstance running(dir_.filePath("instance"));
  ASSERT_TRUE(running.listen());
  QObject::connect(&running, &SingleInstance::launched, delegate_.get(), &AppDelegate::handOver);
  QSignalSpy ingests(&app_->events(), &AppEvents::ingestPathsRequested);

  // Nobody listens here.
  EXPECT_FALSE(SingleInstance(dir_.filePath("nobody")).forward({"/tmp/a.pdf"}, 200));

  SingleInstance later(running.name());
  // The web address is left out and the two files arrive sorted, so b, address, a becomes a, b and
  // the title counts 2 paths. Sending through `later`, which never listens, plays the part of the
  // second process.
  ASSERT_TRUE(later.forward(launchItems({"/tmp/b.pdf", "https://x.org", "/tmp/a.pdf"}, "/")));
  ASSERT_TRUE(waitUntil([&] { return ingests.size() == 1; }, 5s));
  EXPECT_EQ(ingests[0][0].toStringList(), QStringList({"/tmp/a.pdf", "/tmp/b.pdf"}));
  ASSERT_TRUE(waitUntil([&] { return mainWindowShown(); }, 5s));
  EXPECT_EQ(app_->model().activity()->title, "Analysing 2 paths");
  // The launches below must meet an idle model, so that their only visible effect is the window.
  app_->model().cancel();

  // A bare launch, or one with only web addresses: the window, nothing proposed.
  for (const QStringList& items : {QStringList(), QStringList({"https://x.org"})}) {
    app_->mainWindow().hide();
    // These items skip launchItems(), so here handOver() itself meets the web address and must
    // raise the window without proposing it. The spy still holds the one request from before.
    ASSERT_TRUE(later.forward(items));
    ASSERT_TRUE(waitUntil([&] { return mainWindowShown(); }, 5s));
    EXPECT_EQ(ingests.size(), 1);
  }
}

TEST_F(Delegate, AFirstLaunchWithFilesProposesThem) {
  make();
  QSignalSpy ingests(&app_->events(), &AppEvents::ingestPathsRequested);
  delegate_->launch({"/tmp/b.pdf", "file:///tmp/a.pdf"});
  ASSERT_TRUE(waitUntil([&] { return ingests.size() == 1; }, 5s));
  // launch() gets raw arguments: the file URL turns into a plain path, and the paths are sorted,
  // so the order on the command line doesn't matter.
  EXPECT_EQ(ingests[0][0].toStringList(), QStringList({"/tmp/a.pdf", "/tmp/b.pdf"}));
  EXPECT_EQ(app_->model().activity()->title, "Analysing 2 paths");
  EXPECT_TRUE(mainWindowShown());
}

TEST(SingleInstanceServer, ATooLongOrMalformedMessageIsDropped) {
  QTemporaryDir dir;
  SingleInstance running(dir.filePath("instance"));
  ASSERT_TRUE(running.listen());
  QSignalSpy launched(&running, &SingleInstance::launched);
  // The second message is 10 bytes over the limit. The valid one goes last, so its arrival also
  // shows that the server goes on listening after the two it dropped.
  for (const QByteArray& message : {QByteArray("not json"), QByteArray(SingleInstance::kMaxMessage + 10, '['),
                                    encodeLaunchItems({"/ok"})}) {
    QLocalSocket socket;
    socket.connectToServer(running.name());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(message);
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
  }
  ASSERT_TRUE(waitUntil([&] { return launched.size() == 1; }, 5s));
  // Waits a little longer so that a late signal from one of the dropped messages would raise the
  // count above 1.
  QTest::qWait(50);
  ASSERT_EQ(launched.size(), 1);
  EXPECT_EQ(launched[0][0].toStringList(), QStringList({"/ok"}));
}

}  // namespace
}  // namespace tavro::app
