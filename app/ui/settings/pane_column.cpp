/*
 * Keeps a pane's blocks in one vertical layout and sets the gap between them again on each theme
 * change or change of parent, since either may bring another density.
 */
#include "ui/settings/pane_column.hpp"

#include "ui/design/theme.hpp"

namespace tavro::app {

PaneColumn::PaneColumn(QWidget* parent) : QWidget(parent), blocks_(new QVBoxLayout(this)) {
  blocks_->setContentsMargins(0, 0, 0, 0);
  followDensity();
}

void PaneColumn::addBlock(QWidget* block) { blocks_->addWidget(block); }

bool PaneColumn::event(QEvent* event) {
  if (event->type() == Theme::changeEvent() || event->type() == QEvent::ParentChange) followDensity();
  return QWidget::event(event);
}

void PaneColumn::followDensity() { blocks_->setSpacing(Theme::of(this).scale(14, 22, 30)); }

}  // namespace tavro::app
