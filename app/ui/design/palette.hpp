// The palette: named colour roles in light and dark, per accent and density.
//
// Components never name a hex value: they take a role from the palette of the
// window they sit in (Theme::of(this), see theme.hpp) and paint with it.
//
//   desk     the area behind panes (sidebars, the main window's backdrop)
//   paper    window background
//   surf     raised surfaces: fields, cards, table bodies
//   sunk     recessed wells: code blocks, track backgrounds
//   ink      primary text;  ink2 secondary text;  ink3 hints, placeholders
//   rule     hairlines and borders (ink at 0.14); rule2 fainter (ink at 0.07)
//   edge     the outline a control is known by (a tick box, a switch, a field):
//            at least 3:1 against every ground, a current row's tint included
//   accent   the chosen accent; accentTint its low-opacity fill; onAccent text on accent
//   ochre/red/green (+Tint)  warning, error and success, each with a fill
#pragma once

#include <QColor>
#include <QMetaType>

#include "core/preferences/look.hpp"

namespace tavro::app {

// The accent's opaque colour on light and on dark palettes.
QColor lightValue(TavroAccent accent);
QColor darkValue(TavroAccent accent);

struct TavroPalette {
  QColor desk, paper, surf, sunk;
  QColor ink, ink2, ink3;
  QColor rule, rule2, edge;
  QColor accent, accentTint, onAccent;
  QColor ochre, ochreTint, red, redTint, green, greenTint;
  bool isDark = false;
  // Changes no colour; screens read their row heights and paddings from it
  // (see byDensity in look.hpp).
  TavroDensity density = TavroDensity::standard;

  static TavroPalette light(TavroAccent accent, TavroDensity density);
  static TavroPalette dark(TavroAccent accent, TavroDensity density);

  // Equal when all fields are equal (colours compared as sRGB + alpha).
  bool operator==(const TavroPalette&) const = default;

  // One step of a compact/standard/roomy scale for this palette's density.
  template <typename T>
  constexpr T scale(T compact, T standard, T roomy) const {
    return byDensity(density, compact, standard, roomy);
  }
};

// The palette a window root shows for the three look preferences; with
// appearance `system` it is dark exactly when `systemIsDark`.
TavroPalette tavroTheme(TavroAppearance appearance, TavroAccent accent, TavroDensity density, bool systemIsDark);

}  // namespace tavro::app

Q_DECLARE_METATYPE(tavro::app::TavroPalette)
