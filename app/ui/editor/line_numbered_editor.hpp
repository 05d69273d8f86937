// LineNumberedEditor: a plain-text editor for multi-line text with a gutter
// of line numbers, in the mono font at 11 on `surf` with `ink` text and an
// `accent` caret, insets 6 × 7. The gutter (LineNumberRuler, 32 px on
// `sunk`) numbers each block once, on its first line, right-aligned 8 px
// inside its edge in `ink3`; only the blocks on screen are numbered, and a
// wider number is cut at the gutter's left edge.
//
// The caller owns the text: every edit by a person is reported through
// textEdited() with the whole text, and setText() replaces the text only when
// it differs from what is shown, so caret and undo survive the round trip.
// The text is read raw (NBSP and U+2028 kept), each paragraph break as "\n".
// Colours and font follow the theme root the editor sits in.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPlainTextEdit>
#include <QRectF>
#include <QTimer>

namespace tavro::app {

class LineNumberedEditor;

class LineNumberRuler : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kThickness = 32;

  explicit LineNumberRuler(LineNumberedEditor* editor);

  const QFont& numberFont() const { return font_; }
  const QColor& numberColour() const { return numberColour_; }
  const QColor& gutterColour() const { return gutterColour_; }
  void apply(const QFont& font, const QColor& numbers, const QColor& gutter);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LineNumberedEditor* editor_;
  QFont font_;
  QColor numberColour_;
  QColor gutterColour_;
};

class LineNumberedEditor : public QPlainTextEdit {
  Q_OBJECT

 public:
  // One number as drawn: its label's frame in the ruler's coordinates.
  struct Number {
    int number = 0;
    QRectF frame;
  };

  explicit LineNumberedEditor(QWidget* parent = nullptr);

  // The text as shown: raw, each paragraph break as "\n".
  QString text() const;
  // Replaces the whole text (caret and undo reset) unless it shows as the
  // text already there.
  void setText(const QString& text);

  LineNumberRuler* ruler() const { return ruler_; }
  // The numbers of the blocks on screen, top to bottom; the first may stand
  // above the top edge when its block starts there.
  QList<Number> visibleNumbers() const;

  QColor caretColour() const { return caretColour_; }
  // Whether the caret is drawn now (it blinks while the editor has focus).
  bool isCaretShown() const;

 Q_SIGNALS:
  // After each edit of the text by a person (never after setText).
  void textEdited(const QString& text);

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Font and colours from the theme root.
  void apply();
  void restartCaret();
  void updateCaret();

  LineNumberRuler* ruler_;
  QColor caretColour_;
  QTimer blink_;
  bool caretOn_ = true;
  QRect painted_;  // the caret as last drawn
  bool setting_ = false;
  QString reported_;
};

}  // namespace tavro::app
