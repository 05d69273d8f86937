/*
 * Turns an optional lint answer into the Lint screen's wording, group order and Fix button. The
 * functions keep no state and work from their arguments. Interrupted changes are split by
 * isElsewhere(): unfinishedChanges() takes this computer's and changesElsewhere() the others'. The
 * subtitle, the note, the clean detail and the Fix button build on that split, so they agree on
 * which changes can be finished here.
 */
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
  // An answer made for another vault is dropped whole, so the functions that take `shown` treat it
  // like no answer at all.
  if (!detail || madeFor != currentVault) return std::nullopt;
  return detail;
}

LintState lintState(const std::optional<LintPayload>& shown) {
  if (!shown) return LintState::notRun;
  return shown->findings.isEmpty() ? LintState::clean : LintState::findings;
}

// Pending lines beyond the number of records become placeholders with the code "unfinished". The
// count starts from all records, those elsewhere included: with 2 records, one of them elsewhere,
// and 3 pending lines, the result is 1 record plus 1 placeholder.
QList<LintInterrupted> unfinishedChanges(const LintPayload& shown) {
  QList<LintInterrupted> out;
  for (const LintInterrupted& change : shown.interrupted) {
    if (!change.isElsewhere()) out.append(change);
  }
  // A change named only in words is a change of a kind not known.
  for (qsizetype i = shown.interrupted.size(); i < shown.pending.size(); ++i) out.append({.code = u"unfinished"_s});
  return out;
}

namespace {

QList<LintInterrupted> changesElsewhere(const LintPayload& shown) {
  QList<LintInterrupted> out;
  for (const LintInterrupted& change : shown.interrupted) {
    if (change.isElsewhere()) out.append(change);
  }
  return out;
}

QString hostOf(const LintInterrupted& change) {
  return change.host.value_or(texts::kAnotherComputer.toString());
}

// "a filing on laptop-b is not finished", "2 changes on other computers are
// not finished".
QString elsewherePhrase(const QList<LintInterrupted>& away) {
  // `away` must not be empty, since front() is read below; lintSubtitle() checks that before
  // calling.
  if (away.size() > 1) return texts::kChangesElsewhere.arg(QString::number(away.size()));
  return (away.front().isFiling() ? texts::kFilingElsewhere : texts::kChangeElsewhere).arg(hostOf(away.front()));
}

bool anyFiling(const QList<LintInterrupted>& changes) {
  return std::ranges::any_of(changes, [](const LintInterrupted& c) { return c.isFiling(); });
}

// "a filing was interrupted", "a change was interrupted", "2 changes were
// interrupted".
QString interruptedPhrase(const QList<LintInterrupted>& changes) {
  // Several changes are only counted, whatever their kinds; a filing is named only when it stands
  // alone.
  if (changes.size() > 1) return texts::kChangesInterrupted.arg(QString::number(changes.size()));
  return (anyFiling(changes) ? texts::kFilingInterrupted : texts::kChangeInterrupted).toString();
}

// One change in a line of its own.
QString changeLine(const LintInterrupted& change) {
  // Tested first, so a change elsewhere gets its host's wording whatever its code or op, and the
  // sentences about finishing it here never apply to it.
  if (change.isElsewhere()) {
    QString out = (change.isFiling() ? texts::kFilingOn : texts::kChangeOn).arg(hostOf(change));
    if (change.computer) out += texts::kComputerTag.arg(*change.computer);
    out += texts::kFinishedThere;
    if (change.manifest) out += texts::kItsMoves.toString() + QFileInfo(*change.manifest).fileName() + u'.';
    return out;
  }
  // These four codes describe a leftover note or record, not a known operation. Each returns a
  // complete sentence, without the stuck remark or the list of moves added further down.
  if (change.code == u"stray_note") return texts::kStrayNote.toString();
  if (change.code == u"unreadable_note") return texts::kUnreadableNote.toString();
  if (change.code == u"unreadable_record") return texts::kUnreadableRecord.toString();
  if (change.code == u"orphan_record") return texts::kOrphanRecord.toString();
  QString out;
  // A filing with a planned count names it, with a separate text for exactly 1. Without a count it
  // falls to the plain filing sentence below.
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
    // Reached by any other op, and by the placeholders of unfinishedChanges(), which carry only a
    // code.
    out = texts::kChangeStopped.toString();
  }
  // kStuck and kItsMoves start with a space, so they can be appended straight after the full stop
  // of the sentence before.
  if (change.code == u"finish_failed") out += texts::kStuck;
  if (change.manifest) {
    out += texts::kItsMoves;
    // Only the file name is shown, not the directories leading to it.
    out += QFileInfo(*change.manifest).fileName();
    out += u'.';
  }
  return out;
}

}  // namespace

// Builds the note in two forms: one for changes on other computers alone, which returns early, and
// one for this computer's changes, with the others mentioned at the end.
std::optional<InterruptedNote> interruptedNote(const std::optional<LintPayload>& shown) {
  if (!shown) return std::nullopt;
  const QList<LintInterrupted> changes = unfinishedChanges(*shown);
  const QList<LintInterrupted> away = changesElsewhere(*shown);
  if (changes.isEmpty() && away.isEmpty()) return std::nullopt;
  InterruptedNote note;
  QStringList lines;
  // This computer's changes come before the others' in the tooltip, the same order as in the
  // subtitle.
  for (const LintInterrupted& change : changes) lines.append(changeLine(change));
  for (const LintInterrupted& change : away) lines.append(changeLine(change));
  note.details = lines.join(u'\n');
  // `elsewhere` stays empty in this form, because the heading and meaning already speak of the
  // other computers. `away` has at least one entry here, as both lists being empty returned above.
  if (changes.isEmpty()) {
    // Another computer's alone: said as its, with nothing offered here.
    if (away.size() > 1) {
      note.heading = texts::kChangesElsewhereHeading.arg(QString::number(away.size()));
    } else {
      note.heading =
          (away.front().isFiling() ? texts::kFilingElsewhereHeading : texts::kChangeElsewhereHeading)
              .arg(hostOf(away.front()));
    }
    note.meaning = texts::kElsewhereMeans.toString();
    note.text = note.meaning;
    return note;
  }
  const bool filing = anyFiling(changes);
  if (changes.size() > 1) {
    note.heading = texts::kChangesHeading.arg(QString::number(changes.size()));
  } else {
    note.heading = (filing ? texts::kFilingHeading : texts::kChangeHeading).toString();
  }
  // The filing text fits only a lone filing. A filing and a move together give "2 changes to the
  // vault were interrupted" and the general meaning.
  note.meaning = (filing && changes.size() == 1 ? texts::kFilingMeans : texts::kChangeMeans).toString();
  note.text = note.meaning + u' ';
  // The same threshold as in fixButtonLabel(), so the sentence and the button's label describe the
  // same action.
  note.text += shown->fixable >= 1 ? texts::kFixFinishesThenRepairs : texts::kFinishFinishes;
  if (!away.isEmpty()) {
    QStringList hosts;
    // Each host is named once, in order of first appearance. Two changes on laptop-b and one
    // without a host name give "laptop-b, another computer".
    for (const LintInterrupted& change : away) {
      if (!hosts.contains(hostOf(change))) hosts.append(hostOf(change));
    }
    note.elsewhere = texts::kAlsoElsewhere.arg(hosts.join(u", "_s));
    note.text += u' ' + note.elsewhere;
  }
  return note;
}

// Without an answer this gives the clean heading. Both raw lists are tested, so a change elsewhere
// or one named only in words also rules out "Clean".
QString cleanHeading(const std::optional<LintPayload>& shown) {
  // Not clean while a change is unfinished, here or on another computer.
  const bool unfinished = shown && (!shown->interrupted.isEmpty() || !shown->pending.isEmpty());
  return (unfinished ? texts::kNoFindingsHeading : texts::kCleanHeading).toString();
}

QString cleanDetail(const std::optional<LintPayload>& shown) {
  if (!shown) return texts::kCleanDetail.toString();
  // This computer's unfinished changes win over those elsewhere when both exist, as only one
  // detail line is shown.
  if (!unfinishedChanges(*shown).isEmpty()) return texts::kNoFindingsButUnfinished.toString();
  return (changesElsewhere(*shown).isEmpty() ? texts::kCleanDetail : texts::kNoFindingsButElsewhere).toString();
}

std::optional<QString> lintSubtitle(const std::optional<LintPayload>& shown) {
  if (!shown) return std::nullopt;
  // What is unfinished, this computer's first: "a filing was interrupted ·
  // a filing on laptop-b is not finished".
  QStringList unfinished;
  if (const QList<LintInterrupted> changes = unfinishedChanges(*shown); !changes.isEmpty()) {
    unfinished.append(interruptedPhrase(changes));
  }
  if (const QList<LintInterrupted> away = changesElsewhere(*shown); !away.isEmpty()) {
    unfinished.append(elsewherePhrase(away));
  }
  // Without findings the counts are left out: either there is no subtitle, or "no findings" leads
  // the unfinished phrases.
  if (shown->findings.isEmpty()) {
    if (unfinished.isEmpty()) return std::nullopt;
    unfinished.prepend(texts::kNoFindings.toString());
    return unfinished.join(texts::kSeparator);
  }
  const qsizetype findings = shown->findings.size();
  QSet<QString> rules;
  // The set keeps one entry per rule, so its size is the number of distinct rules: 7 findings
  // under 3 rules count as 3.
  for (const LintFinding& f : shown->findings) rules.insert(f.rule);
  const qsizetype ruleCount = rules.size();
  QString out = QString::number(findings);
  out += texts::kFinding;
  // Each noun takes its plural from its own count: 2 findings of one rule read "2 findings across
  // 1 rule".
  if (findings != 1) out += texts::kPlural;
  out += u' ';
  out += texts::kAcross;
  out += QString::number(ruleCount);
  out += texts::kRule;
  if (ruleCount != 1) out += texts::kPlural;
  out += texts::kSeparator;
  out += QString::number(shown->fixable);
  out += texts::kCanProve;
  for (const QString& phrase : unfinished) {
    out += texts::kSeparator;
    out += phrase;
  }
  return out;
}

QString lastRunLine(const std::optional<QDateTime>& ranAt) {
  if (!ranAt) return texts::kNotRunYet.toString();
  // Converted to local time before the time of day is taken, so a UTC stamp shows the user's own
  // clock.
  return texts::kLastRun.toString() + QLocale().toString(ranAt->toLocalTime().time(), QLocale::ShortFormat);
}

QList<RuleGroup> lintGroups(const LintPayload& payload) {
  QList<RuleGroup> groups;
  // Maps a rule to its index in `groups`. An index stays valid when an append reallocates the
  // list, where a pointer to a group would not. The sort below makes the indexes stale, so they
  // are used only before it.
  QHash<QString, qsizetype> at;
  for (const LintFinding& f : payload.findings) {
    auto found = at.constFind(f.rule);
    if (found == at.cend()) {
      // The size is read before the append, so it is the index the new group is about to get.
      found = at.insert(f.rule, groups.size());
      groups.append(RuleGroup{f.rule, {}});
    }
    groups[*found].findings.append(f);
  }
  std::ranges::stable_sort(groups, [](const RuleGroup& a, const RuleGroup& b) {
    // Severity outweighs size: an error group with 1 finding comes before a warning group with 5.
    // Rule names are unique among groups, so the last comparison settles every tie and the order
    // is the same for the same findings.
    if (a.rank() != b.rank()) return a.rank() < b.rank();
    if (a.findings.size() != b.findings.size()) return a.findings.size() > b.findings.size();
    return a.rule < b.rule;
  });
  return groups;
}

bool offersFix(const std::optional<LintPayload>& shown) {
  // Changes elsewhere do not count, since nothing here can finish them.
  return shown && (shown->fixable >= 1 || !unfinishedChanges(*shown).isEmpty());
}

QString fixButtonLabel(const LintPayload& shown) {
  const QList<LintInterrupted> changes = unfinishedChanges(shown);
  // Repairs decide the label even when a change is also unfinished. With neither, this yields "Fix
  // the 0 tavro can prove", a case for which offersFix() is false.
  if (shown.fixable >= 1 || changes.isEmpty()) return fixButtonLabel(shown.fixable);
  return (anyFiling(changes) && changes.size() == 1 ? texts::kFinishFiling : texts::kFinishChange).toString();
}

QString fixButtonLabel(qint64 fixable) { return texts::kFixButton.arg(QString::number(fixable)); }

}  // namespace tavro::app
