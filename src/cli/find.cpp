#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>

#include "base/clock.hpp"
#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/pool.hpp"
#include "base/strings.hpp"
#include "cli/commands.hpp"
#include "vaultkit/search/search.hpp"

namespace tavro::cli {

namespace {

struct findOptions {
  std::string person, company, area, doctype, period;
  std::vector<std::string> tags;
  bool active = false;
  int64_t limit = 0;
};

// The query exactly as received on the command line.
struct FindQuery {
  std::string Text, Person, Company, Area, DocType;
  std::vector<std::string> Tags;
  bool Active = false;
  std::string Period;

  void WriteJSON(json::Writer& w) const {
    w.BeginObject();
    if (!Text.empty()) w.Key("text").String(Text);
    if (!Person.empty()) w.Key("person").String(Person);
    if (!Company.empty()) w.Key("company").String(Company);
    if (!Area.empty()) w.Key("area").String(Area);
    if (!DocType.empty()) w.Key("doctype").String(DocType);
    if (!Tags.empty()) w.Key("tags").Strings(Tags);
    if (Active) w.Key("active").Bool(true);
    if (!Period.empty()) w.Key("period").String(Period);
    w.EndObject();
  }
};

struct FindResult {
  std::string Path, RelPath, Name, Category, DocType;
  std::vector<std::string> Owners;
  std::string Identifier;
  int64_t Year = 0;
  std::string Modifier;
  std::vector<std::string> Tags;
  bool Parsed = false, HasSidecar = false, Evicted = false;
  int64_t Size = 0;
  std::string ModTime;  // left out when empty
  std::string ConflictOf;  // conflict_copy_of: the file a sync tool's conflict copy copies; left out when empty
  bool Gated = false;      // gated: resolve --for-send asks for confirmation first
  std::string GateReason;  // gate_reason: why; left out when empty

  void WriteJSON(json::Writer& w) const {
    w.BeginObject();
    w.Key("path").String(Path);
    w.Key("rel_path").String(RelPath);
    w.Key("name").String(Name);
    w.Key("category").String(Category);
    w.Key("doctype").String(DocType);
    if (!Owners.empty()) w.Key("owners").Strings(Owners);
    if (!Identifier.empty()) w.Key("identifier").String(Identifier);
    if (Year != 0) w.Key("year").Int(Year);
    if (!Modifier.empty()) w.Key("modifier").String(Modifier);
    w.Key("tags").Strings(Tags);
    w.Key("parsed").Bool(Parsed);
    w.Key("has_sidecar").Bool(HasSidecar);
    w.Key("evicted").Bool(Evicted);
    w.Key("size").Int(Size);
    if (!ModTime.empty()) w.Key("mod_time").String(ModTime);
    if (!ConflictOf.empty()) w.Key("conflict_copy_of").String(ConflictOf);
    w.Key("gated").Bool(Gated);
    if (!GateReason.empty()) w.Key("gate_reason").String(GateReason);
    w.EndObject();
  }
};

// The texts of the matches, kept in an unlinked temporary file rather than
// in memory: with a large vault matched they would outgrow everything else
// the command holds. Each text is kept under its document's RelPath, which
// orders the results as the scan does (it is unique: Paths are, and RelPath
// is their lexical form below one root).
class ResultSpool {
 public:
  struct Entry {
    std::string_view key;  // into keys_: stable, as blocks never move
    uint64_t offset = 0;
    uint64_t size = 0;
    bool pending = false;  // its text may still be replaced
  };

  Status Open() {
    const char* tmp = std::getenv("TMPDIR");
    std::vector<std::string> dirs;
    if (tmp && *tmp) dirs.emplace_back(tmp);
    dirs.emplace_back("/tmp");
    Error last = Errorf("no temporary folder");
    for (const auto& dir : dirs) {
      fd_ = fs::Fd(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
      if (fd_.valid()) return {};
      // File systems without unnamed temporary files: a named one, unlinked at once.
      std::string name = path::Join(dir, "tavro-find-XXXXXX");
      fd_ = fs::Fd(::mkostemp(name.data(), O_CLOEXEC));
      if (fd_.valid()) {
        ::unlink(name.c_str());
        return {};
      }
      last = Error::FromErrno(errno, "open", name);
    }
    return Fail(last);
  }

  // Whether a match under `key` could still be shown with at most `limit`
  // kept (0: no limit): it must then be rendered and added.
  bool Wanted(std::string_view key, size_t limit) const {
    std::lock_guard lock(mu_);
    return wanted(key, limit);
  }

  // Keeps `text` under `key`; with a limit, only the `limit` smallest keys
  // stay (the text of one pushed out is left unused in the file).
  Status Add(std::string_view key, std::string_view text, size_t limit, bool pending) {
    std::lock_guard lock(mu_);
    if (!wanted(key, limit)) return {};
    Entry e{keep(key), written_ + buf_.size(), text.size(), pending};
    buf_ += text;
    if (buf_.size() >= kFlushAt) {
      if (auto s = flush(); !s) return s;
    }
    entries_.push_back(e);
    if (limit > 0) {
      std::push_heap(entries_.begin(), entries_.end(), byKey);
      if (entries_.size() > limit) {
        std::pop_heap(entries_.begin(), entries_.end(), byKey);
        entries_.pop_back();
      }
    }
    return {};
  }

  // Ends the writing; the entries in result order.
  Status Finish() {
    if (auto s = flush(); !s) return s;
    std::string().swap(buf_);
    std::sort(entries_.begin(), entries_.end(), byKey);
    return {};
  }

  size_t Size() const { return entries_.size(); }

  // After Finish: the keys whose texts may still be replaced.
  std::vector<std::string_view> Pending() const {
    std::vector<std::string_view> out;
    for (const auto& e : entries_) {
      if (e.pending) out.push_back(e.key);
    }
    return out;
  }

  // After Finish: gives the entry under `key` the text `text`.
  Status Replace(std::string_view key, std::string_view text) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const Entry& e, std::string_view k) { return e.key < k; });
    if (it == entries_.end() || it->key != key) return {};
    it->offset = written_ + buf_.size();
    it->size = text.size();
    buf_ += text;
    return flush();
  }

  // Writes every text in result order to `out`, each after `sep` (the
  // first after `firstSep`), gathered in `pending` into pieces of some size;
  // what is left in `pending` is the caller's to finish and write.
  Status WriteTo(Writer& out, std::string& pending, std::string_view firstSep, std::string_view sep) const {
    constexpr size_t kWriteChunk = 1 << 16;
    std::string text;
    bool first = true;
    for (const auto& e : entries_) {
      text.resize(e.size);
      size_t got = 0;
      while (got < e.size) {
        ssize_t n = ::pread(fd_.get(), text.data() + got, e.size - got, static_cast<off_t>(e.offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(Error::FromErrno(n < 0 ? errno : EIO, "read", "find results"));
        got += static_cast<size_t>(n);
      }
      pending += first ? firstSep : sep;
      first = false;
      pending += text;
      if (pending.size() < kWriteChunk) continue;
      if (auto s = out.Write(pending); !s) return s;
      pending.clear();
    }
    return {};
  }

 private:
  static constexpr size_t kFlushAt = 1 << 20;
  static constexpr size_t kBlock = 1 << 20;

  static bool byKey(const Entry& a, const Entry& b) { return a.key < b.key; }

  bool wanted(std::string_view key, size_t limit) const {
    return limit == 0 || entries_.size() < limit || key < entries_.front().key;
  }

  std::string_view keep(std::string_view key) {
    if (blocks_.empty() || blockUsed_ + key.size() > blockSize_) {
      blockSize_ = std::max(kBlock, key.size());
      blocks_.push_back(std::make_unique<char[]>(blockSize_));
      blockUsed_ = 0;
    }
    char* at = blocks_.back().get() + blockUsed_;
    std::copy(key.begin(), key.end(), at);
    blockUsed_ += key.size();
    return {at, key.size()};
  }

  Status flush() {
    size_t done = 0;
    while (done < buf_.size()) {
      ssize_t n = ::pwrite(fd_.get(), buf_.data() + done, buf_.size() - done,
                           static_cast<off_t>(written_ + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Fail(Error::FromErrno(errno, "write", "find results"));
      done += static_cast<size_t>(n);
    }
    written_ += buf_.size();
    buf_.clear();
    return {};
  }

  mutable std::mutex mu_;
  fs::Fd fd_;
  std::string buf_;       // texts not yet in the file
  uint64_t written_ = 0;  // bytes in the file
  std::vector<Entry> entries_;  // a max-heap on key while a limit applies
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t blockSize_ = 0, blockUsed_ = 0;
};

struct FindPayload final : Payload {
  std::string VaultRoot;
  FindQuery Query;
  int64_t Count = 0;
  bool Truncated = false;
  // The results' texts: their JSON elements with --json, else their human lines.
  std::shared_ptr<const ResultSpool> Results;

  void WriteJSON(json::Writer& w) const override {
    w.BeginObject();
    w.Key("vault_root").String(VaultRoot);
    w.Key("query");
    Query.WriteJSON(w);
    w.Key("count").Int(Count);
    w.Key("truncated").Bool(Truncated);
    w.EndObject();
  }
  std::string_view StreamedKey() const override { return "results"; }
  Status StreamJSON(Writer& out) const override {
    if (Results->Size() == 0) return out.Write("[]");
    std::string chunk = "[";
    if (auto s = Results->WriteTo(out, chunk, "\n    ", ",\n    "); !s) return s;
    chunk += "\n  ]";
    return out.Write(chunk);
  }
  std::string TypeName() const override { return "cli.FindPayload"; }
};

constexpr std::string_view kNoXattrWarning =
    "this filesystem does not support extended attributes: the tags are those recorded in the documents' sidecars";

FindResult toFindResult(const search::Document& d) {
  FindResult r;
  r.DocType = d.DocType();
  r.Owners = d.Owners();
  r.Year = d.Year();
  r.Path = d.Path;
  r.RelPath = d.RelPath;
  r.Name = d.Name;
  r.Category = d.Category;
  r.Identifier = d.Doc.Identifier;
  r.Modifier = d.Doc.Modifier;
  r.Tags = d.Tags;
  r.Parsed = d.Parsed;
  r.HasSidecar = d.HasSidecar;
  r.Evicted = d.Evicted;
  r.Size = d.Size;
  if (d.ModTime) r.ModTime = clock::RFC3339UTC(std::chrono::floor<std::chrono::seconds>(*d.ModTime));
  if (d.Conflict) r.ConflictOf = path::Join(path::Dir(d.RelPath), d.Conflict->Original);
  return r;
}

// One result as an element of the envelope's "results" list, indented as it
// stands there.
std::string jsonElement(const FindResult& r) {
  json::Writer w;
  r.WriteJSON(w);
  return json::Indent(w.str(), "    ", "  ");
}

// One result as humanFind prints it.
std::string humanLines(const FindResult& r) {
  std::string text = str::OneLine(r.RelPath) + "\n";
  std::vector<std::string> parts{r.DocType};
  if (!r.Owners.empty()) parts.push_back(str::Join(r.Owners, "+"));
  if (r.Year > 0) parts.push_back(std::to_string(r.Year));
  if (!r.Tags.empty()) parts.push_back("tags: " + str::Join(r.Tags, ", "));
  if (r.Evicted) parts.emplace_back("iCloud placeholder (not downloaded)");
  if (!r.ConflictOf.empty()) parts.push_back("a sync tool's conflict copy of " + str::OneLine(r.ConflictOf));
  if (r.Gated) parts.push_back("gated for send: " + str::OneLine(r.GateReason));
  text += "    " + str::Join(parts, "  |  ") + "\n";
  return text;
}

const Renderer humanFind = HumanFor<FindPayload>("find", [](Writer& w, const FindPayload& p) -> Status {
  if (p.Count == 0 && p.Results->Size() == 0) return w.Write("no documents matched\n");
  std::string text;
  if (auto s = p.Results->WriteTo(w, text, "", ""); !s) return s;
  if (p.Truncated) {
    text += fmt::format("\n{} shown of {} matches (--limit)\n", p.Results->Size(), p.Count);
  } else {
    text += fmt::format("\n{} document(s)\n", p.Count);
  }
  return w.Write(text);
});

// Settles the pending results of `spool` once the vault is read: a result
// whose bytes are filed elsewhere as confidential is rendered again, gated.
Status gateByBytes(const Context& ctx, const search::Searcher& searcher, search::Gate& gate, const search::Tree& tree,
                   ResultSpool& spool,
                   const std::function<std::string(const search::Document&, const search::Gate::Verdict&)>& render) {
  const std::vector<std::string_view> pending = spool.Pending();
  if (pending.empty()) return {};
  gate.ObserveTree(tree);
  gate.Prepare(ctx);
  const std::string root = searcher.Roots().front();
  std::mutex mu;
  std::vector<std::pair<std::string_view, search::Gate::Verdict>> gated;
  pool::ForEach(pending.size(), pool::DefaultWorkers(), [&](size_t, size_t i) {
    if (ctx.Done()) return;
    search::Gate::Verdict v = gate.Bytes(path::Join(root, pending[i]));
    if (!v.Gated) return;
    std::lock_guard lock(mu);
    gated.emplace_back(pending[i], std::move(v));
  });
  if (auto s = ctx.Err(); !s) return s;
  for (const auto& [key, v] : gated) {
    auto d = searcher.Load(path::Join(root, key));
    if (!d) continue;  // gone since: its text stands as it was read
    if (auto s = spool.Replace(key, render(*d, v)); !s) return s;
  }
  return {};
}

Status runFind(Runtime& rt, const findOptions& o, const std::vector<std::string>& args) {
  std::string text(str::TrimSpace(str::Join(args, " ")));
  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  auto searcher = search::New(**cfg);
  if (!searcher) return Fail(searcher.error());
  searcher->Spotlight = search::NewMDFind();

  search::Query q{.Text = text,
                  .Person = o.person,
                  .Company = o.company,
                  .Area = o.area,
                  .DocType = o.doctype,
                  .Tags = o.tags,
                  .Active = o.active,
                  .Period = o.period};
  auto spool = std::make_shared<ResultSpool>();
  if (auto s = spool->Open(); !s) return Fail(s.error());
  // Matches are counted and rendered as the scan meets them, on its
  // workers; none is held. With a limit, only a match that would still be
  // shown is rendered.
  const size_t limit = o.limit > 0 ? static_cast<size_t>(o.limit) : 0;
  const bool asJSON = rt.JSON;
  std::atomic<int64_t> count = 0;
  std::atomic<bool> noXattr = false;
  std::mutex failMu;
  std::optional<Error> failed;
  // Each result says what the confidential gate of resolve --for-send says
  // of it: what its own records say as the scan meets it, and once the
  // whole vault is read, whether its bytes are filed elsewhere as
  // confidential.
  search::Gate gate(**cfg, searcher->ReadTags);
  auto render = [&](const search::Document& d, const search::Gate::Verdict& v) {
    FindResult r = toFindResult(d);
    r.Gated = v.Gated;
    r.GateReason = v.Reason;
    return asJSON ? jsonElement(r) : humanLines(r);
  };
  auto found = searcher->Find(
      rt.Ctx, q,
      [&](const search::Document& d) {
        ++count;
        if (d.TagsUnsupported) noXattr = true;
        if (!spool->Wanted(d.RelPath, limit)) return;
        const search::Gate::Verdict v = gate.Local(d);
        auto s = spool->Add(d.RelPath, render(d, v), limit, gate.Required() && !v.Gated);
        if (!s) {
          std::lock_guard lock(failMu);
          if (!failed) failed = s.error();
        }
      },
      [&](const search::Document& d) { gate.Observe(d); });
  if (!found) return Fail(found.error());
  if (failed) return Fail(*failed);
  if (auto s = spool->Finish(); !s) return Fail(s.error());
  if (auto s = gateByBytes(rt.Ctx, *searcher, gate, *found, *spool, render); !s) return Fail(s.error());

  auto payload = std::make_shared<FindPayload>();
  payload->VaultRoot = (*cfg)->VaultRoot;
  payload->Query = FindQuery{text, o.person, o.company, o.area, o.doctype, o.tags, o.active, o.period};
  payload->Count = count;
  payload->Truncated = limit > 0 && static_cast<size_t>(payload->Count) > limit;
  payload->Results = std::move(spool);
  std::vector<std::string> warnings;
  if (noXattr) warnings.emplace_back(kNoXattrWarning);
  return rt.Emit(Response{"find", "ok", std::move(payload), std::move(warnings), humanFind, 0});
}

}  // namespace

std::unique_ptr<Command> newFindCommand(Runtime& rt) {
  auto o = std::make_shared<findOptions>();
  auto cmd = std::make_unique<Command>(
      "find [query]", "Query the vault (read-only)",
      "find is the read-only query command. Filters combine with AND; a bare\n"
      "positional query is matched against the filename, path, sidecar text and\n"
      "extracted fields.");
  cmd->args = ArgRule::Any();
  auto& f = cmd->Flags();
  f.String(&o->person, "person", "", "person display name or tag");
  f.String(&o->company, "company", "", "company tag from the vocabulary");
  f.String(&o->area, "area", "", "area tag from the vocabulary");
  f.String(&o->doctype, "doctype", "", "catalog doctype name");
  f.CommaList(&o->tags, "tag", "Finder tag that must be present (repeatable)");
  f.Bool(&o->active, "active", false, "only documents tagged active");
  f.String(&o->period, "period", "", "calendar or fiscal period, e.g. 2026, FY2026, FY2026Q3");
  f.Int(&o->limit, "limit", 0, "stop after this many results (0 means no limit)");
  cmd->run = [&rt, o](Command&, const std::vector<std::string>& args) { return runFind(rt, *o, args); };
  return cmd;
}

}  // namespace tavro::cli
