// The read model of a vault: one walk of the vault root into a Tree of
// documents (with their parsed names, categories, sidecars, Finder tags and
// iCloud state), the search over it, the Spotlight narrowing that may read
// sidecars ahead of the walk, and the download of evicted iCloud files.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/clock.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "vaultkit/config/config.hpp"
#include "vaultkit/conventions/conventions.hpp"
#include "vaultkit/doctypes/doctypes.hpp"
#include "vaultkit/fycal/fycal.hpp"
#include "vaultkit/sidecar/sidecar.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro::search {

// No brctl on the program search path; callers tell this case apart.
inline const Sentinel ErrBrctlNotFound{"brctl not found; cannot download an evicted iCloud file"};
// The wait ended without the file's bytes present.
inline const Sentinel errNotMaterialized{"file did not materialize"};
// No mdfind on the program search path; Find ignores it.
inline const Sentinel errMDFindNotFound{"mdfind not found"};

// Looks a program up by name; empty when it is not found. Injectable so tests
// can point at fake tools without touching the process environment.
using LookPathFunc = std::function<std::string(std::string_view name)>;

// One scanned document file.
struct Document {
  std::string Path;      // as walked: the cleaned vault root joined with the names below it
  std::string RelPath;   // relative to the vault root, "/"-separated; Path when not computable
  std::string Name;      // last element of Path
  std::string Category;  // configured category whose folder holds it; empty when none
  conventions::Doc Doc;  // parsed facts (empty unless Parsed); Category from the catalog
  bool Parsed = false;
  // Whose conflict copy it is, when a sync tool named it as one: its facts
  // are then parsed from the name it copies.
  std::optional<conventions::ConflictCopy> Conflict;
  // Finder tags in normal form, sorted: those the sidecar records when it
  // records any (they travel with the document), else the file's own.
  std::vector<std::string> Tags;
  std::vector<std::string> FileTags;  // the file's attribute on this disk
  bool TagsUnsupported = false;       // the file system has no extended attributes
  // The parsed sidecar, or none. Its Text is not kept: holding every
  // sidecar's extracted text would make a scan's memory grow with the vault.
  // Read the sidecar again (sidecar::Read) when the text itself is needed.
  std::shared_ptr<const sidecar::Meta> Meta;
  std::string SidecarPath;  // where the sidecar lives or would live
  bool HasSidecar = false;
  // The copies a sync tool made of its sidecar beside it (hidden, as the
  // sidecar is), absolute, sorted: another computer's record of it.
  std::vector<std::string> SidecarCopies;
  bool Evicted = false;  // an iCloud placeholder for this file exists
  bool Regular = false;  // a regular file when walked (links not followed)
  int64_t Size = 0;      // 0 when seen only through its placeholder or unreadable
  // None when seen only through its placeholder or when unreadable.
  std::optional<clock::TimePoint> ModTime;

  // The parsed doctype; else the slug of the sidecar's doctype; else empty.
  std::string DocType() const;
  // The parsed owners when there are any; else the sidecar's owners.
  std::vector<std::string> Owners() const;
  // The parsed year when not 0; else the sidecar's year; else 0.
  int64_t Year() const;
  // Whether `tag`, trimmed and lower-cased, is one of Tags exactly.
  bool HasTag(std::string_view tag) const;
  // Tags, FileTags and the sidecar's record as one.
  tags::Held HeldTags() const;
};

// A sync tool's conflict copy of one of the vault's own files (vault.yaml,
// INDEX.md, AGENTS.md, README.md, the audit log): no document.
struct VaultFileCopy {
  std::string RelPath;             // the copy, vault-relative
  conventions::ConflictCopy Copy;  // what it copies
};

// A sync tool's conflict copy of a document's sidecar.
struct SidecarCopy {
  std::string RelPath;             // the copy, vault-relative
  conventions::ConflictCopy Copy;  // what it copies: the sidecar's name
  std::string Document;            // the document whose sidecar it copies, absolute; it may be gone
};

// The result of one scan.
struct Tree {
  std::vector<Document> Documents;          // sorted by RelPath (bytes)
  std::vector<std::string> OrphanSidecars;  // vault-relative, sorted
  std::vector<VaultFileCopy> VaultFileCopies;  // sorted by RelPath
  std::vector<SidecarCopy> SidecarCopies;      // sorted by RelPath
  std::vector<std::string> Warnings;        // sorted
};

// A search's filters; the empty text, empty list and false mean "not given".
struct Query {
  std::string Text;
  std::string Person;
  std::string Company;
  std::string Area;
  std::string DocType;
  std::vector<std::string> Tags;
  bool Active = false;
  std::string Period;  // anything fycal::Calendar::ParsePeriod accepts

  // No filter given.
  bool Empty() const;
};

// What a search accelerator answered.
struct Narrowed {
  std::vector<std::string> Paths;
  bool Answered = false;  // false: the query could not be expressed
};

// A search accelerator. Its answer only decides which sidecars are read
// ahead of the walk, so it can never change a search's result.
class Finder {
 public:
  virtual ~Finder() = default;
  virtual bool Available() const = 0;
  // The paths the accelerator finds for `q` inside `root`; a failure is an error.
  virtual Result<Narrowed> Narrow(const Context& ctx, const std::string& root,
                                  const Query& q) const = 0;
};

// The Spotlight accelerator: runs mdfind restricted to the vault root.
class MDFind final : public Finder {
 public:
  std::string Bin;  // the program; empty: "mdfind" looked up at every use
  LookPathFunc LookPath;  // empty: the real PATH lookup

  bool Available() const override;
  Result<Narrowed> Narrow(const Context& ctx, const std::string& root,
                          const Query& q) const override;
};

// An MDFind whose program is looked up on PATH.
std::shared_ptr<MDFind> NewMDFind();

// The Spotlight expression of a query's tags, active filter and text; empty
// when it has none of them.
std::string MDFindExpr(const Query& q);
// The tag term of one tag as given (trimmed and escaped, not lower-cased).
std::string TagQuery(std::string_view tag);
// The tag terms of the query's tags and active filter, lower-cased, without repeats.
std::vector<std::string> tagTerms(const Query& q);
// The text term of a text; empty when nothing is left after escaping.
std::string textTerm(std::string_view text);
// The text trimmed, with every tab, line end, quote and backslash dropped, so
// it can stand inside double quotes and a single-quoted shell word.
std::string mdEscape(std::string_view text);

// Absolute document path -> its sidecar read ahead of the scan (null: the
// document has no sidecar).
using SidecarCache = std::unordered_map<std::string, std::shared_ptr<const sidecar::Meta>>;

// The vault scanner and finder. Built once per command and used by one
// caller at a time; a scan reads its documents on a worker pool.
class Searcher {
 public:
  // Consulted by Find only; New leaves it unset.
  std::shared_ptr<const Finder> Spotlight;
  // Reads a document's Finder tags; New sets the real reader. When unset,
  // documents carry no tags. Called from several workers at once.
  std::function<Result<std::vector<std::string>>(const std::string& path)> ReadTags;

  const conventions::Conventions& Conventions() const { return conv_; }
  const doctypes::Catalog& Catalog() const { return catalog_; }
  // The folders a scan walks: the cleaned vault root.
  std::vector<std::string> Roots() const;

  // Walks the vault into a Tree. Only cancellation fails it; everything else
  // met on the way becomes a warning.
  Result<Tree> Scan(const Context& ctx) const;
  // The documents matching every filter of `q`, in scan order. A malformed
  // period fails before anything is scanned.
  Result<std::vector<Document>> Find(const Context& ctx, const Query& q) const;
  // Find, handing each match to `each` as the scan meets it: on the scan's
  // workers, several at once and in no particular order. Nothing is held.
  Status Find(const Context& ctx, const Query& q, const std::function<void(const Document& d)>& each) const;
  // The same, handing every document the scan meets to `seen` (before
  // `each` when it matches); the Tree comes back without documents.
  Result<Tree> Find(const Context& ctx, const Query& q, const std::function<void(const Document& d)>& each,
                    const std::function<void(const Document& d)>& seen) const;
  // The document at `path` (beneath the vault root) as a scan builds it;
  // only a file that is not there fails it.
  Result<Document> Load(const std::string& path) const;
  // The scan of Scan, handing each document to `each` (on the workers, in
  // no particular order) instead of keeping it: the Tree comes back with
  // its orphan sidecars and warnings but no documents.
  Result<Tree> Scan(const Context& ctx, const std::function<void(const Document& d)>& each) const;

  // The scan with an optional sidecar cache and an optional filter. The
  // filter sees each document once it is built, with its sidecar's text
  // (empty when none), and decides whether the document is kept; only the
  // kept ones are held, and no sidecar text outlives the call. The filter
  // is called from several workers at once.
  using Filter = std::function<bool(const Document& d, std::string_view sidecarText)>;
  Result<Tree> scan(const Context& ctx, const SidecarCache* cache, const Filter& keep) const;

 private:
  friend Result<Searcher> New(const config::Config& cfg);
  Searcher(const config::Config& cfg, conventions::Conventions conv, doctypes::Catalog catalog,
           fycal::Calendar cal);

  struct CategoryFolder {
    std::string folder;
    std::string name;
  };
  std::string categoryOf(std::string_view path) const;
  std::string rel(std::string_view path) const;
  // `placeholderListed`: whether the folder listing holds the document's
  // placeholder; only then is it probed.
  Document hydrate(const std::string& path, int64_t size,
                   std::optional<clock::TimePoint> modTime, bool placeholderListed) const;
  // Sets the sidecar; returns its text (moved out of the record).
  std::string attachSidecar(Document& d, const SidecarCache* cache, sidecar::Scratch& scratch) const;
  // Reads the sidecar of a document hydrate built and settles its tags;
  // returns the sidecar's text.
  std::string complete(Document& d, const SidecarCache* cache, sidecar::Scratch& scratch) const;
  bool match(const Document& d, std::string_view sidecarText, const std::optional<fycal::Period>& p,
             const Query& q) const;
  bool matchPerson(const Document& d, std::string_view person) const;
  bool matchPeriod(const Document& d, const fycal::Period& p) const;
  std::optional<SidecarCache> prefetch(const Context& ctx, const Query& q) const;
  // The scan of a search: `onMatch` sees each match on a worker and says
  // whether the Tree keeps it.
  Result<Tree> findScan(const Context& ctx, const Query& q,
                        const std::function<bool(const Document& d)>& onMatch,
                        const std::function<void(const Document& d)>& seen = nullptr) const;

  const config::Config* cfg_;
  conventions::Conventions conv_;
  doctypes::Catalog catalog_;
  fycal::Calendar cal_;
  std::string root_;                       // cleaned vault root
  std::vector<CategoryFolder> categories_;  // longest folder first, then by name
};

// The searcher of a vault; grammar and catalog errors come back unchanged.
// `cfg` must outlive it.
Result<Searcher> New(const config::Config& cfg);

// The confidential gate of sending a document out of the vault: the one
// reading of whether a document may be confidential, and why. A document is
// confidential where any record that can be trusted says so: the attribute
// of its file; its sidecar, or a sync tool's copy of it beside it, made from
// the file's very bytes (or where that cannot be checked); the same bytes
// filed elsewhere in the vault as confidential. A conflict copy is judged
// also by the file it copies, and a link by the file it leads to. A file
// system without extended attributes cannot rule the tag out.
//
// Learn the vault first (Observe every document a scan meets, then
// ObserveTree), then ask Decide; a caller that decides many documents as a
// scan meets them asks Local then, and Bytes once the scan is done.
class Gate {
 public:
  struct Verdict {
    bool Gated = false;
    std::string Reason;  // what the document is, to follow "This document is "; empty when not gated
  };

  // `cfg` must outlive the gate; `readTags` reads a file's Finder tags (a
  // scanner's ReadTags), from several threads at once.
  Gate(const config::Config& cfg, std::function<Result<std::vector<std::string>>(const std::string&)> readTags);

  // Whether the vault asks for confirmation at all; when not, nothing is gated.
  bool Required() const { return required_; }
  // Notes the confidential records of a scanned document; from several
  // threads at once.
  void Observe(const Document& d);
  // Notes those of the scan's sidecar copies and orphan sidecars.
  void ObserveTree(const Tree& t);

  // Local, then Bytes.
  Verdict Decide(const Document& d) const;
  // What the document's own records, and those of the file it copies or
  // leads to, say. May read the bytes of the file judged.
  Verdict Local(const Document& d) const;
  // Whether the bytes of the document at `path` (of the file it leads to,
  // for a link) are filed elsewhere as confidential.
  Verdict Bytes(const std::string& path) const;
  // Before Bytes is asked of many documents: learns how large the bytes of
  // each record are, so a document of no such size is not read at all.
  // Reads the documents the records belong to.
  void Prepare(const Context& ctx);

 private:
  struct Records;
  // A digest filed as confidential, and where.
  struct Filed {
    std::string SHA;
    std::string Witness;   // the record, vault-relative
    std::string Document;  // the file whose record it is; empty when none
  };
  // A file whose attribute holds the tag.
  struct Tagged {
    std::string Path;
    int64_t Size = 0;
  };

  Verdict judge(const Records& r) const;
  Verdict judgeFile(const Records& r) const;
  std::optional<Records> recordsAt(const std::string& path) const;
  bool provenOrUnknown(std::string_view sha, const std::string& path) const;
  std::optional<std::string> digest(const std::string& path, bool keep) const;
  std::string shown(const std::string& path) const;
  void noteRecord(const sidecar::Meta& m, std::string witness, std::string document);

  const config::Config* cfg_;
  std::function<Result<std::vector<std::string>>(const std::string&)> readTags_;
  bool required_ = true;
  std::string root_, realRoot_;

  std::mutex mu_;  // guards filed_ and tagged_ while a scan observes
  std::vector<Filed> filed_;
  std::vector<Tagged> tagged_;
  bool prepared_ = false;
  bool anySize_ = false;            // a record whose bytes' size is not known
  std::unordered_set<int64_t> sizes_;

  mutable std::mutex digestMu_;
  mutable std::unordered_map<std::string, std::optional<std::string>> digests_;
};

// Whether the query has a filter Spotlight can express (text, tags, active).
bool accelerable(const Query& q);
// Whether `name` is an iCloud placeholder name (".<name>.icloud").
bool isPlaceholder(std::string_view name);
// 'report.pdf' -> '.report.pdf.icloud'.
std::string placeholderName(std::string_view name);
// '/v/a/report.pdf' -> '/v/a/.report.pdf.icloud'.
std::string PlaceholderPath(std::string_view path);
// The inverse of PlaceholderPath.
std::string documentForPlaceholder(std::string_view path);
// Whether the placeholder of `path` exists (links followed).
bool IsEvicted(std::string_view path);

// Whether the bytes are here: no placeholder, and a non-empty regular file
// at the path itself (a symbolic link never counts).
bool Materialized(std::string_view path);

// The tools and times of Materialize; tests shorten them.
struct MaterializeOptions {
  LookPathFunc LookPath;  // empty: the real PATH lookup
  std::chrono::milliseconds Limit{60000};
  std::chrono::milliseconds Interval{250};
};

// Makes an evicted file's bytes present: asks brctl to download it and waits
// until a non-empty regular file stands at the path.
Status Materialize(const Context& ctx, std::string_view path);
Status Materialize(const Context& ctx, std::string_view path, const MaterializeOptions& o);
// Polls Materialized until it holds, `timeout` passes or the context ends.
Status waitMaterialized(const Context& ctx, const std::string& path,
                        std::chrono::milliseconds timeout, std::chrono::milliseconds interval);
// Why `path` is still not usable after `timeout`.
Error notMaterialized(const std::string& path, std::chrono::milliseconds timeout);
// The text trimmed and cut before its first line feed.
std::string firstLine(std::string_view text);
// A duration in the compact form: "1m0s", "1.5s", "250ms", "0s".
std::string compactDuration(std::chrono::milliseconds d);

}  // namespace tavro::search
