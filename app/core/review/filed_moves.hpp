// The moves of a filing as a list model, for the result's list of what
// moved: one row per move, however many, and no widget per row.
#pragma once

#include <QAbstractListModel>
#include <QList>

#include "core/cli/ingest_payload.hpp"

namespace tavro::app {

class FiledMoves : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit FiledMoves(QObject* parent = nullptr);

  // Shows these moves (a reset).
  void setMoves(QList<MoveRecord> moves);
  const QList<MoveRecord>& moves() const { return moves_; }
  const MoveRecord& move(int row) const { return moves_.at(row); }

  int rowCount(const QModelIndex& parent = {}) const override;
  // Display and accessible text: the file's name, then "→ " and where it
  // went; the tooltip is where it went.
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<MoveRecord> moves_;
};

}  // namespace tavro::app
