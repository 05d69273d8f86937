#include "vaultkit/search/search.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <unordered_set>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/pool.hpp"
#include "base/strings.hpp"
#include "vaultkit/move/move.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro::search {

namespace {

// The names below the vault root that are the system's own bookkeeping.
constexpr std::string_view kManifestsName = "manifests";
constexpr std::string_view kStagingName = "_To-Delete-After-Verification";
// Documents built per worker task: enough to outweigh the hand-over, few
// enough that the last tasks of a scan are spread over the workers.
constexpr size_t kBatch = 32;

std::string JoinName(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string Lower(std::string_view s) { return str::ToLower(s); }

clock::TimePoint ModTimeOf(const struct stat& st) {
  auto d = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  return clock::TimePoint(std::chrono::duration_cast<clock::TimePoint::duration>(d));
}

// One folder's listing: the names and their types from the directory
// entries (DT_UNKNOWN where the file system does not say).
struct Listing {
  std::vector<std::pair<std::string, unsigned char>> names;
  int readErr = 0;
};

// Lists the folder open at `fd` without disturbing `fd` itself; false with
// `err` set when it cannot be read at all. Stops early when the context ends.
bool ListDir(const Context& ctx, int fd, Listing& out, int& err) {
  int dupFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (dupFd < 0) {
    err = errno;
    return false;
  }
  DIR* dir = ::fdopendir(dupFd);
  if (!dir) {
    err = errno;
    ::close(dupFd);
    return false;
  }
  for (;;) {
    if (ctx.Done()) break;
    errno = 0;
    dirent* de = ::readdir(dir);
    if (!de) {
      out.readErr = errno;
      break;
    }
    std::string_view n = de->d_name;
    if (n == "." || n == "..") continue;
    out.names.emplace_back(std::string(n), de->d_type);
  }
  ::closedir(dir);
  return true;
}

// Whether `haystack` holds `needle` (folded by str::AsciiFold), both read
// alike: "lodz" finds "Łódź", "wyciąg" finds "Wyciag".
bool ContainsFolded(std::string_view haystack, std::string_view needle) {
  return str::AsciiFold(haystack).find(needle) != std::string::npos;
}

}  // namespace

// ---- Document ----

std::string Document::DocType() const {
  if (Parsed && !Doc.DocType.empty()) return Doc.DocType;
  if (Meta) return config::Slug(Meta->DocType);
  return {};
}

std::vector<std::string> Document::Owners() const {
  if (Parsed && !Doc.Owners.empty()) return Doc.Owners;
  if (Meta) return Meta->Owners;
  return {};
}

int64_t Document::Year() const {
  if (Parsed && Doc.Year != 0) return Doc.Year;
  if (Meta) return Meta->Year;
  return 0;
}

bool Document::HasTag(std::string_view tag) const {
  std::string t = Lower(str::TrimSpace(tag));
  return std::find(Tags.begin(), Tags.end(), t) != Tags.end();
}

tags::Held Document::HeldTags() const {
  return tags::Combine(FileTags, Meta ? Meta->Tags : std::nullopt, TagsUnsupported);
}

bool Query::Empty() const {
  return Text.empty() && Person.empty() && Company.empty() && Area.empty() && DocType.empty() &&
         Period.empty() && Tags.empty() && !Active;
}

// ---- Searcher ----

Result<Searcher> New(const config::Config& cfg) {
  auto conv = conventions::New(cfg);
  if (!conv) return Fail(conv.error());
  auto catalog = doctypes::Resolve(cfg);
  if (!catalog) return Fail(catalog.error());
  auto cal = fycal::New(cfg.FiscalYear.StartMonth, cfg.FiscalYear.LabelFormat);
  Searcher s(cfg, std::move(*conv), std::move(*catalog), std::move(cal));
  // One store for the whole scan rather than a new backend per document.
  s.ReadTags = [store = tags::Store()](const std::string& p) { return store.Read(p); };
  return s;
}

Searcher::Searcher(const config::Config& cfg, conventions::Conventions conv,
                   doctypes::Catalog catalog, fycal::Calendar cal)
    : cfg_(&cfg),
      conv_(std::move(conv)),
      catalog_(std::move(catalog)),
      cal_(std::move(cal)),
      root_(path::Clean(cfg.VaultRoot)) {
  for (const auto& [name, cat] : cfg.Structure) {
    categories_.push_back({path::Join(root_, cat.Path), name});
  }
  std::stable_sort(categories_.begin(), categories_.end(),
                   [](const CategoryFolder& a, const CategoryFolder& b) {
                     if (a.folder.size() != b.folder.size()) return a.folder.size() > b.folder.size();
                     return a.name < b.name;
                   });
}

std::vector<std::string> Searcher::Roots() const { return {root_}; }

std::string Searcher::categoryOf(std::string_view p) const {
  for (const auto& c : categories_) {
    if (p == c.folder) return c.name;
    if (p.size() > c.folder.size() && p.substr(0, c.folder.size()) == c.folder &&
        (p[c.folder.size()] == '/' || c.folder == "/")) {
      return c.name;
    }
  }
  return {};
}

std::string Searcher::rel(std::string_view p) const {
  auto r = path::Rel(root_, p);
  if (!r) return std::string(p);
  return *r;
}

Document Searcher::hydrate(const std::string& p, int64_t size,
                           std::optional<clock::TimePoint> modTime, bool placeholderListed) const {
  Document d;
  d.Path = p;
  d.RelPath = rel(p);
  d.Name = path::Base(p);
  d.Category = categoryOf(p);
  d.SidecarPath = sidecar::Path(p);
  d.Size = size;
  d.ModTime = modTime;
  // A sync tool's conflict copy is read by the name it copies: its suffix
  // is no part of the document's facts.
  d.Conflict = conventions::ConflictOf(d.Name);
  if (auto doc = conv_.Parse(d.Conflict ? d.Conflict->Original : d.Name)) {
    d.Doc = std::move(*doc);
    d.Parsed = true;
    if (auto cat = catalog_.CategoryOf(d.Doc.DocType)) d.Doc.Category = *cat;
  }
  if (ReadTags) {
    auto t = ReadTags(p);
    if (t) {
      d.Tags = tags::Normalize(*t);
    } else if (t.error().Is(tags::ErrXattrUnsupported)) {
      d.TagsUnsupported = true;
    }
  }
  // Probed only when listed; the probe still decides, since it follows links.
  if (placeholderListed && IsEvicted(p)) d.Evicted = true;
  return d;
}

std::string Searcher::attachSidecar(Document& d, const SidecarCache* cache,
                                    sidecar::Scratch& scratch) const {
  std::string text;
  sidecar::Meta m;
  if (cache) {
    if (auto it = cache->find(d.Path); it != cache->end()) {
      if (!it->second) return text;
      // The cached record is shared; copy it without its text.
      m = *it->second;
      text = std::move(m.Text);
      m.Text.clear();
      d.Meta = std::make_shared<const sidecar::Meta>(std::move(m));
      d.HasSidecar = true;
      return text;
    }
  }
  auto r = sidecar::ReadFile(d.SidecarPath, scratch);
  if (!r || !*r) return text;
  m = std::move(**r);
  text = std::move(m.Text);
  m.Text = std::string();
  d.Meta = std::make_shared<const sidecar::Meta>(std::move(m));
  d.HasSidecar = true;
  return text;
}

std::string Searcher::complete(Document& d, const SidecarCache* cache, sidecar::Scratch& scratch) const {
  std::string text = attachSidecar(d, cache, scratch);
  d.FileTags = d.Tags;
  if (d.Meta && d.Meta->Tags) d.Tags = tags::Normalize(*d.Meta->Tags);
  return text;
}

Result<Document> Searcher::Load(const std::string& p) const {
  struct stat st{};
  if (::lstat(p.c_str(), &st) != 0) return Fail(Error::FromErrno(errno, "lstat", p));
  Document d = hydrate(p, static_cast<int64_t>(st.st_size), ModTimeOf(st), true);
  d.Regular = S_ISREG(st.st_mode);
  sidecar::Scratch scratch;
  complete(d, nullptr, scratch);
  d.SidecarCopies = conventions::ConflictCopiesOf(d.SidecarPath);
  return d;
}

Result<Tree> Searcher::Scan(const Context& ctx) const { return scan(ctx, nullptr, nullptr); }

Result<Tree> Searcher::Scan(const Context& ctx, const std::function<void(const Document& d)>& each) const {
  return scan(ctx, nullptr, [&](const Document& d, std::string_view) {
    each(d);
    return false;
  });
}

Result<Tree> Searcher::scan(const Context& ctx, const SidecarCache* cache,
                            const Filter& keep) const {
  Tree tree;
  struct stat rootSt{};
  if (::stat(root_.c_str(), &rootSt) != 0) return tree;

  const std::string manifests = cfg_->ManifestDir();
  const std::string staging = cfg_->StagingDir();
  // The audit log is the vault's own record wherever it is kept, also in a
  // sub-folder: known by its path, or by its identity when a link leads there.
  const std::string auditLog = path::Clean(cfg_->AuditLogPath());
  const std::string auditName = path::Base(auditLog);
  struct stat auditSt{};
  const bool auditExists = ::stat(auditLog.c_str(), &auditSt) == 0;
  // A copy a killed batch made before retiring its source is not a document
  // of the vault: finishing the batch puts it aside. Named as the walk
  // names it, and with its sidecar's copy, left out.
  std::unordered_set<std::string> inFlight;
  if (const auto copies = move::CopiesInFlight(move::New(*cfg_)); !copies.empty()) {
    const std::string real = fs::ResolveExisting(root_);
    for (const std::string& copy : copies) {
      auto rel = path::Rel(real, copy);
      if (rel && path::Within(real, copy)) inFlight.insert(JoinName(root_, *rel));
    }
  }

  // One document to build: a listed file, or one seen only through its
  // iCloud placeholder.
  struct Job {
    std::string path;
    bool placeholderListed = false;
    bool evictedOnly = false;
    std::vector<std::string> sidecarCopies;
  };
  using Folder = std::shared_ptr<const fs::Fd>;

  // The walk only lists folders; each document's file information, Finder
  // tags and sidecar are read on the workers, in batches of one folder's
  // documents. The kept documents arrive in any order and are sorted at the
  // end, so the tree is the same whatever the number of workers.
  std::mutex keptMu;
  std::vector<Document> kept;
  const size_t nWorkers = pool::DefaultWorkers();
  std::vector<sidecar::Scratch> scratch(nWorkers);

  auto build = [&](const Folder& dir, std::vector<Job>& jobs, size_t worker) {
    std::vector<Document> mine;
    for (Job& j : jobs) {
      if (ctx.Done()) return;
      Document d;
      if (j.evictedOnly) {
        d = hydrate(j.path, 0, std::nullopt, false);
        d.Evicted = true;
      } else {
        int64_t size = 0;
        std::optional<clock::TimePoint> mt;
        bool regular = false;
        struct stat st{};
        const char* name = j.path.c_str() + j.path.rfind('/') + 1;
        if (::fstatat(dir->get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
          size = static_cast<int64_t>(st.st_size);
          mt = ModTimeOf(st);
          regular = S_ISREG(st.st_mode);
        }
        d = hydrate(j.path, size, mt, j.placeholderListed);
        d.Regular = regular;
      }
      std::string text = complete(d, cache, scratch[worker]);
      d.SidecarCopies = std::move(j.sidecarCopies);
      if (!keep || keep(d, text)) mine.push_back(std::move(d));
    }
    std::lock_guard lock(keptMu);
    for (auto& d : mine) kept.push_back(std::move(d));
  };
  // Declared after everything its tasks use, so leaving early still waits
  // for them before any of it goes.
  pool::Pool workers(nWorkers);
  auto submit = [&](Folder dir, std::vector<Job>& jobs) {
    if (jobs.empty()) return;
    workers.Submit([&build, dir = std::move(dir), batch = std::move(jobs)](size_t w) mutable {
      build(dir, batch, w);
    });
    jobs = {};
  };

  // Documents seen only through their placeholder, and placeholders whose
  // name points outside their own folder ("....icloud" names the parent).
  std::set<std::string> evictedOnly;
  std::set<std::string> farEvicted;
  // Sidecars whose document is not listed beside them: orphans unless the
  // document turns out to be evicted.
  std::vector<std::pair<std::string, std::string>> unclaimed;  // document path, sidecar path

  auto walkDir = [&](auto& self, Folder fd, const std::string& dirPath, bool isRoot) -> Status {
    Listing list;
    int openErr = 0;
    if (!ListDir(ctx, fd->get(), list, openErr)) {
      tree.Warnings.push_back(dirPath + ": " + Error::FromErrno(openErr, "open", dirPath).Message());
      return {};
    }
    if (auto s = ctx.Err(); !s) return s;
    if (list.readErr != 0) {
      tree.Warnings.push_back(dirPath + ": " +
                              Error::FromErrno(list.readErr, "readdirent", dirPath).Message());
    }
    // An evicted document's placeholder stands beside it, so the listing
    // tells which documents need the placeholder probed at all.
    std::unordered_set<std::string_view> placeholders;
    for (const auto& entry : list.names) {
      if (isPlaceholder(entry.first)) placeholders.insert(entry.first);
    }
    // A sync tool's copies of sidecars are hidden as the sidecars are: they
    // go with the document whose sidecar they copy.
    std::unordered_map<std::string, std::vector<std::string>> sidecarCopies;
    for (const auto& [name, dtype] : list.names) {
      if (name[0] != '.' || dtype == DT_DIR) continue;
      auto copy = conventions::ConflictOf(name);
      if (!copy || !sidecar::IsSidecar(copy->Original)) continue;
      std::string document(sidecar::DocumentName(copy->Original));
      if (document.empty() || document == "." || document == "..") continue;
      std::string p = JoinName(dirPath, name);
      tree.SidecarCopies.push_back({rel(p), std::move(*copy), JoinName(dirPath, document)});
      sidecarCopies[std::move(document)].push_back(std::move(p));
    }
    std::unordered_set<std::string_view> documents;
    std::vector<std::string_view> sidecarNames;
    std::vector<std::string_view> subdirs;
    std::vector<std::string> placeheld;
    std::vector<Job> jobs;
    for (const auto& [name, dtype] : list.names) {
      if (auto s = ctx.Err(); !s) return s;
      std::string p = JoinName(dirPath, name);
      // The entry's own information (links not followed), read only when
      // the listing's type is not enough.
      struct stat st{};
      std::optional<bool> haveStat;
      auto entryStat = [&]() -> const struct stat* {
        if (!haveStat) haveStat = ::fstatat(fd->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        return *haveStat ? &st : nullptr;
      };
      bool isDir = dtype == DT_DIR;
      if (dtype == DT_UNKNOWN) {
        const struct stat* est = entryStat();
        isDir = est && S_ISDIR(est->st_mode);
      }
      if (isDir) {
        // Hidden folders, the manifests and staging folders, and any folder
        // named like them at any depth.
        if (str::HasPrefix(name, ".") || p == manifests || p == staging || name == kManifestsName ||
            name == kStagingName) {
          continue;
        }
        subdirs.push_back(name);
        continue;
      }
      if (sidecar::IsSidecar(name)) {
        sidecarNames.push_back(name);
        continue;
      }
      if (isPlaceholder(name)) {
        // "..icloud" names no file: its document would be the folder itself.
        std::string doc = documentForPlaceholder(p);
        if (path::Dir(p) != doc) placeheld.push_back(std::move(doc));
        continue;
      }
      if (str::HasPrefix(name, ".")) continue;
      if (isRoot && cfg_->IsRootPlumbing(name)) continue;
      // A sync tool's copy of one of the vault's own files is no document.
      if (auto copy = conventions::ConflictOf(name);
          copy && ((isRoot && cfg_->IsRootPlumbing(copy->Original)) ||
                   (copy->Original == auditName && dirPath == path::Dir(auditLog)))) {
        tree.VaultFileCopies.push_back({rel(p), std::move(*copy)});
        continue;
      }
      if (name == auditName) {
        if (isRoot || p == auditLog) continue;
        const struct stat* est = entryStat();
        if (auditExists && est && est->st_dev == auditSt.st_dev && est->st_ino == auditSt.st_ino) continue;
      }
      if (!inFlight.empty() && inFlight.contains(p)) continue;
      documents.insert(name);
      const bool listed = !placeholders.empty() && placeholders.count(placeholderName(name)) != 0;
      jobs.push_back(Job{std::move(p), listed, false, {}});
      if (!sidecarCopies.empty()) {
        if (auto it = sidecarCopies.find(name); it != sidecarCopies.end()) {
          jobs.back().sidecarCopies = std::move(it->second);
          std::sort(jobs.back().sidecarCopies.begin(), jobs.back().sidecarCopies.end());
        }
      }
      if (jobs.size() == kBatch) submit(fd, jobs);
    }
    for (auto& doc : placeheld) {
      if (path::Dir(doc) != dirPath) {
        farEvicted.insert(std::move(doc));
        continue;
      }
      // A document that is also listed was built above, placeholder probed.
      if (documents.count(path::Base(doc)) || !evictedOnly.insert(doc).second) continue;
      jobs.push_back(Job{std::move(doc), false, true, {}});
      if (jobs.size() == kBatch) submit(fd, jobs);
    }
    submit(fd, jobs);
    for (std::string_view name : sidecarNames) {
      // A sidecar's document stands in the same folder unless its name is
      // degenerate ("..meta.yaml" names the folder itself).
      std::string_view base = sidecar::DocumentName(name);
      if (base != "" && base != "." && base != ".." && documents.count(base)) continue;
      std::string sc = JoinName(dirPath, name);
      unclaimed.emplace_back(sidecar::DocumentFor(sc), std::move(sc));
    }
    for (std::string_view name : subdirs) {
      if (auto s = ctx.Err(); !s) return s;
      std::string p = JoinName(dirPath, name);
      fs::Fd child(::openat(fd->get(), std::string(name).c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!child.valid()) {
        tree.Warnings.push_back(p + ": " + Error::FromErrno(errno, "open", p).Message());
        continue;
      }
      if (auto s = self(self, std::make_shared<const fs::Fd>(std::move(child)), p, false); !s) return s;
    }
    return {};
  };

  // The root itself is opened following links: a vault root may be a link.
  fs::Fd rootFd(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!rootFd.valid()) {
    tree.Warnings.push_back(root_ + ": " + Error::FromErrno(errno, "open", root_).Message());
  } else {
    Folder root = std::make_shared<const fs::Fd>(std::move(rootFd));
    if (auto s = walkDir(walkDir, root, root_, true); !s) return Fail(s.error());
  }

  // Far placeholders name folders, never a listed document; each is listed
  // once, in a fixed order.
  std::vector<Job> far;
  for (const auto& doc : farEvicted) {
    if (evictedOnly.insert(doc).second) far.push_back(Job{doc, false, true, {}});
  }
  submit(nullptr, far);
  workers.Wait();
  if (auto s = ctx.Err(); !s) return Fail(s.error());

  for (auto& [doc, sc] : unclaimed) {
    if (!evictedOnly.count(doc) && !inFlight.contains(doc)) tree.OrphanSidecars.push_back(rel(sc));
  }

  // Sorted through an index, then put in place along the permutation's
  // cycles: each document moves once, not once per comparison step.
  std::vector<size_t> order(kept.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (kept[a].RelPath != kept[b].RelPath) return kept[a].RelPath < kept[b].RelPath;
    return kept[a].Path < kept[b].Path;
  });
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    Document held = std::move(kept[i]);
    for (size_t at = i;;) {
      const size_t from = order[at];
      order[at] = at;
      if (from == i) {
        kept[at] = std::move(held);
        break;
      }
      kept[at] = std::move(kept[from]);
      at = from;
    }
  }
  tree.Documents = std::move(kept);
  std::sort(tree.OrphanSidecars.begin(), tree.OrphanSidecars.end());
  std::sort(tree.VaultFileCopies.begin(), tree.VaultFileCopies.end(),
            [](const VaultFileCopy& a, const VaultFileCopy& b) { return a.RelPath < b.RelPath; });
  std::sort(tree.SidecarCopies.begin(), tree.SidecarCopies.end(),
            [](const SidecarCopy& a, const SidecarCopy& b) { return a.RelPath < b.RelPath; });
  std::sort(tree.Warnings.begin(), tree.Warnings.end());
  return tree;
}

// ---- Find ----

bool accelerable(const Query& q) { return !q.Text.empty() || !q.Tags.empty() || q.Active; }

std::optional<SidecarCache> Searcher::prefetch(const Context& ctx, const Query& q) const {
  if (!Spotlight || !accelerable(q)) return std::nullopt;
  auto n = Spotlight->Narrow(ctx, root_, q);
  if (!n || !n->Answered || n->Paths.empty()) return std::nullopt;
  SidecarCache cache;
  for (const auto& p : n->Paths) {
    auto abs = path::Abs(p);
    if (!abs || cache.count(*abs)) continue;
    auto m = sidecar::ReadFile(sidecar::Path(*abs));
    if (!m) continue;
    cache.emplace(*abs, *m ? std::make_shared<const sidecar::Meta>(std::move(**m)) : nullptr);
  }
  return cache;
}

Result<Tree> Searcher::findScan(const Context& ctx, const Query& q,
                                const std::function<bool(const Document& d)>& onMatch,
                                const std::function<void(const Document& d)>& seen) const {
  std::optional<fycal::Period> period;
  if (!q.Period.empty()) {
    auto p = cal_.ParsePeriod(q.Period);
    if (!p) return Fail(p.error());
    period = std::move(*p);
  }
  auto cache = prefetch(ctx, q);
  return scan(ctx, cache ? &*cache : nullptr, [&](const Document& d, std::string_view text) {
    if (seen) seen(d);
    return match(d, text, period, q) && onMatch(d);
  });
}

Result<std::vector<Document>> Searcher::Find(const Context& ctx, const Query& q) const {
  auto tree = findScan(ctx, q, [](const Document&) { return true; });
  if (!tree) return Fail(tree.error());
  return std::move(tree->Documents);
}

Status Searcher::Find(const Context& ctx, const Query& q,
                      const std::function<void(const Document& d)>& each) const {
  auto tree = findScan(ctx, q, [&](const Document& d) {
    each(d);
    return false;
  });
  if (!tree) return Fail(tree.error());
  return {};
}

Result<Tree> Searcher::Find(const Context& ctx, const Query& q, const std::function<void(const Document& d)>& each,
                            const std::function<void(const Document& d)>& seen) const {
  return findScan(
      ctx, q,
      [&](const Document& d) {
        each(d);
        return false;
      },
      seen);
}

bool Searcher::match(const Document& d, std::string_view sidecarText,
                     const std::optional<fycal::Period>& p, const Query& q) const {
  if (q.Active && !d.HasTag("active")) return false;
  for (const auto& t : q.Tags) {
    if (!d.HasTag(t)) return false;
  }
  if (!q.DocType.empty() && d.DocType() != config::Slug(q.DocType)) return false;
  if (!q.Person.empty() && !matchPerson(d, q.Person)) return false;
  if (!q.Company.empty()) {
    std::string slug = config::Slug(q.Company);
    if (slug.empty()) return false;
    bool ok = d.HasTag(slug) || (d.Parsed && config::Slug(d.Doc.Identifier) == slug) ||
              (d.Meta && config::Slug(d.Meta->Identifier) == slug);
    if (!ok) return false;
  }
  if (!q.Area.empty() && !d.HasTag(config::Slug(q.Area))) return false;
  if (p && !matchPeriod(d, *p)) return false;
  if (!q.Text.empty()) {
    std::string needle = str::AsciiFold(str::TrimSpace(q.Text));
    if (needle.empty()) return true;
    auto has = [&](std::string_view s) { return ContainsFolded(s, needle); };
    if (has(d.Name) || has(d.RelPath)) return true;
    if (d.Parsed && (has(d.Doc.DocType) || has(d.Doc.Identifier) || has(d.Doc.Modifier) ||
                     has(str::Join(d.Doc.Owners, " ")))) {
      return true;
    }
    if (has(str::Join(d.Tags, " "))) return true;
    if (d.Meta) {
      if (has(sidecarText) || has(d.Meta->Identifier) || has(d.Meta->DocType) ||
          has(str::Join(d.Meta->Owners, " "))) {
        return true;
      }
      for (const auto& [k, v] : d.Meta->Fields) {
        if (has(v)) return true;
      }
    }
    return false;
  }
  return true;
}

bool Searcher::matchPerson(const Document& d, std::string_view person) const {
  // A person is named as the vault writes them or as typed, accents or none.
  std::string name, tag;
  const std::string folded = str::AsciiFold(person);
  const auto known = std::find_if(cfg_->People.begin(), cfg_->People.end(), [&](const config::Person& p) {
    return str::AsciiFold(p.Name) == folded || str::AsciiFold(p.Tag) == folded;
  });
  if (known != cfg_->People.end()) {
    name = known->Name;
    tag = known->Tag;
  } else {
    name = std::string(person);
    tag = config::Slug(person);
  }
  // A name with no Latin form has an empty slug, as every other such name
  // has: it is compared as written, accents aside.
  const std::string nameSlug = config::Slug(name);
  const std::string nameFolded = str::AsciiFold(name);
  for (const auto& o : d.Owners()) {
    if (nameSlug.empty() ? str::AsciiFold(o) == nameFolded : config::Slug(o) == nameSlug) return true;
  }
  if (!tag.empty() && d.HasTag(tag)) return true;
  const std::string word = str::AsciiFold(conv_.Word(name));
  if (word.empty()) return false;
  for (const auto& el : str::Split(d.RelPath, "/")) {
    if (str::AsciiFold(el) == word) return true;
  }
  return false;
}

bool Searcher::matchPeriod(const Document& d, const fycal::Period& p) const {
  int64_t y = d.Year();
  if (y == 0) return false;
  auto [from, to] = cal_.YearOf(y).Range();
  return from < p.To && p.From < to;
}

}  // namespace tavro::search
