/*
 * Turns a QListView into a passive surface: resize, tooltip, theme and mouse events are caught
 * here, and the subclass hooks measure() and tooltipAt() supply what differs between lists.
 */
#include "ui/review/row_list.hpp"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include "ui/design/theme.hpp"

namespace tavro::app {

RowList::RowList(QWidget* parent) : QListView(parent) {
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setLayoutMode(QListView::SinglePass);
  setFrameShape(QFrame::NoFrame);
  setContextMenuPolicy(Qt::CustomContextMenu);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
}

void RowList::resizeEvent(QResizeEvent* event) {
  // Runs before the base class, so a layout that the resize sets off already sees the new column
  // widths.
  measure();
  QListView::resizeEvent(event);
}

bool RowList::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QListView::viewportEvent(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const QString tip = tooltipAt(help->pos());
  // An empty tip also takes down one left from a neighbouring row. Either way the event ends here,
  // so the delegate's own tooltip handling never runs.
  if (tip.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(indexAt(help->pos())));
  }
  return true;
}

void RowList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
  // A tick or a selected row never changes a row's height, yet QListView
  // lays every row out again on any change: only the changed rows repaint.
  QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

bool RowList::event(QEvent* event) {
  // Row heights follow the density.
  if (event->type() == Theme::changeEvent() || event->type() == QEvent::ParentChange) {
    scheduleDelayedItemsLayout();
  }
  return QListView::event(event);
}

// The base class is not called, so moves, releases and double clicks start no selection, drag or
// activation.
void RowList::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void RowList::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void RowList::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

}  // namespace tavro::app
