#include "core/lint/lint_screen.hpp"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <algorithm>

#include "core/lint/lint_texts.hpp"

namespace tavro::app {

using namespace Qt::StringLiterals;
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

QList<LintInterrupted> unfinishedChanges(const LintPayload& shown) {
  QList<LintInterrupted> out = shown.interrupted;
  // A change named only in words is a change of a kind not known.
  for (qsizetype i = out.size(); i < shown.pending.size(); ++i) out.append({.code = u"unfinished"_s});
  return out;
}

namespace {

bool anyFiling(const QList<LintInterrupted>& changes) {
  return std::ranges::any_of(changes, [](const LintInterrupted& c) { return c.isFiling(); });
}

// "a filing was interrupted", "a change was interrupted", "2 changes were
// interrupted".
QString interruptedPhrase(const QList<LintInterrupted>& changes) {
  if (changes.size() > 1) return texts::kChangesInterrupted.arg(QString::number(changes.size()));
  return (anyFiling(changes) ? texts::kFilingInterrupted : texts::kChangeInterrupted).toString();
}

// One change in a line of its own.
QString changeLine(const LintInterrupted& change) {
  if (change.code == u"stray_note") return texts::kStrayNote.toString();
  if (change.code == u"unreadable_note") return texts::kUnreadableNote.toString();
  if (change.code == u"unreadable_record") return texts::kUnreadableRecord.toString();
  if (change.code == u"orphan_record") return texts::kOrphanRecord.toString();
  QString out;
  if (change.isFiling() && change.planned) {
    out = *change.planned == 1 ? texts::kFilingOfOne.toString()
                               : texts::kFilingOf.arg(QString::number(*change.planned));
  } else if (change.isFiling()) {
    out = texts::kFilingStopped.toString();
  } else if (change.op == u"move") {
    out = texts::kMoveStopped.toString();
  } else if (change.op == u"rollback") {
    out = texts::kUndoStopped.toString();
  } else if (change.op == u"lint-fix") {
    out = texts::kRepairStopped.toString();
  } else {
    out = texts::kChangeStopped.toString();
  }
  if (change.code == u"finish_failed") out += texts::kStuck;
  if (change.manifest) {
    out += texts::kItsMoves;
    out += QFileInfo(*change.manifest).fileName();
    out += u'.';
  }
  return out;
}

}  // namespace

std::optional<InterruptedNote> interruptedNote(const std::optional<LintPayload>& shown) {
  if (!shown) return std::nullopt;
  const QList<LintInterrupted> changes = unfinishedChanges(*shown);
  if (changes.isEmpty()) return std::nullopt;
  const bool filing = anyFiling(changes);
  InterruptedNote note;
  if (changes.size() > 1) {
    note.heading = texts::kChangesHeading.arg(QString::number(changes.size()));
  } else {
    note.heading = (filing ? texts::kFilingHeading : texts::kChangeHeading).toString();
  }
  note.meaning = (filing && changes.size() == 1 ? texts::kFilingMeans : texts::kChangeMeans).toString();
  note.text = note.meaning + u' ';
  note.text += shown->fixable >= 1 ? texts::kFixFinishesThenRepairs : texts::kFinishFinishes;
  QStringList lines;
  for (const LintInterrupted& change : changes) lines.append(changeLine(change));
  note.details = lines.join(u'\n');
  return note;
}

QString cleanHeading(const std::optional<LintPayload>& shown) {
  return (shown && !unfinishedChanges(*shown).isEmpty() ? texts::kNoFindingsHeading : texts::kCleanHeading)
      .toString();
}

QString cleanDetail(const std::optional<LintPayload>& shown) {
  return (shown && !unfinishedChanges(*shown).isEmpty() ? texts::kNoFindingsButUnfinished : texts::kCleanDetail)
      .toString();
}

std::optional<QString> lintSubtitle(const std::optional<LintPayload>& shown) {
  if (!shown) return std::nullopt;
  const QList<LintInterrupted> changes = unfinishedChanges(*shown);
  if (shown->findings.isEmpty()) {
    if (changes.isEmpty()) return std::nullopt;
    QString out = texts::kNoFindings.toString();
    out += texts::kSeparator;
    out += interruptedPhrase(changes);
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
  if (!changes.isEmpty()) {
    out += texts::kSeparator;
    out += interruptedPhrase(changes);
  }
  return out;
}

QString lastRunLine(const std::optional<QDateTime>& ranAt) {
  if (!ranAt) return texts::kNotRunYet.toString();
  return texts::kLastRun.toString() + QLocale().toString(ranAt->toLocalTime().time(), QLocale::ShortFormat);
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
  return shown && (shown->fixable >= 1 || !unfinishedChanges(*shown).isEmpty());
}

QString fixButtonLabel(const LintPayload& shown) {
  const QList<LintInterrupted> changes = unfinishedChanges(shown);
  if (shown.fixable >= 1 || changes.isEmpty()) return fixButtonLabel(shown.fixable);
  return (anyFiling(changes) && changes.size() == 1 ? texts::kFinishFiling : texts::kFinishChange).toString();
}

QString fixButtonLabel(qint64 fixable) { return texts::kFixButton.arg(QString::number(fixable)); }

}  // namespace tavro::app
