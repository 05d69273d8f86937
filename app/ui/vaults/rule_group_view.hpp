// RuleGroupView: one rule group as the Lint screen's list draws it, in two
// kinds of row painted by one delegate (so an open group of thousands of
// findings is one list, never a widget per finding):
//
//   header   inset 18, spacing 10: a disclosure triangle (7, in an 8-wide
//            frame, `ink3`), a 6 dot and the severity (micro 8) in the
//            group's tint, the rule (mono 12 medium); at the trailing end the
//            first message (sans 11 `ink2`, one line), the count (mono 11
//            `ink2`, 26 wide, trailing) and the badge (sans 10 medium in a
//            104-wide capsule: `green` on `greenTint`, else `ink3` on clear).
//            Inset 8 / 11 / 16 above and below; `sunk` when open.
//   finding  inset 46 leading and 18 trailing, two columns of equal width 14
//            apart: the path (mono 10.5, line spacing 2) and 3 below the
//            message (sans 11 `ink2`, line spacing 1.5); the proof label
//            (micro 8) and 3 below the repair (mono 10, line spacing 2), both
//            `green` when fixable, else `ink3`. Inset 6 / 9 / 14 above and
//            below, a `rule2` hairline along the top; a group's first finding
//            sits 4 lower, its last has 14 below it.
//
// A `rule` hairline runs along the bottom of each group's last row.
#pragma once

#include <QColor>
#include <QRect>

#include "core/lint/rule_group.hpp"
#include "ui/design/palette.hpp"

class QPainter;

namespace tavro::app {

class RuleGroupView {
 public:
  // The colour of a severity's tone.
  static QColor tint(SeverityTone tone, const TavroPalette& palette);

  static int headerHeight(TavroDensity density);
  static void paintHeader(QPainter& painter, const QRect& rect, const RuleGroup& group, bool expanded,
                          bool endsGroup, const TavroPalette& palette);

  // Where a finding stands in its open group.
  struct Place {
    bool first = false;
    bool last = false;
  };
  // A finding row's height in a list `width` wide: exact, and a cheap guess
  // for rows not measured yet. Both include the place's extra space.
  static int findingHeight(const LintFinding& finding, int width, Place place, TavroDensity density);
  static int estimatedFindingHeight(const LintFinding& finding, int width, Place place, TavroDensity density);
  static void paintFinding(QPainter& painter, const QRect& rect, const LintFinding& finding, Place place,
                           const TavroPalette& palette);
};

}  // namespace tavro::app
