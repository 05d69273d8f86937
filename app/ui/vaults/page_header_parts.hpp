// Two small parts of a vault page's header.
//
//   StateBadge  sans 11.5 medium on a rounded rectangle (radius 6), padded
//               11 × 5: "In use" `green` on `greenTint`, "Unavailable"
//               `ink3` on `sunk`
//   TabPill     a tab's name (sans 11.5 medium) in a capsule padded 12 × 4:
//               selected `onAccent` on `accent`, else `ink2` text and a `rule`
//               outline; the whole capsule takes clicks
#pragma once

#include <QAbstractButton>

#include "ui/design/painted.hpp"
#include "ui/design/tint.hpp"

namespace tavro::app {

struct StateBadgeLook {
  QString text;
  Tint tint = &TavroPalette::green;
  Tint wash = &TavroPalette::greenTint;
};

class StateBadge : public Painted<StateBadge, StateBadgeLook> {
 public:
  static QSizeF measure(const StateBadgeLook& look);
  static void paint(QPainter& painter, const QRectF& rect, const StateBadgeLook& look,
                    const TavroPalette& palette);
  static QString spoken(const StateBadgeLook& look) { return look.text; }

  explicit StateBadge(const StateBadgeLook& look = {}, QWidget* parent = nullptr) : Painted(look, parent) {}
};

class TabPill : public QAbstractButton {
  Q_OBJECT

 public:
  explicit TabPill(const QString& label, QWidget* parent = nullptr);

  // Also what a screen reader is told: each pill is a tab of the page's tab
  // list, the one showing selected.
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 Q_SIGNALS:
  // Left or Right was pressed on it: the tab before (-1) or after (+1).
  void stepped(int by);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool selected_ = false;
  // Reached with the keyboard: only then is the focus ring drawn, so focus
  // that lands here when a button beside goes disabled looks like nothing.
  bool keyboardFocus_ = false;
};

}  // namespace tavro::app
