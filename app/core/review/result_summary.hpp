// What the result summary says about a filing: whether anything was filed,
// how many documents moved, what was left behind, and the command line that
// undoes the run.
#pragma once

#include <optional>

#include <QList>
#include <QSet>
#include <QString>

#include "core/cli/ingest_payload.hpp"

namespace tavro::app::review {

// "Filed" for an executed run, else "Nothing was filed".
QString resultHeading(const IngestPayload& payload);
// Whether the heading is the filed one (green) or not (ochre).
inline bool resultFiled(const IngestPayload& payload) { return payload.executed; }
// "2 documents moved into the vault", or "tavro reported no moves for this
// batch." when the run was not executed (whatever `filed` holds).
QString resultHeadline(const IngestPayload& payload);

// What became of a ticked document that a filing did not move: its file
// is gone and the vault holds its bytes (another run filed it), its file is
// gone and the vault does not hold them (moved or deleted), or its file is
// still where it was, left there for the reason tavro gave.
enum class Fate { filedElsewhere, gone, left };

// The fate of one document the filing passed over; `there`: whether its
// file was still where it was once the filing ended.
Fate fateOf(const Proposal& notFiled, bool there);

// One group of the result's list of documents not moved, under a heading
// that is true of each: the fate, its heading and note, and per document
// its name and what became of it.
struct FateGroup {
  Fate fate = Fate::left;
  QString heading;
  QString note;
  struct Row {
    QString name;
    QString said;
    bool operator==(const Row&) const = default;
  };
  QList<Row> rows;
  bool operator==(const FateGroup&) const = default;
};

// The groups of `notFiled`, each only when it has rows, in the order
// filed elsewhere, gone, left; `gone` the sources no longer where they were.
QList<FateGroup> fateGroups(const QList<Proposal>& notFiled, const QSet<QString>& gone);

// How many documents a filing did not move came to each fate, and how many
// of the batch wait on Triage.
struct NotMoved {
  qsizetype filedElsewhere = 0;
  qsizetype gone = 0;
  qsizetype left = 0;
  qsizetype waiting = 0;
};

// "2 were filed by another run; 1 was moved or deleted; 3 were left where
// they are", each part only when it counts any, then " — w waiting in
// Triage." when w > 0, else "."; none when nothing was left unmoved.
std::optional<QString> leftBehind(const NotMoved& notMoved);
// The sentence for a filing's result: `notFiled` the ticked proposals it
// passed over (as it answered them), `gone` those of their sources no
// longer where they were, every other proposal not moved left where it is,
// and `waiting` the rows Triage lists.
std::optional<QString> leftBehind(const IngestPayload& result, const QList<Proposal>& notFiled,
                                  const QSet<QString>& gone, qsizetype waiting);

// The warnings of a filing that the result does not already say:
// "<name>: not filed: <reason>" for a listed document is dropped, and so is
// "nothing was filed", which its heading says.
QStringList unsaidWarnings(const QStringList& warnings, const QList<Proposal>& notFiled);

// "tavro rollback MANIFEST", the path quoted as the CLI quotes, then the same
// for each of `earlier` (the manifests of the batch's filings interrupted
// before it, newest first), one a line; none without any manifest. It is
// shown and copied, never run.
std::optional<QString> rollbackCommand(const IngestPayload& payload, const QStringList& earlier = {});

}  // namespace tavro::app::review
