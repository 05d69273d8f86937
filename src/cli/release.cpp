// release-computer: a computer that will not come back (lost, wiped, sold)
// cannot finish what it left in the vault, and no other computer finishes
// another's batch. Its user releases it here: this computer takes over the
// batches its lock notes (or its filing record names) and finishes them as
// its own, and what it still leaves behind is said.
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "cli/commands.hpp"
#include "cli/mutate.hpp"
#include "vaultkit/ingest/ingest.hpp"
#include "vaultkit/move/move.hpp"

namespace tavro::cli {

namespace {

struct releaseOptions {
  mutationFlags mutation;
};

struct ReleasePayload final : Payload {
  std::string Computer;  // its tag, or "older"
  std::string Host;      // as its lock names it; left out when unknown
  std::vector<std::string> Batches;  // the batches its lock notes
  std::string Record;                // its filing record; left out when none stands
  std::vector<std::string> Staging;  // its staging folders
  std::vector<std::string> Manifests;  // its manifests
  // Once released:
  bool Released = false;
  std::vector<FinishedBatch> Finished;
  std::vector<std::string> WithoutSidecar;

  void WriteJSON(json::Writer& w) const override {
    w.BeginObject();
    w.Key("computer").String(Computer);
    if (!Host.empty()) w.Key("host").String(Host);
    w.Key("batches").Strings(Batches);
    if (!Record.empty()) w.Key("record").String(Record);
    w.Key("staging").Strings(Staging);
    w.Key("manifests").Strings(Manifests);
    if (Released) {
      w.Key("finished").BeginArray();
      for (const auto& f : Finished) f.WriteJSON(w);
      w.EndArray();
      w.Key("without_sidecar").Strings(WithoutSidecar);
    }
    w.EndObject();
  }
  std::string TypeName() const override { return "cli.ReleasePayload"; }
};

std::string who(const ReleasePayload& p) {
  if (p.Computer == move::kOlderComputer) return "the older tavro's records, computer unknown";
  return p.Host.empty() ? fmt::format("computer {}", p.Computer) : fmt::format("computer {} ({})", p.Computer, p.Host);
}

// What the computer still leaves once its batches are finished.
std::string leaves(const ReleasePayload& p) {
  std::string text;
  if (!p.Staging.empty()) {
    text += "its staging folders hold the originals it retired, kept until you have verified its filings; delete "
            "them then:\n";
    for (const auto& s : p.Staging) text += fmt::format("  {}\n", str::OneLine(s));
  }
  if (!p.Manifests.empty()) {
    text += fmt::format(
        "its {} manifest(s) stay: `tavro rollback` takes back here what they moved within the vault; what they "
        "brought in from outside the vault stays filed (the originals were on that computer)\n",
        p.Manifests.size());
  }
  return text;
}

const Renderer previewRelease = HumanFor<ReleasePayload>("release-computer", [](Writer& w, const ReleasePayload& p)
                                                                                  -> Status {
  std::string text = fmt::format("release {}: this computer takes over what it left unfinished\n", who(p));
  for (const auto& b : p.Batches) text += fmt::format("  finish its batch {}\n", str::OneLine(path::Base(b)));
  if (!p.Record.empty()) text += fmt::format("  finish the filing its record names: {}\n", str::OneLine(p.Record));
  if (p.Batches.empty() && p.Record.empty()) text += "  it left nothing unfinished\n";
  text += leaves(p);
  return w.Write(text);
});

const Renderer humanRelease = HumanFor<ReleasePayload>("release-computer", [](Writer& w, const ReleasePayload& p)
                                                                                -> Status {
  std::string text = fmt::format("released {}\n", who(p));
  for (const auto& f : p.Finished) {
    text += fmt::format("finished its {} {}: {} of {} moves made\n", f.Op, str::OneLine(path::Base(f.Manifest)),
                        f.Moved, f.Planned);
    if (!f.Left.empty()) text += "  not moved, left where that computer had them:\n";
    for (const auto& l : f.Left) text += fmt::format("    {}\n", str::OneLine(l));
  }
  if (!p.WithoutSidecar.empty()) {
    text += "documents it filed that have no sidecar (`tavro ingest --reindex <document>` writes one):\n";
    for (const auto& d : p.WithoutSidecar) text += fmt::format("  {}\n", str::OneLine(d));
  }
  text += leaves(p);
  return w.Write(text);
});

Status runRelease(Runtime& rt, const releaseOptions& o, const std::string& arg) {
  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  const config::Config& c = **cfg;
  const bool older = arg == move::kOlderComputer;
  if (!older && !move::IsComputerTag(arg)) {
    return Failf("{} is not a computer: give its tag (8 hex digits, as `tavro doctor` or `tavro lint` name it), or "
                 "{} for the records of an older tavro",
                 str::Quote(arg), move::kOlderComputer);
  }
  const move::Engine engine = move::New(c);
  if (!older && arg == engine.Computer.Tag) {
    return Failf("computer {} is this computer: what it left unfinished, any command that changes the vault finishes",
                 arg);
  }
  const std::string tag = older ? std::string() : arg;
  auto p = std::make_shared<ReleasePayload>();
  p->Computer = arg;
  for (const auto& b : move::Pending(engine).Elsewhere) {
    if (b.Computer.Tag != tag) continue;
    p->Batches.push_back(path::Join(c.ManifestDir(), path::Base(b.Manifest)));
    if (p->Host.empty()) p->Host = b.Computer.Host;
  }
  const std::string record = path::Join(c.StagingDir(), ingest::FilingRecordName(tag));
  if (fs::LstatKind(record) != fs::Kind::missing) p->Record = record;
  const std::string lock = path::Join(c.StagingDir(), move::LockName(tag));
  // What names the computer in the vault: its staging folders and manifests
  // (an older tavro's name none).
  if (!older) {
    for (const auto& [dir, into] : {std::pair{c.StagingDir(), &p->Staging}, std::pair{c.ManifestDir(), &p->Manifests}}) {
      auto fd = fs::OpenDirBeneath(path::Clean(c.VaultRoot), path::Clean(dir));
      auto names = fd ? fs::NamesAt(fd->get(), dir) : Result<std::vector<std::string>>();
      if (!names) return Fail(names.error());
      for (const auto& name : *names) {
        if (move::RecordTag(name) == tag) into->push_back(path::Join(dir, name));
      }
    }
  }
  const bool lockThere = !older && fs::LstatKind(lock) != fs::Kind::missing;
  if (p->Batches.empty() && p->Record.empty() && !lockThere && p->Staging.empty() && p->Manifests.empty()) {
    return Failf("nothing of computer {} is in this vault", arg);
  }

  auto approval = o.mutation.approve(rt, "release-computer", p, previewRelease);
  if (approval.response) return rt.Emit(*approval.response);

  auto done = std::make_shared<ReleasePayload>(*p);
  done->Released = true;
  {
    auto held = lockVault(rt, c, {}, Logs::nothing, &done->Finished, tag);
    if (!held) return Fail(held.error());
  }
  for (const auto& f : done->Finished) {
    auto m = move::ReadManifest(f.Manifest);
    if (!m) continue;
    for (const auto& row : m->Rows) {
      if (fs::LstatKind(row.CurrentPath) == fs::Kind::regular &&
          fs::LstatKind(move::SidecarPath(row.CurrentPath)) == fs::Kind::missing) {
        done->WithoutSidecar.push_back(row.CurrentPath);
      }
    }
  }
  std::sort(done->WithoutSidecar.begin(), done->WithoutSidecar.end());
  return rt.Emit(Response{"release-computer", "ok", done, {}, humanRelease, 0});
}

}  // namespace

std::unique_ptr<Command> newReleaseCommand(Runtime& rt) {
  auto o = std::make_shared<releaseOptions>();
  auto cmd = std::make_unique<Command>(
      "release-computer <computer>", "Finish here what a computer that will not come back left unfinished",
      "release-computer takes over the changes another computer left unfinished in the\n"
      "vault (a filing killed or still running there when the sync tool copied it) and\n"
      "finishes them on this computer: the documents they filed get their sidecars,\n"
      "tags and audit line, and that computer's lock and filing record go. Name the\n"
      "computer by its tag, as `tavro doctor` and `tavro lint` name it; \"older\" names\n"
      "the records of a tavro from before records named a computer.\n"
      "\n"
      "Run it only once no tavro runs on that computer any more: lost, wiped or sold.");
  cmd->args = ArgRule::Exactly(1);
  o->mutation.Register(*cmd);
  cmd->run = [&rt, o](Command&, const std::vector<std::string>& args) { return runRelease(rt, *o, args[0]); };
  return cmd;
}

}  // namespace tavro::cli
