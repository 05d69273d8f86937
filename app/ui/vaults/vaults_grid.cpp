/*
 * Lays items out in equal columns, as many as the width at hand allows. heightForWidth and
 * setGeometry both take off the margins and go through columns with the same spacing, so the
 * height reported matches the rows then placed. The layout owns its items, not the widgets they
 * wrap.
 */
#include "ui/vaults/vaults_grid.hpp"

#include <QWidget>
#include <algorithm>

namespace tavro::app {

// n columns need n * kMinColumn + (n - 1) * spacing, so one more spacing on the width makes it a
// plain division. With spacing 14, a width of 928 gives 942 / 314 = 3, and 927 gives 2.
int VaultsGrid::columns(int width, int spacing) {
  return std::max(1, (width + spacing) / (kMinColumn + spacing));
}

VaultsGrid::VaultsGrid(int rowHeight, int spacing, QWidget* parent) : QLayout(parent), rowHeight_(rowHeight) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(spacing);
}

VaultsGrid::~VaultsGrid() { qDeleteAll(items_); }

void VaultsGrid::setWidgets(const QList<QWidget*>& widgets) {
  // Deleting a QWidgetItem leaves its widget alive, so a widget listed again is simply wrapped
  // anew.
  qDeleteAll(items_);
  items_.clear();
  for (QWidget* w : widgets) {
    addChildWidget(w);
    items_.append(new QWidgetItem(w));
  }
  invalidate();
}

void VaultsGrid::addItem(QLayoutItem* item) { items_.append(item); }
int VaultsGrid::count() const { return int(items_.size()); }
QLayoutItem* VaultsGrid::itemAt(int index) const { return items_.value(index); }

QLayoutItem* VaultsGrid::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

int VaultsGrid::heightFor(int columns) const {
  // Rounded up: 7 items in 3 columns make (7 + 2) / 3 = 3 rows.
  const int rows = (count() + columns - 1) / columns;
  return rows == 0 ? 0 : rows * rowHeight_ + (rows - 1) * spacing();
}

QSize VaultsGrid::sizeHint() const { return {kMinColumn, heightFor(1)}; }
QSize VaultsGrid::minimumSize() const { return {0, 0}; }

int VaultsGrid::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  return heightFor(columns(width - m.left() - m.right(), spacing())) + m.top() + m.bottom();
}

void VaultsGrid::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect area = rect.marginsRemoved(contentsMargins());
  const int gap = spacing();
  const int n = columns(area.width(), gap);
  const int width = std::max(0, (area.width() - (n - 1) * gap) / n);
  for (int i = 0; i < count(); ++i) {
    const int column = i % n, row = i / n;
    items_[i]->setGeometry(QRect(area.left() + column * (width + gap), area.top() + row * (rowHeight_ + gap), width,
                                 rowHeight_));
  }
}

}  // namespace tavro::app
