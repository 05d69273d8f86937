/*
 * Assembles the main window and decides which page its screen area shows. A sidebar click or a
 * request from the model ends in setTab, which records the tab, marks its row and calls
 * refreshSurface; that picks the start-up problem, the no-vault block or the tab's screen, in this
 * order, and runs again when the model's start-up state or identity changes. MainWindow puts theme
 * and sheets around this view and fits itself to the screen each time the app shows it.
 */
#include "ui/shell/main_window.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include "core/vaults/vaults_registry.hpp"
#include "ui/design/filled_area.hpp"
#include "ui/design/root_theme.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/theme.hpp"
#include "ui/platform/activity_row.hpp"
#include "ui/shell/main_chrome.hpp"
#include "ui/shell/main_screens.hpp"
#include "ui/shell/main_sidebar.hpp"
#include "ui/shell/presenters.hpp"
#include "ui/platform/scene_start.hpp"
#include "ui/shell/shell_texts.hpp"
#include "ui/shell/no_vault_view.hpp"
#include "ui/shell/startup_problem_view.hpp"
#include "ui/vaults/vaults_view.hpp"

namespace tavro::app {

namespace {

// screens_ and the stacked pages are both indexed by int(tab), so this order has to match the
// values of MainTab.
constexpr MainTab kTabs[] = {MainTab::review, MainTab::triage, MainTab::lint, MainTab::vaults};

}  // namespace

MainWindowView::MainWindowView(AppModel& model, PlatformServices& services, QWidget* parent)
    : QWidget(parent),
      model_(model),
      chrome_(new ChromeStrip(model)),
      sidebar_(new Sidebar(model)),
      surface_(new QStackedWidget()),
      problemPage_(new FilledArea(&TavroPalette::paper)),
      problem_(new StartupProblemView(model, false)),
      noVaultPage_(new FilledArea(&TavroPalette::paper)),
      noVault_(new NoVaultView(model, services.dialogs())),
      activityArea_(new ActivityFoot(model)),
      activity_(static_cast<ActivityFoot*>(activityArea_)->row()) {
  for (MainTab tab : kTabs) {
    screens_.append(makeMainScreen(tab, model_, services));
    surface_->addWidget(screens_.last());
  }
  // The problem: padded 28, at most 620 wide, at the top, centred.
  problem_->setMaximumWidth(620);
  auto* problemBox = new QHBoxLayout(problemPage_);
  problemBox->setContentsMargins(28, 28, 28, 28);
  problemBox->addStretch(1);
  // Stretch 100 against 1 on each side gives the block nearly all the width until its maximum
  // stops it: of 944 inside the padding it takes 620, and the sides share the other 324.
  problemBox->addWidget(problem_, 100);
  problemBox->addStretch(1);
  surface_->addWidget(problemPage_);
  // Without a vault every screen but Vaults (where one is created) gives way
  // to the no-vault block, padded and bounded as the problem is.
  noVault_->setMaximumWidth(620);
  noVault_->offerCreation([this] {
    // The tab changes first, so the Vaults screen is already in front when create() runs. The cast
    // gives null if setScreen put another kind of widget there, and then the tab change is all
    // that happens.
    setTab(MainTab::vaults);
    if (auto* vaults = qobject_cast<VaultsView*>(screens_.at(int(MainTab::vaults)))) vaults->create();
  });
  noVault_->offerOpening([services = &services](const QString& file) { services->openFile(file); });
  auto* noVaultBox = new QHBoxLayout(noVaultPage_);
  noVaultBox->setContentsMargins(28, 28, 28, 28);
  noVaultBox->addStretch(1);
  noVaultBox->addWidget(noVault_, 100);
  noVaultBox->addStretch(1);
  surface_->addWidget(noVaultPage_);

  auto* body = new QHBoxLayout();
  body->setSpacing(0);
  body->addWidget(sidebar_);
  body->addWidget(new VRule({true}));
  body->addWidget(surface_, 1);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(chrome_);
  column->addWidget(new Rule({true}));
  column->addLayout(body, 1);
  column->addWidget(activityArea_);

  connect(sidebar_, &Sidebar::selected, this, &MainWindowView::setTab);
  connect(&model_, &AppModel::startupChanged, this, &MainWindowView::refreshSurface);
  connect(&model_, &AppModel::identityChanged, this, &MainWindowView::refreshSurface);
  connect(&model_, &AppModel::requestedTabChanged, this, &MainWindowView::showRequestedTab);
  refreshSurface();
}

void MainWindowView::setTab(MainTab tab) {
  const bool another = tab != tab_;
  tab_ = tab;
  sidebar_->setSelected(tab);
  refreshSurface();
  // Each screen shown shows the counts of the vault as it is: what changed
  // since they were asked is asked again (all of it, for a vault whose
  // folders cannot all be followed).
  if (another && isVisible()) model_.visitVault();
}

void MainWindowView::setScreen(MainTab tab, QWidget* screen) {
  QWidget* old = screens_.at(int(tab));
  // Inserting before removing keeps the other indexes right. For index 1 the new screen goes in at
  // 1 and the old one moves to 2; taking the old one out brings the later pages back to their
  // places. The stack may pick another current page on removal, so refreshSurface chooses again.
  surface_->insertWidget(int(tab), screen);
  screens_[int(tab)] = screen;
  surface_->removeWidget(old);
  old->deleteLater();
  refreshSurface();
}

QWidget* MainWindowView::currentSurface() const { return surface_->currentWidget(); }

void MainWindowView::refreshSurface() {
  // Rows stay selectable under the problem; the tab shows once it clears.
  if (model_.startupProblem()) {
    surface_->setCurrentWidget(problemPage_);
  } else if (model_.vaultProblem() && tab_ != MainTab::vaults) {
    surface_->setCurrentWidget(noVaultPage_);
  } else {
    surface_->setCurrentWidget(screens_.at(int(tab_)));
  }
}

void MainWindowView::showRequestedTab() {
  const std::optional<MainTab> requested = model_.requestedTab();
  if (!requested) return;
  setTab(*requested);
  // Cleared so that a request counts once: the next showing keeps the tab the person chose since.
  // A change signal from clearing ends at the empty check above.
  model_.setRequestedTab(std::nullopt);
}

void MainWindowView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous event comes from the window system, as on restoring a minimised window, and
  // needs no new sync.
  if (event->spontaneous()) return;
  model_.vaults().sync();
  showRequestedTab();
}

// --- The window ------------------------------------------------------------------

MainWindow::MainWindow(AppModel& model, Preferences& prefs, SystemScheme& scheme,
                       PlatformServices& services, QWidget* parent)
    : QMainWindow(parent), view_(new MainWindowView(model, services)) {
  setObjectName(texts::kMainWindowId);
  setWindowTitle(texts::kMainWindowTitle);
  resize(kDefaultSize);
  setMinimumSize(kMinimumSize);
  setCentralWidget(view_);
  theme_ = new RootTheme(this, prefs, scheme, Chrome::yes);
  sheets_ = new SheetPresenter(model, this);
  new SceneStart(this, model);
}

void MainWindow::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) fitScreen();
  QMainWindow::showEvent(event);
}

void MainWindow::fitScreen() {
  const QScreen* screen = this->screen();
  // placed_ stays false here, so a later showing with a screen still centres the window.
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The window manager's frame once it is known; before, room for a title bar.
  constexpr int kTitleBar = 48;
  const QMargins known = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  const QMargins frame = known.isNull() ? QMargins(0, kTitleBar, 0, 0) : known;
  const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
  // The minimum shrinks first, or it would hold the resize above the room. With 800 by 600
  // available and 48 for the title bar, the room is 800 by 552 and becomes both minimum and size.
  // Starting from kMinimumSize restores the full minimum on a larger screen.
  setMinimumSize(kMinimumSize.boundedTo(room));
  resize(size().boundedTo(room));
  QRect outer(pos(), size().grownBy(frame));
  if (!placed_) {
    outer.moveCenter(area.center());
  } else {
    // QRect::right() is left + width - 1, hence the + 1: in an area 1920 wide from 0, a frame 1280
    // wide may start at 640 at most, so one at 900 moves to 640. The max keeps the upper bound
    // from falling below the lower, which std::clamp requires.
    outer.moveLeft(std::clamp(outer.left(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
    outer.moveTop(std::clamp(outer.top(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
  }
  move(outer.topLeft());
  placed_ = true;
}

}  // namespace tavro::app
