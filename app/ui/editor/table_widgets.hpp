// The small widgets the vault.yaml editor's sections are built from.
//
//   GutterSection  a 150-px gutter (micro label 8.5, the note in sans 10.5
//                  `ink3` with 2.5 between lines, an optional scope badge,
//                  5 apart) and, 20 to its right and top-aligned, the content
//   InlineSection  a heading line (micro label 8.5 and the note in sans 10.5
//                  `ink3`, 9 apart on their first baseline) and, `spacing`
//                  below, the content over the full width
//   TableBox       rows stacked without gaps on `surf`, clipped to a
//                  rounded rectangle (radius 7 unless given) with a 1-px
//                  `rule` border over them;
//                  rows bring their own separators
//   CompactButton  `mark` in sans 12 (`ink`, `ink3` when disabled) padded
//                  10 × 3 in a radius-6 rectangle with a 1-px `rule` border;
//                  the whole rectangle takes clicks; help is its tooltip
//                  and accessible name
//   CellField      a frameless line edit (mono 11 or sans 12, `ink`, prompt
//                  in `ink3`, padded 5 × 2) on a radius-4 `sunk` fill while
//                  hovered or holding the table's focus value, with a 1-px
//                  `rule` border while it holds it. It is placed kOutset
//                  left of its column, so its text starts at the column's
//                  edge and the fill reaches past it
//   RemoveMark     "×" in sans 11, `ink3` (`ink` while hovered), at the
//                  trailing edge of the width it is given; only the glyph's
//                  bounds take clicks
//
// Only cells and remove marks (and the tag field's chips) react to hover.
#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QObject>
#include <QVBoxLayout>
#include <functional>
#include <optional>

#include "ui/design/settings_blocks.hpp"

namespace tavro::app {

class MicroLabel;
class WrapText;

// The identity of one cell of the people table.
struct PersonField {
  qsizetype row = 0;  // the person's position, from 0
  bool tag = false;   // the tag column, else the name column

  bool operator==(const PersonField&) const = default;
};

// Combines the row, then the column.
size_t qHash(const PersonField& field, size_t seed = 0) noexcept;

// The table's shared focus value: the cell that holds keyboard focus. Cells
// write it when they take focus and take focus when it names them.
class CellFocus : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  const std::optional<PersonField>& value() const { return value_; }
  // Emits changed() only for a new value.
  void setValue(std::optional<PersonField> value);

 Q_SIGNALS:
  void changed();

 private:
  std::optional<PersonField> value_;
};

// A cell's text as the draft holds it.
struct CellBinding {
  // The value in the current draft.
  std::function<QString()> get;
  // One edit of the draft with the text as typed.
  std::function<void(const QString&)> set;
  // What the draft keeps of a typed text (a tag is trimmed); empty: all of it.
  std::function<QString(const QString&)> stored;
};

class GutterSection : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kGutterWidth = 150;

  // Takes `content` as its child.
  GutterSection(const QString& title, const QString& note, std::optional<SettingScope> scope,
                QWidget* content, QWidget* parent = nullptr);

  MicroLabel* titleView() const { return title_; }
  WrapText* noteView() const { return note_; }
  // None without a scope.
  ScopeBadge* scopeBadge() const { return scope_; }
  QWidget* gutter() const { return gutter_; }
  QWidget* content() const { return content_; }

 private:
  QWidget* gutter_;
  MicroLabel* title_;
  WrapText* note_;
  ScopeBadge* scope_ = nullptr;
  QWidget* content_;
};

class InlineSection : public QWidget {
  Q_OBJECT

 public:
  // Takes `content` as its child.
  InlineSection(const QString& title, const QString& note, int spacing, QWidget* content,
                QWidget* parent = nullptr);

  MicroLabel* titleView() const { return title_; }
  WrapText* noteView() const { return note_; }
  QWidget* content() const { return content_; }

 private:
  MicroLabel* title_;
  WrapText* note_;
  QWidget* content_;
};

class TableBox : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal kRadius = 7;

  explicit TableBox(QWidget* parent = nullptr, qreal radius = kRadius);

  qreal radius() const { return radius_; }

  // Where the rows go, top to bottom.
  QVBoxLayout* rows() const { return rows_; }
  // Takes `row` out at once and deletes it later: it may hold the control
  // being clicked now.
  void dropRow(QWidget* row);

  // Fills `row` (a widget inside a TableBox) with `colour`, clipped to the
  // box's rounded corners: a row's own background.
  static void fillRow(QPainter& painter, const QWidget* row, const QColor& colour);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  qreal radius_;
  QVBoxLayout* rows_;
  QWidget* border_;
};

class CompactButton : public QAbstractButton {
  Q_OBJECT

 public:
  CompactButton(const QString& mark, const QString& help, QWidget* parent = nullptr);

  QColor markColour() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
};

class CellField : public QLineEdit {
  Q_OBJECT

 public:
  static constexpr int kOutset = 5;

  CellField(const QString& prompt, bool mono, CellFocus* focus, PersonField id, CellBinding binding,
            QWidget* parent = nullptr);

  PersonField id() const { return id_; }
  bool isHovering() const { return hovering_; }
  // Whether the table's focus value names this cell.
  bool holdsFocusValue() const;
  // The fill (transparent when none) and border (transparent when none).
  QColor fillColour() const;
  QColor borderColour() const;

  // Shows the draft's `value`, unless this cell has focus and its text is
  // what is being typed towards it (a tag keeps its spaces until focus goes).
  void showDraftValue(const QString& value);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void followFocusValue();

  CellFocus* focus_;
  PersonField id_;
  CellBinding binding_;
  bool hovering_ = false;
};

class RemoveMark : public QAbstractButton {
  Q_OBJECT

 public:
  explicit RemoveMark(const QString& help = {}, QWidget* parent = nullptr);

  // Tooltip and accessible name.
  void setHelp(const QString& help);
  bool isHovering() const { return hovering_; }
  QColor markColour() const;
  // The glyph's bounds, which take clicks.
  QRect markRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool hovering_ = false;
};

}  // namespace tavro::app
