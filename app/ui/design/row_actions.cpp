/*
 * Turns requests to select a single row into actionRequested() signals while the selection itself
 * stays empty, because neither select() override calls the base class.
 */
#include "ui/design/row_actions.hpp"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace tavro::app {

RowActions* RowActions::install(QAbstractItemView* view) {
  // Qt accepts a selection model only if it works on the view's own model, so that must be set
  // already.
  auto* actions = new RowActions(view->model(), view);
  QItemSelectionModel* old = view->selectionModel();
  view->setSelectionMode(QAbstractItemView::MultiSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectItems);
  view->setSelectionModel(actions);
  // setSelectionModel() doesn't delete the model it replaces; one with another parent is left to
  // its owner.
  if (old && old->parent() == view) old->deleteLater();
  return actions;
}

void RowActions::select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) {
  if (index.isValid() && (command & (Select | Deselect | Toggle))) Q_EMIT actionRequested(index);
}

void RowActions::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) {
  // Ranges come from select-all and drags: no row acts on them.
  Q_UNUSED(selection);
  Q_UNUSED(command);
}

QItemSelectionModel::SelectionFlags rowActionCommand(const QEvent* event) {
  if (event && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Space with a modifier such as Ctrl falls through to NoUpdate, which select() ignores.
    if ((key->key() == Qt::Key_Space || key->key() == Qt::Key_Select) && key->modifiers() == Qt::NoModifier) {
      return QItemSelectionModel::Toggle;
    }
  }
  return QItemSelectionModel::NoUpdate;
}

}  // namespace tavro::app
