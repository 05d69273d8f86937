#include "base/storage.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include <fmt/format.h>

#include "base/fs.hpp"

namespace tavro::storage {

namespace {

// statfs(2) magic numbers of file systems whose changes may be made by
// another computer, or another process of a FUSE server, which inotify
// never hears of.
constexpr unsigned long kFuse = 0x65735546;
constexpr unsigned long kUnheard[] = {
    kFuse,
    0x6969,      // NFS
    0x517B,      // SMB
    0xFE534D42,  // SMB2
    0xFF534D42,  // CIFS
    0x01021997,  // 9p
    0x00C36400,  // Ceph
    0x73757245,  // Coda
    0x5346414F,  // AFS
    0x6B414653,  // kAFS
    0x47504653,  // GPFS
    0x0BD00BD0,  // Lustre
};

// The type the mount table gives the file system of device `dev`.
std::string kindOf(dev_t dev) {
  FILE* f = ::fopen("/proc/self/mountinfo", "re");
  if (!f) return {};
  std::string out;
  char* line = nullptr;
  size_t cap = 0;
  const std::string want = fmt::format("{}:{}", major(dev), minor(dev));
  while (::getline(&line, &cap, f) > 0) {
    const std::string_view l(line);
    // "<id> <parent> <major:minor> <root> <mount point> ... - <type> <source> <options>"
    size_t a = l.find(' ');
    size_t b = a == std::string_view::npos ? a : l.find(' ', a + 1);
    size_t c = b == std::string_view::npos ? b : l.find(' ', b + 1);
    if (c == std::string_view::npos || l.substr(b + 1, c - b - 1) != want) continue;
    const size_t dash = l.find(" - ");
    if (dash == std::string_view::npos) continue;
    const size_t start = dash + 3, end = l.find(' ', start);
    out = std::string(l.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
  }
  ::free(line);
  ::fclose(f);
  return out;
}

// Whether `err` says the file system does not offer the call.
bool refused(int err) {
  return err == ENOTSUP || err == EOPNOTSUPP || err == EPERM || err == EINVAL || err == ENOSYS;
}

}  // namespace

Capabilities Glance(const std::string& dir) {
  Capabilities c;
  struct stat st{};
  if (::stat(dir.c_str(), &st) == 0) c.Kind = kindOf(st.st_dev);
  struct statfs sf{};
  if (::statfs(dir.c_str(), &sf) == 0) {
    const auto magic = static_cast<unsigned long>(sf.f_type) & 0xFFFFFFFFul;
    for (unsigned long m : kUnheard) {
      if (magic == m) c.Notification = false;
    }
    // A FUSE server numbers its files as it likes, sshfs anew at each mount.
    if (magic == kFuse) c.StableInodes = false;
  }
  // A FUSE file system on a disk of this computer hears only this
  // computer's changes, which are all there are.
  if (c.Kind == "fuseblk") c.Notification = true;
  return c;
}

Capabilities Learn(const std::string& dir) {
  Capabilities c = Glance(dir);
  fs::Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) {
    c.Untried = fmt::format("{}: {}", dir, Error::FromErrno(errno).Message());
    return c;
  }
  auto probe = fs::TempFile::CreateAt(folder.get(), dir, ".tavro-probe-");
  if (!probe) {
    c.Untried = probe.error().Message();
    return c;
  }
  if (::fsetxattr(probe->fd(), "user.tavro-probe", "1", 1, 0) != 0 && refused(errno)) c.Xattrs = false;
  struct statx sx{};
  if (::statx(probe->fd(), "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME)) {
    c.BirthTime = false;
  }
  const std::string link = probe->Name() + ".link";
  if (::linkat(folder.get(), probe->Name().c_str(), folder.get(), link.c_str(), 0) == 0) {
    ::unlinkat(folder.get(), link.c_str(), 0);
  } else if (refused(errno) || errno == EMLINK) {
    c.HardLinks = false;
  }
  // The system answers EEXIST for a name already taken before it asks the
  // file system, so the probe is renamed to a free name, and back.
  const std::string moved = probe->Name() + ".moved";
  if (::renameat2(folder.get(), probe->Name().c_str(), folder.get(), moved.c_str(), RENAME_NOREPLACE) == 0) {
    if (::renameat(folder.get(), moved.c_str(), folder.get(), probe->Name().c_str()) != 0) {
      ::unlinkat(folder.get(), moved.c_str(), 0);
    }
  } else if (refused(errno)) {
    c.NoReplaceRename = false;
  }
  return c;
}

std::vector<std::string> Capabilities::Lacking() const {
  std::vector<std::string> out;
  if (!Xattrs) {
    out.push_back("extended attributes: tags are kept only in each document's sidecar, where tavro reads them; "
                  "file managers and desktop search do not see them");
  }
  if (!NoReplaceRename && !HardLinks) {
    out.push_back("renaming without replacing, and hard links: tavro places a file by claiming its name first, "
                  "so another program writing that very name at that instant could lose its file");
  } else if (!NoReplaceRename) {
    out.push_back("renaming without replacing: tavro places files by a hard link instead, which never replaces");
  } else if (!HardLinks) {
    out.push_back("hard links: nothing tavro does needs them while it can rename without replacing");
  }
  if (!BirthTime || !StableInodes) {
    out.push_back(fmt::format(
        "{}: the vault's folder is known again by the mark tavro keeps in it, at the same place; rolling back a "
        "filing from outside the vault works after a remount or a restore there, and for a vault renamed or moved "
        "on this disk only by hand",
        !BirthTime && !StableInodes ? "a birth time, and inode numbers that last across mounts"
        : !BirthTime                ? "a birth time"
                                    : "inode numbers that last across mounts"));
  }
  if (!Notification) {
    out.push_back(fmt::format("change notification for other computers' changes: tavro watch looks again every {} "
                              "seconds",
                              kPollSeconds));
  }
  return out;
}

}  // namespace tavro::storage
