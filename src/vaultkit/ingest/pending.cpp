// The record of a single document moved into the vault by hand, kept as a
// filing's is, so a kill between its move and its sidecar is finished alike.

#include <fmt/format.h>

#include "base/path.hpp"
#include "vaultkit/ingest/internal.hpp"

namespace tavro::ingest {

void RecordPendingFiling(const Pipeline& pl, const Proposal& p) { recordFiling(pl, {p}, 1); }

void DropPendingFiling(const config::Config& cfg) { dropFilingRecord(cfg); }

void SettleFiling(const config::Config& cfg, const move::VaultLock& lock, const std::string& manifest,
                  const std::string& failed, std::vector<std::string>& warnings) {
  if (manifest.empty() || failed.empty()) {
    dropFilingRecord(cfg);
    (void)lock.Note("");
    return;
  }
  (void)lock.Note(manifest, failed);
  warnings.push_back(fmt::format("{} is not finished: {}; it stays pending, and the next command that changes the "
                                 "vault finishes it once that is changed",
                                 path::Base(manifest), failed));
}

}  // namespace tavro::ingest
