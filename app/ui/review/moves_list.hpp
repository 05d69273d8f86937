// The result's list of what a filing moved, painted over FiledMoves (no
// widget per move, however many moved): per move its name, "→ " and where
// it went, and two quiet buttons, "Resolve for send…" and "Show in Folder".
// A press on a button does what it says; Space, and a row's accessible
// action, show the current row in its folder; the context menu offers
// both, and copying where it went. The whole destination is the row's
// tooltip.
#pragma once

#include <QRectF>

#include "core/review/filed_moves.hpp"
#include "ui/review/row_list.hpp"

namespace tavro::app {

class MovesList : public RowList {
  Q_OBJECT

 public:
  // Where a row's parts lie, for a row rectangle and the density's padding.
  struct Geometry {
    QRectF name, destination, resolve, show;
  };
  static Geometry geometry(const QRectF& row, int padding);
  // A row's height at that padding.
  static int rowHeight(int padding);

  explicit MovesList(FiledMoves& moves, QWidget* parent = nullptr);

  FiledMoves& moves() const { return moves_; }
  // "Resolve for send…" waits while an action runs.
  void setResolveEnabled(bool enabled);
  bool resolveEnabled() const { return resolveEnabled_; }
  // The padding above and below a row's parts at the current density.
  int padding() const;
  // Row `row`'s rectangle, in viewport coordinates.
  QRect rowRect(int row) const { return visualRect(moves_.index(row)); }

 Q_SIGNALS:
  void resolveRequested(const QString& to);
  void showRequested(const QString& to);

 protected:
  QString tooltipAt(const QPoint& point) const override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void menuAt(const QPoint& point);

  FiledMoves& moves_;
  bool resolveEnabled_ = true;
};

}  // namespace tavro::app
