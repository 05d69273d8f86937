/*
 * File system helpers over POSIX calls that report failures as Error values carrying the
 * operation, path and errno. Descriptors are held by Fd and closed when it goes out of scope.
 * Atomic writes go through a TempFile in the target's own folder, which is renamed over the target
 * at the end and removed if any step before that fails. Reads check the opened descriptor and not
 * the path, and the functions that take a folder descriptor work relative to it, so renaming that
 * folder meanwhile does not redirect them.
 */
#include "base/fs.hpp"

#include <climits>
#include <cstdio>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <random>

#include <fmt/format.h>

#include "base/path.hpp"

namespace tavro::fs {

Fd& Fd::operator=(Fd&& o) noexcept {
  // Without this test a self-move would close the descriptor it is meant to keep.
  if (this != &o) {
    Close();
    fd_ = o.Release();
  }
  return *this;
}

Fd::~Fd() { Close(); }

// Hands the descriptor to the caller, who must close it; this object no longer will.
int Fd::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void Fd::Close() {
  // No retry on EINTR: on Linux the descriptor is gone either way.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

// The length of TempFile's random suffix.
constexpr size_t kTempSuffix = 10;

// "a/b" gives "a", "/a" gives "/" and a bare "a" gives ".".
std::string DirOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A path ending in a slash gives an empty name, which WriteFileAtomic refuses.
std::string BaseOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Kind KindOf(int rc, const struct stat& st) {
  // Any failed stat counts as missing, a denied permission included.
  if (rc != 0) return Kind::missing;
  if (S_ISREG(st.st_mode)) return Kind::regular;
  if (S_ISDIR(st.st_mode)) return Kind::directory;
  if (S_ISLNK(st.st_mode)) return Kind::symlink;
  return Kind::other;
}

// Wraps the sentinel so callers can test for ErrTooLarge whatever the text says.
Error tooLarge(const std::string& path, uint64_t maxBytes) {
  return Error::Wrap(fmt::format("{}: file is larger than {} bytes", path, maxBytes), ErrTooLarge);
}

// Reads until end of file, or until more than `limit` bytes are held.
Status ReadUpTo(int fd, const std::string& path, uint64_t limit, std::string& out) {
  char buf[64 * 1024];
  // May overshoot the limit by up to one buffer; callers with a cap compare the size afterwards.
  while (out.size() <= limit) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::FromErrno(errno, "read", path));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

// A write may take only part of the data, so it goes on with the rest. Errors name no path, since
// only the descriptor is known here.
Status WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::FromErrno(errno, "write"));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

std::string RandomSuffix(size_t n) {
  static constexpr char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string out;
  out.reserve(n);
  std::optional<std::random_device> fallback;  // only where getrandom is missing
  while (out.size() < n) {
    unsigned char bytes[32];
    ssize_t got = ::getrandom(bytes, sizeof bytes, 0);
    // An interrupted or failed getrandom also lands here, and this round's bytes come from the
    // random device.
    if (got <= 0) {
      if (!fallback) fallback.emplace();
      got = sizeof bytes;
      for (auto& b : bytes) b = static_cast<unsigned char>((*fallback)());
    }
    for (ssize_t i = 0; i < got && out.size() < n; ++i) {
      // 248 = 4 * 62: dropping the rest keeps every character equally likely.
      if (bytes[i] < 248) out += kAlphabet[bytes[i] % 62];
    }
  }
  return out;
}

Result<TempFile> TempFile::Create(const std::string& dir, std::string_view prefix) {
  return CreateAt(AT_FDCWD, dir, prefix);
}

// With AT_FDCWD the file is opened by its full path, otherwise by its name relative to `dir`.
// O_EXCL makes a taken name fail with EEXIST, and only that leads to another try.
Result<TempFile> TempFile::CreateAt(int dir, std::string_view dirPath, std::string_view prefix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = std::string(prefix) + RandomSuffix(kTempSuffix);
    std::string candidate = std::string(dirPath) + "/" + name;
    int fd = ::openat(dir, dir == AT_FDCWD ? candidate.c_str() : name.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      // Owns the new file from here on, so if duplicating the folder descriptor fails, the
      // destructor still removes the file, by its path.
      TempFile t;
      t.path_ = std::move(candidate);
      t.name_ = std::move(name);
      t.fd_ = Fd(fd);
      if (dir != AT_FDCWD) {
        // Kept so the file is removed from the same folder it was made in.
        t.dir_ = Fd(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
        if (!t.dir_.valid()) return Fail(Error::FromErrno(errno, "dup", dirPath));
      }
      return t;
    }
    if (errno != EEXIST) return Fail(Error::FromErrno(errno, "open", candidate));
  }
  return Failf("{}: could not create a unique temporary file", dirPath);
}

TempFile::TempFile(TempFile&& o) noexcept
    : path_(std::move(o.path_)),
      name_(std::move(o.name_)),
      dir_(std::move(o.dir_)),
      fd_(std::move(o.fd_)),
      committed_(o.committed_) {
  // Both settings keep the destructor of the moved-from object from deleting the file that now
  // belongs to this one.
  o.path_.clear();
  o.committed_ = true;
}

TempFile::~TempFile() {
  fd_.Close();
  if (committed_ || path_.empty()) return;
  // Going through the folder descriptor finds the file even if the folder was renamed since.
  if (dir_.valid()) {
    ::unlinkat(dir_.get(), name_.c_str(), 0);
  } else {
    ::unlink(path_.c_str());
  }
}

unsigned CurrentUmask() {
  // Reading the mask through umask(2) means changing it for a moment; the
  // kernel also reports it in /proc/self/status.
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "Umask: %o", &mask) == 1) {
        found = true;
        break;
      }
    }
    std::fclose(f);
    if (found) return mask & 0777;
  }
  // Reached only when the status file cannot be opened or has no Umask line. The mask belongs to
  // the whole process, so it is put back at once.
  mode_t old = ::umask(022);
  ::umask(old);
  return old & 0777;
}

Status WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode, Sync sync) {
  const std::string base = BaseOf(path);
  if (base.empty()) return Failf("{}: not a file name", path);
  const std::string dir = DirOf(path);
  // Opened once and used for the temporary file, the rename and the sync, so all three act on the
  // same folder.
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!d.valid()) return Fail(Error::FromErrno(errno, "open", path));
  return WriteFileAtomicAt(d.get(), dir, base, data, mode, sync);
}

// Writes a temporary file beside the target, syncs it, sets its mode and renames it into place.
// The same folder matters because rename cannot cross file systems. A failure before the rename
// leaves an existing target untouched, and the TempFile removes itself.
Status WriteFileAtomicAt(int dir, std::string_view dirPath, std::string_view name, std::string_view data,
                         unsigned mode, Sync sync) {
  const std::string path = std::string(dirPath) + "/" + std::string(name);
  if (name.empty() || name.find('/') != std::string_view::npos) return Failf("{}: not a file name", path);
  // Hidden, so a folder walk that happens meanwhile does not take it for a
  // document; cut short where a name near the limit would make it too long
  // for the file system (never inside a character).
  size_t keep = std::min(name.size(), size_t{NAME_MAX} - std::string_view("..tmp-").size() - kTempSuffix);
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  // With a NAME_MAX of 255, at most 255 - 6 - 10 = 239 bytes of the name are kept; the dot,
  // ".tmp-" and the ten random characters bring it back to 255.
  auto tmp = TempFile::CreateAt(dir, dirPath, fmt::format(".{}.tmp-", name.substr(0, keep)));
  if (!tmp) return Fail(tmp.error());
  if (auto st = WriteAll(tmp->fd(), data); !st) {
    // Rebuilds the error from its errno so the message names the target file.
    return Fail(Error::FromErrno(st.error().Errno(), "write", path));
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the new name on
  // an incomplete file.
  if (::fsync(tmp->fd()) != 0) return Fail(Error::FromErrno(errno, "sync", path));
  // The temporary file was made private; the new file gets `mode` under the
  // file-creation mask, as a file created by open would.
  if (::fchmod(tmp->fd(), mode & ~CurrentUmask()) != 0) return Fail(Error::FromErrno(errno, "chmod", path));
  tmp->file().Close();
  // rename replaces a link at `path` itself instead of writing through it.
  if (::renameat(dir, tmp->Name().c_str(), dir, std::string(name).c_str()) != 0) {
    return Fail(Error::FromErrno(errno, "rename", path));
  }
  // The temporary name is gone after the rename, so the destructor must not unlink it.
  tmp->Commit();
  // Makes the rename itself last through a crash. If this fails, an error is returned although the
  // new content is already in place.
  if (sync == Sync::yes && ::fsync(dir) != 0) return Fail(Error::FromErrno(errno, "sync", dirPath));
  return {};
}

Result<std::string> ReadRegularFile(const std::string& path, uint64_t maxBytes) {
  std::string out;
  if (auto s = ReadRegularFileInto(path, maxBytes, out); !s) return Fail(s.error());
  return out;
}

namespace {

Status readRegular(const Fd& fd, const std::string& path, uint64_t maxBytes, std::string& out) {
  // The errno is still that of the caller's open, so nothing that may change it can come between
  // the open and this call.
  if (!fd.valid()) return Fail(Error::FromErrno(errno, "open", path));
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", path));
  if (!S_ISREG(st.st_mode)) return Failf("{}: not a regular file", path);
  // Refuses an oversized file before reading any of it. The reported size is only a first test, as
  // files under /proc report 0 and still have content.
  if (static_cast<uint64_t>(st.st_size) > maxBytes) return Fail(tooLarge(path, maxBytes));
  out.reserve(static_cast<size_t>(st.st_size));
  // The file may grow after fstat: the cap holds for what is actually read.
  if (auto s = ReadUpTo(fd.get(), path, maxBytes, out); !s) return s;
  if (out.size() > maxBytes) return Fail(tooLarge(path, maxBytes));
  return {};
}

}  // namespace

Status ReadRegularFileInto(const std::string& path, uint64_t maxBytes, std::string& out) {
  out.clear();
  // O_NONBLOCK so that opening a FIFO returns at once and can be refused.
  // It stays set: only a regular file is read, and there it changes nothing.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  return readRegular(fd, path, maxBytes, out);
}

Result<std::string> ReadRegularFileAt(int dir, std::string_view dirPath, std::string_view name,
                                      uint64_t maxBytes) {
  const std::string path = path::Join(dirPath, name);
  const std::string n(name);
  // Unlike ReadRegularFileInto, this refuses a link as the last element of the name instead of
  // following it.
  Fd fd(::openat(dir, n.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
  std::string out;
  if (auto s = readRegular(fd, path, maxBytes, out); !s) return Fail(s.error());
  return out;
}

// Has no size cap and no check of the file type, so opening a FIFO can block until a writer
// appears.
Result<std::string> ReadFile(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return Fail(Error::FromErrno(errno, "open", path));
  std::string out;
  // One below the maximum, so the size test in ReadUpTo can still become false.
  if (auto s = ReadUpTo(fd.get(), path, UINT64_MAX - 1, out); !s) return Fail(s.error());
  return out;
}

namespace {

// The real path of the nearest existing folder of `p`, joined with the part
// of `p` that does not exist yet; nothing when no part of it resolves.
std::optional<std::string> realish(const std::string& p) {
  char buf[PATH_MAX];
  std::string existing = p;
  std::string rest;
  // Moves the last element over to `rest` until the remainder resolves. For "/a/b/c" where only
  // "/a" exists, rest grows from "c" to "b/c" and is then joined to the real path of "/a".
  while (!::realpath(existing.c_str(), buf)) {
    // These have no parent left to try, so the loop must end here.
    if (existing == "/" || existing == ".") return std::nullopt;
    rest = rest.empty() ? path::Base(existing) : path::Join(path::Base(existing), rest);
    existing = path::Dir(existing);
  }
  return rest.empty() ? std::string(buf) : path::Join(buf, rest);
}

}  // namespace

std::string ResolveExisting(std::string_view p) {
  std::string clean = path::Clean(p);
  // Falls back to the cleaned text when no part of the path resolves.
  return realish(clean).value_or(clean);
}

// Tests the path first as text, then with links resolved. If "/v/a" links to "/etc", then "/v/a/x"
// passes the first test under root "/v" but resolves to "/etc/x" and fails the second. The root
// itself does not count as inside.
bool ResolvesInside(std::string_view root, std::string_view p) {
  const std::string cleanRoot = path::Clean(root);
  const std::string cleanP = path::Clean(p);
  if (!path::Within(cleanRoot, cleanP) || cleanP == cleanRoot) return false;
  auto realRoot = realish(cleanRoot);
  // Only the parent is resolved, so a link at `p` itself is judged by where it lies and not by
  // where it points.
  auto realDir = realish(path::Dir(cleanP));
  if (!realRoot || !realDir) return false;
  const std::string full = path::Join(*realDir, path::Base(cleanP));
  return path::Within(*realRoot, full) && full != *realRoot;
}

// Looks at the path itself, so a link is reported as a symlink even when its target is gone.
Kind LstatKind(const std::string& path) {
  struct stat st{};
  int rc = ::lstat(path.c_str(), &st);
  return KindOf(rc, st);
}

// Follows links, so one whose target is gone reads as missing.
Kind StatKind(const std::string& path) {
  struct stat st{};
  int rc = ::stat(path.c_str(), &st);
  return KindOf(rc, st);
}

bool Exists(const std::string& path) {
  struct stat st{};
  // Follows links: a dangling one does not exist by this test.
  return ::stat(path.c_str(), &st) == 0;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st{};
  // Any one execute bit is enough, be it for owner, group or others; this does not tell whether
  // the current user may run the file.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

Status MkdirAll(const std::string& path, unsigned mode) {
  if (path.empty()) return Failf("mkdir : no such file or directory");
  // Create each prefix in turn; an existing folder (or link to one) is fine.
  size_t pos = 0;
  while (pos != std::string::npos) {
    // The search starts one past the last slash, so "/a/b" yields "/a" and then "/a/b", the last
    // one when find returns npos.
    pos = path.find('/', pos + 1);
    std::string prefix = path.substr(0, pos);
    // Skips the empty pieces that doubled or trailing slashes make, such as "a/" in "a//b", and
    // the root alone.
    if (prefix.empty() || prefix.back() == '/') continue;
    if (::mkdir(prefix.c_str(), mode) == 0) continue;
    // Saved because the StatKind call below may overwrite errno.
    int err = errno;
    if (err == EEXIST) {
      if (StatKind(prefix) == Kind::directory) continue;
      return Fail(Error::FromErrno(ENOTDIR, "mkdir", prefix));
    }
    return Fail(Error::FromErrno(err, "mkdir", prefix));
  }
  return {};
}

Result<std::vector<std::string>> NamesAt(int dir, std::string_view dirPath) {
  // closedir closes the descriptor its stream was made from, so the stream gets a duplicate and
  // the caller keeps `dir`.
  const int own = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return Fail(Error::FromErrno(errno, "open", dirPath));
  DIR* d = ::fdopendir(own);
  if (!d) {
    // close may change errno, so the reason is saved first.
    const int err = errno;
    ::close(own);
    return Fail(Error::FromErrno(err, "open", dirPath));
  }
  // The duplicate shares its reading position with `dir`: start at the top.
  ::rewinddir(d);
  std::vector<std::string> out;
  int err = 0;
  for (;;) {
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    const struct dirent* ent = ::readdir(d);
    if (!ent) {
      err = errno;
      break;
    }
    const std::string_view name = ent->d_name;
    if (name != "." && name != "..") out.emplace_back(name);
  }
  ::closedir(d);
  if (err != 0) return Fail(Error::FromErrno(err, "readdir", dirPath));
  // readdir gives no fixed order; sorting by bytes makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// Syncing a folder makes the names created, renamed or removed in it last through a crash.
Status SyncDir(const std::string& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return Fail(Error::FromErrno(errno, "open", dir));
  if (::fsync(fd.get()) != 0) return Fail(Error::FromErrno(errno, "sync", dir));
  return {};
}

// Follows links anywhere in the path, unlike OpenDirBeneath.
Result<Fd> OpenDir(const std::string& dir, Create create, unsigned mode) {
  if (create == Create::yes) {
    if (auto s = MkdirAll(dir, mode); !s) return Fail(s.error());
  }
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return Fail(Error::FromErrno(errno, "open", dir));
  return fd;
}

// Walks from the root one element at a time, opening each relative to the folder before it and
// refusing links on the way. Only the root may be reached through links. With Create::yes, missing
// folders are made during the walk, and those already made stay if a later step fails.
Result<Fd> OpenDirBeneath(std::string_view root, std::string_view dir, Create create, unsigned mode) {
  const std::string cleanRoot = path::Clean(root);
  auto rel = path::Rel(cleanRoot, path::Clean(dir));
  // Only a whole ".." element leads out of the root; a folder named "..x" is allowed.
  if (!rel || *rel == ".." || rel->starts_with("../")) {
    return Failf("{}: not beneath {}", path::Clean(dir), cleanRoot);
  }
  Fd cur(::open(cleanRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!cur.valid()) return Fail(Error::FromErrno(errno, "open", cleanRoot));
  std::string walked = cleanRoot;
  for (const std::string& elem : path::Elements(*rel)) {
    walked = path::Join(walked, elem);
    for (int attempt = 0;; ++attempt) {
      Fd next(::openat(cur.get(), elem.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.valid()) {
        // The move closes the previous folder, so one descriptor at most stays open between
        // elements.
        cur = std::move(next);
        break;
      }
      // Saved before fstatat, which may replace it. The extra look is needed because the errno of
      // the failed open does not clearly tell a link from another non-folder.
      int err = errno;
      struct stat st{};
      if (::fstatat(cur.get(), elem.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        return Fail(Error::Wrap(fmt::format("{}: {}", walked, ErrLinkOnPath.text), ErrLinkOnPath));
      }
      // Only a missing folder is created, and only once per element: if it has vanished again by
      // the second round, the error is returned instead of looping.
      if (err != ENOENT || create == Create::no || attempt > 0) {
        return Fail(Error::FromErrno(err, "open", walked));
      }
      // Made here, or by someone else meanwhile: either way it is opened
      // (without following) on the next round.
      if (::mkdirat(cur.get(), elem.c_str(), mode) != 0 && errno != EEXIST) {
        return Fail(Error::FromErrno(errno, "mkdir", walked));
      }
    }
  }
  return cur;
}

// Words for a message about a file of the wrong type. The last branch takes every mode not matched
// before it, a regular file's included, so rule that one out before calling.
std::string_view KindOf(unsigned mode) {
  return S_ISLNK(mode)    ? "a symbolic link"
         : S_ISFIFO(mode) ? "a FIFO (named pipe)"
         : S_ISDIR(mode)  ? "a folder"
         : S_ISSOCK(mode) ? "a socket"
                          : "a device";
}

}  // namespace tavro::fs
