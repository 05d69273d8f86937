// The tray panel over the in-process runner and a scripted vault registry:
// the body it chooses, its header and count rows, the footer, the vault
// switcher, closing like a menu, the confirmation sheet, and its pictures.
#include <QAccessible>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/support/fake_dialogs.hpp"
#include "app/support/fake_platform_services.hpp"
#include "app/ui/shell/shell_fixture.hpp"
#include "app/vaults/scripted_vaults.hpp"
#include "core/vaults/vaults_registry.hpp"
#include "ui/design/button.hpp"
#include "ui/design/command_line.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/progress_track.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/review/confidential_confirmation_view.hpp"
#include "ui/platform/activity_row.hpp"
#include "ui/shell/drop_zone.hpp"
#include "ui/shell/main_chrome.hpp"
#include "ui/shell/main_window.hpp"
#include "ui/shell/menu_bar_view.hpp"
#include "ui/shell/no_vault_view.hpp"
#include "ui/shell/panel_rows.hpp"
#include "ui/shell/presenters.hpp"
#include "ui/shell/startup_problem_view.hpp"
#include "ui/shell/vault_switcher.hpp"
#include "ui/shell/window_manager.hpp"

namespace tavro::app {
namespace {

using test::FakeModelCLI;
using test::ScriptedVaults;
using test::waitUntil;

// Made before the model and gone after it, so its runs outlive the registry's.
struct ScriptedRegistry {
  ScriptedVaults vaults;
};

// Base classes are built left to right and torn down in reverse, so ScriptedRegistry has to stay
// first in the list. Were ShellTest first, the scripted runs would go away while the model that
// uses them was still standing.
class Panel : public ScriptedRegistry, public test::ShellTest {
 protected:
  // The model takes ownership of the fake program, so the plain pointer is taken before the move
  // and stays valid only as long as model_ does. The path and source given here are what the
  // panel's program line and its tooltip are later compared with.
  Panel() {
    auto cli = std::make_unique<FakeModelCLI>();
    fake_ = cli.get();
    fake_->found = ResolvedBinary{QStringLiteral("/opt/tavro/bin/tavro"), ResolvedBinary::Source::environment};
    model_ = std::make_unique<AppModel>(prefs_, std::move(cli), vaults.factory());
  }
  // The widgets hold references to the model, so they go first, while the base class still keeps
  // it. Deleting them can leave deferred deletions in the queue, and sending those now runs them
  // before the model and the fakes are gone.
  ~Panel() override {
    panel_.reset();
    main_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The panel is made on first use, which leaves a test free to set preferences beforehand or to
  // put a panel of another kind into panel_. Since view() and switcher() go through here, calling
  // either of them also creates the panel.
  MenuBarPanel& panel() {
    if (!panel_) panel_ = std::make_unique<MenuBarPanel>(model(), prefs_, scheme_, windows_, dialogs_);
    return *panel_;
  }
  TrayPanel& view() { return *panel().view(); }
  VaultSwitcher& switcher() { return *view().switcher(); }
  // The main window is built when first asked for, either by a test or by the window manager
  // through its function. Tests that never show it don't pay for it.
  MainWindow& mainWindow() {
    if (!main_) main_ = std::make_unique<MainWindow>(model(), prefs_, scheme_, services_);
    return *main_;
  }
  // Shows the panel and answers the start it runs: tavro 0.2.0, a vault
  // named `name`, the two counts and `lint`.
  void open(const std::optional<QString>& name, qint64 toAction, qint64 active, const LintPayload& lint) {
    // The answers below must follow the order in which the start asks its questions. A failed
    // ASSERT in this helper returns from the helper alone, so the calling test goes on and may
    // report further failures that stem from the first.
    panel().toggle(QRect());
    ASSERT_TRUE(panel().isVisible());
    fake().answer(next("version"), QString("0.2.0"));
    // With no path set, the start also asks sharedVault. It is finished without a value here, so
    // the vault is known only by the identity that follows, and the panel is in its "Let tavro
    // decide" state.
    if (model().vaultPath().isEmpty()) fake().finish(next("sharedVault"));
    fake().answer(next("vaultIdentity"), VaultIdentity{QStringLiteral("/v/vault.yaml"), name});
    // Both counts are asked with the same command, so order alone tells them apart: the first find
    // is the to-action count, the second the active one. Swapping the two answers would put each
    // number in the other's row.
    fake().answer(next("find"), FakeModelCLI::counted(toAction));
    fake().answer(next("find"), FakeModelCLI::counted(active));
    fake().answer(next("lint"), FakeModelCLI::envelope(lint));
    // Answers reach the model through the event loop, so the helper waits until no start is
    // running and the refresh is over. Checks made earlier could still see rows without values.
    ASSERT_TRUE(waitUntil([&] { return model().startsRunning() == 0 && !model().refreshing(); }));
  }
  // Builds one finding for each counted problem and enters a severity in the counts only when it
  // isn't zero. So lint(2, 0, 5) has seven findings, "error" at 2, "info" at 5 and no "warning"
  // entry, while lint(0, 0, 0) is an empty report.
  static LintPayload lint(qint64 errors, qint64 warnings, qint64 infos) {
    LintPayload payload;
    for (qint64 n = 0; n < errors + warnings + infos; ++n) payload.findings.append(LintFinding{.rule = "naming"});
    if (errors) payload.counts.insert("error", errors);
    if (warnings) payload.counts.insert("warning", warnings);
    if (infos) payload.counts.insert("info", infos);
    return payload;
  }
  // A card is done when it has settled and no probe is running on it. With no cards at all this is
  // true at once, so callers first open the list or otherwise make sure the registry has something
  // to ask about.
  bool settled() {
    for (const VaultFacts* f : model().vaults().cards()) {
      if (!f->settled() || f->probing()) return false;
    }
    return true;
  }
  // The texts of the open list's rows.
  QStringList rowNames() {
    QStringList out;
    for (VaultSwitcherRow* row : switcher().rows()) out.append(row->nameView()->text());
    return out;
  }
  // Asks whether the widget would be seen if its window were on show, so a hidden panel doesn't
  // make everything in it count as hidden. A hidden parent between the widget and the window still
  // makes the answer false.
  static bool shows(QWidget* w) { return w->isVisibleTo(w->window()); }

  QWidget settings_;
  // The manager gets functions instead of windows, which lets the main window be made late. The
  // order of these members matters as well: panel_ and main_ come last and so are destroyed before
  // the manager, dialogs and services they were given.
  WindowManager windows_{[this] { return &mainWindow(); }, [this] { return &settings_; }};
  test::FakeDialogs dialogs_;
  test::FakePlatformServices services_;
  std::unique_ptr<MainWindow> main_;
  std::unique_ptr<MenuBarPanel> panel_;
};

TEST_F(Panel, NormalShowsTheCountsTheDropZoneAndTheFooter) {
  ASSERT_TRUE(prefs_.setText("vaultPath", "/home/ada/Household"));
  open("Household", 7, 120, lint(2, 0, 5));
  TrayPanel& v = view();
  EXPECT_EQ(panel().width(), 352);
  EXPECT_EQ(v.width(), 352);
  EXPECT_EQ(v.versionView()->text(), "tavro 0.2.0");
  EXPECT_EQ(v.programView()->text(), "/opt/tavro/bin/tavro \u00B7 " +
                                         ResolvedBinary::describedAs(ResolvedBinary::Source::environment));
  EXPECT_EQ(v.programView()->toolTip(), "/opt/tavro/bin/tavro");
  EXPECT_TRUE(shows(v.switcher()));
  EXPECT_EQ(switcher().currentNameView()->text(), "Household");
  EXPECT_FALSE(shows(v.skewBox()));
  EXPECT_FALSE(shows(v.dashboardErrorView()));

  // The lint row's number is the sum of the findings, 2 + 0 + 5 = 7, and its second line names
  // only the severities that occur. The To action row also shows 7, but from its own count, so the
  // second lines are what tells the two apart.
  struct Row {
    PanelRow* row;
    QString label, sub, value;
  } rows[] = {{v.toActionRow(), "To action", "documents tagged to-action", "7"},
              {v.activeRow(), "Active", "documents tagged active", "120"},
              {v.lintRow(), "Lint", "2 errors \u00B7 5 info", "7"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label.toStdString());
    EXPECT_EQ(r.row->label(), r.label);
    EXPECT_EQ(r.row->sub(), r.sub);
    EXPECT_EQ(r.row->valueText(), r.value);
  }
  const TavroPalette palette = Theme::of(&v);
  EXPECT_EQ(v.toActionRow()->valueColour(), palette.ochre);
  EXPECT_EQ(v.activeRow()->dotColour(), palette.accent);
  // Red because there are errors. The same row turns green further down when there are no
  // findings, and the dark look test sees it ochre for three warnings without an error.
  EXPECT_EQ(v.lintRow()->valueColour(), palette.red);
  EXPECT_TRUE(shows(v.dropZone()));
  EXPECT_FALSE(shows(v.startupBody()));
  EXPECT_FALSE(shows(v.noVaultBody()));
  EXPECT_EQ(v.openButton()->text(), "Open Tavro");
  EXPECT_EQ(v.refreshButton()->text(), "Refresh");
  EXPECT_EQ(v.settingsButton()->text(), "Settings");
  EXPECT_EQ(v.quitButton()->text(), "Quit");
  for (QWidget* button : std::initializer_list<QWidget*>{v.openButton(), v.refreshButton(),
                                                          v.settingsButton(), v.quitButton()}) {
    EXPECT_TRUE(shows(button));
    EXPECT_TRUE(button->isEnabled());
  }

  // Refresh is disabled exactly while the dashboard refreshes.
  QTest::mouseClick(v.refreshButton(), Qt::LeftButton);
  // The model is refreshing as soon as the click returns, before any answer, so the disabled
  // button can be checked without waiting.
  ASSERT_TRUE(model().refreshing());
  EXPECT_FALSE(v.refreshButton()->isEnabled());
  EXPECT_TRUE(v.openButton()->isEnabled());
  EXPECT_TRUE(v.settingsButton()->isEnabled());
  EXPECT_TRUE(v.quitButton()->isEnabled());
  // A refresh by the button asks for the identity again but not for the version. The new counts
  // differ from the first ones, 8 against 7 and 121 against 120, so a row that kept its old value
  // would be noticed.
  fake().answer(next("vaultIdentity"), VaultIdentity{QStringLiteral("/v/vault.yaml"), QString("Household")});
  fake().answer(next("find"), FakeModelCLI::counted(8));
  fake().answer(next("find"), FakeModelCLI::counted(121));
  fake().answer(next("lint"), FakeModelCLI::envelope(lint(0, 0, 0)));
  ASSERT_TRUE(waitUntil([&] { return !model().refreshing(); }));
  EXPECT_TRUE(v.refreshButton()->isEnabled());
  EXPECT_EQ(v.toActionRow()->valueText(), "8");
  EXPECT_EQ(v.lintRow()->sub(), "checked against vault.yaml");
  EXPECT_EQ(v.lintRow()->valueText(), "0");
  EXPECT_EQ(v.lintRow()->valueColour(), palette.green);
}

TEST_F(Panel, PictureOfTheNormalPanelWithAnActivity) {
  ASSERT_TRUE(prefs_.setText("vaultPath", "/home/ada/Household"));
  open("Household", 7, 120, lint(2, 0, 5));
  EXPECT_FALSE(shows(view().activityRow()));
  model().propose({QStringLiteral("/home/ada/Downloads/scan.pdf")});
  // The activity can exist before its command is known, so both are waited for. The order of the
  // two conditions keeps the empty optional from being read.
  ASSERT_TRUE(waitUntil([&] { return model().activity() && model().activity()->command; }));
  EXPECT_TRUE(shows(view().activityRow()));
  EXPECT_TRUE(view().activityRow()->track()->isAnimating());
  // A moving track would give a different picture on each run. Holding it at a fixed place makes
  // the picture repeatable.
  view().activityRow()->track()->freezeAt(0.35);
  const QImage shot = test::shoot(&panel(), "panel-normal");
  EXPECT_EQ(shot.width(), 352);
  EXPECT_EQ(shot.pixelColor(2, 2), Theme::of(&view()).paper);
  // The track stops while the panel is hidden.
  view().activityRow()->track()->freezeAt(std::nullopt);
  // The hold was lifted just before, so the track could move again, and it is hiding the panel
  // that stops it.
  panel().hide();
  EXPECT_FALSE(view().activityRow()->track()->isAnimating());
  // The proposal was never answered, so it is cancelled here instead of being left running into
  // the teardown.
  model().cancel();
}

// Filing a thousand documents on a 1,366 × 768 screen (28 of it taken by a
// desktop bar): the tray says it in words, its command line in the title's
// tooltip; the main window's command line is one line cut in the middle,
// whole in its tooltip; the panel stays within the screen; the alert's thousand warnings
// show their first lines and "… and N more", the rest behind Show Details.
TEST_F(Panel, AThousandDocumentFilingFitsTheScreen) {
  constexpr int kAvailable = 768 - 28;
  ASSERT_TRUE(prefs_.setText("vaultPath", "/home/ada/Household"));
  open("Household", 7, 120, lint(2, 0, 5));
  // The height is set by hand, so the result doesn't depend on the screen of the machine that runs
  // the test. Here it is 768 - 28 = 740.
  panel().setAvailableHeight(kAvailable);
  makeBatch(1000);
  model().approveSelected();
  ASSERT_TRUE(waitUntil([&] { return model().activity() && model().activity()->command; }));
  const QString command = *model().activity()->command;
  // Makes sure the command really is long. With a short one, the checks on cutting and on the
  // panel's height would pass without proving anything.
  EXPECT_GT(command.size(), 3000);
  ActivityRow* trayRow = view().activityRow();
  EXPECT_FALSE(shows(trayRow->commandView()));
  EXPECT_EQ(trayRow->titleView()->text(), "Filing 1000 documents\u2026");
  EXPECT_EQ(trayRow->titleView()->toolTip(), command);
  EXPECT_LE(panel().height(), kAvailable);
  view().activityRow()->track()->freezeAt(0.35);
  test::shoot(&panel(), "panel-filing-1000");

  // The main window's row, on the same screen.
  mainWindow().resize(1366, kAvailable);
  mainWindow().show();
  QCoreApplication::processEvents();
  ActivityRow* row = mainWindow().view()->activityRow();
  CommandLine* line = row->commandView();
  EXPECT_EQ(line->command(), command);
  // The text on show holds the ellipsis, while command() and the tooltip keep the whole line. The
  // limit on the height below is what shows that the cut text didn't wrap onto a second line.
  EXPECT_TRUE(line->text().contains(QChar(0x2026)));
  EXPECT_EQ(line->toolTip(), command);
  EXPECT_LT(line->height(), 24);
  EXPECT_LT(row->height(), 140);
  row->track()->freezeAt(0.35);
  test::shoot(&mainWindow(), "main-filing-1000");
  mainWindow().hide();

  QStringList warnings;
  for (int n = 1; n <= 1000; ++n) warnings.append(QStringLiteral("scan-%1.pdf: not filed: changed since it was analysed; run ingest again").arg(n));
  // Showing the main window closed the panel, as a menu closes.
  if (!panel().isVisible()) panel().toggle(QRect());
  // The first function offers no window, which leaves the panel as the only parent the alert can
  // get.
  AlertPresenter alerts(model(), [] { return nullptr; }, [this]() -> QWidget* { return &panel(); });
  model().raiseAlert("Filed", warnings.join(u'\n'));
  ASSERT_NE(alerts.box(), nullptr);
  QMessageBox* box = alerts.box();
  QCoreApplication::processEvents();
  // The box shows 1000 - 989 = 11 warnings and then the closing line. That makes twelve lines with
  // eleven line breaks between them, which is the number checked next. The detailed text still has
  // all thousand.
  EXPECT_TRUE(box->informativeText().endsWith("\u2026 and 989 more"));
  EXPECT_EQ(box->informativeText().count(u'\n'), 11);
  EXPECT_EQ(box->detailedText(), warnings.join(u'\n'));
  EXPECT_LE(box->sizeHint().height(), kAvailable);
  EXPECT_LE(box->sizeHint().width(), 1366);
  test::shoot(box, "alert-filed-1000");
  box->button(QMessageBox::Ok)->click();
  model().cancel();
}

// On a 1,280 × 720 screen the panel scrolls; Tab still meets only named
// controls, and the one it reaches is scrolled into sight.
TEST_F(Panel, EveryTabStopIsNamedWhenThePanelScrolls) {
  ASSERT_TRUE(prefs_.setText("vaultPath", "/home/ada/Household"));
  open("Household", 7, 120, lint(2, 0, 5));
  // A limit of 300 is far below what the content needs. The assertion after it confirms that the
  // view is taller than the panel, since without that nothing would scroll and the test would miss
  // its case.
  panel().setAvailableHeight(300);
  QCoreApplication::processEvents();
  ASSERT_LT(panel().height(), view().height());
  QStringList unnamed;
  qsizetype stops = 0;
  // The focus chain is a ring, so the walk starts after the panel and ends when it comes round to
  // it again. It also passes widgets Tab would never stop at, and these are skipped: hidden ones,
  // disabled ones and those whose policy lacks Tab focus.
  for (QWidget* w = panel().nextInFocusChain(); w != &panel(); w = w->nextInFocusChain()) {
    if (!w->isVisibleTo(&panel()) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
    ++stops;
    if (QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).trimmed().isEmpty()) {
      unnamed.append(QString::fromUtf8(w->metaObject()->className()));
    }
  }
  // An empty walk would find no unnamed controls and pass, so a least number of stops is asked for
  // too. Unnamed ones are gathered by class name, which lets a failure list all of them at once.
  EXPECT_GT(stops, 3);
  EXPECT_EQ(unnamed, QStringList());
}

TEST_F(Panel, TheBodyGivesWayToTheProblems) {
  // Only the vault problem: the switcher stays; no counts, no footer.
  ASSERT_TRUE(prefs_.setText("vaultPath", "/elsewhere"));
  // The helper open() can't be used here, because it answers each question with success. The
  // version still succeeds, so there is no start-up problem, and the identity, both counts and
  // lint fail.
  panel().toggle(QRect());
  fake().answer(next("version"), QString("0.2.0"));
  fake().fail(next("vaultIdentity"),
              TavroCLIError::commandFailed("no vault.yaml found at /elsewhere", "choose a vault", 1));
  for (int n = 0; n < 2; ++n) fake().fail(next("find"), TavroCLIError::commandFailed("no vault", {}, 1));
  fake().fail(next("lint"), TavroCLIError::commandFailed("no vault", {}, 1));
  ASSERT_TRUE(waitUntil([&] { return model().startsRunning() == 0 && !model().refreshing(); }));
  // The failed counts leave a dashboard error in the model as well. The view for it is still
  // expected to be hidden below, so the vault problem takes its place and the user isn't told the
  // same thing twice.
  ASSERT_TRUE(model().dashboardError().has_value());
  TrayPanel& v = view();
  EXPECT_TRUE(shows(v.noVaultBody()));
  EXPECT_FALSE(shows(v.startupBody()));
  EXPECT_FALSE(shows(v.normalBody()));
  EXPECT_TRUE(shows(v.switcher()));
  EXPECT_FALSE(shows(v.dashboardErrorView()));
  EXPECT_EQ(v.noVault()->findChild<StateHeading*>()->look().text, "No vault");
  const QList<WrapText*> texts = v.noVault()->findChildren<WrapText*>();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                          [](WrapText* t) { return t->text() == "tavro could not find a vault."; }));
  for (QWidget* gone : std::initializer_list<QWidget*>{v.openButton(), v.refreshButton(), v.settingsButton(),
                                                        v.quitButton(), v.activityRow()}) {
    EXPECT_FALSE(shows(gone));
  }
  // The switcher says so: red dot, "Unavailable", "unavailable", the problem as tooltip.
  EXPECT_EQ(switcher().currentNameView()->text(), "Unavailable");
  EXPECT_TRUE(shows(switcher().unavailableView()));
  EXPECT_EQ(switcher().closedDot()->look().tint, Tint(&TavroPalette::red));
  EXPECT_EQ(switcher().closedRow()->toolTip(), "no vault.yaml found at /elsewhere");
  test::shoot(&panel(), "panel-novault");

  // Both problems: the compact start-up view, no switcher, no dashboard error.
  BinaryNotFound search;
  search.locations = {{"/usr/local/bin/tavro", "local install"}, {"/usr/bin/tavro", "system package"}};
  // The next search for the program will fail, but the model's program runner still remembers the
  // path it found before. Forgetting it makes the new start search again and meet this error.
  fake().found = std::unexpected(TavroCLIError::binaryNotFound(search));
  model().cli().forgetBinary();
  model().start();
  ASSERT_TRUE(waitUntil([&] { return model().startupProblem().has_value(); }));
  // The vault problem from the first start is still there, since the second one got no further
  // than looking for the program. With both present, the start-up view has to win over the
  // no-vault view.
  ASSERT_TRUE(model().vaultProblem().has_value());
  EXPECT_TRUE(shows(v.startupBody()));
  EXPECT_TRUE(v.startupProblem()->isCompact());
  EXPECT_FALSE(shows(v.noVaultBody()));
  EXPECT_FALSE(shows(v.normalBody()));
  EXPECT_FALSE(shows(v.switcher()));
  EXPECT_FALSE(shows(v.dashboardErrorView()));
  test::shoot(&panel(), "panel-startup");
}

TEST_F(Panel, TheDashboardErrorShowsUnderAStartupProblemWithoutAVaultProblem) {
  ASSERT_TRUE(prefs_.setText("vaultPath", "/v"));
  open("V", 1, 2, {});
  // The identity read at the start still stands.
  model().refreshDashboard();
  // Only the first find fails, so the To action row falls back to a dash while the other two
  // questions still get their answers. A single failure is enough to bring up the dashboard error.
  fake().fail(next("find"), TavroCLIError::commandFailed("cannot walk the vault", {}, 1));
  fake().answer(next("find"), FakeModelCLI::counted(2));
  fake().answer(next("lint"), FakeModelCLI::envelope(LintPayload{}));
  ASSERT_TRUE(waitUntil([&] { return !model().refreshing(); }));
  EXPECT_TRUE(shows(view().dashboardErrorView()));
  EXPECT_EQ(view().dashboardErrorView()->text(), model().dashboardError());
  EXPECT_EQ(view().toActionRow()->valueText(), "\u2014");

  // The vault was read without trouble before, so this failed start leaves a start-up problem and
  // no vault problem. That is the case in which the dashboard error stays on show beneath the
  // start-up view.
  fake().found = std::unexpected(TavroCLIError::launchFailed("permission denied"));
  model().cli().forgetBinary();
  model().start();
  ASSERT_TRUE(waitUntil([&] { return model().startupProblem().has_value(); }));
  EXPECT_TRUE(shows(view().startupBody()));
  EXPECT_FALSE(shows(view().switcher()));
  EXPECT_TRUE(shows(view().dashboardErrorView()));
}

TEST_F(Panel, LetTavroDecideAloneAndChosenAgain) {
  open("Chosen", 0, 0, {});
  VaultSwitcher& s = switcher();
  // Named for the vault tavro decided on.
  EXPECT_EQ(s.currentNameView()->text(), "Let tavro decide \u00B7 Chosen");
  EXPECT_EQ(s.currentPathView()->text(), "the vault tavro finds by itself");
  EXPECT_FALSE(shows(s.list()));

  QTest::mouseClick(s.closedRow(), Qt::LeftButton);
  ASSERT_TRUE(s.isOpen());
  EXPECT_TRUE(s.disclosure()->look().expanded);
  ASSERT_EQ(s.rows().size(), 1);
  VaultSwitcherRow* row = s.rows()[0];
  // The entry doesn't name the vault yet, although the closed row above already does. The tests
  // with remembered vaults see "Chosen" added to it once the cards have settled.
  EXPECT_EQ(row->nameView()->text(), "Let tavro decide");
  EXPECT_EQ(row->markView()->text(), "\u2713");
  // No variable's name where a count goes: none is known yet.
  EXPECT_FALSE(row->countView()->text().contains(u'$'));
  EXPECT_EQ(row->nameView()->font().weight(), QFont::DemiBold);
  EXPECT_EQ(row->toolTip(), "No path is set, so tavro finds the vault by itself, as it does in a "
            "terminal: the one set for this session, else one the app was started inside, else the one last "
            "chosen with tavro use.");
  EXPECT_TRUE(shows(s.manageButton()));
  EXPECT_EQ(s.manageButton()->text(), "Manage vaults\u2026");

  // Choosing it closes the list and refreshes; the vault a terminal's
  // `tavro use` saved stays saved (nothing is cleared).
  const qsizetype before = fake().calls().size();
  QTest::mouseClick(row, Qt::LeftButton);
  EXPECT_FALSE(s.isOpen());
  EXPECT_FALSE(shows(s.list()));
  // Looking for the identity question first proves that the refresh has begun. Without it, the
  // missing "use --clear" could simply mean that the calls hadn't been made yet.
  ASSERT_GE(next("vaultIdentity"), 0);
  QList<QStringList> argv;
  for (qsizetype i = before; i < fake().calls().size(); ++i) argv.append(fake().calls()[i].arguments);
  ASSERT_GE(argv.size(), 1);
  EXPECT_TRUE(argv.contains(QStringList{"doctor"}));
  // tavro is only asked where it keeps the choice, to follow it.
  EXPECT_EQ(argv[0], (QStringList{"use", "--json"}));
  EXPECT_FALSE(argv.contains(QStringList{"use", "--clear"}));
}

TEST_F(Panel, TheOpenListOfRememberedVaults) {
  // Plays the vaults by path and question. One remembered vault fails its doctor question and ends
  // up unavailable; the counts are 1 for /srv/studio and 18 elsewhere, so both "1 document" and
  // "18 documents" appear; anything else gets the ordinary good answer.
  vaults.answer = [](const QString& path, const QString& question) -> std::optional<CommandOutput> {
    if (path == "/home/ada/Old Vault" && question == "doctor") {
      return ScriptedVaults::failure("doctor", "no vault.yaml found at /home/ada/Old Vault");
    }
    if (question == "find") {
      return ScriptedVaults::envelope("find", {{"count", path == "/srv/studio" ? 1 : 18}, {"results", QJsonArray{}}});
    }
    return ScriptedVaults::good(path, question);
  };
  ASSERT_TRUE(prefs_.setText("recentVaults", "/home/ada/Household\n/srv/studio\n/home/ada/Old Vault"));
  ASSERT_TRUE(prefs_.setText("vaultPath", "/home/ada/Household"));
  open("Household", 7, 120, lint(0, 1, 0));
  // On show the registry is synced, and nothing is asked.
  ASSERT_EQ(model().vaults().cards().size(), 4);
  EXPECT_TRUE(vaults.asks().isEmpty());
  VaultSwitcher& s = switcher();
  EXPECT_EQ(s.currentCount()->text(), "");

  // Opening the list is what makes the registry ask its questions. Until then the closed row has
  // no count to show.
  s.toggle();
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  EXPECT_EQ(rowNames(), (QStringList{"Household", "Vault /srv/studio", "Unavailable", "Let tavro decide \u00B7 Chosen"}));
  const QList<VaultSwitcherRow*>& rows = s.rows();
  // The vault in use: the model's name, though the registry says "Vault /home/ada/Household".
  EXPECT_TRUE(rows[0]->inUse());
  EXPECT_EQ(rows[0]->markView()->text(), "\u2713");
  EXPECT_EQ(rows[0]->countView()->text(), "18 documents");
  EXPECT_EQ(rows[1]->countView()->text(), "1 document");
  EXPECT_EQ(rows[1]->markView()->text(), " ");
  EXPECT_EQ(rows[1]->toolTip(), "/srv/studio");
  EXPECT_EQ(rows[2]->nameView()->shownColour(), Theme::of(&s).ink3);
  EXPECT_EQ(rows[1]->nameView()->shownColour(), Theme::of(&s).ink);
  EXPECT_EQ(rows[2]->toolTip(), "no vault.yaml found at /home/ada/Old Vault");
  EXPECT_FALSE(rows[3]->inUse());
  EXPECT_EQ(s.currentCount()->text(), "18 documents");
  test::shoot(&panel(), "panel-switcher-open");

  // Reopened once every card settled: nothing is asked again.
  const qsizetype asked = vaults.asks().size();
  const int runners = vaults.runners();
  s.toggle();
  s.toggle();
  // Gives any queued question the chance to be asked before the totals are compared, so one that
  // came late would still be caught.
  QCoreApplication::processEvents();
  EXPECT_EQ(vaults.asks().size(), asked);
  EXPECT_EQ(vaults.runners(), runners);

  // The vault already in use is chosen again: `use` runs all the same.
  const qsizetype before = fake().calls().size();
  QTest::mouseClick(s.rows()[0], Qt::LeftButton);
  EXPECT_FALSE(s.isOpen());
  // The identity is asked only after the program has taken the choice, so this call has to be
  // finished before the refresh can be looked for.
  fake().finish(next("use"));
  ASSERT_GE(next("vaultIdentity"), 0);
  EXPECT_EQ(fake().calls()[before].arguments, (QStringList{"use", "/home/ada/Household"}));
}

// The switcher by keyboard and as a screen reader reads it. While tavro has
// not answered about a remembered vault it is named by its folder.
TEST_F(Panel, TheSwitcherIsAChoiceAKeyboardAndAReaderCanUse) {
  // Returning nothing leaves a question open instead of failing it. The cards therefore stay
  // unanswered, and the entries for /srv/studio and /home/ada/Old Vault go by their last folder,
  // "studio" and "Old Vault".
  vaults.answer = [](const QString&, const QString&) -> std::optional<CommandOutput> { return std::nullopt; };
  ASSERT_TRUE(prefs_.setText("recentVaults", "/home/ada/Household\n/srv/studio\n/home/ada/Old Vault"));
  ASSERT_TRUE(prefs_.setText("vaultPath", "/home/ada/Household"));
  open("Household", 7, 120, lint(0, 0, 0));
  panel().activateWindow();
  // Keyboard focus works only in the active window, and a test run may have no window manager to
  // grant that. The panel is made active directly, or focusWidget() could be null below.
  QApplication::setActiveWindow(&panel());
  VaultSwitcher& s = switcher();
  s.closedRow()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(s.closedRow(), Qt::Key_Space);
  ASSERT_TRUE(s.isOpen());
  ASSERT_EQ(s.rows().size(), 4);
  EXPECT_EQ(rowNames(), (QStringList{"Household", "studio", "Old Vault", "Let tavro decide"}));
  // The focus lands on the vault in use.
  EXPECT_EQ(QApplication::focusWidget(), s.rows()[0]);
  test::shoot(&panel(), "panel-switcher-keys");

  QAccessibleInterface* group = QAccessible::queryAccessibleInterface(s.list());
  EXPECT_EQ(group->role(), QAccessible::Grouping);
  EXPECT_EQ(group->text(QAccessible::Name), "Vaults");
  QStringList names;
  for (qsizetype i = 0; i < s.rows().size(); ++i) {
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(s.rows()[i]);
    names.append(row->text(QAccessible::Name));
    EXPECT_EQ(row->role(), QAccessible::RadioButton) << i;
    EXPECT_TRUE(row->state().focusable) << i;
    // Exactly the first entry is checked, because it is the vault in use. Like radio buttons in a
    // group, the entries tell a reader that one of them holds.
    EXPECT_EQ(row->state().checked, i == 0) << i;
    EXPECT_GE(group->indexOfChild(row), 0) << i;
  }
  EXPECT_EQ(names, rowNames());
  EXPECT_EQ(QAccessible::queryAccessibleInterface(s.rows()[1])->text(QAccessible::Description), "/srv/studio");

  // Down moves through the entries to "Manage vaults…" and stops there; Up
  // comes back.
  const auto key = [](int k) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(k)); };
  key(Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), s.rows()[1]);
  // From the second entry, three presses go through the third and the fourth to the button under
  // the list. The fourth press has nowhere further to go, which shows that the movement doesn't
  // wrap round to the top.
  for (int n = 0; n < 4; ++n) key(Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), s.manageButton());
  key(Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), s.rows()[3]);
  // Tab from the closed row reaches the entries, in order, before anything
  // under the list.
  s.closedRow()->setFocus(Qt::TabFocusReason);
  QList<QWidget*> reached;
  for (int n = 0; n < 5; ++n) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    reached.append(QApplication::focusWidget());
  }
  EXPECT_EQ(reached, (QList<QWidget*>{s.rows()[0], s.rows()[1], s.rows()[2], s.rows()[3], s.manageButton()}));

  // Answers rename the entries in place; a vault remembered meanwhile
  // rebuilds the list, and the focus stays on the same vault.
  s.rows()[1]->setFocus(Qt::TabFocusReason);
  vaults.answer = [](const QString& path, const QString& question) {
    return std::optional(ScriptedVaults::good(path, question));
  };
  // The new answers serve only later questions, so those still open are finished by hand. The size
  // is read again on each round, which also covers questions added while earlier ones are being
  // finished.
  for (qsizetype i = 0; i < vaults.asks().size(); ++i) {
    if (vaults.asks()[i].isOpen()) vaults.finishGood(i);
  }
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  EXPECT_EQ(rowNames(), (QStringList{"Household", "Vault /srv/studio", "Vault /home/ada/Old Vault",
                                    "Let tavro decide \u00B7 Chosen"}));
  EXPECT_EQ(QApplication::focusWidget(), s.rows()[1]);
  ASSERT_TRUE(prefs_.setText("recentVaults", "/home/ada/Household\n/srv/studio\n/home/ada/Old Vault\n/x"));
  // Storing the preference is followed by a sync, which brings the fifth entry into the list. The
  // studio entry keeps its place at index 1, so the focus check after it compares with the same
  // vault in the rebuilt list.
  model().vaults().sync();
  ASSERT_EQ(s.rows().size(), 5);
  EXPECT_EQ(QApplication::focusWidget(), s.rows()[1]);

  // Return on an entry switches to it and closes the list; Escape closes it
  // and gives the focus back to the closed row.
  s.rows()[1]->setFocus(Qt::TabFocusReason);
  key(Qt::Key_Escape);
  EXPECT_FALSE(s.isOpen());
  EXPECT_EQ(QApplication::focusWidget(), s.closedRow());
  QTest::keyClick(s.closedRow(), Qt::Key_Return);
  ASSERT_TRUE(s.isOpen());
  // Opening puts the focus on the vault in use, which is the first entry, so one press reaches
  // /srv/studio.
  key(Qt::Key_Down);
  ASSERT_EQ(QApplication::focusWidget(), s.rows()[1]);
  const qsizetype before = fake().calls().size();
  key(Qt::Key_Return);
  EXPECT_FALSE(s.isOpen());
  EXPECT_EQ(QApplication::focusWidget(), s.closedRow());
  ASSERT_GT(fake().calls().size(), before);
  EXPECT_EQ(fake().calls()[before].arguments, (QStringList{"use", "/srv/studio"}));
}

TEST_F(Panel, ManageVaultsHidesThePanelAndOpensTheVaultsScreen) {
  ASSERT_TRUE(prefs_.setText("vaultPath", "/v"));
  open("V", 0, 0, {});
  // Starts from a tab other than the one expected, so the change to the vaults screen can't be
  // mistaken for the state the window was already in.
  mainWindow().view()->setTab(MainTab::review);
  switcher().toggle();
  QTest::mouseClick(switcher().manageButton(), Qt::LeftButton,
                    {}, switcher().manageButton()->labelRect().center());
  EXPECT_FALSE(panel().isVisible());
  EXPECT_FALSE(switcher().isOpen());
  ASSERT_TRUE(waitUntil([&] { return mainWindow().isVisible(); }));
  EXPECT_EQ(mainWindow().view()->tab(), MainTab::vaults);
  // The request for a tab is used up once the window has followed it. If it stayed set, it could
  // move the user away again from a tab chosen later.
  EXPECT_EQ(model().requestedTab(), std::nullopt);
}

TEST_F(Panel, OpenAndTheLintRowShowTheMainWindowOnItsTab) {
  ASSERT_TRUE(prefs_.setText("vaultPath", "/v"));
  mainWindow().view()->setTab(MainTab::triage);
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    if (n == 0) {
      // Only the first showing runs the start and needs its answers. In the second round the same
      // panel is just shown again.
      open("V", 0, 0, {});
    } else {
      panel().toggle(QRect());
    }
    // The two controls have different classes, so one is cast to the shared base to give the
    // expression a single type.
    QAbstractButton* button = n == 0 ? static_cast<QAbstractButton*>(view().openButton()) : view().lintRow();
    if (n == 0) {
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      // A screen reader presses the Lint row as a button.
      QAccessibleInterface* row = QAccessible::queryAccessibleInterface(button);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->role(), QAccessible::Button);
      ASSERT_NE(row->actionInterface(), nullptr);
      EXPECT_EQ(row->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
      row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    EXPECT_FALSE(panel().isVisible());
    ASSERT_TRUE(waitUntil([&] { return mainWindow().isVisible(); }));
    EXPECT_EQ(mainWindow().view()->tab(), MainTab::triage);
    // Hidden again so that the next round's wait can only be met by the window being shown anew.
    mainWindow().hide();
  }
  // Settings brings the Settings window.
  panel().toggle(QRect());
  QTest::mouseClick(view().settingsButton(), Qt::LeftButton);
  EXPECT_FALSE(panel().isVisible());
  EXPECT_TRUE(settings_.isVisible());
}

TEST_F(Panel, ItClosesLikeAMenuButNotUnderItsOwnAlert) {
  ASSERT_TRUE(prefs_.setText("vaultPath", "/v"));
  open("V", 0, 0, {});
  // Showing the main window closed the panel, as a menu closes.
  if (!panel().isVisible()) panel().toggle(QRect());
  AlertPresenter alerts(model(), [] { return nullptr; }, [this]() -> QWidget* { return &panel(); });
  model().raiseAlert("tavro", "Something failed.");
  ASSERT_TRUE(waitUntil([&] { return alerts.box() != nullptr; }));
  EXPECT_EQ(alerts.box()->parentWidget(), &panel());
  EXPECT_TRUE(panel().hasOpenDialog());
  QEvent deactivate(QEvent::WindowDeactivate);
  // The event is sent straight to the panel, so the test doesn't depend on how the desktop moves
  // activation between windows. While the panel has a dialog open it must ignore the event, or the
  // alert would vanish along with its parent.
  QCoreApplication::sendEvent(&panel(), &deactivate);
  EXPECT_TRUE(panel().isVisible());
  alerts.box()->buttons().first()->click();
  EXPECT_EQ(model().alert(), std::nullopt);
  // The box may go away a little after its button is clicked. The same event is sent again only
  // once the panel has no open dialog, and this time it closes the panel.
  ASSERT_TRUE(waitUntil([&] { return !panel().hasOpenDialog(); }));
  QCoreApplication::sendEvent(&panel(), &deactivate);
  EXPECT_FALSE(panel().isVisible());
}

TEST_F(Panel, TheConfirmationSheetButNotTheResult) {
  ASSERT_TRUE(prefs_.setText("vaultPath", "/v"));
  open("V", 0, 0, {});
  ResolvePayload gated;
  gated.path = "Finance/2024-passport.pdf";
  gated.gated = true;
  model().requestResolveForSend("/v/Finance/2024-passport.pdf");
  // The gated answer carries the status "confirmation_required", and that is what brings up the
  // sheet instead of a result. Rejecting the sheet clears the pending confirmation, so the same
  // request can be made afresh further down.
  fake().answer(next("resolveForSend"), FakeModelCLI::envelope(gated, {}, "confirmation_required", 3));
  ASSERT_TRUE(waitUntil([&] { return panel().sheets()->confirmation() != nullptr; }));
  QDialog* sheet = panel().sheets()->confirmation();
  EXPECT_EQ(sheet->parentWidget(), &panel());
  sheet->reject();
  EXPECT_EQ(model().pendingConfirmation(), std::nullopt);

  // The panel's sheet confirms as the main window's does.
  model().requestResolveForSend("/v/Finance/2024-passport.pdf");
  fake().answer(next("resolveForSend"), FakeModelCLI::envelope(gated, {}, "confirmation_required", 3));
  ASSERT_TRUE(waitUntil([&] { return panel().sheets()->confirmation() != nullptr; }));
  auto* gate = qobject_cast<ConfidentialConfirmationView*>(panel().sheets()->confirmation());
  ASSERT_NE(gate, nullptr);
  test::shoot(gate, "confirm-sheet-panel");
  gate->confirmButton()->click();
  // Confirming runs a second, separate command for the same path. The first answer only said that
  // consent was needed.
  const qsizetype confirmed = next("resolveForSendConfirmed");
  ASSERT_GE(confirmed, 0);
  EXPECT_EQ(fake().call(confirmed).arguments.last(), "/v/Finance/2024-passport.pdf");
  fake().answer(confirmed, FakeModelCLI::envelope(gated));
  ASSERT_TRUE(waitUntil([&] { return !model().isBusy(); }));
  model().setResolvedForSend(std::nullopt);

  ResolvePayload resolved;
  resolved.path = "Home/lease.pdf";
  model().requestResolveForSend("/v/Home/lease.pdf");
  fake().answer(next("resolveForSend"), FakeModelCLI::envelope(resolved));
  ASSERT_TRUE(waitUntil([&] { return model().resolvedForSend().has_value(); }));
  // Gives a result sheet the time to appear before it is checked to be absent. The model does hold
  // a result here, but the panel's sheets show only confirmations.
  QCoreApplication::processEvents();
  EXPECT_EQ(panel().sheets()->result(), nullptr);
}

// The panel shown as a window beside the main window: one request gets one
// confirmation, over the window it came from.
TEST_F(Panel, OneConfirmationOverTheRequestingWindowWhenBothAreOpen) {
  // Put in place before panel() is first called, since that would make a panel of the default
  // kind. All the helpers then work on this one, which can stay open while the main window is
  // active.
  panel_ = std::make_unique<MenuBarPanel>(model(), prefs_, scheme_, windows_, dialogs_, MenuBarPanel::Kind::window);
  ASSERT_TRUE(prefs_.setText("vaultPath", "/v"));
  open("V", 0, 0, {});
  mainWindow().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow()));
  ResolvePayload gated;
  gated.path = "Finance/2024-passport.pdf";
  gated.gated = true;
  // The casts give both pointers one type, without which the braced list couldn't be deduced. Each
  // window takes its turn as the one asking, so an answer that favours a fixed window fails in one
  // of the rounds.
  for (QWidget* requesting : {static_cast<QWidget*>(&panel()), static_cast<QWidget*>(&mainWindow())}) {
    requesting->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(requesting));
    ASSERT_TRUE(panel().isVisible() && mainWindow().isVisible());
    model().requestResolveForSend("/v/Finance/2024-passport.pdf");
    fake().answer(next("resolveForSend"), FakeModelCLI::envelope(gated, {}, "confirmation_required", 3));
    ASSERT_TRUE(waitUntil([&] { return model().pendingConfirmation().has_value() && !model().isBusy(); }));
    // Several rounds of events let a second sheet appear if the other window were to open one too.
    // The search then covers the whole application's windows and not just the children of the one
    // that asked.
    for (int n = 0; n < 5; ++n) QCoreApplication::processEvents();
    QList<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<ConfidentialConfirmationView*>(w) && w->isVisible()) shown.append(w);
    }
    ASSERT_EQ(shown.size(), 1) << requesting->metaObject()->className();
    EXPECT_EQ(shown.first()->parentWidget(), requesting);
    static_cast<QDialog*>(shown.first())->reject();
    EXPECT_EQ(model().pendingConfirmation(), std::nullopt);
  }
}

TEST_F(Panel, RowsAndALongPath) {
  // Before a value is set the row shows a dash, which keeps "not known" apart from a true count of
  // 0. A plain row like this one takes no focus, so Tab passes over it.
  PanelRow row(&TavroPalette::accent, "Active");
  EXPECT_EQ(row.valueText(), "\u2014");
  row.setValue(1234);
  EXPECT_EQ(row.valueText(), "1234");
  row.setValue(0);
  EXPECT_EQ(row.valueText(), "0");
  EXPECT_EQ(row.focusPolicy(), Qt::NoFocus);

  const QString path = "/home/ada/Documents/Households/The-Lovelace-Family-Archive/2019-onwards/vault.yaml";
  ASSERT_TRUE(prefs_.setText("vaultPath", path));
  const QString name = "The Lovelace Family Archive of Receipts, Letters and Everything Else";
  open(name, 0, 0, {});
  // The name keeps to one line, cut at its tail; the path is never cut.
  WrapText* current = switcher().currentNameView();
  EXPECT_EQ(current->text(), name);
  EXPECT_EQ(current->lineCount(), 1);
  EXPECT_TRUE(current->isCut());
  WrapText* shown = switcher().currentPathView();
  EXPECT_EQ(shown->text(), path);
  EXPECT_GT(shown->lineCount(), 1);
  EXPECT_FALSE(shown->isCut());
  // The label is at least as tall as its wrapped text needs at this width, so the last line of the
  // path isn't clipped by the layout.
  EXPECT_GE(shown->height(), shown->heightForWidth(shown->width()));
}

TEST_F(Panel, DocumentCountFollowsItsFacts) {
  vaults.answer = [](const QString& path, const QString& question) -> std::optional<CommandOutput> {
    if (question == "find") return ScriptedVaults::envelope("find", {{"count", 1}, {"results", QJsonArray{}}});
    return ScriptedVaults::good(path, question);
  };
  // The facts are declared before the page, so the page and the label it owns are destroyed first.
  // The label keeps a pointer to the facts and must not outlive them.
  VaultFacts facts("/v", vaults.factory());
  QWidget page;
  auto* count = new DocumentCount(&facts, &page);
  // Hidden as long as no count is known, so no empty label takes up room beside a vault.
  EXPECT_TRUE(count->isHidden());
  facts.load(false);
  ASSERT_TRUE(waitUntil([&] { return facts.settled(); }));
  EXPECT_EQ(count->text(), "1 document");
  EXPECT_FALSE(count->isHidden());
}

TEST_F(Panel, DarkAndFollowingTheLookLive) {
  ASSERT_TRUE(prefs_.setText("recentVaults", "/home/ada/Household"));
  ASSERT_TRUE(prefs_.setText("vaultPath", "/home/ada/Household"));
  open("Household", 7, 120, lint(0, 3, 5));
  EXPECT_FALSE(Theme::of(&view()).isDark);
  // Changes the look while the panel is open. The same view must take up the new palette without
  // being made again, and so the colours are read from the theme afresh after this instead of
  // being kept from before.
  ASSERT_TRUE(prefs_.setAppearance(TavroAppearance::dark));
  EXPECT_TRUE(Theme::of(&view()).isDark);
  EXPECT_EQ(view().lintRow()->valueColour(), Theme::of(&view()).ochre);
  switcher().toggle();
  ASSERT_TRUE(waitUntil([&] { return settled(); }));
  const QImage shot = test::shoot(&panel(), "panel-dark");
  EXPECT_EQ(shot.width(), 352);
  EXPECT_EQ(shot.pixelColor(2, 2), Theme::of(&view()).paper);
}

}  // namespace
}  // namespace tavro::app
