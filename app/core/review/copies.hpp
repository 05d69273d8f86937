// Which proposals are copies: documents whose content is already where it
// belongs, so there is nothing left to file and nothing to ask a person; and
// copies of a document tavro declined, which wait with that one.
#pragma once

#include <QStringView>

#include "core/cli/ingest_payload.hpp"

namespace tavro::app::review {

// The skip reasons tavro gives a copy: already at its conventional path,
// the same content at its destination (followed by that path), or the same
// content as another file of the batch (followed by its name and where, or
// by kLeftOutToo when tavro declined that file too).
inline constexpr QStringView kAlreadyFiledHere = u"already filed at its conventional path";
inline constexpr QStringView kAlreadyFiledAt = u"already filed: the same content is at ";
inline constexpr QStringView kSameAsInBatch = u"the same content as ";
inline constexpr QStringView kLeftOutToo = u", which is left out too, for the reason it gives";

// A copy of what is filed or of what this batch files.
bool isCopy(const Proposal& proposal);
// A copy of another file of the batch that tavro declined as well: it waits
// with that one, so Triage lists the pair as one row.
bool isDeclinedCopy(const Proposal& proposal);
// Waits for a person on Triage: skipped or unclassified, and no copy.
inline bool isPending(const Proposal& proposal) {
  return (proposal.skip || proposal.isUnclassified()) && !isCopy(proposal) && !isDeclinedCopy(proposal);
}

}  // namespace tavro::app::review
