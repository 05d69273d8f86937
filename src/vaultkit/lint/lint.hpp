// Lint: checks a scanned vault against its own conventions and reports every
// violation as a Finding; where the vault itself proves the right answer (the
// grammar's own rendering, a sidecar that supplies every fact) the finding
// carries a Repair, which Fix applies: every move in one "lint-fix" batch of
// the move engine, then the tags.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"
#include "base/json.hpp"
#include "vaultkit/config/config.hpp"
#include "vaultkit/doctypes/doctypes.hpp"
#include "vaultkit/move/move.hpp"
#include "vaultkit/search/search.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro::lint {

// "error", "warning" or "info"; the command line counts them by these texts.
using Severity = std::string;
inline constexpr std::string_view SeverityError = "error";
inline constexpr std::string_view SeverityWarning = "warning";
inline constexpr std::string_view SeverityInfo = "info";

// One rule of the fixed rule table.
struct RuleDoc {
  std::string ID;
  lint::Severity Severity;
  bool Fixable = false;  // whether findings of this rule can ever carry a repair
  std::string Description;

  bool operator==(const RuleDoc&) const = default;
};

// The provable repair of one finding: a move, or a tag added (in place of
// another when RemoveTag is set).
struct Repair {
  std::string MoveTo;     // move_to: target relative to the vault root (folder and name)
  std::string AddTag;     // add_tag: one tag to add (lifecycle, one a copy lost, or a tag as tavro now writes it)
  std::string RemoveTag;  // remove_tag: the tag AddTag takes the place of

  bool operator==(const Repair&) const = default;
};

// One violation.
struct Finding {
  std::string Rule;                  // rule
  lint::Severity Severity;           // severity
  std::string Path;                  // path: relative to the vault root
  std::string Message;               // message
  bool Fixable = false;              // fixable: exactly when Repair is set
  std::optional<lint::Repair> Repair;  // repair: left out when absent
  std::string AbsPath;               // never written to JSON; Fix groups by it
  std::string Tag;                   // tag: the tag a tag rule's finding is about; left out when empty

  bool operator==(const Finding&) const = default;
};

// A finding as its JSON object: rule, severity, path, message, fixable and,
// when present, repair with move_to, add_tag and remove_tag each left out
// when empty, then tag when set.
void WriteJSON(json::Writer& w, const Finding& f);

// The rules, sorted by ID; needs no vault.
std::vector<RuleDoc> Rules();

// The outcome of one Fix.
struct FixResult {
  std::vector<Finding> Fixed;    // repairs carried out
  std::vector<Finding> Skipped;  // left alone: no repair, a taken or disputed target, a move
                                 // the engine did not do, a tag that could not be added
  std::optional<move::Manifest> Manifest;  // none when no move batch ran
  std::vector<std::string> Warnings;       // sorted
};

// What Fix did. A failed move batch still carries the partial result: the
// findings whose files were moved before the failure are in Fixed, and the
// manifest names the batch to roll back.
struct FixOutcome {
  FixResult Result;
  std::optional<Error> Err;

  bool Ok() const { return !Err.has_value(); }
};

// The lint engine. One caller at a time; its checks run on a worker pool.
class Linter {
 public:
  // The vault scanner (its ReadTags is the seam for the tags a check sees).
  search::Searcher Search;
  // The move engine: none until the first Fix, then kept.
  std::optional<move::Engine> Engine;
  // How lifecycle tags are added by Fix; tests substitute the backend.
  tags::Store Tags;

  // Scans the whole vault and checks it; only a scan error (cancellation
  // included) fails it.
  Result<std::vector<Finding>> Run(const Context& ctx);
  // The sorted findings of `tree`; never fails.
  std::vector<Finding> Check(const search::Tree& tree) const;
  // Applies the repairs of `findings` (normally the fixable ones of a Run).
  // The move batch honours `ctx` between files.
  FixOutcome Fix(const std::vector<Finding>& findings, const Context& ctx = Context());

 private:
  friend Result<Linter> New(const config::Config& cfg);
  Linter(const config::Config& cfg, search::Searcher s, doctypes::Catalog catalog,
         tags::Vocabulary vocab);

  Result<move::Engine*> engine();

  std::vector<Finding> checkDocument(const search::Document& d, const std::optional<std::string>& sha) const;
  std::vector<Finding> checkPlacement(const search::Document& d, bool movable) const;
  // `sha`: the document's digest, when it has a sidecar that records one
  // and is a regular file whose bytes are here.
  std::vector<Finding> checkTags(const search::Document& d, const std::optional<std::string>& sha) const;
  // The finding of a file named with `now`, its doctype, as an earlier
  // tavro wrote it; a rename to its canonical path when `movable`.
  Finding droppedLetters(const search::Document& d, const std::string& now, bool movable) const;
  // A document hashed for the sidecar rules: one with a recorded digest, or
  // a conflict copy (whose bytes may be what another file's sidecar was
  // extracted from).
  struct hashedDoc {
    std::string RelPath, Path;
    std::string SHA;       // its bytes now
    std::string Recorded;  // its sidecar's digest, when that is stale; else empty
    std::string Describes;  // what the stale sidecar says it is, where its name says otherwise
  };
  std::optional<hashedDoc> hashSidecar(const search::Document& d) const;
  // The digest of `h`'s bytes where the sidecar of `d` records one.
  static std::optional<std::string> recordedSHA(const search::Document& d, const std::optional<hashedDoc>& h);
  // The stale-sidecar and foreign-sidecar findings of the hashed documents
  // (sorted by RelPath).
  std::vector<Finding> judgeSidecars(const std::vector<hashedDoc>& hashed) const;
  // What the single-active rule needs of a document tagged "active".
  struct activeDoc {
    std::string RelPath, Path, DocType;
    std::vector<std::string> Owners;
  };
  std::optional<activeDoc> activeCandidate(const search::Document& d) const;
  std::vector<Finding> checkSingleActive(std::vector<activeDoc> docs) const;
  // The document findings with the single-active, sidecar, orphan-sidecar
  // and the vault's own conflict-copy ones added, sorted.
  std::vector<Finding> finish(std::vector<Finding> found, std::vector<activeDoc> active,
                              std::vector<hashedDoc> hashed, const search::Tree& tree,
                              std::vector<std::string> documents) const;
  std::vector<Finding> portability(std::vector<std::string> documents) const;
  std::optional<std::string> renameFromSidecar(const search::Document& d) const;
  // The catalog's doctype that an earlier tavro wrote as `slug`, dropping
  // letters outside ASCII; "" when `slug` is no such form.
  std::string doctypeNow(std::string_view slug) const;
  std::optional<std::string> lifecycleFromSidecar(const search::Document& d) const;
  std::vector<std::string> categoryNames() const;
  std::string rel(std::string_view p) const;

  const config::Config* cfg_;
  doctypes::Catalog catalog_;
  tags::Vocabulary vocab_;
  std::string root_;  // the cleaned vault root
  // Names an earlier tavro wrote with letters outside ASCII dropped, each
  // with the name tavro writes now: the vault's doctypes, the people's tags.
  std::map<std::string, std::string, std::less<>> oldDoctypes_, oldPersonTags_;
};

// The linter of a vault: its searcher, its own resolved catalog and its tag
// vocabulary. Searcher and catalog errors come back unchanged. `cfg` must
// outlive the linter.
Result<Linter> New(const config::Config& cfg);

// The first token of a file name (extension dropped, split at every run of
// characters other than ASCII letters and digits) that is a password-looking
// word, as it stands in the name; none otherwise.
std::optional<std::string> passwordToken(std::string_view name);

// Stable sort by Path, then Rule, both as bytes.
void sortFindings(std::vector<Finding>& findings);

}  // namespace tavro::lint
