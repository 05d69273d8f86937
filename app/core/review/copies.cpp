/*
 * Tells copies from other skipped proposals by the fixed wording at the start, and for declined
 * ones also the end, of the skip reason.
 */
#include "core/review/copies.hpp"

namespace tavro::app::review {

bool isCopy(const Proposal& proposal) {
  if (!proposal.skip || !proposal.skipReason) return false;
  const QString& r = *proposal.skipReason;
  // The first reason must match whole; the others continue with a path or name.
  return r == kAlreadyFiledHere || r.startsWith(kAlreadyFiledAt) ||
         (r.startsWith(kSameAsInBatch) && !isDeclinedCopy(proposal));
}

bool isDeclinedCopy(const Proposal& proposal) {
  if (!proposal.skip || !proposal.skipReason) return false;
  return proposal.skipReason->startsWith(kSameAsInBatch) && proposal.skipReason->endsWith(kLeftOutToo);
}

}  // namespace tavro::app::review
