// WrapText: text that wraps to the width its layout gives it and reports the
// height it needs there (height-for-width), set through TextBlock so that
// fractional font sizes hold.
//
//   setFont            a role font (fonts.hpp), tracked() as needed
//   setTint            colour, a palette role by default `ink`
//   setLineSpacing     extra space between lines (the design's 1.5, 2, 3)
//   setMaximumTextWidth  lines at most this wide, at the leading edge of any
//                      wider space (0: none)
//   setMaximumLines    at most this many lines, the last cut with "…" (0: none)
//   setTextAlignment   each line left, right or centred
//   setSelectable      mouse and keyboard selection, Copy (keys and context
//                      menu), the X11 primary selection; each WrapText keeps
//                      its own selection, so a label beside it never joins it
//
// Its accessible name is its text.
#pragma once

#include <QWidget>

#include "ui/design/baseline_row.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/tint.hpp"

namespace tavro::app {

class WrapText : public QWidget, public Baselined {
  Q_OBJECT

 public:
  explicit WrapText(QWidget* parent = nullptr);
  WrapText(const QString& text, const QFont& font, Tint tint = &TavroPalette::ink, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(const QString& text);
  void setTint(Tint tint);
  // The tint in the palette this widget paints with.
  QColor shownColour() const;
  void setLineSpacing(qreal extra);
  void setMaximumTextWidth(qreal width);
  void setMaximumLines(int lines);
  void setTextAlignment(Qt::Alignment alignment);
  void setSelectable(bool on);
  bool isSelectable() const { return selectable_; }

  QString selectedText() const;
  void selectAll();
  void clearSelection();
  // Puts the selection on the clipboard (nothing when none).
  void copy() const;

  // The text as laid out for the current width.
  int lineCount() const;
  bool isCut() const;
  qreal firstBaseline() const override;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // The block for the current text and format, laid out for whatever width
  // it was last asked about.
  TextBlock& fresh() const;
  // The block laid out for a widget `width` wide.
  const TextBlock& block(int width) const;
  void changed();
  int positionAt(const QPoint& point) const;
  void select(int anchor, int cursor);

  QString text_;
  Tint tint_ = &TavroPalette::ink;
  qreal lineSpacing_ = 0;
  qreal maxWidth_ = 0;
  int maxLines_ = 0;
  Qt::Alignment alignment_ = Qt::AlignLeft;
  bool selectable_ = false;
  bool dragging_ = false;
  int anchor_ = 0;
  int cursor_ = 0;
  mutable TextBlock block_;
  mutable bool stale_ = true;
};

}  // namespace tavro::app
