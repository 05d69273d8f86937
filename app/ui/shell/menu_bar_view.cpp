/*
 * Lays out the tray panel's content and hosts it in a window that sizes itself to that content.
 * TrayPanel fills its widgets in three passes, header, body and counts, which model signals set
 * off and for which PanelContent works out most of the values. Showing or hiding a part changes
 * the layout; MenuBarPanel hears of it through its event filter and measures again in fitContent.
 * toggle fits the window before placing it, because the place depends on the size, and losing
 * activation hides the tray kind unless a dialog of its own is open.
 */
#include "ui/shell/menu_bar_view.hpp"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/shell/app_model.hpp"
#include "core/shell/panel_content.hpp"
#include "core/shell/panel_placement.hpp"
#include "core/shell/panel_texts.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/middle_elided_text.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/root_theme.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/platform/activity_row.hpp"
#include "ui/shell/drop_zone.hpp"
#include "ui/shell/main_sidebar.hpp"
#include "ui/shell/no_vault_view.hpp"
#include "ui/shell/panel_rows.hpp"
#include "ui/shell/presenters.hpp"
#include "ui/platform/scene_start.hpp"
#include "ui/shell/shell_texts.hpp"
#include "ui/shell/startup_problem_view.hpp"
#include "ui/shell/termination.hpp"
#include "ui/shell/vault_switcher.hpp"
#include "ui/shell/window_manager.hpp"

namespace tavro::app {

namespace {

constexpr int kHeaderInset = 14;

// The title's mark: an upright rounded rectangle outlined in `ink`.
class TitleMark : public QWidget {
 public:
  TitleMark() { setFixedSize(10, 13); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint::strokeInside(painter, QRectF(rect()), paint::Corners::all(1.5), 1.5, Theme::of(this).ink);
  }
};

// A box on `ochreTint` with rounded corners, for the version warning.
class WarningBox : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint::fill(painter, paint::rounded(QRectF(rect()), paint::Corners::all(6)), Theme::of(this).ochreTint);
  }
};

// `content` padded by `margins` in a widget of its own.
QWidget* padded(QWidget* content, const QMargins& margins) {
  // The box starts without a parent and gets one when a layout takes it in, while `content`
  // becomes the box's child. Hiding the box removes the padding along with the content, which is
  // why the refresh methods hide the boxes.
  auto* box = new QWidget();
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(margins);
  layout->setSpacing(0);
  layout->addWidget(content);
  return box;
}

}  // namespace

// --- The content -----------------------------------------------------------------------

TrayPanel::TrayPanel(AppModel& model, WindowManager& windows, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent),
      model_(model),
      version_(new WrapText(QString(), TavroFonts::monoFont(10), &TavroPalette::ink2)),
      program_(new MiddleElidedText({}, TavroFonts::monoFont(9.5), 1, &TavroPalette::ink3)),
      switcher_(new VaultSwitcher(model, windows)),
      skew_(new QWidget()),
      skewText_(new WrapText(QString(), TavroFonts::sansFont(10.5), &TavroPalette::ink2)),
      dashboardError_(new WrapText(QString(), TavroFonts::sansFont(10.5), &TavroPalette::red)),
      startupProblem_(new StartupProblemView(model, true)),
      noVault_(new NoVaultView(model, dialogs)),
      normalBody_(new QWidget()),
      toAction_(new PanelRow(&TavroPalette::ochre, panel_texts::kToAction.toString())),
      active_(new PanelRow(&TavroPalette::accent, panel_texts::kActive.toString())),
      lint_(new PanelRow(&TavroPalette::ink3, panel_texts::kLint.toString())),
      dropZone_(new DropZone(model, windows)),
      activity_(new ActivityRow(model, ActivityRow::Command::inToolTip)),
      open_(new TavroButton(texts::kTrayOpen, TavroButton::Kind::primary)),
      refresh_(new FooterAction(panel_texts::kRefreshSymbol.toString(), panel_texts::kRefresh.toString())),
      settings_(new FooterAction(panel_texts::kSettingsSymbol.toString(), texts::kTraySettings)),
      quit_(new FooterAction(panel_texts::kQuitSymbol.toString(), texts::kTrayQuit)) {
  setFixedWidth(kWidth);

  // --- Header ---
  auto* title = new WrapText(panel_texts::kTitle.toString(),
                             TavroFonts::tracked(TavroFonts::sansFont(13, QFont::DemiBold), -0.13));
  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(8);
  titleRow->addWidget(new TitleMark(), 0, Qt::AlignVCenter);
  titleRow->addWidget(title, 0, Qt::AlignVCenter);
  titleRow->addStretch(1);
  titleRow->addWidget(version_, 0, Qt::AlignVCenter);
  // Title and version keep the width of their text, so the stretch between them takes all the
  // slack and holds the version at the right edge.
  version_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

  skewText_->setLineSpacing(1.5);
  auto* box = new WarningBox();
  auto* triangle = padded(new WarningTriangle({8, &TavroPalette::ochre}), {0, 4, 0, 0});
  auto* warning = new QHBoxLayout(box);
  warning->setContentsMargins(8, 7, 8, 7);
  warning->setSpacing(7);
  warning->addWidget(triangle, 0, Qt::AlignTop);
  warning->addWidget(skewText_, 1);
  auto* skewBox = new QVBoxLayout(skew_);
  skewBox->setContentsMargins(0, 3, 0, 0);
  skewBox->addWidget(box);
  dashboardError_->setMaximumLines(3);

  auto* header = new QVBoxLayout();
  header->setContentsMargins(kHeaderInset, 13, kHeaderInset, 13);
  header->setSpacing(5);
  header->addLayout(titleRow);
  header->addWidget(program_);
  header->addWidget(switcher_);
  header->addWidget(skew_);
  header->addWidget(dashboardError_);

  // --- Bodies ---
  startupBody_ = padded(startupProblem_, {14, 14, 14, 14});
  noVaultBody_ = padded(noVault_, {14, 14, 14, 14});

  auto* counts = new QVBoxLayout();
  counts->setContentsMargins(6, 4, 6, 4);
  counts->setSpacing(0);
  for (PanelRow* row : {toAction_, active_, lint_}) counts->addWidget(row);
  toAction_->setTint(&TavroPalette::ochre);
  active_->setSub(panel_texts::kTaggedActive.toString());
  // The lint row is the one made clickable here; its click is connected below to the same slot as
  // the Open button.
  lint_->setClickable(true);

  activityBox_ = padded(activity_, {13, 8, 13, 0});
  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(13, 11, 13, 11);
  buttons->setSpacing(8);
  buttons->addWidget(open_, 0, Qt::AlignVCenter);
  buttons->addStretch(1);
  for (FooterAction* action : {refresh_, settings_, quit_}) {
    action->setTint(&TavroPalette::ink2);
    action->setSize(12);
    buttons->addWidget(action, 0, Qt::AlignVCenter);
  }
  auto* footer = new QVBoxLayout();
  footer->setSpacing(6);
  footer->addWidget(activityBox_);
  footer->addLayout(buttons);

  auto* normal = new QVBoxLayout(normalBody_);
  normal->setContentsMargins(0, 0, 0, 0);
  normal->setSpacing(0);
  normal->addLayout(counts);
  normal->addWidget(padded(dropZone_, {12, 0, 12, 12}));
  normal->addWidget(new Rule({true}));
  normal->addLayout(footer);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(header);
  column->addWidget(new Rule({true}));
  column->addWidget(startupBody_);
  column->addWidget(noVaultBody_);
  column->addWidget(normalBody_);

  connect(lint_, &QAbstractButton::clicked, &windows, &WindowManager::showMainWindow);
  connect(open_, &QPushButton::clicked, &windows, &WindowManager::showMainWindow);
  // The refresh runs to its end even when the panel closes.
  connect(refresh_, &QPushButton::clicked, &model_, [this] { model_.recount(); });
  connect(settings_, &QPushButton::clicked, &windows, &WindowManager::showSettingsWindow);
  connect(quit_, &QPushButton::clicked, this, [] { requestQuit(); });

  // Both signals can change which body applies as well as the header. A dashboard change, below,
  // updates the header for its error line and the counts, but does not choose the body again.
  for (auto signal : {&AppModel::startupChanged, &AppModel::identityChanged}) {
    connect(&model_, signal, this, [this] {
      refreshHeader();
      refreshBody();
    });
  }
  connect(&model_, &AppModel::dashboardChanged, this, [this] {
    refreshHeader();
    refreshCounts();
  });
  connect(&model_, &AppModel::lintChanged, this, &TrayPanel::refreshCounts);
  connect(&model_, &AppModel::activityChanged, this,
          [this] { activityBox_->setHidden(!model_.activity()); });
  // The signal reports later changes, so the box is also set once here; the three refresh calls do
  // the same for the rest.
  activityBox_->setHidden(!model_.activity());
  refreshHeader();
  refreshBody();
  refreshCounts();
}

void TrayPanel::refreshHeader() {
  const PanelContent::Header header = PanelContent::header(PanelContent::Facts::of(model_));
  // Each part of the header is optional. A missing one gets an empty text, so nothing stale stays
  // readable through the views, and is hidden, which also takes its spacing out of the layout.
  version_->setText(header.version.value_or(QString()));
  version_->setHidden(!header.version);
  program_->setText(header.programLine.value_or(QString()));
  program_->setToolTip(header.programPath.value_or(QString()));
  program_->setHidden(!header.programLine);
  switcher_->setHidden(!header.switcher);
  skewText_->setText(header.skewWarning.value_or(QString()));
  skew_->setHidden(!header.skewWarning);
  dashboardError_->setText(header.dashboardError.value_or(QString()));
  dashboardError_->setHidden(!header.dashboardError);
}

void TrayPanel::refreshBody() {
  // One value is compared three times, so a single body shows. The footer belongs to the normal
  // body: under a start-up problem or without a vault, the Open, Refresh, Settings and Quit
  // buttons go with it.
  const PanelContent::Body body = PanelContent::body(PanelContent::Facts::of(model_));
  startupBody_->setHidden(body != PanelContent::Body::startupProblem);
  noVaultBody_->setHidden(body != PanelContent::Body::noVault);
  normalBody_->setHidden(body != PanelContent::Body::normal);
}

void TrayPanel::refreshCounts() {
  // Named for the tag its count counted, which the setting may since name otherwise.
  const PanelContent::TagRowLabel tagged = PanelContent::tagRowLabel(model_.countedTag());
  toAction_->setLabel(tagged.title);
  toAction_->setSub(tagged.sub);
  toAction_->setValue(model_.toActionCount());
  active_->setValue(model_.activeCount());
  const std::optional<LintPayload>& summary = model_.lintSummary();
  // The row gets a palette role, not a finished colour, so the choice made here does not depend on
  // the theme in force.
  const Tint tint = roleOf(PanelContent::lintTint(summary));
  lint_->setDot(tint);
  lint_->setTint(tint);
  lint_->setSub(PanelContent::lintSub(summary));
  lint_->setValue(PanelContent::lintValue(summary));
  // The button is off while a refresh runs. Its state is read nowhere else, so it comes back on
  // with the dashboardChanged or lintChanged that follows the end of the refresh.
  refresh_->setEnabled(!model_.refreshing());
}

void TrayPanel::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Theme::of(this).paper); }

// --- The window -----------------------------------------------------------------------

MenuBarPanel::MenuBarPanel(AppModel& model, Preferences& prefs, SystemScheme& scheme, WindowManager& windows,
                           Dialogs& dialogs, Kind kind)
    : QWidget(nullptr, kind == Kind::trayPanel ? Qt::Tool | Qt::FramelessWindowHint : Qt::Window),
      kind_(kind),
      view_(new TrayPanel(model, windows, dialogs)) {
  setObjectName(texts::kPanelId);
  setWindowTitle(texts::kAppName);
  // Never taller than the screen: what does not fit scrolls.
  scroll_ = new QScrollArea();
  scroll_->setFrameShape(QFrame::NoFrame);
  // The content has a fixed width and fitContent widens the window for the vertical bar, so there
  // is nothing to scroll sideways.
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  // No stop of its own for Tab: a reader would meet an unnamed pane; it
  // still scrolls to the control the focus moves to.
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setWidget(view_);
  // Inside the scroll area the content's layout requests no longer reach
  // this window: it listens for them to fit the content again.
  view_->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll_);
  new RootTheme(this, prefs, scheme);
  new SceneStart(this, model);
  sheets_ = new SheetPresenter(model, this, SheetPresenter::Sheets::confirmationOnly);
  if (kind == Kind::window) {
    // A window of its own has no menu bar: Ctrl+Q quits from it as from the
    // main window's Quit item. The keys are named, not the standard Quit
    // binding, which some platform themes leave empty.
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quit, &QShortcut::activated, this, [] { requestQuit(); });
  }
  fitContent();
}

void MenuBarPanel::fitContent() {
  // Wrapped text makes the height depend on the width, so the content is measured at the panel's
  // fixed width, not at the width the window has now.
  const int height =
      view_->hasHeightForWidth() ? view_->heightForWidth(TrayPanel::kWidth) : view_->sizeHint().height();
  QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
  // A height set through setAvailableHeight wins, then the screen's available height. With no
  // screen at all the content's own height is used, so nothing scrolls.
  const int available =
      availableHeight_ ? *availableHeight_ : where ? where->availableGeometry().height() : height;
  const bool scrolls = height > available;
  // A scroll bar takes width from the content: the panel keeps its width for
  // the content and adds the bar's.
  const int bar = scrolls ? scroll_->verticalScrollBar()->sizeHint().width() : 0;
  // The policy is set outright, not left to "as needed", so the bar appears exactly when its width
  // was added. With content 900 high, 800 available and a bar 14 wide, the panel is 366 by 800
  // with the bar on; content 500 high gives 352 by 500 without it.
  scroll_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // Unchanged content gives the same size again, so the layout requests that lead here settle.
  setFixedSize(TrayPanel::kWidth + bar, std::min(height, available));
}

void MenuBarPanel::setAvailableHeight(std::optional<int> height) {
  availableHeight_ = height;
  fitContent();
}

void MenuBarPanel::toggle(const QRect& icon) {
  if (isVisible()) {
    hide();
    return;
  }
  // Comes before the move, as panelPosition works from size(); content that changed while the
  // panel was hidden would otherwise put it in the wrong place.
  fitContent();
  if (kind_ == Kind::trayPanel) {
    // screenAt gives null when the icon's centre lies on no screen, and the primary screen stands
    // in. The window kind skips this and leaves its place to the window manager.
    QScreen* screen = QGuiApplication::screenAt(icon.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) move(panelPosition(icon, size(), screen->availableGeometry()));
  }
  show();
  raise();
  // The tray kind has to become active to be deactivated later: that event is what closes it on a
  // click elsewhere.
  activateWindow();
}

bool MenuBarPanel::hasOpenDialog() const {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // Every other visible top-level widget counts, not just a QDialog, so a popup menu parented
    // inside the panel keeps it open too.
    if (window == this || !window->isVisible()) continue;
    // The walk goes up through every parent, since a dialog may belong to a child of the panel or
    // to another dialog: an alert over a sheet is found as alert, sheet, panel.
    for (QWidget* p = window->parentWidget(); p; p = p->parentWidget()) {
      if (p == this) return true;
    }
  }
  return false;
}

bool MenuBarPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_ && event->type() == QEvent::LayoutRequest) {
    // Queued, so the window is not resized from inside the delivery of the view's own event. The
    // filter lets the event through, and the fit runs once control is back in the event loop.
    QMetaObject::invokeMethod(this, &MenuBarPanel::fitContent, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

bool MenuBarPanel::event(QEvent* event) {
  // Like a menu: clicking elsewhere closes it, but not its own alert or sheet.
  if (event->type() == QEvent::WindowDeactivate && kind_ == Kind::trayPanel && !hasOpenDialog()) hide();
  const bool handled = QWidget::event(event);
  // Covers requests that reach the window itself; those of the view come through eventFilter. The
  // result of the base class is returned unchanged.
  if (event->type() == QEvent::LayoutRequest) fitContent();
  return handled;
}

}  // namespace tavro::app
