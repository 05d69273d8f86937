/*
 * Measures and paints two kinds of one-line chip from a look and a palette passed in, keeping no
 * state here. For each kind, measuring and painting take the font from the same helper, so text
 * centred in a rectangle of the measured size gets exactly the intended padding.
 */
#include "ui/design/chips.hpp"

#include "ui/design/fonts.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/text_block.hpp"

namespace tavro::app {

namespace {

QFont chipFont(const ChipLook& look) {
  return look.mono ? TavroFonts::monoFont(look.size) : TavroFonts::sansFont(look.size, QFont::Medium);
}

QFont tagFont() { return TavroFonts::monoFont(10); }

// The text's top left when `block` is centred in `rect`.
QPointF centred(const TextBlock& block, const QRectF& rect) {
  // In a larger rectangle the spare space is split evenly; in a smaller one the offset turns
  // negative and the text overhangs both sides alike.
  return {rect.left() + (rect.width() - block.size().width()) / 2,
          rect.top() + (rect.height() - block.size().height()) / 2};
}

}  // namespace

QSizeF Chip::measure(const ChipLook& look) {
  // Padding for both sides together: text 30 wide gives a chip 46 wide, with 8 left on each side.
  return oneLine(look.text, chipFont(look)).size() + QSizeF(16, 4);
}

void Chip::paint(QPainter& painter, const QRectF& rect, const ChipLook& look, const TavroPalette& palette) {
  QColor text = palette.ink2;
  if (look.filled) {
    text = look.filled->text.in(palette);
    paint::fill(painter, paint::capsule(rect), look.filled->fill.in(palette));
  } else {
    paint::strokeCapsuleInside(painter, rect, 1, palette.rule);
  }
  const TextBlock block = oneLine(look.text, chipFont(look));
  block.draw(painter, centred(block, rect), text);
}

QSizeF TagChip::measure(const TagChipLook& look) { return oneLine(look.text, tagFont()).size() + QSizeF(14, 4); }

std::pair<QColor, QColor> TagChip::colours(const TagChipLook& look, const TavroPalette& palette) {
  if (!look.washed) return {palette.ink2, Qt::transparent};
  const QColor colour = tintOr(look.tint, &TavroPalette::accent, palette);
  // The fill derives from the text colour, so one tint sets both.
  return {colour, faded(colour, 0.14)};
}

void TagChip::paint(QPainter& painter, const QRectF& rect, const TagChipLook& look, const TavroPalette& palette) {
  const auto [text, fill] = colours(look, palette);
  if (look.washed) {
    paint::fill(painter, paint::rounded(rect, paint::Corners::all(4)), fill);
  } else {
    paint::strokeInside(painter, rect, paint::Corners::all(4), 1, palette.rule);
  }
  const TextBlock block = oneLine(look.text, tagFont());
  block.draw(painter, centred(block, rect), text);
}

}  // namespace tavro::app
