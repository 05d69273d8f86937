// DropGlyph: a tray with a down arrow into it, marking where documents can
// be dropped; drawn as a path with a light stroke (0.07 × size) in `tint`,
// else `ink3`. No border or background.
#pragma once

#include <QPainterPath>
#include <optional>

#include "ui/design/painted.hpp"
#include "ui/design/tint.hpp"

namespace tavro::app {

struct DropGlyphLook {
  qreal size = 28;
  std::optional<Tint> tint;
};

class DropGlyph : public Painted<DropGlyph, DropGlyphLook> {
 public:
  // The glyph's outline in a `size` square at the origin.
  static QPainterPath path(qreal size);
  static QSizeF measure(const DropGlyphLook& look) { return {look.size, look.size}; }
  static void paint(QPainter& painter, const QRectF& rect, const DropGlyphLook& look, const TavroPalette& palette);
  static QString spoken(const DropGlyphLook&) { return {}; }

  explicit DropGlyph(const DropGlyphLook& look = {}, QWidget* parent = nullptr);
  void setSize(qreal size) { edit([&](DropGlyphLook& l) { l.size = size; }); }
  void setTint(std::optional<Tint> tint) { edit([&](DropGlyphLook& l) { l.tint = tint; }); }
};

}  // namespace tavro::app
