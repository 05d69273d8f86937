#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <set>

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
  std::string Dir;                     // dir
  std::vector<std::string> Manifests;  // manifests: full paths, sorted, never null

  void WriteJSON(json::Writer& w) const override {
    w.BeginObject();
    w.Key("dir").String(Dir);
    w.Key("manifests").Strings(Manifests);
    w.EndObject();
  }
  std::string TypeName() const override { return "cli.ManifestListPayload"; }
};

const Renderer previewRollback =
    HumanFor<RollbackPayload>("rollback", [](Writer& w, const RollbackPayload& p) -> Status {
      std::string text = fmt::format("reverse {} ({}), {} file(s):\n", path::Base(p.Manifest), p.Op,
                                     p.Restored.size());
      for (const auto& r : p.Restored) text += fmt::format("  {}\n    -> {}\n", r.Src, r.Dst);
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
      if (p.Manifests.empty()) return w.Write(fmt::format("no manifests in {}\n", p.Dir));
      std::string text = fmt::format("manifests in {}:\n", p.Dir);
      for (const auto& m : p.Manifests) text += fmt::format("  {}\n", path::Base(m));
      text += "\nreverse one with `tavro rollback <manifest>`\n";
      return w.Write(text);
    });

// The rows of `m` that were not reversed: first what the engine skipped,
// then every row whose post-operation path the engine neither moved nor skipped.
std::vector<move::Op> unreversed(const move::Manifest& m, const move::Result& res, const std::string& root) {
  std::vector<move::Op> out = res.Skipped;
  std::set<std::string> handled;
  for (const auto& o : res.Moved) handled.insert(o.Src);
  for (const auto& o : res.Skipped) handled.insert(o.Src);
  for (const auto& row : m.Rows) {
    std::string cur = path::IsAbs(row.CurrentPath) ? path::Clean(row.CurrentPath) : row.CurrentPath;
    // Read beneath the root of now when the vault was renamed since.
    if (!res.FormerRoot.empty() && path::IsAbs(cur)) cur = path::Reroot(cur, res.FormerRoot, root);
    if (!handled.count(cur)) out.push_back({row.CurrentPath, row.OriginalPath});
  }
  return out;
}

Status listManifests(Runtime& rt, const std::string& dir) {
  auto payload = std::make_shared<ManifestListPayload>();
  payload->Dir = dir;
  struct closeDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  std::unique_ptr<DIR, closeDir> d(::opendir(dir.c_str()));
  if (!d && errno != ENOENT) return Fail(Error::FromErrno(errno, "open", dir));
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
    const std::string full = path::Join(dir, name);
    if (fs::StatKind(full) != fs::Kind::directory) payload->Manifests.push_back(full);
  }
  std::sort(payload->Manifests.begin(), payload->Manifests.end());
  return rt.Emit(Response{"rollback", "ok", std::move(payload), {}, humanManifestList, 0});
}

// An absolute path as given; a relative one that exists from the working
// directory; otherwise the file of that name in the vault's manifest folder.
Result<std::string> locateManifest(const config::Config& cfg, const std::string& arg) {
  if (path::IsAbs(arg)) return arg;
  struct stat st{};
  if (::stat(arg.c_str(), &st) == 0) return path::Abs(arg);
  return path::Join(cfg.ManifestDir(), path::Base(arg));
}

// Whether `log` records the row of a rollback manifest among the moves
// that rollback made: its audit line names the manifest and each path the
// rollback restored to. Read once, at the first row asked about.
std::function<bool(const move::Manifest&, const move::Row&)> recordedOutside(const audit::Log* log) {
  auto seen = std::make_shared<std::optional<std::set<std::pair<std::string, std::string>>>>();
  return [log, seen](const move::Manifest& m, const move::Row& row) {
    if (!log) return false;
    if (!seen->has_value()) {
      seen->emplace();
      auto lines = log->Tail(0);
      for (const auto& e : lines ? *lines : std::vector<audit::Entry>{}) {
        auto batch = e.Detail.find("batch");
        if (e.Op != "rollback" || batch == e.Detail.end()) continue;
        for (const auto& p : e.Paths) (*seen)->insert({path::Base(batch->second), p});
      }
    }
    return (*seen)->count({path::Base(m.Path), row.CurrentPath}) > 0;
  };
}

Status runRollback(Runtime& rt, const mutationFlags& mf, const std::vector<std::string>& args) {
  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  if (args.empty()) return listManifests(rt, (*cfg)->ManifestDir());

  auto where = locateManifest(**cfg, args[0]);
  if (!where) return Fail(where.error());
  // A batch that cannot be finished can still be rolled back: that is the
  // way out of it.
  const std::string rollingBack =
      fs::ResolveExisting(path::Dir(path::Clean(*where))) == fs::ResolveExisting((*cfg)->ManifestDir()) ? *where : "";
  // Finishing a killed batch rewrites its manifest: it is read after.
  if (!mf.proposeOnly) {
    if (auto s = finishPending(rt, **cfg, rollingBack); !s) return s;
  }
  auto m = move::ReadManifest(*where);
  if (!m) return Fail(m.error());

  auto proposal = std::make_shared<RollbackPayload>();
  proposal->Manifest = m->Path;
  proposal->Op = m->Op;
  for (const auto& row : m->Rows) proposal->Restored.push_back({row.CurrentPath, row.OriginalPath});
  auto a = mf.approve(rt, "rollback", proposal, previewRollback);
  if (a.response) return rt.Emit(*a.response);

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
  auto log = rt.Audit();
  engine.Recorded = recordedOutside(log ? &*log : nullptr);
  auto out = engine.Rollback(*m, rt.Ctx);
  // Every move of the batch beneath came back: nothing of it is left to finish.
  const bool tookBack =
      !unfinished.empty() && !out.Err && out.Result && out.Result->Moved.size() == m->Rows.size();
  const std::string own = out.Result ? out.Result->Manifest.Path : "";
  // The note goes once the line is written; a line that could not be
  // written (`failed`) keeps it, naming why. A rollback that moved nothing
  // noted nothing that stands.
  const auto settle = [&](const std::string& failed, std::vector<std::string>& warnings) {
    if (own.empty()) {
      if (tookBack) {
        (void)lock->PopNoted();
        ingest::DropPendingFiling(**cfg);
      }
      return;
    }
    if (tookBack) {
      (void)lock->DropBeneath();
      ingest::DropPendingFiling(**cfg);
    }
    if (failed.empty()) {
      (void)lock->Note("");
      return;
    }
    (void)lock->Note(own, failed);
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
  // The rollback's own manifest: its moves out of the vault are the only ones
  // a rollback of it may bring back in.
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
