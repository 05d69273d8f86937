// The record, outside every vault, of the manifests tavro wrote that move
// files across a vault's edge.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/sha256.hpp"
#include "base/strings.hpp"
#include "userconfig/userconfig.hpp"
#include "vaultkit/conventions/conventions.hpp"
#include "vaultkit/move/internal.hpp"
#include "vaultkit/move/move.hpp"

namespace tavro::move {

namespace {

// A record is three lines, each at most a path.
constexpr uint64_t kMaxRecordBytes = 3 * 4096 + 64;
// Records of the very same bytes at the very same name (a vault made again
// where it was, its clock the same to the second): "", "-2", ... Records of
// the previous layout, named by the digest alone, went as far.
constexpr int kMaxRecordsPerName = 999;

const Sentinel ErrInsideVault{"the state folder lies inside the vault"};

// A digest as SHA256 gives it: nothing else names a record.
bool isDigest(std::string_view sha) {
  return sha.size() == 64 &&
         std::all_of(sha.begin(), sha.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A record's name: the manifest's digest and a digest of the manifest's own
// name, so manifests of the same bytes under other names each have their
// own record however many there are; "-<n>" for the same name again.
std::string recordName(std::string_view sha, std::string_view manifest, int n) {
  const std::string of = hash::SHA256Hex(path::Base(manifest)).substr(0, 16);
  return n == 1 ? fmt::format("{}.{}", sha, of) : fmt::format("{}.{}-{}", sha, of, n);
}
// The names of the previous layout: "<sha>", "<sha>-2", ...
std::string legacyName(std::string_view sha, int n) {
  return n == 1 ? std::string(sha) : fmt::format("{}-{}", sha, n);
}

// `p` with every link followed; `p` cleaned when it cannot be resolved.
std::string realPath(std::string_view p) {
  std::unique_ptr<char, decltype(&::free)> real(::realpath(std::string(p).c_str(), nullptr), &::free);
  return real ? std::string(real.get()) : path::Clean(p);
}

// The folder a vault's root names, as the system knows it: it stays the same
// through a rename or a link. Its device and inode alone may come back for
// a folder made after it is gone; its birth time, to the nanosecond, does
// not. A file system that keeps no birth time gives none.
struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  std::optional<std::pair<int64_t, uint32_t>> born;
};
std::optional<Identity> identityOf(std::string_view folder) {
  struct statx sx{};
  if (::statx(AT_FDCWD, std::string(folder).c_str(), 0, STATX_INO | STATX_BTIME, &sx) != 0) return std::nullopt;
  Identity id{makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino, std::nullopt};
  if (sx.stx_mask & STATX_BTIME) id.born = std::pair{sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec};
  return id;
}
// How a record writes it: "<dev> <ino>", then " <seconds>.<nanoseconds>" of
// its birth when known.
std::string identityText(const Identity& id) {
  std::string out =
      fmt::format("{} {}", static_cast<unsigned long long>(id.dev), static_cast<unsigned long long>(id.ino));
  if (id.born) out += fmt::format(" {}.{:09}", id.born->first, id.born->second);
  return out;
}

// Whether the folder open at `fd` is the folder `vault` or lies beneath it,
// judged by walking up from it, through ".." as the system resolves it: a
// link or a second mount of the vault on the way cannot hide it.
bool beneath(int fd, const Identity& vault) {
  fs::Fd at(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  for (int depth = 0; at.valid() && depth < 4096; ++depth) {
    struct stat here{}, up{};
    if (::fstat(at.get(), &here) != 0) return false;
    if (here.st_dev == vault.dev && here.st_ino == vault.ino) return true;
    fs::Fd parent(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid() || ::fstat(parent.get(), &up) != 0) return false;
    // The top of the tree is its own parent.
    if (up.st_dev == here.st_dev && up.st_ino == here.st_ino) return false;
    at = std::move(parent);
  }
  return false;
}

// The path of the folder open at `fd`, as the system names it; "" when it
// does not say.
std::string folderPath(int fd) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(fmt::format("/proc/self/fd/{}", fd).c_str(), buf, sizeof buf - 1);
  return n > 0 && buf[0] == '/' ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// What to change when no record can be kept for the reason `err`.
std::string remedy(const Error& err, const std::string& dir) {
  if (err.Is(ErrInsideVault)) {
    return "set XDG_STATE_HOME to a folder outside the vault (as an absolute path)";
  }
  switch (err.Errno()) {
    case EROFS:
    case EACCES:
    case EPERM:
      return fmt::format("make {} writable, or set XDG_STATE_HOME to a folder outside the vault that you can write",
                         path::Dir(dir));
    case ENOTDIR:
    case EEXIST:
      return fmt::format("move away the file that stands where the folder {} or one above it belongs, or set "
                         "XDG_STATE_HOME to another folder outside the vault",
                         dir);
    case ELOOP:
      return fmt::format("put a folder in place of the link at {}", dir);
    case ENOSPC:
    case EDQUOT:
      return "free some space on its disk";
    default:
      return "set XDG_STATE_HOME to a folder outside the vault that you can write";
  }
}

struct Parsed {
  std::string Manifest, Root;
  std::optional<Identity> Vault;
  // The mark the vault's folder held when the record was kept; none in a
  // record from before records named one.
  std::optional<std::string> Mark;
};

// The file beside a vault's manifests that names the vault: 32 random hex
// digits, made once, at the first record of a crossing. It goes wherever
// the vault's files go (a backup, a restore, a share mounted again), where
// a folder's device, inode and birth time do not.
constexpr std::string_view kMarkName = ".vault-mark";
constexpr size_t kMarkDigits = 32;

bool isMark(std::string_view m) {
  return m.size() == kMarkDigits &&
         std::all_of(m.begin(), m.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The mark in the manifest folder `dir` of the vault at `vault`, reached
// from the vault root without following a link; with Create::yes one is
// made when there is none. None when there is none, or what stands there is
// no mark.
std::optional<std::string> markOf(std::string_view vault, const std::string& dir, fs::Create create) {
  auto folder = fs::OpenDirBeneath(vault, dir, fs::Create::no);
  if (!folder) return std::nullopt;
  auto read = [&]() -> std::optional<std::string> {
    auto text = fs::ReadRegularFileAt(folder->get(), dir, kMarkName, 256);
    if (!text) return std::nullopt;
    std::string m(str::TrimSpace(*text));
    return isMark(m) ? std::optional(m) : std::nullopt;
  };
  if (auto m = read()) return m;
  if (create == fs::Create::no) return std::nullopt;
  const std::string mark = hash::SHA256Hex(fs::RandomSuffix(32) + fs::RandomSuffix(32)).substr(0, kMarkDigits);
  fs::Fd fd(::openat(folder->get(), std::string(kMarkName).c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  // Another tavro made one meanwhile: that one stands.
  if (!fd.valid()) return errno == EEXIST ? read() : std::nullopt;
  if (!fs::WriteAll(fd.get(), mark + "\n") || ::fsync(fd.get()) != 0) {
    ::unlinkat(folder->get(), std::string(kMarkName).c_str(), 0);
    return std::nullopt;
  }
  (void)::fsync(folder->get());
  return mark;
}

std::optional<Parsed> parseRecord(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) return std::nullopt;
    lines.emplace_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  if (lines.size() < 2 || lines.size() > 4) return std::nullopt;
  Parsed p{lines[0], lines[1], std::nullopt, std::nullopt};
  if (lines.size() == 4) {
    if (!lines[3].starts_with("mark ") || !isMark(std::string_view(lines[3]).substr(5))) return std::nullopt;
    p.Mark = lines[3].substr(5);
    lines.pop_back();
  }
  if (!path::IsAbs(p.Manifest) || !path::IsAbs(p.Root)) return std::nullopt;
  if (lines.size() == 3) {
    unsigned long long dev = 0, ino = 0;
    long long sec = 0;
    unsigned nsec = 0;
    int used = 0;
    const int got = std::sscanf(lines[2].c_str(), "%llu %llu%n %lld.%9u%n", &dev, &ino, &used, &sec, &nsec, &used);
    if (got < 2 || static_cast<size_t>(used) != lines[2].size()) return std::nullopt;
    p.Vault = Identity{static_cast<dev_t>(dev), static_cast<ino_t>(ino), std::nullopt};
    if (got == 4) p.Vault->born = std::pair{static_cast<int64_t>(sec), static_cast<uint32_t>(nsec)};
  }
  return p;
}

// The record `name` in the folder open at `dir`; none when there is none,
// it is no regular file (never followed when a link) or cannot be read.
std::optional<std::string> readRecord(int dir, const std::string& dirPath, const std::string& name) {
  auto text = fs::ReadRegularFileAt(dir, dirPath, name, kMaxRecordBytes);
  if (!text) return std::nullopt;
  return std::move(*text);
}

bool missing(int dir, const std::string& name) {
  struct stat st{};
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

}  // namespace

Ledger::Ledger() {
  auto state = userconfig::StateDir();
  if (!state) {
    fault_ = state.error().Message();
    return;
  }
  *this = In(path::Join(*state, "crossings"));
}

Ledger::Ledger(std::string dir, std::string fault) : dir_(std::move(dir)), fault_(std::move(fault)) {}

Ledger Ledger::In(std::string dir) {
  if (!path::IsAbs(dir)) return Ledger("", fmt::format("{} is not an absolute path", dir));
  return Ledger(path::Clean(dir), "");
}

tavro::Result<fs::Fd> Ledger::open(std::string_view vault, fs::Create create) const {
  if (dir_.empty()) return Fail(Error(fault_));
  const std::string state = path::Dir(dir_);
  auto inside = [&](const std::string& real) {
    const std::string is = real == state ? "" : fmt::format(" (it is {})", real);
    return Fail(Error::Wrap(fmt::format("the state folder {} lies inside the vault {}{}", state, vault, is),
                            Error(ErrInsideVault)));
  };
  const auto self = identityOf(vault);
  // Down from the top one folder at a time, links followed (XDG_STATE_HOME
  // or its tavro/ may be links), each folder judged before anything is made
  // in it: nothing is made inside the vault, whatever the way there holds.
  fs::Fd parent(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::string walked = "/";
  const std::vector<std::string> elems = path::Elements(state.substr(1));
  for (size_t i = 0; i < elems.size() && parent.valid(); ++i) {
    const std::string& elem = elems[i];
    walked = path::Join(walked, elem);
    fs::Fd next(::openat(parent.get(), elem.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!next.valid() && errno == ENOENT && create == fs::Create::yes) {
      if (self && beneath(parent.get(), *self)) {
        std::string real = folderPath(parent.get());
        for (size_t j = i; j < elems.size(); ++j) real = path::Join(real, elems[j]);
        return inside(real.empty() ? state : real);
      }
      if (::mkdirat(parent.get(), elem.c_str(), 0700) != 0 && errno != EEXIST) {
        return Fail(Error::FromErrno(errno, "mkdir", walked));
      }
      next = fs::Fd(::openat(parent.get(), elem.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!next.valid()) {
      const int err = errno;
      // A link to nowhere: what it names is judged, never made.
      char target[PATH_MAX];
      const ssize_t n = ::readlinkat(parent.get(), elem.c_str(), target, sizeof target - 1);
      if (err == ENOENT && n > 0) {
        const std::string to(target, static_cast<size_t>(n));
        const std::string named = fs::ResolveExisting(path::IsAbs(to) ? to : path::Join(path::Dir(walked), to));
        if (self && path::Within(realPath(vault), named)) return inside(named);
        return Fail(Error::Wrap(fmt::format("{} is a link to {}, which is not there", walked, to),
                                Error::FromErrno(ENOENT)));
      }
      return Fail(Error::FromErrno(err, create == fs::Create::yes ? "mkdir" : "open", walked));
    }
    parent = std::move(next);
  }
  if (!parent.valid()) return Fail(Error::FromErrno(errno, "open", state));
  // The folder as opened decides, not its path read again.
  if (self && beneath(parent.get(), *self)) return inside(realPath(state));
  const std::string name = path::Base(dir_);
  if (create == fs::Create::yes && ::mkdirat(parent.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
    return Fail(Error::FromErrno(errno, "mkdir", dir_));
  }
  fs::Fd fd(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    const int err = errno;
    struct stat st{};
    if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      return Fail(Error::Wrap(fmt::format("{} is a link, and tavro reaches its records only without one", dir_),
                              Error::FromErrno(ELOOP)));
    }
    return Fail(Error::FromErrno(err, "open", dir_));
  }
  return fd;
}

Status Ledger::Ready(std::string_view vault) const {
  auto dir = open(vault, fs::Create::yes);
  if (dir && ::faccessat(dir->get(), ".", W_OK, AT_EACCESS) != 0) {
    dir = Fail(Error::FromErrno(errno, "write into", dir_));
  }
  if (!dir) return Fail(Error::Wrap(fmt::format("{}; {}", dir.error(), remedy(dir.error(), dir_)), dir.error()));
  return {};
}

Status Ledger::Keep(std::string_view sha, std::string_view manifest, std::string_view root,
                    std::string_view vault) const {
  if (!isDigest(sha)) return Failf("{} is not a SHA-256 digest", sha);
  auto dir = open(vault, fs::Create::yes);
  if (!dir) return Fail(Error::Wrap(fmt::format("{}; {}", dir.error(), remedy(dir.error(), dir_)), dir.error()));
  const auto self = identityOf(vault);
  if (!self) return Fail(Error::FromErrno(errno, "stat", vault));
  // The manifest as written, the vault root of then, that root's folder,
  // and the vault's mark (made now when it has none; a vault whose mark
  // cannot be made is known by its folder alone).
  std::string text = fmt::format("{}\n{}\n{}\n", manifest, root, identityText(*self));
  if (auto rel = path::Rel(path::Clean(root), path::Dir(path::Clean(manifest)))) {
    if (auto mark = markOf(vault, path::Join(path::Clean(vault), *rel), fs::Create::yes)) {
      text += fmt::format("mark {}\n", *mark);
    }
  }
  const auto failed = [&](const Error& err) {
    return Fail(Error::Wrap(fmt::format("{}; {}", err, remedy(err, dir_)), err));
  };
  for (int n = 1; n <= kMaxRecordsPerName; ++n) {
    const std::string name = recordName(sha, manifest, n);
    if (!missing(dir->get(), name)) {
      // Already recorded as it is now; any other record stays as it is.
      if (readRecord(dir->get(), dir_, name) == text) return {};
      continue;
    }
    // Only the user reads or writes it; whole or not at all.
    auto tmp = fs::TempFile::CreateAt(dir->get(), dir_, ".record-");
    if (!tmp) return failed(tmp.error());
    if (auto s = fs::WriteAll(tmp->fd(), text); !s) return failed(s.error());
    // On stable storage before the first file moves: a kill after that must
    // not leave moves no record vouches for.
    if (::fsync(tmp->fd()) != 0) return failed(Error::FromErrno(errno, "sync", tmp->Path()));
    auto placed = renameNoReplaceAt(dir->get(), tmp->Name(), dir->get(), name, path::Join(dir_, name));
    if (!placed) {
      if (placed.error().Is(ErrDestinationExists)) {
        // Another tavro took the name meanwhile: look at it again.
        --n;
        continue;
      }
      return failed(placed.error());
    }
    tmp->Commit();
    if (::fsync(dir->get()) != 0) return failed(Error::FromErrno(errno, "sync", dir_));
    return {};
  }
  return Failf("{}: {} records of the same manifest {} are there already; move the oldest of them out of that "
               "folder (the rollback of the manifests they record then moves nothing across the edge of the vault)",
               dir_, kMaxRecordsPerName, path::Base(manifest));
}

Ledger::Finding Ledger::find(std::string_view sha, std::string_view given, std::string_view vault) const {
  Finding out;
  if (!isDigest(sha) || !path::IsAbs(given) || !path::IsAbs(vault)) return out;
  auto dir = open(vault, fs::Create::no);
  if (!dir) return out;
  const std::string root = path::Clean(vault);
  // A sync tool's conflict copy stands beside the manifest it copies, under
  // a name of its own: when two computers wrote one name, each keeps its own
  // bytes, and whichever the tool renamed is covered where it lies.
  std::string manifest = path::Clean(given);
  if (auto copy = conventions::ConflictOf(path::Base(manifest))) {
    manifest = path::Join(path::Dir(manifest), copy->Original);
  }
  auto here = path::Rel(root, manifest);
  if (!here || !path::Within(root, manifest)) return out;
  const auto self = identityOf(vault);
  const std::string realVault = realPath(vault);
  const auto mark = markOf(vault, path::Dir(manifest), fs::Create::no);
  // Whether a record naming the folder `was` (none: a record from before
  // records named it) of the root `then`, whose vault held `wasMarked`, is
  // of this vault's folder.
  const auto sameFolder = [&](const std::optional<Identity>& was, const std::string& then,
                              const std::optional<std::string>& wasMarked) {
    const bool samePlace = fs::LstatKind(then) != fs::Kind::missing && realPath(then) == realVault;
    // The vault's own files, at the same place: a share mounted again (a new
    // device, new inodes, no birth time) or the owner's restore there.
    if (wasMarked && samePlace && mark == wasMarked) return true;
    if (!was) return samePlace;
    if (!self || was->ino != self->ino) return false;
    // Born then: that very folder, wherever it is now (its device may be
    // numbered anew once mounted again where it was).
    if (was->born) return was->born == self->born && (was->dev == self->dev || samePlace);
    // Its inode alone may be another folder's now: only its place vouches.
    return samePlace;
  };
  for (const bool legacy : {false, true}) {
    for (int n = 1; n <= kMaxRecordsPerName; ++n) {
      const std::string name = legacy ? legacyName(sha, n) : recordName(sha, manifest, n);
      if (missing(dir->get(), name)) break;
      auto text = readRecord(dir->get(), dir_, name);
      if (!text) continue;
      auto rec = parseRecord(*text);
      if (!rec || !path::Within(rec->Root, rec->Manifest)) continue;
      // The same manifest path beneath the root of the same vault.
      if (path::Rel(path::Clean(rec->Root), path::Clean(rec->Manifest)) != *here) continue;
      if (sameFolder(rec->Vault, rec->Root, rec->Mark)) {
        out.Covering = path::Clean(rec->Root);
        return out;
      }
      out.Elsewhere = path::Clean(rec->Root);
    }
  }
  return out;
}

std::optional<std::string> Ledger::Covering(std::string_view sha, std::string_view manifest,
                                            std::string_view vault) const {
  return find(sha, manifest, vault).Covering;
}

std::optional<std::string> Ledger::Elsewhere(std::string_view sha, std::string_view manifest,
                                             std::string_view vault) const {
  auto found = find(sha, manifest, vault);
  return found.Covering ? std::nullopt : found.Elsewhere;
}

std::string Ledger::Fault(std::string_view vault) const {
  auto dir = open(vault, fs::Create::no);
  if (dir || dir.error().Errno() == ENOENT) return {};
  return dir.error().Message();
}

bool Crosses(const std::string& root, const Row& row) {
  return !fs::ResolvesInside(root, row.CurrentPath) || !fs::ResolvesInside(root, row.OriginalPath);
}

}  // namespace tavro::move
