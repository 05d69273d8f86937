// The Triage table: the column header row above one list of declined
// documents. The list is a QListView over TriageRowsModel with one painting
// delegate; no row is a widget.
//
//   TriageHeaderRow  the captions (micro 8.5, `ink3`), vertically centred,
//                    24 / 26 / 30 high by density
//   TriageDelegate   a row: tick box, number (mono 10.5 `ink3`), file name
//                    (sans 12 medium, cut in the middle) over its folder
//                    (mono 9.5 `ink3`, cut at the head), the reason (sans
//                    11.5 `ink2`, line spacing 2, wrapping), the "As read"
//                    chip (`ochre` on `ochreTint`, 10.5); cells top-aligned,
//                    inset 6 / 9 / 14 above and below; a ticked row on
//                    `accentTint` with a 2-px `accent` bar; a `rule2`
//                    hairline below; the current row ringed in `accent`
//                    while the list has focus. Heights are kept per row for the
//                    reason column's width, so a relayout measures each row
//                    once per width.
//   TriageList       the list: a press anywhere on a row reports it (the
//                    screen flips its tick) and makes it the current row;
//                    the row's accessible action and Space on the current
//                    row report it too; the file cell's tooltip is the
//                    whole path, a context menu request per row
//   TriageTable      the header, a strong rule and the list
#pragma once

#include <QAbstractItemDelegate>
#include <QHash>
#include <QWidget>

#include "core/review/triage.hpp"
#include "ui/review/row_list.hpp"

namespace tavro::app {

class WrapText;

class TriageHeaderRow : public QWidget {
  Q_OBJECT

 public:
  explicit TriageHeaderRow(QWidget* parent = nullptr);
  void setColumns(const TriageColumns& columns);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TriageColumns columns_;
};

class TriageDelegate : public QAbstractItemDelegate {
  Q_OBJECT

 public:
  explicit TriageDelegate(const TriageRowsModel& model, QObject* parent = nullptr);
  void setColumns(const TriageColumns& columns) { columns_ = columns; }
  // Forgets every kept height (new rows, another density).
  void forgetHeights() { heights_.clear(); }
  // How many row heights were measured (not taken from the kept ones).
  qsizetype measured() const { return measured_; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // The rectangles of a row's tick box and file cell.
  QRectF tickBox(const QRectF& row, TavroDensity density) const;
  QRectF fileCell(const QRectF& row) const;

 private:
  int measure(const Proposal& proposal, TavroDensity density) const;

  const TriageRowsModel& model_;
  TriageColumns columns_;
  struct Kept {
    qreal width;
    TavroDensity density;
    int height;
  };
  mutable QHash<qint64, Kept> heights_;
  mutable qsizetype measured_ = 0;
};

class TriageList : public RowList {
  Q_OBJECT

 public:
  explicit TriageList(TriageRowsModel& model, QWidget* parent = nullptr);

  TriageRowsModel& rows() const { return model_; }
  TriageDelegate* delegate() const { return delegate_; }
  const TriageColumns& columns() const { return columns_; }
  // The rectangle of the row at `position`, in viewport coordinates.
  QRect rowRect(int position) const { return visualRect(model_.index(position)); }

 Q_SIGNALS:
  void columnsChanged(const TriageColumns& columns);
  // A row was pressed anywhere.
  void rowPressed(qint64 index);
  // The context menu was asked for on a row, at `global`.
  void rowMenuRequested(qint64 index, const QPoint& global);

 protected:
  void measure() override;
  QString tooltipAt(const QPoint& point) const override;
  void mousePressEvent(QMouseEvent* event) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;

 private:
  const Proposal* proposalAt(const QPoint& point) const;

  TriageRowsModel& model_;
  TriageDelegate* delegate_;
  TriageColumns columns_;
};

class TriageTable : public QWidget {
  Q_OBJECT

 public:
  explicit TriageTable(TriageRowsModel& model, QWidget* parent = nullptr);
  // The reason most rows share, once above them; hidden when none is shared.
  WrapText* sharedReasonView() const { return shared_; }
  TriageHeaderRow* header() const { return header_; }
  TriageList* list() const { return list_; }

 private:
  void followRows();

  TriageRowsModel& model_;
  WrapText* shared_;
  QWidget* sharedBlock_;
  TriageHeaderRow* header_;
  TriageList* list_;
};

}  // namespace tavro::app
