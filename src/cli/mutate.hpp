// Approval of mutations. A mutating command computes its proposal first and
// asks `approve` whether to go ahead:
//
//   auto a = o.mutation.approve(rt, "move", proposal, previewMove);
//   if (a.response) return rt.Emit(*a.response);   // nothing changed
//   ... apply the change, then Emit the result (status "ok") ...
//
// --propose-only prints the proposal ("proposed", exit 0) and wins over
// --yes; --yes/-y/--accept-proposal approves; a --json caller or one without
// a terminal gets "confirmation_required" with exit 3; a person at a
// terminal sees the preview and answers "[y/N]".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "cli/output.hpp"
#include "cli/runtime.hpp"
#include "vaultkit/move/move.hpp"

namespace tavro::cli {

inline constexpr std::string_view kConfirmationWarning =
    "nothing was changed: re-run with --yes (or --accept-proposal) to approve this proposal";

// The outcome of `approve`: either approved (and no response), or a
// response to print instead of mutating.
struct Approval {
  bool approved = false;
  std::optional<Response> response;
};

struct mutationFlags {
  bool yes = false;          // approval given on the command line
  bool proposeOnly = false;  // print the proposal and stop

  // Adds --yes/-y, --accept-proposal and --propose-only to `cmd`'s local
  // flags. The flags bind this object: it must outlive the command tree.
  void Register(Command& cmd);
  // Decides whether the proposal may be applied (see the file comment).
  Approval approve(Runtime& rt, std::string_view command, std::shared_ptr<const Payload> proposal,
                   const Renderer& preview) const;
};

// Whether a change appends its audit line once it has changed the vault.
enum class Logs { line, nothing };

// What finishing a batch whose process was killed did, for a command to
// report: the moves it had made, and where the rest are.
struct FinishedBatch {
  std::string Op;        // the batch's operation ("ingest", "rollback", ...)
  std::string Manifest;  // its manifest
  size_t Planned = 0;    // the moves it had planned
  size_t Moved = 0;      // the moves it had made, now finished
  std::vector<std::string> Left;    // the sources of the moves not made, where they still are
  std::vector<std::string> Staged;  // copies of moves not made, put aside in the staging folder
  void WriteJSON(json::Writer& w) const;
};

// Takes the lock of the vault of `cfg` for the change about to be made,
// waiting move::kLockWait for another tavro changing it, then the turn of its
// audit log (Runtime::AuditWait): a log another process holds stops the
// change before it begins. Held until it goes. A change that `Logs::line`
// is stopped too by a log that could not take its line (not a regular
// file, a link, not writable), which would leave it done and unrecorded.
// `rollingBack` names the manifest a rollback is about to reverse: a pending
// batch of that manifest that cannot be finished does not stop it.
// Each batch it finishes is added to `finished` when that is given.
// `releasing` names a computer that will not come back (its tag, or "" for
// an older tavro's records): its batches are taken over and finished here.
Result<move::VaultLock> lockVault(Runtime& rt, const config::Config& cfg, std::string_view rollingBack = {},
                                  Logs logs = Logs::line, std::vector<FinishedBatch>* finished = nullptr,
                                  const std::optional<std::string>& releasing = std::nullopt);

// Finishes a batch whose process was killed, if one is pending, before a
// command that would change the vault does anything else (also when it then
// has nothing of its own to do): the lock is taken, which finishes it, and
// let go. Another tavro holding the lock has finished it already.
Status finishPending(Runtime& rt, const config::Config& cfg, std::string_view rollingBack = {},
                     std::vector<FinishedBatch>* finished = nullptr);

// What a read-only command says about such batches: each one the vault's
// lock notes, a note it cannot read, and a filing's record no noted batch
// names; none when nothing is pending.
struct PendingNotice {
  std::string What;    // "an interrupted ingest (<manifest>) is not finished"
  std::string Impact;  // what is missing meanwhile
  std::string Fix;     // the command that finishes it
  std::string Check = "pending-batch";  // doctor's name for it
  // What it is, for programs: "unfinished", "finish_failed", "stray_note",
  // "unreadable_note", "unreadable_record", "orphan_record" or "elsewhere" (another
  // computer's batch, which is its own to finish).
  std::string Code;
  std::string Op;        // the batch's operation, when known
  std::string Manifest;  // its manifest, when known
  // Another computer's batch: that computer's host name and tag, as its lock
  // names them.
  std::string Host;
  std::string Computer;
  // The moves its manifest plans; absent when it was not read.
  std::optional<size_t> Planned;
  // With Moves::seen, the moves it had made when it stopped: those whose
  // document stands at its destination and no longer at its source. Written
  // only beside a manifest that was read.
  std::vector<move::Row> Moved;
  std::string Text() const { return What + ": " + Impact + "; " + Fix; }
  void WriteJSON(json::Writer& w) const;
};
// Whether the notices list the moves each batch had made (`seen`).
enum class Moves { uncounted, seen };
std::vector<PendingNotice> pendingNotices(const config::Config& cfg, Moves moves = Moves::uncounted);
// What a read-only command says about the vault's audit log while another
// process holds it; none when it is free.
std::optional<PendingNotice> heldLogNotice(Runtime& rt);
// The command PendingNotice names.
inline constexpr std::string_view kFinishCommand = "tavro lint --fix";

}  // namespace tavro::cli
