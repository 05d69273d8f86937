// A rule group: the findings of one lint answer that share a rule, and what
// the Lint screen shows of it and of each of its findings.
#pragma once

#include <QList>
#include <QString>

#include "core/cli/find_lint_payload.hpp"

namespace tavro::app {

// The colour of a severity, named after its palette role.
enum class SeverityTone { red, ochre, ink3 };

struct RuleGroup {
  QString rule;
  QList<LintFinding> findings;  // in payload order

  // The severity of the first finding, "info" without findings; only the
  // first finding is looked at.
  QString severity() const;
  // 0 for "error", 1 for "warning", 2 for any other severity.
  int rank() const;
  // error: red, warning: ochre, anything else: ink3.
  SeverityTone tone() const;
  qint64 fixableCount() const;

  bool operator==(const RuleGroup&) const = default;
};

// The badge at the end of a group's header.
struct FixBadge {
  QString text;    // "auto-fixable", "2 of 5 fixable" or "report only"
  bool provable;   // at least one finding can be fixed: green on its tint
  bool operator==(const FixBadge&) const = default;
};
FixBadge fixBadge(const RuleGroup& group);

// The repair as lines: "→ " and the target, then "+ tag " and the tag, each
// only when present and not empty; "tavro will not guess at this one" when
// neither is. The fixable flag plays no part.
QString repairText(const LintFinding& finding);

// What a finding says, in the app's words where tavro's sentence speaks of
// its command line or of another system's file manager: the tag rules,
// a missing lifecycle tag, a name outside the grammar and a name or tag an
// earlier tavro wrote, each from the finding's fields. Any other finding,
// or one without the fields its words need, says tavro's message.
QString findingText(const LintFinding& finding);

// "tavro can prove this" when the finding is fixable, else "yours to fix".
QString proofLabel(const LintFinding& finding);

}  // namespace tavro::app
