// Notices and blocks that set text apart. Blocks fill the offered width and
// take the height their wrapped text needs; selectable texts keep their own
// selection, so a label above them never joins it.
//
//   DeclinedNotice  a 2-px bar (tint, else `ochre`) down the leading edge;
//                   the caller's content 11 beside it, stacked 7 apart
//   RuledNote       on `wash` (else `sunk`; trailing corners radius 8) a 2-px
//                   bar and a 6-px dot (tint, else `accent`), then the
//                   optional heading (sans 12 semibold `ink`) and, 3 below,
//                   the text (sans 11 `ink2`, line spacing 3, at most
//                   `width` wide); the text starts beside the dot without
//                   a heading
//   StateHeading    a dot `dot` across and a micro label at `size`, 8 apart,
//                   both in the tint
//   SheetTitle      title (sans 15 semibold, tracking -0.15, `ink`) and, 4
//                   below, the optional detail (sans 11 `ink2`, line spacing 1.5)
//   WellBlock       the caller's content, stacked 5 apart, padded 11, on the
//                   tint (else `sunk`), radius 6
//   WillRunBlock    a WellBlock holding a micro label (size 8) and the command
//                   (mono 10, line spacing 2, `ink`, selectable)
//   PointerNote     an `accent` dot (6) and the text (sans 11 `ink2`, line
//                   spacing 2) 8 apart, padded 11 × 10, on `accentTint`, radius 6
//   ProblemBlock    a micro label (8.5, tint else `ochre`) and, 7 below, the
//                   detail (mono 11, line spacing 2, `ink`, selectable),
//                   padded 14 × 12, on `wash` (else `ochreTint`), radius 8
//   EnumeratedRow   on the first baseline: the number (mono 10 `ink3`) in a
//                   16-px box, 10 apart the text (mono 11 `ink`, selectable,
//                   filling), 10 apart the note (sans 10.5 `ink3`); 6 above
//                   and below, a `rule2` hairline along the top
#pragma once

#include <QVBoxLayout>
#include <optional>

#include "ui/design/labels.hpp"
#include "ui/design/painted.hpp"
#include "ui/design/tint.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app {

// A block holding the caller's widgets in a column, painted with a tint.
class ContentBlock : public QWidget {
  Q_OBJECT

 public:
  void setTint(std::optional<Tint> tint);
  void addWidget(QWidget* content);
  QVBoxLayout* contentLayout() const { return content_; }

 protected:
  ContentBlock(std::optional<Tint> tint, const QMargins& margins, int spacing, QWidget* parent);
  // The tint in this block's palette, else the palette's `fallback`.
  QColor tint(Tint::Role fallback) const;

 private:
  std::optional<Tint> tint_;
  QVBoxLayout* content_;
};

class DeclinedNotice : public ContentBlock {
  Q_OBJECT

 public:
  explicit DeclinedNotice(std::optional<Tint> tint = {}, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class RuledNote : public QWidget {
  Q_OBJECT

 public:
  explicit RuledNote(const QString& text = {}, qreal width = 484, const std::optional<QString>& heading = {},
                     QWidget* parent = nullptr);
  void setText(const QString& text);
  void setHeading(const std::optional<QString>& heading);
  void setWidth(qreal width);
  void setTint(std::optional<Tint> tint);
  void setWash(std::optional<Tint> wash);
  WrapText* headingView() const { return heading_; }
  WrapText* textView() const { return text_; }
  // The dot's frame.
  static QRectF dotRect();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<Tint> tint_, wash_;
  WrapText* heading_;
  WrapText* text_;
};

struct StateHeadingLook {
  QString text;
  Tint tint = &TavroPalette::ink3;
  qreal dot = 6;
  qreal size = 9;
};

class StateHeading : public Painted<StateHeading, StateHeadingLook> {
 public:
  static QSizeF measure(const StateHeadingLook& look);
  static void paint(QPainter& painter, const QRectF& rect, const StateHeadingLook& look, const TavroPalette& palette);
  static QString spoken(const StateHeadingLook& look) { return look.text; }

  explicit StateHeading(const StateHeadingLook& look = {}, QWidget* parent = nullptr) : Painted(look, parent) {}
  void setText(const QString& text) { edit([&](StateHeadingLook& l) { l.text = text; }); }
  void setTint(Tint tint) { edit([&](StateHeadingLook& l) { l.tint = tint; }); }
  void setDot(qreal dot) { edit([&](StateHeadingLook& l) { l.dot = dot; }); }
  void setSize(qreal size) { edit([&](StateHeadingLook& l) { l.size = size; }); }
};

class SheetTitle : public QWidget {
  Q_OBJECT

 public:
  explicit SheetTitle(const QString& title = {}, const std::optional<QString>& detail = {},
                      QWidget* parent = nullptr);
  void setTitle(const QString& title);
  void setDetail(const std::optional<QString>& detail);
  WrapText* titleView() const { return title_; }
  WrapText* detailView() const { return detail_; }

 private:
  WrapText* title_;
  WrapText* detail_;
};

class WellBlock : public ContentBlock {
  Q_OBJECT

 public:
  explicit WellBlock(std::optional<Tint> tint = {}, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class WillRunBlock : public WellBlock {
  Q_OBJECT

 public:
  explicit WillRunBlock(const QString& command = {}, const QString& label = {}, QWidget* parent = nullptr);
  void setCommand(const QString& command);
  void setLabel(const QString& label);
  MicroLabel* labelView() const { return label_; }
  WrapText* commandView() const { return command_; }

 private:
  MicroLabel* label_;
  WrapText* command_;
};

class PointerNote : public QWidget {
  Q_OBJECT

 public:
  explicit PointerNote(const QString& text = {}, QWidget* parent = nullptr);
  void setText(const QString& text);
  WrapText* textView() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  WrapText* text_;
};

class ProblemBlock : public QWidget {
  Q_OBJECT

 public:
  explicit ProblemBlock(const QString& label = {}, const QString& detail = {}, std::optional<Tint> tint = {},
                        std::optional<Tint> wash = {}, QWidget* parent = nullptr);
  void setLabel(const QString& label);
  void setDetail(const QString& detail);
  void setTint(std::optional<Tint> tint);
  void setWash(std::optional<Tint> wash);
  MicroLabel* labelView() const { return label_; }
  WrapText* detailView() const { return detail_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<Tint> wash_;
  MicroLabel* label_;
  WrapText* detail_;
};

class EnumeratedRow : public QWidget {
  Q_OBJECT

 public:
  explicit EnumeratedRow(qint64 number = 1, const QString& text = {}, const QString& note = {},
                         QWidget* parent = nullptr);
  void setNumber(qint64 number);
  void setText(const QString& text);
  void setNote(const QString& note);
  WrapText* numberView() const { return number_; }
  WrapText* textView() const { return text_; }
  WrapText* noteView() const { return note_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  WrapText* number_;
  WrapText* text_;
  WrapText* note_;
};

}  // namespace tavro::app
