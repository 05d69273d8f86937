// DefaultEngineRows: the radio rows with which Settings › Classification
// picks the default engine, in a RuledList.
//
//   row   padded 13 at the sides and 6, 9 or 14 above and below (by
//         density): the ring, then 11 beside it the name (mono 11.5 `ink`,
//         semibold when selected) over, 3 below, the help (sans 11 `ink2`,
//         line spacing 4, wrapping); `accentTint` behind a selected row
//   ring  13 across, lowered 2: a 1.5-px ring drawn inside it (`accent` when
//         selected, else `edge`, the one sign the rows are one choice)
//         around a 6-px `accent` dot when selected
//
// It knows nothing of engines: each option says whether it is lit and what a
// press does. The whole row is one button (Space presses it); to a screen
// reader the list is a radio group named by the caller and each row a radio
// button, checked when lit. The parent answers a press with setOptions(),
// which updates the rows in place.
#pragma once

#include <QAbstractButton>
#include <QList>

#include "core/classify/defaults_pane.hpp"
#include "ui/classify/ruled_list.hpp"

namespace tavro::app {

class WrapText;

class DefaultEngineRows : public RuledList {
  Q_OBJECT

 public:
  using Option = DefaultEngineOption;
  static constexpr int kPadX = 13, kRing = 13, kRingGap = 11, kTextGap = 3;

  // The ring's frame in a row whose top padding is `padTop`.
  static QRectF ringFrame(int padTop);
  // The radio ring in `frame`.
  static void ring(QPainter& painter, const QRectF& frame, bool selected, const TavroPalette& palette);

  explicit DefaultEngineRows(const QList<Option>& options = {}, QWidget* parent = nullptr);

  void setOptions(const QList<Option>& options);
  const QList<Option>& options() const { return options_; }
  // The rows, in option order.
  QList<QAbstractButton*> rows() const { return rows_; }
  // A row's name and help.
  WrapText* nameView(int index) const;
  WrapText* helpView(int index) const;

 protected:
  bool event(QEvent* event) override;
  void paintRow(QPainter& painter, const QWidget* row, const TavroPalette& palette) override;

 private:
  friend class DefaultEngineRow;
  void pressed(int index);
  void followDensity();

  QList<Option> options_;
  QList<QAbstractButton*> rows_;
};

}  // namespace tavro::app
