/*
 * Shows lint findings grouped by rule in a list whose rows differ in height, without measuring
 * them all up front. Rows are first laid out with estimated heights; settle() then measures those
 * in view at once, and measureSome() works through the rest in short slices from a zero-delay
 * timer. Both hand height changes to relayout(), which keeps the top row where it was on screen.
 * The cached heights hold for one viewport width and one density, so a change of either goes
 * through forget() and then rowsChanged().
 */
#include "ui/vaults/lint_list.hpp"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "ui/design/design_texts.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/row_actions.hpp"
#include "ui/design/theme.hpp"
#include "ui/vaults/rule_group_view.hpp"
#include "ui/vaults/vaults_texts.hpp"

namespace tavro::app {

namespace {

// How long one slice of background measuring may take.
constexpr qint64 kSliceMs = 8;

// Tells whether a finding is the first and the last of its group. Of three findings, number 0
// gives {true, false} and number 2 gives {false, true}; a lone finding gives {true, true}. Callers
// rule out header rows first.
RuleGroupView::Place placeOf(const LintRows::Row& row, const RuleGroup& group) {
  return {row.finding == 0, row.finding == group.findings.size() - 1};
}

class RuleGroupDelegate : public QStyledItemDelegate {
 public:
  explicit RuleGroupDelegate(LintList* list) : QStyledItemDelegate(list), list_(list) {}

  // The view asks for this for each row it lays out, so it must stay cheap: rowHeight() answers
  // from the cache or with an estimate.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    return {list_->viewport()->width(), list_->rowHeight(index.row())};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const LintRows& rows = list_->rows();
    const LintRows::Row row = rows.row(index.row());
    const RuleGroup& group = rows.group(row);
    const TavroPalette palette = Theme::of(list_);
    painter->save();
    // The row may still have its estimated height; clipping keeps a taller finding from painting
    // over the next row.
    painter->setClipRect(option.rect);
    if (row.isHeader()) {
      RuleGroupView::paintHeader(*painter, option.rect, group, rows.isExpanded(group.rule),
                                 rows.endsGroup(index.row()), palette);
    } else {
      RuleGroupView::paintFinding(*painter, option.rect, rows.finding(row), placeOf(row, group), palette);
    }
    // Having focus is not enough for the ring; the list must also want it shown. In a row of 400
    // by 40 the ring's outer box is 396 by 38.
    if ((option.state & QStyle::State_HasFocus) && list_->showsFocus()) {
      painter->setRenderHint(QPainter::Antialiasing);
      paint::strokeInside(*painter, QRectF(option.rect).adjusted(2, 1, -2, -1), paint::Corners::all(4), 1.5,
                          palette.accent);
    }
    painter->restore();
  }

 private:
  LintList* list_;
};

}  // namespace

LintList::LintList(LintRows& rows, QWidget* parent) : QListView(parent), rows_(rows) {
  setFrameShape(QFrame::NoFrame);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // relayout() corrects the scroll bar by a distance in pixels, which is right only while the bar
  // counts in pixels.
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setUniformItemSizes(false);
  // The layout is finished when doItemsLayout() returns, so relayout() can read the new row
  // positions straight away.
  setLayoutMode(QListView::SinglePass);
  setSpacing(0);
  setMouseTracking(false);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setBackgroundRole(QPalette::Window);
  setAccessibleName(vaults_texts::kFindingsName);
  setItemDelegate(new RuleGroupDelegate(this));
  // The view does not take ownership of the model, so the rows must outlive this list.
  setModel(&rows_);

  idle_.setSingleShot(true);
  idle_.setInterval(0);
  connect(&idle_, &QTimer::timeout, this, &LintList::measureSome);
  // A reset may bring other groups, so the cache is rebuilt before anything reads it. Inserted and
  // removed rows keep it: heights are stored by group and finding, not by row number, so folding a
  // group loses no measurements.
  connect(&rows_, &QAbstractItemModel::modelReset, this, [this] {
    forget();
    rowsChanged();
  });
  connect(&rows_, &QAbstractItemModel::rowsInserted, this, &LintList::rowsChanged);
  connect(&rows_, &QAbstractItemModel::rowsRemoved, this, &LintList::rowsChanged);
  const auto toggleGroup = [this](const QModelIndex& index) {
    const LintRows::Row row = rows_.row(index.row());
    if (row.isHeader()) rows_.toggle(rows_.group(row).rule);
  };
  connect(this, &QAbstractItemView::clicked, this, toggleGroup);
  connect(RowActions::install(this), &RowActions::actionRequested, this, toggleGroup);
  forget();
}

// Valid for findings only. The indexes are used unchecked, so heights_ must have the same shape as
// the model's groups.
LintList::Height& LintList::heightOf(const LintRows::Row& row) const {
  return heights_[row.group][row.finding];
}

int LintList::rowHeight(int row) const {
  const LintRows::Row r = rows_.row(row);
  if (r.isHeader()) {
    if (headerHeight_ < 0) headerHeight_ = RuleGroupView::headerHeight(density_);
    return headerHeight_;
  }
  Height& h = heightOf(r);
  // A negative height means not known yet. The estimate is stored without being marked exact, so
  // measure() can later compare against it.
  if (h.px < 0) {
    const RuleGroup& group = rows_.group(r);
    h.px = RuleGroupView::estimatedFindingHeight(rows_.finding(r), viewport()->width(), placeOf(r, group),
                                                 density_);
  }
  return h.px;
}

bool LintList::isMeasured(int row) const {
  const LintRows::Row r = rows_.row(row);
  return r.isHeader() || heightOf(r).exact;
}

void LintList::forget() {
  heights_.clear();
  for (const RuleGroup& g : rows_.groups()) heights_.append(QList<Height>(g.findings.size()));
  headerHeight_ = -1;
  width_ = viewport()->width();
  density_ = Theme::of(this).density;
}

void LintList::rowsChanged() {
  cursor_ = 0;
  relayout();
  settle();
  if (isVisible()) idle_.start();
}

// Lays out again without a visible jump. If the top row was at -10 and lands at 15, moved is 25;
// scrolling 25 further puts it back at -10.
void LintList::relayout() {
  const QModelIndex anchor = indexAt(QPoint(0, 0));
  const int offset = anchor.isValid() ? visualRect(anchor).top() : 0;
  doItemsLayout();
  if (!anchor.isValid()) return;
  const int moved = visualRect(anchor).top() - offset;
  if (moved != 0) verticalScrollBar()->setValue(verticalScrollBar()->value() + moved);
}

// Returns true when the exact height differs from the one in the cache, meaning a new layout is
// due. An estimate of 48 replaced by 66 gives true, by 48 false; a row already exact gives false
// at once.
bool LintList::measure(int row) {
  const LintRows::Row r = rows_.row(row);
  if (r.isHeader()) return false;
  Height& h = heightOf(r);
  if (h.exact) return false;
  const int laidOut = h.px;
  const RuleGroup& group = rows_.group(r);
  h = {RuleGroupView::findingHeight(rows_.finding(r), viewport()->width(), placeOf(r, group), density_), true};
  return h.px != laidOut;
}

void LintList::settle() {
  // relayout() can scroll, and scrollContentsBy() calls back into here; settling_ stops that
  // recursion.
  if (settling_ || !isVisible() || rows_.rowCount() == 0) return;
  settling_ = true;
  // Each pass may bring rows into view that the last one pushed out of it.
  for (int pass = 0; pass < 4; ++pass) {
    bool changed = false;
    const QModelIndex first = indexAt(QPoint(0, 0));
    for (int row = first.isValid() ? first.row() : 0; row < rows_.rowCount(); ++row) {
      if (visualRect(rows_.index(row)).top() >= viewport()->height()) break;
      changed |= measure(row);
    }
    if (!changed) break;
    relayout();
  }
  settling_ = false;
}

// The clock is read between rows, so one slow row can overrun the slice. Height changes are
// gathered into a single layout per slice, and the timer is started again so that other events run
// in between.
void LintList::measureSome() {
  QElapsedTimer clock;
  clock.start();
  bool changed = false;
  while (cursor_ < rows_.rowCount() && clock.elapsed() < kSliceMs) changed |= measure(cursor_++);
  if (changed) {
    settling_ = true;
    relayout();
    settling_ = false;
  }
  if (cursor_ < rows_.rowCount()) idle_.start();
}

void LintList::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  // Heights depend on the width alone. A change in viewport height can only uncover more rows,
  // which settle() measures.
  if (viewport()->width() == width_) {
    settle();
    return;
  }
  forget();
  rowsChanged();
}

void LintList::showEvent(QShowEvent* event) {
  QListView::showEvent(event);
  settle();
  // rowsChanged() does not start the timer while the list is hidden, so the remaining measuring
  // resumes here from cursor_.
  if (cursor_ < rows_.rowCount()) idle_.start();
}

void LintList::changeEvent(QEvent* event) {
  QListView::changeEvent(event);
  // Other theme changes leave the heights valid; paint() reads the palette afresh each time.
  if (event->type() == Theme::changeEvent() && Theme::of(this).density != density_) {
    forget();
    rowsChanged();
  }
}

void LintList::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  settle();
}

void LintList::keyPressEvent(QKeyEvent* event) {
  keyboardFocus_ = true;
  viewport()->update();
  const QModelIndex current = currentIndex();
  if (current.isValid() && event->matches(QKeySequence::Copy)) {
    copyPath(current);
    return;
  }
  const bool activates = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                         event->key() == Qt::Key_Enter;
  if (current.isValid() && activates && event->modifiers() == Qt::NoModifier) {
    const LintRows::Row row = rows_.row(current.row());
    if (row.isHeader()) {
      // The rule is copied before toggling, and the header is then looked up by it, so the old row
      // number is not relied on once rows have come or gone.
      const QString rule = rows_.group(row).rule;
      rows_.toggle(rule);
      setCurrentIndex(rows_.index(rows_.headerRow(rule)));
      return;
    }
  }
  QListView::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags LintList::selectionCommand(const QModelIndex& index, const QEvent* event) const {
  Q_UNUSED(index);
  // Space on a header is handled as a key; on a finding it does nothing.
  Q_UNUSED(event);
  // Clicks and keys move the current row but never select anything.
  return QItemSelectionModel::NoUpdate;
}

void LintList::mousePressEvent(QMouseEvent* event) {
  keyboardFocus_ = false;
  QListView::mousePressEvent(event);
}

void LintList::focusInEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  // The ring is meant for keyboard users: arriving by Tab or Backtab turns it on, any other way
  // turns it off until a key is pressed.
  keyboardFocus_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
  QListView::focusInEvent(event);
  if (!currentIndex().isValid() && rows_.rowCount() > 0) setCurrentIndex(rows_.index(0));
}

void LintList::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex index = indexAt(event->pos());
  // A header has no path to copy, so it gets no menu.
  if (!index.isValid() || rows_.row(index.row()).isHeader()) return;
  QMenu menu(this);
  menu.addAction(texts::kCopy, this, [this, index] { copyPath(index); });
  menu.exec(event->globalPos());
}

void LintList::copyPath(const QModelIndex& index) const {
  const LintRows::Row row = rows_.row(index.row());
  // The Copy key also reaches this with a header as the current row; the clipboard is then left as
  // it was.
  if (row.isHeader()) return;
  QApplication::clipboard()->setText(rows_.finding(row).path);
}

}  // namespace tavro::app
