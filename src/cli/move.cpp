#include "cli/move.hpp"

#include <sys/stat.h>

#include <optional>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/sha256.hpp"
#include "base/strings.hpp"
#include "cli/commands.hpp"
#include "cli/mutate.hpp"
#include "vaultkit/conventions/conventions.hpp"
#include "vaultkit/doctypes/doctypes.hpp"
#include "vaultkit/ingest/ingest.hpp"
#include "vaultkit/sidecar/sidecar.hpp"

namespace tavro::cli {

namespace {

struct moveOptions {
  mutationFlags mutation;
  bool allowOutsideVault = false;
};

struct MovePayload final : Payload {
  std::vector<move::Op> Moves;    // moves: never null
  std::vector<move::Op> Skipped;  // skipped: left out when empty
  std::string Manifest;           // manifest: left out when empty
  bool Derived = false;           // derived
  bool Outside = false;           // outside_vault
  std::string VaultRoot;          // vault_root: left out when empty

  void WriteJSON(json::Writer& w) const override {
    w.BeginObject();
    w.Key("moves");
    writeMoveRecords(w, Moves);
    if (!Skipped.empty()) {
      w.Key("skipped");
      writeMoveRecords(w, Skipped);
    }
    if (!Manifest.empty()) w.Key("manifest").String(Manifest);
    w.Key("derived").Bool(Derived);
    w.Key("outside_vault").Bool(Outside);
    if (!VaultRoot.empty()) w.Key("vault_root").String(VaultRoot);
    w.EndObject();
  }
  std::string TypeName() const override { return "cli.MovePayload"; }
};

constexpr std::string_view kNoFacts =
    "this filename does not match the vault grammar and there is no sidecar to read its facts from; give an "
    "explicit destination, or re-ingest it with `tavro ingest --reindex`";

const Renderer previewMove = HumanFor<MovePayload>("move", [](Writer& w, const MovePayload& p) -> Status {
  std::string text;
  for (const auto& m : p.Moves) text += fmt::format("{}\n  -> {}\n", str::OneLine(m.Src), str::OneLine(m.Dst));
  if (p.Derived) text += "(destination derived from the vault's conventions)\n";
  if (p.Outside) {
    text += fmt::format(
        "OUTSIDE THE VAULT: this destination is not under {}.\n"
        "The document leaves the vault and tavro will no longer find, lint or tag it.\n",
        p.VaultRoot);
  }
  return w.Write(text);
});

const Renderer humanMove = HumanFor<MovePayload>("move", [](Writer& w, const MovePayload& p) -> Status {
  std::string text;
  for (const auto& m : p.Moves) text += fmt::format("moved {}\n   -> {}\n", str::OneLine(m.Src), str::OneLine(m.Dst));
  for (const auto& m : p.Skipped) text += fmt::format("skipped {}\n", str::OneLine(m.Src));
  if (p.Outside) {
    text += fmt::format("this document is now outside the vault ({}) and tavro no longer manages it\n",
                        p.VaultRoot);
  }
  if (!p.Manifest.empty()) text += RollbackHint(p.Manifest, path::Base(p.Manifest)) + "\n";
  return w.Write(text);
});

// A regular file, device or the like; a folder (or nothing) is not a document.
bool isFileThere(const std::string& p) {
  const fs::Kind k = fs::StatKind(p);
  return k != fs::Kind::missing && k != fs::Kind::directory;
}

// What filing a document that enters the vault writes after its move.
struct Filing {
  ingest::Pipeline Pipeline;
  ingest::Proposal Facts;
};

Result<Filing> enteringVault(Runtime& rt, const config::Config* cfg, const std::string& src,
                             const std::string& dst) {
  auto pipeline = ingest::New(cfg);
  if (!pipeline) return Fail(pipeline.error());
  pipeline->Tags = rt.Tags;
  auto facts = pipeline->ProposeAt(rt.Ctx, src, dst);
  if (!facts) return Fail(Wrapf(facts.error(), "cannot read the facts of {} for its sidecar", src));
  for (std::string& notice : pipeline->Notices()) rt.Carry(std::move(notice));
  return Filing{std::move(*pipeline), std::move(*facts)};
}

// The sidecar and tags of a document that entered the vault, once it is there.
void annotate(Filing& f, const std::vector<move::Op>& moved, std::vector<std::string>& warnings,
              std::string& failed) {
  // Passed over by the engine: its analysed bytes are already there.
  if (moved.empty()) return;
  f.Facts.Dest = moved.front().Dst;
  if (f.Facts.Skip) {
    warnings.push_back(fmt::format(
        "{}: no sidecar or tags written: tavro could not tell what document it is, so it has no facts to record",
        path::Base(f.Facts.Dest)));
    return;
  }
  (void)f.Pipeline.Annotate(f.Facts, warnings, &failed);
}

// Whether the regular file at `p` (never a link) holds the bytes of digest `sha`.
bool holds(const std::string& p, const std::string& sha) {
  if (fs::LstatKind(p) != fs::Kind::regular) return false;
  auto got = hash::SHA256File(p);
  return got && *got == sha;
}

Status runMove(Runtime& rt, const moveOptions& o, const std::vector<std::string>& args) {
  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  const config::Config& c = **cfg;

  auto src = documentPath(c, args[0]);
  if (!src) return Fail(src.error());
  // The vault's own files are never moved, nor anything moved among them:
  // either would leave a vault that no command (rollback included) can use.
  if (auto own = ingest::NotVaultPlumbing(c, *src); !own) {
    return Fail(Wrapf(own.error(), "cannot move {}", args[0]));
  }
  auto payload = std::make_shared<MovePayload>();
  Result<std::string> dst = args.size() > 1 ? destinationPath(c, args[1], path::Base(*src))
                                            : conventionalPath(c, *src);
  if (!dst) return Fail(dst.error());
  if (auto own = ingest::NotVaultPlumbing(c, *dst); !own) {
    return Fail(Wrapf(own.error(), "cannot move {} there", args[0]));
  }
  payload->Derived = args.size() == 1;
  payload->VaultRoot = c.VaultRoot;
  payload->Outside = !withinVault(c.VaultRoot, *dst);
  if (payload->Outside && !o.allowOutsideVault) {
    return Failf(
        "destination {} is outside the vault ({}); tavro refuses to file a document out of the vault it "
        "manages. Give a destination inside the vault, or pass --allow-outside-vault to do this deliberately",
        *dst, c.VaultRoot);
  }

  if (!o.mutation.proposeOnly) {
    if (auto s = finishPending(rt, c); !s) return s;
  }
  if (*dst == *src) {
    payload->Skipped.push_back({*src, *dst});
    std::string warning = payload->Derived ? "the document is already at its conventional path; nothing to do"
                                           : "the document is already there; nothing to do";
    return rt.Emit(Response{"move", "ok", std::move(payload), {std::move(warning)}, humanMove, 0});
  }

  payload->Moves.push_back({*src, *dst});
  auto a = o.mutation.approve(rt, "move", payload, previewMove);
  if (a.response) return rt.Emit(*a.response);

  // A document entering the vault gets what filing it would have given it:
  // its facts read as ingest reads them, then its sidecar and tags.
  std::optional<Filing> filing;
  if (!payload->Outside && !withinVault(c.VaultRoot, *src)) {
    auto f = enteringVault(rt, *cfg, *src, *dst);
    if (!f) return Fail(f.error());
    filing.emplace(std::move(*f));
  }

  // A move across the edge that cannot be recorded is refused before the
  // vault's lock makes anything in it.
  move::Engine engine = move::New(c);
  if (auto s = engine.CanCross({{*dst, *src, ""}}); !s) return Fail(s.error());
  auto lock = lockVault(rt, c);
  if (!lock) return Fail(lock.error());
  engine.Tags = rt.Tags;
  engine.Held = &*lock;
  // The facts describe the bytes they were read from: other bytes are not moved under them.
  const std::string want = filing ? filing->Facts.SourceSHA : "";
  // What the document gets once in the vault is recorded before it moves, and
  // the lock's note kept until it is written: a kill in between is finished
  // by the next command that changes the vault, as a filing's is.
  const bool pending = filing && !filing->Facts.Skip;
  if (pending) {
    ingest::RecordPendingFiling(filing->Pipeline, filing->Facts);
    engine.KeepNote = true;
  }
  const auto settle = [&] {
    if (!pending) return;
    ingest::DropPendingFiling(c);
    (void)lock->Note("");
  };
  auto out = engine.Execute("move", {{*src, *dst, want}}, rt.Ctx);
  if (out.Err) {
    settle();
    return Fail(*out.Err);
  }
  // Nothing moved and the analysed bytes are not at the destination: the
  // file is no longer the one analysed, and the command did nothing.
  if (!want.empty() && out.Result->Moved.empty() && !holds(*dst, want)) {
    settle();
    return Failf("nothing moved: {} changed since its facts were read, so it was left where it is; run the move "
                 "again",
                 *src);
  }

  auto done = std::make_shared<MovePayload>(*payload);
  done->Moves = out.Result->Moved;
  done->Skipped = out.Result->Skipped;
  done->Manifest = out.Result->Manifest.Path;
  std::vector<std::string> warnings = out.Result->Warnings;
  // The first write after the move that failed: the move stays pending.
  std::string failed;
  if (filing) annotate(*filing, out.Result->Moved, warnings, failed);

  audit::Entry entry;
  entry.Op = "move";
  entry.Paths = {*dst};
  entry.Manifest = done->Manifest;
  entry.Detail = {{"from", *src}};
  auto log = rt.Audit();
  Status appended = log ? log->Append(entry) : Status(Fail(log.error()));
  if (!appended) {
    warnings.push_back(fmt::format("audit line not written: {}", appended.error()));
    if (failed.empty() && log) {
      failed = ingest::FailedWrite(fmt::format("its audit line in {}", log->Path()), appended.error());
    }
  }
  if (pending) ingest::SettleFiling(c, *lock, done->Manifest, failed, warnings);

  return rt.Emit(Response{"move", "ok", std::move(done), std::move(warnings), humanMove, 0});
}

}  // namespace

Result<std::string> documentPath(const config::Config& cfg, std::string_view arg) {
  std::vector<std::string> candidates{std::string(arg)};
  if (!path::IsAbs(arg)) candidates.push_back(path::Join(cfg.VaultRoot, arg));
  for (const auto& cand : candidates) {
    auto abs = path::Abs(config::ExpandHome(cand));
    if (abs && isFileThere(*abs)) return *abs;
  }
  return Failf("no such document: {}", arg);
}

Result<std::string> destinationPath(const config::Config& cfg, std::string_view dest, std::string_view srcName) {
  std::string d = config::ExpandHome(dest);
  if (!path::IsAbs(d)) {
    const std::string underRoot = path::Join(cfg.VaultRoot, d);
    // The working directory wins only for a place that exists there and not
    // under the vault root.
    if (!fs::Exists(underRoot) && fs::Exists(d)) {
      auto abs = path::Abs(d);
      if (!abs) return Fail(abs.error());
      d = *abs;
    } else {
      d = underRoot;
    }
  }
  auto abs = path::Abs(d);
  if (!abs) return Fail(abs.error());
  // A trailing slash names a folder, made when it is not there yet.
  if (str::HasSuffix(dest, "/") || fs::StatKind(*abs) == fs::Kind::directory) return path::Join(*abs, srcName);
  return *abs;
}

Result<std::string> conventionalPath(const config::Config& cfg, const std::string& src) {
  auto conv = conventions::New(cfg);
  if (!conv) return Fail(conv.error());
  auto catalog = doctypes::Resolve(cfg);
  if (!catalog) return Fail(catalog.error());

  conventions::Doc doc;
  if (auto parsed = conv->Parse(path::Base(src))) {
    doc = *parsed;
  } else {
    auto meta = sidecar::Read(src);
    if (!meta || !*meta) return Failf("{}", kNoFacts);
    doc.DocType = config::Slug((*meta)->DocType);
    doc.Owners = (*meta)->Owners;
    doc.Identifier = (*meta)->Identifier;
    doc.Year = (*meta)->Year;
  }
  if (doc.Ext.empty()) doc.Ext = path::Ext(path::Base(src));
  auto category = catalog->CategoryOf(doc.DocType);
  if (!category) {
    return Failf("doctype {} is not in this vault's catalog, so its conventional folder is undefined",
                 str::Quote(doc.DocType));
  }
  doc.Category = *category;
  auto dst = conv->Path(doc);
  if (!dst) return Fail(dst.error());
  return path::Clean(*dst);
}

bool withinVault(std::string_view root, std::string_view p) {
  return path::Within(fs::ResolveExisting(root), fs::ResolveExisting(p));
}

void writeMoveRecords(json::Writer& w, const std::vector<move::Op>& moves) {
  w.BeginArray();
  for (const auto& m : moves) w.BeginObject().Key("from").String(m.Src).Key("to").String(m.Dst).EndObject();
  w.EndArray();
}

std::unique_ptr<Command> newMoveCommand(Runtime& rt) {
  auto o = std::make_shared<moveOptions>();
  auto cmd = std::make_unique<Command>(
      "move <path> [destination]", "Move a document, or re-file it where the conventions say it belongs",
      "move relocates a document as a SHA256-verified copy: its Finder tags and sidecar\n"
      "are carried across, and the source is moved into the staging folder rather than\n"
      "deleted.\n"
      "\n"
      "With no destination the document is re-filed at its conventional path, derived\n"
      "from the document's own facts. A relative destination is read from the vault\n"
      "root, wherever you stand; only a place that exists where you stand and not in\n"
      "the vault is taken from there.");
  cmd->args = ArgRule::Between(1, 2);
  cmd->Flags().Bool(&o->allowOutsideVault, "allow-outside-vault", false,
                    "permit a destination outside the vault root: the document leaves the vault and tavro "
                    "stops managing it (it stays reversible with `tavro rollback`)");
  o->mutation.Register(*cmd);
  cmd->run = [&rt, o](Command&, const std::vector<std::string>& args) { return runMove(rt, *o, args); };
  return cmd;
}

}  // namespace tavro::cli
