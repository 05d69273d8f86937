#include "vaultkit/move/move.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/problem.hpp"
#include "base/sha256.hpp"
#include "base/strings.hpp"
#include "vaultkit/move/internal.hpp"
#include "vaultkit/sidecar/sidecar.hpp"

namespace tavro::move {

namespace {

constexpr std::string_view kSidecarSuffix = ".meta.yaml";

Error destinationExists(std::string_view dst) {
  return Error::Wrap(fmt::format("{}: {}", ErrDestinationExists.text, dst), ErrDestinationExists);
}

// Any entry at `p`, a dangling link included: it would block a rename that
// never replaces, so it counts as taken.
bool entryExists(const std::string& p) { return fs::LstatKind(p) != fs::Kind::missing; }

clock::TimePoint now(const Engine& e) { return e.Now ? e.Now() : clock::SystemNow(); }

// A folder's entries are flushed after a rename in it; a failure there does
// not undo the rename, which already happened.
void syncDirQuietly(const std::string& dir) { (void)fs::SyncDir(dir); }

Status clearNonblock(int fd, const std::string& p) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    return Fail(Error::FromErrno(errno, "fcntl", p));
  }
  return {};
}

Status removeFile(const std::string& p) {
  if (::unlink(p.c_str()) != 0) return Fail(Error::FromErrno(errno, "remove", p));
  syncDirQuietly(path::Dir(p));
  return {};
}

// Removes `name` from the folder open at `dir`: a copy of ours that is not
// to stay. Fails with the system's reason (a share that dropped keeps it).
Status removeAt(int dir, const std::string& name) {
  if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return Fail(Error::FromErrno(errno, "remove", name));
  (void)::fsync(dir);
  return {};
}

// `base`, or the first "<stem>_<n><ext>" for n in 2..999 that nothing
// occupies in the folder open at `dir`.
tavro::Result<std::string> freeNameAt(int dir, const std::string& dirPath, const std::string& base) {
  auto taken = [dir](const std::string& n) {
    struct stat st{};
    return ::fstatat(dir, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  };
  if (!taken(base)) return base;
  auto [stem, ext] = splitName(base);
  for (int n = 2; n <= 999; ++n) {
    std::string candidate = fmt::format("{}_{}{}", stem, n, ext);
    if (!taken(candidate)) return candidate;
  }
  return Failf("{}: no free name left (tried _2 to _999)", path::Join(dirPath, base));
}

// Retires `p` into a folder of the staging area named by the current stamp.
Status stage(const Engine& e, const std::string& p) {
  if (e.StagingDir.empty()) return Failf("staging directory is not configured");
  const std::string folder = path::Join(e.StagingDir, Stamped(e.Computer, clock::LocalStamp(now(e))));
  auto dir = openFolder(e, folder, path::Join(folder, path::Base(p)), fs::Create::yes);
  if (!dir) return Fail(dir.error());
  auto name = freeNameAt(dir->get(), folder, path::Base(p));
  if (!name) return Fail(name.error());
  const std::string target = path::Join(folder, *name);
  Status renamed = e.Rename ? e.Rename(p, target) : renameNoReplaceAt(AT_FDCWD, p, dir->get(), *name, target);
  if (renamed) {
    (void)::fsync(dir->get());
    syncDirQuietly(path::Dir(p));
    return {};
  }
  // Another file system (or a rename refused for another reason): retire by
  // a verified copy, and remove the original only once the copy is proven.
  auto want = SHA256(p);
  if (!want) return Fail(want.error());
  if (auto s = copyInto(p, dir->get(), folder, *name, Overwrite::no); !s) return s;
  auto got = hashAt(dir->get(), folder, *name);
  if (!got || *got != *want) {
    (void)removeAt(dir->get(), *name);
    if (!got) return Fail(got.error());
    return Failf("checksum mismatch staging {}", p);
  }
  if (auto s = removeFile(p); !s) {
    // The original stays, so its staged copy would be a second one.
    (void)removeAt(dir->get(), *name);
    return s;
  }
  return {};
}

// `copyLeft` tells when the op failed with its verified copy still at the
// destination (it could not be removed): the document is then in two places.
Status moveOne(const Engine& e, const std::string& src, const std::string& dst,
               const std::string& want, move::Result& res, bool& copyLeft) {
  const std::string dirPath = path::Dir(dst);
  const std::string name = path::Base(dst);
  auto dir = openFolder(e, dirPath, dst, fs::Create::yes);
  if (!dir) return Fail(dir.error());
  // Never replace: a file that appeared at the destination since planning is
  // the user's and stays.
  if (auto s = copyInto(src, dir->get(), dirPath, name, Overwrite::no); !s) return s;
  auto got = hashAt(dir->get(), dirPath, name);
  if (!got || *got != want) {
    auto removed = removeAt(dir->get(), name);
    if (!got) {
      if (removed) return Fail(got.error());
      return Fail(Error::Wrap(fmt::format("{}; the copy at {} could not be checked or removed ({}), the source is "
                                          "untouched",
                                          got.error(), str::Quote(dst), removed.error()),
                              got.error()));
    }
    if (!removed) {
      return Failf("checksum mismatch after copy (want {}, got {}); the copy at {} could not be removed ({}), "
                   "source untouched",
                   want.substr(0, 12), got->substr(0, 12), str::Quote(dst), removed.error());
    }
    return Failf("checksum mismatch after copy (want {}, got {}); destination removed, source untouched",
                 want.substr(0, 12), got->substr(0, 12));
  }
  // Written through the folder opened from the vault root, like the copy.
  if (auto s = e.Tags.Beneath(e.VaultRoot).Copy(src, dst); !s) {
    res.Warnings.push_back(
        fmt::format("{}: could not carry Finder tags across: {}", path::Base(dst), s.error()));
  }
  // The sidecar is copied now but its original retired only after the
  // document's: a document that cannot be retired takes its sidecar's copy
  // back with it. A sidecar that is a link is not ours to carry: its
  // target's bytes would enter the vault.
  const std::string fromSidecar = SidecarPath(src);
  const std::string sidecarName = path::Base(SidecarPath(dst));
  bool sidecarCopied = false;
  switch (fs::LstatKind(fromSidecar)) {
    case fs::Kind::missing:
      break;
    case fs::Kind::symlink:
      res.Warnings.push_back(fmt::format("{}: sidecar not moved: {} is a link; left where it is",
                                         path::Base(src), fromSidecar));
      break;
    default:
      // A sidecar is derived data and is regenerated at will, so an old one
      // at the destination's sidecar path gives way.
      if (auto s = copyInto(fromSidecar, dir->get(), dirPath, sidecarName, Overwrite::yes, Follow::no); !s) {
        res.Warnings.push_back(fmt::format("{}: sidecar not moved: {}", path::Base(src), s.error()));
      } else {
        sidecarCopied = true;
      }
  }
  if (auto s = stage(e, src); !s) {
    auto removed = removeAt(dir->get(), name);
    if (sidecarCopied) (void)removeAt(dir->get(), sidecarName);
    if (!removed) {
      copyLeft = true;
      return Fail(Error::Wrap(fmt::format("cannot retire the source: {}; its verified copy at {} could not be "
                                          "removed either ({}), so the document is in both places until the next "
                                          "change to the vault puts that copy aside",
                                          s.error(), str::Quote(dst), removed.error()),
                              s.error()));
    }
    return Fail(Error::Wrap(
        fmt::format("cannot retire the source: {}; the copy was removed, the source is untouched", s.error()),
        s.error()));
  }
  if (sidecarCopied) {
    if (auto s = stage(e, fromSidecar); !s) {
      res.Warnings.push_back(fmt::format("{}: sidecar not moved: {}", path::Base(src), s.error()));
    }
  }
  return {};
}

// The destination to use, "" to skip the op, or the refusal.
// `srcDigest` is the source's digest when known, and receives it when it
// had to be computed.
tavro::Result<std::string> resolveCollision(const Engine& e, const std::string& src,
                                            const std::string& dst, const Reserved& reserved,
                                            std::string& srcDigest) {
  auto res = reserved.find(dst);
  if (res == reserved.end() && !entryExists(dst)) return dst;
  switch (e.OnCollision) {
    case CollisionSuffix:
      return uniquePathExcluding(dst, reserved);
    case CollisionSkip:
      return std::string();
    default:
      break;
  }
  if (srcDigest.empty()) {
    auto sd = SHA256(src);
    if (!sd) return Fail(destinationExists(dst));
    srcDigest = *sd;
  }
  if (res != reserved.end()) {
    if (res->second == srcDigest) return std::string();
    return Fail(destinationExists(dst));
  }
  auto dd = SHA256(dst);
  if (dd && *dd == srcDigest) return std::string();
  return Fail(destinationExists(dst));
}

// Whether `p` lies inside `root`, lexically and once links in its folder are
// resolved. A folder that cannot be resolved counts as inside: the file is
// then missing anyway and the row is skipped for that.
bool insideRoot(const std::string& root, const std::string& p) {
  if (!path::IsAbs(p) || !path::Within(root, p)) return false;
  std::unique_ptr<char, decltype(&::free)> realRoot(::realpath(root.c_str(), nullptr), &::free);
  std::unique_ptr<char, decltype(&::free)> realDir(::realpath(path::Dir(p).c_str(), nullptr), &::free);
  if (!realRoot || !realDir) return true;
  return path::Within(realRoot.get(), realDir.get());
}

// Whether the manifest at `p` lies in the engine's own manifest folder
// (judged on real paths, so a link elsewhere does not count).
bool inManifestDir(const Engine& e, const std::string& p) {
  if (p.empty() || e.ManifestDir.empty()) return false;
  return fs::ResolveExisting(path::Dir(path::Clean(p))) == fs::ResolveExisting(e.ManifestDir) &&
         fs::LstatKind(p) == fs::Kind::regular;
}

// Whether the row's post-operation file is a regular file (never a link)
// whose content is still what the manifest recorded.
bool unchangedSince(const Row& row) {
  if (row.SHA256.empty() || fs::LstatKind(row.CurrentPath) != fs::Kind::regular) return false;
  auto now = SHA256(row.CurrentPath);
  return now && *now == row.SHA256;
}

// The root a vault's own manifest was written under, when the vault has
// been renamed, copied or restored elsewhere (or is reached by another path)
// since: the folder above a row's post-operation path beneath which the rest
// of that path, taken beneath `root`, holds the bytes the row recorded, and
// that is no other folder now (it is gone, or is this vault) unless the row
// moved a file within it (both its ends lie beneath it: read beneath this
// root, it stays within this vault). Empty when no row tells.
std::string formerRoot(const move::Manifest& m, const std::string& root) {
  for (const Row& row : m.Rows) {
    if (!path::IsAbs(row.CurrentPath) || path::Within(root, row.CurrentPath) || row.SHA256.empty()) continue;
    const std::string cur = path::Clean(row.CurrentPath);
    const std::string orig = path::IsAbs(row.OriginalPath) ? path::Clean(row.OriginalPath) : std::string();
    // From the top down: the longest part of the path that matches wins.
    std::string above = "/";
    for (const std::string& elem : path::Elements(path::Dir(cur).substr(1))) {
      above = path::Join(above, elem);
      const std::string here = path::Reroot(cur, above, root);
      if (fs::LstatKind(here) != fs::Kind::regular) continue;
      // A folder still there that is not this vault (an inbox a rollback
      // returned documents to) is not where the vault was.
      if (fs::LstatKind(above) != fs::Kind::missing && fs::ResolveExisting(above) != fs::ResolveExisting(root) &&
          (orig.empty() || !path::Within(above, orig))) {
        continue;
      }
      if (auto sha = SHA256(here); sha && *sha == row.SHA256) return above;
    }
  }
  return {};
}

}  // namespace

namespace {

// Whether `err` says the file system does not offer the call at all (FUSE
// answers EINVAL to a rename flag it does not know; exFAT refuses links with
// EPERM), as opposed to refusing it for this file.
bool unoffered(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP || err == EPERM; }

// Where the file system offers neither RENAME_NOREPLACE nor links: the name
// is claimed first by an exclusive create, and the rename then replaces
// only that claim, once it is seen to be still ours (the same empty file).
Status claimThenRename(int fromDir, const std::string& from, int toDir, const std::string& to,
                       const std::string& toPath) {
  struct stat claimed{};
  {
    fs::Fd claim(::openat(toDir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!claim.valid()) {
      if (errno == EEXIST) return Fail(destinationExists(toPath));
      return Fail(Error::FromErrno(errno, "create", toPath));
    }
    if (::fstat(claim.get(), &claimed) != 0) {
      const int err = errno;
      ::unlinkat(toDir, to.c_str(), 0);
      return Fail(Error::FromErrno(err, "stat", toPath));
    }
  }
  const auto ours = [&] {
    struct stat now{};
    return ::fstatat(toDir, to.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == claimed.st_dev &&
           now.st_ino == claimed.st_ino && S_ISREG(now.st_mode) && now.st_size == 0;
  };
  if (!ours()) return Fail(destinationExists(toPath));
  if (::renameat(fromDir, from.c_str(), toDir, to.c_str()) != 0) {
    const int err = errno;
    if (ours()) ::unlinkat(toDir, to.c_str(), 0);
    return Fail(Error::FromErrno(err, "rename", fmt::format("{} {}", from, toPath)));
  }
  return {};
}

}  // namespace

// Where the file system lacks RENAME_NOREPLACE, link + unlink, whose link
// fails instead of replacing; where it has no links either, a claimed name.
Status renameNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to,
                         const std::string& toPath) {
  if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  int err = errno;
  if (err == EEXIST) return Fail(destinationExists(toPath));
  if (!unoffered(err)) return Fail(Error::FromErrno(err, "rename", fmt::format("{} {}", from, toPath)));
  if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) != 0) {
    err = errno;
    if (err == EEXIST) return Fail(destinationExists(toPath));
    if (unoffered(err)) return claimThenRename(fromDir, from, toDir, to, toPath);
    return Fail(Error::FromErrno(err, "link", fmt::format("{} {}", from, toPath)));
  }
  if (::unlinkat(fromDir, from.c_str(), 0) != 0) {
    err = errno;
    ::unlinkat(toDir, to.c_str(), 0);  // our own new link: undo it, `from` stays
    return Fail(Error::FromErrno(err, "rename", fmt::format("{} {}", from, toPath)));
  }
  return {};
}

// ---- names and renames ----

std::pair<std::string, std::string> splitName(std::string_view base) {
  if (base.size() > 11 && base.front() == '.' && str::HasSuffix(base, kSidecarSuffix)) {
    auto [stem, ext] = splitName(base.substr(1, base.size() - 1 - kSidecarSuffix.size()));
    return {"." + stem, ext + std::string(kSidecarSuffix)};
  }
  auto dot = base.rfind('.');
  if (dot == std::string_view::npos) return {std::string(base), ""};
  return {std::string(base.substr(0, dot)), std::string(base.substr(dot))};
}

bool pathTaken(const std::string& p, const Reserved& reserved) {
  return reserved.count(p) > 0 || entryExists(p);
}

tavro::Result<std::string> uniquePathExcluding(const std::string& p, const Reserved& reserved) {
  if (!pathTaken(p, reserved)) return p;
  auto [stem, ext] = splitName(path::Base(p));
  const std::string dir = path::Dir(p);
  for (int n = 2; n <= 999; ++n) {
    std::string candidate = path::Join(dir, fmt::format("{}_{}{}", stem, n, ext));
    if (!pathTaken(candidate, reserved)) return candidate;
  }
  return Failf("{}: no free name left (tried _2 to _999)", p);
}

Status linkRename(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return Fail(destinationExists(to));
    return Fail(Error::FromErrno(errno, "link", fmt::format("{} {}", from, to)));
  }
  if (::unlink(from.c_str()) != 0) {
    int err = errno;
    ::unlink(to.c_str());  // our own new link: undo it, `from` stays
    return Fail(Error::FromErrno(err, "rename", fmt::format("{} {}", from, to)));
  }
  return {};
}

Status renameNoReplace(const std::string& from, const std::string& to) {
  return renameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to, to);
}

tavro::Result<std::string> FreePath(const std::string& p) { return uniquePathExcluding(p, {}); }

// ---- files ----

std::string SidecarPath(std::string_view document) { return sidecar::Path(document); }

Status NameFits(std::string_view dest) {
  if (dest.size() > kMaxPathBytes) {
    return Failf("the path is {} bytes, longer than the system allows ({} bytes)", dest.size(), kMaxPathBytes);
  }
  for (const std::string& elem : path::Elements(dest)) {
    if (elem.size() > kMaxNameBytes) {
      return Failf("{} is {} bytes, longer than the file system allows ({} bytes)", str::Quote(elem), elem.size(),
                   kMaxNameBytes);
    }
  }
  const std::string name = path::Base(dest);
  if (path::Base(SidecarPath(dest)).size() > kMaxNameBytes) {
    return Failf("{} is {} bytes: its sidecar's name would be longer than the file system allows ({} bytes)",
                 str::Quote(name), name.size(), kMaxNameBytes);
  }
  return {};
}

tavro::Result<std::string> SHA256(const std::string& p) { return hash::SHA256File(p); }

Status CopyFile(const std::string& src, const std::string& dst, Overwrite overwrite) {
  const std::string dir = path::Dir(dst);
  auto d = fs::OpenDir(dir);
  if (!d) return Fail(d.error());
  return copyInto(src, d->get(), dir, path::Base(dst), overwrite);
}

Status copyInto(const std::string& src, int dir, const std::string& dirPath, const std::string& name,
                Overwrite overwrite, Follow follow) {
  const std::string dst = path::Join(dirPath, name);
  // O_NONBLOCK so a FIFO is refused at once instead of waiting for a writer.
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow == Follow::no ? O_NOFOLLOW : 0);
  fs::Fd in(::open(src.c_str(), flags));
  if (!in.valid()) return Fail(Error::FromErrno(errno, "open", src));
  struct stat st{};
  if (::fstat(in.get(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", src));
  if (!S_ISREG(st.st_mode)) return Failf("{}: not a regular file", src);
  if (auto s = clearNonblock(in.get(), src); !s) return s;

  auto tmp = fs::TempFile::CreateAt(dir, dirPath, kCopyPrefix);
  if (!tmp) return Fail(tmp.error());
  // Held until the copy is renamed into place (the descriptor stays open
  // until then): a sweep that can take it knows the writer is gone.
  (void)::flock(tmp->fd(), LOCK_EX);

  std::vector<char> buf(256 * 1024);
  for (;;) {
    ssize_t n = ::read(in.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::FromErrno(errno, "read", src));
    }
    if (n == 0) break;
    if (auto s = fs::WriteAll(tmp->fd(), std::string_view(buf.data(), static_cast<size_t>(n))); !s) {
      return Fail(Error::FromErrno(s.error().Errno(), "write", tmp->Path()));
    }
  }
  if (::fsync(tmp->fd()) != 0) return Fail(Error::FromErrno(errno, "sync", tmp->Path()));
  if (::fchmod(tmp->fd(), st.st_mode & 0777) != 0) {
    return Fail(Error::FromErrno(errno, "chmod", tmp->Path()));
  }
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_NOW;
  times[1] = st.st_mtim;
  if (::futimens(tmp->fd(), times) != 0) return Fail(Error::FromErrno(errno, "chtimes", tmp->Path()));

  if (overwrite == Overwrite::yes) {
    if (::renameat(dir, tmp->Name().c_str(), dir, name.c_str()) != 0) {
      return Fail(Error::FromErrno(errno, "rename", fmt::format("{} {}", tmp->Path(), dst)));
    }
  } else if (auto s = renameNoReplaceAt(dir, tmp->Name(), dir, name, dst); !s) {
    return s;
  }
  tmp->Commit();
  // The bytes were flushed above; closing can no longer lose them.
  tmp->file().Close();
  (void)::fsync(dir);
  return {};
}

tavro::Result<std::string> hashAt(int dir, const std::string& dirPath, const std::string& name) {
  const std::string p = path::Join(dirPath, name);
  fs::Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
  if (!fd.valid()) return Fail(Error::FromErrno(errno, "open", p));
  return hash::SHA256Fd(fd.get(), p);
}

tavro::Result<fs::Fd> openFolder(const Engine& e, const std::string& dir, const std::string& file,
                                 fs::Create create) {
  const std::string root = e.VaultRoot.empty() ? std::string() : path::Clean(e.VaultRoot);
  if (root.empty() || !path::Within(root, path::Clean(dir))) return fs::OpenDir(dir, create);
  auto fd = fs::OpenDirBeneath(root, dir, create);
  if (!fd && fd.error().Is(fs::ErrLinkOnPath)) {
    return Fail(Error::Wrap(fmt::format("destination {} is outside the vault ({})", str::Quote(file), fd.error()),
                            fd.error()));
  }
  return fd;
}

size_t sweepPartials(const std::string& dirPath) {
  fs::Fd dir(::open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir.valid() ? sweepPartialsAt(dir.get()) : 0;
}

size_t sweepPartialsAt(int dir) {
  struct closeDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  // The listing takes its own descriptor: `dir` stays the caller's.
  const int own = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return 0;
  std::unique_ptr<DIR, closeDir> d(::fdopendir(own));
  if (!d) {
    ::close(own);
    return 0;
  }
  ::rewinddir(d.get());
  // TempFile's random suffix is ten characters.
  const size_t nameSize = kCopyPrefix.size() + 10;
  size_t removed = 0;
  while (const struct dirent* ent = ::readdir(d.get())) {
    const std::string_view name = ent->d_name;
    if (!str::HasPrefix(name, kCopyPrefix) || name.size() != nameSize) continue;
    fs::Fd fd(::openat(::dirfd(d.get()), ent->d_name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    struct stat st{};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A writer still at work holds the lock.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (::unlinkat(::dirfd(d.get()), ent->d_name, 0) == 0) ++removed;
  }
  if (removed > 0) (void)::fsync(::dirfd(d.get()));
  return removed;
}

// ---- CSV ----

namespace {

bool needsQuotes(std::string_view f) {
  if (f.empty()) return false;
  if (f.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  size_t pos = 0;
  return str::IsSpace(str::DecodeRune(f, pos));
}

}  // namespace

std::string encodeCSV(const std::vector<std::vector<std::string>>& records) {
  std::string out;
  for (const auto& rec : records) {
    for (size_t i = 0; i < rec.size(); ++i) {
      if (i) out += ',';
      if (!needsQuotes(rec[i])) {
        out += rec[i];
        continue;
      }
      out += '"';
      for (char c : rec[i]) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    }
    out += '\n';
  }
  return out;
}

tavro::Result<std::vector<std::vector<std::string>>> parseCSV(std::string_view t, std::vector<int>* lines) {
  std::vector<std::vector<std::string>> records;
  size_t pos = 0;
  int line = 1;
  const size_t n = t.size();
  auto atLineEnd = [&](size_t p) {
    return p >= n || t[p] == '\n' || (t[p] == '\r' && p + 1 < n && t[p + 1] == '\n');
  };
  auto skipLineEnd = [&] {
    if (pos < n && t[pos] == '\r') ++pos;
    if (pos < n && t[pos] == '\n') ++pos;
    ++line;
  };
  while (pos < n) {
    if (atLineEnd(pos)) {  // a blank line
      skipLineEnd();
      continue;
    }
    const int startLine = line;
    std::vector<std::string> rec;
    for (;;) {
      std::string field;
      if (pos < n && t[pos] == '"') {
        ++pos;
        for (;;) {
          if (pos >= n) return Failf("line {}: extraneous or missing \" in quoted-field", line);
          char c = t[pos];
          if (c == '"') {
            if (pos + 1 < n && t[pos + 1] == '"') {
              field += '"';
              pos += 2;
              continue;
            }
            ++pos;
            break;
          }
          // Quoted bytes are kept as written, CR LF included: our writer
          // never adds one, so a pair here belongs to the path itself.
          if (c == '\n') ++line;
          field += c;
          ++pos;
        }
        if (pos < n && t[pos] != ',' && !atLineEnd(pos)) {
          return Failf("line {}: extraneous or missing \" in quoted-field", line);
        }
      } else {
        while (pos < n && t[pos] != ',' && !atLineEnd(pos)) {
          if (t[pos] == '"') return Failf("line {}: bare \" in non-quoted field", line);
          field += t[pos++];
        }
      }
      rec.push_back(std::move(field));
      if (pos < n && t[pos] == ',') {
        ++pos;
        continue;
      }
      if (pos < n) skipLineEnd();
      break;
    }
    if (!records.empty() && rec.size() != records.front().size()) {
      return Failf("line {}: expected {} fields, got {}", startLine, records.front().size(), rec.size());
    }
    records.push_back(std::move(rec));
    if (lines) lines->push_back(startLine);
  }
  return records;
}

// ---- manifests ----

namespace {

std::string manifestText(const std::vector<Row>& rows) {
  std::vector<std::vector<std::string>> records;
  records.reserve(rows.size() + 1);
  records.push_back({"current_path", "original_path", "sha256"});
  for (const auto& r : rows) records.push_back({r.CurrentPath, r.OriginalPath, r.SHA256});
  return encodeCSV(records);
}

// Whether a row of `rows` moves a file across the edge of the engine's vault.
// An engine without a vault root has no edge.
bool crossesEdge(const Engine& e, const std::vector<Row>& rows) {
  if (e.VaultRoot.empty()) return false;
  const std::string root = path::Clean(e.VaultRoot);
  return std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return Crosses(root, r); });
}

// Records the manifest text `text` (to be) at `p`, its rows written under
// `root`, in the engine's Crossings.
Status keep(const Engine& e, std::string_view text, const std::string& p, const std::string& root) {
  return e.Crossings.Keep(hash::SHA256Hex(text), path::Reroot(path::Clean(p), path::Clean(e.VaultRoot), root), root,
                          e.VaultRoot);
}

// Whether `field` holds a control character: no path the engine moves does, and a
// NUL would cut a path short on its way to the system.
bool holdsControl(std::string_view field) {
  return std::any_of(field.begin(), field.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Creates `name` in the folder open at `dir` with `text`, flushed; an entry
// already there fails with ErrDestinationExists. `made` gets the file's
// status.
Status createInPlace(int dir, const std::string& name, const std::string& p, std::string_view text,
                     struct stat& made) {
  fs::Fd fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    if (errno == EEXIST) return Fail(destinationExists(p));
    return Fail(Error::FromErrno(errno, "open", p));
  }
  if (::fstat(fd.get(), &made) != 0) return Fail(Error::FromErrno(errno, "stat", p));
  if (auto s = fs::WriteAll(fd.get(), text); !s) return Fail(Error::FromErrno(s.error().Errno(), "write", p));
  if (::fsync(fd.get()) != 0) return Fail(Error::FromErrno(errno, "sync", p));
  if (::close(fd.Release()) != 0) return Fail(Error::FromErrno(errno, "close", p));
  return {};
}

// Why a batch across the edge of the engine's vault is not made: no record
// of it can be kept, for the reason `why`.
Error unrecordable(const Engine& e, const Error& why) {
  return WithReason(fmt::format("refusing to move files across the edge of the vault {}: tavro keeps a record of "
                                "such a change outside the vault, so that `tavro rollback` can bring them back, and "
                                "cannot keep one: {}; nothing was moved",
                                e.VaultRoot, why),
                    Reason("crossing_unrecordable", Reason::Refused::yes, e.Crossings.Dir()), &why);
}

}  // namespace

Status Engine::CanCross(const std::vector<Row>& rows) const {
  if (!crossesEdge(*this, rows)) return {};
  if (auto s = Crossings.Ready(VaultRoot); !s) return Fail(unrecordable(*this, s.error()));
  return {};
}

tavro::Result<std::string> writeManifest(const Engine& e, std::string_view op, const std::vector<Row>& rows,
                                         bool* recorded) {
  const std::string wanted =
      path::Join(e.ManifestDir, fmt::format("{}_{}.csv", Stamped(e.Computer, clock::LocalStamp(now(e))), op));
  // A change across the edge that tavro could not take back is not made,
  // and nothing is made in the vault for it.
  const bool crossing = crossesEdge(e, rows);
  if (crossing) {
    if (auto s = e.Crossings.Ready(e.VaultRoot); !s) return Fail(unrecordable(e, s.error()));
  }
  if (recorded) *recorded = crossing;
  auto dir = openFolder(e, e.ManifestDir, wanted, fs::Create::yes);
  if (!dir) return Fail(dir.error());
  const std::string text = manifestText(rows);
  // Written whole under a hidden name first: a process killed while writing
  // leaves no manifest that a rollback could take for a record.
  auto tmp = fs::TempFile::CreateAt(dir->get(), e.ManifestDir, fmt::format(".{}.tmp-", path::Base(wanted)));
  if (!tmp) return Fail(tmp.error());
  if (auto s = fs::WriteAll(tmp->fd(), text); !s) {
    return Fail(Error::FromErrno(s.error().Errno(), "write", tmp->Path()));
  }
  if (::fsync(tmp->fd()) != 0) return Fail(Error::FromErrno(errno, "sync", tmp->Path()));
  if (::fchmod(tmp->fd(), 0666 & ~fs::CurrentUmask()) != 0) {
    return Fail(Error::FromErrno(errno, "chmod", tmp->Path()));
  }
  struct stat made{};
  if (::fstat(tmp->fd(), &made) != 0) return Fail(Error::FromErrno(errno, "stat", tmp->Path()));
  // Never replacing: an existing manifest (another batch in the same
  // second, perhaps in another process) is kept and its name passed over.
  // The lock notes the name before the manifest appears under it, so a kill
  // in between cannot leave a manifest the next holder does not know of.
  Reserved tried;
  for (;;) {
    auto candidate = uniquePathExcluding(wanted, tried);
    if (!candidate) return Fail(candidate.error());
    if (e.Held) (void)e.Held->Note(*candidate);
    const std::string name = path::Base(*candidate);
    auto placed = renameNoReplaceAt(dir->get(), tmp->Name(), dir->get(), name, *candidate);
    const int err = placed ? 0 : placed.error().Errno();
    if (err == EPERM || err == ENOTSUP || err == EOPNOTSUPP) {
      // A file system with neither a safe rename nor links: the manifest is
      // created in place, exclusively.
      placed = createInPlace(dir->get(), name, *candidate, text, made);
    }
    if (!placed) {
      if (!placed.error().Is(ErrDestinationExists)) return Fail(placed.error());
      tried[*candidate] = "";
      continue;
    }
    if (err == 0) tmp->Commit();
    // A record stands only for bytes tavro placed at that name: it is kept
    // once the manifest is there, before the first file moves. Without it
    // the manifest is taken away again (while it is still ours).
    if (crossing) {
      if (auto s = keep(e, text, *candidate, path::Clean(e.VaultRoot)); !s) {
        struct stat now{};
        if (::fstatat(dir->get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == made.st_dev &&
            now.st_ino == made.st_ino) {
          ::unlinkat(dir->get(), name.c_str(), 0);
        }
        (void)::fsync(dir->get());
        return Fail(unrecordable(e, s.error()));
      }
    }
    if (::fsync(dir->get()) != 0) return Fail(Error::FromErrno(errno, "sync", e.ManifestDir));
    return *candidate;
  }
}

Status rewriteManifest(const Engine& e, const std::string& p, const std::vector<Row>& rows,
                       const std::optional<std::string>& recordedRoot, std::vector<std::string>* warnings) {
  const std::string dirPath = path::Dir(p);
  const std::string name = path::Base(p);
  auto dir = openFolder(e, dirPath, p, fs::Create::no);
  if (!dir) return Fail(dir.error());
  if (rows.empty()) {
    if (::unlinkat(dir->get(), name.c_str(), 0) != 0) return Fail(Error::FromErrno(errno, "remove", p));
    if (::fsync(dir->get()) != 0) return Fail(Error::FromErrno(errno, "sync", dirPath));
    return {};
  }
  const std::string text = manifestText(rows);
  // The moves were made: a record lost here only keeps them from being
  // taken back across the edge by `tavro rollback`, which the user hears.
  if (recordedRoot) {
    if (auto s = keep(e, text, p, *recordedRoot); !s && warnings) {
      warnings->push_back(fmt::format(
          "{} now lists only the moves that were made, and no record of it as it is now could be kept outside the "
          "vault ({}): `tavro rollback` will not move its files back across the edge of the vault; `tavro move` "
          "does, one by one",
          p, s.error()));
    }
  }
  return fs::WriteFileAtomicAt(dir->get(), dirPath, name, text, 0666, fs::Sync::yes);
}

tavro::Result<move::Manifest> ReadManifest(const std::string& p) {
  auto data = fs::ReadRegularFile(p, kMaxManifestBytes);
  if (!data) return Fail(data.error());
  return ParseManifest(p, *data);
}

tavro::Result<move::Manifest> ParseManifest(const std::string& p, std::string_view data) {
  std::vector<int> lines;
  auto records = parseCSV(data, &lines);
  // "<path>: line 3: expected 3 fields, got 2"
  if (!records) return Fail(Wrapf(records.error(), "{}", p));
  if (records->empty()) return Failf("{}: empty manifest", p);
  const auto& header = records->front();
  if (header.size() != 3 || header[0] != "current_path") {
    return Failf("{}: not a tavro manifest (unexpected header)", p);
  }
  move::Manifest m;
  m.Path = p;
  m.SHA256 = hash::SHA256Hex(data);
  m.Op = ManifestOp(path::Base(p));
  for (size_t i = 1; i < records->size(); ++i) {
    auto& r = (*records)[i];
    if (std::any_of(r.begin(), r.end(), holdsControl)) {
      m.Refused.push_back(
          fmt::format("{}: line {}: malformed row (a control character in a field), refused", p, lines[i]));
      continue;
    }
    m.Rows.push_back({std::move(r[0]), std::move(r[1]), std::move(r[2])});
  }
  return m;
}

// ---- the engine ----

Engine New(const config::Config& cfg) {
  Engine e;
  e.ManifestDir = cfg.ManifestDir();
  e.StagingDir = cfg.StagingDir();
  e.Now = clock::SystemNow;
  e.VaultRoot = cfg.VaultRoot;
  e.Computer = ThisComputer();
  return e;
}

Outcome Engine::Execute(std::string_view op, const std::vector<move::Op>& ops,
                        const Context& ctx) const {
  move::Result res;
  res.Manifest.Op = std::string(op);
  if (ops.empty()) return {std::move(res), std::nullopt};

  // Planning: nothing is written.
  Reserved reserved;
  std::vector<move::Op> planned;
  for (const auto& o : ops) {
    if (auto s = ctx.Err(); !s) return {std::nullopt, s.error()};
    auto src = path::Abs(o.Src);
    if (!src) return {std::nullopt, src.error()};
    auto dst = path::Abs(o.Dst);
    if (!dst) return {std::nullopt, dst.error()};
    struct stat st{};
    if (::stat(src->c_str(), &st) != 0) {
      return {std::nullopt, Wrapf(Error::FromErrno(errno, "stat", *src), "source {}", o.Src)};
    }
    if (S_ISDIR(st.st_mode)) {
      return {std::nullopt, Errorf("source {} is a directory; tavro moves files", o.Src)};
    }
    // The manifest could not carry such a path back, so the move could not be rolled back.
    for (const auto& [role, p] : {std::pair{"source", &*src}, std::pair{"destination", &*dst}}) {
      if (holdsControl(*p)) {
        return {std::nullopt, Errorf("{} {} holds a control character, and tavro could not roll "
                                     "such a move back; give the file a name without one",
                                     role, *p)};
      }
    }
    if (*src == *dst) {
      res.Skipped.push_back({*src, *dst});
      continue;
    }
    // Refused before anything moves: the copy, its sidecar or its rollback
    // would fail half-way.
    if (auto fits = NameFits(*dst); !fits) {
      return {std::nullopt, Wrapf(fits.error(), "destination {}", *dst)};
    }
    std::string digest;
    if (!o.Want.empty()) {
      auto d = SHA256(*src);
      if (!d) return {std::nullopt, Wrapf(d.error(), "hash {}", *src)};
      digest = std::move(*d);
      if (digest != o.Want) {
        res.Skipped.push_back({*src, *dst});
        continue;
      }
    }
    auto use = resolveCollision(*this, *src, *dst, reserved, digest);
    if (!use) return {std::nullopt, use.error()};
    if (use->empty()) {
      res.Skipped.push_back({*src, *dst});
      continue;
    }
    // A free name ("_2") is longer than the one asked for.
    if (*use != *dst) {
      if (auto fits = NameFits(*use); !fits) return {std::nullopt, Wrapf(fits.error(), "destination {}", *use)};
    }
    if (digest.empty()) {
      auto d = SHA256(*src);
      if (!d) return {std::nullopt, Wrapf(d.error(), "hash {}", *src)};
      digest = std::move(*d);
    }
    reserved[*use] = digest;
    planned.push_back({*src, *use});
    res.Manifest.Rows.push_back({*use, *src, digest});
  }
  if (planned.empty()) return {std::move(res), std::nullopt};
  if (DryRun) {
    res.Moved = std::move(planned);
    return {std::move(res), std::nullopt};
  }

  // Execution: the manifest is on stable storage before the first file is touched.
  if (auto s = ctx.Err(); !s) return {std::nullopt, s.error()};
  bool recorded = false;
  auto mpath = writeManifest(*this, op, res.Manifest.Rows, &recorded);
  if (!mpath) {
    if (Held) (void)Held->Note("");
    return {std::nullopt, mpath.error()};
  }
  res.Manifest.Path = *mpath;
  for (size_t i = 0; i < planned.size(); ++i) {
    const auto& p = planned[i];
    // Cancellation is honoured only here, between files, so no move is ever
    // left half done.
    Status st = ctx.Err();
    bool copyLeft = false;
    if (st) st = moveOne(*this, p.Src, p.Dst, res.Manifest.Rows[i].SHA256, res, copyLeft);
    if (st) {
      res.Moved.push_back(p);
      continue;
    }
    // The manifest keeps only the moves that were made: a rollback of it must
    // not take back files that another batch moves later. A copy that could
    // not be taken away keeps its row, and the batch stays noted, so the
    // next holder of the lock puts it aside as it does a killed batch's.
    std::vector<Row> applied(res.Manifest.Rows.begin(),
                             res.Manifest.Rows.begin() + static_cast<long>(copyLeft ? i + 1 : i));
    if (auto s = rewriteManifest(*this, *mpath, applied,
                                 recorded ? std::optional(path::Clean(VaultRoot)) : std::nullopt, &res.Warnings);
        !s) {
      res.Warnings.push_back(
          fmt::format("manifest {} still lists moves that were not made: {}", *mpath, s.error()));
    } else {
      res.Manifest.Rows = std::move(applied);
      if (res.Manifest.Rows.empty()) res.Manifest.Path.clear();
      // A batch that moved nothing leaves nothing to finish.
      if (Held && !copyLeft && (!KeepNote || res.Manifest.Path.empty())) (void)Held->Note("");
    }
    std::string text = fmt::format("{} -> {}: {}", p.Src, p.Dst, st.error());
    if (!res.Manifest.Path.empty()) text += fmt::format(" (manifest: {})", res.Manifest.Path);
    return {std::move(res), Error::Wrap(std::move(text), st.error())};
  }
  if (Held && !KeepNote) (void)Held->Note("");
  return {std::move(res), std::nullopt};
}

std::optional<std::string> Engine::Recorded(const move::Manifest& m) const {
  if (VaultRoot.empty() || !inManifestDir(*this, m.Path)) return std::nullopt;
  // Named as the vault's own folder names it, whatever path reached it.
  return Crossings.Covering(m.SHA256, path::Join(path::Clean(ManifestDir), path::Base(m.Path)), VaultRoot);
}

namespace {

move::Result emptyRollback() {
  move::Result r;
  r.Manifest.Op = "rollback";
  return r;
}

}  // namespace

RollbackPlan Engine::PlanRollback(const move::Manifest& m) const {
  RollbackPlan plan;
  if (VaultRoot.empty()) {
    plan.Refused = Error("rollback: the vault root is not configured");
    return plan;
  }
  // Malformed rows were refused on reading; the others are still restored.
  std::vector<std::string>& warnings = plan.Warnings;
  std::vector<move::Op>& ops = plan.Ops;
  const bool ownManifest = inManifestDir(*this, m.Path);
  // The vault's own manifest names the paths of the root it ran under: a
  // vault renamed since has its rows read beneath the root of now.
  const std::string root = path::Clean(VaultRoot);
  // A manifest is a file anyone who can write the vault could have written,
  // copied or changed: only one whose very bytes tavro recorded writing at
  // its path in this vault, outside the vault, may move a file across its
  // edge. Its record says the root it was written under; another
  // manifest's is read from its rows.
  const auto then = Recorded(m);
  const bool vouched = then.has_value();
  std::string former = ownManifest ? formerRoot(m, root) : "";
  if (then && *then != root) former = *then;
  plan.FormerRoot = former;
  warnings = m.Refused;
  size_t linked = 0, unvouched = 0;
  for (const auto& written : m.Rows) {
    Row row = written;
    if (!former.empty()) {
      for (std::string* p : {&row.CurrentPath, &row.OriginalPath}) {
        if (path::IsAbs(*p) && path::Within(former, path::Clean(*p))) *p = path::Reroot(path::Clean(*p), former, root);
      }
    }
    if (!path::IsAbs(row.CurrentPath) || !path::IsAbs(row.OriginalPath)) {
      warnings.push_back(fmt::format("{}: a path of this row is not absolute, skipping", row.CurrentPath));
      continue;
    }
    // A path in the vault is one reached without a link out of it.
    const bool curIn = path::Within(root, path::Clean(row.CurrentPath));
    const bool origIn = path::Within(root, path::Clean(row.OriginalPath));
    if (curIn && !insideRoot(root, row.CurrentPath)) {
      warnings.push_back(fmt::format("{}: post-operation path leads out of the vault through a link, refusing",
                                     row.CurrentPath));
      ++linked;
      continue;
    }
    if (origIn && !fs::ResolvesInside(root, row.OriginalPath)) {
      warnings.push_back(fmt::format("{}: original path leads out of the vault through a link, refusing",
                                     row.OriginalPath));
      ++linked;
      continue;
    }
    if ((!curIn || !origIn) && !vouched) {
      warnings.push_back(fmt::format(
          "{}: would move {} across the edge of the vault, and this manifest is not one tavro recorded writing "
          "(here, outside the vault), so it may have been changed since; refusing: `tavro move` the document by "
          "hand instead",
          str::Quote(curIn ? row.OriginalPath : row.CurrentPath), curIn ? "a file out" : "a file in"));
      ++unvouched;
      continue;
    }
    const fs::Kind kind = fs::LstatKind(row.CurrentPath);
    if (kind == fs::Kind::missing) {
      warnings.push_back(fmt::format("{}: not at its post-operation path, skipping", row.CurrentPath));
      continue;
    }
    // Only the file the batch left is taken back: a link there would bring
    // its target's bytes, and other content is no longer what was moved.
    if (kind != fs::Kind::regular) {
      warnings.push_back(fmt::format("{}: not a regular file, refusing", row.CurrentPath));
      continue;
    }
    if (!unchangedSince(row)) {
      warnings.push_back(fmt::format("{}: changed since the manifest was written, skipping", row.CurrentPath));
      continue;
    }
    if (entryExists(row.OriginalPath)) {
      warnings.push_back(fmt::format("{}: original path is occupied again, skipping", row.OriginalPath));
      continue;
    }
    ops.push_back({row.CurrentPath, row.OriginalPath, row.SHA256});
  }
  if (ops.empty() && unvouched + linked > 0) {
    // Refused rows are not a rollback done: saying "ok" would hide that
    // nothing came back.
    const std::string name = m.Path.empty() ? "the manifest" : m.Path;
    std::string why = " through a link";
    const std::string own = path::Join(path::Clean(ManifestDir), path::Base(m.Path));
    const auto elsewhere = ownManifest ? Crossings.Elsewhere(m.SHA256, own, VaultRoot) : std::nullopt;
    if (unvouched > 0 && elsewhere) {
      why = fmt::format(
          ", which tavro does only in the vault folder it recorded writing the manifest in, outside the vault (its "
          "records: kept in {}); this manifest was written in the vault folder at {}, and this folder is not "
          "that one: the vault was restored, copied or moved here since (or made again where it was), or the "
          "manifest was copied here from it; `tavro move` each such document by hand instead",
          Crossings.Dir(), *elsewhere);
    } else if (unvouched > 0) {
      why = fmt::format(
          ", which tavro does only for a manifest it recorded writing, byte for byte, outside the vault (its "
          "records: {}); this one is not, as it was written on another computer or by another user, or was "
          "changed since; `tavro move` each such document by hand instead",
          Crossings.Fault(VaultRoot).empty() ? "kept in " + Crossings.Dir()
                                             : "none is kept, " + Crossings.Fault(VaultRoot));
    }
    plan.Refused = Errorf("nothing was reversed: {} of the {} row(s) of {} would move a file across the edge of the "
                          "vault {}{}",
                          unvouched + linked, m.Rows.size(), name, VaultRoot, why);
  }
  return plan;
}

Outcome Engine::Rollback(const RollbackPlan& plan, const Context& ctx) const {
  if (plan.Ops.empty()) {
    auto r = emptyRollback();
    r.Warnings = plan.Warnings;
    r.FormerRoot = plan.FormerRoot;
    return {std::move(r), plan.Refused};
  }
  // The batch noted now is the one being taken back, left pending because
  // it could not be finished: it stays noted beneath the rollback's own.
  if (Held) Held->KeepNoted();
  Outcome out = Execute("rollback", plan.Ops, ctx);
  if (!out.Result) out.Result = emptyRollback();
  out.Result->FormerRoot = plan.FormerRoot;
  std::vector<std::string> warnings = plan.Warnings;
  warnings.insert(warnings.end(), out.Result->Warnings.begin(), out.Result->Warnings.end());
  out.Result->Warnings = std::move(warnings);
  return out;
}

Outcome Engine::Rollback(const move::Manifest& m, const Context& ctx) const { return Rollback(PlanRollback(m), ctx); }

}  // namespace tavro::move
