// The main window's frame over a model whose runner the test answers.
#include "ui/shell/main_window.hpp"

#include <QAccessible>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/support/fake_platform_services.hpp"
#include "app/ui/shell/shell_fixture.hpp"
#include "core/vaults/vaults_registry.hpp"
#include "ui/design/button.hpp"
#include "ui/design/command_line.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/progress_track.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/platform/activity_row.hpp"
#include "ui/shell/main_chrome.hpp"
#include "ui/shell/main_sidebar.hpp"
#include "ui/shell/no_vault_view.hpp"
#include "ui/shell/presenters.hpp"
#include "ui/shell/startup_problem_view.hpp"
#include "ui/vaults/lint_view.hpp"
#include "ui/vaults/vaults_view.hpp"

namespace tavro::app {
namespace {

using test::FakeModelCLI;
using test::waitUntil;
using namespace std::chrono_literals;

// Plays both sides of the main window: a test acts on a widget or on the model, answers the call
// this leaves waiting in the fake CLI, then reads the widgets. The fixture saves two vaults in the
// preferences, and open() builds the window on first use, so a test can prepare the model or the
// fake before any window exists. Startup calls are answered after open(), since showing the window
// sets them going. State that changes later is polled with waitUntil; checks without a wait expect
// the change within the same call.
class MainWindowTest : public test::ShellTest {
 protected:
  // Seeds the saved vaults before any test body runs. Recent vaults are one string split by
  // newlines; /v is both the current vault and a recent one yet counts once, so tests expect 2
  // vaults. EXPECT is used because ASSERT cannot return out of a constructor.
  MainWindowTest() {
    EXPECT_TRUE(prefs_.setText("vaultPath", "/v"));
    EXPECT_TRUE(prefs_.setText("recentVaults", "/v\n/srv/archive"));
  }
  // Drops the window while the model and preferences of the base fixture, which it was built over,
  // are still alive.
  ~MainWindowTest() override { window_.reset(); }

  // A second call shows the same window again, so pointers to its screens taken before a close can
  // still be compared after it.
  MainWindow& open() {
    if (!window_) window_ = std::make_unique<MainWindow>(model(), prefs_, scheme_, services_);
    window_->show();
    return *window_;
  }
  // Needs open() first: window_ is null until then, and the helpers below go through here too.
  MainWindowView& view() { return *window_->view(); }
  NavRow& row(MainTab tab) { return *view().sidebar()->row(tab); }
  // The stack holds the problem view inside a wrapper, so currentSurface() is compared with the
  // parent and not with the view itself.
  QWidget* problemPage() { return view().startupProblem()->parentWidget(); }

  // Declared above window_: members are destroyed in reverse order, so the services outlast the
  // window that uses them.
  test::FakePlatformServices services_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowTest, TheFrameOfABatch) {
  open();
  EXPECT_EQ(window_->size(), QSize(1280, 780));
  EXPECT_EQ(window_->minimumSize(), QSize(980, 600));
  // The 2 given to lintWith is the number the Lint row has to show below.
  answerStart("0.3.1", "Household", lintWith(2, 0));
  makeBatch(3);

  ChromeStrip& chrome = *view().chrome();
  EXPECT_EQ(chrome.wordmark()->text(), "Tavro");
  EXPECT_EQ(chrome.vaultView()->text(), "Household");
  EXPECT_EQ(chrome.vaultView()->toolTip(), "/v/vault.yaml");
  EXPECT_EQ(chrome.versionView()->text(), "tavro 0.3.1");
  EXPECT_FALSE(chrome.skewMark()->isVisible());
  EXPECT_EQ(chrome.height(), 40);

  // The counts come from the setup: 3 from makeBatch(3), 2 from lintWith(2, 0), 2 from the saved
  // vaults. Being optional, a count of 0 differs from no count, so Triage has to hold a real zero.
  const struct {
    MainTab tab;
    FrameTint dot;
    std::optional<qint64> count;
  } rows[] = {{MainTab::review, FrameTint::green, 3},
              {MainTab::triage, FrameTint::ink3, 0},
              {MainTab::lint, FrameTint::ochre, 2},
              {MainTab::vaults, FrameTint::accent, 2}};
  for (const auto& r : rows) {
    // The tab's name is streamed because a failure in this loop would otherwise not say which row
    // it was.
    EXPECT_EQ(row(r.tab).dot(), r.dot) << rawValue(r.tab).toStdString();
    EXPECT_EQ(row(r.tab).count(), r.count) << rawValue(r.tab).toStdString();
  }
  EXPECT_TRUE(row(MainTab::review).isSelected());
  EXPECT_EQ(view().sidebar()->width(), 212);
  // A screen reader hears which entry is selected, and can press another.
  QAccessibleInterface* reviewEntry = QAccessible::queryAccessibleInterface(&row(MainTab::review));
  QAccessibleInterface* vaultsEntry = QAccessible::queryAccessibleInterface(&row(MainTab::vaults));
  ASSERT_TRUE(reviewEntry && vaultsEntry);
  EXPECT_EQ(reviewEntry->role(), QAccessible::PageTab);
  EXPECT_TRUE(reviewEntry->state().selectable);
  EXPECT_TRUE(reviewEntry->state().selected);
  EXPECT_FALSE(vaultsEntry->state().selected);
  ASSERT_NE(vaultsEntry->actionInterface(), nullptr);
  // Pressed through the accessibility interface, with no mouse event, so this covers the path a
  // screen reader takes. Both interfaces are then read again to see that the selection moved.
  vaultsEntry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(view().tab(), MainTab::vaults);
  EXPECT_TRUE(vaultsEntry->state().selected);
  EXPECT_FALSE(reviewEntry->state().selected);
  // Back to Review, which the surface check and the screenshot below expect.
  view().setTab(MainTab::review);
  EXPECT_TRUE(view().sidebar()->footer()->isVisible());
  EXPECT_EQ(view().sidebar()->binaryPathView()->text(), "/opt/tavro/bin/tavro");
  EXPECT_EQ(view().sidebar()->foundViaView()->text(), "found via your TAVRO_BIN variable");
  EXPECT_EQ(view().currentSurface(), view().screen(MainTab::review));
  EXPECT_FALSE(view().activityArea()->isVisible());

  QImage shot = test::shoot(window_.get(), "main-batch");
  const TavroPalette light = Theme::of(window_.get());
  // The point (100, 600) falls within the sidebar's 212 pixels of width, and (700, 20) within the
  // chrome strip's 40 pixels of height.
  EXPECT_EQ(shot.pixelColor(100, 600), light.sunk);
  EXPECT_EQ(shot.pixelColor(700, 20), light.paper);
  // Measured now, at the standard density, as the base for the roomy height at the end of the
  // test.
  const int standardHeight = row(MainTab::review).height();

  // A row's click selects its screen; the Lint screen shows the newest lint
  // of this vault, the dashboard's, and asks none of its own.
  ASSERT_TRUE(model().lintDetail());
  // Counted before the click, so that an equal count afterwards shows the screen started no lint.
  const qsizetype lints = fake().count("lint");
  QTest::mouseClick(&row(MainTab::lint), Qt::LeftButton, {}, QPoint(150, 10));
  EXPECT_EQ(view().tab(), MainTab::lint);
  EXPECT_EQ(view().currentSurface(), view().screen(MainTab::lint));
  auto* lint = qobject_cast<LintView*>(view().screen(MainTab::lint));
  ASSERT_NE(lint, nullptr);
  EXPECT_NE(lint->state(), LintState::notRun);
  EXPECT_FALSE(model().isBusy());
  EXPECT_EQ(fake().count("lint"), lints);
  row(MainTab::review).click();

  ASSERT_TRUE(prefs_.setAppearance(TavroAppearance::dark));
  EXPECT_TRUE(Theme::of(&view()).isDark);
  shot = test::shoot(window_.get(), "main-dark");
  // The palette is fetched anew for the comparison: light is a copy taken before the switch and
  // does not follow it.
  EXPECT_EQ(shot.pixelColor(700, 20), Theme::of(&view()).paper);

  ASSERT_TRUE(prefs_.setAppearance(TavroAppearance::light));
  ASSERT_TRUE(prefs_.setDensity(TavroDensity::roomy));
  // Layout changes are delivered as posted events, so the row has its new height only after these
  // are handled.
  QCoreApplication::processEvents();
  // Swaps an 18 pixel share of the height for 28, so a roomy row is exactly 10 pixels taller than
  // a standard one.
  EXPECT_EQ(row(MainTab::review).height(), standardHeight - 18 + 28);
  test::shoot(window_.get(), "main-roomy");
}

TEST_F(MainWindowTest, ARequestedScreenIsShownWhenTheWindowOpensAndCleared) {
  // Asked for while no window exists: the request has to wait in the model until a window opens
  // and takes it up.
  model().setRequestedTab(MainTab::vaults);
  open();
  EXPECT_EQ(view().tab(), MainTab::vaults);
  EXPECT_EQ(model().requestedTab(), std::nullopt);
  // Shown: the registry was synced for the count.
  EXPECT_EQ(model().vaults().rememberedPaths(), (QStringList{"/v", "/srv/archive"}));

  // Asks for the tab already showing. The request must still be cleared, or it would linger in the
  // model.
  model().setRequestedTab(MainTab::vaults);
  EXPECT_EQ(view().tab(), MainTab::vaults);
  EXPECT_EQ(model().requestedTab(), std::nullopt);
  model().setRequestedTab(MainTab::triage);
  EXPECT_EQ(view().tab(), MainTab::triage);
  EXPECT_TRUE(row(MainTab::triage).isSelected());

  // Closing hides the window: reopened, it shows the same screen.
  QWidget* screen = view().currentSurface();
  // Comparing the surface pointer after reopening shows that the screen was kept, not rebuilt.
  window_->close();
  open();
  EXPECT_EQ(view().tab(), MainTab::triage);
  EXPECT_EQ(view().currentSurface(), screen);
}

TEST_F(MainWindowTest, TheVaultsTabHoldsTheVaultsScreen) {
  test::ScopedEnv bin("TAVRO_BIN", QByteArray("/nonexistent"));
  open();
  row(MainTab::vaults).click();
  auto* vaults = qobject_cast<VaultsView*>(view().currentSurface());
  ASSERT_NE(vaults, nullptr);
  EXPECT_TRUE(vaults->isVisible());
  EXPECT_EQ(vaults->countView()->text(), "2 vaults on this computer");
  // Three cards although the text counts 2 vaults: one card is not counted. The checks use index
  // 1, the active /v, and index 2.
  ASSERT_EQ(vaults->cards().size(), 3);
  EXPECT_TRUE(vaults->cards()[1]->isActive());  // the window's vault, /v
  // The card's state arrives later, so its title is polled instead of read once.
  ASSERT_TRUE(waitUntil([&] { return vaults->cards()[2]->look().title == "Unavailable"; }));
}

TEST_F(MainWindowTest, NotFoundShowsThePlacesAndTryAgainStartsAgain) {
  BinaryNotFound search;
  search.locations = {{"/opt/tavro", "$TAVRO_BIN \u2014 not executable"},
                      {"/usr/local/bin/tavro", "local install"},
                      {"/home/ada/.local/bin/tavro", "user install"}};
  search.environmentProblem = "/opt/tavro is not an executable file";
  // The fake's lookup now ends in this error. It is set before open() because opening the window
  // starts the lookup.
  fake().found = std::unexpected(TavroCLIError::binaryNotFound(search));
  open();
  ASSERT_TRUE(waitUntil([&] { return model().startupProblem().has_value(); }));
  EXPECT_EQ(view().currentSurface(), problemPage());

  StartupProblemView& problem = *view().startupProblem();
  // Checks the label type on a label of its own: the text is given in mixed case and shown in
  // capitals.
  EXPECT_EQ(MicroLabel::block("Cannot reach the tavro CLI", 9).shownText(), "CANNOT REACH THE TAVRO CLI");
  EXPECT_EQ(problem.headlineView()->text(), "The tavro command-line tool could not be found.");
  // This block is there because environmentProblem was set above; a failure without one leaves the
  // pointer null, as the timeout test shows.
  ASSERT_NE(problem.environmentBlock(), nullptr);
  EXPECT_EQ(problem.environmentBlock()->detailView()->text(), "/opt/tavro is not an executable file");
  ASSERT_EQ(problem.lookedInRows().size(), 3);
  // Rows keep the order of the search and number from 1, so index 0 reads "1". The path goes to
  // the text, and how it was come by goes to the note.
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(problem.lookedInRows()[n]->numberView()->text(), QString::number(n + 1));
    EXPECT_EQ(problem.lookedInRows()[n]->textView()->text(), search.locations[n].path);
    EXPECT_EQ(problem.lookedInRows()[n]->noteView()->text(), search.locations[n].via);
  }
  // A failed search is told through the rows. The text block is for other failures, so the two do
  // not appear together.
  EXPECT_EQ(problem.problemBlock(), nullptr);
  EXPECT_EQ(problem.adviceView()->text(),
            "Put tavro in /usr/local/bin or ~/.local/bin, or set TAVRO_BIN to the binary's full path.");
  EXPECT_FALSE(view().sidebar()->footer()->isVisible());
  EXPECT_FALSE(view().chrome()->versionView()->isVisible());
  test::shoot(window_.get(), "main-notfound");

  // Lint chosen under the problem shows once a retry succeeds.
  row(MainTab::lint).click();
  EXPECT_EQ(view().currentSurface(), problemPage());
  // Changed before the button is pressed, as the press starts a new lookup that reads it.
  fake().found = ResolvedBinary{"/usr/local/bin/tavro", ResolvedBinary::Source::standard};
  const qsizetype versions = fake().count("version");
  problem.tryAgainButton()->click();
  // Goes up by one for each press: 1 here, 2 in the test with two presses.
  EXPECT_EQ(fake().forgotten, 1);
  answerStart("0.3.1", "Household");
  // One retry makes one start, hence one more version call than before the press.
  EXPECT_EQ(fake().count("version"), versions + 1);
  EXPECT_EQ(view().currentSurface(), view().screen(MainTab::lint));
  EXPECT_EQ(view().sidebar()->foundViaView()->text(), "found via a standard location");
}

TEST_F(MainWindowTest, TwoQuickRetriesStartTwiceAndOnlyTheLatestApplies) {
  fake().found = std::unexpected(TavroCLIError::binaryNotFound(BinaryNotFound::fromSearched({"/x"})));
  open();
  ASSERT_TRUE(waitUntil([&] { return model().startupProblem().has_value(); }));
  fake().found = ResolvedBinary{"/usr/bin/tavro", ResolvedBinary::Source::standard};
  view().startupProblem()->tryAgainButton()->click();
  view().startupProblem()->tryAgainButton()->click();
  EXPECT_EQ(fake().forgotten, 2);
  // Both calls belong to the retries: the start at open() found no binary and so never got as far
  // as asking for a version.
  ASSERT_TRUE(waitUntil([&] { return fake().count("version") == 2; }));
  // Picks the earlier of the two waiting calls. Failing it first leaves the later one for
  // answerStart, and the failure must not bring the problem page back.
  const qsizetype first = fake().open("version");
  // The earlier start's late failure lands nowhere; the latest one's answer applies.
  fake().fail(first, TavroCLIError::launchFailed("busy"));
  answerStart("0.3.1", "Household");
  EXPECT_EQ(model().startupProblem(), std::nullopt);
  EXPECT_EQ(view().currentSurface(), view().screen(MainTab::review));
}

TEST_F(MainWindowTest, OtherFailuresShowTheirText) {
  open();
  const qsizetype i = next("version");
  // A negative index means the call never came; the test stops here instead of failing a call that
  // does not exist.
  ASSERT_GE(i, 0);
  // The 60 is the limit in seconds, and it comes back in the message as "within 60s".
  fake().fail(i, TavroCLIError::timedOut(60, {"--version"}, CommandKind::query));
  ASSERT_TRUE(waitUntil([&] { return model().startupProblem().has_value(); }));
  StartupProblemView& problem = *view().startupProblem();
  EXPECT_TRUE(problem.lookedInRows().isEmpty());
  EXPECT_EQ(problem.environmentBlock(), nullptr);
  ASSERT_NE(problem.problemBlock(), nullptr);
  EXPECT_EQ(problem.problemBlock()->textView()->text(), *model().startupProblem());
  EXPECT_TRUE(model().startupProblem()->contains("did not finish within 60s"));
  test::shoot(window_.get(), "main-timeout");

  // Retried into another failure: the old block goes at once, not later.
  fake().found = std::unexpected(TavroCLIError::binaryNotFound(BinaryNotFound::fromSearched({"/x"})));
  problem.tryAgainButton()->click();
  // No events are processed between the click and this check. A block merely scheduled with
  // deleteLater would still be a child and be found here.
  EXPECT_TRUE(problem.findChildren<MonoBlock*>().isEmpty());
  // One searched path, "/x", makes one row.
  EXPECT_EQ(problem.lookedInRows().size(), 1);
}

// Without a tray the main window is the way in: when tavro finds no vault
// it says so there, with a way to choose one or create one.
TEST_F(MainWindowTest, WithoutAVaultTheScreensGiveWayToTheNoVaultView) {
  open();
  // The two calls are answered by hand, since this start has to succeed on the version and then
  // fail on the vault.
  fake().answer(next("version"), QString("0.3.1"));
  fake().fail(next("vaultIdentity"),
              TavroCLIError::commandFailed("no vault.yaml found", QString("choose the vault.yaml"), 1));
  ASSERT_TRUE(waitUntil([&] { return model().vaultProblem().has_value(); }));
  QWidget* noVaultPage = view().noVault()->parentWidget();
  EXPECT_EQ(view().currentSurface(), noVaultPage);
  EXPECT_EQ(view().noVault()->messageBlock()->textView()->text(), "no vault.yaml found");
  EXPECT_TRUE(view().noVault()->chooseButton()->isVisible());
  EXPECT_TRUE(view().noVault()->createButton()->isVisible());
  test::shoot(window_.get(), "main-no-vault");
  // Changing the tab does not lift the page: it covers Triage as well as Review.
  view().setTab(MainTab::triage);
  EXPECT_EQ(view().currentSurface(), noVaultPage);
  // Vaults, where one is created, stays itself.
  view().setTab(MainTab::vaults);
  EXPECT_NE(view().currentSurface(), noVaultPage);
  // Starts from Review, so that landing on Vaults can only be the button's doing.
  view().setTab(MainTab::review);
  view().noVault()->createButton()->click();
  EXPECT_EQ(view().tab(), MainTab::vaults);
}

// A vault on a share that dropped is still the vault: the window says it
// cannot be reached and offers to try again, never to create another there.
TEST_F(MainWindowTest, AVaultOutOfReachIsSaidSoAndTriedAgain) {
  open();
  fake().answer(next("version"), QString("0.3.1"));
  TavroCLIError unreachable = TavroCLIError::commandFailed(
      "the saved vault: /mnt/share/vault: Transport endpoint is not connected", std::nullopt, 1);
  // The previous test fails the same call with the same kind of error and exit code 1, and gets
  // the offer to create a vault. Here the error also carries this reason code and the refused
  // flag, and the view offers Try again in its place.
  unreachable.reasonCode = QStringLiteral("vault_unreachable");
  unreachable.refused = true;
  fake().fail(next("vaultIdentity"), unreachable);
  ASSERT_TRUE(waitUntil([&] { return model().vaultProblem().has_value(); }));
  NoVaultView& block = *view().noVault();
  EXPECT_EQ(view().currentSurface(), block.parentWidget());
  EXPECT_EQ(block.heading()->look().text, "Vault out of reach");
  EXPECT_TRUE(block.explanation()->text().contains("connect it"));
  EXPECT_TRUE(block.messageBlock()->textView()->text().contains("Transport endpoint is not connected"));
  EXPECT_FALSE(block.createButton()->isVisible());
  EXPECT_TRUE(block.tryAgainButton()->isVisible());
  test::shoot(window_.get(), "main-vault-unreachable");

  // Connected again: Try again asks tavro once more and the screens return.
  block.tryAgainButton()->click();
  // Only the identity is asked for and answered this time; the problem clears without a second
  // version answer.
  const qsizetype again = next("vaultIdentity");
  ASSERT_GE(again, 0);
  fake().answer(again, VaultIdentity{QStringLiteral("/mnt/share/vault/vault.yaml"), QString("Household")});
  ASSERT_TRUE(waitUntil([&] { return !model().vaultProblem().has_value(); }));
  EXPECT_FALSE(model().vaultUnreachable());
  EXPECT_NE(view().currentSurface(), block.parentWidget());
}

TEST_F(MainWindowTest, TheRunningActionShowsBelowTheScreens) {
  open();
  answerStart("0.3.1", "Household");
  model().propose({"/in/a.pdf", "/in/b.pdf"});
  // Waits for the command as well as the activity, because the command is dereferenced below and
  // can be set later than the activity itself.
  ASSERT_TRUE(waitUntil([&] { return model().activity() && model().activity()->command; }));
  ActivityRow& activity = *view().activityRow();
  EXPECT_TRUE(view().activityArea()->isVisible());
  // The number is that of the paths proposed, two here.
  EXPECT_EQ(activity.titleView()->text(), "Analysing 2 paths");
  EXPECT_EQ(activity.cancelButton()->text(), "Cancel");
  EXPECT_TRUE(activity.track()->isAnimating());
  EXPECT_EQ(activity.commandView()->command(), *model().activity()->command);
  EXPECT_EQ(activity.detailView()->text(), *model().activity()->detail);
  // Stops the moving bar at a fixed place, so the screenshot does not depend on when it is taken.
  activity.track()->freezeAt(0.35);
  test::shoot(window_.get(), "main-activity");

  activity.cancelButton()->click();
  // Read straight after the click: cancelling clears the activity at once, without waiting for the
  // fake to answer.
  EXPECT_EQ(model().activity(), std::nullopt);
  EXPECT_FALSE(view().activityArea()->isVisible());
  EXPECT_FALSE(activity.track()->isAnimating());
}

TEST_F(MainWindowTest, OneAlertBoxOnTheMainWindowThenOnTheNextWindowShown) {
  // Declared before the presenter, so it is destroyed after it and outlives a box parented to it.
  QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  panel.show();
  open();
  // The presenter gets functions, not widgets, and so can look up its hosts when needed. Both
  // windows are visible at first, and the main window is preferred.
  AlertPresenter alerts(model(), [this]() -> QWidget* { return window_.get(); },
                        [&panel]() -> QWidget* { return &panel; });
  model().raiseAlert("tavro", "Something failed.");
  ASSERT_NE(alerts.box(), nullptr);
  QMessageBox* box = alerts.box();
  EXPECT_EQ(box->parentWidget(), window_.get());
  EXPECT_EQ(box->windowTitle(), "tavro");
  EXPECT_EQ(box->informativeText(), "Something failed.");
  // A rollback line or a path in it can be copied.
  EXPECT_TRUE(box->textInteractionFlags().testFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard));
  ASSERT_EQ(box->buttons().size(), 1);
  EXPECT_EQ(box->buttons().first()->text(), "OK");
  int boxes = 0;
  // Adds 1 for each visible message box among all top-level windows, so a second box would be
  // noticed whichever window it belonged to.
  for (QWidget* w : QApplication::topLevelWidgets()) boxes += qobject_cast<QMessageBox*>(w) && w->isVisible();
  EXPECT_EQ(boxes, 1);
  test::shoot(box, "alert");
  box->buttons().first()->click();
  // Pressing OK clears the alert in the model as well as the box; an alert left in the model could
  // be shown again.
  EXPECT_EQ(model().alert(), std::nullopt);
  EXPECT_EQ(alerts.box(), nullptr);

  // Nothing on screen: the alert waits for the next window of ours.
  window_->hide();
  panel.hide();
  model().raiseAlert("Filed", "2 documents.");
  // With both hosts hidden no box is made, and the alert stays in the model until the panel is
  // shown.
  EXPECT_EQ(alerts.box(), nullptr);
  panel.show();
  ASSERT_TRUE(waitUntil([&] { return alerts.box() != nullptr; }));
  EXPECT_EQ(alerts.box()->parentWidget(), &panel);
  alerts.box()->buttons().first()->click();
  EXPECT_EQ(model().alert(), std::nullopt);
}

// What Triage's filing says (tavro's hint on teaching the vault, the count
// and how to undo it) is shown whole in a box that fits a 1366 x 768 screen.
TEST_F(MainWindowTest, TriagesConfirmationShowsEveryWordOnASmallScreen) {
  open();
  // Leaves 28 of the screen's 768 pixels of height free. The box is later held to these same 1366
  // by 740 pixels.
  window_->resize(1366, 740);
  AlertPresenter alerts(model(), [this]() -> QWidget* { return window_.get(); }, {});
  const QString message = QStringLiteral(
      u"you assigned \"statement\" to 3 document(s); Tavro does not learn from that on its own. To have it "
      u"recognise them next time, add a distinctive phrase from these documents to the \"statement\" entry "
      u"among the vault's doctypes; tavro leaves that to you\n3 document(s) filed.\nReverse with: tavro "
      u"rollback '/home/ada/Household/.tavro/manifests/20261216T051500Z-ingest.json'");
  model().raiseAlert("tavro", message);
  ASSERT_NE(alerts.box(), nullptr);
  QMessageBox* box = alerts.box();
  // Lets the box finish its layout before its size is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(box->informativeText(), message);
  // Nothing may be tucked behind the box's details button, where it could be missed.
  EXPECT_TRUE(box->detailedText().isEmpty());
  EXPECT_LE(box->width(), 1366);
  EXPECT_LE(box->height(), 740);
  // Every line of the text is laid out inside the box.
  for (QLabel* label : box->findChildren<QLabel*>()) {
    // A message box holds several labels, such as the one for its icon; only the one with the
    // message is measured.
    if (label->text() != message) continue;
    // heightForWidth is the height the wrapped text needs at the label's present width. A lower
    // label would cut off its last lines.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    // The label's corner is mapped into the box's coordinates first, as it may sit inside another
    // widget.
    EXPECT_TRUE(box->rect().contains(QRect(label->mapTo(box, QPoint(0, 0)), label->size())));
  }
  test::shoot(box, "alert-triage-filed");
  box->button(QMessageBox::Ok)->click();
}

TEST_F(MainWindowTest, EscapeOnTheConfirmationDeclinesAndRunsNothing) {
  open();
  answerStart("0.3.1", "Household");
  ResolvePayload gated;
  gated.path = "Finance/2024-passport.pdf";
  gated.gated = true;
  model().requestResolveForSend("/v/Finance/2024-passport.pdf");
  // The reason "confirmation_required" with exit code 3 makes the model ask before going on; the
  // plain envelope further down leads straight to the result sheet.
  fake().answer(next("resolveForSend"),
                FakeModelCLI::envelope(gated, {}, "confirmation_required", 3));
  ASSERT_TRUE(waitUntil([&] { return window_->sheets()->confirmation() != nullptr; }));
  QDialog* sheet = window_->sheets()->confirmation();
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  test::shoot(sheet, "sheet-confirmation");
  // Escape rejects a QDialog, which has to count as a no and clear the pending question.
  QTest::keyClick(sheet, Qt::Key_Escape);
  EXPECT_EQ(model().pendingConfirmation(), std::nullopt);
  // Gives a call queued by the closing sheet the chance to run, so that the zero below means none
  // was made.
  QCoreApplication::processEvents();
  EXPECT_EQ(fake().count("resolveForSendConfirmed"), 0);

  // The result sheet: closing it clears the answer.
  ResolvePayload resolved;
  resolved.path = "Home/lease.pdf";
  resolved.resolvedPath = "/v/Home/lease.pdf";
  model().requestResolveForSend("/v/Home/lease.pdf");
  fake().answer(next("resolveForSend"), FakeModelCLI::envelope(resolved));
  ASSERT_TRUE(waitUntil([&] { return window_->sheets()->result() != nullptr; }));
  // Closing stands for being done with the answer, so the model must not keep it.
  window_->sheets()->result()->close();
  EXPECT_EQ(model().resolvedForSend(), std::nullopt);
}

}  // namespace
}  // namespace tavro::app
