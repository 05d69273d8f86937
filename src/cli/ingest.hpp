// The ingest command's pieces that other commands and the tests share: the
// guidance for skipped documents, the tidying of preview text, and the one
// summary line of a proposal (watch).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "vaultkit/ingest/ingest.hpp"

namespace tavro::cli {

// Why a skipped document was not filed, and one command line to move on.
struct Guidance {
  std::string Source;    // source
  std::string Cause;     // cause
  std::string NextStep;  // next_step

  void WriteJSON(json::Writer& w) const;
  bool operator==(const Guidance&) const = default;
};

// One record per skipped proposal, in proposal order. A document skipped
// only because it already lies at its conventional path needs none.
std::vector<Guidance> guidanceFor(const std::vector<ingest::Proposal>& proposals);
// At most one warning: the stated doctype is not learnt by the rules.
std::vector<std::string> teachHint(std::string_view setDoctype,
                                   const std::vector<ingest::Proposal>& proposals);
bool noTextExtracted(const ingest::Proposal& p);
std::string wrongContainer(const ingest::Proposal& p);
bool readableExt(std::string_view lowerExt);
// Each preview line with a reason that only repeats the value before it dropped.
std::string tidyReasons(std::string_view text);
std::string unlabel(std::string_view segment);
// "<name> -> <dest> [<doctype> <confidence>]", or "<name>: skipped (<reason>)".
std::string summarizeProposal(const ingest::Proposal& p);

}  // namespace tavro::cli
