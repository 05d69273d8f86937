// The app on the screen it runs on, over the tree's tavro: the main window
// opens within the screen's available area and keeps a size given to it
// there; Review's approval bar, the vault page's Save bar, the sidebar's
// footer and the create sheet's buttons are on the screen. ctest runs each
// case on a 1280 × 720 screen (TAVRO_TEST_SCREEN), where the window is
// shortest, and the first also on a 1366 × 768 and a desktop's screen;
// pictures of each at $TAVRO_SHOTS carry the screen's size in their names.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "app/support/follow_support.hpp"
#include "app/ui/shell/shell_fixture.hpp"
#include "app/support/shots.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"
#include "core/vaults/vault_creator.hpp"
#include "core/vaults/vaults_registry.hpp"
#include "ui/classify/apply_defaults_sheet.hpp"
#include "ui/classify/classification_pane.hpp"
#include "ui/classify/readiness_sheets.hpp"
#include "ui/classify/classification_save_bar.hpp"
#include "ui/classify/engine_section.hpp"
#include "ui/classify/engine_strip.hpp"
#include "ui/design/button.hpp"
#include "ui/review/human_classification_preview.hpp"
#include "ui/review/not_filed_list.hpp"
#include "ui/review/proposal_review_view.hpp"
#include "ui/review/result_summary_view.hpp"
#include "ui/settings/settings_window_view.hpp"
#include "ui/shell/main_sidebar.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/middle_elided_text.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/shell/main_chrome.hpp"
#include "ui/shell/main_window.hpp"
#include "ui/design/notices.hpp"
#include "ui/shell/menu_bar_view.hpp"
#include "ui/shell/panel_rows.hpp"
#include "ui/shell/no_vault_view.hpp"
#include "ui/vaults/vault_file_mistake_block.hpp"
#include "ui/shell/tavro_app.hpp"
#include "ui/vaults/create_vault_sheet.hpp"
#include "ui/vaults/vault_detail.hpp"
#include "ui/vaults/vault_overview.hpp"
#include "ui/vaults/vaults_view.hpp"

namespace tavro::app {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::waitUntil;

// Why `widget` is not wholly in sight (empty: it is): hidden, cut by a
// parent, or off its screen's available area.
std::string outOfSight(const QWidget* widget) {
  // Also the answer when the widget itself is shown but one of its parents is hidden.
  if (!widget->isVisible()) return "hidden";
  const QRect own(QPoint(0, 0), widget->size());
  // Each parent is compared with the widget's full rectangle, not with what a nearer parent leaves
  // of it, so the first one that cuts it is named. A scroll area's viewport is a parent too, which
  // is how content scrolled out of view is caught. The climb ends after the window has been
  // checked.
  for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
    // QRect::bottom() is top + height - 1. A button 30 high that lies at y 600 in a parent 620
    // high ends at 629, and the text reads "at y 629 of 620".
    const QRect there(widget->mapTo(up, QPoint(0, 0)), widget->size());
    if (!up->rect().contains(there)) {
      return std::string("cut by ") + up->metaObject()->className() + " " + up->objectName().toStdString() +
             " at y " + std::to_string(there.bottom()) + " of " + std::to_string(up->height());
    }
    if (up->isWindow()) break;
  }
  // Being inside the window is not enough, since the window itself may reach below the screen. The
  // message gives the bottom edges even when another side is the one that sticks out.
  const QRect global(widget->mapToGlobal(QPoint(0, 0)), own.size());
  const QRect area = widget->screen()->availableGeometry();
  if (!area.contains(global)) {
    return "off the screen: bottom " + std::to_string(global.bottom()) + " of " + std::to_string(area.bottom());
  }
  return {};
}

// Runs the real binary and blocks for up to two minutes. Success gives an empty string and failure
// gives what the process wrote to its error output, so a test that compares with QString() prints
// the reason when it fails.
QString initVault(const QString& root, const QStringList& extra) {
  QProcess init;
  init.start(TAVRO_BINARY, QStringList{u"init"_s, u"--root"_s, root} + extra);
  if (!init.waitForFinished(120000) || init.exitCode() != 0) return init.readAllStandardError();
  return {};
}

// Gives each test its own preferences and tavro configuration under one temporary directory, with
// no vault named by the environment and the real binary in TAVRO_BIN. The directory comes first
// because the overrides take their paths from it, and it is removed after they have ended.
class LaptopScreen : public testing::Test {
 protected:
  QTemporaryDir dir_;
  test::ScopedEnv config_{"XDG_CONFIG_HOME", dir_.filePath("config").toUtf8()};
  test::ScopedEnv tavroConfig_{"TAVRO_CONFIG_DIR", dir_.filePath("config/tavro").toUtf8()};
  test::ScopedEnv noVault_{"TAVRO_VAULT", std::nullopt};
  test::ScopedEnv bin_{"TAVRO_BIN", QByteArray(TAVRO_BINARY)};
};

TEST_F(LaptopScreen, TheWindowAndTheCreateSheetKeepTheirBottomBarsOnTheScreen) {
  const QString demo = dir_.filePath("demo"), inbox = dir_.filePath("inbox");
  ASSERT_EQ(initVault(demo, {u"--demo"_s, u"--name"_s, u"Demo"_s}), QString());
  ASSERT_TRUE(QDir().mkpath(inbox));
  QStringList paths;
  // The invoices differ only in the last digit of their number: 2 gives INV-2026-012. Each file is
  // closed, and so written out, when f goes out of scope at the end of its pass, before the app
  // reads it.
  for (int n = 1; n <= 3; ++n) {
    paths.append(inbox + u"/invoice-%1.txt"_s.arg(n));
    QFile f(paths.last());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("ACME Supplies Ltd\nTAX INVOICE\nInvoice No: INV-2026-01") + QByteArray::number(n) +
            "\nInvoice Date: 14/03/2026\nBill To: Jonah Vesk\nTotal: 1,180.00\n");
  }

  TavroApp app;
  // Set before launch, so that the first start already finds the demo vault.
  ASSERT_TRUE(app.prefs().setText(u"vaultPath"_s, demo));
  ASSERT_TRUE(app.prefs().setText(u"recentVaults"_s, demo));
  app.launch();
  AppModel& model = app.model();
  MainWindow& window = app.mainWindow();
  MainWindowView& view = *window.view();
  const QRect area = window.screen()->availableGeometry();
  const QString screen = u"-%1x%2"_s.arg(window.screen()->size().width()).arg(window.screen()->size().height());
  const auto idle = [&] { return test::waitUntilIdle(model); };

  // Opened within the area, at its usual size where that fits.
  EXPECT_TRUE(area.contains(window.frameGeometry())) << window.frameGeometry().bottom() << " " << area.bottom();
  // An upper bound only, because a screen 720 high leaves less than the usual height. The exact
  // size is asked for further down, where the area is at least 1000 high.
  EXPECT_LE(window.width(), MainWindow::kDefaultSize.width());
  EXPECT_LE(window.height(), MainWindow::kDefaultSize.height());
  if (area.height() >= 1000) {
    EXPECT_EQ(window.size(), MainWindow::kDefaultSize);
  }
  // A size given to it is kept when it opens again; one larger than the area
  // is not.
  window.resize(1000, 640);
  window.close();
  app.showMainWindow();
  EXPECT_EQ(window.size(), QSize(1000, 640));
  // 300 too large in each direction, so it cannot fit on any screen. The size is corrected on
  // opening, not while resizing, hence the close and the new showing.
  window.resize(area.width() + 300, area.height() + 300);
  window.close();
  app.showMainWindow();
  EXPECT_TRUE(area.contains(window.frameGeometry())) << window.frameGeometry().bottom() << " " << area.bottom();
  // Back to the usual size, so that the bars below are checked in the window a person gets at
  // first and not in one left over from the resizing above. Where that size does not fit,
  // reopening cuts it down again.
  window.resize(MainWindow::kDefaultSize);
  window.close();
  app.showMainWindow();
  ASSERT_TRUE(idle());

  model.propose(paths);
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model.batch().has_value());
  // The tab has to be chosen first: currentSurface() gives the view of the tab in front, and the
  // cast yields null for any other.
  view.setTab(MainTab::review);
  QCoreApplication::processEvents();
  auto* review = qobject_cast<ProposalReviewView*>(view.currentSurface());
  ASSERT_NE(review, nullptr);
  QWidget* approve = review->batchView()->approveButton();
  ASSERT_TRUE(approve->isEnabled());
  EXPECT_EQ(outOfSight(approve), "");
  // Waited for, because outOfSight would answer "hidden" for a footer that has yet to appear.
  ASSERT_TRUE(waitUntil([&] { return view.sidebar()->footer()->isVisible(); }));
  EXPECT_EQ(outOfSight(view.sidebar()->footer()), "");

  view.setTab(MainTab::vaults);
  auto* vaults = qobject_cast<VaultsView*>(view.currentSurface());
  ASSERT_NE(vaults, nullptr);
  vaults->open(demo);
  ASSERT_TRUE(idle());
  auto* page = qobject_cast<VaultDetail*>(vaults->page());
  ASSERT_NE(page, nullptr);
  // The page may have no save bar until its contents have loaded, so the pointer is tested before
  // its visibility on each try.
  ASSERT_TRUE(waitUntil([&] { return page->saveBar() && page->saveBar()->isVisible(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(outOfSight(page->saveBar()), "");
  EXPECT_EQ(outOfSight(view.sidebar()->footer()), "");

  // The create sheet grows when a folder is chosen; its buttons stay in sight.
  vaults->create();
  auto* sheet = window.findChild<CreateVaultSheet*>();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }));
  // Hands the folder straight to the creator, so no file dialog opens. The folder is only a path
  // here; the test does not make it.
  sheet->creator().adoptFolder(dir_.filePath("fresh"));
  QCoreApplication::processEvents();
  // Checks the sheet's frame as well as its buttons, since the sheet is a window of its own and
  // could leave the screen while the buttons stay inside it.
  EXPECT_TRUE(area.contains(sheet->frameGeometry())) << sheet->frameGeometry().bottom() << " " << area.bottom();
  EXPECT_EQ(outOfSight(sheet->confirmButton()), "");
  EXPECT_EQ(outOfSight(sheet->cancelButton()), "");

  for (bool dark : {false, true}) {
    ASSERT_TRUE(app.prefs().setAppearance(dark ? TavroAppearance::dark : TavroAppearance::light));
    QCoreApplication::processEvents();
    // On the small screen the suffix becomes "-1280x720-light" or "-1280x720-dark", so runs on
    // several screens do not overwrite each other's pictures.
    const QString mode = screen + (dark ? u"-dark"_s : u"-light"_s);
    test::shoot(sheet, u"laptop-create"_s + mode);
    view.setTab(MainTab::review);
    test::shoot(&window, u"laptop-review"_s + mode);
    view.setTab(MainTab::vaults);
    test::shoot(&window, u"laptop-vault-page"_s + mode);
  }
  // The sheet goes before the window it belongs to. Then the order is the one each test here ends
  // with: close the window, wait until the model is idle, shut down, so that no run is still going
  // when the app and its directory are destroyed.
  sheet->close();
  app.mainWindow().close();
  ASSERT_TRUE(idle());
  app.shutDown();
}

// The app's own filing of six invoices dies part-way (the tree's tavro, run
// with a limit on what it may write, is killed copying the fourth): Review
// says what moved and how it is finished or taken back, above the three
// still to approve, its approval bar on the screen; the tray's first row
// names the tag it counts; approved again, the result offers the rollback
// of both parts. Pictures of each, light and dark.
TEST_F(LaptopScreen, AFilingKilledPartWayIsSaidOnReview) {
  const QString demo = dir_.filePath("demo"), inbox = dir_.filePath("inbox");
  ASSERT_EQ(initVault(demo, {u"--demo"_s, u"--name"_s, u"Demo"_s}), QString());
  ASSERT_TRUE(QDir().mkpath(inbox));
  for (int n = 1; n <= 6; ++n) {
    QFile f(inbox + u"/invoice-%1.txt"_s.arg(n));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("ACME Supplies Ltd\nTAX INVOICE\nInvoice No: INV-2026-01") + QByteArray::number(n) +
            "\nInvoice Date: 14/03/2026\nBill To: Jonah Vesk\nTotal: 1,180.00\n");
    // The test on n stands in the loop condition, so only the fourth invoice gets the lines. At 23
    // characters plus the digits of its number for each line, 200000 lines come to about 5.7 MB,
    // far above the limit of 1 MiB that the script below sets; the other five stay tiny.
    for (int line = 0; n == 4 && line < 200000; ++line) f.write("Item line " + QByteArray::number(line) + " of the list\n");
  }
  const QString limited = dir_.filePath("limit-the-next-filing");
  // An empty file whose existence is the signal: it arms the limit for one filing, and the script
  // removes it when it acts on it.
  QFile flag(limited);
  ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
  flag.close();
  // Python ignores SIGXFSZ, which would turn a write past the limit into a mere error; the default
  // action kills the process instead. Both the limit and the signal's setting survive execv, so
  // they act on the real tavro that takes the script's place. Runs without --select pass through
  // unlimited, and so does the second filing, because the flag is gone by then.
  test::FakeTavro dying(u"import resource, signal\n"
                        "if '--select' in sys.argv and os.path.exists('%1'):\n"
                        "    os.remove('%1')\n"
                        "    signal.signal(signal.SIGXFSZ, signal.SIG_DFL)\n"
                        "    resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))\n"
                        "os.execv('%2', ['%2'] + sys.argv[1:])"_s.arg(limited, TAVRO_BINARY));
  // Takes the place of the fixture's TAVRO_BIN for this test. It is declared before the app, so it
  // outlasts it.
  test::ScopedEnv bin("TAVRO_BIN", dying.program().toUtf8());

  TavroApp app;
  ASSERT_TRUE(app.prefs().setText(u"vaultPath"_s, demo));
  ASSERT_TRUE(app.prefs().setText(u"recentVaults"_s, demo));
  ASSERT_TRUE(app.prefs().setText(u"dashboardTag"_s, u"active"_s));
  app.launch();
  AppModel& model = app.model();
  MainWindow& window = app.mainWindow();
  MainWindowView& view = *window.view();
  const QString screen = u"-%1x%2"_s.arg(window.screen()->size().width()).arg(window.screen()->size().height());
  const auto idle = [&] { return test::waitUntilIdle(model); };
  ASSERT_TRUE(idle());
  view.setTab(MainTab::review);
  // Passes the folder itself, not the six paths.
  model.propose({inbox});
  ASSERT_TRUE(idle());
  model.approveSelected();
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model.alert());
  EXPECT_EQ(model.alert()->title, u"Filing interrupted"_s);
  // The alert is put away so that what follows looks at the page and not at a message in front of
  // it.
  model.setAlert(std::nullopt);

  auto* review = qobject_cast<ProposalReviewView*>(view.currentSurface());
  ASSERT_NE(review, nullptr);
  ReviewBatchView* batch = review->batchView();
  // A filing that was cut short leaves the batch on show; the result page comes only after the
  // second approval.
  ASSERT_EQ(review->currentPage(), batch);
  QCoreApplication::processEvents();
  EXPECT_EQ(outOfSight(batch->interruptedNote()), "");
  EXPECT_EQ(batch->interruptedNote()->headingView()->text(), u"The filing was interrupted"_s);
  EXPECT_EQ(outOfSight(batch->approveButton()), "");
  // Six were proposed and three had moved when the fourth was being copied, so invoices 4, 5 and 6
  // remain: the fourth counts as not filed.
  EXPECT_EQ(batch->approveButton()->text(), u"Approve 3 and file"_s);
  EXPECT_TRUE(batch->approveButton()->isEnabled());

  TrayPanel& tray = *app.panel().view();
  // The row takes its label from the dashboardTag preference set above, "active", and repeats the
  // tag in the line below it.
  EXPECT_EQ(tray.toActionRow()->label(), u"active"_s);
  EXPECT_EQ(tray.toActionRow()->sub(), u"documents tagged active"_s);
  for (bool dark : {false, true}) {
    ASSERT_TRUE(app.prefs().setAppearance(dark ? TavroAppearance::dark : TavroAppearance::light));
    QCoreApplication::processEvents();
    const QString mode = screen + (dark ? u"-dark"_s : u"-light"_s);
    test::shoot(&window, u"laptop-interrupted-filing"_s + mode);
    app.showPanelAsWindow();
    test::shoot(&app.panel(), u"laptop-tray-tag"_s + mode);
  }

  // Approved again: the result offers the rollback of both parts.
  model.approveSelected();
  ASSERT_TRUE(idle());
  // Clears whatever alert the second filing may have left; with none there, nothing changes.
  model.setAlert(std::nullopt);
  QCoreApplication::processEvents();
  ResultSummaryView* result = review->resultView();
  ASSERT_EQ(review->currentPage(), result);
  EXPECT_EQ(outOfSight(result->copyButton()), "");
  // Two runs filed parts of this batch, three invoices each, and each run is taken back by its own
  // command. A count of 1 would mean that the part moved before the kill had been lost from the
  // result.
  EXPECT_EQ(result->rollbackBlock()->textView()->text().count(u"tavro rollback "_s), 2);
  for (bool dark : {false, true}) {
    ASSERT_TRUE(app.prefs().setAppearance(dark ? TavroAppearance::dark : TavroAppearance::light));
    QCoreApplication::processEvents();
    test::shoot(&window, u"laptop-interrupted-filing-result"_s + screen + (dark ? u"-dark"_s : u"-light"_s));
  }
  app.mainWindow().close();
  ASSERT_TRUE(idle());
  app.shutDown();
}

// A vault.yaml saved with a mistake and put right again while the window is
// open: every screen says which line to put right and what to do, the name
// stays on top, and all comes back as soon as the file reads again.
TEST_F(LaptopScreen, AVaultYamlWithAMistakeIsSaidSoOnEveryScreenUntilItIsPutRight) {
  test::ScopedSettleDelay settle;
  const QString demo = dir_.filePath("demo");
  ASSERT_EQ(initVault(demo, {u"--demo"_s, u"--name"_s, u"Demo"_s}), QString());
  const QString file = demo + u"/vault.yaml"_s;
  QFile read(file);
  ASSERT_TRUE(read.open(QIODevice::ReadOnly));
  // The original bytes are kept whole, so that the repair at the end restores exactly the file
  // that was read.
  const QByteArray good = read.readAll();
  read.close();
  // Adds a misspelt key on a line of its own right after the version. The copy matters: replace
  // changes the array it is called on, and good is written back later.
  const QByteArray bad = QByteArray(good).replace("\nversion: 1\n", "\nversion: 1\nvesrion: 1\n");
  const int line = int(good.left(good.indexOf("\nversion: 1\n")).count('\n')) + 3;

  TavroApp app;
  ASSERT_TRUE(app.prefs().setText(u"vaultPath"_s, demo));
  ASSERT_TRUE(app.prefs().setText(u"recentVaults"_s, demo));
  app.launch();
  AppModel& model = app.model();
  MainWindow& window = app.mainWindow();
  MainWindowView& view = *window.view();
  const QString screen = u"-%1x%2"_s.arg(window.screen()->size().width()).arg(window.screen()->size().height());
  ASSERT_TRUE(test::waitUntilIdle(model));
  view.setTab(MainTab::vaults);
  auto* vaults = qobject_cast<VaultsView*>(view.currentSurface());
  ASSERT_NE(vaults, nullptr);
  vaults->open(demo);
  auto* page = qobject_cast<VaultDetail*>(vaults->page());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(test::waitUntilIdle(model));

  // The mistake arrives by a file renamed over the old one and the repair by a write in place, so
  // both ways of saving have to be noticed by the running app.
  ASSERT_TRUE(test::save(test::Save::renamedOver, file, bad));
  // Nothing in the test tells the app to read the file again, so it waits for the app to notice.
  // The model and the page are both awaited, since one can change before the other.
  ASSERT_TRUE(waitUntil([&] { return model.vaultFileMistake() && page->mistakeBlock()->isVisible(); }, 60s));
  const QString headline = u"vault.yaml has a mistake at line %1"_s.arg(line);
  EXPECT_EQ(page->mistakeBlock()->accessibleName(), headline);
  // The file is there and only unreadable as YAML, so the block for a missing vault must stay
  // away.
  EXPECT_FALSE(page->missingBlock()->isVisible());
  EXPECT_EQ(view.chrome()->vaultView()->text(), u"Demo"_s);
  EXPECT_EQ(vaults->openedLabel(), u"Demo"_s);
  // These three tabs share one surface while the vault cannot be read: the parent of the view that
  // explains why. The loop ends on the lint tab, which leaves that view in front for the checks
  // below.
  for (MainTab tab : {MainTab::review, MainTab::triage, MainTab::lint}) {
    view.setTab(tab);
    EXPECT_EQ(view.currentSurface(), view.noVault()->parentWidget());
  }
  NoVaultView& block = *view.noVault();
  ASSERT_TRUE(block.mistakeBlock()->isVisible());
  EXPECT_EQ(block.mistakeBlock()->accessibleName(), headline);
  EXPECT_EQ(block.mistakeBlock()->fileView()->text(), file);
  // No vault to choose or create: this one is whole.
  EXPECT_FALSE(block.chooseButton()->isVisible());
  EXPECT_FALSE(block.createButton()->isVisible());
  EXPECT_FALSE(block.messageBlock()->isVisible());
  // tavro's own words wait behind the link.
  EXPECT_FALSE(block.mistakeBlock()->wordsView()->isVisible());
  block.mistakeBlock()->wordsToggle()->click();
  EXPECT_TRUE(block.mistakeBlock()->wordsView()->isVisible());
  // The path is joined on after arg has filled in the line number, so a percent sign in the path
  // would not be taken for a placeholder.
  EXPECT_EQ(block.mistakeBlock()->wordsView()->textView()->text(),
            file + u": parse: yaml: line %1: unknown key \"vesrion\""_s.arg(line));
  EXPECT_TRUE(block.mistakeBlock()->openButton()->isVisible());
  for (bool dark : {false, true}) {
    ASSERT_TRUE(app.prefs().setAppearance(dark ? TavroAppearance::dark : TavroAppearance::light));
    QCoreApplication::processEvents();
    const QString mode = screen + (dark ? u"-dark"_s : u"-light"_s);
    view.setTab(MainTab::review);
    test::shoot(&window, u"laptop-mistake-review"_s + mode);
    view.setTab(MainTab::vaults);
    test::shoot(&window, u"laptop-mistake-vault-page"_s + mode);
    // The list is a third screen to picture, and reaching it leaves the vault's page. The page is
    // therefore opened again and the pointer fetched anew, because the wait after the loop looks
    // at it.
    vaults->back();
    test::shoot(&window, u"laptop-mistake-vaults"_s + mode);
    vaults->open(demo);
    page = qobject_cast<VaultDetail*>(vaults->page());
  }

  ASSERT_TRUE(test::save(test::Save::inPlace, file, good));
  // Waits for the model to be free of any problem and for the block to leave the page. The lambda
  // holds page by reference, so it sees the one opened last in the loop above.
  ASSERT_TRUE(waitUntil([&] { return !model.vaultProblem() && !page->mistakeBlock()->isVisible(); }, 60s));
  EXPECT_TRUE(page->pills().size() > 1);
  view.setTab(MainTab::review);
  EXPECT_NE(view.currentSurface(), view.noVault()->parentWidget());
  EXPECT_EQ(view.chrome()->vaultView()->text(), u"Demo"_s);
  app.mainWindow().close();
  ASSERT_TRUE(test::waitUntilIdle(model));
  app.shutDown();
}

// A first launch, with no vault chosen and none around: the window says so
// in words a person uses, not where tavro looked.
TEST_F(LaptopScreen, AFirstLaunchSaysNoVaultIsChosenYet) {
  // The current directory belongs to the whole process, so it is remembered and put back for the
  // tests that follow. The temporary directory holds no vault, so none is found from there.
  const QString was = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  {
    // The braces end the app's life before the directory is changed back, so the whole run of it
    // happens in the empty place.
    TavroApp app;
    app.launch();
    AppModel& model = app.model();
    // With no vault in the preferences, the environment or the current directory, the start ends
    // in a problem, and that problem is what the window puts into words.
    ASSERT_TRUE(waitUntil([&] { return model.vaultProblem().has_value(); }, 60s));
    MainWindow& window = app.mainWindow();
    EXPECT_EQ(window.view()->noVault()->messageBlock()->textView()->text(),
              u"tavro has no vault chosen yet; create a vault, or choose the vault.yaml of one you already have"_s);
    const QString screen = u"-%1x%2"_s.arg(window.screen()->size().width()).arg(window.screen()->size().height());
    for (bool dark : {false, true}) {
      ASSERT_TRUE(app.prefs().setAppearance(dark ? TavroAppearance::dark : TavroAppearance::light));
      QCoreApplication::processEvents();
      test::shoot(&window, u"laptop-first-launch"_s + screen + (dark ? u"-dark"_s : u"-light"_s));
    }
    window.close();
    ASSERT_TRUE(test::waitUntilIdle(model));
    app.shutDown();
  }
  QDir::setCurrent(was);
}

// After another run took part of a batch, the result names what became of
// each under headings in sight; the Triage preview, Settings and the vault
// page say what a person needs. Pictures of each, light and dark.
TEST_F(LaptopScreen, TheResultTheTriagePreviewSettingsAndTheVaultPageInSight) {
  const QString demo = dir_.filePath("demo"), inbox = dir_.filePath("inbox");
  ASSERT_EQ(initVault(demo, {u"--demo"_s, u"--name"_s, u"Demo"_s}), QString());
  ASSERT_TRUE(QDir().mkpath(inbox));
  QStringList paths;
  // Adds the path before it writes, so paths keeps the order of the calls: 0 to 3 are the invoices
  // and 4 is the note. The result is true only if every byte was accepted. It returns a bool, so
  // the ASSERT is left to the caller: that macro can only be used in functions that return
  // nothing.
  const auto write = [&](const QString& name, const QByteArray& text) {
    paths.append(inbox + u"/"_s + name);
    QFile f(paths.last());
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
  };
  for (int n = 1; n <= 4; ++n) {
    ASSERT_TRUE(write(u"invoice-%1.txt"_s.arg(n),
                      QByteArray("ACME Supplies Ltd\nTAX INVOICE\nInvoice No: INV-2026-02") + QByteArray::number(n) +
                          "\nInvoice Date: 14/03/2026\nBill To: Jonah Vesk\nTotal: 1,180.00\n"));
  }
  ASSERT_TRUE(write(u"note.txt"_s, "remember the milk\n"));

  TavroApp app;
  ASSERT_TRUE(app.prefs().setText(u"vaultPath"_s, demo));
  ASSERT_TRUE(app.prefs().setText(u"recentVaults"_s, demo));
  app.launch();
  AppModel& model = app.model();
  MainWindow& window = app.mainWindow();
  MainWindowView& view = *window.view();
  const QString screen = u"-%1x%2"_s.arg(window.screen()->size().width()).arg(window.screen()->size().height());
  const auto idle = [&] { return test::waitUntilIdle(model); };
  ASSERT_TRUE(idle());
  model.propose(paths);
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model.batch().has_value());

  // The declined note, previewed as an invoice.
  qint64 note = 0;
  // Looks the note up by file name, because its place in the batch need not match the order in
  // which the paths were passed. 0 serves as "not found", which the check below turns into a
  // failure.
  for (const Proposal& p : model.batch()->payload.proposals) {
    if (p.sourceName() == u"note.txt"_s) note = p.index;
  }
  ASSERT_GT(note, 0);
  view.setTab(MainTab::triage);
  // Asks for a preview only; the note is not filed by this test.
  model.previewHumanClassification({note}, HumanClassification(u"invoice"_s, QStringList{}, std::nullopt,
                                                               std::nullopt));
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model.triagePreview().has_value());
  auto* preview = window.findChild<HumanClassificationPreview*>();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(waitUntil([&] { return preview->isVisible(); }));
  EXPECT_EQ(outOfSight(preview->fileButton()), "");
  // The widget is asked for again before each picture. A failed ASSERT in here leaves the lambda
  // and marks the test as failed, but the caller goes on.
  const auto shootAll = [&](const QString& name, const std::function<QWidget*()>& shown) {
    for (bool dark : {false, true}) {
      ASSERT_TRUE(app.prefs().setAppearance(dark ? TavroAppearance::dark : TavroAppearance::light));
      QCoreApplication::processEvents();
      test::shoot(shown(), name + screen + (dark ? u"-dark"_s : u"-light"_s));
    }
  };
  shootAll(u"laptop-triage-preview"_s, [&] { return preview; });
  // Puts the preview away without filing, so the note stays declined and Review can come to the
  // front.
  model.setTriagePreview(std::nullopt);

  // Another tavro files the first two; the third is moved away.
  QProcess terminal;
  // With no input to read, a question from this run could not hang the test; --yes answers the
  // approval beforehand.
  terminal.setStandardInputFile(QProcess::nullDevice());
  // Runs outside the app's knowledge, so the batch on show still lists these two as waiting to be
  // filed.
  terminal.start(TAVRO_BINARY, {u"--vault"_s, demo, u"ingest"_s, paths[0], paths[1], u"--yes"_s});
  ASSERT_TRUE(terminal.waitForFinished(120000));
  ASSERT_EQ(terminal.exitCode(), 0) << terminal.readAllStandardError().toStdString();
  // Moves the file out of the inbox under the app's hands. Of the four invoices two are now filed
  // elsewhere, one is gone and only the fourth can still be filed by the approval.
  ASSERT_TRUE(QFile::rename(paths[2], dir_.filePath("invoice-3.txt")));
  view.setTab(MainTab::review);
  auto* review = qobject_cast<ProposalReviewView*>(view.currentSurface());
  ASSERT_NE(review, nullptr);
  // Clicks the button rather than calling the model, so the approval takes the path a person's
  // would.
  review->batchView()->approveButton()->click();
  ASSERT_TRUE(idle());
  ASSERT_EQ(review->currentPage(), review->resultView());
  NotFiledList* notFiled = review->resultView()->notFiledList();
  // Two fates were set up for what could not be filed, taken by another run and moved away, and
  // each has its own heading; the two invoices of the first kind share one.
  ASSERT_EQ(notFiled->headings().size(), 2);
  EXPECT_EQ(outOfSight(review->resultView()->reviewMoreButton()), "");
  shootAll(u"laptop-result-another-run"_s, [&] { return &window; });

  app.showSettingsWindow();
  SettingsWindow& settings = app.settingsWindow();
  ASSERT_TRUE(waitUntil([&] { return settings.isVisible(); }));
  const std::pair<SettingsPane, QString> panes[] = {
      {SettingsPane::general, u"general"_s}, {SettingsPane::privacy, u"privacy"_s},
      {SettingsPane::classification, u"classification"_s}};
  // Each pane is reached through its row in the navigation, and the wait lets what it asks of
  // tavro arrive before the picture is taken.
  for (const auto& [pane, name] : panes) {
    settings.view()->navRow(pane)->click();
    ASSERT_TRUE(idle());
    shootAll(u"laptop-settings-"_s + name, [&] { return &settings; });
  }
  settings.close();

  view.setTab(MainTab::vaults);
  auto* vaults = qobject_cast<VaultsView*>(view.currentSurface());
  ASSERT_NE(vaults, nullptr);
  ASSERT_TRUE(idle());
  shootAll(u"laptop-vaults"_s, [&] { return &window; });
  vaults->open(demo);
  ASSERT_TRUE(idle());
  auto* page = qobject_cast<VaultDetail*>(vaults->page());
  ASSERT_NE(page, nullptr);
  QString chainSaid;
  // The order matters: the overview pass stores a sentence in chainSaid that the classification
  // pass compares with its own. The doctypes tab between them is only pictured.
  for (VaultDetail::Tab tab : {VaultDetail::Tab::overview, VaultDetail::Tab::doctypes,
                               VaultDetail::Tab::classification}) {
    page->setTab(tab);
    ASSERT_TRUE(idle());
    shootAll(u"laptop-vault-"_s + vault_detail::label(tab).toLower(), [&] { return &window; });
    auto* scroll = page->findChild<QScrollArea*>(u"tabScroll"_s);
    ASSERT_NE(scroll, nullptr);
    // The type of the view decides which checks run, so this block is entered on the overview tab
    // and the next one on the classification tab.
    if (auto* overview = qobject_cast<VaultOverview*>(page->tabView())) {
      // The demo vault names no engine: the overview says who reads its
      // documents in the words the Classification tab uses.
      CheckGroup* computer = overview->computerChecks();
      // The rows arrive after the tab is shown; without the wait the loop could pass over an empty
      // group and check nothing.
      ASSERT_TRUE(waitUntil([&] { return computer->rowCount() > 0; }));
      for (qsizetype i = 0; i < computer->rowCount(); ++i) {
        // The row is found by its name, not its position. If no row has that name, chainSaid stays
        // empty and the comparison after the loop fails.
        if (computer->row(i)->nameView()->text() == u"How documents are classified"_s) {
          chainSaid = computer->row(i)->detailView()->text();
        }
        EXPECT_FALSE(computer->row(i)->nameView()->text().contains(u':')) << computer->row(i)->nameView()->text().toStdString();
        EXPECT_FALSE(computer->row(i)->toolTip().contains(u"whose engine is"_s));
      }
      // A picture holds only what the scroll area shows, so the group is brought into view first.
      scroll->ensureWidgetVisible(computer, 0, 0);
      shootAll(u"laptop-vault-overview-checks"_s, [&] { return &window; });
    }
    if (auto* pane = qobject_cast<ClassificationPane*>(page->tabView())) {
      // Both tabs must describe the order of the readers in the same words, so the text is
      // compared with the one kept from the overview.
      EXPECT_EQ(pane->tierOrderBlock()->chainView()->textView()->text(), chainSaid);
      // What reads here is lit, as Settings says: the rules, not the engine
      // that runs only on a Mac.
      EXPECT_FALSE(pane->controls()->strip()->options()[0].selected);
      // Options are addressed by position: 0 is the engine bound to a Mac and 3 the rules.
      // Reordering the strip would mean changing both numbers.
      EXPECT_TRUE(pane->controls()->strip()->options()[3].selected);
      scroll->ensureWidgetVisible(pane->tierOrderBlock(), 0, 0);
      shootAll(u"laptop-vault-classification-order"_s, [&] { return &window; });
    }
  }
  // Comparing the two tabs with each other would also pass if both were empty or wrong alike, so
  // the sentence itself is pinned here. The escape is the curly apostrophe, which a straight one
  // would not match.
  EXPECT_EQ(chainSaid, u"The rules read every document. Apple\u2019s on-device model runs only on a Mac."_s);
  app.mainWindow().close();
  ASSERT_TRUE(idle());
  app.shutDown();
}

}  // namespace
}  // namespace tavro::app
