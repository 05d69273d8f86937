// The record of a single document moved into the vault by hand, kept as a
// filing's is, so a kill between its move and its sidecar is finished alike.

#include "vaultkit/ingest/internal.hpp"

namespace tavro::ingest {

void RecordPendingFiling(const Pipeline& pl, const Proposal& p) { recordFiling(pl, {p}, 1); }

void DropPendingFiling(const config::Config& cfg) { dropFilingRecord(cfg); }

}  // namespace tavro::ingest
