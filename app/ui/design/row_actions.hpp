// Row actions for item views whose rows act on a press (tick, open) rather
// than being selected. An item's accessible "Toggle" and Space on the current
// row reach a view only as a request to select that row, and only while the
// view selects something at all. RowActions puts the view in multi selection
// with a selection model that keeps no selection and reports each request for
// one row as actionRequested(): the view does there what a click does. The
// view's selectionCommand() answers with rowActionCommand(), so moving the
// current row (arrows, a click, a typed letter) never asks for an action.
#pragma once

#include <QItemSelectionModel>

class QAbstractItemView;
class QEvent;

namespace tavro::app {

class RowActions : public QItemSelectionModel {
  Q_OBJECT

 public:
  // Installs the model on `view`, after its model is set.
  static RowActions* install(QAbstractItemView* view);

  void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
  void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;

 Q_SIGNALS:
  void actionRequested(const QModelIndex& index);

 private:
  using QItemSelectionModel::QItemSelectionModel;
};

// What a view installed with RowActions selects for `event`: Space and
// Select on the current row ask for its action, nothing else does.
QItemSelectionModel::SelectionFlags rowActionCommand(const QEvent* event);

}  // namespace tavro::app
