// RowList: the base of the screens' painted lists (a QListView whose rows a
// delegate paints; no row is a widget). It selects nothing and edits
// nothing, scrolls by pixels, lays out in one pass, has no frame and asks
// for context menus by request. A row is acted on by a press alone (no drag
// selection, no double-click action); a changed row only repaints, and the
// rows are laid out again when the theme (its density) changes. A subclass
// takes its column widths in measure() (before every resize is handled) and
// says what hovering a point shows in tooltipAt().
#pragma once

#include <QListView>

namespace tavro::app {

class RowList : public QListView {
  Q_OBJECT

 public:
  explicit RowList(QWidget* parent = nullptr);

 protected:
  virtual void measure() {}
  // The tooltip at `point`, in viewport coordinates; empty: none.
  virtual QString tooltipAt(const QPoint& point) const {
    Q_UNUSED(point);
    return {};
  }

  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;
  bool event(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace tavro::app
