/*
 * Lays out the Settings window: a painted title strip, a sidebar of pane entries with the version
 * footer, and a scroll area holding one pane at a time. A click on an entry goes to setPane(),
 * which throws the old pane away and has makePane() build a new one, so panes keep nothing between
 * visits except what they store in the preferences or the model. refreshRows() and
 * VersionFooter::refresh() follow the model's start-up, and the rows also follow the preferences.
 * Each show that the program itself asks for returns to General and queues the loading of the
 * vault's data.
 */
#include "ui/settings/settings_window_view.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/preferences/preferences.hpp"
#include "core/settings/settings_texts.hpp"
#include "core/shell/app_model.hpp"
#include "ui/classify/defaults_pane.hpp"
#include "ui/design/accessible.hpp"
#include "ui/design/chrome.hpp"
#include "ui/design/filled_area.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/root_theme.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/stacks.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/settings/appearance_pane.hpp"
#include "ui/settings/general_pane.hpp"
#include "ui/settings/privacy_pane.hpp"
#include "ui/platform/activity_row.hpp"
#include "ui/platform/scene_start.hpp"

namespace tavro::app {

namespace texts = settings_texts;

namespace {

// The top strip: "Settings" centred on `paper`.
class TitleStrip : public QWidget {
 public:
  TitleStrip() {
    setFixedHeight(WindowChrome::stripHeight);
    // The title is painted and not a label, so without a role and a name a screen reader would
    // find nothing to read here.
    setAccessibleRole(this, QAccessible::TitleBar);
    setAccessibleName(texts::kWindowTitle.toString());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const TavroPalette palette = Theme::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), palette.paper);
    const TextBlock title = oneLine(texts::kWindowTitle.toString(), TavroFonts::sansFont(12.5, QFont::DemiBold));
    // Half the space left over goes on each side: in a strip 860 wide, a title 60 wide starts at
    // (860 - 60) / 2 = 400.
    title.draw(painter, {(width() - title.size().width()) / 2, (height() - title.size().height()) / 2}, palette.ink);
  }
};

}  // namespace

// --- One sidebar entry -----------------------------------------------------------

SettingsNavRow::SettingsNavRow(SettingsPane pane, QWidget* parent) : SidebarRow(rawValue(pane), 9, parent), pane_(pane) {}

// The hint has no field of its own; it is read back from the row's note, which setMarks() writes.
std::optional<QString> SettingsNavRow::hint() const {
  return note() ? std::optional<QString>(note()->text) : std::nullopt;
}

// dotColour() reads dot_ when asked, so a changed dot needs a repaint, and an unchanged one is
// spared it. An absent hint has to clear the note, or the previous hint would stay.
void SettingsNavRow::setMarks(PaneDot dot, const std::optional<QString>& hint) {
  if (dot_ != dot) {
    dot_ = dot;
    update();
  }
  if (hint) {
    setNote(Note{*hint, TavroFonts::monoFont(9)});
  } else {
    setNote(std::nullopt);
  }
}

// There is no default case, so a compiler that checks switches can point here when a PaneDot is
// added. The accent case leaves the switch for the return at the end, which also gives every path
// a value.
QColor SettingsNavRow::dotColour() const {
  const TavroPalette palette = Theme::of(this);
  switch (dot_) {
    case PaneDot::ink3: return palette.ink3;
    case PaneDot::ochre: return palette.ochre;
    case PaneDot::accent: break;
  }
  return palette.accent;
}

// --- The version footer -----------------------------------------------------------

VersionFooter::VersionFooter(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      app_(new WrapText(appVersionLine(), TavroFonts::monoFont(10), &TavroPalette::ink2)),
      cli_(new WrapText(QString(), TavroFonts::monoFont(10), &TavroPalette::ink3)),
      warning_(new QWidget()),
      message_(new WrapText(QString(), TavroFonts::sansFont(10), &TavroPalette::ochre)) {
  message_->setLineSpacing(1.5);
  auto* warningRow = stacks::line(warning_, 6);
  warningRow->addLayout(stacks::lowered(new WarningTriangle({8, &TavroPalette::ochre}), 3));
  warningRow->addWidget(message_, 1);

  // 5 below the rule: the column's 4 and one more.
  auto* ruled = new QVBoxLayout();
  ruled->setContentsMargins(0, 0, 0, 1);
  ruled->addWidget(new Rule({true}));
  auto* column = stacks::column(this, 4, {9, 0, 9, 2});
  column->addLayout(ruled);
  column->addWidget(app_);
  column->addWidget(cli_);
  column->addWidget(warning_);
  connect(&model_, &AppModel::startupChanged, this, &VersionFooter::refresh);
  refresh();
}

// The triangle and the message share one row, and the whole row is hidden when there is no
// message, so no lone triangle is left behind. The constructor calls this once, because the
// program's line and the message start empty.
void VersionFooter::refresh() {
  app_->setText(appVersionLine());
  cli_->setText(cliVersionLine(model_.cliVersion()));
  const std::optional<QString> message = model_.skew().message();
  message_->setText(message.value_or(QString()));
  warning_->setVisible(message.has_value());
}

// --- The view -------------------------------------------------------------------------

SettingsWindowView::SettingsWindowView(AppModel& model, Preferences& prefs, PlatformServices& services,
                                       QWidget* parent)
    : QWidget(parent),
      model_(model),
      prefs_(prefs),
      services_(services),
      footer_(new VersionFooter(model)),
      scroll_(new QScrollArea()),
      surfaceBox_(new QVBoxLayout()),
      activityArea_(new ActivityFoot(model)),
      activity_(activityArea_->row()) {
  auto* sidebar = new FilledArea(&TavroPalette::sunk);
  sidebar->setFixedWidth(kSidebarWidth);
  auto* entries = new QVBoxLayout();
  entries->setSpacing(2);
  // navRow() finds a row by int(pane), so kAllSettingsPanes has to list the panes in the order of
  // their enum values, starting at 0. A list in another order would make it return the wrong row.
  for (SettingsPane pane : kAllSettingsPanes) {
    auto* row = new SettingsNavRow(pane);
    // `pane` is captured by value because the loop variable is gone by the time of a click.
    connect(row, &QAbstractButton::clicked, this, [this, pane] { setPane(pane); });
    rows_.append(row);
    entries->addWidget(row);
  }
  // The footer at the foot, at least 12 below the last entry.
  auto* sidebarColumn = stacks::column(sidebar, 0, {10, 12, 10, 12});
  sidebarColumn->addLayout(entries);
  sidebarColumn->addStretch(1);
  sidebarColumn->addSpacing(12);
  sidebarColumn->addWidget(footer_);

  // The pane, padded 24 at the sides and 20 above and below, at the top.
  auto* page = new QWidget();
  page->setAutoFillBackground(false);
  auto* pageColumn = stacks::column(page, 0, {24, 20, 24, 20});
  // The pane gets a layout of its own inside the page, so setPane() can swap it without disturbing
  // the stretch below, which holds a short pane at the top.
  pageColumn->addLayout(surfaceBox_);
  pageColumn->addStretch(1);
  scroll_->setWidget(page);
  // The page takes the viewport's width, so that texts wrap to it; with the horizontal bar off
  // there would be no bar to reach anything wider.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);

  auto* right = new FilledArea(&TavroPalette::paper);
  auto* rightColumn = stacks::column(right, 0);
  rightColumn->addWidget(scroll_, 1);
  rightColumn->addWidget(activityArea_);

  auto* body = new QHBoxLayout();
  body->setSpacing(0);
  body->addWidget(sidebar);
  body->addWidget(new VRule({true}));
  body->addWidget(right, 1);

  auto* column = stacks::column(this, 0);
  column->addWidget(new TitleStrip());
  column->addWidget(new Rule({true}));
  column->addLayout(body, 1);

  connect(&model_, &AppModel::startupChanged, this, &SettingsWindowView::refreshRows);
  connect(&prefs_, &Preferences::changed, this, &SettingsWindowView::refreshRows);
  // Comes after the page is assembled: surfaceBox_ already belongs to the page's layout, so the
  // first pane gets the page as its parent as soon as it is added.
  setPane(SettingsPane::general);
  refreshRows();
}

// The pane is made without a parent; setPane() adds it to the layout, which hands it to the page.
// General leaves the switch for the last return, so a value outside the enum would show General
// too.
QWidget* SettingsWindowView::makePane(SettingsPane pane) {
  switch (pane) {
    case SettingsPane::appearance: return new AppearancePane(prefs_);
    case SettingsPane::classification: return new ClassificationDefaultsPane(prefs_, model_);
    case SettingsPane::privacy: return new PrivacyPane(model_, prefs_, services_);
    case SettingsPane::general: break;
  }
  return new GeneralPane(model_, prefs_);
}

// Rebuilds even when `pane` is the one already shown, so a click on the selected entry gives a
// fresh view.
void SettingsWindowView::setPane(SettingsPane pane) {
  pane_ = pane;
  for (SettingsNavRow* row : rows_) row->setSelected(row->pane() == pane);
  if (surface_) {
    // The old pane leaves the layout and hides at once, so the two are not seen together. Its
    // deletion waits for the event loop, which lets any event it is still handling finish first.
    surfaceBox_->removeWidget(surface_);
    surface_->hide();
    surface_->deleteLater();
  }
  surface_ = makePane(pane);
  surfaceBox_->addWidget(surface_);
  // A reader names the area Tab stops on by the pane it shows.
  scroll_->setAccessibleName(rawValue(pane));
  // The scroll area outlives the panes and would otherwise keep the last one's position; this
  // brings the new pane to its top.
  scroll_->ensureVisible(0, 0);
}

// The dot depends on the version match and the hint on the preferences, which is why both signals
// lead here.
void SettingsWindowView::refreshRows() {
  for (SettingsNavRow* row : rows_) row->setMarks(paneDot(row->pane(), model_.skew()), paneHint(row->pane(), prefs_));
}

void SettingsWindowView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous show comes from the window system, for instance when a minimised window is
  // restored. The person then keeps the pane they were on, and nothing is loaded again.
  if (event->spontaneous()) return;
  setPane(SettingsPane::general);
  // After the window's own show, whose start points the runner at the
  // chosen vault. The doctor first: the panes that read its report show it
  // as it lands; then the vault's file, unless something loaded it before.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The callback may run after the model is gone, so it holds a QPointer and tests it first.
        // It does not capture the view, which may be destroyed while the report is still on its
        // way. The queued call around it is dropped by Qt if the view goes before it runs.
        model_.refreshDoctor([model = QPointer<AppModel>(&model_)] {
          if (model && !model->configEditor().loaded()) model->configEditor().load(model->cli());
        });
      },
      Qt::QueuedConnection);
}

// --- The window ------------------------------------------------------------------------

SettingsWindow::SettingsWindow(AppModel& model, Preferences& prefs, SystemScheme& scheme, PlatformServices& services)
    : QWidget(nullptr), view_(new SettingsWindowView(model, prefs, services)) {
  setWindowTitle(texts::kWindowTitle.toString());
  // A window of its own to a screen reader, not a plain area.
  setAccessibleRole(this, QAccessible::Window);
  setFixedSize(kSize);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  new RootTheme(this, prefs, scheme, Chrome::yes);
  new SceneStart(this, model);
}

// Escape counts only without modifiers, so Shift+Escape goes on to QWidget. QKeySequence::Close
// stands for the platform's own close shortcuts. Returning after close() keeps the base class from
// ignoring the event and passing it on.
void SettingsWindow::keyPressEvent(QKeyEvent* event) {
  // Reaches here only when the focused control left the key alone.
  if ((event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) ||
      event->matches(QKeySequence::Close)) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace tavro::app
