// The ingest analysis: collect the files under the given paths, read each
// once for its text, classify it, infer its owners, year and identifier, and
// propose its destination and tags. Nothing on disk changes here.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <set>

#include "base/fs.hpp"
#include "base/pool.hpp"
#include "base/sha256.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "vaultkit/fycal/fycal.hpp"
#include "vaultkit/ingest/internal.hpp"
#include "vaultkit/sidecar/sidecar.hpp"

namespace tavro::ingest {

namespace {

// A proposal keeps this much of its text: a few bytes past what a sidecar
// stores, so the sidecar still sees that the text was longer and marks it.
constexpr size_t kKeptText = sidecar::kMaxText + 4;

// The facts of `p` its conventional name is rendered from, `file` giving the extension.
conventions::Doc conventionalDoc(const Proposal& p, const std::string& file) {
  conventions::Doc doc;
  doc.DocType = p.DocType;
  doc.Category = p.Category;
  doc.Owners = p.Owners;
  doc.Identifier = p.Identifier;
  doc.Year = p.Year;
  doc.Ext = path::Ext(file);
  return doc;
}

// Go's RFC 3339 with nanoseconds in the local zone: trailing zeros of the
// fraction dropped, "Z" for a zero offset.
std::string rfc3339Local(clock::TimePoint t) {
  using namespace std::chrono;
  auto secs = floor<seconds>(t);
  auto nanos = duration_cast<nanoseconds>(t - secs).count();
  std::time_t tt = system_clock::to_time_t(secs);
  std::tm tm{};
  ::localtime_r(&tt, &tm);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900,
                                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (nanos != 0) {
    std::string frac = fmt::format("{:09}", nanos);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  long off = tm.tm_gmtoff;
  if (off == 0) return out + "Z";
  char sign = off < 0 ? '-' : '+';
  off = off < 0 ? -off : off;
  return out + fmt::format("{}{:02}:{:02}", sign, off / 3600, (off % 3600) / 60);
}

// The classifier chain behind the pipeline's one-operation interface.
class chainClassifier final : public Classifier {
 public:
  explicit chainClassifier(classify::Chain chain) : chain_(std::move(chain)) {}
  classify::Classification Classify(const Context& ctx, const classify::Request& req) const override {
    return chain_.Classify(ctx, req);
  }

 private:
  classify::Chain chain_;
};

// Folders a walk never enters by name.
bool skipDir(std::string_view name) {
  return name == "manifests" || name == "_To-Delete-After-Verification" || str::HasPrefix(name, ".");
}

// The vault's own files, which are never documents to file whichever path
// names them: the root's bookkeeping files, vault.yaml, the audit log
// wherever it is kept, and everything in the manifests and staging folders.
// Judged on real paths and file identities, so no link or spelling of a
// path gets one past.
class plumbing {
 public:
  plumbing(const config::Config& cfg, RealFolders& folders) : cfg_(cfg) {
    root_ = folders.Of(cfg.VaultRoot);
    reserved_ = {{folders.Of(cfg.ManifestDir()), "the manifests folder"},
                 {folders.Of(cfg.StagingDir()), "the staging folder"}};
    for (const auto& [file, what] : {std::pair{cfg.Path, "the vault's configuration"},
                                     std::pair{cfg.AuditLogPath(), "the vault's audit log"}}) {
      struct stat st{};
      if (!file.empty() && ::stat(file.c_str(), &st) == 0) files_.push_back({st.st_dev, st.st_ino, what});
    }
  }

  // The manifests or staging folder when the folder whose real path is
  // `realDir` is (or lies in) one of them, else nullptr.
  const char* reservedDir(const std::string& realDir) const {
    for (const auto& [dir, what] : reserved_) {
      if (path::Within(dir, realDir)) return what;
    }
    return nullptr;
  }

  // What the file `name` in the folder whose real path is `realDir`, with
  // status `st`, is when it is one of the vault's own, else nullptr.
  const char* owner(const std::string& realDir, std::string_view name, const struct stat& st) const {
    for (const auto& f : files_) {
      if (st.st_dev == f.dev && st.st_ino == f.ino) return f.what;
    }
    if (realDir == root_ && cfg_.IsRootPlumbing(name)) return "one of the vault's own files";
    if (const char* dir = reservedDir(realDir)) return dir;
    return nullptr;
  }
  bool owns(const std::string& realDir, std::string_view name, const struct stat& st) const {
    return owner(realDir, name, st) != nullptr;
  }

 private:
  struct ownFile {
    dev_t dev;
    ino_t ino;
    const char* what;
  };
  const config::Config& cfg_;
  std::string root_;
  std::vector<std::pair<std::string, const char*>> reserved_;
  std::vector<ownFile> files_;
};

class collector {
 public:
  collector(const plumbing& own, RealFolders& folders) : own_(own), folders_(folders) {}

  Status add(std::string_view p) {
    auto abs = path::Abs(p);
    if (!abs) return {};
    if (seen_.insert(*abs).second) paths_.push_back(std::move(*abs));
    return {};
  }

  // A file named as an argument (links followed, as the user meant them).
  Status addGiven(const std::string& p, const struct stat& st) {
    auto abs = path::Abs(p);
    if (!abs) return {};
    const std::string dir = folders_.Of(path::Dir(*abs));
    if (own_.owns(dir, path::Base(*abs), st)) return {};
    return add(*abs);
  }

  // The files below the folder `dir`, whose absolute path is `abs` (when
  // known): a file's absolute path is then that and its name, as path::Abs
  // would make it, without asking for the working folder again.
  Status walk(const std::string& dir, const std::optional<std::string>& abs, bool given = true) {
    const std::string realDir = folders_.Of(dir);
    if (own_.reservedDir(realDir)) return {};
    DIR* d = ::opendir(dir.c_str());
    // What another run filed or moved away while we listed its folder is no
    // longer ours to propose.
    if (!d && !given && errno == ENOENT) return {};
    if (!d) return Fail(Error::FromErrno(errno, "open", dir));
    std::vector<std::string> names;
    errno = 0;
    while (dirent* e = ::readdir(d)) {
      std::string_view n = e->d_name;
      if (n != "." && n != "..") names.emplace_back(n);
      errno = 0;
    }
    int err = errno;
    ::closedir(d);
    if (err != 0) return Fail(Error::FromErrno(err, "readdir", dir));
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      std::string child = path::Join(dir, name);
      struct stat st{};
      if (::lstat(child.c_str(), &st) != 0) {
        if (errno == ENOENT) continue;
        return Fail(Error::FromErrno(errno, "lstat", child));
      }
      if (S_ISDIR(st.st_mode)) {
        if (skipDir(name)) continue;
        if (auto s = walk(child, abs ? std::optional(path::Join(*abs, name)) : std::nullopt, false); !s) return s;
        continue;
      }
      if (str::HasPrefix(name, ".") || sidecar::IsSidecar(child)) continue;
      if (own_.owns(realDir, name, st)) continue;
      if (!abs) {
        (void)add(child);
      } else if (std::string file = path::Join(*abs, name); seen_.insert(file).second) {
        paths_.push_back(std::move(file));
      }
    }
    return {};
  }

  std::vector<std::string> take() {
    std::sort(paths_.begin(), paths_.end());
    return std::move(paths_);
  }

 private:
  const plumbing& own_;
  RealFolders& folders_;
  std::vector<std::string> paths_;
  std::set<std::string> seen_;
};

tavro::Result<std::vector<std::string>> collect(const config::Config& cfg, const std::vector<std::string>& paths,
                                                bool mayBeGone, RealFolders& folders) {
  const plumbing own(cfg, folders);
  collector c(own, folders);
  for (const auto& given : paths) {
    std::string p = config::ExpandHome(given);
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0) {
      const int err = errno;
      // Kept as a file that is gone: its proposal says so.
      if (mayBeGone && (err == ENOENT || err == ENOTDIR)) {
        (void)c.add(p);
        continue;
      }
      return Fail(Error::FromErrno(err, "stat", p).Context("ingest"));
    }
    if (!S_ISDIR(st.st_mode)) {
      (void)c.addGiven(p, st);
      continue;
    }
    const std::string dir = path::Clean(p);
    auto abs = path::Abs(dir);
    if (auto s = c.walk(dir, abs ? std::optional(std::move(*abs)) : std::nullopt); !s) {
      return Fail(s.error().Context("ingest"));
    }
  }
  return c.take();
}

// A stated doctype's rule fields laid over the classifier's.
std::map<std::string, std::string> mergeFields(const std::map<std::string, std::string>& classified,
                                               const std::optional<doctypes::Fields>& rules) {
  std::map<std::string, std::string> out = classified;
  if (rules) {
    for (const auto& [k, v] : *rules) out[k] = v;
  }
  return out;
}

void applyDocTypeOverride(const Pipeline& pl, Proposal& p, const std::string& doctype,
                          const classify::Result& cls, std::string_view text) {
  p.DocType = doctype;
  p.Category = pl.Catalog ? pl.Catalog->CategoryOf(doctype).value_or("") : "";
  p.Classifier = "human";
  p.Confidence = 0;
  std::optional<doctypes::Fields> rules;
  if (pl.Catalog) rules = pl.Catalog->ExtractFields(doctype, text);
  p.Fields = mergeFields(cls.Fields, rules);
  p.Why.DocType = Reason{
      doctype, "human",
      fmt::format("doctype {}: you specified it with --set-doctype, so it was not inferred (the {} "
                  "tier had answered {}); the category {} comes from the vault's doctype catalog, "
                  "not from the flag",
                  str::Quote(doctype), cls.Engine,
                  str::Quote(cls.DocType.empty() ? std::string(doctypes::kUnclassified) : cls.DocType),
                  str::Quote(p.Category))};
}

std::vector<Reason> statedOwners(const std::vector<std::string>& owners) {
  std::vector<Reason> out;
  for (const auto& o : owners) {
    out.push_back(Reason{o, "human",
                         fmt::format("owner {}: you specified it with --set-owner, so no owner "
                                     "inference ran against the file name or the document text",
                                     o)});
  }
  return out;
}

bool classified(const Proposal& p) { return p.DocType != doctypes::kUnclassified && !p.Category.empty(); }

// Why a document no tier could tell is not filed.
void skipUnclassified(Proposal& p) {
  p.Skip = true;
  if (p.Degraded) {
    p.SkipReason = fmt::format(
        "the {} tier did not answer ({}), so only the {} tier read this document, and it matched "
        "nothing. Nothing here says the document is unclassifiable — the engine that would have "
        "judged it never replied. Run `tavro doctor` and try again; if it keeps failing, "
        "`--set-doctype <name>` files it without a model.",
        p.Degraded->Engine, p.Degraded->Reason, p.Classifier);
  } else {
    p.SkipReason =
        "the document type could not be determined, so no destination is proposed; filing it "
        "under a guessed category would be inventing one. Say what it is with `tavro ingest "
        "--set-doctype <name>`, file it by hand with `tavro move`, or add a doctype to vault.yaml.";
  }
}

// Whether `file` is a regular file holding the bytes of digest `sha`.
bool holds(const std::string& file, const std::string& sha) {
  if (sha.empty() || fs::LstatKind(file) != fs::Kind::regular) return false;
  auto there = hash::SHA256File(file);
  return there && *there == sha;
}

// Reads a sidecar's leading lines for its digest line, a byte at a time and
// each byte once, whatever the chunks the file comes in. What a line before
// the digest line can be: a comment or a blank line, an indented or listed
// line of a leading key's value, or a top-level key other than those
// written after the digest. Anything else means the digest is not coming.
class digestScan {
 public:
  // Looks through `bytes`, the file's next; false once the answer is known.
  bool feed(std::string_view bytes, DigestReadCost* cost) {
    size_t i = 0;
    while (i < bytes.size() && !done_) {
      if (at_ == at::skip) {
        // The rest of a line that decides nothing: jumped over in one go.
        const size_t feed = bytes.find('\n', i);
        const size_t next = feed == std::string_view::npos ? bytes.size() : feed + 1;
        if (cost) cost->Searched += next - i;
        if (feed != std::string_view::npos) at_ = at::line;
        i = next;
        continue;
      }
      if (cost) ++cost->Searched;
      take(bytes[i++]);
    }
    return !done_;
  }

  // The file ended (or was read as far as a sidecar goes): a digest line
  // without its line feed still counts.
  std::string end() {
    if (!done_ && at_ == at::value) sha_ = digestOf(value_);
    return sha_;
  }

 private:
  enum class at { line, key, colon, value, skip };

  static bool keyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }

  void take(char c) {
    switch (at_) {
      case at::line:
        if (c == '\n') return;
        if (c == '#' || c == ' ' || c == '-') {
          at_ = at::skip;
        } else if (keyChar(c)) {
          key_.assign(1, c);
          at_ = at::key;
        } else {
          done_ = true;
        }
        return;
      case at::key:
        if (keyChar(c)) {
          // Only short keys are told apart; a longer one is none of them.
          if (key_.size() <= kKeyHeld) key_ += c;
        } else if (c == ':') {
          at_ = at::colon;
        } else {
          done_ = true;
        }
        return;
      case at::colon:
        if (c != ' ' && c != '\n') {
          done_ = true;
        } else if (key_ == "text" || key_ == "text_truncated") {
          done_ = true;
        } else if (c == '\n') {
          at_ = at::line;
        } else if (key_ == "source_sha256") {
          value_.clear();
          at_ = at::value;
        } else {
          at_ = at::skip;
        }
        return;
      case at::value:
        if (c == '\n') {
          sha_ = digestOf(value_);
          done_ = true;
        } else if (value_.size() < kValueHeld) {
          value_ += c;
        }
        return;
      case at::skip:
        if (c == '\n') at_ = at::line;
        return;
    }
  }

  // The 64 hexadecimal digits a digest line holds, else "".
  static std::string digestOf(std::string_view value) {
    if (!value.empty() && value[0] == '"') value.remove_prefix(1);
    if (value.size() < 64) return "";
    std::string sha(value.substr(0, 64));
    const bool hex = std::all_of(sha.begin(), sha.end(), [](char c) {
      return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
    });
    return hex ? sha : "";
  }

  static constexpr size_t kKeyHeld = 16;
  static constexpr size_t kValueHeld = 65;  // a quote and 64 digits
  at at_ = at::line;
  bool done_ = false;
  std::string key_;
  std::string value_;
  std::string sha_;
};

}  // namespace

// Read on only as far as the digest line or the first line that cannot come
// before it, each byte looked at once, and never past what a sidecar may
// hold: tavro writes the digest first, an older sidecar after its fields
// (which have no length cap), and a planted sidecar of 8 MiB of leading keys
// costs one read of it.
std::string recordedSHA(const std::string& file, DigestReadCost* cost) {
  const fs::Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return "";
  digestScan scan;
  char buf[kDigestChunk];
  for (uint64_t total = 0; total < sidecar::kMaxSidecarBytes;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, sidecar::kMaxSidecarBytes - total));
    const ssize_t n = ::read(fd.get(), buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<uint64_t>(n);
    if (cost) cost->Read += static_cast<size_t>(n);
    if (!scan.feed(std::string_view(buf, static_cast<size_t>(n)), cost)) break;
  }
  return scan.end();
}

namespace {

// The documents below a vault's root whose sidecars record a digest, by
// digest, each digest's documents in the order a walk meets their sidecars
// (folders and sidecars in the order of their names). With `sizes`, only
// documents of one of those sizes (a copy of a file has its size): their
// sizes are taken one status each, and no other sidecar is opened. Only what
// the vault already records is read: no document is hashed here. The
// folders of one depth are read side by side on the workers, then those
// within them.
class recordedDigests {
 public:
  recordedDigests(const std::string& root, const std::set<int64_t>* sizes) : sizes_(sizes) {
    folders_.push_back({root, 0});
    for (size_t begin = 0; begin < folders_.size();) {
      // The list is not grown while its folders are read: each worker
      // writes to its own folder only.
      const size_t end = folders_.size();
      pool::ForEach(end - begin, pool::DefaultWorkers(), [&](size_t, size_t k) { read(folders_[begin + k]); });
      for (size_t i = begin; i < end; ++i) {
        for (size_t n = 0; n < folders_[i].subNames.size(); ++n) {
          folders_[i].subs.push_back(folders_.size());
          folders_.push_back({path::Join(folders_[i].path, folders_[i].subNames[n]), folders_[i].depth + 1});
        }
      }
      begin = end;
    }
    emit(0);
  }

  std::map<std::string, std::vector<std::string>> take() { return std::move(out_); }

  // The first folder that could not be listed, and why; "" when every one was.
  std::string unread() const {
    for (const folder& f : folders_) {
      if (!f.unread.empty()) return f.unread;
    }
    return {};
  }

 private:
  struct folder {
    std::string path;
    int depth = 0;
    std::vector<std::string> subNames;   // folders within, in name order
    std::vector<size_t> subs;            // the same, as indices into folders_
    std::vector<std::string> sidecars;   // sidecars whose document is listed beside them, in name order
    std::vector<size_t> subsBefore;      // for each sidecar, how many folders within come before it
    std::vector<std::string> digests;    // for each sidecar, what it records ("" for none or not read)
    std::string unread;                  // why it could not be listed; "" when it was (or is gone)
  };

  // Lists the folder and reads the digests of its sidecars whose documents
  // may be a copy.
  void read(folder& f) const {
    if (f.depth > 64) return;
    fs::Fd fd(::open(f.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* d = fd.valid() ? ::fdopendir(fd.get()) : nullptr;
    if (!d) {
      // Gone meanwhile, it holds nothing; otherwise what it holds is not known.
      if (errno != ENOENT) f.unread = Error::FromErrno(errno, "list", f.path).Message();
      return;
    }
    (void)fd.Release();
    struct entry {
      std::string name;
      unsigned char type;
    };
    std::vector<entry> names;
    const int at = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
      std::string_view n = e->d_name;
      if (n == "." || n == "..") continue;
      unsigned char type = e->d_type;
      // The kind lstat would tell, where the listing does not say it.
      struct stat st{};
      if (type == DT_UNKNOWN && ::fstatat(at, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      names.push_back({std::string(n), type});
    }
    std::sort(names.begin(), names.end(), [](const entry& a, const entry& b) { return a.name < b.name; });
    const auto regular = [&names](std::string_view name) {
      const auto it = std::lower_bound(names.begin(), names.end(), name,
                                       [](const entry& e, std::string_view n) { return e.name < n; });
      return it != names.end() && it->name == name && it->type == DT_REG;
    };
    for (const entry& e : names) {
      if (e.type == DT_DIR) {
        if (!skipDir(e.name)) f.subNames.push_back(e.name);
        continue;
      }
      // A sidecar without its document speaks for nothing here.
      const std::string_view document = sidecar::DocumentName(e.name);
      if (e.type != DT_REG || !sidecar::IsSidecar(e.name) || !regular(document)) continue;
      if (sizes_) {
        // Asked of the folder open, not of the whole path again.
        struct stat st{};
        if (::fstatat(at, std::string(document).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            !sizes_->contains(st.st_size)) {
          continue;
        }
      }
      f.sidecars.push_back(e.name);
      f.subsBefore.push_back(f.subNames.size());
      f.digests.push_back(recordedSHA(path::Join(f.path, e.name)));
    }
    ::closedir(d);
  }

  // Adds what the folder at `at` and those within it record, in walk order.
  void emit(size_t at) {
    size_t walked = 0;
    const auto walkTo = [&](size_t upTo) {
      for (; walked < upTo; ++walked) emit(folders_[at].subs[walked]);
    };
    for (size_t i = 0; i < folders_[at].sidecars.size(); ++i) {
      walkTo(folders_[at].subsBefore[i]);
      if (folders_[at].digests[i].empty()) continue;
      out_[folders_[at].digests[i]].push_back(
          path::Join(folders_[at].path, sidecar::DocumentName(folders_[at].sidecars[i])));
    }
    walkTo(folders_[at].subs.size());
  }

  const std::set<int64_t>* sizes_;
  std::vector<folder> folders_;
  std::map<std::string, std::vector<std::string>> out_;
};

// Whether `a` and `b` name the same file.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// A source whose bytes a document of the vault already holds (under any
// name) has nothing left to file: it says where they are instead.
void skipFiledCopies(const config::Config& cfg, std::vector<Proposal>& ps) {
  const auto candidate = [](const Proposal& p) { return !p.SourceSHA.empty() && p.SkipReason != kAlreadyFiled; };
  if (std::none_of(ps.begin(), ps.end(), candidate)) return;
  // A filed copy has the size of its source: only the sidecars of
  // documents of those sizes are read, however many the vault holds.
  std::set<int64_t> sizes;
  for (const Proposal& p : ps) {
    if (candidate(p)) sizes.insert(p.Size);
  }
  recordedDigests recorded(path::Clean(cfg.VaultRoot), &sizes);
  std::map<std::string, std::vector<std::string>> filed = recorded.take();
  const std::string unread = recorded.unread();
  for (Proposal& p : ps) {
    if (!candidate(p)) continue;
    auto it = filed.find(p.SourceSHA);
    for (const std::string& doc : it == filed.end() ? std::vector<std::string>{} : it->second) {
      // A sidecar left stale by a changed document does not speak for it.
      if (sameFile(doc, p.Source) || !holds(doc, p.SourceSHA)) continue;
      p.Skip = true;
      p.Dest = doc;
      p.SkipReason = std::string(kAlreadyFiledIdentical) + doc;
      p.Why.Destination.reset();
      break;
    }
    // A folder not read may hold its copy: it is not filed as new.
    if (!unread.empty() && WouldFile(p)) {
      p.Skip = true;
      p.Dest.clear();
      p.SkipReason = fmt::format(
          "tavro cannot tell whether it is filed already: a folder of the vault cannot be read ({}), and its copy "
          "may be there; make that folder readable (or move it out of the vault), then ingest it again",
          unread);
      p.Why.Destination.reset();
    }
  }
}

// Of a batch's declined documents (read, and left out for what they are)
// with the same bytes one keeps its reason (the first whose name is not a
// copy's) and the others are named as its copies, as among those filed; a
// declined document whose bytes another proposal files, or finds filed, is
// named as that one's copy.
void nameDeclinedCopies(std::vector<Proposal>& ps) {
  const auto declined = [](const Proposal& p) {
    return p.Skip && !p.SourceSHA.empty() && p.SkipReason != kAlreadyFiled &&
           !str::HasPrefix(p.SkipReason, kAlreadyFiledIdentical) && !str::HasPrefix(p.SkipReason, kSameAsInBatch);
  };
  const auto filed = [](const Proposal& p) {
    return WouldFile(p) || p.SkipReason == kAlreadyFiled || str::HasPrefix(p.SkipReason, kAlreadyFiledIdentical);
  };
  std::map<std::string, size_t> kept;
  for (size_t i = 0; i < ps.size(); ++i) {
    if (!ps[i].SourceSHA.empty() && !declined(ps[i]) && filed(ps[i])) kept.emplace(ps[i].SourceSHA, i);
  }
  for (size_t i = 0; i < ps.size(); ++i) {
    if (!declined(ps[i])) continue;
    auto [it, added] = kept.emplace(ps[i].SourceSHA, i);
    const Proposal& held = ps[it->second];
    if (!added && declined(held) && downloadCopyName(held.Source) && !downloadCopyName(ps[i].Source)) it->second = i;
  }
  for (size_t i = 0; i < ps.size(); ++i) {
    Proposal& p = ps[i];
    if (!declined(p) || kept.at(p.SourceSHA) == i) continue;
    const Proposal& original = ps[kept.at(p.SourceSHA)];
    // A declined copy keeps no destination: it has none of its own.
    if (WouldFile(original)) {
      p.SkipReason =
          fmt::format("{}{}, which this batch files at {}", kSameAsInBatch, path::Base(original.Source), original.Dest);
    } else if (filed(original)) {
      p.Dest = original.SkipReason == kAlreadyFiled ? original.Source : original.Dest;
      p.SkipReason = std::string(kAlreadyFiledIdentical) + p.Dest;
    } else {
      p.SkipReason = fmt::format("{}{}, which is left out too, for the reason it gives", kSameAsInBatch,
                                 path::Base(original.Source));
    }
  }
}

tavro::Result<Proposal> analyzeOne(const Pipeline& pl, const Context& ctx, const std::string& file,
                                   const Overrides& ov, RealFolders& folders) {
  Proposal p;
  p.Source = file;
  // A manifest could not carry such a name back, so the move could not be
  // rolled back: this file is left where it is, the rest of the batch goes on.
  if (std::any_of(file.begin(), file.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    p.Skip = true;
    p.SkipReason = "its path holds a control character (a tab, an escape...), and tavro could not roll such a "
                   "move back; give the file a name without one";
    return p;
  }

  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) {
    p.Skip = true;
    p.SkipReason = errno == ENOENT ? std::string(kGone)
                                   : fmt::format("cannot read the file: {}", Error::FromErrno(errno, "stat", file));
    return p;
  }
  p.ModTime = clock::TimePoint(std::chrono::duration_cast<clock::TimePoint::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  p.Size = st.st_size;

  // Only a regular file is hashed, so a FIFO or a device never blocks the batch.
  auto sha = hash::SHA256File(file);
  if (!sha) {
    p.Skip = true;
    p.SkipReason = fmt::format("cannot hash the file: {}", sha.error());
    return p;
  }
  p.SourceSHA = *sha;

  std::string text;
  p.OCREngine = "none";
  if (pl.Extractor) {
    auto ext = pl.Extractor->Extract(ctx, file);
    if (!ext && ext.error().Is(ocr::ErrCutShort)) {
      p.Skip = true;
      p.SkipReason = fmt::format(
          "{}{}, as a file still being written, or a download or copy that was interrupted, does; nothing is "
          "proposed for it until it is whole",
          kCutShort, ext.error().Message());
      return p;
    }
    if (ext) {
      if (!ext->Engine.empty()) p.OCREngine = ext->Engine;
      if (pl.OCRPages) p.OCRPages = std::move(ext->OCRPages);
      text = std::move(ext->Text);
      p.Warnings.insert(p.Warnings.end(), ext->Warnings.begin(), ext->Warnings.end());
    } else {
      const std::string& msg = ext.error().Message();
      p.Warnings.push_back(str::Contains(msg, ocr::ErrNoText.text)
                               ? msg
                               : fmt::format("{}: {}", ocr::ErrNoText.text, msg));
    }
  } else {
    p.Warnings.push_back(std::string(ocr::ErrNoText.text));
  }

  if (!pl.Classifier) return Fail(Error("ingest: no classifier configured"));
  // The text is lent to the request and taken back: one copy of a large
  // document's text at a time.
  classify::Request req;
  req.Text = std::move(text);
  req.Path = file;
  req.Catalog = pl.Catalog;
  auto cls = pl.Classifier->Classify(ctx, req);
  text = std::move(req.Text);
  if (!cls) return Fail(cls.error());

  p.DocType = cls->DocType;
  p.Category = cls->Category;
  p.Confidence = cls->Confidence;
  p.Classifier = cls->Engine;
  p.Fields = cls->Fields;
  p.DroppedFields = cls->Dropped;
  p.Degraded = cls->Degraded;
  p.Why.DocType = Reason{cls->DocType, "classifier",
                         fmt::format("classified as {} by the {} tier with confidence {}",
                                     str::Quote(cls->DocType), cls->Engine, str::Fixed2(cls->Confidence))};
  if (cls->Degraded) {
    p.Why.DocType.Detail =
        fmt::format("the {} tier did not answer ({}), so this came from the {} tier instead: {}",
                    cls->Degraded->Engine, cls->Degraded->Reason, cls->Engine, p.Why.DocType.Detail);
  }

  if (!ov.DocType.empty()) applyDocTypeOverride(pl, p, ov.DocType, *cls, text);

  const auto keepText = [&] { p.Text.assign(text, 0, std::min(text.size(), kKeptText)); };

  if (!classified(p)) {
    skipUnclassified(p);
    if (cls->Degraded) {
      const auto& d = *cls->Degraded;
      p.Why.DocType.Detail =
          fmt::format("the {} tier did not answer ({}); the {} tier ran in its place and returned {}",
                      d.Engine, d.Reason, cls->Engine, doctypes::kUnclassified);
    } else {
      p.Why.DocType.Detail = fmt::format("no tier reached the confidence threshold; the {} tier returned {}",
                                         cls->Engine, doctypes::kUnclassified);
    }
    keepText();
    return p;
  }

  if (!ov.Owners.empty()) {
    p.Owners = ov.Owners;
    p.Why.Owners = statedOwners(ov.Owners);
  } else {
    auto inferred = inferOwners(*pl.Cfg, file, text);
    p.Owners = std::move(inferred.Owners);
    p.Why.Owners = std::move(inferred.Why);
  }

  std::tie(p.Year, p.Why.Year) = inferYear(p.Fields, text, *p.ModTime, static_cast<int>(pl.Cfg->FiscalYear.StartMonth), pl.now());
  if (ov.Year > 0) {
    p.Year = ov.Year;
    p.Why.Year = Reason{std::to_string(ov.Year), "human",
                        fmt::format("year {}: you specified it with --set-year, so no year was "
                                    "inferred from the document or the file's date",
                                    ov.Year)};
  }

  std::tie(p.Identifier, p.Why.Identifier) = inferIdentifier(p.Fields, file, p.DocType, p.Owners);
  if (!ov.Identifier.empty()) {
    p.Identifier = ov.Identifier;
    p.Why.Identifier = Reason{ov.Identifier, "human",
                              fmt::format("identifier {}: you specified it with --set-identifier, so "
                                          "no identifier was inferred from the fields or the file name",
                                          str::Quote(ov.Identifier))};
  }
  keepText();

  conventions::Doc doc = conventionalDoc(p, file);
  auto dest = destination(pl, doc, &folders);
  if (!dest) {
    p.Skip = true;
    p.SkipReason = fmt::format("no conventional path could be built: {}", dest.error());
    return p;
  }
  if (!dest->second.empty()) p.Why.Owners.push_back(Reason{"", "none", dest->second});
  p.Dest = dest->first;
  if (p.Dest == p.Source) {
    p.Skip = true;
    p.SkipReason = std::string(kAlreadyFiled);
  }

  auto proposed = proposeTags(pl, p);
  p.Tags = std::move(proposed.Tags);
  p.DroppedTags = std::move(proposed.Dropped);
  p.TagsBefore = readSourceTags(pl, file);
  auto after = resultingTags(pl, p.TagsBefore, p.Tags, std::move(p.DroppedTags), p.Year);
  p.TagsAfter = std::move(after.Tags);
  p.DroppedTags = std::move(after.Dropped);
  return p;
}

void writeStrings(json::Writer& w, std::string_view key, const std::vector<std::string>& v) {
  if (v.empty()) return;
  w.Key(key).Strings(v);
}

}  // namespace

std::map<std::string, std::string> FiledDocuments(const config::Config& cfg, const std::set<std::string>& digests) {
  std::map<std::string, std::string> out;
  if (digests.empty()) return out;
  std::map<std::string, std::vector<std::string>> filed =
      recordedDigests(path::Clean(cfg.VaultRoot), nullptr).take();
  for (const std::string& sha : digests) {
    auto it = filed.find(sha);
    if (it == filed.end()) continue;
    for (const std::string& doc : it->second) {
      // A sidecar left stale by a changed document does not speak for it.
      if (!holds(doc, sha)) continue;
      out.emplace(sha, doc);
      break;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// JSON

void Reason::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("value").String(Value);
  w.Key("source").String(Source);
  w.Key("detail").String(Detail);
  w.EndObject();
}

void Rationale::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("doctype");
  DocType.WriteJSON(w);
  if (!Owners.empty()) {
    w.Key("owners").BeginArray();
    for (const auto& r : Owners) r.WriteJSON(w);
    w.EndArray();
  }
  w.Key("year");
  Year.WriteJSON(w);
  w.Key("identifier");
  Identifier.WriteJSON(w);
  if (Destination) {
    w.Key("destination");
    Destination->WriteJSON(w);
  }
  w.EndObject();
}

void DroppedTag::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("tag").String(Tag);
  w.Key("reason").String(Reason);
  w.EndObject();
}

void Proposal::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("index").Int(Index);
  w.Key("source").String(Source);
  w.Key("source_sha256").String(SourceSHA);
  w.Key("mod_time").String(ModTime ? rfc3339Local(*ModTime) : "0001-01-01T00:00:00Z");
  w.Key("size").Int(Size);
  w.Key("doctype").String(DocType);
  w.Key("category").String(Category);
  w.Key("confidence").Double(Confidence);
  w.Key("classifier").String(Classifier);
  w.Key("ocr_engine").String(OCREngine);
  if (!OCRPages.empty()) w.Key("ocr_pages").Raw(OCRPages);
  if (!Fields.empty()) {
    w.Key("fields").BeginObject();
    for (const auto& [k, v] : Fields) w.Key(k).String(v);
    w.EndObject();
  }
  if (!DroppedFields.empty()) {
    w.Key("dropped_fields").BeginArray();
    for (const auto& d : DroppedFields) d.WriteJSON(w);
    w.EndArray();
  }
  if (Degraded) {
    w.Key("degraded");
    Degraded->WriteJSON(w);
  }
  writeStrings(w, "owners", Owners);
  if (Year != 0) w.Key("year").Int(Year);
  if (!Identifier.empty()) w.Key("identifier").String(Identifier);
  if (!Dest.empty()) w.Key("dest").String(Dest);
  writeStrings(w, "tags", Tags);
  writeStrings(w, "tags_before", TagsBefore);
  writeStrings(w, "tags_after", TagsAfter);
  if (!DroppedTags.empty()) {
    w.Key("dropped_tags").BeginArray();
    for (const auto& d : DroppedTags) d.WriteJSON(w);
    w.EndArray();
  }
  w.Key("why");
  Why.WriteJSON(w);
  w.Key("skip").Bool(Skip);
  if (!SkipReason.empty()) w.Key("skip_reason").String(SkipReason);
  writeStrings(w, "warnings", Warnings);
  w.EndObject();
}

// ---------------------------------------------------------------------------
// The pipeline

tavro::Result<Pipeline> New(const config::Config* cfg) {
  if (!cfg) return Fail(Error("ingest: no vault configuration"));
  auto catalog = doctypes::Resolve(*cfg);
  if (!catalog) return Fail(catalog.error());
  auto names = conventions::New(*cfg);
  if (!names) return Fail(names.error());

  Pipeline p;
  p.Cfg = cfg;
  p.Catalog = std::make_shared<const doctypes::Catalog>(std::move(*catalog));
  p.Names = std::move(*names);
  p.Vocab = tags::NewVocabulary(*cfg);
  p.Extractor = std::make_shared<const ocr::Extractor>(ocr::NewExtractor(*cfg));
  p.Classifier = std::make_shared<const chainClassifier>(classify::New(cfg, p.Catalog));
  p.Engine = move::New(*cfg);
  p.Audit = audit::Open(cfg->AuditLogPath());
  p.Audit->Within(cfg->VaultRoot);
  p.Now = clock::SystemNow;
  return p;
}

clock::TimePoint Pipeline::now() const { return Now ? Now() : clock::SystemNow(); }

std::vector<std::string> Pipeline::Notices() const { return Extractor ? Extractor->Notices() : std::vector<std::string>{}; }

tavro::Result<std::vector<Proposal>> Pipeline::Analyze(const Context& ctx,
                                                       const std::vector<std::string>& paths) const {
  return AnalyzeWith(ctx, paths, Overrides{});
}

tavro::Result<std::vector<Proposal>> Pipeline::AnalyzeWith(const Context& ctx,
                                                           const std::vector<std::string>& paths,
                                                           const Overrides& overrides) const {
  if (!Cfg) return Fail(Error("ingest: no vault configuration"));
  auto ov = overrides.resolve(Cfg, Catalog.get());
  if (!ov) return Fail(ov.error());
  // The folders this run asks about, each resolved once for the run.
  RealFolders folders;
  auto files = collect(*Cfg, paths, NamedMayBeGone, folders);
  if (!files) return Fail(files.error());

  // Files are analysed on several workers, each writing its own slot; the
  // outcome is then read in path order, as if the files had been analysed
  // one after another: the first failed file decides, and a cancellation
  // seen when a file ends (or before it starts) stops the batch at the file
  // after it. Files past the point where the batch stops are not started.
  const size_t n = files->size();
  std::vector<std::optional<tavro::Result<Proposal>>> slots(n);
  std::atomic<size_t> failedAt{n};
  std::atomic<size_t> canceledAt{n};
  auto lower = [](std::atomic<size_t>& at, size_t i) {
    size_t cur = at.load();
    while (i < cur && !at.compare_exchange_weak(cur, i)) {
    }
  };
  pool::ForEach(n, pool::DefaultWorkers(), [&](size_t, size_t i) {
    if (i > failedAt.load() || i >= canceledAt.load()) return;
    if (ctx.Done()) {
      lower(canceledAt, i);
      return;
    }
    slots[i] = analyzeOne(*this, ctx, (*files)[i], *ov, folders);
    if (!*slots[i]) lower(failedAt, i);
    if (ctx.Done()) lower(canceledAt, i + 1);
  });

  std::vector<Proposal> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (i >= canceledAt.load()) {
      if (auto s = ctx.Err(); !s) return Fail(s.error().Context("ingest"));
    }
    if (!*slots[i]) return Fail(slots[i]->error());
    Proposal& p = **slots[i];
    p.Index = static_cast<int64_t>(i) + 1;
    out.push_back(std::move(p));
  }
  // Cancelled while the last file was read: its proposal is not what the
  // file holds, and the run ends as cancelled, not as a proposal.
  if (auto s = ctx.Err(); !s) return Fail(s.error().Context("ingest"));
  if (FindFiledCopies) skipFiledCopies(*Cfg, out);
  nameBatch(*this, out, &folders);
  nameDeclinedCopies(out);
  return out;
}

void Pipeline::Reclaim(std::vector<Proposal>& chosen) const {
  RealFolders folders;
  for (Proposal& p : chosen) {
    const bool twin = p.Skip && str::HasPrefix(p.SkipReason, kSameAsInBatch);
    const bool copy = p.Skip && str::HasPrefix(p.SkipReason, kAlreadyFiledIdentical);
    if ((p.Skip && !twin && !copy) || p.Dest.empty() || p.Dest == p.Source) continue;
    // The filed document a copy was matched with may have changed or gone
    // since: then this one is the document to file. One whose own file is
    // gone (and so was never read) has nothing to file.
    if (copy && (p.SourceSHA.empty() || holds(p.Dest, p.SourceSHA))) continue;
    p.Why.Destination.reset();
    if (!classified(p)) {
      p.Dest.clear();
      skipUnclassified(p);
      continue;
    }
    auto dest = destination(*this, conventionalDoc(p, p.Source), &folders);
    if (!dest) {
      p.Dest.clear();
      p.Skip = true;
      p.SkipReason = fmt::format("no conventional path could be built: {}", dest.error());
      continue;
    }
    p.Dest = dest->first;
    p.Skip = p.Dest == p.Source;
    p.SkipReason = p.Skip ? std::string(kAlreadyFiled) : "";
  }
  nameBatch(*this, chosen, &folders);
}

bool downloadCopyName(std::string_view file) {
  std::string stem = str::ToLower(fileStem(path::Base(file)));
  // A trailing number of one to three digits, as copies are counted.
  const auto dropNumber = [&stem](std::string_view open, std::string_view close) {
    if (!str::HasSuffix(stem, close)) return false;
    const size_t end = stem.size() - close.size();
    size_t at = end;
    while (at > 0 && std::isdigit(static_cast<unsigned char>(stem[at - 1]))) --at;
    if (at == end || end - at > 3 || at < open.size() || stem.compare(at - open.size(), open.size(), open) != 0) {
      return false;
    }
    stem.resize(at - open.size());
    return true;
  };
  if (dropNumber(" (", ")")) return true;
  (void)dropNumber(" ", "");
  return str::HasSuffix(stem, " copy") || str::HasSuffix(stem, "-copy");
}

void nameBatch(const Pipeline& pl, std::vector<Proposal>& ps, RealFolders* folders) {
  // Of files with the same bytes the first not named as a download's copy is
  // the one filed; the others are its copies.
  std::map<std::string, size_t> first;
  for (size_t i = 0; i < ps.size(); ++i) {
    if (!WouldFile(ps[i]) || ps[i].SourceSHA.empty()) continue;
    auto [it, added] = first.emplace(ps[i].SourceSHA, i);
    if (!added && downloadCopyName(ps[it->second].Source) && !downloadCopyName(ps[i].Source)) it->second = i;
  }
  // In path order: an earlier proposal of the batch holds its name before a
  // later one looks for a free one. Copies claim no name, so they wait.
  std::map<std::string, Claim> claimed;
  std::vector<size_t> copies;
  for (size_t i = 0; i < ps.size(); ++i) {
    Proposal& p = ps[i];
    if (WouldFile(p) && !p.SourceSHA.empty() && first.at(p.SourceSHA) != i) {
      copies.push_back(i);
      continue;
    }
    keepOffTakenName(pl, p, claimed, folders);
  }
  for (size_t i : copies) {
    Proposal& p = ps[i];
    const Proposal& original = ps[first.at(p.SourceSHA)];
    if (WouldFile(original)) {
      p.Skip = true;
      p.Dest = original.Dest;
      p.Why.Destination.reset();
      p.SkipReason =
          fmt::format("{}{}, which this batch files at {}", kSameAsInBatch, path::Base(original.Source), original.Dest);
    } else if (str::HasPrefix(original.SkipReason, kAlreadyFiledIdentical) || original.SkipReason == kAlreadyFiled) {
      p.Skip = true;
      p.Dest = original.SkipReason == kAlreadyFiled ? original.Source : original.Dest;
      p.Why.Destination.reset();
      p.SkipReason = std::string(kAlreadyFiledIdentical) + p.Dest;
    } else {
      keepOffTakenName(pl, p, claimed, folders);
    }
  }
}

void keepOffTakenName(const Pipeline& pl, Proposal& p, std::map<std::string, Claim>& claimed,
                      RealFolders* folders) {
  if (p.Skip || p.Dest.empty() || p.Dest == p.Source || !pl.Names) return;
  // `twin`: the same bytes are claimed by an earlier proposal of the batch;
  // `filed`: they already lie there in the vault.
  enum class Held { free, itself, twin, filed, other };
  // Who holds `dest`: the twin's name, or who holds it with other bytes.
  std::string holder;
  auto held = [&](const std::string& dest) {
    if (auto it = claimed.find(dest); it != claimed.end()) {
      holder = it->second.Name;
      if (it->second.SHA == p.SourceSHA && !p.SourceSHA.empty()) return Held::twin;
      holder = fmt::format("{}, also in this batch", it->second.Name);
      return Held::other;
    }
    if (dest == p.Source) return Held::itself;
    // One look at the name: a file of another size cannot hold the same
    // bytes, and one whose sidecar records other bytes is taken to hold
    // them, so only a file that may be this one's copy is hashed. A run of
    // a thousand names taken by filed documents hashes none of them.
    struct stat st{};
    if (::lstat(dest.c_str(), &st) != 0) return Held::free;
    if (S_ISREG(st.st_mode) && !p.SourceSHA.empty() && st.st_size == p.Size) {
      const std::string recorded = recordedSHA(sidecar::Path(dest));
      if ((recorded.empty() || recorded == p.SourceSHA) && holds(dest, p.SourceSHA)) return Held::filed;
    }
    holder = "a document already in the vault";
    return Held::other;
  };
  // A copy of what is filed, or of what this batch files, has nothing left
  // to file: saying so now keeps it from being offered as fileable.
  auto settle = [&](Held h) {
    if (h == Held::filed) {
      p.Skip = true;
      p.SkipReason = std::string(kAlreadyFiledIdentical) + p.Dest;
    } else if (h == Held::twin) {
      p.Skip = true;
      p.SkipReason = fmt::format("{}{}, which this batch files at {}", kSameAsInBatch, holder, p.Dest);
    }
  };

  const std::string conventional = p.Dest;
  const Held first = held(conventional);
  settle(first);
  if (first == Held::other) {
    const std::string takenBy = holder;
    conventions::Doc doc = conventionalDoc(p, p.Source);
    for (int n = 2; n <= kMaxModifier; ++n) {
      doc.Modifier = std::to_string(n);
      auto dest = destination(pl, doc, folders);
      // A pattern without a modifier renders the same name again: the
      // conventions allow no other, and filing reports the name as taken.
      if (!dest || dest->first == conventional) break;
      const Held h = held(dest->first);
      if (h == Held::other) {
        // Every modifier is taken: filing would only be refused, so the
        // proposal says so now, and how to name the document instead.
        if (n == kMaxModifier) {
          p.Skip = true;
          p.SkipReason = fmt::format(
              "{}{} and the names with the modifiers 2 to {} all hold other documents; give this one an "
              "identifier of its own with --set-identifier",
              kNoFreeName, str::Quote(path::Base(conventional)), kMaxModifier);
        }
        continue;
      }
      p.Dest = dest->first;
      // The same bytes under a modified name are simply already filed.
      settle(h);
      if (h == Held::free) {
        p.Why.Destination = Reason{
            doc.Modifier, "vault",
            fmt::format("{} is the conventional name, but it holds a different document ({}), so this one "
                        "is named with the modifier {}, the first free one",
                        str::Quote(path::Base(conventional)), takenBy, doc.Modifier)};
      }
      break;
    }
    if (p.Dest == p.Source) {
      p.Skip = true;
      p.SkipReason = std::string(kAlreadyFiled);
    }
  }
  if (!p.Skip) claimed.emplace(p.Dest, Claim{path::Base(p.Source), p.SourceSHA});
}

// ---------------------------------------------------------------------------
// Destination and tags

Status insideVault(std::string_view dest, std::string_view root, RealFolders* folders) {
  if (folders ? folders->Inside(root, dest) : fs::ResolvesInside(root, dest)) return {};
  return Failf("destination {} is outside the vault root {}", str::Quote(dest), str::Quote(path::Clean(root)));
}

tavro::Result<std::pair<std::string, std::string>> destination(const Pipeline& pl, const conventions::Doc& doc,
                                                               RealFolders* folders) {
  if (!pl.Names) return Fail(Error("ingest: no file-name conventions"));
  auto dest = pl.Names->Path(doc);
  if (!dest) return Fail(dest.error());
  if (auto s = insideVault(*dest, pl.Cfg->VaultRoot, folders); !s) return Fail(s.error());
  if (auto s = move::NameFits(*dest); !s) return Fail(s.error());

  std::string note;
  if (doc.Owners.empty()) {
    const config::Category* cat = pl.Cfg->CategoryFor(doc.Category);
    if (cat && !cat->Shared.empty()) {
      const std::string word = pl.Names->Word(cat->Shared);
      const std::string stem = fileStem(*dest);
      const std::string& sep = pl.Cfg->Filename.FieldSep;
      std::vector<std::string> pieces = sep.empty() ? std::vector<std::string>{stem} : str::Split(stem, sep);
      if (std::find(pieces.begin(), pieces.end(), word) != pieces.end()) {
        note = fmt::format(
            "no owner matched, and this vault's filename pattern requires a name, so the file name "
            "uses {}; the folder is still the category's shared/unowned location. Set an owner "
            "before approving if that is wrong.",
            str::Quote(word));
      }
    }
  }
  return std::pair{std::move(*dest), std::move(note)};
}

ProposedTags proposeTags(const Pipeline& pl, const Proposal& prop) {
  struct candidate {
    std::string tag;
    std::string why;
  };
  std::vector<candidate> cands;
  for (const auto& owner : prop.Owners) {
    auto person = pl.Cfg->FindPerson(owner);
    if (person && !person->Tag.empty()) cands.push_back({person->Tag, "owner " + person->Name});
  }
  if (std::string fy = fiscalYearTag(pl, prop.Year); !fy.empty()) {
    cands.push_back({std::move(fy), "fiscal year of the document"});
  }
  if (std::string slug = config::Slug(prop.Identifier); !slug.empty()) {
    cands.push_back({slug, "identifier " + prop.Identifier});
  }
  cands.push_back({"active", "newly ingested documents start as active"});

  ProposedTags out;
  std::set<std::string> seen;
  for (const auto& c : cands) {
    std::string tag = str::ToLower(str::TrimSpace(c.tag));
    if (tag.empty() || !seen.insert(tag).second) continue;
    if (pl.Vocab && pl.Vocab->Kind(tag) == tags::Kind::Unknown) {
      out.Dropped.push_back(DroppedTag{
          tag, fmt::format("proposed from {}, but it is not in the vault's tag vocabulary; add it to "
                           "vault.yaml to use it",
                           c.why)});
      continue;
    }
    out.Tags.push_back(tag);
  }
  std::sort(out.Tags.begin(), out.Tags.end());
  return out;
}

std::vector<std::string> readSourceTags(const Pipeline& pl, const std::string& path) {
  // A document already in the vault may have lost its tags on the way here;
  // its sidecar still records them.
  auto t = pl.Tags.ReadDocument(path);
  if (!t) return {};
  return std::move(t->Tags);
}

std::string fiscalYearTag(const Pipeline& pl, int64_t year) {
  if (year <= 0) return "";
  auto cal = fycal::New(pl.Cfg->FiscalYear.StartMonth, pl.Cfg->FiscalYear.LabelFormat);
  return str::ToLower(str::TrimSpace(cal.YearOf(year).Tag()));
}

ProposedTags resultingTags(const Pipeline& pl, const std::vector<std::string>& before,
                           const std::vector<std::string>& proposed, std::vector<DroppedTag> dropped,
                           int64_t year) {
  ProposedTags out;
  out.Dropped = std::move(dropped);
  const std::string filedYear = fiscalYearTag(pl, year);
  std::set<std::string> seen;
  for (const auto& tag : before) {
    if (!seen.insert(tag).second) continue;
    // Without a vocabulary no tag has a kind, and every one is kept.
    const std::optional<tags::Kind> kind = pl.Vocab ? std::optional(pl.Vocab->Kind(tag)) : std::nullopt;
    if (kind == tags::Kind::Unknown) {
      out.Dropped.push_back(DroppedTag{
          tag,
          "already on the source file, but it is not in the vault's tag vocabulary; it is not carried "
          "into the vault (the source keeps it in staging). Add it to vault.yaml to keep it"});
      continue;
    }
    // A document has one fiscal year: a tag left from filing it under
    // another year (filed, rolled back, filed again) would make it untrue.
    if (kind == tags::Kind::FiscalYear && !filedYear.empty() && tag != filedYear) {
      out.Dropped.push_back(DroppedTag{
          tag, fmt::format("already on the source file, but it is the tag of another fiscal year; the document "
                           "is filed under {}, which replaces it",
                           filedYear)});
      continue;
    }
    out.Tags.push_back(tag);
  }
  for (const auto& tag : proposed) {
    if (seen.insert(tag).second) out.Tags.push_back(tag);
  }
  std::sort(out.Tags.begin(), out.Tags.end());
  return out;
}

Status NotVaultPlumbing(const config::Config& cfg, const std::string& p) {
  RealFolders folders;
  const plumbing own(cfg, folders);
  const std::string realDir = folders.Of(path::Dir(p));
  if (const char* dir = own.reservedDir(realDir)) {
    return Failf("{} lies in {}, which holds tavro's own records, not documents", p, dir);
  }
  struct stat st{};
  if (::stat(p.c_str(), &st) == 0) {
    if (const char* what = own.owner(realDir, path::Base(p), st)) {
      return Failf("{} is {}, not a document", p, what);
    }
  }
  if (sidecar::IsSidecar(p)) return Failf("{} is a sidecar, not a document; it travels with its document", p);
  return {};
}

}  // namespace tavro::ingest
