/*
 * Words the outcome of a filing: the heading, what became of the files that did not move, the
 * warnings still worth showing and the commands that undo it. fateOf() sorts each file that was
 * not filed into one of three fates, and both the grouped list and the one-line summary build on
 * it, so the two agree on where a file belongs.
 */
#include "core/review/result_summary.hpp"

#include <algorithm>

#include <QSet>

#include "core/cli/command.hpp"
#include "core/review/copies.hpp"
#include "core/review/proposal_detail.hpp"
#include "core/review/review_texts.hpp"

namespace tavro::app::review {

namespace texts = review_texts;

QString resultHeading(const IngestPayload& payload) {
  return (payload.executed ? texts::kFiled : texts::kNothingFiled).toString();
}

QString resultHeadline(const IngestPayload& payload) {
  if (!payload.executed) return texts::kNoMoves.toString();
  const qsizetype moved = payload.filed.size();
  // A filing that ran but moved nothing takes the plural text with 0.
  return (moved == 1 ? texts::kMovedOne : texts::kMovedMany).arg(QString::number(moved));
}

Fate fateOf(const Proposal& p, bool there) {
  // Being there decides first: a file still in its place counts as left even if its skip reason
  // says that it is already filed.
  if (there) return Fate::left;
  return p.skipReason.value_or(QString()).startsWith(kAlreadyFiledAt) ? Fate::filedElsewhere : Fate::gone;
}

QList<FateGroup> fateGroups(const QList<Proposal>& notFiled, const QSet<QString>& gone) {
  // The groups are indexed by the number of the fate below, so they must stand in the order of
  // Fate's values. It is also the order in which they are shown.
  FateGroup groups[] = {
      {Fate::filedElsewhere, texts::kFiledElsewhereHeading.toString(), texts::kFiledElsewhereNote.toString(), {}},
      {Fate::gone, texts::kGoneHeading.toString(), texts::kGoneNote.toString(), {}},
      {Fate::left, texts::kLeftHeading.toString(), texts::kLeftNote.toString(), {}},
  };
  for (const Proposal& p : notFiled) {
    const QString reason = p.skipReason.value_or(QString());
    const Fate fate = fateOf(p, !gone.contains(p.source));
    QString said;
    switch (fate) {
      // The slice cannot run past the end, because fateOf() gives this fate only to a reason that
      // starts with the prefix.
      case Fate::filedElsewhere: said = texts::kVaultHoldsItAt.arg(reason.sliced(kAlreadyFiledAt.size())); break;
      case Fate::gone: said = texts::kItWasAt.arg(p.source); break;
      case Fate::left: said = inAppWords(reason); break;
    }
    groups[static_cast<int>(fate)].rows.append({p.sourceName(), said});
  }
  QList<FateGroup> out;
  for (FateGroup& g : groups) {
    if (!g.rows.isEmpty()) out.append(std::move(g));
  }
  return out;
}

std::optional<QString> leftBehind(const NotMoved& n) {
  const auto counted = [](QStringView one, QStringView many, qsizetype count) {
    return (count == 1 ? one : many).arg(QString::number(count));
  };
  QStringList parts;
  if (n.filedElsewhere > 0) {
    parts.append(counted(texts::kFiledElsewhereOne, texts::kFiledElsewhereMany, n.filedElsewhere));
  }
  if (n.gone > 0) parts.append(counted(texts::kGoneOne, texts::kGoneMany, n.gone));
  if (n.left > 0) parts.append(counted(texts::kLeftOne, texts::kLeftMany, n.left));
  // A number waiting does not make a line by itself; some file must also have stayed unfiled.
  if (parts.isEmpty()) return std::nullopt;
  const QString out = parts.join(texts::kFatesSeparator);
  if (n.waiting > 0) return out + texts::kWaitingInTriage.arg(QString::number(n.waiting));
  return out + u'.';
}

std::optional<QString> leftBehind(const IngestPayload& result, const QList<Proposal>& notFiled,
                                  const QSet<QString>& gone, qsizetype waiting) {
  NotMoved n{.waiting = waiting};
  for (const Proposal& p : notFiled) {
    switch (fateOf(p, !gone.contains(p.source))) {
      case Fate::filedElsewhere: ++n.filedElsewhere; break;
      case Fate::gone: ++n.gone; break;
      case Fate::left: break;
    }
  }
  // Files left are what remains, not a count of their own: 10 proposals with 6 filed, 1 filed
  // elsewhere and 2 gone leave 1. The floor of 0 covers more fates than unfiled proposals, as with
  // 3 proposals, 2 filed and 2 gone.
  n.left = std::max<qsizetype>(0, result.proposals.size() - result.filed.size() - n.filedElsewhere - n.gone);
  return leftBehind(n);
}

QStringList unsaidWarnings(const QStringList& warnings, const QList<Proposal>& notFiled) {
  QSet<QString> said;
  for (const Proposal& p : notFiled) {
    // Rebuilds the warning's exact wording, with the reason as tavro wrote it, because only a
    // warning equal in full is dropped. The others keep their order and any repeats.
    said.insert(texts::kNotFiledWarning.arg(p.sourceName(), p.skipReason.value_or(QString())));
  }
  // The heading says that nothing was filed.
  said.insert(texts::kNothingFiledWarning.toString());
  QStringList out;
  for (const QString& warning : warnings) {
    if (!said.contains(warning)) out.append(warning);
  }
  return out;
}

std::optional<QString> rollbackCommand(const IngestPayload& payload, const QStringList& earlier) {
  QStringList lines;
  // This filing's own manifest comes first, then the earlier ones in the order given, one command
  // to a line.
  if (payload.manifest) lines.append(displayCommand({QStringLiteral("rollback"), *payload.manifest}, 0));
  for (const QString& manifest : earlier) lines.append(displayCommand({QStringLiteral("rollback"), manifest}, 0));
  if (lines.isEmpty()) return std::nullopt;
  return lines.join(u'\n');
}

}  // namespace tavro::app::review
