// Document intake: loose files in, one proposal per file out, and the filing
// of the proposals a person approves.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "base/json.hpp"
#include "vaultkit/audit/audit.hpp"
#include "vaultkit/classify/classify.hpp"
#include "vaultkit/config/config.hpp"
#include "vaultkit/conventions/conventions.hpp"
#include "vaultkit/doctypes/doctypes.hpp"
#include "vaultkit/move/move.hpp"
#include "vaultkit/ocr/ocr.hpp"
#include "vaultkit/sidecar/sidecar.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro::ingest {

// ===========================================================================
// Human overrides and selection
// ===========================================================================

// What a person states about every file of a batch (--set-doctype,
// --set-owner, --set-identifier, --set-year).
struct Overrides {
  std::string DocType;              // empty = not stated
  std::vector<std::string> Owners;  // empty = not stated
  std::string Identifier;           // empty = not stated
  int Year = 0;                     // 0 = not stated

  // Nothing stated (raw values, before any trimming).
  bool Empty() const;
  // Each stated value checked against the vault and made canonical: the
  // doctype's catalog name, the owners' person names without repeats, the
  // trimmed identifier. The first bad value fails the whole record with a
  // message naming what would be accepted.
  tavro::Result<Overrides> resolve(const config::Config* cfg,
                                  const doctypes::Catalog* catalog) const;
};

// The people as a person would recognise them: "Name (tag)", or the name alone.
std::vector<std::string> peopleNames(const config::Config* cfg);
// At most `count` of `names`, nearest to `reference` first (ties keep their order).
std::vector<std::string> sampleNames(const std::vector<std::string>& names,
                                     std::string_view reference, size_t count);
// Lower is nearer: 0 equal, 1 one contains the other, else edit distance + 2.
int nearness(std::string_view name, std::string_view reference);
// Levenshtein distance in Unicode characters.
int editDistance(std::string_view a, std::string_view b);

// The 1-based indices an answer chooses among `n` proposals, ascending and
// without repeats: "all", "none", or a list such as "1,3-5".
tavro::Result<std::vector<int>> ParseSelection(std::string_view answer, int n);

// The proposals at the chosen 1-based indices, in the indices' order;
// indices outside 1..size are passed over.
template <class P>
std::vector<P> Select(const std::vector<P>& proposals, const std::vector<int>& chosen) {
  std::vector<P> out;
  for (int i : chosen) {
    if (i >= 1 && static_cast<size_t>(i) <= proposals.size()) out.push_back(proposals[i - 1]);
  }
  return out;
}

// ===========================================================================

// ===========================================================================
// Proposals, the pipeline and filing (ingest.cpp, infer.cpp, execute.cpp,
// preview.cpp)
//
// From here on `Result` in this namespace is Execute's record (as in
// classify); a value-or-error is `tavro::Result<T>`.
// ===========================================================================

// Why one fact was decided. All three members are always written.
struct Reason {
  std::string Value;   // value: the decided value as text
  std::string Source;  // source: "classifier", "human", "filename", ...
  std::string Detail;  // detail: one sentence for a person

  void WriteJSON(json::Writer& w) const;
  bool operator==(const Reason&) const = default;
};

// The reason of each inferred fact.
struct Rationale {
  Reason DocType;              // doctype
  std::vector<Reason> Owners;  // owners: omitted when empty
  Reason Year;                 // year
  Reason Identifier;           // identifier
  // destination: omitted unless the conventional name held another
  // document and the name was given a modifier.
  std::optional<Reason> Destination;

  void WriteJSON(json::Writer& w) const;
};

// A tag that will not be applied.
struct DroppedTag {
  std::string Tag;     // tag
  std::string Reason;  // reason

  void WriteJSON(json::Writer& w) const;
  bool operator==(const DroppedTag&) const = default;
};

// One collected file: what it is, where it belongs and why. Members are
// written to JSON in this order; "omitted" members are left out when empty.
struct Proposal {
  int64_t Index = 0;                        // index
  std::string Source;                       // source: absolute, clean
  std::string SourceSHA;                    // source_sha256; "" when unreadable
  std::optional<clock::TimePoint> ModTime;  // mod_time; none: the zero time
  int64_t Size = 0;                         // size
  std::string DocType;                      // doctype
  std::string Category;                     // category
  double Confidence = 0;                    // confidence
  std::string Classifier;                   // classifier: the answering tier, or "human"
  std::string OCREngine;                    // ocr_engine
  // ocr_pages: omitted; the OCR helper's records of the pages it read (a
  // JSON array), kept only when the pipeline is asked to (Pipeline::OCRPages).
  std::string OCRPages;
  std::map<std::string, std::string> Fields;          // fields: omitted
  std::vector<classify::DroppedField> DroppedFields;  // dropped_fields: omitted
  std::optional<classify::Degradation> Degraded;      // degraded: omitted
  // Never written. Kept only as far as a sidecar keeps it (a little past
  // sidecar::kMaxText, so the sidecar still knows it was cut): a large batch
  // must not hold every document's whole text at once.
  std::string Text;
  std::vector<std::string> Owners;      // owners: omitted
  int64_t Year = 0;                     // year: omitted
  std::string Identifier;               // identifier: omitted
  std::string Dest;                     // dest: omitted
  std::vector<std::string> Tags;        // tags: omitted; sorted
  std::vector<std::string> TagsBefore;  // tags_before: omitted
  std::vector<std::string> TagsAfter;   // tags_after: omitted; sorted
  std::vector<DroppedTag> DroppedTags;  // dropped_tags: omitted
  Rationale Why;                        // why
  bool Skip = false;                    // skip
  std::string SkipReason;               // skip_reason: omitted
  std::vector<std::string> Warnings;    // warnings: omitted

  void WriteJSON(json::Writer& w) const;
  // The proposal's text block for a person: several lines, each ending in "\n".
  std::string Preview() const;
  // The non-empty reason details: doctype, owners, year, identifier.
  std::vector<std::string> Explain() const;
};

// The tags joined by ", ", or "(none)".
std::string joinTags(const std::vector<std::string>& tags);

// Skip reasons that say a document needs nothing more: it already lies at
// its conventional path, or the same bytes already lie at its destination
// (the prefix is followed by the destination).
inline constexpr std::string_view kAlreadyFiled = "already filed at its conventional path";
inline constexpr std::string_view kAlreadyFiledIdentical = "already filed: the same content is at ";
// The skip reason of a copy of another file of the same batch (followed by
// that file's name and the destination it is filed at, or, when neither is
// recognised, the note that that one is left out too).
inline constexpr std::string_view kSameAsInBatch = "the same content as ";
// Skip reasons of a selected document whose file is no longer the one
// analysed when it is to be filed.
inline constexpr std::string_view kChangedSince = "changed since it was analysed; run ingest again";
inline constexpr std::string_view kGoneSince = "gone since it was analysed; run ingest again";
// The skip reason of a file that stops before its own end (followed by what
// its bytes lack, and why nothing is proposed): a type stated for it files
// it no more than a guessed one would.
inline constexpr std::string_view kCutShort = "cut short: ";
// The skip reason of a named file that is not there when it is to be filed.
inline constexpr std::string_view kGone =
    "no longer there: another run may have filed it, or it was moved or deleted";
// The skip reason of a document whose conventional name and every modified
// one are other documents' (followed by the name and the way out).
inline constexpr std::string_view kNoFreeName = "no free name: ";
// The skip reason of a selected document that a stopped batch did not file
// (followed by the reason the batch stopped).
inline constexpr std::string_view kNotReached = "not filed: the batch stopped: ";

// The one operation the pipeline needs of a classifier.
class Classifier {
 public:
  virtual ~Classifier() = default;
  virtual classify::Classification Classify(const Context& ctx,
                                            const classify::Request& req) const = 0;
};

// What Execute did.
struct Result {
  std::optional<move::Result> Move;  // none when the engine refused the batch
  std::vector<Proposal> Filed;       // Dest is the final destination
  std::vector<Proposal> Skipped;
  std::vector<std::string> Sidecars;  // in filing order
  std::vector<std::string> Warnings;

  // The manifest written for this run; "" when none was.
  std::string ManifestPath() const;
};

// Execute's answer: the result is always there; `Err` says why the batch (or
// the rest of it) was not filed.
struct Outcome {
  ingest::Result Result;
  std::optional<Error> Err;
};

// One ingest run's tools. Built by New; a caller (a test) may replace any
// member. The configuration must outlive the pipeline.
struct Pipeline {
  const config::Config* Cfg = nullptr;
  std::shared_ptr<const doctypes::Catalog> Catalog;
  std::optional<conventions::Conventions> Names;
  std::optional<tags::Vocabulary> Vocab;
  std::shared_ptr<const ocr::TextExtractor> Extractor;
  std::shared_ptr<const ingest::Classifier> Classifier;
  std::optional<move::Engine> Engine;
  std::optional<audit::Log> Audit;
  clock::Now Now;  // empty: the system clock
  // Reads and writes Finder tags (a seam for file systems without them).
  tags::Store Tags;
  // A named file that does not exist becomes a skipped proposal instead of
  // failing the analysis: when filing what was proposed earlier, a file
  // another run filed (or someone moved) must not hold back the rest.
  bool NamedMayBeGone = false;
  // A file whose bytes a document of the vault holds, as its sidecar
  // records them, is proposed as already filed there. Off for a reindex,
  // whose files are the vault's own documents.
  bool FindFiledCopies = true;
  // Each proposal read by OCR keeps the helper's records of its pages.
  bool OCRPages = false;

  // Proposals for every file under `paths`, numbered 1..n in byte order of
  // their absolute paths. Nothing on disk changes. The overrides are checked
  // first; an error means no proposals at all.
  tavro::Result<std::vector<Proposal>> AnalyzeWith(const Context& ctx,
                                                   const std::vector<std::string>& paths,
                                                   const Overrides& overrides) const;
  // AnalyzeWith without overrides.
  tavro::Result<std::vector<Proposal>> Analyze(const Context& ctx,
                                               const std::vector<std::string>& paths) const;

  // Names the proposals chosen to be filed afresh among themselves: a name
  // an earlier proposal held at analysis is free again when that proposal
  // is not among them, a copy of a file left out is filed itself, and so is
  // a file whose filed twin has changed or gone since.
  void Reclaim(std::vector<Proposal>& chosen) const;

  // Files the approved proposals as one move batch, then writes their
  // sidecars, Finder tags and one audit line. A batch that stops part-way
  // still reports what it filed.
  Outcome Execute(const Context& ctx, std::vector<Proposal> proposals) const;

  // The proposal of one file a person files at `dest`, a place of their
  // choosing (`tavro move` into the vault): the file analysed as Analyze
  // does, with the tags of its own facts whatever its conventional
  // destination. A file whose analysis found no doctype takes the facts of
  // `dest`'s conventional name (a doctype of the catalog); with no such name
  // it comes back skipped, with nothing to record.
  tavro::Result<Proposal> ProposeAt(const Context& ctx, const std::string& file, const std::string& dest) const;

  // Gives the document filed at `p.Dest` its proposal's sidecar and Finder
  // tags; what cannot be written is added to `warnings`, and the first write
  // that failed (as FailedWrite names it; none for tags the file system
  // cannot hold) to `failed` when it is empty. Returns whether the sidecar
  // was written.
  bool Annotate(const Proposal& p, std::vector<std::string>& warnings, std::string* failed = nullptr) const;

  // The time now by the pipeline's clock.
  clock::TimePoint now() const;
  // What reading the files said of all of them rather than of one (a
  // recognition language without its data), each once since the pipeline
  // was built: a run's warnings.
  std::vector<std::string> Notices() const;
};

// Where the vault holds each of these SHA-256 digests: a document whose
// sidecar records it and whose bytes still match it. A digest no document
// holds is left out.
std::map<std::string, std::string> FiledDocuments(const config::Config& cfg, const std::set<std::string>& digests);

// Whether filing `p` would change the vault: it is not skipped and has a
// destination other than where it is.
bool WouldFile(const Proposal& p);

// The pipeline of a vault; `cfg` must outlive it.
tavro::Result<Pipeline> New(const config::Config* cfg);

// Fails, naming `p` and what it is, when the absolute path `p` is one of the
// vault's own files that ingest never collects (vault.yaml, INDEX.md,
// AGENTS.md, README.md, the audit log, a sidecar) or lies in the manifests
// or staging folder; judged on real paths and file identities.
Status NotVaultPlumbing(const config::Config& cfg, const std::string& p);

// Writes the sidecar of `document`, which lies in the vault, into its folder
// opened from the vault root without following a link: a folder swapped for
// a link fails the write ("destination <sidecar> is outside the vault").
Status WriteSidecar(const config::Config& cfg, const std::string& document, sidecar::Meta& m,
                    clock::Now now = clock::SystemNow);

// Records, before `p` is moved to its destination under the vault's lock,
// the sidecar and Finder tags it gets once there, as Execute records a
// batch's (`tavro move` of a document into the vault): a kill before they
// are written leaves them to FinishKilledFiling, which also writes the
// move's audit line. DropPendingFiling removes the record once they are.
void RecordPendingFiling(const Pipeline& pl, const Proposal& p);
// The name of this computer's filing record in the vault's staging folder:
// ".tavro.<computer>.filing", as a filing is finished only where it ran.
std::string FilingRecordName();
void DropPendingFiling(const config::Config& cfg);
// Lets go of a filing once the writes after its moves were tried: with none
// `failed` (or no `manifest`: nothing moved) its record goes and the lock's
// note is cleared; otherwise both stay, the note naming the write that
// failed, for the next command that changes the vault to finish, and a
// warning says so.
void SettleFiling(const config::Config& cfg, const move::VaultLock& lock, const std::string& manifest,
                  const std::string& failed, std::vector<std::string>& warnings);

// The sidecar record of a proposal; its date is left for sidecar::Write to fill.
sidecar::Meta SidecarFor(const Proposal& p);

// Finishes a filing whose process was killed, given what the vault's lock
// recovered of it (move::Engine::Finish): each document it moved gets the
// sidecar and Finder tags the filing recorded before moving it, and the run
// its audit line unless `log` already holds one naming the manifest. A
// manifest of another operation is left alone. A record with a document
// larger than 4 MiB, larger as a whole than 4 MiB for each of its documents
// (plus 64 KiB), or nested deeper than a record is, counts as one that
// cannot be read: each moved document is named with the command that writes
// its sidecar. The record stays, and `finished` is set false, while a
// sidecar, tags or the audit line could not be written: the next holder of
// the lock tries again, and `cause` gets the first write that failed
// (FailedWrite). Returns what could not be done, as warnings.
std::vector<std::string> FinishKilledFiling(const config::Config& cfg, const move::Recovered& r,
                                            const audit::Log* log, const tags::Store& tags,
                                            bool* finished = nullptr, std::string* cause = nullptr);

// "<what> not written (<err>); <what to change>": a write a filing left to do
// after its moves that failed, and what the user changes for it to be done.
std::string FailedWrite(std::string_view what, const Error& err);

// Whether a manifest's operation ("ingest", "move_2") is a filing's, which
// keeps a record of the work left after its moves.
bool FilingBatch(std::string_view op);
// The path of the record a filing keeps of the work left after its moves,
// when one stands.
std::optional<std::string> StandingFilingRecord(const config::Config& cfg);
// Why the record a filing keeps of the work left after its moves cannot be
// read; "" when it can, or none stands. `kept` (when given) tells whether the
// system would not open or read it (then it is kept, not removed).
std::string FilingRecordFault(const config::Config& cfg, bool* kept = nullptr);
// The manifest of the filing whose record stands when the vault's lock
// names none (move::Engine::Unnoted): the newest filing manifest, written
// since the record (by the file system's times), with one of the moves it
// records. A record no manifest holds a move of is of a filing stopped
// before it moved anything, and one read that is not a record names nothing
// to finish: either is removed, the latter with a warning added to
// `warnings`. One the system would not open or read is kept, with a warning.
// "" when there is none.
std::string UnnotedFiling(const config::Config& cfg, std::vector<std::string>* warnings = nullptr);

// Whether a row of a killed batch's manifest is one of the moves its filing
// recorded before it began (move::Engine::Planned): a row the record does
// not plan is none of the batch's. Rows of another operation, and a batch
// whose record is gone or cannot be read, pass.
std::function<bool(const move::Manifest&, const move::Row&)> FilingPlanned(const config::Config& cfg);

}  // namespace tavro::ingest
