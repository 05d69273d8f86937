// LintList: the Lint screen's findings as one list of rows (LintRows), drawn
// by RuleGroupView: a click on a header, Space or Return on it, or its
// accessible action opens or closes its group.
//
// Rows wrap their texts, so a row's height is known only once its texts are
// laid out. Laying out every row of a group of thousands would hold up its
// opening, so a finding row starts with a guessed height; the rows in view
// are measured before they are painted, and the rest in the background a few
// milliseconds at a time, keeping the row at the top of the view in place.
// Heights are kept per finding until the width or the density changes.
//
// A finding's path is copied with Copy (keys or context menu).
#pragma once

#include <QList>
#include <QListView>
#include <QTimer>

#include "core/lint/lint_rows.hpp"
#include "ui/design/palette.hpp"

namespace tavro::app {

class LintList : public QListView {
  Q_OBJECT

 public:
  explicit LintList(LintRows& rows, QWidget* parent = nullptr);

  LintRows& rows() const { return rows_; }
  // The height row `row` is laid out with now, and whether it is exact.
  int rowHeight(int row) const;
  bool isMeasured(int row) const;
  // Whether the background measuring has nothing left to do.
  bool isSettled() const { return !idle_.isActive(); }
  // Whether the current row shows the keyboard focus.
  bool showsFocus() const { return keyboardFocus_ && hasFocus(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;

 private:
  struct Height {
    int px = -1;  // -1: not known yet
    bool exact = false;
  };

  Height& heightOf(const LintRows::Row& row) const;
  // New rows, or rows gone: lay out again, then measure what is in view.
  void rowsChanged();
  // Every height is stale (a new answer, width or density).
  void forget();
  // Measures the rows in view until the layout holds still.
  void settle();
  // One slice of the background measuring.
  void measureSome();
  // Measures a finding row; whether its height differs from the laid-out one.
  bool measure(int row);
  // Lays the rows out again with the row at the top of the view kept still.
  void relayout();
  void copyPath(const QModelIndex& index) const;

  LintRows& rows_;
  TavroDensity density_ = TavroDensity::standard;
  int width_ = -1;
  mutable int headerHeight_ = -1;
  mutable QList<QList<Height>> heights_;  // per group, per finding
  int cursor_ = 0;                        // the next row the background measures
  QTimer idle_;
  bool settling_ = false;
  bool keyboardFocus_ = false;
};

}  // namespace tavro::app
