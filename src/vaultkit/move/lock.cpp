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

// Removes our copy `p` (inside the vault) again.
void removeCopy(const Engine& e, const std::string& p) {
  auto dir = openFolder(e, path::Dir(p), p, fs::Create::no);
  if (!dir) return;
  ::unlinkat(dir->get(), path::Base(p).c_str(), 0);
  (void)::fsync(dir->get());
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
// moves stays in the vault. Returns the manifest so left; none when the note
// named no manifest of ours.
std::optional<Manifest> recover(const Engine& e, const std::string& manifest) {
  // The note is only a path: a manifest elsewhere is not ours to rewrite.
  if (path::Dir(path::Clean(manifest)) != path::Clean(e.ManifestDir) ||
      fs::LstatKind(manifest) != fs::Kind::regular) {
    return std::nullopt;
  }
  auto m = ReadManifest(manifest);
  if (!m) return std::nullopt;
  std::set<std::string> swept;
  std::vector<Row> applied;
  for (const Row& row : m->Rows) {
    if (const std::string dir = path::Dir(row.CurrentPath); swept.insert(dir).second) sweepPartials(dir);
    if (!holds(row.CurrentPath, row.SHA256)) continue;
    if (fs::LstatKind(row.OriginalPath) == fs::Kind::missing) {
      applied.push_back(row);
      continue;
    }
    // Killed between the copy and the retirement of its source: the copy
    // goes again, as it does when retiring fails.
    if (e.VaultRoot.empty() || !fs::ResolvesInside(e.VaultRoot, row.CurrentPath) ||
        !holds(row.OriginalPath, row.SHA256)) {
      continue;
    }
    removeCopy(e, row.CurrentPath);
    const std::string sidecarCopy = SidecarPath(row.CurrentPath);
    if (fs::LstatKind(SidecarPath(row.OriginalPath)) == fs::Kind::regular &&
        fs::LstatKind(sidecarCopy) == fs::Kind::regular) {
      removeCopy(e, sidecarCopy);
    }
  }
  const std::string base = path::Base(manifest);
  for (const auto& dir : stagingSince(e, base.substr(0, base.find('_')))) sweepPartials(dir);
  (void)rewriteManifest(e, manifest, applied);
  m->Rows = std::move(applied);
  m->Refused.clear();
  return std::move(*m);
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
    if (auto m = recover(e, note); m && e.Finish) e.Finish(*m);
    (void)lock.Note("");
  }
  return lock;
}

}  // namespace tavro::move
