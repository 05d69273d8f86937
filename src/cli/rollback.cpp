#include <dirent.h>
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

// How many rollbacks of rollbacks a row is followed back through.
constexpr size_t kMaxChain = 1000;

constexpr std::string_view kNoLine = "no line of the audit log records the change that wrote it";

// The operation a manifest's name gives ("<stamp>_<op>.csv"), as ReadManifest reads it.
std::string opOf(const std::string& manifest) {
  const std::string base = path::Base(manifest);
  const size_t us = base.find('_');
  if (us == std::string::npos) return {};
  std::string op = base.substr(us + 1);
  if (str::HasSuffix(op, ".csv")) op.resize(op.size() - 4);
  return op;
}

// What records the change that wrote each manifest: the line the change
// appended to the audit log, which names its manifest (by its name, as the
// vault may be reached by another path since), or, while the change is left
// unfinished (its line perhaps being the write that failed), its note on
// the vault's lock. A manifest nothing records is not tavro's to reverse.
// Lint's repairs append no line and move only within the vault: their
// manifests need none, and reverse only within it.
class Provenance {
 public:
  static Provenance Read(Runtime& rt, const config::Config& cfg) {
    Provenance p;
    p.manifestDir_ = cfg.ManifestDir();
    auto log = rt.Audit();
    auto lines = log ? log->Tail(0) : Result<std::vector<audit::Entry>>(Fail(log.error()));
    if (!lines) {
      p.fault_ = fmt::format("the audit log {} cannot be read ({})", log ? log->Path() : cfg.AuditLogPath(),
                             str::OneLine(lines.error().Message()));
    }
    if (!lines) lines = std::vector<audit::Entry>{};
    for (auto& e : *lines) {
      // A rollback's line names the manifest it reversed; its own it names
      // as its batch. Lines written before they did are matched by paths.
      std::string own = e.Manifest;
      if (e.Op == "rollback") {
        auto batch = e.Detail.find("batch");
        own = batch == e.Detail.end() ? "" : batch->second;
        if (own.empty() && !e.Paths.empty()) p.unnamed_.push_back(std::move(e));
      }
      if (own.empty() || (e.Op != "ingest" && e.Op != "move" && e.Op != "rollback")) continue;
      p.lines_.emplace(path::Base(own), std::move(e));
    }
    const auto noted = move::Pending(move::New(cfg));
    if (!noted.Busy) {
      for (const auto& b : noted.Batches) p.noted_.insert(path::Base(b.Manifest));
    }
    return p;
  }

  // Why nothing records the change that wrote `m`; empty when something does.
  std::string Unrecorded(const move::Manifest& m) const {
    const std::string_view op = move::BatchOp(m.Op);
    if (op == "lint-fix" || noted_.count(path::Base(m.Path)) || !linesOf(m).empty()) return {};
    if (!fault_.empty()) return fault_;
    return std::string(kNoLine);
  }

  // Whether the record of the change that wrote `m` names `row`: a move
  // into or out of the vault is reversed only then.
  bool Names(const move::Manifest& m, const move::Row& row) const {
    std::set<std::pair<std::string, std::string>> seen;
    return names(m, row, seen);
  }

 private:
  // The change's own row, or the note of a pending one. A rollback's record
  // (a note on the lock, or the line the next command writes from it for a
  // killed rollback) rests on files in the vault; so its row must also take
  // back the row of another change tavro recorded (`seen`: the rows asked
  // about on the way, so a ring of manifests proves nothing).
  bool names(const move::Manifest& m, const move::Row& row, std::set<std::pair<std::string, std::string>>& seen) const {
    bool named = noted_.count(path::Base(m.Path)) > 0;
    const std::string cur = path::Clean(row.CurrentPath);
    for (const audit::Entry* e : linesOf(m)) {
      if (named) break;
      const bool there = std::any_of(e->Paths.begin(), e->Paths.end(),
                                     [&](const std::string& p) { return path::Clean(p) == cur; });
      if (!there) continue;
      // A move's line names its source too.
      auto from = e->Detail.find("from");
      named = e->Op != "move" ||
              (from != e->Detail.end() && path::Clean(from->second) == path::Clean(row.OriginalPath));
    }
    if (!named || move::BatchOp(m.Op) != "rollback") return named;
    if (seen.size() >= kMaxChain || !seen.insert({path::Base(m.Path), cur}).second) return false;
    for (const auto& [x, xr] : rowsMoving(row.OriginalPath, row.CurrentPath)) {
      if (xr->SHA256 == row.SHA256 && path::Base(x->Path) != path::Base(m.Path) && names(*x, *xr, seen)) return true;
    }
    return false;
  }

  // The rows of the vault's manifests that moved `from` to `to`; the
  // manifests are read at the first call.
  std::vector<std::pair<const move::Manifest*, const move::Row*>> rowsMoving(const std::string& to,
                                                                           const std::string& from) const {
    if (!all_) {
      all_.emplace();
      std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(manifestDir_.c_str()), &::closedir);
      while (d) {
        const struct dirent* ent = ::readdir(d.get());
        if (!ent) break;
        const std::string name = ent->d_name;
        if (name.starts_with(".") || !name.ends_with(".csv")) continue;
        if (auto read = move::ReadManifest(path::Join(manifestDir_, name))) all_->push_back(std::move(*read));
      }
      for (const auto& x : *all_) {
        for (const auto& xr : x.Rows) {
          moves_.emplace(std::pair{path::Clean(xr.CurrentPath), path::Clean(xr.OriginalPath)}, std::pair{&x, &xr});
        }
      }
    }
    std::vector<std::pair<const move::Manifest*, const move::Row*>> out;
    auto [first, last] = moves_.equal_range({path::Clean(to), path::Clean(from)});
    for (auto it = first; it != last; ++it) out.push_back(it->second);
    return out;
  }

  // The lines of the change that wrote `m`.
  std::vector<const audit::Entry*> linesOf(const move::Manifest& m) const {
    std::vector<const audit::Entry*> out;
    const std::string_view op = move::BatchOp(m.Op);
    auto [from, to] = lines_.equal_range(path::Base(m.Path));
    for (auto it = from; it != to; ++it) {
      if (it->second.Op == op) out.push_back(&it->second);
    }
    if (op != "rollback" || !out.empty()) return out;
    // A rollback's line from before it named its own manifest: it restored
    // exactly the paths this manifest moved from.
    for (const audit::Entry& e : unnamed_) {
      if (e.Paths.size() == m.Rows.size() &&
          std::equal(e.Paths.begin(), e.Paths.end(), m.Rows.begin(),
                     [](const std::string& p, const move::Row& r) { return p == r.CurrentPath; })) {
        out.push_back(&e);
      }
    }
    return out;
  }

  std::multimap<std::string, audit::Entry> lines_;  // by the name of the manifest the change wrote
  std::vector<audit::Entry> unnamed_;
  std::set<std::string> noted_;
  std::string fault_;
  std::string manifestDir_;
  mutable std::optional<std::vector<move::Manifest>> all_;
  mutable std::multimap<std::pair<std::string, std::string>, std::pair<const move::Manifest*, const move::Row*>>
      moves_;
};

Status listManifests(Runtime& rt, const config::Config& cfg) {
  const std::string dir = cfg.ManifestDir();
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
  // Only what a rollback would reverse is offered; the rest is named apart.
  std::vector<std::string> warnings;
  if (!payload->Manifests.empty()) {
    const Provenance known = Provenance::Read(rt, cfg);
    std::vector<std::string> offered;
    for (auto& full : payload->Manifests) {
      move::Manifest m;
      m.Path = full;
      m.Op = opOf(full);
      // Rows are needed only to match a rollback's older line to it.
      if (move::BatchOp(m.Op) == "rollback" && !known.Unrecorded(m).empty()) {
        if (auto read = move::ReadManifest(full)) m = std::move(*read);
      }
      const std::string why = known.Unrecorded(m);
      if (why.empty()) {
        offered.push_back(std::move(full));
        continue;
      }
      if (why != kNoLine && warnings.empty()) warnings.push_back(why);
      payload->Unrecorded.push_back(std::move(full));
    }
    payload->Manifests = std::move(offered);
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
  const Provenance known = Provenance::Read(rt, **cfg);
  if (auto why = known.Unrecorded(*m); !why.empty()) {
    return Failf("{}: not reversed: {}; tavro reverses only the manifests of changes it recorded", m->Path, why);
  }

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
  engine.Recorded = [&known](const move::Manifest& man, const move::Row& row) { return known.Names(man, row); };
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
