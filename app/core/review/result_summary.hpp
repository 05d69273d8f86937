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

// "d was/were left where it is/they are", then " — u unclassified, waiting
// in Triage." when u > 0, else "."; none when d < 1.
std::optional<QString> leftBehind(qsizetype left, qsizetype unclassified);
// The sentence for a payload: proposals minus moves left, unclassified
// counted over every proposal, filed or not.
std::optional<QString> leftBehind(const IngestPayload& payload);

// "tavro rollback MANIFEST", the path quoted as the CLI quotes; none without
// a manifest. It is shown and copied, never run.
std::optional<QString> rollbackCommand(const IngestPayload& payload);

}  // namespace tavro::app::review
