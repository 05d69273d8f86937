/*
 * Holds the colour values and assembles them into palettes. tavroTheme() settles on light or dark,
 * then light() or dark() fills in the colour roles from fixed values, the accent and translucent
 * variants of base colours. The tints and rules carry an alpha, so what shows depends on the
 * ground beneath them. Density is only stored.
 */
#include "ui/design/palette.hpp"

namespace tavro::app {

namespace {

// fromRgb() ignores the top byte of the number, so six digits are enough and transparency comes
// from `alpha` alone.
QColor hex(QRgb rgb, qreal alpha = 1.0) {
  QColor c = QColor::fromRgb(rgb);
  c.setAlphaF(float(alpha));
  return c;
}

QColor withAlpha(QColor c, qreal alpha) {
  c.setAlphaF(float(alpha));
  return c;
}

}  // namespace

QColor lightValue(TavroAccent accent) {
  switch (accent) {
    case TavroAccent::teal: return hex(0x1F6F5C);
    case TavroAccent::terracotta: return hex(0xB0442A);
    // Indigo leaves the switch for the final return, which also gives a value outside the
    // enumerators a colour. Without a default label, compilers can warn about an accent added
    // later but not handled here.
    case TavroAccent::indigo: break;
  }
  return hex(0x3B3F8F);
}

QColor darkValue(TavroAccent accent) {
  switch (accent) {
    case TavroAccent::teal: return hex(0x4FBC9D);
    case TavroAccent::terracotta: return hex(0xE5836A);
    case TavroAccent::indigo: break;
  }
  return hex(0x7B81E8);
}

TavroPalette TavroPalette::light(TavroAccent accent, TavroDensity density) {
  const QColor ink = hex(0x1B1A18);
  const QColor ochre = hex(0x8A6A12), red = hex(0xA33228), green = hex(0x2F6B46);
  TavroPalette p;
  p.desk = hex(0xDDD7CB);
  p.paper = hex(0xF4F0E8);
  p.surf = hex(0xFBF9F4);
  p.sunk = hex(0xEEE9DF);
  p.ink = ink;
  p.ink2 = hex(0x5A554C);
  p.ink3 = hex(0x8D877C);
  p.rule = withAlpha(ink, 0.14);
  p.rule2 = withAlpha(ink, 0.07);
  p.edge = hex(0x78726A);
  p.accent = lightValue(accent);
  // Reads p.accent, so it must follow that assignment. Indigo gets a slightly fainter fill than
  // the other accents.
  p.accentTint = withAlpha(p.accent, accent == TavroAccent::indigo ? 0.11 : 0.12);
  p.onAccent = hex(0xFFFFFF);
  p.ochre = ochre;
  p.ochreTint = withAlpha(ochre, 0.12);
  p.red = red;
  p.redTint = withAlpha(red, 0.11);
  p.green = green;
  p.greenTint = withAlpha(green, 0.12);
  p.isDark = false;
  p.density = density;
  return p;
}

TavroPalette TavroPalette::dark(TavroAccent accent, TavroDensity density) {
  const QColor ink = hex(0xF2EFE8);
  const QColor ochre = hex(0xD6AC52), red = hex(0xE07065), green = hex(0x63B585);
  TavroPalette p;
  p.desk = hex(0x191820);
  p.paper = hex(0x1D1C22);
  p.surf = hex(0x24232A);
  // Copies `desk`, which must be set first: in dark the wells share the backdrop's colour, while
  // light gives them separate ones.
  p.sunk = p.desk;
  p.ink = ink;
  p.ink2 = hex(0xA09A90);
  p.ink3 = hex(0x726C64);
  p.rule = withAlpha(ink, 0.14);
  p.rule2 = withAlpha(ink, 0.07);
  p.edge = hex(0x8A847B);
  p.accent = darkValue(accent);
  p.accentTint = withAlpha(p.accent, 0.16);
  p.onAccent = hex(0x14131A);
  p.ochre = ochre;
  p.ochreTint = withAlpha(ochre, 0.14);
  p.red = red;
  p.redTint = withAlpha(red, 0.14);
  p.green = green;
  p.greenTint = withAlpha(green, 0.14);
  p.isDark = true;
  p.density = density;
  return p;
}

TavroPalette tavroTheme(TavroAppearance appearance, TavroAccent accent, TavroDensity density, bool systemIsDark) {
  return isDark(appearance, systemIsDark) ? TavroPalette::dark(accent, density)
                                          : TavroPalette::light(accent, density);
}

}  // namespace tavro::app
