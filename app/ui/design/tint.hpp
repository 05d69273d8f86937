// A component's colour: a palette role, read when the component paints (so
// it follows theme changes and sits right in a dark preview), or a fixed
// colour. Roles convert implicitly: setTint(&TavroPalette::accent).
#pragma once

#include <QColor>
#include <optional>

#include "ui/design/palette.hpp"

namespace tavro::app {

class Tint {
 public:
  using Role = QColor TavroPalette::*;

  Tint(Role role) : role_(role) {}
  Tint(const QColor& fixed) : fixed_(fixed) {}

  QColor in(const TavroPalette& palette) const { return role_ ? palette.*role_ : fixed_; }

  bool operator==(const Tint&) const = default;

 private:
  Role role_ = nullptr;
  QColor fixed_;
};

// `tint` in `palette`, else the palette's `fallback` role.
inline QColor tintOr(const std::optional<Tint>& tint, Tint::Role fallback, const TavroPalette& palette) {
  return tint ? tint->in(palette) : palette.*fallback;
}

// `colour` with its opacity multiplied by `opacity`.
inline QColor faded(QColor colour, qreal opacity) {
  colour.setAlphaF(float(colour.alphaF() * opacity));
  return colour;
}

}  // namespace tavro::app
