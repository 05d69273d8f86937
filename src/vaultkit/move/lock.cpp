// The vault's lock: one file in the staging folder, held with flock by the
// command that changes the vault. It also carries the manifest of the batch
// running under it, so a holder killed part-way leaves the next one enough to
// finish its work.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "base/path.hpp"
#include "base/strings.hpp"
#include "vaultkit/move/internal.hpp"
#include "vaultkit/move/move.hpp"

namespace tavro::move {

namespace {

constexpr std::string_view kLockName = ".tavro.lock";
constexpr std::chrono::milliseconds kPoll{25};
// A note is one path.
constexpr size_t kMaxNote = 64 * 1024;

// Whether a regular file (never a link) with the digest `sha` is at `p`.
bool holds(const std::string& p, const std::string& sha) {
  if (sha.empty() || fs::LstatKind(p) != fs::Kind::regular) return false;
  auto got = SHA256(p);
  return got && *got == sha;
}

// The same for `name` in the folder open at `dir`.
bool holdsAt(int dir, const std::string& dirPath, const std::string& name, const std::string& sha) {
  struct stat st{};
  if (sha.empty() || ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    return false;
  }
  auto got = hashAt(dir, dirPath, name);
  return got && *got == sha;
}

// Removes our copy `name` (a regular file) from the folder open at `dir`.
void removeCopyAt(int dir, const std::string& name) {
  struct stat st{};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  ::unlinkat(dir, name.c_str(), 0);
  (void)::fsync(dir);
}

// The folder of `p`, a path the note's manifest names, when `p` lies beneath
// the vault root, opened from there without following a link. A path that is
// not absolute and clean, lies elsewhere or passes through a link fails with
// ErrOutside; a folder that is not there fails with its own error.
const Sentinel ErrOutside{"not beneath the vault, reached without a link"};
tavro::Result<fs::Fd> folderBeneath(const Engine& e, const std::string& p) {
  const std::string root = e.VaultRoot.empty() ? std::string() : path::Clean(e.VaultRoot);
  const std::string dir = path::Dir(p);
  if (root.empty() || !path::IsAbs(p) || path::Clean(p) != p || !path::Within(root, dir)) {
    return Fail(Error(ErrOutside));
  }
  auto fd = fs::OpenDirBeneath(root, dir);
  if (!fd && fd.error().Is(fs::ErrLinkOnPath)) return Fail(Error(ErrOutside));
  return fd;
}

// The staging folders a batch that began at `stamp` may have written into:
// the stamp folders from then on.
std::vector<std::string> stagingSince(const Engine& e, std::string_view stamp) {
  std::vector<std::string> out;
  struct closeDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  std::unique_ptr<DIR, closeDir> d(::opendir(e.StagingDir.c_str()));
  if (!d) return out;
  while (const struct dirent* ent = ::readdir(d.get())) {
    const std::string name = ent->d_name;
    if (name.front() == '.' || name < stamp) continue;
    out.push_back(path::Join(e.StagingDir, name));
  }
  return out;
}

// Finishes the batch of `manifest`, whose process died while running it:
// the manifest keeps only the moves that were made, and nothing of the other
// moves stays in the vault. A move counts as made when its destination holds
// the bytes it was planned with, whatever its source path holds now, unless
// that source still holds them too (killed before the source was retired:
// the copy goes again). Only paths beneath the vault root, reached from it
// without following a link, are judged or touched: any other row is left in
// the manifest as it stands and named in a warning. None when the note named
// no manifest of ours.
std::optional<Recovered> recover(const Engine& e, const std::string& manifest) {
  // The note is only a path: a manifest elsewhere is not ours to rewrite.
  if (path::Dir(path::Clean(manifest)) != path::Clean(e.ManifestDir) ||
      fs::LstatKind(manifest) != fs::Kind::regular) {
    return std::nullopt;
  }
  auto m = ReadManifest(manifest);
  if (!m) return std::nullopt;
  Recovered out;
  out.Planned = m->Rows.size() + m->Refused.size();
  std::set<std::string> swept;
  std::vector<Row> applied, kept;
  for (const Row& row : m->Rows) {
    auto dir = folderBeneath(e, row.CurrentPath);
    if (!dir) {
      if (dir.error().Is(ErrOutside)) {
        out.Warnings.push_back(fmt::format(
            "finishing an interrupted {} ({}): {}: not beneath the vault {} (or reached through a link); "
            "left alone",
            m->Op, manifest, str::Quote(row.CurrentPath), e.VaultRoot));
        kept.push_back(row);
      }
      continue;
    }
    const std::string dirPath = path::Dir(row.CurrentPath);
    const std::string name = path::Base(row.CurrentPath);
    if (swept.insert(dirPath).second) sweepPartialsAt(dir->get());
    if (!holdsAt(dir->get(), dirPath, name, row.SHA256)) continue;
    if (!holds(row.OriginalPath, row.SHA256)) {
      applied.push_back(row);
      kept.push_back(row);
      continue;
    }
    // Killed between the copy and the retirement of its source: the copy
    // goes again, as it does when retiring fails.
    removeCopyAt(dir->get(), name);
    const std::string sidecarCopy = path::Base(SidecarPath(row.CurrentPath));
    if (fs::LstatKind(SidecarPath(row.OriginalPath)) == fs::Kind::regular) removeCopyAt(dir->get(), sidecarCopy);
  }
  const std::string base = path::Base(manifest);
  for (const auto& dir : stagingSince(e, base.substr(0, base.find('_')))) {
    if (auto fd = openFolder(e, dir, dir, fs::Create::no)) sweepPartialsAt(fd->get());
  }
  (void)rewriteManifest(e, manifest, kept);
  m->Rows = std::move(applied);
  m->Refused.clear();
  out.Manifest = std::move(*m);
  return out;
}

std::string readNote(int fd) {
  std::string out(kMaxNote, '\0');
  ssize_t n;
  do {
    n = ::pread(fd, out.data(), out.size(), 0);
  } while (n < 0 && errno == EINTR);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

}  // namespace

Status VaultLock::Note(std::string_view manifest) const {
  if (::ftruncate(fd_.get(), 0) != 0) return Fail(Error::FromErrno(errno, "truncate", kLockName));
  size_t done = 0;
  while (done < manifest.size()) {
    ssize_t n = ::pwrite(fd_.get(), manifest.data() + done, manifest.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::FromErrno(errno, "write", kLockName));
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

std::optional<std::string> PendingBatch(const Engine& e) {
  if (e.StagingDir.empty()) return std::nullopt;
  const std::string lockPath = path::Join(e.StagingDir, kLockName);
  auto dir = openFolder(e, e.StagingDir, lockPath, fs::Create::no);
  if (!dir) return std::nullopt;
  fs::Fd fd(::openat(dir->get(), std::string(kLockName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st{};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return std::nullopt;
  // A holder at work keeps its own note; only a dead one leaves it pending.
  // The shared hold lasts as long as this read.
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) return std::nullopt;
  std::string note = readNote(fd.get());
  if (note.empty()) return std::nullopt;
  return note;
}

tavro::Result<VaultLock> LockVault(const Engine& e, const Context& ctx, std::chrono::milliseconds wait) {
  if (e.StagingDir.empty()) return Failf("staging directory is not configured");
  const std::string lockPath = path::Join(e.StagingDir, kLockName);
  auto dir = openFolder(e, e.StagingDir, lockPath, fs::Create::yes);
  if (!dir) return Fail(dir.error());
  fs::Fd fd(::openat(dir->get(), std::string(kLockName).c_str(),
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!fd.valid()) return Fail(Error::FromErrno(errno, "open", lockPath));
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", lockPath));
  if (!S_ISREG(st.st_mode)) return Failf("{}: not a regular file", lockPath);

  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return Fail(Error::FromErrno(errno, "lock", lockPath));
    if (auto s = ctx.Err(); !s) return Fail(s.error());
    if (std::chrono::steady_clock::now() >= deadline) return Fail(Error(ErrVaultBusy));
    std::this_thread::sleep_for(kPoll);
  }
  VaultLock lock(std::move(fd));
  if (const std::string note = readNote(lock.fd_.get()); !note.empty()) {
    // The note stays until the batch is finished: a kill meanwhile leaves
    // the work to the next holder again.
    if (auto r = recover(e, note); r && e.Finish) e.Finish(*r);
    (void)lock.Note("");
  }
  return lock;
}

}  // namespace tavro::move
