// EngineStrip: the row of engines to choose from, one cell per option, and
// under it the footnote that explains greyed (refused) engines.
//
//   row       cells side by side in option order, 1-px `rule` lines between
//             them, clipped to a rounded rectangle (radius 7) with a 1-px
//             `rule` border; it keeps its natural size
//   cell      the label in mono 11, padded 12 × 5: `onAccent` on `accent`
//             when selected, else `ink3` on `sunk` when refused, else `ink2`
//             on clear. Tooltip: the refusal, else the hint, else the label
//   footnote  6 below the row, sans 10.5 (line spacing 1.5), at most 480
//             wide: "label — refusal" in `ochre` while the pointer is over a
//             refused cell, else the general note in `ink3` while any option
//             is refused, else nothing (stripFootnote in core)
//
// A press on a cell runs its option's `choose`. A refused cell is disabled:
// it takes no press and no focus, and still shows its refusal when the
// pointer is over it. The strip keeps only which cell the pointer is over;
// the parent answers a choice with setOptions(), which updates the cells in
// place. To a screen reader the row is the radio group "Engine" of radio
// buttons named by their labels, the selected one checked, a refused one
// unavailable and described by why.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <optional>

#include "core/classify/classify_controls.hpp"
#include "ui/design/palette.hpp"

namespace tavro::app {

class WrapText;

class EngineStrip : public QWidget {
  Q_OBJECT

 public:
  using Option = EngineStripOption;

  // A cell's label colour and fill (transparent: none).
  struct CellColours {
    QColor label, fill;
  };
  static CellColours colours(const Option& option, const TavroPalette& palette);

  explicit EngineStrip(const QList<Option>& options = {}, QWidget* parent = nullptr);

  void setOptions(const QList<Option>& options);
  const QList<Option>& options() const { return options_; }
  // The id of the cell under the pointer.
  const std::optional<QString>& hovered() const { return hovered_; }

  // The cells, in option order.
  QList<QAbstractButton*> cells() const;
  // The row that holds the cells.
  QWidget* rowView() const { return row_; }
  WrapText* footnoteView() const { return footnote_; }

 private:
  friend class EngineStripCell;
  void entered(int index);
  void left(int index);
  void pressed(int index);
  void refreshFootnote();
  void placeCells();

  QList<Option> options_;
  std::optional<QString> hovered_;
  QWidget* row_;
  QList<QAbstractButton*> cells_;
  WrapText* footnote_;
};

}  // namespace tavro::app
