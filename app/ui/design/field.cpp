#include "ui/design/field.hpp"

#include <QEvent>
#include <QPainter>
#include <cmath>

#include "ui/design/fonts.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

namespace {

constexpr qreal kRadius = 6;
constexpr int kPadX = 8, kPadY = 5;
// QLineEdit keeps 2 px of its own between its margins and the text.
constexpr int kInnerX = 2;

}  // namespace

TavroField::TavroField(bool mono, std::optional<Tint> background, QWidget* parent)
    : QLineEdit(parent), background_(background) {
  setFrame(false);
  setTextMargins(kPadX - kInnerX, kPadY, kPadX - kInnerX, kPadY);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  setMono(mono);
  // The fill is ours; text and placeholder come from the root's palette
  // (Text is ink, PlaceholderText ink3), so they follow its theme.
  QPalette q = palette();
  q.setColor(QPalette::Base, Qt::transparent);
  setPalette(q);
}

void TavroField::setMono(bool mono) {
  mono_ = mono;
  setFont(mono ? TavroFonts::monoFont(11.5) : TavroFonts::sansFont(11.5));
}

void TavroField::setBackground(std::optional<Tint> background) {
  background_ = background;
  update();
}

QColor TavroField::backgroundColour() const { return tintOr(background_, &TavroPalette::surf, Theme::of(this)); }

QSize TavroField::sizeHint() const {
  const QSize base = QLineEdit::sizeHint();
  const qreal line = oneLine(QStringLiteral("Xg"), font()).size().height();
  return {base.width(), int(std::ceil(std::max<qreal>(line, fontMetrics().height()))) + 2 * kPadY};
}

QSize TavroField::minimumSizeHint() const { return {QLineEdit::minimumSizeHint().width(), sizeHint().height()}; }

void TavroField::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    const QRectF shape(rect());
    paint::fill(painter, paint::rounded(shape, paint::Corners::all(kRadius)), backgroundColour());
    paint::strokeInside(painter, shape, paint::Corners::all(kRadius), 1, Theme::of(this).edge);
  }
  QLineEdit::paintEvent(event);
}

}  // namespace tavro::app
