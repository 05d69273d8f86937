#include "cli/mutate.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/problem.hpp"
#include "base/strings.hpp"
#include "vaultkit/ingest/ingest.hpp"

namespace tavro::cli {

void mutationFlags::Register(Command& cmd) {
  cmd.Flags().Bool(&yes, "yes", false, "approve the proposal without prompting", 'y');
  cmd.Flags().Bool(&yes, "accept-proposal", false, "approve the proposal without prompting (alias of --yes)");
  cmd.Flags().Bool(&proposeOnly, "propose-only", false, "print the proposal and exit without mutating");
}

Approval mutationFlags::approve(Runtime& rt, std::string_view command, std::shared_ptr<const Payload> proposal,
                                const Renderer& preview) const {
  Response proposed{std::string(command), "proposed", proposal, {}, preview, 0};
  if (proposeOnly) return {false, std::move(proposed)};
  if (yes) return {true, std::nullopt};
  // With --json nobody is asked, whatever standard input is.
  if (rt.JSON || !rt.Interactive()) {
    return {false, Response{std::string(command), "confirmation_required", proposal,
                            {std::string(kConfirmationWarning)}, preview, 3}};
  }
  if (preview) {
    if (auto s = preview(rt.Out, proposal.get()); !s)
      return {false, ErrorResponse(command, s.error().Message(), 1)};
  }
  auto answer = rt.Confirm("\nApply this proposal?");
  if (!answer) return {false, ErrorResponse(command, answer.error().Message(), 1)};
  if (*answer) return {true, std::nullopt};
  (void)rt.Out.Write("nothing was changed\n");
  return {false, Response{std::string(command), "proposed", proposal, {}, nullptr, 0}};
}

namespace {

// Whether `log` holds the audit line of the rollback whose own manifest is
// `batch` (by its name, whatever path reached the vault), wherever in the
// log it lies.
Result<bool> rollbackLogged(const audit::Log& log, const std::string& batch) {
  const std::string name = path::Base(batch);
  bool found = false;
  auto read = log.Scan([&](std::string_view line) { return audit::Mentions(line, name); },
                       [&](audit::Entry&& e) {
                         auto it = e.Detail.find("batch");
                         found = e.Op == "rollback" && it != e.Detail.end() && path::Base(it->second) == name;
                         return !found;
                       });
  if (!read) return Fail(read.error());
  return found;
}

// A rollback whose process was killed gets the audit line of the moves it
// made; a failed append keeps it pending, and so does a log that cannot be
// read to tell whether the line is there already.
Status finishRollback(Runtime& rt, const move::Recovered& r) {
  const move::Manifest& m = r.Manifest;
  if (m.Rows.empty()) return {};
  auto log = rt.Audit();
  if (!log) return Fail(log.error());
  auto logged = rollbackLogged(*log, m.Path);
  if (!logged) {
    return Fail(Error(ingest::FailedWrite(fmt::format("its audit line in {} (the log cannot be read to tell whether "
                                                      "it is there already)",
                                                      log->Path()),
                                          logged.error())));
  }
  if (*logged) return {};
  audit::Entry entry;
  entry.Op = "rollback";
  for (const auto& row : m.Rows) entry.Paths.push_back(row.CurrentPath);
  entry.Manifest = r.Under;
  entry.Detail = {{"batch", m.Path}, {"restored", std::to_string(m.Rows.size())}};
  if (auto s = log->Append(entry); !s) {
    return Fail(Error(ingest::FailedWrite(fmt::format("its audit line in {}", log->Path()), s.error())));
  }
  return {};
}

}  // namespace

void FinishedBatch::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("op").String(Op);
  w.Key("manifest").String(Manifest);
  w.Key("planned").Int(static_cast<int64_t>(Planned));
  w.Key("moved").Int(static_cast<int64_t>(Moved));
  w.Key("left").Strings(Left);
  w.Key("staged").Strings(Staged);
  w.EndObject();
}

void PendingNotice::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("code").String(Code);
  w.Key("check").String(Check);
  if (!Op.empty()) w.Key("op").String(Op);
  if (!Manifest.empty()) w.Key("manifest").String(Manifest);
  if (!Host.empty()) w.Key("host").String(Host);
  if (!Computer.empty()) w.Key("computer").String(Computer);
  if (Planned) {
    w.Key("planned").Int(static_cast<int64_t>(*Planned));
    w.Key("moved").BeginArray();
    for (const move::Row& row : Moved) {
      w.BeginObject();
      w.Key("from").String(row.OriginalPath);
      w.Key("to").String(row.CurrentPath);
      w.EndObject();
    }
    w.EndArray();
  }
  w.EndObject();
}

Result<move::VaultLock> lockVault(Runtime& rt, const config::Config& cfg, std::string_view rollingBack, Logs logs,
                                  std::vector<FinishedBatch>* done, const std::optional<std::string>& releasing) {
  move::Engine e = move::New(cfg);
  e.RollingBack = std::string(rollingBack);
  e.Releasing = releasing;
  // A filing whose process was killed gets the sidecars, tags and audit line
  // it had left to write; a rollback its audit line.
  e.Finish = [&rt, &cfg, done](const move::Recovered& r) -> Status {
    for (const auto& w : r.Warnings) rt.Carry(w);
    const auto report = [&]() -> Status {
      if (done) {
        done->push_back(FinishedBatch{std::string(move::BatchOp(r.Manifest.Op)), r.Manifest.Path, r.Planned,
                                      r.Manifest.Rows.size(), r.Left, r.Staged});
      }
      return {};
    };
    if (move::BatchOp(r.Manifest.Op) == "rollback") {
      if (auto s = finishRollback(rt, r); !s) return s;
      return report();
    }
    auto log = rt.Audit();
    bool finished = true;
    std::string cause;
    for (auto& w : ingest::FinishKilledFiling(cfg, r, log ? &*log : nullptr, rt.Tags, &finished, &cause)) {
      rt.Carry(std::move(w));
    }
    if (finished) return report();
    return Fail(Error(cause.empty() ? std::string("a write after its moves failed") : cause));
  };
  // Only the moves the filing recorded before it began are its own.
  e.Planned = ingest::FilingPlanned(cfg);
  e.Dropped = [&rt](const std::string& note, const std::string& why) {
    rt.Carry(fmt::format("the note of an interrupted change on the vault's lock named {}, which is no manifest of "
                         "this vault ({}); it was dropped, and nothing was finished for it",
                         str::Quote(note), str::OneLine(why)));
  };
  e.Unnoted = [&rt, &cfg](const std::string& fault, const std::optional<std::string>& released) {
    if (!fault.empty()) {
      rt.Carry(fmt::format("the note of an interrupted change on the vault's lock could not be read ({}); it was "
                           "cleared",
                           fault));
    }
    std::vector<std::string> warnings;
    std::string batch = ingest::UnnotedFiling(cfg, &warnings, released);
    for (auto& w : warnings) rt.Carry(std::move(w));
    return batch;
  };
  auto lock = move::LockVault(e, rt.Ctx);
  if (!lock) return lock;
  // The change would end waiting on the log, or failing to write to it,
  // with its work done and no line of it written.
  if (auto log = rt.Audit()) {
    if (logs == Logs::nothing) {
      if (auto s = log->Await(); !s) return Fail(s.error());
    } else if (auto s = log->Writable(); !s) {
      if (s.error().Is(audit::ErrLogBusy)) return Fail(s.error());
      return Fail(WithReason(fmt::format("nothing was changed: the audit log cannot take this change's line: {}",
                                         s.error()),
                             Reason("audit_log_unusable", Reason::Refused::yes, log->Path()), &s.error()));
    }
  }
  return lock;
}

Status finishPending(Runtime& rt, const config::Config& cfg, std::string_view rollingBack,
                     std::vector<FinishedBatch>* finished) {
  const auto noted = move::Pending(move::New(cfg));
  if (noted.Busy) return {};
  if (noted.Batches.empty() && noted.Fault.empty() && !ingest::StandingFilingRecord(cfg)) return {};
  // What finishing writes, it reports itself.
  auto lock = lockVault(rt, cfg, rollingBack, Logs::nothing, finished);
  if (!lock && !lock.error().Is(move::ErrVaultBusy)) return Fail(lock.error());
  return {};
}

std::vector<PendingNotice> pendingNotices(const config::Config& cfg, Moves moves) {
  std::vector<PendingNotice> out;
  const move::Engine engine = move::New(cfg);
  const auto noted = move::Pending(engine);
  // Another computer's batch is reported whether or not this computer's
  // lock is held: it is never this computer's to finish.
  for (const auto& batch : noted.Elsewhere) {
    const std::string there = batch.Computer.Tag.empty()
                                  ? std::string("with that older tavro on the computer where it ran")
                                  : fmt::format("on {}", batch.Computer.Name());
    PendingNotice notice{batch.What(),
                         "what it moved may lack its sidecar, tags or audit line until it is finished there; tavro "
                         "here leaves it alone, and finishes, stops or takes back none of it",
                         fmt::format("finish it {}: any command there that changes the vault finishes it; if that "
                                     "computer will not come back, `{}` finishes it here",
                                     there, batch.ReleaseCommand())};
    notice.Code = "elsewhere";
    const std::string op = move::ManifestOp(path::Base(batch.Manifest));
    notice.Op = std::string(move::BatchOp(op));
    notice.Manifest = path::Join(cfg.ManifestDir(), path::Base(batch.Manifest));
    notice.Host = batch.Computer.Host;
    notice.Computer = batch.Computer.Tag;
    out.push_back(std::move(notice));
  }
  // A computer whose filing record stands while its lock notes nothing of
  // it: the filing it left half-done (its lock note deleted by hand, say)
  // is finished by no one.
  for (const std::string& tag : ingest::OtherFilingRecords(cfg)) {
    if (std::any_of(noted.Elsewhere.begin(), noted.Elsewhere.end(),
                    [&](const move::ForeignBatch& b) { return b.Computer.Tag == tag; })) {
      continue;
    }
    const std::string record = path::Join(cfg.StagingDir(), ingest::FilingRecordName(tag));
    PendingNotice& notice = out.emplace_back(PendingNotice{
        fmt::format("a filing of computer {} is left half-done: its record ({}) stands, and no lock of that computer "
                    "notes it",
                    tag, record),
        "the documents it filed lack their sidecar, tags and audit line, and its change cannot be rolled back, "
        "until it is finished (unless the sync tool has yet to bring that computer's lock)",
        fmt::format("any command that changes the vault on that computer finishes it; if it will not come back, "
                    "`tavro release-computer {}` finishes it here",
                    tag),
        "filing-record"});
    notice.Code = "half_done";
    notice.Op = "ingest";
    notice.Computer = tag;
  }
  if (!noted.Unlisted.empty()) {
    PendingNotice& notice = out.emplace_back(PendingNotice{
        fmt::format("the staging folder {} cannot be listed: {}", cfg.StagingDir(), str::OneLine(noted.Unlisted)),
        "a change another computer's lock notes there is not known, nor said",
        "let tavro list that folder (its permissions, the disk it lies on)", "lock-note"});
    notice.Code = "unlisted_staging";
  }
  if (noted.Busy) return out;
  bool filing = false;
  for (const auto& [batch, cause] : noted.Batches) {
    // The note names the manifest as its batch wrote it, perhaps under
    // another path to the vault than this one: it is the one of that name
    // here. A name with no manifest there is no batch.
    auto found = move::NotedManifestPath(engine, batch);
    if (!found) {
      PendingNotice stray{
          fmt::format("the note of an interrupted change on the vault's lock ({}) names {}, which is no manifest of "
                      "this vault: {}",
                      noted.Path, str::Quote(batch), str::OneLine(found.error().Message())),
          "nothing is known of a change by it, so nothing can be finished from it",
          fmt::format("`{}` (or any command that changes the vault) drops it", kFinishCommand), "lock-note"};
      stray.Code = "stray_note";
      out.push_back(std::move(stray));
      continue;
    }
    const std::string base = path::Base(batch);
    auto manifest = path::Join(cfg.ManifestDir(), base);
    // The operation is named in the manifest's name: "<stamp>_<op>.csv".
    std::string op = move::ManifestOp(base);
    // A filing's record is its own only while its manifest is there.
    filing = filing || ingest::FilingBatch(op);
    op = std::string(move::BatchOp(op));
    if (op.empty()) op = "change";
    // How many moves it planned, for a person told of it; a manifest that
    // cannot be read now is named all the same.
    std::optional<size_t> planned;
    std::vector<move::Row> moved;
    if (auto read = move::NotedManifest(engine, batch)) {
      planned = read->Rows.size() + read->Refused.size();
      // As far as can be seen without reading the files: finishing judges
      // each by its bytes.
      if (moves == Moves::seen) {
        for (move::Row& row : read->Rows) {
          if (fs::LstatKind(row.CurrentPath) == fs::Kind::regular &&
              fs::LstatKind(row.OriginalPath) == fs::Kind::missing) {
            moved.push_back(std::move(row));
          }
        }
      }
    }
    PendingNotice notice;
    if (!cause.empty()) {
      notice = PendingNotice{
          fmt::format("an interrupted {} ({}) is not finished", op, str::OneLine(manifest)),
          fmt::format("what it moved lacks its sidecar, tags or audit line: {}", cause),
          fmt::format("once that is changed, `{}` (or any command that changes the vault) finishes it; "
                      "`tavro rollback {}` takes its moves back instead",
                      kFinishCommand, str::ShellQuote(base))};
      notice.Code = "finish_failed";
    } else {
      notice = PendingNotice{fmt::format("an interrupted {} ({}) is not finished", op, str::OneLine(manifest)),
                             "what it moved may lack its sidecar, tags or audit line",
                             fmt::format("`{}` (or any command that changes the vault) finishes it first",
                                         kFinishCommand)};
      notice.Code = "unfinished";
    }
    notice.Op = op;
    notice.Manifest = manifest;
    notice.Planned = planned;
    notice.Moved = std::move(moved);
    out.push_back(std::move(notice));
  }
  if (!noted.Fault.empty()) {
    PendingNotice unreadable{
        fmt::format("the note of an interrupted change on the vault's lock ({}) cannot be read: {}", noted.Path,
                    str::OneLine(noted.Fault)),
        "the change it names is not known, so it cannot be finished from the note",
        fmt::format("`{}` (or any command that changes the vault) clears it, and finishes a filing whose record "
                    "still stands",
                    kFinishCommand),
        "lock-note"};
    unreadable.Code = "unreadable_note";
    out.push_back(std::move(unreadable));
  }
  const bool olderNoted = std::any_of(noted.Elsewhere.begin(), noted.Elsewhere.end(),
                                      [](const move::ForeignBatch& b) { return b.Computer.Tag.empty(); });
  if (auto record = ingest::StandingFilingRecord(cfg); record && !filing && ingest::OlderFilingRecord(*record)) {
    // Brought by a sync tool, perhaps: whose it is, nothing here can tell.
    // The batch an older tavro noted names it already.
    if (olderNoted) return out;
    PendingNotice& notice = out.emplace_back(PendingNotice{
        fmt::format("the record of a filing by an older tavro ({}), computer unknown, stands", *record),
        "the documents it filed may lack their sidecar, tags or audit line until it is finished",
        fmt::format("finish it with that older tavro on the computer where it ran: any command there that changes "
                    "the vault finishes it; if that computer will not come back, `tavro release-computer {}` "
                    "finishes it here",
                    move::kOlderComputer),
        "filing-record"});
    notice.Code = "elsewhere";
    notice.Op = "ingest";
  } else if (record && !filing) {
    bool kept = false;
    if (std::string fault = ingest::FilingRecordFault(cfg, &kept); !fault.empty()) {
      const bool folder = fs::LstatKind(*record) == fs::Kind::directory;
      PendingNotice& notice = out.emplace_back(PendingNotice{
          fmt::format("the record of an interrupted filing ({}) cannot be read: {}", *record, str::OneLine(fault)),
          "what that filing moved is not known from it: a document it moved may lack its sidecar, tags or audit "
          "line, and `tavro ingest --reindex <document>` writes its sidecar",
          folder ? std::string("it is a folder, which tavro never removes: move it away")
          : kept ? std::string("tavro keeps it, as it may be sound: let tavro read it, and the next command that "
                               "changes the vault finishes that filing from it")
                 : fmt::format("`{}` (or any command that changes the vault) removes it", kFinishCommand),
          "filing-record"});
      notice.Code = "unreadable_record";
      notice.Op = "ingest";
    } else {
      PendingNotice& notice = out.emplace_back(PendingNotice{
          fmt::format("the record of an interrupted filing ({}) is named by no pending batch", *record),
          "the documents it filed may lack their sidecar, tags or audit line",
          fmt::format("`{}` (or any command that changes the vault) finishes it from the filing's manifest",
                      kFinishCommand),
          "filing-record"});
      notice.Code = "orphan_record";
      notice.Op = "ingest";
    }
  }
  return out;
}

std::optional<PendingNotice> heldLogNotice(Runtime& rt) {
  auto log = rt.Audit();
  if (!log) return std::nullopt;
  auto held = log->Held();
  if (!held) return std::nullopt;
  PendingNotice notice{
      *held,
      fmt::format("every change to the vault waits {} seconds for it, then fails without changing anything",
                  std::chrono::duration_cast<std::chrono::seconds>(rt.AuditWait).count()),
      "end that process, or wait for it to let go (the log is readable by every local user, so it need not "
      "be a tavro)"};
  notice.Check = "audit-log";
  notice.Code = "log_held";
  return notice;
}

}  // namespace tavro::cli
