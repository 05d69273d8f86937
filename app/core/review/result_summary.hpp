// What the result summary says about a filing: whether anything was filed,
// how many documents moved, what was left behind, and the command line that
// undoes the run.
#pragma once

#include <optional>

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

// What became of the documents a filing did not move: found already filed
// (another run filed them, or their content was there), no longer where
// they were, or left where they are; and how many of the batch wait on
// Triage.
struct NotMoved {
  qsizetype alreadyFiled = 0;
  qsizetype gone = 0;
  qsizetype left = 0;
  qsizetype waiting = 0;
};

// "2 were already filed; 1 is no longer where it was; 3 were left where
// they are", each part only when it counts any, then " — w waiting in
// Triage." when w > 0, else "."; none when nothing was left unmoved.
std::optional<QString> leftBehind(const NotMoved& notMoved);
// The sentence for a filing's result: `notFiled` the ticked proposals it
// passed over (as it answered them), every other proposal not moved left
// where it is, and `waiting` the rows Triage lists.
std::optional<QString> leftBehind(const IngestPayload& result, const QList<Proposal>& notFiled, qsizetype waiting);

// The warnings of a filing that the Not filed list does not already say:
// "<name>: not filed: <reason>" for a listed document is dropped.
QStringList unsaidWarnings(const QStringList& warnings, const QList<Proposal>& notFiled);

// "tavro rollback MANIFEST", the path quoted as the CLI quotes; none without
// a manifest. It is shown and copied, never run.
std::optional<QString> rollbackCommand(const IngestPayload& payload);

}  // namespace tavro::app::review
