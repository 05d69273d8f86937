// The Review ledger: the column header row above a list of band headers and
// proposal rows. The list is one QListView over LedgerModel with one painting
// delegate; no row is a widget.
//
//   LedgerHeaderRow  the captions (micro 8.5, `ink3`) in the columns' places,
//                    24 / 26 / 30 high by density; it stays above the list
//   LedgerDelegate   band headers (caption in the band's tint, "N shown",
//                    a hairline, the note, on `sunk`), proposal rows (tick,
//                    number, source, destination, doctype, confidence,
//                    tier; at least 24 / 30 / 38 high; the selected one on
//                    `accentTint` with a 2-px `accent` bar) and the note
//   LedgerList       the list: a press anywhere on a row selects it and
//                    makes it current, and one on its tick box also toggles
//                    it (the box of a skipped proposal is disabled); a row's
//                    accessible action and Space on the current row tick as
//                    the box does; the
//                    current row is the selected one, and the arrow keys move
//                    it over the proposal rows; tooltips per cell; a context
//                    menu request per row
//   LedgerView       the three, with the metrics taken from the list's width
#pragma once

#include <QAbstractItemDelegate>
#include <QWidget>

#include "core/review/ledger.hpp"
#include "ui/design/tint.hpp"
#include "ui/review/row_list.hpp"

namespace tavro::app {

// The palette role of a band's caption.
Tint bandTint(BandTint tint);

class LedgerHeaderRow : public QWidget {
  Q_OBJECT

 public:
  explicit LedgerHeaderRow(QWidget* parent = nullptr);
  void setMetrics(const LedgerMetrics& metrics);
  // The list's horizontal scroll position, so the captions stay over their columns.
  void setOffset(int offset);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  LedgerMetrics metrics_;
  int offset_ = 0;
};

class LedgerDelegate : public QAbstractItemDelegate {
  Q_OBJECT

 public:
  LedgerDelegate(const LedgerModel& model, QObject* parent = nullptr);
  void setMetrics(const LedgerMetrics& metrics) { metrics_ = metrics; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  void paintBand(QPainter& painter, const QStyleOptionViewItem& option, const Band& band) const;
  void paintRow(QPainter& painter, const QStyleOptionViewItem& option, const Proposal& proposal) const;

  const LedgerModel& model_;
  LedgerMetrics metrics_;
};

class LedgerList : public RowList {
  Q_OBJECT

 public:
  explicit LedgerList(LedgerModel& model, QWidget* parent = nullptr);

  LedgerModel& ledger() const { return model_; }
  const LedgerMetrics& metrics() const { return metrics_; }
  LedgerDelegate* delegate() const { return delegate_; }
  // The rectangle of the line at `position`, in viewport coordinates.
  QRect lineRect(int position) const { return visualRect(model_.index(position)); }

 Q_SIGNALS:
  void metricsChanged(const LedgerMetrics& metrics);
  // The tick box of a fileable proposal was pressed.
  void tickPressed(qint64 index);
  // A row was pressed (its tick box included), or made current from the keyboard.
  void rowPressed(qint64 index);
  // The context menu was asked for on a row, at `global`.
  void rowMenuRequested(qint64 index, const QPoint& global);

 protected:
  void measure() override;
  QString tooltipAt(const QPoint& point) const override;
  void mousePressEvent(QMouseEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  const Proposal* proposalAt(const QPoint& point) const;
  // Makes the selected proposal's row current.
  void followSelected();

  LedgerModel& model_;
  LedgerDelegate* delegate_;
  LedgerMetrics metrics_;
};

class LedgerView : public QWidget {
  Q_OBJECT

 public:
  explicit LedgerView(LedgerModel& model, QWidget* parent = nullptr);
  LedgerHeaderRow* header() const { return header_; }
  LedgerList* list() const { return list_; }

 private:
  LedgerHeaderRow* header_;
  LedgerList* list_;
};

}  // namespace tavro::app
