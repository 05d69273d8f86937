/*
 * Checks the palette as plain values, without building a widget: the colours for each accent and
 * mode, the opacity of tints and rules, the contrast of the edge colour, and the choice between
 * light and dark. Palettes come from the light and dark factories, which take an accent and a
 * density, or from tavroTheme, which picks one of the two. Whole palettes are compared with their
 * equality operator, which takes the density into account as well.
 */
#include "ui/design/palette.hpp"

#include <gtest/gtest.h>

#include "app/support/contrast.hpp"
#include "app/ui/design/design_support.hpp"

namespace tavro::app {
namespace {

// HexArgb puts the alpha first, so an opaque colour reads as #ff followed by its red, green and
// blue.
std::string hexa(const QColor& c) { return c.name(QColor::HexArgb).toStdString(); }

// Collects colours without density or mode, so that two palettes can be compared by colour alone.
// A new colour takes part in the density test once it is added here.
QList<QColor> colours(const TavroPalette& p) {
  return {p.desk,      p.paper,    p.surf,  p.sunk,      p.ink,   p.ink2,    p.ink3,  p.rule,      p.rule2,
          p.accent,    p.accentTint, p.onAccent, p.ochre, p.ochreTint, p.red, p.redTint, p.green, p.greenTint};
}

TEST(Palette, AccentsInBothModes) {
  struct Case {
    TavroAccent accent;
    bool dark;
    QRgb rgb;
    qreal tintAlpha;
  } cases[] = {
      {TavroAccent::indigo, false, 0x3B3F8F, 0.11},     {TavroAccent::teal, false, 0x1F6F5C, 0.12},
      {TavroAccent::terracotta, false, 0xB0442A, 0.12}, {TavroAccent::indigo, true, 0x7B81E8, 0.16},
      {TavroAccent::teal, true, 0x4FBC9D, 0.16},        {TavroAccent::terracotta, true, 0xE5836A, 0.16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rawValue(c.accent).toStdString() + (c.dark ? " dark" : " light"));
    const TavroPalette p = c.dark ? TavroPalette::dark(c.accent, TavroDensity::standard)
                                  : TavroPalette::light(c.accent, TavroDensity::standard);
    // The table's values carry no alpha; fromRgb ignores that byte and makes the colour opaque, as
    // the accent must be.
    EXPECT_EQ(p.accent, QColor::fromRgb(c.rgb));
    EXPECT_EQ(p.accent, c.dark ? darkValue(c.accent) : lightValue(c.accent));
    EXPECT_EQ(p.accentTint.rgb(), p.accent.rgb());
    // The tolerance is about half of an 8-bit alpha step. For example, 0.12 stored as 31/255 is
    // 0.1216, which still passes.
    EXPECT_NEAR(p.accentTint.alphaF(), c.tintAlpha, 0.002);
    EXPECT_EQ(hexa(p.onAccent), c.dark ? "#ff14131a" : "#ffffffff");
    EXPECT_EQ(p.isDark, c.dark);
  }
}

TEST(Palette, ModeValues) {
  const TavroPalette light = TavroPalette::light(TavroAccent::teal, TavroDensity::roomy);
  const TavroPalette dark = TavroPalette::dark(TavroAccent::teal, TavroDensity::roomy);
  EXPECT_EQ(hexa(light.paper), "#fff4f0e8");
  EXPECT_EQ(hexa(dark.paper), "#ff1d1c22");
  EXPECT_EQ(hexa(dark.sunk), "#ff191820");
  // In dark mode sunk areas share the desk's colour; in light mode the two must differ.
  EXPECT_EQ(dark.sunk, dark.desk);
  EXPECT_NE(light.sunk, light.desk);
  // Rules are ink at 0.14 and 0.07; tints their colour at low opacity.
  for (const TavroPalette& p : {light, dark}) {
    EXPECT_EQ(p.rule.rgb(), p.ink.rgb());
    EXPECT_NEAR(p.rule.alphaF(), 0.14, 0.002);
    EXPECT_NEAR(p.rule2.alphaF(), 0.07, 0.002);
    EXPECT_EQ(p.redTint.rgb(), p.red.rgb());
    EXPECT_EQ(p.density, TavroDensity::roomy);
  }
  EXPECT_NEAR(light.redTint.alphaF(), 0.11, 0.002);
  EXPECT_NEAR(light.ochreTint.alphaF(), 0.12, 0.002);
  EXPECT_NEAR(dark.greenTint.alphaF(), 0.14, 0.002);
}

// A control's outline reaches 3:1 on every ground it sits on, a selected
// row's accent tint included, in every accent and mode.
TEST(Palette, TheEdgeStandsOutOnEveryGround) {
  // Two modes, three accents and six grounds make 36 combinations, and the message names the one
  // that fails.
  for (bool dark : {false, true}) {
    for (TavroAccent accent : {TavroAccent::indigo, TavroAccent::teal, TavroAccent::terracotta}) {
      const TavroPalette p = dark ? TavroPalette::dark(accent, TavroDensity::standard)
                                  : TavroPalette::light(accent, TavroDensity::standard);
      // The accent tint is translucent, so it is first blended over paper and over surf; contrast
      // needs the colour that is really seen.
      for (const QColor& ground : {p.desk, p.paper, p.surf, p.sunk, test::blend(p.accentTint, p.paper),
                                   test::blend(p.accentTint, p.surf)}) {
        EXPECT_GE(test::contrast(p.edge, ground), 3.0)
            << rawValue(accent).toStdString() << (dark ? " dark on " : " light on ") << test::hex(ground);
      }
    }
  }
}

TEST(Palette, DensityChangesThePaletteButNoColour) {
  const TavroPalette standard = TavroPalette::light(TavroAccent::indigo, TavroDensity::standard);
  const TavroPalette compact = TavroPalette::light(TavroAccent::indigo, TavroDensity::compact);
  // Density is part of equality, so the palettes differ although their colours match.
  EXPECT_NE(standard, compact);
  EXPECT_EQ(colours(standard), colours(compact));
  EXPECT_EQ(standard, TavroPalette::light(TavroAccent::indigo, TavroDensity::standard));
  // scale() returns one of its three arguments by density, in the order compact, standard, roomy,
  // and works for whole and fractional numbers.
  EXPECT_EQ(compact.scale(24, 30, 38), 24);
  EXPECT_EQ(standard.scale(24, 30, 38), 30);
  EXPECT_EQ(TavroPalette::dark(TavroAccent::teal, TavroDensity::roomy).scale(6.0, 9.0, 14.0), 14.0);
}

// An explicit light or dark appearance overrides the system's setting; the system appearance
// follows it.
TEST(Palette, AppearanceAndSystemSchemeDecideDark) {
  struct Case {
    TavroAppearance appearance;
    bool systemDark;
    bool dark;
  } cases[] = {
      {TavroAppearance::system, false, false}, {TavroAppearance::system, true, true},
      {TavroAppearance::light, true, false},   {TavroAppearance::light, false, false},
      {TavroAppearance::dark, false, true},    {TavroAppearance::dark, true, true},
  };
  for (const Case& c : cases) {
    const TavroPalette p = tavroTheme(c.appearance, TavroAccent::terracotta, TavroDensity::compact, c.systemDark);
    EXPECT_EQ(p.isDark, c.dark) << rawValue(c.appearance).toStdString() << " system dark " << c.systemDark;
    // Comparing the whole palette also shows that accent and density are passed on unchanged.
    EXPECT_EQ(p, c.dark ? TavroPalette::dark(TavroAccent::terracotta, TavroDensity::compact)
                        : TavroPalette::light(TavroAccent::terracotta, TavroDensity::compact));
  }
}

}  // namespace
}  // namespace tavro::app
