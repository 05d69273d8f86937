#include "core/lint/lint_screen.hpp"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <algorithm>

#include "core/lint/lint_texts.hpp"

namespace tavro::app {

namespace texts = lint_texts;

std::optional<LintPayload> shownLint(const std::optional<LintPayload>& detail, const QString& madeFor,
                                     const QString& currentVault) {
  if (!detail || madeFor != currentVault) return std::nullopt;
  return detail;
}

LintState lintState(const std::optional<LintPayload>& shown) {
  if (!shown) return LintState::notRun;
  return shown->findings.isEmpty() ? LintState::clean : LintState::findings;
}

namespace {

bool anyFiling(const QStringList& pending) { return std::ranges::any_of(pending, isInterruptedFiling); }

// "a filing was interrupted", "a change was interrupted", "2 changes were
// interrupted".
QString interruptedPhrase(const QStringList& pending) {
  if (pending.size() > 1) return texts::kChangesInterrupted.arg(QString::number(pending.size()));
  return (anyFiling(pending) ? texts::kFilingInterrupted : texts::kChangeInterrupted).toString();
}

}  // namespace

bool isInterruptedFiling(const QString& pending) {
  // tavro names a filing's batch by its command, and a filing's own record
  // as one.
  return pending.contains(u"interrupted ingest") || pending.contains(u"interrupted filing");
}

std::optional<InterruptedNote> interruptedNote(const std::optional<LintPayload>& shown) {
  if (!shown || shown->pending.isEmpty()) return std::nullopt;
  const QStringList& pending = shown->pending;
  const bool filing = anyFiling(pending);
  InterruptedNote note;
  if (pending.size() > 1) {
    note.heading = texts::kChangesHeading.arg(QString::number(pending.size()));
  } else {
    note.heading = (filing ? texts::kFilingHeading : texts::kChangeHeading).toString();
  }
  note.meaning = (filing && pending.size() == 1 ? texts::kFilingMeans : texts::kChangeMeans).toString();
  note.text = note.meaning + u' ';
  note.text += shown->fixable >= 1 ? texts::kFixFinishesThenRepairs : texts::kFinishFinishes;
  QStringList said;
  for (const QString& what : pending) said.append(texts::kTavroSays.toString() + what);
  note.tavroSays = said.join(u'\n');
  return note;
}

QString cleanHeading(const std::optional<LintPayload>& shown) {
  return (shown && !shown->pending.isEmpty() ? texts::kNoFindingsHeading : texts::kCleanHeading).toString();
}

QString cleanDetail(const std::optional<LintPayload>& shown) {
  return (shown && !shown->pending.isEmpty() ? texts::kNoFindingsButUnfinished : texts::kCleanDetail).toString();
}

std::optional<QString> lintSubtitle(const std::optional<LintPayload>& shown) {
  if (!shown) return std::nullopt;
  if (shown->findings.isEmpty()) {
    if (shown->pending.isEmpty()) return std::nullopt;
    QString out = texts::kNoFindings.toString();
    out += texts::kSeparator;
    out += interruptedPhrase(shown->pending);
    return out;
  }
  const qsizetype findings = shown->findings.size();
  QSet<QString> rules;
  for (const LintFinding& f : shown->findings) rules.insert(f.rule);
  const qsizetype ruleCount = rules.size();
  QString out = QString::number(findings);
  out += texts::kFinding;
  if (findings != 1) out += texts::kPlural;
  out += u' ';
  out += texts::kAcross;
  out += QString::number(ruleCount);
  out += texts::kRule;
  if (ruleCount != 1) out += texts::kPlural;
  out += texts::kSeparator;
  out += QString::number(shown->fixable);
  out += texts::kCanProve;
  if (!shown->pending.isEmpty()) {
    out += texts::kSeparator;
    out += interruptedPhrase(shown->pending);
  }
  return out;
}

QString lastRunLine(const std::optional<QDateTime>& ranAt) {
  if (!ranAt) return texts::kLintCommand.toString();
  QString out = texts::kLastRun.toString();
  out += QLocale().toString(ranAt->toLocalTime().time(), QLocale::ShortFormat);
  out += texts::kSeparator;
  out += texts::kLintCommand;
  return out;
}

QList<RuleGroup> lintGroups(const LintPayload& payload) {
  QList<RuleGroup> groups;
  QHash<QString, qsizetype> at;
  for (const LintFinding& f : payload.findings) {
    auto found = at.constFind(f.rule);
    if (found == at.cend()) {
      found = at.insert(f.rule, groups.size());
      groups.append(RuleGroup{f.rule, {}});
    }
    groups[*found].findings.append(f);
  }
  std::ranges::stable_sort(groups, [](const RuleGroup& a, const RuleGroup& b) {
    if (a.rank() != b.rank()) return a.rank() < b.rank();
    if (a.findings.size() != b.findings.size()) return a.findings.size() > b.findings.size();
    return a.rule < b.rule;
  });
  return groups;
}

bool offersFix(const std::optional<LintPayload>& shown) {
  return shown && (shown->fixable >= 1 || !shown->pending.isEmpty());
}

QString fixButtonLabel(const LintPayload& shown) {
  if (shown.fixable >= 1 || shown.pending.isEmpty()) return fixButtonLabel(shown.fixable);
  return (anyFiling(shown.pending) && shown.pending.size() == 1 ? texts::kFinishFiling : texts::kFinishChange)
      .toString();
}

QString fixButtonLabel(qint64 fixable) { return texts::kFixButton.arg(QString::number(fixable)); }

}  // namespace tavro::app
