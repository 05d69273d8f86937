#include "vaultkit/search/search.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_set>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro::search {

namespace {

// The names below the vault root that are the system's own bookkeeping.
constexpr std::string_view kManifestsName = "manifests";
constexpr std::string_view kStagingName = "_To-Delete-After-Verification";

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

// The directory walk: no link is followed, every step checks the context,
// and a folder that cannot be listed becomes a warning and is left out.
class Walker {
 public:
  // Called for every non-folder entry (and for folders, to decide descent).
  struct Entry {
    const std::string& path;
    std::string_view name;
    bool isDir;
    bool atRoot;  // directly inside the root folder

    // The entry's own information (links not followed); null when it could
    // not be read. Read on first use: the listing's type already tells
    // folders from files, and most entries need nothing more.
    const struct stat* Stat() const {
      if (!statRead_) {
        statRead_ = true;
        haveStat_ = ::fstatat(dirFd_, name.data(), &st_, AT_SYMLINK_NOFOLLOW) == 0;
      }
      return haveStat_ ? &st_ : nullptr;
    }
    // Whether the folder's listing holds this entry's iCloud placeholder.
    bool PlaceholderListed() const {
      return !placeholders_.empty() && placeholders_.count(placeholderName(name)) != 0;
    }

    int dirFd_;
    const std::unordered_set<std::string_view>& placeholders_;
    mutable bool statRead_ = false;
    mutable bool haveStat_ = false;
    mutable struct stat st_{};
  };
  using Visit = std::function<bool(const Entry& e)>;  // for folders: whether to descend

  Walker(const Context& ctx, std::vector<std::string>& warnings, Visit visit)
      : ctx_(ctx), warnings_(warnings), visit_(std::move(visit)) {}

  Status Walk(const std::string& root) {
    // The root itself is opened following links: a vault root may be a link.
    fs::Fd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
      warnings_.push_back(root + ": " + Error::FromErrno(errno, "open", root).Message());
      return {};
    }
    return walkDir(std::move(fd), root, true);
  }

 private:
  Status walkDir(fs::Fd fd, const std::string& dirPath, bool isRoot) {
    int dupFd = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
    if (dupFd < 0) {
      warnings_.push_back(dirPath + ": " + Error::FromErrno(errno, "open", dirPath).Message());
      return {};
    }
    DIR* dir = ::fdopendir(dupFd);
    if (!dir) {
      int e = errno;
      ::close(dupFd);
      warnings_.push_back(dirPath + ": " + Error::FromErrno(e, "open", dirPath).Message());
      return {};
    }
    // Names first, then the entries: the listing is closed before descending,
    // so open descriptors grow with depth only by one per level.
    std::vector<std::pair<std::string, unsigned char>> names;
    int readErr = 0;
    for (;;) {
      if (auto s = ctx_.Err(); !s) {
        ::closedir(dir);
        return s;
      }
      errno = 0;
      dirent* de = ::readdir(dir);
      if (!de) {
        readErr = errno;
        break;
      }
      std::string_view n = de->d_name;
      if (n == "." || n == "..") continue;
      names.emplace_back(std::string(n), de->d_type);
    }
    ::closedir(dir);
    if (readErr != 0) {
      warnings_.push_back(dirPath + ": " +
                          Error::FromErrno(readErr, "readdirent", dirPath).Message());
    }
    // An evicted document's placeholder stands beside it, so the listing
    // tells which documents need the placeholder probed at all.
    std::unordered_set<std::string_view> placeholders;
    for (const auto& entry : names) {
      if (isPlaceholder(entry.first)) placeholders.insert(entry.first);
    }
    for (const auto& [name, dtype] : names) {
      if (auto s = ctx_.Err(); !s) return s;
      std::string p = JoinName(dirPath, name);
      Entry e{p, name, dtype == DT_DIR, isRoot, fd.get(), placeholders};
      if (dtype == DT_UNKNOWN) {
        const struct stat* st = e.Stat();
        e.isDir = st && S_ISDIR(st->st_mode);
      }
      bool descend = visit_(e);
      if (!e.isDir || !descend) continue;
      fs::Fd child(::openat(fd.get(), name.c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!child.valid()) {
        warnings_.push_back(p + ": " + Error::FromErrno(errno, "open", p).Message());
        continue;
      }
      if (auto s = walkDir(std::move(child), p, false); !s) return s;
    }
    return {};
  }

  const Context& ctx_;
  std::vector<std::string>& warnings_;
  Visit visit_;
};

bool ContainsLower(std::string_view haystack, std::string_view lowerNeedle) {
  return Lower(haystack).find(lowerNeedle) != std::string::npos;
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
  if (auto doc = conv_.Parse(d.Name)) {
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

Result<Tree> Searcher::Scan(const Context& ctx) const { return scan(ctx, nullptr, nullptr); }

Result<Tree> Searcher::scan(const Context& ctx, const SidecarCache* cache,
                            const Filter& keep) const {
  Tree tree;
  std::unordered_set<std::string> seen;
  std::unordered_set<std::string> evicted;
  std::unordered_map<std::string, std::string> sidecars;  // document path -> sidecar path
  sidecar::Scratch scratch;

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
  auto isAuditLog = [&](const Walker::Entry& e) {
    if (e.name != auditName) return false;
    if (e.atRoot || e.path == auditLog) return true;
    const struct stat* st = e.Stat();
    return auditExists && st && st->st_dev == auditSt.st_dev && st->st_ino == auditSt.st_ino;
  };

  auto add = [&](Document d, std::string_view text) {
    if (!keep || keep(d, text)) tree.Documents.push_back(std::move(d));
  };

  Walker w(ctx, tree.Warnings, [&](const Walker::Entry& e) -> bool {
    if (e.isDir) {
      // skipDir: hidden folders, the manifests and staging folders, and any
      // folder named like them at any depth.
      if (str::HasPrefix(e.name, ".")) return false;
      if (e.path == manifests || e.path == staging) return false;
      if (e.name == kManifestsName || e.name == kStagingName) return false;
      return true;
    }
    if (sidecar::IsSidecar(e.name)) {
      sidecars[sidecar::DocumentFor(e.path)] = e.path;
      return false;
    }
    if (isPlaceholder(e.name)) {
      // "..icloud" names no file: its document would be the folder itself.
      std::string doc = documentForPlaceholder(e.path);
      if (path::Dir(e.path) != doc) evicted.insert(std::move(doc));
      return false;
    }
    if (str::HasPrefix(e.name, ".")) return false;
    if (e.atRoot && cfg_->IsRootPlumbing(e.name)) return false;
    if (isAuditLog(e)) return false;
    seen.insert(e.path);
    int64_t size = 0;
    std::optional<clock::TimePoint> mt;
    bool regular = false;
    if (const struct stat* st = e.Stat()) {
      size = static_cast<int64_t>(st->st_size);
      mt = ModTimeOf(*st);
      regular = S_ISREG(st->st_mode);
    }
    Document d = hydrate(e.path, size, mt, e.PlaceholderListed());
    d.Regular = regular;
    std::string text = attachSidecar(d, cache, scratch);
    add(std::move(d), text);
    return false;
  });

  if (auto s = w.Walk(root_); !s) return Fail(s.error());

  // Evicted documents with no local copy, in a fixed order so the result
  // never depends on hashing.
  std::vector<std::string> onlyEvicted;
  for (const auto& p : evicted) {
    if (!seen.count(p)) onlyEvicted.push_back(p);
  }
  std::sort(onlyEvicted.begin(), onlyEvicted.end());
  for (const auto& p : onlyEvicted) {
    if (auto s = ctx.Err(); !s) return Fail(s.error());
    Document d = hydrate(p, 0, std::nullopt, false);
    d.Evicted = true;
    std::string text = attachSidecar(d, cache, scratch);
    seen.insert(p);
    add(std::move(d), text);
  }

  for (const auto& [doc, sc] : sidecars) {
    if (!seen.count(doc)) tree.OrphanSidecars.push_back(rel(sc));
  }

  std::sort(tree.Documents.begin(), tree.Documents.end(),
            [](const Document& a, const Document& b) { return a.RelPath < b.RelPath; });
  std::sort(tree.OrphanSidecars.begin(), tree.OrphanSidecars.end());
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

Result<std::vector<Document>> Searcher::Find(const Context& ctx, const Query& q) const {
  std::optional<fycal::Period> period;
  if (!q.Period.empty()) {
    auto p = cal_.ParsePeriod(q.Period);
    if (!p) return Fail(p.error());
    period = std::move(*p);
  }
  auto cache = prefetch(ctx, q);
  auto tree = scan(ctx, cache ? &*cache : nullptr,
                   [&](const Document& d, std::string_view text) {
                     return match(d, text, period, q);
                   });
  if (!tree) return Fail(tree.error());
  return std::move(tree->Documents);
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
    std::string needle = Lower(str::TrimSpace(q.Text));
    if (needle.empty()) return true;
    auto has = [&](std::string_view s) { return ContainsLower(s, needle); };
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
  std::string name, tag;
  if (auto found = cfg_->FindPerson(person)) {
    name = found->Name;
    tag = found->Tag;
  } else {
    name = std::string(person);
    tag = config::Slug(person);
  }
  std::string nameSlug = config::Slug(name);
  for (const auto& o : d.Owners()) {
    if (config::Slug(o) == nameSlug) return true;
  }
  if (d.HasTag(tag)) return true;
  std::string word = conv_.Word(name);
  if (word.empty()) return false;
  for (const auto& el : str::Split(d.RelPath, "/")) {
    if (str::EqualFold(el, word)) return true;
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
