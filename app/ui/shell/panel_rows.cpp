/*
 * Paints the tray panel's count rows and footer buttons by hand and keeps a document count in step
 * with its source. The setters store a value and then either repaint or, where the size may
 * change, also have the layout ask for a new size. Size hints and painting measure text with the
 * same fonts and gaps, so the two have to be changed together. Colours are looked up from the
 * theme at paint time rather than stored. The document count instead listens to a VaultFacts
 * object and hides itself while there is no number to show.
 */
#include "ui/shell/panel_rows.hpp"

#include <cmath>

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/shell/panel_content.hpp"
#include "core/shell/panel_texts.hpp"
#include "core/vaults/vault_facts.hpp"
#include "ui/design/accessible.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

namespace {

constexpr qreal kDot = 5;
constexpr qreal kGap = 10;
constexpr qreal kValueWidth = 38;
constexpr QMarginsF kRowPadding{8, 9, 8, 9};

QFont labelFont() { return TavroFonts::sansFont(12.5); }
QFont subFont() { return TavroFonts::sansFont(10); }
QFont valueFont() { return TavroFonts::monoFont(14, QFont::Medium); }

}  // namespace

// Other reasons, such as a mouse click, a window coming to the front or a plain setFocus() from
// code, count as no keyboard focus.
bool isKeyboardFocus(const QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

// --- PanelRow ---------------------------------------------------------------------

PanelRow::PanelRow(Tint dot, const QString& label, QWidget* parent)
    : QAbstractButton(parent), dot_(dot), label_(label) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setClickable(false);
  changed();
}

// The dot has a fixed size, so a repaint is enough; the text setters go through changed() because
// they can alter the width.
void PanelRow::setDot(Tint dot) {
  dot_ = dot;
  update();
}

void PanelRow::setLabel(const QString& label) {
  if (label_ == label) return;
  label_ = label;
  changed();
}

void PanelRow::setSub(const QString& sub) {
  if (sub_ == sub) return;
  sub_ = sub;
  changed();
}

// No value and 0 compare as different, so a count going from unknown to zero does update the row.
void PanelRow::setValue(std::optional<qint64> value) {
  if (value_ == value) return;
  value_ = value;
  changed();
}

void PanelRow::setTint(Tint tint) {
  tint_ = tint;
  update();
}

void PanelRow::setClickable(bool clickable) {
  // A count row is no control: clicks pass and the keyboard skips it.
  setAttribute(Qt::WA_TransparentForMouseEvents, !clickable);
  // Qt::TabFocus leaves out focus by click, so pressing the row does not move the focus to it.
  setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
  setAccessibleRole(this, clickable ? QAccessible::Button : QAccessible::StaticText);
}

QString PanelRow::valueText() const { return PanelContent::rowValue(value_); }

QColor PanelRow::dotColour() const { return dot_.in(Theme::of(this)); }

QColor PanelRow::valueColour() const { return tint_.in(Theme::of(this)); }

// Keeps the button text, the accessible name and the size hint in line with the fields. A setter
// that changes a shown text has to end here, or the layout keeps the old width.
void PanelRow::changed() {
  setText(label_);
  setAccessibleName(label_ + QStringLiteral(", ") + sub_ + QStringLiteral(", ") + valueText());
  updateGeometry();
  update();
}

// Adds up the same pieces paintEvent() places. With a label 60 wide, a sub-label of 30 and a value
// of 20, the width is 8 + 5 + 10 + 60 + 10 + 30 + 10 + 38 + 8 = 179, since the value takes up at
// least 38.
QSize PanelRow::sizeHint() const {
  const qreal label = oneLine(label_, labelFont()).size().width();
  const qreal sub = oneLine(sub_, subFont()).size().width();
  const QSizeF value = oneLine(valueText(), valueFont()).size();
  const qreal height = std::max({value.height(), oneLine(label_, labelFont()).size().height(), kDot});
  const qreal width = kRowPadding.left() + kDot + kGap + label + kGap + sub + kGap +
                      std::max(kValueWidth, value.width()) + kRowPadding.right();
  return {int(std::ceil(width)), int(std::ceil(height + kRowPadding.top() + kRowPadding.bottom()))};
}

// Zero width lets a layout make the row narrower than its texts, while the height is kept.
QSize PanelRow::minimumSizeHint() const { return {0, sizeHint().height()}; }

// The reason comes with this event alone, so it is remembered for paintEvent(), where hasFocus()
// tells nothing about how the focus arrived.
void PanelRow::focusInEvent(QFocusEvent* event) {
  keyboardFocus_ = isKeyboardFocus(event);
  QAbstractButton::focusInEvent(event);
}

void PanelRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const TavroPalette palette = Theme::of(this);
  if (hasFocus() && keyboardFocus_) {
    paint::strokeInside(painter, QRectF(rect()), paint::Corners::all(6), 1, palette.accent);
  }
  // Set after the focus ring is drawn, so pressing dims the row's content but not the ring.
  if (isDown()) painter.setOpacity(0.6);
  const QRectF inner = QRectF(rect()).marginsRemoved(kRowPadding);
  const qreal middle = inner.center().y();
  // Gives the top left corner for a text centred on the row: with the middle at 17.5 and a text 15
  // high, y is 10.
  const auto centred = [middle](const TextBlock& text, qreal x) {
    return QPointF(x, middle - text.size().height() / 2);
  };

  StatusDot::paint(painter, QRectF(inner.left(), middle - kDot / 2, kDot, kDot), {dot_, kDot}, palette);
  const TextBlock label = oneLine(label_, labelFont());
  const qreal labelLeft = inner.left() + kDot + kGap;
  label.draw(painter, centred(label, labelLeft), palette.ink);

  const TextBlock value = oneLine(valueText(), valueFont());
  // The value ends at the right edge, and the sub-label stops short of a frame at least 38 wide.
  // With the inner right edge at 200 and a value 20 wide, the value starts at 180 and the
  // sub-label ends at 152. Sub-labels of rows of equal width therefore line up until a value
  // outgrows 38.
  const qreal valueFrame = std::max(kValueWidth, value.size().width());
  value.draw(painter, centred(value, inner.right() - value.size().width()), tint_.in(palette));
  const TextBlock sub = oneLine(sub_, subFont());
  sub.draw(painter, centred(sub, inner.right() - valueFrame - kGap - sub.size().width()), palette.ink3);
}

// --- FooterAction -----------------------------------------------------------------

namespace {

constexpr qreal kSymbolGap = 4;

// Where a point at `degrees` (counter-clockwise from three o'clock) lies on
// a circle, in screen coordinates.
QPointF onCircle(const QPointF& centre, qreal radius, qreal degrees) {
  const qreal r = qDegreesToRadians(degrees);
  // Screen y grows downwards, hence the minus: 90 degrees gives a point straight above the centre.
  return centre + QPointF(radius * std::cos(r), -radius * std::sin(r));
}

}  // namespace

FooterAction::FooterAction(const QString& symbol, const QString& title, QWidget* parent)
    : QPushButton(title, parent), symbol_(symbol) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FooterAction::setTint(Tint tint) {
  tint_ = tint;
  update();
}

void FooterAction::setSize(qreal size) {
  size_ = size;
  updateGeometry();
  update();
}

QFont FooterAction::titleFont() const { return TavroFonts::sansFont(size_, QFont::Medium); }

// The symbol is set at 10.5 whatever the title's size.
qreal FooterAction::symbolSize() const { return 10.5; }

QColor FooterAction::textColour() const { return tint_.in(Theme::of(this)); }

QSize FooterAction::sizeHint() const {
  const QSizeF title = oneLine(text(), titleFont()).size();
  return {int(std::ceil(symbolSize() + kSymbolGap + title.width())),
          int(std::ceil(std::max(symbolSize(), title.height())))};
}

// All measures are shares of the shorter side, so the symbol scales with the rectangle and stays
// centred in it. An unknown symbol paints nothing. The painter's state is saved and restored, so
// the caller's pen and brush survive.
void FooterAction::paintSymbol(QPainter& painter, const QRectF& rect, const QString& symbol,
                               const QColor& colour) {
  const qreal s = std::min(rect.width(), rect.height());
  const QPointF c = rect.center();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour, s * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  if (symbol == panel_texts::kRefreshSymbol) {
    // An open circle running clockwise into an arrowhead at its upper right.
    const qreal r = s * 0.38;
    const QRectF circle(c.x() - r, c.y() - r, 2 * r, 2 * r);
    constexpr qreal kHead = 62;
    // Qt counts positive angles counter-clockwise: the arc runs from 62 over 292 degrees to 354,
    // leaving a gap of 68. The arrowhead sits at the 62 end and points clockwise into that gap.
    QPainterPath arc;
    arc.arcMoveTo(circle, kHead);
    arc.arcTo(circle, kHead, 292);
    painter.drawPath(arc);
    const QPointF tip = onCircle(c, r, kHead);
    const qreal a = qDegreesToRadians(kHead);
    const QPointF along(std::sin(a), std::cos(a));  // clockwise on screen
    const QPointF across(-along.y(), along.x());
    const qreal h = s * 0.3;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The head reaches 0.75 h ahead of the arc's end and 0.25 h behind it, so it covers the line's
    // round cap.
    painter.drawPolygon(QPolygonF{tip + along * h * 0.75, tip - along * h * 0.25 + across * h * 0.62,
                                  tip - along * h * 0.25 - across * h * 0.62});
  } else if (symbol == panel_texts::kSettingsSymbol) {
    // Eight square teeth round a ring, and the hub.
    constexpr int kTeeth = 8;
    const qreal outer = s * 0.47, inner = s * 0.34;
    QPolygonF gear;
    for (int t = 0; t < kTeeth; ++t) {
      const qreal at = t * 360.0 / kTeeth;
      // A quarter of the 45 degrees each tooth gets, 11.25. The first tooth goes from -22.5 on the
      // inner circle to -9 and 9 on the outer one and back in at 22.5, which is where the second
      // begins, so the outline has no breaks.
      const qreal half = 360.0 / kTeeth / 4;
      gear << onCircle(c, inner, at - 2 * half) << onCircle(c, outer, at - half * 0.8)
           << onCircle(c, outer, at + half * 0.8) << onCircle(c, inner, at + 2 * half);
    }
    painter.drawPolygon(gear);
    const qreal hub = s * 0.13;
    painter.drawEllipse(c, hub, hub);
  } else if (symbol == panel_texts::kQuitSymbol) {
    // A circle open at the top, and a stroke down into the opening.
    const qreal r = s * 0.38;
    const QRectF circle(c.x() - r, c.y() - r, 2 * r, 2 * r);
    QPainterPath arc;
    // From 125 over 290 degrees the arc ends at 415, that is 55, leaving an opening of 70 degrees
    // centred on the top, where the stroke comes down.
    arc.arcMoveTo(circle, 125);
    arc.arcTo(circle, 125, 290);
    painter.drawPath(arc);
    painter.drawLine(QPointF(c.x(), c.y() - s * 0.48), QPointF(c.x(), c.y() - s * 0.05));
  }
  painter.restore();
}

// QPushButton's own painting is not called, so no native frame appears; the disabled and pressed
// looks come from the opacity alone.
void FooterAction::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setOpacity(TavroButton::opacity(TavroButton::Kind::link, isEnabled(), isDown()));
  const QColor colour = textColour();
  const qreal symbol = symbolSize();
  paintSymbol(painter, QRectF(0, (height() - symbol) / 2, symbol, symbol), symbol_, colour);
  const TextBlock title = oneLine(text(), titleFont());
  title.draw(painter, {symbol + kSymbolGap, (height() - title.size().height()) / 2}, colour);
}

// --- DocumentCount ----------------------------------------------------------------

DocumentCount::DocumentCount(VaultFacts* facts, QWidget* parent)
    : WrapText(QString(), TavroFonts::monoFont(9.5), &TavroPalette::ink3, parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  setFacts(facts);
}

void DocumentCount::setFacts(VaultFacts* facts) {
  // A null argument is let through even when nothing was followed: the constructor relies on it to
  // hide an empty count. It also clears a leftover number after the facts were deleted, when the
  // QPointer is already null.
  if (facts_ == facts && facts) return;
  // Drops the old connection first, or the former facts would go on triggering refreshes here.
  if (facts_) facts_->disconnect(this);
  facts_ = facts;
  if (facts_) connect(facts_, &VaultFacts::documentsChanged, this, &DocumentCount::refresh);
  refresh();
}

void DocumentCount::refresh() {
  const std::optional<QString> text =
      facts_ ? PanelContent::documentCount(facts_->documents()) : std::nullopt;
  setText(text.value_or(QString()));
  // A count without a parent yet is not a window of its own.
  if (!text || !isWindow()) setHidden(!text);
}

bool DocumentCount::event(QEvent* event) {
  // While the label has no parent, refresh() will hide it but not show it. Gaining a parent is the
  // moment to catch up, since the facts may not signal again.
  if (event->type() == QEvent::ParentChange) refresh();
  return WrapText::event(event);
}

}  // namespace tavro::app
