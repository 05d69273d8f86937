/*
 * Draws the tray panel's closed row and its list of vaults, and passes a choice on to the model.
 * Changes in the registry and the model lead to refresh for the closed row and, while the list is
 * open, to rebuildList, which throws the old entries away and makes new ones. A click on an entry
 * ends in pick, which assigns the path and closes the list. One event filter on the entries and
 * the manage button handles the keys. open_ decides whether entries exist at all, so it must be
 * set before rebuildList runs.
 */
#include "ui/shell/vault_switcher.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/shell/app_model.hpp"
#include "core/shell/panel_texts.hpp"
#include "core/vaults/vault_facts.hpp"
#include "core/vaults/vaults_registry.hpp"
#include "ui/design/accessible.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/shell/panel_rows.hpp"
#include "ui/shell/window_manager.hpp"

namespace tavro::app {

namespace texts = panel_texts;

namespace {

constexpr qreal kRadius = 6;
constexpr QMargins kRowPadding{9, 6, 9, 6};

// A name on one line, cut at its tail, taking the width the row leaves.
WrapText* nameText(const QFont& font) {
  auto* text = new WrapText(QString(), font);
  text->setMaximumLines(1);
  // Ignored drops the width the text would ask for, so a long name cannot widen the row; buttonRow
  // looks for this policy and gives the name the stretch.
  text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return text;
}

// Lays `pieces` out in a row of `button`, centred, 8 apart; the button alone
// takes the clicks.
QHBoxLayout* buttonRow(QAbstractButton* button, std::initializer_list<QWidget*> pieces) {
  auto* row = new QHBoxLayout(button);
  row->setContentsMargins(kRowPadding);
  row->setSpacing(8);
  for (QWidget* piece : pieces) {
    piece->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(piece, piece->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored ? 1 : 0,
                   Qt::AlignVCenter);
  }
  return row;
}

// The closed row: its shape is filled and outlined as the list is open or
// not, and the whole shape takes the click.
class ClosedRow : public QAbstractButton {
 public:
  ClosedRow() {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
  }
  void setOpen(bool open) {
    open_ = open;
    update();
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Return opens and closes the list as Space does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      click();
      return;
    }
    QAbstractButton::keyPressEvent(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    // Set on each focus-in and not reset on focus-out: paintEvent tests hasFocus() as well, so an
    // old value draws nothing.
    keyboardFocus_ = isKeyboardFocus(event);
    QAbstractButton::focusInEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TavroPalette palette = Theme::of(this);
    const QRectF shape(rect());
    if (open_) paint::fill(painter, paint::rounded(shape, paint::Corners::all(kRadius)), palette.accentTint);
    paint::strokeInside(painter, shape, paint::Corners::all(kRadius), 1, open_ ? palette.accent : palette.rule);
    if (hasFocus() && keyboardFocus_) {
      paint::strokeInside(painter, shape, paint::Corners::all(kRadius), 2, palette.accent);
    }
  }
  // Leaves the corners outside the rounded shape out of the clickable area; QAbstractButton would
  // take the whole rectangle.
  bool hitButton(const QPoint& pos) const override {
    return paint::hits(paint::rounded(QRectF(rect()), paint::Corners::all(kRadius)), pos);
  }

 private:
  bool open_ = false;
  bool keyboardFocus_ = false;
};

// The open list: on `surf`, clipped to a rounded rectangle with a `rule` border.
class SwitcherList : public QWidget {
 public:
  SwitcherList() { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TavroPalette palette = Theme::of(this);
    paint::fill(painter, paint::rounded(QRectF(rect()), paint::Corners::all(kRadius)), palette.surf);
    paint::strokeInside(painter, QRectF(rect()), paint::Corners::all(kRadius), 1, palette.rule);
  }
};

}  // namespace

// --- One entry -----------------------------------------------------------------------

VaultSwitcherRow::VaultSwitcherRow(const PanelContent::SwitcherEntry& entry, QWidget* parent)
    : QAbstractButton(parent),
      entry_(entry),
      mark_(new WrapText(entry.inUse ? texts::kInUseMark.toString() : QStringLiteral(" "),
                         TavroFonts::monoFont(10), &TavroPalette::accent)),
      name_(nameText(TavroFonts::sansFont(11.5, entry.inUse ? QFont::DemiBold : QFont::Normal))) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
  // One of several vaults, the one in use checked.
  setAccessibleRole(this, QAccessible::RadioButton);
  // The checked state is set here once and a press leaves it alone, as nextCheckState does
  // nothing; when another vault comes into use, rebuildList makes a new row.
  setCheckable(true);
  setChecked(entry.inUse);
  mark_->setFixedWidth(10);
  // Where tavro decides counts the documents of the vault it found, as any
  // other row does: no variable's name stands in for a count.
  count_ = new DocumentCount(entry_.facts);
  buttonRow(this, {mark_, name_, count_});
  // The row follows its facts by itself, so a change in them updates this one entry without
  // rebuilding the list.
  for (auto changed : {&VaultFacts::probeChanged, &VaultFacts::probingChanged, &VaultFacts::documentsChanged}) {
    connect(entry_.facts, changed, this, &VaultSwitcherRow::refresh);
  }
  refresh();
}

void VaultSwitcherRow::refresh() {
  const QString name = PanelContent::entryName(entry_);
  name_->setText(name);
  name_->setTint(PanelContent::isUnavailable(*entry_.facts) ? &TavroPalette::ink3 : &TavroPalette::ink);
  // paintEvent does not draw this text; it gives the row its accessible name.
  setText(name);
  const QString toolTip = PanelContent::entryToolTip(*entry_.facts);
  setToolTip(toolTip);
  // What the row shows beside its name, then where the vault is.
  const std::optional<QString> count = PanelContent::documentCount(entry_.facts->documents());
  // With a count the description reads count, separator, tool tip; without one the tool tip stands
  // alone, with no stray separator.
  setAccessibleDescription(count ? *count + texts::kDotSeparator.toString() + toolTip : toolTip);
}

void VaultSwitcherRow::focusInEvent(QFocusEvent* event) {
  keyboardFocus_ = isKeyboardFocus(event);
  QAbstractButton::focusInEvent(event);
}

void VaultSwitcherRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const TavroPalette palette = Theme::of(this);
  // Inside the list's rounded border.
  if (QWidget* list = parentWidget()) {
    // The list's shape, less its 1 px border and so with radius 5, is moved into the row's own
    // coordinates: for a row at (1, 40) it shifts by (-1, -40). Only rows that reach a corner of
    // the list lose anything to the clip.
    painter.setClipPath(
        paint::rounded(QRectF(list->rect()).adjusted(1, 1, -1, -1), paint::Corners::all(kRadius - 1))
            .translated(-QPointF(pos())));
  }
  if (entry_.inUse) painter.fillRect(rect(), palette.accentTint);
  if (isDown()) painter.fillRect(rect(), faded(palette.accentTint, 0.6));
  if (hasFocus() && keyboardFocus_) {
    // The focus ring runs along the row's own edge, so the list's clip must be off or it would cut
    // the ring at the corners.
    painter.setClipping(false);
    paint::strokeInside(painter, QRectF(rect()), paint::Corners::all(2), 2, palette.accent);
  }
}

// --- The switcher --------------------------------------------------------------------

VaultSwitcher::VaultSwitcher(AppModel& model, WindowManager& windows, QWidget* parent)
    : QWidget(parent),
      model_(model),
      registry_(model.vaults()),
      windows_(windows),
      closedRow_(new ClosedRow()),
      dot_(new StatusDot({&TavroPalette::accent, 5})),
      name_(nameText(TavroFonts::sansFont(12, QFont::DemiBold))),
      unavailable_(new WrapText(texts::kUnavailableStatus.toString(), TavroFonts::monoFont(9.5),
                                &TavroPalette::ink3)),
      count_(new DocumentCount()),
      disclosure_(new DisclosureTriangle({7, false, &TavroPalette::ink3})),
      path_(new WrapText(QString(), TavroFonts::monoFont(9.5), &TavroPalette::ink3)),
      list_(new SwitcherList()),
      manage_(new TavroButton(texts::kManageVaults.toString(), TavroButton::Kind::link)) {
  unavailable_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  buttonRow(closedRow_, {dot_, name_, unavailable_, count_, disclosure_});
  path_->setLineSpacing(3);
  path_->setSelectable(true);
  manage_->setTint(&TavroPalette::accent);
  manage_->setLinkSize(10.5);

  auto* pathBox = new QHBoxLayout();
  pathBox->setContentsMargins(1, 0, 1, 0);
  pathBox->addWidget(path_);

  auto* listColumn = new QVBoxLayout(list_);
  listColumn->setContentsMargins(1, 1, 1, 1);
  listColumn->setSpacing(0);
  auto* manageBox = new QHBoxLayout();
  manageBox->setContentsMargins(kRowPadding);
  manageBox->addWidget(manage_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  manageBox->addStretch(1);
  listColumn->addLayout(manageBox);
  list_->hide();
  setAccessibleRole(list_, QAccessible::Grouping);
  list_->setAccessibleName(texts::kVaultList.toString());
  manage_->installEventFilter(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 2, 0, 0);
  column->setSpacing(6);
  column->addWidget(closedRow_);
  column->addLayout(pathBox);
  column->addWidget(list_);

  connect(closedRow_, &QAbstractButton::clicked, this, &VaultSwitcher::toggle);
  connect(manage_, &QPushButton::clicked, this, [this] {
    model_.setRequestedTab(MainTab::vaults);
    windows_.showMainWindow();
    setOpen(false);
  });
  // An open list is rebuilt, as its entries hold copies of what the registry and the model said
  // earlier. A closed one has no entries, and setOpen builds them from the current state.
  connect(&registry_, &VaultsRegistry::cardsChanged, this, [this] {
    refresh();
    if (open_) rebuildList();
  });
  connect(&model_, &AppModel::identityChanged, this, [this] {
    refresh();
    if (open_) rebuildList();
  });
  connect(&model_, &AppModel::vaultPathChanged, this, [this] {
    refresh();
    if (open_) rebuildList();
  });
  refresh();
}

void VaultSwitcher::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous show comes from the window system, such as a window restored from minimised;
  // only a show by the app itself syncs.
  if (!event->spontaneous()) registry_.sync();
}

// The focus test tells keyboard from mouse because the closed row takes focus by Tab only, so a
// mouse click does not give it the focus.
void VaultSwitcher::toggle() {
  // Opened from the keyboard, the list takes the focus.
  const bool byKeys = closedRow_->hasFocus();
  setOpen(!open_);
  if (open_) {
    // The sync comes after open_ is set, so a cardsChanged it brings on also rebuilds the list;
    // rows_ is read only after that.
    registry_.sync();
    registry_.refresh(false);
  }
  if (!byKeys || !open_ || rows_.isEmpty()) return;
  VaultSwitcherRow* first = rows_.first();
  for (VaultSwitcherRow* row : std::as_const(rows_)) {
    if (row->inUse()) first = row;
  }
  first->setFocus(Qt::TabFocusReason);
}

// The one place that changes open_. The list is rebuilt before it is shown, so it appears with its
// entries; on closing, rebuildList only clears them.
void VaultSwitcher::setOpen(bool open) {
  open_ = open;
  static_cast<ClosedRow*>(closedRow_)->setOpen(open);
  disclosure_->setExpanded(open);
  rebuildList();
  list_->setVisible(open);
}

void VaultSwitcher::refresh() {
  const PanelContent::SwitcherFacts facts = PanelContent::SwitcherFacts::of(model_);
  VaultFacts* current = PanelContent::currentFacts(registry_, facts.vaultPath);
  const QString name = PanelContent::currentName(facts, current);
  name_->setText(name);
  dot_->setTint(facts.vaultProblem ? &TavroPalette::red : &TavroPalette::accent);
  unavailable_->setVisible(facts.vaultProblem.has_value());
  // With a vault problem the unavailable text stands in for the count, so the count is given no
  // facts even when the registry has some.
  count_->setFacts(facts.vaultProblem ? nullptr : current);
  // Not painted by ClosedRow; it names the button for a screen reader.
  closedRow_->setText(name);
  closedRow_->setToolTip(PanelContent::closedRowToolTip(facts));
  path_->setText(PanelContent::currentPath(facts.vaultPath));
}

void VaultSwitcher::rebuildList() {
  // The entry with the focus keeps it through the rebuild.
  std::optional<QString> focused;
  for (VaultSwitcherRow* row : std::as_const(rows_)) {
    // Read before the old rows are hidden, since hiding a widget takes its focus. The path is
    // kept, not the row, because a new row will stand for it.
    if (row->hasFocus()) focused = row->facts()->path();
  }
  // The row clicked may be the one going: it goes once its click is over.
  for (QWidget* old : rows_) old->deleteLater();
  for (QWidget* old : rules_) old->deleteLater();
  // Deletion waits for the event loop, so the old rows are hidden at once; until then they stay in
  // the layout, behind the new ones, and take no room.
  for (QWidget* old : rows_) old->hide();
  for (QWidget* old : rules_) old->hide();
  rows_.clear();
  rules_.clear();
  if (!open_) return;
  auto* column = static_cast<QVBoxLayout*>(list_->layout());
  // Entries and rules alternate from index 0: two vaults give row 0, rule 1, row 2, rule 3.
  // Whatever the layout already holds moves down, so the manage line stays last.
  int at = 0;
  for (const PanelContent::SwitcherEntry& entry :
       PanelContent::entries(registry_.cards(), PanelContent::SwitcherFacts::of(model_))) {
    auto* row = new VaultSwitcherRow(entry);
    const QString path = entry.facts->path();
    connect(row, &QAbstractButton::clicked, this, [this, path] { pick(path); });
    row->installEventFilter(this);
    auto* rule = new Rule({false});
    column->insertWidget(at++, row);
    column->insertWidget(at++, rule);
    // Shown now, not when the layout gets round to it: the entry may take
    // the focus at once.
    row->show();
    rule->show();
    rows_.append(row);
    rules_.append(rule);
  }
  // Tab goes from the closed row through the entries to "Manage vaults…",
  // in the order they stand, before anything below the list.
  QWidget* previous = closedRow_;
  for (VaultSwitcherRow* row : std::as_const(rows_)) {
    QWidget::setTabOrder(previous, row);
    previous = row;
  }
  QWidget::setTabOrder(previous, manage_);
  if (!focused) return;
  if (VaultSwitcherRow* row = rowFor(*focused)) row->setFocus(Qt::TabFocusReason);
}

VaultSwitcherRow* VaultSwitcher::rowFor(const QString& path) const {
  for (VaultSwitcherRow* row : rows_) {
    if (row->facts()->path() == path) return row;
  }
  return nullptr;
}

bool VaultSwitcher::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && open_) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad's arrows and Enter carry KeypadModifier, so it is let through; with Shift, Ctrl
    // or Alt held the key goes on as usual.
    if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
      if (moveFocus(static_cast<QWidget*>(watched), key->key())) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool VaultSwitcher::moveFocus(QWidget* from, int key) {
  QList<QWidget*> stops;
  for (VaultSwitcherRow* row : std::as_const(rows_)) stops.append(row);
  stops.append(manage_);
  const qsizetype at = stops.indexOf(from);
  // A row already replaced but not yet deleted is not among the stops; its keys pass on unhandled.
  if (at < 0) return false;
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
      // The ends hold: with two entries and the manage button the stops are 0 to 2, so Down at 2
      // stays at 2 and Up at 0 stays at 0, and the key still counts as handled.
      const qsizetype next = key == Qt::Key_Down ? std::min(at + 1, stops.size() - 1) : std::max<qsizetype>(at - 1, 0);
      stops[next]->setFocus(Qt::TabFocusReason);
      return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      static_cast<QAbstractButton*>(from)->click();
      return true;
    case Qt::Key_Escape:
      // Closing hides the focused entry, so the focus is set on the closed row by hand afterwards.
      setOpen(false);
      closedRow_->setFocus(Qt::TabFocusReason);
      return true;
    default: return false;
  }
}

void VaultSwitcher::pick(const QString& path) {
  // Taken first: setVaultPath may rebuild the list and setOpen hides it, and either can move the
  // focus out of it.
  const bool byKeys = list_->isAncestorOf(QApplication::focusWidget());
  model_.setVaultPath(path);
  setOpen(false);
  // The focus goes back where the list opened from, not down the panel.
  if (byKeys) closedRow_->setFocus(Qt::TabFocusReason);
}

}  // namespace tavro::app
