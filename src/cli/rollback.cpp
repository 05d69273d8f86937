#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "cli/commands.hpp"
#include "cli/move.hpp"
#include "cli/mutate.hpp"
#include "vaultkit/ingest/ingest.hpp"
#include "vaultkit/move/move.hpp"

namespace tavro::cli {

namespace {

struct RollbackPayload final : Payload {
  std::string Manifest;                // manifest
  std::string Op;                      // op
  std::vector<move::Op> Restored;      // restored: never null
  std::vector<move::Op> Skipped;       // skipped: left out when empty
  std::vector<std::string> Why;        // why each was skipped, for the preview; never written

  void WriteJSON(json::Writer& w) const override {
    w.BeginObject();
    w.Key("manifest").String(Manifest);
    w.Key("op").String(Op);
    w.Key("restored");
    writeMoveRecords(w, Restored);
    if (!Skipped.empty()) {
      w.Key("skipped");
      writeMoveRecords(w, Skipped);
    }
    w.EndObject();
  }
  std::string TypeName() const override { return "cli.RollbackPayload"; }
};

struct ManifestListPayload final : Payload {
  std::string Dir;                      // dir
  std::vector<std::string> Manifests;   // manifests: full paths, sorted, never null
  std::vector<std::string> Unrecorded;  // unrecorded: full paths, sorted, left out when empty

  void WriteJSON(json::Writer& w) const override {
    w.BeginObject();
    w.Key("dir").String(Dir);
    w.Key("manifests").Strings(Manifests);
    if (!Unrecorded.empty()) w.Key("unrecorded").Strings(Unrecorded);
    w.EndObject();
  }
  std::string TypeName() const override { return "cli.ManifestListPayload"; }
};

const Renderer previewRollback =
    HumanFor<RollbackPayload>("rollback", [](Writer& w, const RollbackPayload& p) -> Status {
      std::string text = fmt::format("reverse {} ({}), {} file(s):\n", path::Base(p.Manifest), p.Op,
                                     p.Restored.size());
      for (const auto& r : p.Restored) text += fmt::format("  {}\n    -> {}\n", r.Src, r.Dst);
      if (!p.Skipped.empty()) text += fmt::format("left as they are, {} file(s):\n", p.Skipped.size());
      for (const auto& why : p.Why) text += fmt::format("  {}\n", str::OneLine(why));
      return w.Write(text);
    });

std::string rollbackText(const RollbackPayload& p) {
  std::string text;
  for (const auto& r : p.Restored) text += fmt::format("restored {}\n", r.Dst);
  for (const auto& r : p.Skipped) text += fmt::format("skipped  {}\n", r.Src);
  text += fmt::format("\n{} restored, {} skipped\n", p.Restored.size(), p.Skipped.size());
  return text;
}

const Renderer humanRollback = HumanFor<RollbackPayload>(
    "rollback", [](Writer& w, const RollbackPayload& p) -> Status { return w.Write(rollbackText(p)); });

// A rollback that stopped part-way: what it restored, and that running it
// again restores the rest (rows already restored are skipped then).
const Renderer humanRollbackStopped =
    HumanFor<RollbackPayload>("rollback", [](Writer& w, const RollbackPayload& p) -> Status {
      return w.Write(rollbackText(p) +
                     fmt::format("manifest: {} (run `tavro rollback {}` again to restore the rest)\n", p.Manifest,
                                 str::ShellQuote(path::Base(p.Manifest))));
    });

const Renderer humanManifestList =
    HumanFor<ManifestListPayload>("rollback", [](Writer& w, const ManifestListPayload& p) -> Status {
      std::string text;
      if (p.Manifests.empty()) {
        text = p.Unrecorded.empty() ? fmt::format("no manifests in {}\n", p.Dir)
                                    : fmt::format("no manifests to reverse in {}\n", p.Dir);
      } else {
        text = fmt::format("manifests in {}:\n", p.Dir);
        for (const auto& m : p.Manifests) text += fmt::format("  {}\n", str::OneLine(path::Base(m)));
        text += "\nreverse one with `tavro rollback <manifest>`\n";
      }
      if (!p.Unrecorded.empty()) {
        text += "\nnot reversible, as no line of the audit log records the change that wrote them:\n";
        for (const auto& m : p.Unrecorded) text += fmt::format("  {}\n", str::OneLine(path::Base(m)));
      }
      return w.Write(text);
    });

// The rows of `m` that were not reversed: first what the engine skipped,
// then every row whose post-operation path the engine neither moved nor
// skipped, and whose original path it did not restore (from a sync tool's
// conflict copy, say).
std::vector<move::Op> unreversed(const move::Manifest& m, const move::Result& res, const std::string& root) {
  std::vector<move::Op> out = res.Skipped;
  std::set<std::string> handled, restored;
  for (const auto& o : res.Moved) handled.insert(o.Src);
  for (const auto& o : res.Moved) restored.insert(o.Dst);
  for (const auto& o : res.Skipped) handled.insert(o.Src);
  for (const auto& row : m.Rows) {
    std::string cur = path::IsAbs(row.CurrentPath) ? path::Clean(row.CurrentPath) : row.CurrentPath;
    std::string orig = path::IsAbs(row.OriginalPath) ? path::Clean(row.OriginalPath) : row.OriginalPath;
    // Read beneath the root of now when the vault was renamed since.
    if (!res.FormerRoot.empty() && path::IsAbs(cur)) cur = path::Reroot(cur, res.FormerRoot, root);
    if (!res.FormerRoot.empty() && path::IsAbs(orig)) orig = path::Reroot(orig, res.FormerRoot, root);
    if (!handled.count(cur) && !restored.count(orig)) out.push_back({row.CurrentPath, row.OriginalPath});
  }
  return out;
}

Error linkedManifests(const std::string& dir, const Error& cause) {
  return Error::Wrap(fmt::format("the vault's manifest folder {} is a link or is reached through one ({}); tavro "
                                 "reads manifests only from the folder itself, as it writes them: put the folder "
                                 "there in place of the link",
                                 dir, cause),
                     cause);
}

Status listManifests(Runtime& rt, const config::Config& cfg) {
  const std::string dir = cfg.ManifestDir();
  auto payload = std::make_shared<ManifestListPayload>();
  payload->Dir = dir;
  // The folder is read as the lock's note reader and the engine reach it:
  // from the vault root, never through a link.
  auto folder = fs::OpenDirBeneath(path::Clean(cfg.VaultRoot), path::Clean(dir));
  if (!folder && folder.error().Is(fs::ErrLinkOnPath)) return Fail(linkedManifests(dir, folder.error()));
  if (!folder && folder.error().Errno() != ENOENT) return Fail(folder.error());
  struct closeDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  std::unique_ptr<DIR, closeDir> d;
  if (folder) {
    const int own = ::fcntl(folder->get(), F_DUPFD_CLOEXEC, 0);
    if (own < 0) return Fail(Error::FromErrno(errno, "open", dir));
    d.reset(::fdopendir(own));
    if (!d) {
      ::close(own);
      return Fail(Error::FromErrno(errno, "open", dir));
    }
  }
  std::vector<move::Manifest> found;
  while (d) {
    errno = 0;
    const struct dirent* ent = ::readdir(d.get());
    if (!ent) {
      if (errno != 0) return Fail(Error::FromErrno(errno, "readdir", dir));
      break;
    }
    const std::string name = ent->d_name;
    // Hidden names are manifests still being written.
    if (name.starts_with(".")) continue;
    struct stat st{};
    if (::fstatat(folder->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) continue;
    move::Manifest m;
    m.Path = path::Join(dir, name);
    m.Op = move::ManifestOp(name);
    found.push_back(std::move(m));
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.Path < b.Path; });
  const move::Engine engine = move::New(cfg);
  // A rollback's older line is matched by its rows; the bytes of a manifest
  // no line names may still be vouched for.
  auto read = [&](move::Manifest& m) {
    if (!m.SHA256.empty()) return;
    if (auto got = move::NotedManifest(engine, m.Path)) m = std::move(*got);
  };
  for (auto& m : found) {
    if (move::BatchOp(m.Op) == "rollback") read(m);
  }
  // Only what a rollback would reverse is offered; the rest is named apart.
  std::vector<std::string> warnings;
  auto log = rt.Audit();
  if (!log) return Fail(log.error());
  const auto known = move::Provenance::Read(engine, *log, found);
  for (auto& m : found) {
    std::string why = known.Unrecorded(m);
    if (!why.empty()) {
      read(m);
      why = known.Unrecorded(m);
    }
    if (why.empty()) {
      payload->Manifests.push_back(std::move(m.Path));
      continue;
    }
    if (why != move::kNoLine && warnings.empty()) warnings.push_back(why);
    payload->Unrecorded.push_back(std::move(m.Path));
  }
  return rt.Emit(Response{"rollback", "ok", std::move(payload), std::move(warnings), humanManifestList, 0});
}

// An absolute path as given; a relative one that exists from the working
// directory; otherwise the file of that name in the vault's manifest folder.
Result<std::string> locateManifest(const config::Config& cfg, const std::string& arg) {
  if (path::IsAbs(arg)) return arg;
  struct stat st{};
  if (::stat(arg.c_str(), &st) == 0) return path::Abs(arg);
  return path::Join(cfg.ManifestDir(), path::Base(arg));
}

Status runRollback(Runtime& rt, const mutationFlags& mf, const std::vector<std::string>& args) {
  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  if (args.empty()) return listManifests(rt, **cfg);

  auto where = locateManifest(**cfg, args[0]);
  if (!where) return Fail(where.error());
  // One of the vault's own manifests, however it was named: read from its
  // folder, reached from the vault root without a link. A batch that cannot
  // be finished can still be rolled back: that is the way out of it.
  const bool ownFolder =
      fs::ResolveExisting(path::Dir(path::Clean(*where))) == fs::ResolveExisting((*cfg)->ManifestDir());
  const std::string rollingBack = ownFolder ? *where : "";
  // Finishing a killed batch rewrites its manifest: it is read after.
  if (!mf.proposeOnly) {
    if (auto s = finishPending(rt, **cfg, rollingBack); !s) return s;
  }
  auto m = ownFolder ? move::NotedManifest(move::New(**cfg), *where) : move::ReadManifest(*where);
  if (!m && ownFolder && m.error().Is(fs::ErrLinkOnPath)) return Fail(linkedManifests((*cfg)->ManifestDir(), m.error()));
  if (!m) return Fail(m.error());
  if (ownFolder) m->Path = *where;
  auto log = rt.Audit();
  if (!log) return Fail(log.error());
  const move::Engine judge = move::New(**cfg);
  // Another computer's batch, running there or left by a kill there, is its
  // own to finish or take back.
  for (const auto& batch : move::Pending(judge).Elsewhere) {
    if (path::Base(batch.Manifest) == path::Base(m->Path)) return Failf("{}: not reversed: {}", m->Path, batch.What());
  }
  const auto known = move::Provenance::Read(judge, *log, {*m});
  if (auto why = known.Unrecorded(*m); !why.empty()) {
    return Failf("{}: not reversed: {}; tavro reverses only the manifests of changes it recorded", m->Path, why);
  }

  // Judged once: the proposal says what the run then does.
  const auto plan = judge.PlanRollback(*m);
  if (plan.Refused) return Fail(*plan.Refused);
  auto proposal = std::make_shared<RollbackPayload>();
  proposal->Manifest = m->Path;
  proposal->Op = m->Op;
  proposal->Restored = plan.Ops;
  for (auto& op : proposal->Restored) op.Want.clear();
  move::Result planned;
  planned.Moved = proposal->Restored;
  planned.FormerRoot = plan.FormerRoot;
  proposal->Skipped = unreversed(*m, planned, path::Clean((*cfg)->VaultRoot));
  proposal->Why = plan.Warnings;
  auto a = mf.approve(rt, "rollback", proposal, previewRollback);
  if (a.response) {
    a.response->Warnings.insert(a.response->Warnings.begin(), plan.Warnings.begin(), plan.Warnings.end());
    return rt.Emit(*a.response);
  }

  auto lock = lockVault(rt, **cfg, rollingBack);
  if (!lock) return Fail(lock.error());
  // Still noted: the batch being rolled back, which could not be finished.
  // The rollback runs on top of it, and what it does not take back still
  // waits to be finished.
  const std::string unfinished = lock->Noted().first;
  move::Engine engine = move::New(**cfg);
  engine.Tags = rt.Tags;
  engine.Held = &*lock;
  // Noted until its audit line is written: a kill before then leaves the
  // line to the next command, as a filing's.
  engine.KeepNote = true;
  auto out = engine.Rollback(plan, rt.Ctx);
  // Every move of the batch beneath came back: nothing of it is left to finish.
  const bool tookBack =
      !unfinished.empty() && !out.Err && out.Result && out.Result->Moved.size() == m->Rows.size();
  const std::string own = out.Result ? out.Result->Manifest.Path : "";
  // The note goes once the line is written; a line that could not be
  // written (`failed`) keeps it, naming why. A rollback that moved nothing
  // noted nothing that stands. A note that cannot be brought up to date
  // leaves its batches to the next command, which finishes them and finds
  // their lines already written.
  const auto settle = [&](const std::string& failed, std::vector<std::string>& warnings) {
    std::vector<Status> steps;
    if (tookBack) {
      steps.push_back(own.empty() ? lock->PopNoted() : lock->DropBeneath());
      ingest::DropPendingFiling(**cfg);
    }
    if (!own.empty()) steps.push_back(failed.empty() ? lock->Note("") : lock->Note(own, failed));
    for (const Status& s : steps) {
      if (s) continue;
      warnings.push_back(fmt::format("the note on the vault's lock could not be brought up to date ({}); the next "
                                     "command that changes the vault finishes what it still names, and writes no "
                                     "audit line that is already written",
                                     str::OneLine(s.error().Message())));
      break;
    }
    if (own.empty() || failed.empty()) return;
    warnings.push_back(fmt::format("{} is not finished: {}; it stays pending, and the next command that changes "
                                   "the vault finishes it once that is changed",
                                   path::Base(own), failed));
  };
  // Nothing was touched: the failure is the whole answer.
  if (out.Err && (!out.Result || (out.Result->Moved.empty() && own.empty()))) return Fail(*out.Err);

  auto payload = std::make_shared<RollbackPayload>();
  payload->Manifest = m->Path;
  payload->Op = m->Op;
  payload->Restored = out.Result->Moved;
  payload->Skipped = unreversed(*m, *out.Result, path::Clean((*cfg)->VaultRoot));
  std::vector<std::string> warnings = out.Result->Warnings;

  audit::Entry entry;
  entry.Op = "rollback";
  for (const auto& r : payload->Restored) entry.Paths.push_back(r.Dst);
  entry.Manifest = m->Path;
  entry.Detail = {{"restored", std::to_string(payload->Restored.size())},
                  {"skipped", std::to_string(payload->Skipped.size())}};
  // The rollback's own manifest: the next command, finishing it after a
  // kill, knows by it that this line is written.
  if (!out.Result->Manifest.Path.empty()) entry.Detail["batch"] = out.Result->Manifest.Path;
  Status appended = log ? log->Append(entry) : Status(Fail(log.error()));
  std::string failed;
  if (!appended) {
    warnings.push_back(fmt::format("audit line not written: {}", appended.error()));
    if (log) failed = ingest::FailedWrite(fmt::format("its audit line in {}", log->Path()), appended.error());
  }
  settle(failed, warnings);

  if (out.Err) {
    Response r{"rollback", "error", std::move(payload), std::move(warnings), humanRollbackStopped, 1};
    r.Failure = *out.Err;
    return rt.Emit(r);
  }
  return rt.Emit(Response{"rollback", "ok", std::move(payload), std::move(warnings), humanRollback, 0});
}

}  // namespace

std::unique_ptr<Command> newRollbackCommand(Runtime& rt) {
  auto o = std::make_shared<mutationFlags>();
  auto cmd = std::make_unique<Command>(
      "rollback <manifest>", "Reverse a manifest written by a previous mutation",
      "rollback moves every file in a manifest from its post-operation path back to its\n"
      "pre-operation path. It is safe to run twice: a row whose file is already gone or\n"
      "whose pre-operation path is occupied again is reported and skipped.\n"
      "\n"
      "With no argument it lists the manifests available in the vault.");
  cmd->args = ArgRule::AtMost(1);
  o->Register(*cmd);
  cmd->run = [&rt, o](Command&, const std::vector<std::string>& args) { return runRollback(rt, *o, args); };
  return cmd;
}

}  // namespace tavro::cli
