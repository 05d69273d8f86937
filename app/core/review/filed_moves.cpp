/*
 * Presents a list of moves as a flat, read-only model, one row of text per move with the full
 * destination as tooltip.
 */
#include "core/review/filed_moves.hpp"

#include "core/review/review_texts.hpp"
#include "core/shell/app_model.hpp"

namespace tavro::app {

FiledMoves::FiledMoves(QObject* parent) : QAbstractListModel(parent) {}

// Replaces the whole list inside a model reset, so views drop their old indexes.
void FiledMoves::setMoves(QList<MoveRecord> moves) {
  beginResetModel();
  moves_ = std::move(moves);
  endResetModel();
}

// Rows have no children, so a valid parent counts zero.
int FiledMoves::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(moves_.size()); }

QVariant FiledMoves::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= moves_.size()) return {};
  const MoveRecord& m = moves_.at(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return lastPathComponent(m.from) + QStringLiteral(", ") + review_texts::kMovedTo.toString() + m.to;
    case Qt::ToolTipRole: return m.to;
    default: return {};
  }
}

}  // namespace tavro::app
