#include "core/lint/rule_group.hpp"

#include <QStringList>
#include <algorithm>

#include "core/lint/lint_texts.hpp"

namespace tavro::app {

namespace texts = lint_texts;

QString RuleGroup::severity() const {
  return findings.isEmpty() ? texts::kInfo.toString() : findings.first().severity;
}

int RuleGroup::rank() const {
  const QString s = severity();
  if (s == u"error") return 0;
  if (s == u"warning") return 1;
  return 2;
}

SeverityTone RuleGroup::tone() const {
  switch (rank()) {
    case 0: return SeverityTone::red;
    case 1: return SeverityTone::ochre;
    default: return SeverityTone::ink3;
  }
}

qint64 RuleGroup::fixableCount() const {
  return std::ranges::count_if(findings, &LintFinding::fixable);
}

FixBadge fixBadge(const RuleGroup& group) {
  const qint64 fixable = group.fixableCount();
  const qint64 all = group.findings.size();
  if (fixable == 0) return {texts::kReportOnly.toString(), false};
  if (fixable == all) return {texts::kAutoFixable.toString(), true};
  return {texts::kSomeFixable.arg(QString::number(fixable), QString::number(all)), true};
}

QString repairText(const LintFinding& finding) {
  QStringList lines;
  if (finding.repair) {
    const LintRepair& repair = *finding.repair;
    if (repair.moveTo && !repair.moveTo->isEmpty()) lines.append(texts::kMoveTo.toString() + *repair.moveTo);
    if (repair.addTag && !repair.addTag->isEmpty()) lines.append(texts::kAddTag.toString() + *repair.addTag);
  }
  return lines.isEmpty() ? texts::kNoGuess.toString() : lines.join(u'\n');
}

QString proofLabel(const LintFinding& finding) {
  return (finding.fixable ? texts::kCanProveThis : texts::kYoursToFix).toString();
}

}  // namespace tavro::app
