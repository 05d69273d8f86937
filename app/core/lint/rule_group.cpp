/*
 * Derives what a rule group and its findings show from their fields. A group's severity gives its
 * rank, and the rank gives its tone, so sort order and colour cannot disagree. The texts for a
 * finding prefer the app's own wording and fall back to a general sentence or the finding's
 * message when a field is absent.
 */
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
  // Zero is tested before equality, so a group without findings, where both counts are 0, reads
  // "report only" and not "auto-fixable".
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

QString findingText(const LintFinding& f) {
  // An empty text counts as absent, so no sentence is built around an empty tag or name.
  const auto given = [](const std::optional<QString>& text) { return text && !text->isEmpty(); };
  const std::optional<LintRepair>& repair = f.repair;
  const QString& rule = f.rule;
  // A tag rule without a tag matches nothing further down and ends at the finding's message.
  if (given(f.tag)) {
    if (rule == u"lost-tag") return (f.fixable ? texts::kTagLost : texts::kTagLostUnproven).arg(*f.tag);
    if (rule == u"unrecorded-tag") return texts::kTagUnrecorded.arg(*f.tag);
    if (rule == u"unknown-tag") return texts::kTagUnknown.arg(*f.tag);
  }
  if (rule == u"missing-lifecycle-tag") {
    // A fixable finding without the tag to add matches neither branch and falls through to the
    // message.
    if (f.fixable && repair && given(repair->addTag)) return texts::kLifecycleFromSidecar.arg(*repair->addTag);
    if (!f.fixable) return texts::kLifecycleUnknown.toString();
  }
  if (rule == u"name-grammar") {
    if (f.fixable && repair && given(repair->moveTo)) {
      // The last section after a slash is the file name: "a/b/c.pdf" gives "c.pdf".
      return texts::kNameFromSidecar.arg(repair->moveTo->section(u'/', -1));
    }
    if (!f.fixable) return texts::kNameUnknown.toString();
  }
  if (rule == u"dropped-letters" && f.fixable && repair) {
    // A tag replacement needs both tags and is preferred over a new name when the repair holds
    // both.
    if (given(repair->addTag) && given(repair->removeTag)) {
      return texts::kTagLettersDropped.arg(*repair->removeTag, *repair->addTag);
    }
    if (given(repair->moveTo)) return texts::kNameLettersDropped.arg(repair->moveTo->section(u'/', -1));
  }
  return f.message;
}

QString proofLabel(const LintFinding& finding) {
  return (finding.fixable ? texts::kCanProveThis : texts::kYoursToFix).toString();
}

}  // namespace tavro::app
