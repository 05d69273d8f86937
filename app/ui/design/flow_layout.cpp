/*
 * Wraps child items into left-aligned rows. All geometry comes from one function that knows only
 * sizes; the layout feeds it the size hints of its non-empty items, and uses the result both to
 * report a height for a width and to place the children, so the two agree. Frames and items are
 * matched by index, so both must come from the same filtered list.
 */
#include "ui/design/flow_layout.hpp"

#include <QWidget>
#include <algorithm>

namespace tavro::app {

FlowArrangement arrange(const QList<QSize>& sizes, std::optional<int> width, int spacing, int lineSpacing) {
  struct Row {
    QList<int> indices;
    int width = 0;
    int height = 0;
  };
  QList<Row> rows;
  Row current;
  for (int i = 0; i < sizes.size(); ++i) {
    const QSize s = sizes[i];
    // The first child of a row is taken whatever its width, so no empty row arises. With width 100
    // and spacing 10, 40 and 50 share a row (40 + 10 + 50 = 100), while 40 and 51 do not.
    if (!current.indices.isEmpty() && width && current.width + spacing + s.width() > *width) {
      rows.append(current);
      current = Row{};
    }
    current.width = current.indices.isEmpty() ? s.width() : current.width + spacing + s.width();
    current.indices.append(i);
    current.height = std::max(current.height, s.height());
  }
  if (!current.indices.isEmpty()) rows.append(current);

  FlowArrangement out;
  out.frames.resize(sizes.size());
  int widest = 0, top = 0;
  for (int r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    widest = std::max(widest, row.width);
    int x = 0;
    for (int i : row.indices) {
      const QSize s = sizes[i];
      out.frames[i] = QRect(QPoint(x, top + (row.height - s.height()) / 2), s);
      x += s.width() + spacing;
    }
    top += row.height + (r + 1 < rows.size() ? lineSpacing : 0);
  }
  // Only the reported size is capped; a child wider than the width keeps its full frame.
  out.size = QSize(width ? std::min(widest, *width) : widest, top);
  return out;
}

FlowLayout::FlowLayout(int spacing, int lineSpacing, QWidget* parent) : QLayout(parent), lineSpacing_(lineSpacing) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(spacing);
}

// The layout owns the items it still holds; one removed by takeAt belongs to the caller.
FlowLayout::~FlowLayout() {
  while (!items_.isEmpty()) delete items_.takeLast();
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }
int FlowLayout::count() const { return int(items_.size()); }
// An index out of range gives null, which is how Qt's walk over a layout ends.
QLayoutItem* FlowLayout::itemAt(int index) const { return items_.value(index); }

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  QLayoutItem* item = items_.takeAt(index);
  invalidate();
  return item;
}

QList<QLayoutItem*> FlowLayout::shown() const {
  QList<QLayoutItem*> out;
  for (QLayoutItem* item : items_) {
    if (!item->isEmpty()) out.append(item);
  }
  return out;
}

FlowArrangement FlowLayout::arrangeFor(std::optional<int> width) const {
  QList<QSize> sizes;
  for (QLayoutItem* item : shown()) sizes.append(item->sizeHint());
  return arrange(sizes, width, spacing(), lineSpacing_);
}

QSize FlowLayout::sizeHint() const {
  const QMargins m = contentsMargins();
  return arrangeFor(std::nullopt).size.grownBy(m);
}

QSize FlowLayout::minimumSize() const {
  // As narrow as the widest child, which never shrinks.
  QSize least;
  for (QLayoutItem* item : shown()) least = least.expandedTo(item->minimumSize());
  return least.grownBy(contentsMargins());
}

int FlowLayout::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  // Rows wrap inside the side margins, so these come off first; only the vertical ones are added
  // back.
  return arrangeFor(width - m.left() - m.right()).size.height() + m.top() + m.bottom();
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect inner = rect.marginsRemoved(contentsMargins());
  const QList<QLayoutItem*> items = shown();
  const FlowArrangement placed = arrangeFor(inner.width());
  for (int i = 0; i < items.size(); ++i) items[i]->setGeometry(placed.frames[i].translated(inner.topLeft()));
}

}  // namespace tavro::app
