// The record, outside every vault, of the manifests tavro wrote that move
// files across a vault's edge.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "userconfig/userconfig.hpp"
#include "vaultkit/conventions/conventions.hpp"
#include "vaultkit/move/internal.hpp"
#include "vaultkit/move/move.hpp"

namespace tavro::move {

namespace {

// A record is three lines, each at most a path.
constexpr uint64_t kMaxRecordBytes = 3 * 4096 + 64;
// Manifests of the very same bytes: one record each, "<sha>", "<sha>-2", ...
constexpr int kMaxRecordsPerDigest = 999;

const Sentinel ErrInsideVault{"the state folder lies inside the vault"};

// A digest as SHA256 gives it: nothing else names a record.
bool isDigest(std::string_view sha) {
  return sha.size() == 64 &&
         std::all_of(sha.begin(), sha.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string recordName(std::string_view sha, int n) {
  return n == 1 ? std::string(sha) : fmt::format("{}-{}", sha, n);
}

// `p` with every link followed; `p` cleaned when it cannot be resolved.
std::string realPath(std::string_view p) {
  std::unique_ptr<char, decltype(&::free)> real(::realpath(std::string(p).c_str(), nullptr), &::free);
  return real ? std::string(real.get()) : path::Clean(p);
}

// The folder a vault's root names, as the system knows it: it stays the same
// through a rename or a link.
struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const Identity&) const = default;
};
std::optional<Identity> identityOf(std::string_view folder) {
  struct stat st{};
  if (::stat(std::string(folder).c_str(), &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

// Whether the folder open at `fd` is the folder `vault` or lies beneath it,
// judged by walking up from it, through ".." as the system resolves it: a
// link or a second mount of the vault on the way cannot hide it.
bool beneath(int fd, const Identity& vault) {
  fs::Fd at(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  for (int depth = 0; at.valid() && depth < 4096; ++depth) {
    struct stat here{}, up{};
    if (::fstat(at.get(), &here) != 0) return false;
    if (Identity{here.st_dev, here.st_ino} == vault) return true;
    fs::Fd parent(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid() || ::fstat(parent.get(), &up) != 0) return false;
    // The top of the tree is its own parent.
    if (up.st_dev == here.st_dev && up.st_ino == here.st_ino) return false;
    at = std::move(parent);
  }
  return false;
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
};

std::optional<Parsed> parseRecord(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) return std::nullopt;
    lines.emplace_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  if (lines.size() < 2 || lines.size() > 3) return std::nullopt;
  Parsed p{lines[0], lines[1], std::nullopt};
  if (!path::IsAbs(p.Manifest) || !path::IsAbs(p.Root)) return std::nullopt;
  if (lines.size() == 3) {
    unsigned long long dev = 0, ino = 0;
    if (std::sscanf(lines[2].c_str(), "%llu %llu", &dev, &ino) != 2) return std::nullopt;
    p.Vault = Identity{static_cast<dev_t>(dev), static_cast<ino_t>(ino)};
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
  const std::string realVault = realPath(vault);
  // Nothing is made inside the vault, whatever links the way there holds.
  if (const std::string real = fs::ResolveExisting(state); path::Within(realVault, real)) return inside(real);
  if (create == fs::Create::yes) {
    if (auto s = fs::MkdirAll(state, 0700); !s) return Fail(s.error());
  }
  fs::Fd parent(::open(state.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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

Status Ledger::Keep(std::string_view sha, std::string_view manifest, std::string_view root,
                    std::string_view vault) const {
  if (!isDigest(sha)) return Failf("{} is not a SHA-256 digest", sha);
  auto dir = open(vault, fs::Create::yes);
  if (!dir) {
    return Fail(Error::Wrap(fmt::format("{}; {}", dir.error(), remedy(dir.error(), dir_.empty() ? "" : dir_)),
                            dir.error()));
  }
  const auto self = identityOf(vault);
  if (!self) return Fail(Error::FromErrno(errno, "stat", vault));
  // The manifest as written, the vault root of then, and that root's folder.
  const std::string text = fmt::format("{}\n{}\n{} {}\n", manifest, root, static_cast<unsigned long long>(self->dev),
                                       static_cast<unsigned long long>(self->ino));
  const auto failed = [&](const Error& err) {
    return Fail(Error::Wrap(fmt::format("{}; {}", err, remedy(err, dir_)), err));
  };
  for (int n = 1; n <= kMaxRecordsPerDigest; ++n) {
    const std::string name = recordName(sha, n);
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
  return Failf("{}: no free name left for a record of {}", dir_, sha);
}

std::optional<std::string> Ledger::Covering(std::string_view sha, std::string_view manifest,
                                            std::string_view vault) const {
  if (!isDigest(sha) || !path::IsAbs(manifest) || !path::IsAbs(vault)) return std::nullopt;
  auto dir = open(vault, fs::Create::no);
  if (!dir) return std::nullopt;
  const std::string root = path::Clean(vault);
  auto here = path::Rel(root, path::Clean(manifest));
  if (!here || !path::Within(root, path::Clean(manifest))) return std::nullopt;
  // A sync tool's conflict copy stands beside the manifest it copies, under
  // a name of its own: when two computers wrote one name, each keeps its
  // own bytes, and whichever the tool renamed is covered where it lies.
  std::string copied = *here;
  if (auto copy = conventions::ConflictOf(path::Base(*here))) copied = path::Join(path::Dir(*here), copy->Original);
  const auto self = identityOf(vault);
  const std::string realVault = realPath(vault);
  for (int n = 1; n <= kMaxRecordsPerDigest; ++n) {
    const std::string name = recordName(sha, n);
    if (missing(dir->get(), name)) break;
    auto text = readRecord(dir->get(), dir_, name);
    if (!text) continue;
    auto rec = parseRecord(*text);
    if (!rec || !path::Within(rec->Root, rec->Manifest)) continue;
    // The same manifest path beneath the root...
    const auto at = path::Rel(path::Clean(rec->Root), path::Clean(rec->Manifest));
    if (at != *here && at != copied) continue;
    // ... of the same vault: its folder (renamed or reached another way since),
    // or the folder at the same place. A record from before it named the
    // folder takes a root that is gone for this one renamed, as then.
    const bool samePlace = fs::LstatKind(rec->Root) != fs::Kind::missing && realPath(rec->Root) == realVault;
    const bool same = rec->Vault ? (self && *rec->Vault == *self) || samePlace
                                 : samePlace || fs::LstatKind(rec->Root) == fs::Kind::missing;
    if (same) return path::Clean(rec->Root);
  }
  return std::nullopt;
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
