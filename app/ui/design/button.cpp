/*
 * Sizes, paints and hit-tests a push button whose look follows from its kind, tint, font and
 * enabled or pressed state. Setters store a value and ask for a repaint, and for a new layout too
 * where the size depends on that value. The size hint, the painting, the cut label and a link's
 * click area measure the text with the same font and mnemonic stripping, so they agree with one
 * another. The button keeps no measurements: they are worked out from the current state on demand.
 */
#include "ui/design/button.hpp"

#include <QHelpEvent>
#include <QToolTip>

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

// The text as shown: "&" marks a mnemonic, "&&" is a literal "&".
QString withoutMnemonics(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Skips the "&" and copies whatever follows unexamined, so "&Save" gives "Save" and "A && B"
    // gives "A & B". A single "&" at the very end has nothing to mark and stays.
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    out.append(text[i]);
  }
  return out;
}

}  // namespace

qreal TavroButton::opacity(Kind kind, bool enabled, bool pressed) {
  // Tested before the pressed state, so a disabled button is 0.4 whether or not it is down.
  if (!enabled) return 0.4;
  if (!pressed) return 1;
  switch (kind) {
    // No dimming here: a pressed secondary button shows it through the `sunk` fill from
    // fillColour().
    case Kind::secondary: return 1;
    case Kind::link: return 0.6;
    case Kind::primary:
    case Kind::ink: break;
  }
  return 0.82;
}

TavroButton::TavroButton(const QString& text, Kind kind, QWidget* parent) : QPushButton(text, parent), kind_(kind) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TavroButton::changed() {
  updateGeometry();
  update();
}

void TavroButton::setKind(Kind kind) {
  kind_ = kind;
  changed();
}

void TavroButton::setQuiet(bool quiet) {
  quiet_ = quiet;
  update();
}

void TavroButton::setTint(std::optional<Tint> tint) {
  tint_ = tint;
  update();
}

void TavroButton::setLinkSize(qreal size) {
  linkSize_ = size;
  changed();
}

QFont TavroButton::labelFont() const {
  // Qt sets this attribute when the widget is given a font of its own; from then on linkSize_ has
  // no effect on the label.
  if (testAttribute(Qt::WA_SetFont)) return font();
  switch (kind_) {
    case Kind::primary: return TavroFonts::sansFont(11.5, QFont::DemiBold);
    case Kind::secondary: return TavroFonts::sansFont(11.5, QFont::Medium);
    case Kind::link: return TavroFonts::sansFont(linkSize_, QFont::Medium);
    case Kind::ink: break;
  }
  return TavroFonts::sansFont(12, QFont::DemiBold);
}

QSizeF TavroButton::padding() const {
  switch (kind_) {
    case Kind::secondary: return {11, 5};
    case Kind::link: return {0, 0};
    case Kind::primary:
    case Kind::ink: break;
  }
  return {14, 6};
}

qreal TavroButton::currentOpacity() const { return opacity(kind_, isEnabled(), isDown()); }

QColor TavroButton::textColour() const {
  const TavroPalette p = Theme::of(this);
  switch (kind_) {
    case Kind::primary: return p.onAccent;
    case Kind::secondary: return tintOr(tint_, quiet_ ? &TavroPalette::ink2 : &TavroPalette::ink, p);
    case Kind::link: return tintOr(tint_, &TavroPalette::accent, p);
    case Kind::ink: break;
  }
  return p.paper;
}

QColor TavroButton::fillColour() const {
  const TavroPalette p = Theme::of(this);
  switch (kind_) {
    case Kind::primary: return p.accent;
    case Kind::secondary: return isDown() ? p.sunk : QColor(Qt::transparent);
    case Kind::link: return Qt::transparent;
    case Kind::ink: break;
  }
  return p.ink;
}

QColor TavroButton::borderColour() const {
  if (kind_ != Kind::secondary) return Qt::transparent;
  return tintOr(tint_, &TavroPalette::rule, Theme::of(this));
}

QSize TavroButton::sizeHint() const {
  const QSizeF label = oneLine(withoutMnemonics(text()), labelFont()).size();
  const QSizeF pad = padding();
  // Rounded up so that the label fits at its natural size: a primary label 40.3 wide needs 68.3
  // and gets 69, which leaves shownLabel() 41 of room.
  return {int(std::ceil(label.width() + 2 * pad.width())), int(std::ceil(label.height() + 2 * pad.height()))};
}

QSize TavroButton::minimumSizeHint() const { return sizeHint(); }

QRect TavroButton::labelRect() const {
  // Measures the whole label, not the cut one, so the rectangle can stick out of a narrow button:
  // a label 50 wide in a width of 40 starts at x = -5.
  const QSizeF label = oneLine(withoutMnemonics(text()), labelFont()).size();
  const QSize size(int(std::ceil(label.width())), int(std::ceil(label.height())));
  return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

qreal TavroButton::labelBaseline() const {
  const TextBlock label = oneLine(withoutMnemonics(text()), labelFont());
  // Uses the hinted height rather than height(), so the result does not move when a layout makes
  // the button taller.
  return (sizeHint().height() - label.size().height()) / 2 + label.firstBaseline();
}

void TavroButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Set before any drawing, so fill, border and label fade alike.
  painter.setOpacity(currentOpacity());
  const QRectF shape(rect());
  paint::fill(painter, paint::rounded(shape, paint::Corners::all(kRadius)), fillColour());
  paint::strokeInside(painter, shape, paint::Corners::all(kRadius), 1, borderColour());
  const TextBlock label = oneLine(shownLabel(), labelFont());
  const QPointF at((width() - label.size().width()) / 2, (height() - label.size().height()) / 2);
  label.draw(painter, at, textColour());
}

QString TavroButton::shownLabel() const {
  // A button given less than its width cuts its label at the end, never at
  // both: the whole label is its tooltip and its accessible name.
  const QString whole = withoutMnemonics(text());
  const qreal room = width() - 2 * padding().width();
  if (oneLine(whole, labelFont()).size().width() <= room) return whole;
  // The room is negative when the button is narrower than its padding, hence the floor of 0.
  return elidedLine(whole, labelFont(), std::max<qreal>(room, 0), Qt::ElideRight);
}

bool TavroButton::event(QEvent* event) {
  // A tooltip set by the caller wins; otherwise the whole label is shown, but only while it is
  // cut. Returning true ends the handling here.
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    const QString whole = withoutMnemonics(text());
    if (shownLabel() != whole) {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), whole, this);
      return true;
    }
  }
  return QPushButton::event(event);
}

bool TavroButton::hitButton(const QPoint& pos) const {
  if (kind_ == Kind::link) return labelRect().contains(pos);
  return paint::hits(paint::rounded(QRectF(rect()), paint::Corners::all(kRadius)), pos);
}

void TavroButton::changeEvent(QEvent* event) {
  // Another font changes the label's measured size, so the layout has to ask for the hint again.
  if (event->type() == QEvent::FontChange) changed();
  QPushButton::changeEvent(event);
}

}  // namespace tavro::app
