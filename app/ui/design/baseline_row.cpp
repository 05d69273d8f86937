/*
 * Measures and positions a row in one pure calculation, place(), that both the height query and
 * the real layout go through, so the height promised for a width matches the frames later set at
 * it. place() settles widths first, then heights for those widths, then vertical offsets. Entries
 * that take no place are skipped throughout, in sums as in spacing. The last height computed is
 * kept with its width until invalidate() drops it.
 */
#include "ui/design/baseline_row.hpp"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace tavro::app {

namespace {

// A hidden widget takes no place; a spacer (which Qt calls empty) does.
bool takesPlace(QLayoutItem* item) { return item->spacerItem() || !item->isEmpty(); }

}  // namespace

BaselineRow::BaselineRow(QWidget* parent, Align align) : QLayout(parent), align_(align) {
  // Set explicitly, since Qt would otherwise take margins and spacing from the style or a parent
  // layout.
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
}

// The row owns the layout items, not the widgets in them: those belong to their parent widget.
BaselineRow::~BaselineRow() {
  for (const Entry& e : entries_) delete e.item;
}

void BaselineRow::addWidget(QWidget* widget, Width width) {
  addChildWidget(widget);
  entries_.append({new QWidgetItem(widget), width});
  invalidate();
}

// The spacer is an entry like any other, so with a spacing of 4, an 8-px gap between two widgets
// puts them 16 apart.
void BaselineRow::addSpacing(int px) {
  entries_.append({new QSpacerItem(px, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), Width::fixed});
  invalidate();
}

void BaselineRow::addItem(QLayoutItem* item) { entries_.append({item, Width::natural}); }

int BaselineRow::count() const { return int(entries_.size()); }

QLayoutItem* BaselineRow::itemAt(int index) const {
  return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

// The caller owns the returned item from here on; an index out of range gives null.
QLayoutItem* BaselineRow::takeAt(int index) {
  if (index < 0 || index >= entries_.size()) return nullptr;
  QLayoutItem* item = entries_.takeAt(index).item;
  invalidate();
  return item;
}

void BaselineRow::invalidate() {
  cachedWidth_ = -1;
  QLayout::invalidate();
}

// The result and the working lists are indexed by entry, hidden ones included; `shown` holds the
// indices that count. A hidden entry keeps a null frame.
BaselineRow::Placed BaselineRow::place(int width) const {
  Placed out;
  out.frames.resize(entries_.size());
  QList<int> shown;
  for (int i = 0; i < entries_.size(); ++i) {
    if (takesPlace(entries_[i].item)) shown.append(i);
  }
  if (shown.isEmpty()) return out;

  QList<int> widths(entries_.size(), 0);
  int fixedSum = 0, naturalSum = 0, fillMin = 0, fills = 0;
  for (int i : shown) {
    const Entry& e = entries_[i];
    const int hint = e.item->sizeHint().width();
    const int least = std::min(hint, e.item->minimumSize().width());
    switch (e.width) {
      case Width::fixed: fixedSum += hint; widths[i] = hint; break;
      case Width::natural: naturalSum += hint; widths[i] = hint; break;
      case Width::fill: fillMin += least; ++fills; widths[i] = least; break;
    }
  }
  const int available = width - fixedSum - spacing() * int(shown.size() - 1);
  const int forNatural = available - fillMin;
  // With 150 px for naturals of 100 and 200, the factor is 0.5 and they get 50 and 100, unless a
  // minimum holds one wider. The second test guards the division.
  if (naturalSum > forNatural && naturalSum > 0) {
    // Each gives up width in proportion to its natural width.
    const double factor = std::max(0, forNatural) / double(naturalSum);
    for (int i : shown) {
      const Entry& e = entries_[i];
      if (e.width != Width::natural) continue;
      const int least = std::min(e.item->sizeHint().width(), e.item->minimumSize().width());
      widths[i] = std::max(least, int(widths[i] * factor));
    }
  }
  if (fills > 0) {
    int used = 0;
    for (int i : shown) {
      if (entries_[i].width == Width::natural) used += widths[i];
    }
    // Naturals held at their minimum can use more than their part; the fills still start from the
    // sum of their own minimums.
    int left = std::max(available - used, fillMin);
    for (int i : shown) {
      if (entries_[i].width != Width::fill) continue;
      // Dividing what is left by the fills still to come hands the rounding remainder on: 100 px
      // over three gives 33, 33 and 34.
      const int share = std::max(widths[i], left / fills);
      widths[i] = share;
      left -= share;
      --fills;
    }
  }

  QList<int> heights(entries_.size(), 0);
  QList<qreal> baselines(entries_.size(), 0);
  qreal deepest = 0;
  for (int i : shown) {
    QLayoutItem* item = entries_[i].item;
    heights[i] = item->hasHeightForWidth() ? item->heightForWidth(widths[i]) : item->sizeHint().height();
    // A spacer has no widget, so the cast gives null and its zero height serves as its baseline.
    const auto* text = dynamic_cast<const Baselined*>(item->widget());
    baselines[i] = text ? text->firstBaseline() : heights[i];
    deepest = std::max(deepest, baselines[i]);
  }
  int x = 0;
  for (int i : shown) {
    // With baselines at 20 and 12, the second child moves down 8.
    const int y = align_ == Align::top ? 0 : int(std::lround(deepest - baselines[i]));
    out.frames[i] = QRect(x, y, widths[i], heights[i]);
    out.height = std::max(out.height, y + heights[i]);
    x += widths[i] + spacing();
  }
  return out;
}

int BaselineRow::naturalWidth() const {
  int sum = 0, n = 0;
  for (const Entry& e : entries_) {
    if (!takesPlace(e.item)) continue;
    sum += e.item->sizeHint().width();
    ++n;
  }
  const QMargins m = contentsMargins();
  return sum + spacing() * std::max(0, n - 1) + m.left() + m.right();
}

QSize BaselineRow::sizeHint() const {
  const int w = naturalWidth();
  return {w, heightForWidth(w)};
}

QSize BaselineRow::minimumSize() const {
  int sum = 0, n = 0;
  for (const Entry& e : entries_) {
    if (!takesPlace(e.item)) continue;
    sum += e.width == Width::fixed ? e.item->sizeHint().width()
                                   : std::min(e.item->sizeHint().width(), e.item->minimumSize().width());
    ++n;
  }
  const QMargins m = contentsMargins();
  // The height at the natural width: see WrapText::minimumSizeHint().
  return {sum + spacing() * std::max(0, n - 1) + m.left() + m.right(), sizeHint().height()};
}

Qt::Orientations BaselineRow::expandingDirections() const {
  for (const Entry& e : entries_) {
    if (e.width == Width::fill && takesPlace(e.item)) return Qt::Horizontal;
  }
  return {};
}

bool BaselineRow::hasHeightForWidth() const { return true; }

int BaselineRow::heightForWidth(int width) const {
  if (width == cachedWidth_) return cachedHeight_;
  const QMargins m = contentsMargins();
  cachedHeight_ = place(width - m.left() - m.right()).height + m.top() + m.bottom();
  cachedWidth_ = width;
  return cachedHeight_;
}

void BaselineRow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect inner = rect.marginsRemoved(contentsMargins());
  const Placed placed = place(inner.width());
  for (int i = 0; i < entries_.size(); ++i) {
    // A hidden entry keeps its old geometry rather than being given the null frame.
    if (!takesPlace(entries_[i].item)) continue;
    entries_[i].item->setGeometry(placed.frames[i].translated(inner.topLeft()));
  }
}

}  // namespace tavro::app
