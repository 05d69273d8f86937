// The widget side of a small painted component. The component itself is a
// look record with two static functions, so a list delegate can draw it
// exactly as the widget does:
//
//   static QSizeF measure(const Look&);
//   static void paint(QPainter&, const QRectF&, const Look&, const TavroPalette&);
//   static QString spoken(const Look&);   // its accessible name
//
// The widget holds the look, takes its measured size (Fixed policy) and
// paints with the palette of the window root it sits in.
#pragma once

#include <QPainter>
#include <QWidget>
#include <cmath>

#include "ui/design/accessible.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

template <class Component, class Look>
class Painted : public QWidget {
 public:
  const Look& look() const { return look_; }
  void setLook(const Look& look) {
    look_ = look;
    refresh();
  }

  QSize sizeHint() const override {
    const QSizeF s = Component::measure(look_);
    return {int(std::ceil(s.width() - 0.001)), int(std::ceil(s.height() - 0.001))};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  Painted(const Look& look, QWidget* parent) : QWidget(parent), look_(look) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleRole(this, QAccessible::StaticText);
    refresh();
  }

  // Changes the look in place: edit([&](Look& l) { l.text = text; }).
  template <class Edit>
  void edit(Edit&& change) {
    change(look_);
    refresh();
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    Component::paint(painter, QRectF(rect()), look_, Theme::of(this));
  }

 private:
  void refresh() {
    setAccessibleName(Component::spoken(look_));
    updateGeometry();
    update();
  }

  Look look_;
};

}  // namespace tavro::app
