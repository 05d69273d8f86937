#include "cli/ingest.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <set>

#include "base/clock.hpp"
#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/sha256.hpp"
#include "base/strings.hpp"
#include "cli/commands.hpp"
#include "cli/mutate.hpp"
#include "vaultkit/search/search.hpp"
#include "vaultkit/sidecar/sidecar.hpp"

namespace tavro::cli {

namespace {

struct ingestOptions {
  mutationFlags mutation;
  std::string select;
  bool reindex = false;
  std::string setDoctype;
  std::vector<std::string> setOwners;
  std::string setIdentifier;
  int64_t setYear = 0;
  std::vector<std::string> expectSHA;  // DIGEST=PATH, one per occurrence
  std::string filesFrom;               // a list of further paths; "-" is standard input
  std::string expectFrom;              // a list of further DIGEST=PATH entries; "-" likewise
  bool ocrPages = false;
};

struct moveRecord {
  std::string From;  // from
  std::string To;    // to
};

struct IngestPayload final : Payload {
  std::vector<ingest::Proposal> Proposals;  // proposals: [] when none
  std::vector<int> Selected;                // selected: omitted when empty
  bool Executed = false;                    // executed
  std::vector<moveRecord> Filed;            // filed: omitted when empty
  std::vector<std::string> Sidecars;        // sidecars: omitted when empty
  std::string Manifest;                     // manifest: omitted when empty
  std::vector<std::string> Reindexed;       // reindexed: omitted when empty
  std::vector<cli::Guidance> Guidance;      // guidance: omitted when empty
  std::string Stopped;                      // stopped: why a batch stopped part-way; omitted otherwise
  std::vector<std::string> Given;           // the paths as the person gave them; not written

  void WriteJSON(json::Writer& w) const override {
    w.BeginObject();
    w.Key("proposals").BeginArray();
    w.Elements(Proposals.size(), [this](json::Writer& e, size_t i) { Proposals[i].WriteJSON(e); });
    w.EndArray();
    if (!Selected.empty()) {
      w.Key("selected").BeginArray();
      for (int i : Selected) w.Int(i);
      w.EndArray();
    }
    w.Key("executed").Bool(Executed);
    if (!Filed.empty()) {
      w.Key("filed").BeginArray();
      for (const auto& f : Filed) {
        w.BeginObject().Key("from").String(f.From).Key("to").String(f.To).EndObject();
      }
      w.EndArray();
    }
    if (!Sidecars.empty()) w.Key("sidecars").Strings(Sidecars);
    if (!Manifest.empty()) w.Key("manifest").String(Manifest);
    if (!Reindexed.empty()) w.Key("reindexed").Strings(Reindexed);
    if (!Guidance.empty()) {
      w.Key("guidance").BeginArray();
      for (const auto& g : Guidance) g.WriteJSON(w);
      w.EndArray();
    }
    if (!Stopped.empty()) w.Key("stopped").String(Stopped);
    w.EndObject();
  }
  std::string TypeName() const override { return "cli.IngestPayload"; }
};

std::string previewText(const IngestPayload& p) {
  if (p.Proposals.empty()) return "nothing to propose\n";
  // Each source's first guidance, found in one look.
  std::map<std::string_view, const cli::Guidance*> guidance;
  for (const auto& g : p.Guidance) guidance.try_emplace(g.Source, &g);
  std::string out;
  for (const auto& prop : p.Proposals) {
    out += tidyReasons(prop.Preview());
    if (auto it = guidance.find(prop.Source); it != guidance.end()) {
      const cli::Guidance& g = *it->second;
      out += fmt::format("   why   {}\n   next  {}\n", str::OneLine(g.Cause), str::OneLine(g.NextStep));
    }
  }
  return out;
}

const Renderer previewIngest = HumanFor<IngestPayload>(
    "ingest", [](Writer& w, const IngestPayload& p) -> Status { return w.Write(previewText(p)); });

const Renderer previewReindex =
    HumanFor<IngestPayload>("ingest", [](Writer& w, const IngestPayload& p) -> Status {
      std::string out = fmt::format("regenerate {} sidecar(s):\n", p.Reindexed.size());
      for (const auto& r : p.Reindexed) out += fmt::format("  {}\n", str::OneLine(r));
      return w.Write(out);
    });

// Sources as the person would know them: the path they gave, or the folder
// they gave followed by its place below it ("backlog/2016/water.odt"), so
// files of one name in different folders are told apart. A source under
// none of them keeps its own path. Each given path is made absolute once,
// and a source is looked up by its own path and its folders', nearest
// first: a run given thousands of files names each in one look per folder.
class givenNames {
 public:
  explicit givenNames(const std::vector<std::string>& given) {
    for (const std::string& g : given) {
      if (g.empty()) continue;
      auto abs = path::Abs(config::ExpandHome(g));
      if (abs) byPath_.try_emplace(path::Clean(*abs), g);
    }
  }

  std::string operator()(const std::string& source) const {
    if (byPath_.empty()) return source;
    if (auto it = byPath_.find(source); it != byPath_.end()) return it->second;
    for (size_t slash = source.rfind('/'); slash != std::string::npos;
         slash = slash == 0 ? std::string::npos : source.rfind('/', slash - 1)) {
      const std::string dir = slash == 0 ? "/" : source.substr(0, slash);
      auto it = byPath_.find(dir);
      if (it == byPath_.end()) continue;
      std::string shown = it->second;
      while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
      if (shown.back() != '/') shown += '/';
      return shown + source.substr(slash + 1);
    }
    return source;
  }

 private:
  std::map<std::string, std::string> byPath_;  // absolute path -> as given (the first given wins)
};

// The filed documents, those left where they were with the reason, and the
// counts; `notFiled` adds how many selected documents a stopped batch left.
std::string filedText(const IngestPayload& p, std::optional<size_t> notFiled) {
  std::string out;
  std::set<std::string> filed;
  const givenNames givenName(p.Given);
  for (const auto& f : p.Filed) {
    out += fmt::format("filed {}\n   -> {}\n", str::OneLine(givenName(f.From)), str::OneLine(f.To));
    filed.insert(f.From);
  }
  for (const auto& prop : p.Proposals) {
    if (filed.contains(prop.Source)) continue;
    out += fmt::format("left {} where it was\n   {}\n", str::OneLine(givenName(prop.Source)),
                       prop.Skip ? str::OneLine(prop.SkipReason) : "not selected");
  }
  out += fmt::format("\n{} document(s) filed, {} sidecar(s) written\n", p.Filed.size(), p.Sidecars.size());
  if (notFiled) out += fmt::format("{} selected document(s) not filed\n", *notFiled);
  if (!p.Manifest.empty()) out += RollbackHint(p.Manifest, path::Base(p.Manifest)) + "\n";
  return out;
}

const Renderer humanIngest = HumanFor<IngestPayload>("ingest", [](Writer& w, const IngestPayload& p) -> Status {
  if (!p.Reindexed.empty() || (!p.Sidecars.empty() && !p.Executed)) {
    return Fprintf(w, "regenerated {} sidecar(s)\n", p.Sidecars.size());
  }
  if (p.Executed) return w.Write(filedText(p, std::nullopt));
  return w.Write(previewText(p));
});

// A batch that stopped part-way: what was filed, how many were not, and how
// to reverse it.
const Renderer humanIngestStopped =
    HumanFor<IngestPayload>("ingest", [](Writer& w, const IngestPayload& p) -> Status {
      return w.Write(filedText(p, p.Selected.size() - std::min(p.Selected.size(), p.Filed.size())));
    });

// How many of the documents in `toFile` filing passed over for a reason
// other than their bytes being filed already (earlier, or by a twin in the
// same batch): what is left for the person to act on. A source that is gone
// counts: nothing here says where it went.
size_t refusedCount(const ingest::Result& res, const std::set<std::string>& toFile) {
  std::set<std::string> filedSHA;
  for (const auto& p : res.Filed) filedSHA.insert(p.SourceSHA);
  return std::count_if(res.Skipped.begin(), res.Skipped.end(), [&](const ingest::Proposal& p) {
    return toFile.contains(p.Source) && !str::HasPrefix(p.SkipReason, ingest::kAlreadyFiledIdentical) &&
           !(!p.SourceSHA.empty() && filedSHA.contains(p.SourceSHA));
  });
}

// The documents of the vault whose bytes are on this machine, in scan order.
tavro::Result<std::vector<std::string>> vaultDocuments(const Context& ctx, const config::Config& cfg) {
  auto searcher = search::New(cfg);
  if (!searcher) return Fail(searcher.error());
  auto tree = searcher->Scan(ctx);
  if (!tree) return Fail(tree.error());
  std::vector<std::string> out;
  for (const auto& d : tree->Documents) {
    if (d.Evicted && !search::Materialized(d.Path)) continue;
    out.push_back(d.Path);
  }
  return out;
}

bool reindexable(const ingest::Proposal& p) {
  // A document already at its conventional path is exactly what a reindex
  // is for, so that skip does not count here.
  return !p.Skip || p.SkipReason == ingest::kAlreadyFiled;
}

Status runReindex(Runtime& rt, const config::Config& cfg, const mutationFlags& flags,
                  std::shared_ptr<IngestPayload> payload) {
  std::vector<const ingest::Proposal*> kept;
  for (const auto& p : payload->Proposals) {
    if (!reindexable(p)) continue;
    kept.push_back(&p);
    payload->Reindexed.push_back(p.Source);
  }
  if (kept.empty()) return rt.Emit(Response{"ingest", "ok", payload, {}, humanIngest, 0});

  auto a = flags.approve(rt, "ingest", payload, previewReindex);
  if (a.response) return rt.Emit(*a.response);
  // A reindex writes sidecars only, and no audit line.
  auto lock = lockVault(rt, cfg, {}, Logs::nothing);
  if (!lock) return Fail(lock.error());

  std::vector<std::string> warnings;
  for (const ingest::Proposal* p : kept) {
    sidecar::Meta m = ingest::SidecarFor(*p);
    // The document keeps the tags it has: a reindex sets none, it records them.
    m.Tags = p->TagsBefore;
    if (auto s = ingest::WriteSidecar(cfg, p->Source, m); !s) {
      warnings.push_back(fmt::format("{}: sidecar not written: {}", path::Base(p->Source), s.error()));
      continue;
    }
    payload->Sidecars.push_back(sidecar::Path(p->Source));
    if (!p->Dest.empty() && p->Dest != p->Source) {
      warnings.push_back(fmt::format(
          "{} is not at its conventional path ({}); `tavro lint --fix` or `tavro move` will re-file it",
          p->Source, p->Dest));
    }
  }
  payload->Reindexed.clear();
  for (const auto& s : payload->Sidecars) payload->Reindexed.push_back(sidecar::DocumentFor(s));
  return rt.Emit(Response{"ingest", "ok", payload, std::move(warnings), humanIngest, 0});
}

// The reviewed bytes of each --expect-sha256 path, by absolute path.
tavro::Result<std::map<std::string, std::string>> expectedDigests(const std::vector<std::string>& given) {
  std::map<std::string, std::string> out;
  for (const std::string& item : given) {
    const size_t eq = item.find('=');
    std::string digest = str::ToLower(item.substr(0, eq == std::string::npos ? 0 : eq));
    const bool hex = digest.size() == 64 &&
                     std::all_of(digest.begin(), digest.end(), [](char c) { return str::HexDigit(c) >= 0; });
    if (eq == std::string::npos || !hex || eq + 1 == item.size()) {
      return Failf("--expect-sha256 {}: write the file's SHA-256 (64 hex digits), \"=\" and its path",
                   str::Quote(item));
    }
    auto abs = path::Abs(config::ExpandHome(item.substr(eq + 1)));
    if (!abs) return Fail(abs.error());
    // Two reviews of one file that disagree: neither may stand for its bytes.
    auto [at, added] = out.emplace(path::Clean(*abs), digest);
    if (!added && at->second != digest) {
      return Failf("--expect-sha256 is given twice for {} with different digests ({} and {}); give the one you "
                   "reviewed",
                   str::Quote(at->first), at->second, digest);
    }
  }
  return out;
}

// A document whose bytes are no longer the reviewed ones is not filed: its
// proposal was made from other bytes, or none could be read (a file replaced
// by a FIFO or a folder), whatever this analysis made of it. The move engine
// then verifies the copy against the reviewed digest, so a change after this
// check is caught too. One gone from where it was reviewed whose bytes the
// vault now holds was filed meanwhile: it says where, as a copy does, rather
// than that it may have been.
Status holdToReviewed(const config::Config& cfg, std::vector<ingest::Proposal>& proposals,
                      const std::map<std::string, std::string>& expected, std::vector<std::string>& warnings) {
  std::set<std::string> matched;
  std::vector<std::pair<ingest::Proposal*, std::string>> gone;
  for (ingest::Proposal& p : proposals) {
    auto abs = path::Abs(p.Source);
    if (!abs) continue;
    const auto it = expected.find(path::Clean(*abs));
    if (it == expected.end()) continue;
    matched.insert(it->first);
    if (p.Skip && p.SkipReason == ingest::kGone) {
      gone.emplace_back(&p, it->second);
      continue;
    }
    // The analysis reads no digest of a file it leaves out unread.
    std::string now = p.SourceSHA;
    if (now.empty()) now = hash::SHA256File(p.Source).value_or("");
    if (now == it->second) continue;
    p.Skip = true;
    p.SkipReason = std::string(ingest::kChangedSince);
    warnings.push_back(fmt::format("{}: not filed: {}", path::Base(p.Source), p.SkipReason));
  }
  for (const auto& [file, digest] : expected) {
    if (!matched.contains(file)) {
      return Failf("--expect-sha256 names {}, which is not among the files to ingest", str::Quote(file));
    }
  }
  std::set<std::string> digests;
  for (const auto& [p, digest] : gone) digests.insert(digest);
  const std::map<std::string, std::string> filed = ingest::FiledDocuments(cfg, digests);
  for (auto& [p, digest] : gone) {
    const auto at = filed.find(digest);
    if (at == filed.end()) continue;
    p->Dest = at->second;
    p->SkipReason = std::string(ingest::kAlreadyFiledIdentical) + at->second;
  }
  return {};
}

// A list this long names far more files than any backlog holds; past it the
// input is no list of ours.
constexpr size_t kMostListBytes = size_t(256) << 20;

// The entries of a --files-from or --expect-sha256-from list: each ended by a
// NUL byte (the last may end with the input), so any path can be given. The
// list is read from the standard input ("-") or from the file, which may be a
// pipe (`<(find … -print0)`).
tavro::Result<std::vector<std::string>> readList(Runtime& rt, const std::string& from, std::string_view flag) {
  std::optional<fs::Fd> opened;
  if (from != "-") {
    const int fd = ::open(config::ExpandHome(from).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(Wrapf(Error::FromErrno(errno, "open", from), "--{}", flag));
    opened.emplace(fd);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      return Failf("--{} {}: a folder, not a list of entries each ended by a NUL byte", flag, str::Quote(from));
    }
  }
  FdReader file(opened ? opened->get() : -1, rt.Ctx);
  Reader& in = opened ? static_cast<Reader&>(file) : rt.In;
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    auto n = in.Read(buffer, sizeof buffer);
    if (!n) return Fail(Wrapf(n.error(), "--{} {}", flag, from == "-" ? "(standard input)" : str::Quote(from)));
    if (*n == 0) break;
    if (bytes.size() + *n > kMostListBytes) {
      return Failf("--{} {}: longer than {} MiB", flag, str::Quote(from), kMostListBytes >> 20);
    }
    bytes.append(buffer, *n);
  }
  std::vector<std::string> out;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find('\0', at);
    if (end == std::string::npos) end = bytes.size();
    if (end == at) {
      return Failf("--{} {}: entry {} is empty; end each entry with one NUL byte (find -print0 writes them so)",
                   flag, str::Quote(from), out.size() + 1);
    }
    out.emplace_back(bytes, at, end - at);
    at = end + 1;
  }
  return out;
}

Status runIngest(Runtime& rt, const ingestOptions& o, const std::vector<std::string>& named) {
  if (o.filesFrom == "-" && o.expectFrom == "-") {
    return Fail(Error("--files-from and --expect-sha256-from cannot both read the standard input"));
  }
  // The listed entries count as given after those on the command line.
  std::vector<std::string> args = named;
  if (!o.filesFrom.empty()) {
    auto listed = readList(rt, o.filesFrom, "files-from");
    if (!listed) return Fail(listed.error());
    args.insert(args.end(), std::make_move_iterator(listed->begin()), std::make_move_iterator(listed->end()));
  }
  std::vector<std::string> expectSHA = o.expectSHA;
  if (!o.expectFrom.empty()) {
    auto listed = readList(rt, o.expectFrom, "expect-sha256-from");
    if (!listed) return Fail(listed.error());
    expectSHA.insert(expectSHA.end(), std::make_move_iterator(listed->begin()),
                     std::make_move_iterator(listed->end()));
  }

  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  auto pipeline = ingest::New(*cfg);
  if (!pipeline) return Fail(pipeline.error());
  if (auto log = rt.Audit()) pipeline->Audit = std::move(*log);

  // A year beyond int would wrap into a plausible one; refuse it as typed.
  if (o.setYear < INT_MIN || o.setYear > INT_MAX) {
    return Failf("--set-year {} is not a four-digit year", o.setYear);
  }
  ingest::Overrides ov{o.setDoctype, o.setOwners, o.setIdentifier, static_cast<int>(o.setYear)};
  if (o.reindex && !ov.Empty()) {
    return Fail(Error(
        "--set-* cannot be combined with --reindex: reindex rewrites the sidecar of a document that is "
        "already filed and never moves it, so a stated doctype would leave it at the wrong path. Use "
        "`tavro move` to re-file a filed document"));
  }

  auto expected = expectedDigests(expectSHA);
  if (!expected) return Fail(expected.error());
  if (o.reindex && !expected->empty()) {
    return Fail(Error("--expect-sha256 cannot be combined with --reindex: reindex never moves a document"));
  }

  std::vector<std::string> paths = args;
  if (o.reindex && paths.empty()) {
    auto docs = vaultDocuments(rt.Ctx, **cfg);
    if (!docs) return Fail(docs.error());
    paths = std::move(*docs);
    if (paths.empty()) {
      return rt.Emit(Response{"ingest", "ok", std::make_shared<IngestPayload>(), {}, humanIngest, 0});
    }
  }
  if (paths.empty()) return Fail(Error("nothing to ingest: name one or more files or directories"));
  // Reindexing writes a sidecar beside each document: only documents in the
  // vault have one.
  if (o.reindex) {
    const std::string root = path::Clean((*cfg)->VaultRoot);
    for (const auto& given : args) {
      auto abs = path::Abs(config::ExpandHome(given));
      if (abs && (*abs == root || fs::ResolvesInside(root, *abs))) continue;
      return Failf(
          "--reindex {}: not inside the vault ({}); reindex rewrites the sidecars of documents already filed "
          "there and writes nothing elsewhere. File it first with `tavro ingest {}`",
          given, root, str::ShellQuote(given));
    }
  }

  // A filing killed after its moves is finished before anything is analysed:
  // its documents are no longer in the inbox to be proposed again.
  if (!o.mutation.proposeOnly) {
    if (auto s = finishPending(rt, **cfg); !s) return s;
  }

  // A --select run names the files proposed earlier: one gone since is left
  // out with its reason, never a reason to file none of the others. Any
  // other run was given a path now, and one that is not there is a mistake.
  pipeline->NamedMayBeGone = !o.mutation.proposeOnly && !o.reindex && !o.select.empty();
  pipeline->FindFiledCopies = !o.reindex;
  pipeline->OCRPages = o.ocrPages;
  rt.Printf("analysing {} path(s)…\n", paths.size());
  auto proposals = pipeline->AnalyzeWith(rt.Ctx, paths, ov);
  if (!proposals) return Fail(proposals.error());
  for (std::string& notice : pipeline->Notices()) rt.Carry(std::move(notice));

  auto payload = std::make_shared<IngestPayload>();
  payload->Proposals = std::move(*proposals);
  payload->Given = args;
  std::vector<std::string> changed;
  if (auto s = holdToReviewed(**cfg, payload->Proposals, *expected, changed); !s) return s;
  payload->Guidance = guidanceFor(payload->Proposals);
  std::vector<std::string> teach = teachHint(o.setDoctype, payload->Proposals);
  teach.insert(teach.begin(), changed.begin(), changed.end());

  if (o.reindex) return runReindex(rt, **cfg, o.mutation, payload);

  if (o.mutation.proposeOnly) return rt.Emit(Response{"ingest", "proposed", payload, teach, previewIngest, 0});

  const int n = static_cast<int>(payload->Proposals.size());
  const auto fileable = std::count_if(payload->Proposals.begin(), payload->Proposals.end(), ingest::WouldFile);
  tavro::Result<std::vector<int>> chosen;
  if (!o.select.empty()) {
    chosen = ingest::ParseSelection(o.select, n);
  } else if (o.mutation.yes) {
    chosen = ingest::ParseSelection("all", n);
  } else if (n > 0 && fileable == 0) {
    // Asking which to file, or advising a run that files them, would lead
    // nowhere: each proposal already says why it is left out.
    std::vector<std::string> warnings = {"nothing to file: every proposal is left out, each for the reason it gives"};
    warnings.insert(warnings.end(), teach.begin(), teach.end());
    return rt.Emit(Response{"ingest", "proposed", payload, std::move(warnings), previewIngest, 0});
  } else if (rt.JSON || !rt.Interactive()) {
    std::vector<std::string> warnings = {
        "nothing was changed: re-run with --select all (or a subset like 1,3-5), or --yes"};
    warnings.insert(warnings.end(), teach.begin(), teach.end());
    return rt.Emit(Response{"ingest", "confirmation_required", payload, std::move(warnings), previewIngest, 3});
  } else {
    std::string shown = previewText(*payload);
    std::string question = fmt::format("\nFile which of the {} proposals? [all/none/1,3-5] ", n);
    if (const auto left = n - fileable; left > 0) {
      shown += fmt::format("\n{} of the {} proposals cannot be filed:\n", left, n);
      for (const auto& p : payload->Proposals) {
        if (ingest::WouldFile(p)) continue;
        shown += fmt::format("  {}. {}: {}\n", p.Index, str::OneLine(path::Base(p.Source)), str::OneLine(p.SkipReason));
      }
      question = fmt::format("\nFile which of the {} proposals that can be filed ({} left out)? [all/none/1,3-5] ",
                             fileable, left);
    }
    if (auto s = rt.Out.Write(shown); !s) return s;
    auto answer = rt.Prompt(question);
    if (!answer) return Fail(answer.error());
    chosen = ingest::ParseSelection(*answer, n);
  }
  if (!chosen) return Fail(chosen.error());
  payload->Selected = *chosen;

  if (payload->Selected.empty()) {
    return rt.Emit(Response{"ingest", "proposed", payload, teach, humanIngest, 0});
  }

  std::vector<ingest::Proposal> approved = ingest::Select(payload->Proposals, payload->Selected);
  // The lock (and the staging folder it lives in) only for a batch that can
  // change something: one that files nothing leaves the vault as it was. A
  // copy is filed after all when its twin has gone or changed, which another
  // change may be doing now: that is judged under the lock.
  const auto mayFile = [](const ingest::Proposal& p) {
    return ingest::WouldFile(p) ||
           (p.Skip && !p.Dest.empty() && (str::HasPrefix(p.SkipReason, ingest::kAlreadyFiledIdentical) ||
                                          str::HasPrefix(p.SkipReason, ingest::kSameAsInBatch)));
  };
  std::optional<move::VaultLock> lock;
  if (std::any_of(approved.begin(), approved.end(), mayFile)) {
    // A filing across the edge that cannot be recorded is refused before the
    // vault's lock makes anything in it (a copy filed after all, its twin
    // gone meanwhile, is refused as the manifest is written).
    std::vector<move::Row> rows;
    for (const auto& p : approved) {
      if (ingest::WouldFile(p)) rows.push_back({p.Dest, p.Source, ""});
    }
    if (auto s = move::New(**cfg).CanCross(rows); !s) return Fail(s.error());
    auto held = lockVault(rt, **cfg);
    if (!held) return Fail(held.error());
    lock.emplace(std::move(*held));
    if (pipeline->Engine) pipeline->Engine->Held = &*lock;
  }
  // A name held at analysis only by a proposal left out is free again; the
  // proposals show the names they are filed under.
  pipeline->Reclaim(approved);
  for (const auto& p : approved) {
    const auto at = static_cast<size_t>(p.Index);
    if (at < 1 || at > payload->Proposals.size()) continue;
    ingest::Proposal& shown = payload->Proposals[at - 1];
    if (shown.Source != p.Source) continue;
    shown.Dest = p.Dest;
    shown.Why.Destination = p.Why.Destination;
    shown.Skip = p.Skip;
    shown.SkipReason = p.SkipReason;
  }
  // What was asked to be filed: a selected file that is gone, or that is
  // not the one reviewed any more, was asked too.
  std::set<std::string> toFile;
  for (const auto& p : approved) {
    if (ingest::WouldFile(p) || p.SkipReason == ingest::kGone || p.SkipReason == ingest::kChangedSince) {
      toFile.insert(p.Source);
    }
  }
  auto out = pipeline->Execute(rt.Ctx, std::move(approved));
  const auto& res = out.Result;
  // Nothing was touched: the failure is the whole answer.
  if (out.Err && res.Filed.empty() && res.ManifestPath().empty()) return Fail(*out.Err);
  payload->Executed = !res.Filed.empty();
  payload->Manifest = res.ManifestPath();
  payload->Sidecars = res.Sidecars;
  for (const auto& p : res.Filed) payload->Filed.push_back(moveRecord{p.Source, p.Dest});
  // What filing found (a destination taken, a twin already filed, a batch
  // stopped) shows on the proposal itself, and its guidance follows.
  for (const auto& skipped : res.Skipped) {
    const auto at = static_cast<size_t>(skipped.Index);
    if (at < 1 || at > payload->Proposals.size()) continue;
    ingest::Proposal& shown = payload->Proposals[at - 1];
    if (shown.Source != skipped.Source || shown.Skip) continue;
    shown.Skip = true;
    shown.SkipReason = skipped.SkipReason;
  }
  payload->Guidance = guidanceFor(payload->Proposals);

  std::vector<std::string> warnings = res.Warnings;
  if (out.Err) {
    // Why, for a program that must tell a stop it was asked for (a signal,
    // a deadline) from a failure; the message is the sentence.
    payload->Stopped = out.Err->Is(ErrCanceled)           ? "canceled"
                       : out.Err->Is(ErrDeadlineExceeded) ? "deadline_exceeded"
                                                          : "failed";
    warnings.insert(warnings.end(), teach.begin(), teach.end());
    Response r{"ingest", "error", payload, std::move(warnings), humanIngestStopped, 1};
    r.Failure = *out.Err;
    return rt.Emit(r);
  }
  if (res.Filed.empty()) {
    warnings.push_back("nothing was filed: every selected proposal was skipped, each for the reason it gives");
  }
  warnings.insert(warnings.end(), teach.begin(), teach.end());
  // A document that was to be filed and was not is a failure a script must
  // see, unless its bytes are already in the vault.
  // Like a failing doctor report, its payload is the answer: each document
  // with why it was not filed.
  if (refusedCount(res, toFile) > 0) {
    return rt.Emit(Response{"ingest", "error", payload, std::move(warnings), humanIngestStopped, 1});
  }
  return rt.Emit(Response{"ingest", "ok", payload, std::move(warnings), humanIngest, 0});
}

}  // namespace

std::unique_ptr<Command> newIngestCommand(Runtime& rt) {
  auto o = std::make_shared<ingestOptions>();
  auto cmd = std::make_unique<Command>(
      "ingest [path]...", "Propose a home for loose files, then file them on approval",
      "ingest reads each file (a scan by OCR), works out what it is, whose it is and\n"
      "its dates, and proposes a conventional name and folder for it in a numbered\n"
      "list. The proposals you approve are filed together as one batch, which one\n"
      "`tavro rollback` line undoes.\n"
      "\n"
      "At the prompt answer `all`, `none`, or a subset such as `1,3-5`; the prompt\n"
      "needs a terminal, so elsewhere give the same answer with --select.\n"
      "--reindex regenerates the sidecars of documents already filed in the vault\n"
      "instead of filing new ones; it never moves a document.\n"
      "\n"
      "When a document comes back unclassified -- the honest answer when no tier can\n"
      "tell what it is -- say what it is yourself: --set-doctype files every path in\n"
      "the invocation as that doctype, and --set-owner/--set-identifier/--set-year\n"
      "replace the matching inference. The category always comes from the vault's\n"
      "doctype catalog, never from a flag, and the sidecar records the classification\n"
      "as `human` so a decision you made is never filed away as one a model made.");
  cmd->args = ArgRule::Any();
  o->mutation.Register(*cmd);
  auto& f = cmd->Flags();
  f.String(&o->select, "select", "", "which proposals to file: all, none, or a subset like 1,3-5");
  f.Bool(&o->reindex, "reindex", false, "regenerate sidecars for documents already in the vault");
  f.String(&o->setDoctype, "set-doctype", "",
           "file every named path as this doctype instead of classifying it (must exist in the vault's catalog)");
  f.StringList(&o->setOwners, "set-owner",
               "owner for every named path, by display name or tag; repeat the flag for several owners");
  f.String(&o->setIdentifier, "set-identifier", "", "identifier for every named path, instead of inferring one");
  f.Int(&o->setYear, "set-year", 0, "four-digit year for every named path, instead of inferring one");
  f.StringList(&o->expectSHA, "expect-sha256",
               "DIGEST=PATH: file PATH only while its SHA-256 is still DIGEST (the bytes you reviewed); repeat per "
               "file (one digest each)");
  f.String(&o->filesFrom, "files-from", "",
           "read more paths to ingest from this file (- for standard input), each ended by a NUL byte as find "
           "-print0 writes them");
  f.String(&o->expectFrom, "expect-sha256-from", "",
           "read more DIGEST=PATH entries, as --expect-sha256 takes them, from this file (- for standard input), "
           "each ended by a NUL byte");
  f.Bool(&o->ocrPages, "ocr-pages", false,
         "with --json, each proposal read by OCR carries ocr_pages: for each page, the readings tried, what each "
         "was worth in words the engine is sure of, the turn kept, the passes and seconds it took");
  cmd->run = [&rt, o](Command&, const std::vector<std::string>& args) { return runIngest(rt, *o, args); };
  return cmd;
}

}  // namespace tavro::cli
