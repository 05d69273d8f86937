// Chips: one line of text in a small shape.
//
//   Chip     a capsule padded 8 × 2; text mono `size` regular, or sans `size`
//            medium. Filled: the text in one tint on another, no border.
//            Outlined: `ink2` text, clear fill, a 1-px `rule` border.
//   TagChip  a rounded rectangle (radius 4) padded 7 × 2; text mono 10.
//            Washed: the tint (else `accent`) on that colour at 0.14.
//            Not washed: `ink2` text, clear fill, a 1-px `rule` border; the
//            tint is then ignored.
#pragma once

#include <optional>

#include "ui/design/painted.hpp"
#include "ui/design/tint.hpp"

namespace tavro::app {

struct ChipLook {
  struct Filled {
    Tint text;
    Tint fill;
  };
  QString text;
  std::optional<Filled> filled;  // none: outlined
  bool mono = false;
  qreal size = 11;
};

class Chip : public Painted<Chip, ChipLook> {
 public:
  static QSizeF measure(const ChipLook& look);
  static void paint(QPainter& painter, const QRectF& rect, const ChipLook& look, const TavroPalette& palette);
  static QString spoken(const ChipLook& look) { return look.text; }

  explicit Chip(const ChipLook& look = {}, QWidget* parent = nullptr) : Painted(look, parent) {}

  void setText(const QString& text) { edit([&](ChipLook& l) { l.text = text; }); }
  void setFilled(Tint text, Tint fill) { edit([&](ChipLook& l) { l.filled = ChipLook::Filled{text, fill}; }); }
  void setOutlined() { edit([](ChipLook& l) { l.filled.reset(); }); }
  void setMono(bool mono) { edit([&](ChipLook& l) { l.mono = mono; }); }
  void setSize(qreal size) { edit([&](ChipLook& l) { l.size = size; }); }
};

struct TagChipLook {
  QString text;
  std::optional<Tint> tint;  // none: accent (washed only)
  bool washed = false;
};

class TagChip : public Painted<TagChip, TagChipLook> {
 public:
  static QSizeF measure(const TagChipLook& look);
  static void paint(QPainter& painter, const QRectF& rect, const TagChipLook& look, const TavroPalette& palette);
  static QString spoken(const TagChipLook& look) { return look.text; }
  // The text colour and fill (transparent when not washed).
  static std::pair<QColor, QColor> colours(const TagChipLook& look, const TavroPalette& palette);

  explicit TagChip(const TagChipLook& look = {}, QWidget* parent = nullptr) : Painted(look, parent) {}

  void setText(const QString& text) { edit([&](TagChipLook& l) { l.text = text; }); }
  void setTint(std::optional<Tint> tint) { edit([&](TagChipLook& l) { l.tint = tint; }); }
  void setWashed(bool washed) { edit([&](TagChipLook& l) { l.washed = washed; }); }
};

}  // namespace tavro::app
