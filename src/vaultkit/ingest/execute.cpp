// Filing the approved proposals: every destination checked again, the tags
// re-checked against the vocabulary as it stands now, one verified move
// batch under one manifest, then sidecars, Finder tags and one audit line for
// what really moved. Nothing after a move ever undoes it.

#include <algorithm>
#include <map>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/sha256.hpp"
#include "base/strings.hpp"
#include "vaultkit/ingest/internal.hpp"
#include "vaultkit/sidecar/sidecar.hpp"

namespace tavro::ingest {

namespace {

// The proposed tags the vocabulary still knows; the others become drop entries.
std::vector<std::string> recheckTags(const Pipeline& pl, Proposal& p) {
  if (!pl.Vocab || p.Tags.empty()) return p.Tags;
  std::vector<std::string> kept;
  for (const auto& tag : tags::Normalize(p.Tags)) {
    if (pl.Vocab->Kind(tag) == tags::Kind::Unknown) {
      p.DroppedTags.push_back(DroppedTag{
          tag, "not in the vault's tag vocabulary at execution time; add it to vault.yaml to use it"});
      continue;
    }
    kept.push_back(tag);
  }
  return kept;
}

std::string actualDest(const move::Result* moved, const std::string& source) {
  if (!moved) return "";
  for (const auto& op : moved->Moved) {
    if (op.Src == source) return op.Dst;
  }
  return "";
}

// Why a proposal whose destination is taken is not filed: its own bytes are
// already there, or another document is.
std::string takenReason(const Proposal& p) {
  auto here = hash::SHA256File(p.Source);
  auto there = hash::SHA256File(p.Dest);
  if (here && there && *here == *there) return std::string(kAlreadyFiledIdentical) + p.Dest;
  return fmt::format("{}: {}", move::ErrDestinationExists.text, p.Dest);
}

// Why a proposal the move engine passed over is not filed: its file is not
// the one analysed any more, or its destination is taken.
std::string passedReason(const Proposal& p) {
  auto now = hash::SHA256File(p.Source);
  if (!p.SourceSHA.empty() && (!now || *now != p.SourceSHA)) return std::string(kChangedSince);
  return takenReason(p);
}

// Gives `p`, whose destination another file holds now (placed there since
// it was proposed: another computer's document a sync tool brought, say),
// the next free name, as its proposal would have, keeping off the names
// `claimed` by the rest of the batch, and says so in `warnings`. False, with
// the reason in p.SkipReason, when it is not to be filed: its own bytes are
// there already, or no free name is left.
bool retake(const Pipeline& pl, Proposal& p, std::map<std::string, Claim> claimed, std::vector<std::string>& warnings) {
  const std::string was = p.Dest;
  keepOffTakenName(pl, p, claimed);
  if (p.Skip) return false;
  if (path::Clean(p.Dest) == path::Clean(was)) {
    p.Skip = true;
    p.SkipReason = takenReason(p);
    return false;
  }
  warnings.push_back(fmt::format("{}: filed as {}: {} was taken by another file since it was proposed (a sync tool "
                                 "may have brought it from another computer)",
                                 path::Base(p.Source), str::Quote(path::Base(p.Dest)), str::Quote(was)));
  return true;
}

Status appendAudit(const Pipeline& pl, const ingest::Result& r) {
  if (!pl.Audit || r.Filed.empty()) return {};
  audit::Entry e;
  e.Op = "ingest";
  for (const auto& p : r.Filed) e.Paths.push_back(p.Dest);
  e.Manifest = r.ManifestPath();
  e.Detail["documents"] = std::to_string(r.Filed.size());
  e.Detail["skipped"] = std::to_string(r.Skipped.size());
  return pl.Audit->Append(std::move(e));
}

}  // namespace

Status writeTags(const tags::Store& store, const std::string& root, const std::string& dest,
                 const std::vector<std::string>& before, const std::vector<std::string>& after) {
  if (after.empty() && before.empty()) return {};
  auto s = store.Beneath(root).Write(dest, after);
  if (s) return {};
  if (s.error().Is(tags::ErrXattrUnsupported)) {
    return Fail(Error::Wrap(s.error().Message() + " (Finder tags are unavailable on this filesystem)",
                            s.error()));
  }
  return s;
}

std::string Result::ManifestPath() const { return Move ? Move->Manifest.Path : ""; }

Status checkDest(const Pipeline& pl, std::string_view dest) {
  if (!pl.Cfg || pl.Cfg->VaultRoot.empty()) return Fail(Error("no vault root configured"));
  if (!path::IsAbs(dest)) {
    return Failf("destination {} is not an absolute path", str::Quote(dest));
  }
  const std::string clean = path::Clean(dest);
  const std::string root = path::Clean(pl.Cfg->VaultRoot);
  if (auto s = insideVault(dest, root); !s) return s;
  for (const std::string& reserved : {pl.Cfg->StagingDir(), pl.Cfg->ManifestDir()}) {
    if (path::Within(path::Clean(reserved), clean)) {
      return Failf("destination {} is inside {}, which Tavro reserves for its own bookkeeping",
                   str::Quote(dest), str::Quote(path::Clean(reserved)));
    }
  }
  if (sidecar::IsSidecar(clean)) {
    return Failf("destination {} is a sidecar path; sidecars travel with their document", str::Quote(dest));
  }
  if (fs::StatKind(clean) == fs::Kind::directory) {
    return Failf("destination {} is an existing directory", str::Quote(dest));
  }
  return {};
}

bool WouldFile(const Proposal& p) { return !p.Skip && !p.Dest.empty() && p.Dest != p.Source; }

Outcome Pipeline::Execute(const Context& ctx, std::vector<Proposal> proposals) const {
  Outcome out;
  ingest::Result& res = out.Result;
  const size_t given = proposals.size();

  std::vector<Proposal> planned;
  std::vector<move::Op> ops;
  // Destination -> the proposal that takes it.
  std::map<std::string, Claim> taken;
  for (auto& p : proposals) {
    if (!WouldFile(p)) {
      // Named to be filed and not there: the person should hear it.
      if (p.SkipReason == kGone) {
        res.Warnings.push_back(fmt::format("{}: not filed: {}", path::Base(p.Source), p.SkipReason));
      }
      res.Skipped.push_back(std::move(p));
      continue;
    }
    if (auto s = checkDest(*this, p.Dest); !s) {
      out.Err = Wrapf(s.error(), "ingest: {}", path::Base(p.Source));
      return out;
    }
    // Another run may have filed or moved the file since it was analysed;
    // filed, its bytes are at its destination.
    if (fs::LstatKind(p.Source) == fs::Kind::missing) {
      p.Skip = true;
      auto there = hash::SHA256File(p.Dest);
      p.SkipReason = !p.SourceSHA.empty() && there && *there == p.SourceSHA
                         ? std::string(kAlreadyFiledIdentical) + p.Dest
                         : std::string(kGoneSince);
      res.Warnings.push_back(fmt::format("{}: not filed: {}", path::Base(p.Source), p.SkipReason));
      res.Skipped.push_back(std::move(p));
      continue;
    }
    // A source that became a folder or a FIFO since it was analysed is
    // left alone; it must not stop the rest of the batch.
    if (fs::StatKind(p.Source) != fs::Kind::regular) {
      p.Skip = true;
      p.SkipReason = "no longer a regular file since it was analysed; run ingest again";
      res.Warnings.push_back(fmt::format("{}: not filed: {}", path::Base(p.Source), p.SkipReason));
      res.Skipped.push_back(std::move(p));
      continue;
    }
    // Two proposals of one batch may render the same name; filing the first
    // and reporting the second keeps the rest of the batch going.
    const std::string dest = path::Clean(p.Dest);
    if (auto it = taken.find(dest); it != taken.end()) {
      p.Skip = true;
      p.SkipReason = fmt::format("{} is also the destination of {} in this batch, which is filed there",
                                 str::Quote(p.Dest), it->second.Name);
      res.Warnings.push_back(fmt::format("{}: not filed: {}", path::Base(p.Source), p.SkipReason));
      res.Skipped.push_back(std::move(p));
      continue;
    }
    // A destination already taken in the vault holds this document's twin
    // or another document: either way this one is not filed, and the rest of
    // the batch goes on (unless the engine was told to pick a free name).
    const bool refuses = !Engine || Engine->OnCollision == move::CollisionRefuse;
    if (refuses && fs::LstatKind(dest) != fs::Kind::missing && !retake(*this, p, taken, res.Warnings)) {
      res.Warnings.push_back(fmt::format("{}: not filed: {}", path::Base(p.Source), p.SkipReason));
      res.Skipped.push_back(std::move(p));
      continue;
    }
    taken.emplace(path::Clean(p.Dest), Claim{path::Base(p.Source), p.SourceSHA});

    std::vector<DroppedTag> had = p.DroppedTags;
    p.Tags = recheckTags(*this, p);
    auto after = resultingTags(*this, p.TagsBefore, p.Tags, {}, p.Year);
    p.TagsAfter = std::move(after.Tags);
    for (auto& d : after.Dropped) {
      if (std::find(had.begin(), had.end(), d) == had.end()) p.DroppedTags.push_back(std::move(d));
    }
    // The engine files the file only while it still holds what was
    // analysed: the sidecar and the name were made from those bytes.
    ops.push_back(move::Op{p.Source, p.Dest, p.SourceSHA});
    planned.push_back(std::move(p));
  }

  if (ops.empty()) {
    res.Move = move::Result{};
    res.Move->Manifest.Op = "ingest";
    return out;
  }
  if (!Engine) {
    for (auto& p : planned) res.Skipped.push_back(std::move(p));
    out.Err = Error("ingest: no move engine configured");
    return out;
  }

  // Under the vault's lock what is left after the moves is recorded before
  // the first of them, and the lock's note kept until it is done: the next
  // holder finishes a batch whose process is killed.
  move::Engine engine = *Engine;
  if (engine.Held) {
    recordFiling(*this, planned, given);
    engine.KeepNote = true;
  }
  // A destination filled while the batch runs takes the next free name, as
  // before it began; the record of the filing names it before it is used.
  if (engine.OnCollision == move::CollisionRefuse) {
    engine.Retake = [&](const move::Op& op) -> tavro::Result<std::string> {
      auto it = std::find_if(planned.begin(), planned.end(), [&](const Proposal& q) { return path::Clean(q.Source) == path::Clean(op.Src); });
      if (it == planned.end()) return Fail(Error::Wrap(fmt::format("{}: {}", move::ErrDestinationExists.text, op.Dst),
                                                       Error(move::ErrDestinationExists)));
      std::map<std::string, Claim> claimed;
      for (const Proposal& q : planned) {
        if (&q != &*it) claimed.emplace(path::Clean(q.Dest), Claim{path::Base(q.Source), q.SourceSHA});
      }
      Proposal p = *it;
      p.Dest = op.Dst;
      if (!retake(*this, p, claimed, res.Warnings)) {
        // Its own bytes there: already filed. Any other reason stops it.
        if (str::HasPrefix(p.SkipReason, kAlreadyFiledIdentical)) return std::string();
        return Fail(Error::Wrap(p.SkipReason, Error(move::ErrDestinationExists)));
      }
      it->Dest = p.Dest;
      it->Why = p.Why;
      if (engine.Held) recordFiling(*this, planned, given);
      return p.Dest;
    };
  }
  move::Outcome moved = engine.Execute("ingest", ops, ctx);
  // The first write after the moves that failed: the batch stays pending.
  std::string failed;
  res.Move = std::move(moved.Result);
  if (res.Move) {
    res.Warnings.insert(res.Warnings.end(), res.Move->Warnings.begin(), res.Move->Warnings.end());
  }

  for (auto& p : planned) {
    std::string finalDest = actualDest(res.Move ? &*res.Move : nullptr, p.Source);
    if (finalDest.empty()) {
      p.Skip = true;
      // The engine passed over it (its destination was taken), or the batch
      // stopped before it was filed.
      const bool passed = res.Move && std::any_of(res.Move->Skipped.begin(), res.Move->Skipped.end(),
                                                  [&](const move::Op& o) { return o.Src == p.Source; });
      p.SkipReason = passed ? passedReason(p)
                            : std::string(kNotReached) + (moved.Err ? moved.Err->Message() : "unknown");
      if (p.SkipReason == kChangedSince) res.Warnings.push_back(fmt::format("{}: not filed: {}", path::Base(p.Source), p.SkipReason));
      res.Skipped.push_back(std::move(p));
      continue;
    }
    p.Dest = finalDest;
    if (Annotate(p, res.Warnings, &failed)) res.Sidecars.push_back(sidecar::Path(p.Dest));
    res.Filed.push_back(std::move(p));
  }

  if (auto s = appendAudit(*this, res); !s) {
    res.Warnings.push_back(fmt::format("audit line not written: {}", s.error()));
    if (failed.empty()) failed = FailedWrite(fmt::format("its audit line in {}", Audit->Path()), s.error());
  }
  if (engine.Held) SettleFiling(*Cfg, *engine.Held, res.ManifestPath(), failed, res.Warnings);
  out.Err = std::move(moved.Err);
  return out;
}

bool Pipeline::Annotate(const Proposal& p, std::vector<std::string>& warnings, std::string* failed) const {
  sidecar::Meta m = SidecarFor(p);
  auto written = WriteSidecar(*Cfg, p.Dest, m, [this] { return now(); });
  if (!written) {
    warnings.push_back(fmt::format("{}: sidecar not written: {}", path::Base(p.Dest), written.error()));
    if (failed && failed->empty()) *failed = FailedWrite(fmt::format("the sidecar of {}", p.Dest), written.error());
  }
  if (auto s = writeTags(Tags, Cfg->VaultRoot, p.Dest, p.TagsBefore, p.TagsAfter); !s) {
    warnings.push_back(fmt::format("{}: tags not applied: {}", path::Base(p.Dest), s.error()));
    // A file system without tags never takes them; waiting would not help.
    if (failed && failed->empty() && !s.error().Is(tags::ErrXattrUnsupported)) {
      *failed = FailedWrite(fmt::format("the tags of {}", p.Dest), s.error());
    }
  }
  return written.has_value();
}

namespace {

// Gives `p`, which its content did not classify, the facts of its
// destination's conventional name, read as find reads a filed name (its
// category from the catalog): the person who chose that name said what the
// document is. False when the name is not conventional or names a doctype
// the catalog lacks.
bool factsFromName(const Pipeline& pl, Proposal& p) {
  if (!pl.Names || !pl.Catalog) return false;
  const std::string name = path::Base(p.Dest);
  auto doc = pl.Names->Parse(name);
  if (!doc) return false;
  auto category = pl.Catalog->CategoryOf(doc->DocType);
  if (!category) return false;
  p.DocType = doc->DocType;
  p.Category = *category;
  p.Classifier = "human";
  p.Confidence = 0;
  p.Owners = doc->Owners;
  p.Identifier = doc->Identifier;
  p.Year = doc->Year;
  if (auto rules = pl.Catalog->ExtractFields(p.DocType, p.Text)) {
    for (const auto& [k, v] : *rules) p.Fields[k] = v;
  }
  const std::string from = fmt::format("read from the name you gave it, {}", str::Quote(name));
  p.Why.DocType = Reason{p.DocType, "filename",
                         fmt::format("doctype {}: {}, as the content matched no doctype; the category {} comes "
                                     "from the vault's doctype catalog",
                                     str::Quote(p.DocType), from, str::Quote(p.Category))};
  p.Why.Owners.clear();
  for (const auto& o : p.Owners) p.Why.Owners.push_back(Reason{o, "filename", fmt::format("owner {}: {}", o, from)});
  if (p.Owners.empty()) p.Why.Owners.push_back(Reason{"", "filename", fmt::format("no owner: shared, {}", from)});
  p.Why.Year = p.Year ? Reason{std::to_string(p.Year), "filename", fmt::format("year {}: {}", p.Year, from)}
                      : Reason{"", "none", fmt::format("no year: none in the name you gave it, {}", str::Quote(name))};
  p.Why.Identifier = Reason{p.Identifier, "filename",
                            fmt::format("identifier {}: {}", str::Quote(p.Identifier), from)};
  return true;
}

// Gives `p`, which its content classified, the owners, identifier and year
// its destination's conventional name states: the person who named it said
// so, whatever the content suggested. Owners are taken only when each is one
// of the vault's people.
void namedFacts(const Pipeline& pl, Proposal& p) {
  if (!pl.Names) return;
  const std::string name = path::Base(p.Dest);
  auto doc = pl.Names->Parse(name);
  if (!doc) return;
  const std::string from = fmt::format("read from the name you gave it, {}", str::Quote(name));
  const bool people = !doc->OwnersAmbiguous && std::all_of(doc->Owners.begin(), doc->Owners.end(),
                                                           [&](const std::string& o) { return pl.Cfg->FindPerson(o).has_value(); });
  if (people) {
    p.Owners = doc->Owners;
    p.Why.Owners.clear();
    for (const auto& o : p.Owners) p.Why.Owners.push_back(Reason{o, "filename", fmt::format("owner {}: {}", o, from)});
    if (p.Owners.empty()) p.Why.Owners.push_back(Reason{"", "filename", fmt::format("no owner: shared, {}", from)});
  }
  // A name shows an identifier's separators as its word separator: the
  // content's spelling of the same words is kept.
  if (!doc->Identifier.empty() && pl.Names->Word(doc->Identifier) != pl.Names->Word(p.Identifier)) {
    p.Identifier = doc->Identifier;
    p.Why.Identifier = Reason{p.Identifier, "filename", fmt::format("identifier {}: {}", str::Quote(p.Identifier), from)};
  }
  if (doc->Year != 0) {
    p.Year = doc->Year;
    p.Why.Year = Reason{std::to_string(p.Year), "filename", fmt::format("year {}: {}", p.Year, from)};
  }
}

}  // namespace

tavro::Result<Proposal> Pipeline::ProposeAt(const Context& ctx, const std::string& file,
                                            const std::string& dest) const {
  auto got = Analyze(ctx, {file});
  if (!got) return Fail(got.error());
  if (got->size() != 1) return Failf("{} is not one document", str::Quote(file));
  Proposal p = std::move(got->front());
  p.Dest = dest;
  // Only a file whose analysis, or whose destination's name, says what it
  // is has facts to record.
  if (p.SourceSHA.empty()) {
    p.Skip = true;
    return p;
  }
  if (p.DocType.empty() || p.DocType == doctypes::kUnclassified) {
    if (!factsFromName(*this, p)) {
      p.Skip = true;
      return p;
    }
  } else {
    namedFacts(*this, p);
  }
  // The conventional destination no longer matters, whether or not one
  // could be built: the tags are those of the document's own facts.
  p.Skip = false;
  p.SkipReason.clear();
  auto proposed = proposeTags(*this, p);
  p.Tags = std::move(proposed.Tags);
  p.TagsBefore = readSourceTags(*this, file);
  auto after = resultingTags(*this, p.TagsBefore, p.Tags, std::move(proposed.Dropped), p.Year);
  p.TagsAfter = std::move(after.Tags);
  p.DroppedTags = std::move(after.Dropped);
  return p;
}

Status WriteSidecar(const config::Config& cfg, const std::string& document, sidecar::Meta& m, clock::Now now) {
  // A document reached through a link to the vault is judged where it is.
  std::string root = path::Clean(cfg.VaultRoot);
  std::string dirPath = path::Clean(path::Dir(document));
  if (!path::Within(root, dirPath)) {
    root = fs::ResolveExisting(root);
    dirPath = fs::ResolveExisting(dirPath);
  }
  auto dir = fs::OpenDirBeneath(root, dirPath);
  if (!dir) {
    if (!dir.error().Is(fs::ErrLinkOnPath)) return Fail(dir.error());
    return Failf("destination {} is outside the vault ({})", str::Quote(sidecar::Path(document)), dir.error());
  }
  return sidecar::WriteIn(dir->get(), document, m, std::move(now));
}

sidecar::Meta SidecarFor(const Proposal& p) {
  sidecar::Meta m;
  m.OCREngine = p.OCREngine;
  m.Classifier = p.Classifier;
  m.DocType = p.DocType;
  m.Category = p.Category;
  m.Confidence = p.Confidence;
  m.Owners = p.Owners;
  m.Identifier = p.Identifier;
  m.Year = p.Year;
  m.Fields = p.Fields;
  m.Tags = p.TagsAfter;
  m.SourceSHA = p.SourceSHA;
  m.Text = p.Text;
  return m;
}

}  // namespace tavro::ingest
