// The theme scope: every window root holds the palette its widgets paint
// with, so a light and a dark preview can sit side by side in one window.
//
// How a component uses it:
//   - paint from Theme::of(this) (palette roles) and the font helpers in
//     fonts.hpp; take sizes that follow density from Theme::of(this).scale(...);
//   - standard Qt widgets need nothing: the root's QPalette carries the roles
//     (Window paper, Base surf, Text ink, PlaceholderText ink3, Highlight
//     accent, HighlightedText onAccent, Mid rule, ...);
//   - a widget that caches anything derived from the palette or the density
//     refreshes it on Theme::changeEvent(), which every widget under a root
//     receives after the root's palette changed (a density-only change
//     included, which leaves the QPalette and so QEvent::PaletteChange alone).
#pragma once

#include <QEvent>
#include <QPalette>
#include <optional>

#include "ui/design/palette.hpp"

class QWidget;

namespace tavro::app {

class Theme {
 public:
  // The palette held by `w` or its nearest ancestor (parentWidget() chain,
  // across windows); the light palette with indigo and standard density when
  // none holds one.
  static TavroPalette of(const QWidget* w);

  // The palette `w` itself holds, if it is a theme root.
  static std::optional<TavroPalette> held(const QWidget* w);

  // Makes `root` a theme root holding `palette`: fills its QPalette and
  // background, then re-lays-out and repaints every widget under it and sends
  // each changeEvent(). Applying the palette it already holds does nothing.
  static void apply(QWidget* root, const TavroPalette& palette);

  // The QPalette for `palette`. Every role of every group is set, so nothing
  // falls through to the application palette (a dark root in a light app).
  static QPalette qpalette(const TavroPalette& palette);

  // The event type sent to every widget under a root whose palette changed.
  static QEvent::Type changeEvent();
};

}  // namespace tavro::app
