// Hairlines: Rule is 1 px high across the offered width, VRule 1 px wide
// down the offered height; `rule` when strong, else the fainter `rule2`.
#pragma once

#include "ui/design/painted.hpp"

namespace tavro::app {

struct RuleLook {
  bool strong = false;
};

class Rule : public Painted<Rule, RuleLook> {
 public:
  static QColor colour(const RuleLook& look, const TavroPalette& palette) {
    return look.strong ? palette.rule : palette.rule2;
  }
  static QSizeF measure(const RuleLook&) { return {1, 1}; }
  static void paint(QPainter& painter, const QRectF& rect, const RuleLook& look, const TavroPalette& palette) {
    painter.fillRect(rect, colour(look, palette));
  }
  static QString spoken(const RuleLook&) { return {}; }

  explicit Rule(const RuleLook& look = {}, QWidget* parent = nullptr);
  void setStrong(bool strong) { edit([&](RuleLook& l) { l.strong = strong; }); }
};

class VRule : public Painted<VRule, RuleLook> {
 public:
  static QSizeF measure(const RuleLook&) { return {1, 1}; }
  static void paint(QPainter& painter, const QRectF& rect, const RuleLook& look, const TavroPalette& palette) {
    Rule::paint(painter, rect, look, palette);
  }
  static QString spoken(const RuleLook&) { return {}; }

  explicit VRule(const RuleLook& look = {}, QWidget* parent = nullptr);
  void setStrong(bool strong) { edit([&](RuleLook& l) { l.strong = strong; }); }
};

}  // namespace tavro::app
