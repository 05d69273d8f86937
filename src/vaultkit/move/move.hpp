// The move engine: every relocation of a document goes through here. A batch
// is planned in full before anything is touched, its manifest is written and
// flushed first, each file is copied through a temporary file and verified by
// SHA-256, its Finder tags and sidecar travel with it, and the source is
// retired into the staging folder, never deleted. Every manifest it writes
// can be rolled back; a move across the vault's edge only while the manifest
// is byte for byte one tavro recorded writing, in a record kept outside the
// vault (Ledger).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "base/fs.hpp"
#include "vaultkit/audit/audit.hpp"
#include "vaultkit/config/config.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro::move {

// Returned wrapped as "destination already exists: <path>".
inline const Sentinel ErrDestinationExists{"destination already exists"};
// Another process held the vault's lock for longer than the wait.
inline const Sentinel ErrVaultBusy{"another tavro is changing this vault"};
// The batch a killed holder left could not be finished (a write of the work
// after its moves failed); it stays pending, and no other change is made.
inline const Sentinel ErrUnfinished{"an interrupted batch is not finished"};

// What to do with a destination that is already taken. Any other value
// behaves as CollisionRefuse.
enum Collision : int {
  // Refuse the batch, unless the occupant has the same content (then the op
  // is skipped as a duplicate).
  CollisionRefuse = 0,
  // Take the first free "<stem>_<n><ext>", n from 2 to 999.
  CollisionSuffix = 1,
  // Skip the op.
  CollisionSkip = 2,
};

// One requested move. Every Op the engine returns holds absolute paths and
// no Want.
struct Op {
  std::string Src;
  std::string Dst;
  // The SHA-256 the source must still have; a source whose content differs
  // is skipped (the caller, which set it, says why). Empty: whatever it holds.
  std::string Want;

  bool operator==(const Op&) const = default;
};

// One planned move as the manifest records it.
struct Row {
  std::string CurrentPath;   // the destination
  std::string OriginalPath;  // the absolute source
  std::string SHA256;        // the source's digest when the batch was planned

  bool operator==(const Row&) const = default;
};

struct Manifest {
  std::string Path;  // empty when no file was written (nothing planned, or a dry run)
  std::string Op;    // "ingest", "lint-fix", "move", "rollback", ...
  std::vector<Row> Rows;
  // Rows ReadManifest refused as malformed, each "<path>: line <n>: <why>".
  std::vector<std::string> Refused;
  // The SHA-256 of the bytes ReadManifest read (lower-case hex); empty for a
  // manifest not read from a file.
  std::string SHA256;
};

// What tavro keeps outside every vault, in the user's own state folder, of
// the manifests it wrote whose rows cross a vault's edge (a file brought in
// from outside, or sent out): one file per manifest, named by the SHA-256 of
// its bytes as written, holding where it was written and for which vault. A
// move across the edge is reversed only for a manifest such a record covers,
// so nothing a vault's folder holds can lead a rollback outside it. Only a
// manifest tavro writes in its own process is recorded: none read from a
// vault ever is. A folder that lies inside the vault, by its real path, keeps
// nothing and vouches for nothing for that vault; the records folder and its
// files are never reached through a link.
class Ledger {
 public:
  // The user's own: "crossings" in $XDG_STATE_HOME/tavro (an absolute
  // XDG_STATE_HOME only), else in ~/.local/state/tavro.
  Ledger();
  // The one in the folder `dir` (made, mode 0700, at the first record).
  static Ledger In(std::string dir);

  // The records folder; empty when there is none (Fault says why).
  const std::string& Dir() const { return dir_; }

  // Records that tavro wrote the manifest of digest `sha` at `manifest`,
  // whose rows were written under the vault root `root`, for the vault now
  // at `vault`. A record already there is kept as it is, and never replaced
  // by another: a second manifest of the same bytes gets a record of its
  // own. Fails, saying why and what to change, when none can be kept.
  Status Keep(std::string_view sha, std::string_view manifest, std::string_view root, std::string_view vault) const;
  // Whether a record could be kept now for the vault at `vault`: the records
  // folder is there (made, outside the vault, when it is not) and takes
  // files. Fails as Keep would, saying why and what to change.
  Status Ready(std::string_view vault) const;
  // The root the rows were written under, of a record of the bytes of digest
  // `sha` written at the manifest path that `manifest` (beneath the vault
  // now at `vault`) is: the same path beneath the same vault's folder,
  // whatever its name or the way to it now. None when no record covers it.
  std::optional<std::string> Covering(std::string_view sha, std::string_view manifest,
                                      std::string_view vault) const;
  // When none covers it: the root a record of those bytes at that manifest
  // path names for another folder (this vault was restored, copied or made
  // again since, or the manifest was copied here from that vault). None when
  // there is no such record.
  std::optional<std::string> Elsewhere(std::string_view sha, std::string_view manifest,
                                       std::string_view vault) const;
  // Why no record can be read for the vault at `vault`; empty when the
  // records can be read (or none was ever kept).
  std::string Fault(std::string_view vault) const;

 private:
  Ledger(std::string dir, std::string fault);
  // The records folder, checked to lie outside the vault at `vault`.
  tavro::Result<fs::Fd> open(std::string_view vault, fs::Create create) const;
  // What the records say of the manifest as Covering and Elsewhere ask.
  struct Finding {
    std::optional<std::string> Covering, Elsewhere;
  };
  Finding find(std::string_view sha, std::string_view manifest, std::string_view vault) const;

  std::string dir_;
  // Why there is no records folder; empty when there is one.
  std::string fault_;
};

// A computer that changes a vault. A vault kept on several computers by a
// sync tool holds the records of each (lock notes, manifests, filing
// records, staging folders), each naming the computer that wrote it: only
// this computer's own are its to finish, stop or take back.
struct Computer {
  // A digest of the machine's identity, 8 hex digits: records carry it in
  // their names, and the identity itself stays on the machine. Empty: no
  // computer, the layout of records before they named one.
  std::string Tag;
  std::string Host;  // its host name, for people
  std::string User;  // the user who runs tavro there, for people
  // "<host> (computer <tag>, user <user>)", for people.
  std::string Name() const;
};
// This computer: its identity is the machine's (/etc/machine-id, or the file
// TAVRO_MACHINE_ID_FILE names), or its host name where it has none.
Computer ThisComputer();
// The computer a stamped name of a record names ("<stamp>-<tag>_ingest.csv",
// "<stamp>-<tag>"); empty for a name of the layout of before.
std::string_view RecordTag(std::string_view name);
// Whether a record naming the computer `tag` is `me`'s. One that names none
// was written before records did, and is taken as this computer's, as it
// was then; a computer of no tag owns every record.
bool Owns(const Computer& me, std::string_view tag);
// `stamp` ("20261217-093822") as `me` names its manifests and staging
// folders: with its tag after it.
std::string Stamped(const Computer& me, std::string_view stamp);
// The lock of the layout before locks named a computer; its note is taken
// as this computer's.
inline constexpr std::string_view kLegacyLockName = ".tavro.lock";
// The name of the lock of the computer of `tag` in the staging folder
// (".tavro.<tag>.lock"; kLegacyLockName for no tag).
std::string LockName(std::string_view tag);

struct Engine;

// The exclusive hold on one vault's changes, released when it goes (or its
// process dies). Every command that changes a vault holds it from before its
// first change to after its last.
class VaultLock {
 public:
  VaultLock(VaultLock&&) = default;
  VaultLock& operator=(VaultLock&&) = default;
  // Notes the manifest of the batch now running ("" once it is over): a
  // holder killed in the middle leaves it for the next one to finish.
  // `cause` says why a batch left pending could not be finished: the write
  // that failed, and what to change.
  Status Note(std::string_view manifest, std::string_view cause = {}) const;
  // The manifest noted now (the top one) and its cause; empty when none is.
  std::pair<std::string, std::string> Noted() const;
  // Keeps every batch noted now beneath the batches noted from here on: a
  // rollback of a batch that could not be finished runs on top of it, and a
  // kill meanwhile leaves both to the next holder.
  void KeepNoted() const;
  // Takes the top batch off the note, as it is over; what lies beneath it
  // stays noted.
  Status PopNoted() const;
  // Takes every batch beneath the top one off the note, as they are over;
  // the top one stays noted.
  Status DropBeneath() const;

 private:
  friend tavro::Result<VaultLock> LockVault(const Engine&, const Context&, std::chrono::milliseconds);
  VaultLock(fs::Fd fd, std::string header) : fd_(std::move(fd)), header_(std::move(header)) {}
  Status put(const std::string& text) const;
  fs::Fd fd_;
  // The line that names the computer and process holding the lock, put
  // above a note that names a batch (none for a computer of no tag).
  std::string header_;
  // The batches kept beneath, as the note's text holds them.
  mutable std::string beneath_;
};

struct Result {
  move::Manifest Manifest;
  std::vector<move::Op> Moved;    // done, in batch order (dry run: would be done)
  std::vector<move::Op> Skipped;  // not done: already in place, or the collision policy
  std::vector<std::string> Warnings;
  // Rollback: the vault root its manifest's rows were written under, when
  // the vault was renamed (or is reached by another path) since; they were
  // read beneath the root of now. Empty when it is this one.
  std::string FormerRoot;
};

// What a batch did. `Result` is absent only when the batch was refused while
// planning (then nothing was written and no file touched); `Err` is absent on
// success. A failure while moving returns both: the partial result, whose
// manifest names the file to roll back, and the error.
struct Outcome {
  std::optional<move::Result> Result;
  std::optional<Error> Err;

  bool Ok() const { return !Err.has_value(); }
};

// What a rollback of a manifest will do, judged once, so that what it
// proposes is what it then does.
struct RollbackPlan {
  // The moves back, each from its post-operation path to its original path
  // (Want: the bytes the manifest recorded), in manifest order.
  std::vector<move::Op> Ops;
  // Every row left out, each with why.
  std::vector<std::string> Warnings;
  // The vault root the manifest's rows were written under, when the vault
  // was renamed (or is reached by another path) since; empty when it is
  // this one.
  std::string FormerRoot;
  // Why nothing at all is reversed, when rows are refused as crossing the
  // vault's edge (or no vault root is configured).
  std::optional<Error> Refused;
};

// What the vault's lock recovered of a batch whose process was killed.
struct Recovered {
  // The manifest with the moves that were made (no rows when none was).
  move::Manifest Manifest;
  // How many moves the batch had planned: the rows its manifest held before.
  size_t Planned = 0;
  // The rows recovery left alone, each named with why.
  std::vector<std::string> Warnings;
  // The vault root the batch wrote its paths under, when the vault was
  // reached by another path since (a link, a renamed folder); empty when it
  // is this one. The rows of Manifest are already given beneath this root.
  std::string FormerRoot;
  // The batch noted beneath this one (a rollback runs on top of the batch it
  // takes back); empty when none is.
  std::string Under;
  // The sources of planned moves that were not made, where they still are.
  std::vector<std::string> Left;
  // Where a copy of a move that was not made was put aside in the staging
  // folder (its source is among Left).
  std::vector<std::string> Staged;
  // Copies of moves that were not made that could not be put aside, each
  // with why: the batch is then not finished, its manifest left as it was.
  std::vector<std::string> Stuck;
};

// Renames `from` to `to`; the engine's default never replaces an entry at `to`.
using RenameFunc = std::function<Status(const std::string& from, const std::string& to)>;

struct Engine {
  std::string ManifestDir;
  std::string StagingDir;
  // Whose records the engine writes, and finishes: its manifests, staging
  // folders and lock name it. No tag: records as they were before they
  // named a computer.
  move::Computer Computer;
  clock::Now Now;  // empty: the system clock
  bool DryRun = false;
  Collision OnCollision = CollisionRefuse;
  // Rollback only moves files between paths inside this folder, unless the
  // manifest is one Crossings records; empty refuses every rollback, and
  // leaves no edge for a batch to cross.
  std::string VaultRoot;
  // Carries Finder tags from a source to its copy.
  tags::Store Tags;
  // How a retired source is renamed into the staging folder; a failure (such
  // as EXDEV across file systems) falls back to a verified copy. Empty: the
  // system's rename, never replacing.
  RenameFunc Rename;
  // The vault's lock when the caller holds it: each batch notes its
  // manifest there while it runs (a note the lock cannot keep only means a
  // kill would go unrepaired).
  const VaultLock* Held = nullptr;
  // Whether the note outlives Execute: a caller with work of its own after
  // the moves (sidecars, tags, an audit line) clears it once that is done,
  // so a kill before then is finished as well. A batch that moved nothing
  // clears it all the same.
  bool KeepNote = false;
  // What LockVault does, once the moves of a batch whose process was killed
  // are recovered, to finish the work its caller had left after them; its
  // error (the write that failed, and what to change) keeps the batch
  // pending.
  std::function<Status(const Recovered&)> Finish;
  // The manifest (by its name) the caller is about to roll back: a pending
  // batch of that manifest that cannot be finished stays pending and the
  // lock is taken all the same, as the rollback is the way out of it.
  std::string RollingBack;
  // Whether a row of such a batch's manifest (as written, under the root of
  // then) is one of the moves its batch recorded before it began; a row that
  // is not is left alone. Empty: every row is.
  std::function<bool(const move::Manifest&, const Row&)> Planned;
  // Told of each batch the note names whose manifest (found by its name in
  // ManifestDir) is not there or cannot be read: LockVault takes it off the
  // note unfinished, as nothing is known of it. `why` says which.
  std::function<void(const std::string& note, const std::string& why)> Dropped;
  // What LockVault finishes when no batch is noted or the note cannot be
  // read (`fault` says why; empty when nothing was noted): the manifest of a
  // batch whose record of the work left after its moves still stands, or ""
  // for none. Called while the lock is held.
  std::function<std::string(const std::string& fault)> Unnoted;
  // Where a manifest whose rows cross the vault's edge is recorded as
  // written, and what a rollback asks whether a manifest is one of those:
  // only then may it bring a file from outside the vault in, or send one
  // out. A batch across the edge that cannot be recorded is refused before
  // anything moves. The user's own unless set otherwise.
  Ledger Crossings;

  // Plans and runs one batch named `op`. `ctx` is checked between files,
  // never inside a move: a cancelled batch returns what it did with the
  // context's error.
  Outcome Execute(std::string_view op, const std::vector<move::Op>& ops,
                  const Context& ctx = Context()) const;

  // Whether a batch of `rows` may be made as far as its record goes: none of
  // them crosses the edge of the vault, or Crossings can keep a record now.
  // Fails with the refusal the batch itself would give, so a caller can be
  // refused before it makes anything in the vault (its lock, say).
  Status CanCross(const std::vector<Row>& rows) const;

  // Whether `m`, one of the vault's own manifests as read, is one this
  // engine's Crossings records writing at its path: the vault root its rows
  // were written under (which may be another path to this vault's folder,
  // or its name before a rename), or none.
  std::optional<std::string> Recorded(const move::Manifest& m) const;

  // Judges every row of `m`: which move back from its post-operation path to
  // its original path, and which are left, and why.
  RollbackPlan PlanRollback(const move::Manifest& m) const;
  // Makes the moves of `plan` as one batch named "rollback" (which writes its
  // own manifest). The rows it left out are warnings, listed before
  // Execute's; when none is reversed because rows name paths outside the
  // vault, that is the error.
  Outcome Rollback(const RollbackPlan& plan, const Context& ctx = Context()) const;
  // Both: the plan of `m`, made.
  Outcome Rollback(const move::Manifest& m, const Context& ctx = Context()) const;
};

// The engine of a vault: its manifest and staging folders, the system clock,
// no dry run, CollisionRefuse, and the user's own record of crossings.
Engine New(const config::Config& cfg);

// Why a manifest is not tavro's to reverse, when no line of the vault's
// audit log names it.
inline constexpr std::string_view kNoLine = "no line of the audit log records the change that wrote it";

// Whether manifests of the vault of an engine are tavro's to reverse at all:
// a change recorded it (the line it appended to the audit log names its
// manifest by name, as the vault may be reached by another path since; or,
// while it is left unfinished, its note on the vault's lock), or its bytes
// are those tavro recorded writing at its path (Engine::Recorded). Lint's
// repairs append no line and move only within the vault: their manifests
// need none. Which of its rows may cross the vault's edge is the engine's
// Rollback to judge, on the record kept outside the vault alone.
class Provenance {
 public:
  // Reads `log` once, keeping only what bears on `manifests`.
  static Provenance Read(const Engine& e, const audit::Log& log, const std::vector<Manifest>& manifests);
  // Why `m` is not tavro's to reverse (kNoLine, or why the log cannot be
  // read); empty when it is.
  std::string Unrecorded(const Manifest& m) const;

 private:
  Engine engine_;
  std::set<std::pair<std::string, std::string>> lines_;  // (op, name of the manifest its change wrote)
  std::set<std::string> restored_;
  std::set<std::string> noted_;
  std::string fault_;
};

// How long a change waits for another one in the same vault.
inline constexpr std::chrono::milliseconds kLockWait{5000};

// Takes the lock of the vault of `e` (a file in its staging folder), waiting
// up to `wait` for another holder, then failing with ErrVaultBusy; `ctx`
// ends the wait early. A batch its last holder was killed in is finished
// first (each one the note names, the top one first; when none is noted, or
// the note cannot be read, the one the engine's Unnoted names): the partial copies it left are removed, a copy whose source was not
// retired goes again (into the staging folder), its manifest is rewritten to
// the moves it applied, and the engine's Finish is given that manifest; when
// Finish could not do all its work the lock is let go and the call fails
// with ErrUnfinished naming why, the batch still noted with that cause
// (unless it is the batch the engine is RollingBack: then the lock is kept). The batch is the manifest the
// note names, found by its name in the engine's manifest folder, so a vault
// reached by another path than the batch ran under is finished all the same;
// a note naming no manifest there is dropped and told to the engine's
// Dropped. A move counts as applied when
// its destination holds the bytes it was planned with, whatever stands at its
// source path now. Recovery only judges and touches paths beneath the vault
// root, reached from it without following a link; a row naming any other
// path stays in the manifest as it was and is named among the warnings.
tavro::Result<VaultLock> LockVault(const Engine& e, const Context& ctx = Context(),
                                   std::chrono::milliseconds wait = kLockWait);

// One batch noted on the vault's lock: its manifest and why it could not be
// finished the last time it was tried (the write that failed, and what to
// change; empty when it was not tried).
struct NotedBatch {
  std::string Manifest;
  std::string Cause;
};

// The manifest of a batch noted on the vault's lock: the regular file of
// the note's name in the engine's manifest folder, reached from the vault
// root without following a link, as read. Fails saying why when there is
// none: the note then names no batch. NotedManifestPath only finds it.
tavro::Result<Manifest> NotedManifest(const Engine& e, const std::string& note);
tavro::Result<std::string> NotedManifestPath(const Engine& e, const std::string& note);

// A batch another computer's lock notes: running there, or left there by a
// kill. No process here can tell which, so it is never judged here.
struct ForeignBatch {
  std::string Manifest;     // as its note names it
  move::Computer Computer;  // whose it is
  std::string Pid;          // its process there, as noted
  // "a filing running or interrupted on <computer>: finish it there"
  std::string What() const;
};

// What the vault's lock says of batches whose process was killed. Reads
// only: nothing is made or changed.
struct PendingNote {
  // A live process holds the lock: whatever is noted is its own.
  bool Busy = false;
  // The batches left for the next holder to finish, the one on top first:
  // this computer's own, and those of the lock of the layout before locks
  // named a computer.
  std::vector<NotedBatch> Batches;
  // The batches other computers' locks note, which are theirs to finish.
  std::vector<ForeignBatch> Elsewhere;
  // Why the note cannot be read; empty when it can (or there is none).
  std::string Fault;
  // The lock's path.
  std::string Path;
};
PendingNote Pending(const Engine& e);

// The manifest on top of the note a batch whose process was killed left on
// the vault's lock, for the next holder to finish; none when there is none,
// it cannot be read or a live process holds the lock.
std::optional<std::string> PendingBatch(const Engine& e);

// The copies a batch whose process was killed had made at their destination
// before it retired their source: finishing the batch puts each aside, as
// the source still holds the document, so none is a document of the vault
// meanwhile. As far as can be seen without reading the files: a regular
// file at both ends of a move, of one size. Each is the destination's path
// with the links of its folders resolved; none while a live process holds
// the lock, or when nothing is noted.
std::vector<std::string> CopiesInFlight(const Engine& e);

// The operation a batch's manifest names ("ingest", "rollback"), without the
// "_2" that tells apart two manifests of one operation in the same second.
std::string_view BatchOp(std::string_view op);
// The operation the file name of a manifest names: what follows its first
// "_", without ".csv" ("<stamp>_ingest_2.csv" gives "ingest_2"). A sync
// tool's conflict copy of a manifest names the operation of the name it
// copies.
std::string ManifestOp(std::string_view name);

// `path` when nothing is there, else the first free "<stem>_<n><ext>"
// beside it for n in 2..999: the name the suffix collision policy would take.
tavro::Result<std::string> FreePath(const std::string& path);

// Where the sidecar of `document` lives: ".<name>.meta.yaml" beside it.
std::string SidecarPath(std::string_view document);

// The longest name a folder entry may have on the file systems a vault lives on.
inline constexpr size_t kMaxNameBytes = 255;
// The longest path the system takes (PATH_MAX less its terminating NUL).
inline constexpr size_t kMaxPathBytes = 4095;
// Whether `dest`, every name in it and its sidecar's name fit the file
// system: a move must not land a document whose sidecar or later rollback
// the system would refuse.
Status NameFits(std::string_view dest);

// Whether CopyFile may replace an entry at the destination.
enum class Overwrite { no, yes };

// Copies one regular file through a temporary ".tavro-copy-*" file in the
// destination's folder, flushed to stable storage, with the source's nine
// permission bits and modification time; the destination is either untouched
// or complete. With Overwrite::no an entry that is already at the destination
// is kept and the copy fails with ErrDestinationExists. The temporary file is
// locked while it is written, so a sweep can tell a live copy from one whose
// writer died.
Status CopyFile(const std::string& src, const std::string& dst, Overwrite overwrite = Overwrite::no);

// The file's SHA-256 as 64 lower-case hex digits, or the open or read error.
tavro::Result<std::string> SHA256(const std::string& path);

// Reads a manifest written by the engine; its operation comes from the file
// name (the part after the first "_", without ".csv"). A row with a control
// character (a NUL included) in a field is malformed: it is left out of Rows
// and named in Refused.
tavro::Result<move::Manifest> ReadManifest(const std::string& path);
// The same from bytes already read from `path`.
tavro::Result<move::Manifest> ParseManifest(const std::string& path, std::string_view data);

// Whether a row of a manifest written for the vault at `root` moves a file
// across its edge: either of its paths is not beneath the root, or leads
// out of it through a link.
bool Crosses(const std::string& root, const Row& row);

}  // namespace tavro::move
