// A network share as a laptop sees one, for tests: a FUSE file system that
// passes every call through to a folder (the server's disk), and behaves as
// sshfs does where a vault notices it. It keeps no extended attributes, gives
// no birth time, answers EINVAL to a rename flag, and numbers its inodes anew
// at each mount. Files written into the backing folder directly are the other
// computer's changes: no notification of them reaches the mount.
//
//   tavro-test-sharefs <backing folder> <mount point> [--no-links]
//
// --no-links refuses hard links with EPERM, as exFAT does. The program stays
// in the foreground; killing it drops the share, as a cut connection does
// ("Transport endpoint is not connected") until it is unmounted.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

std::string g_backing;
bool g_noLinks = false;
// Mixed into every inode number: each mount numbers the same file anew.
ino_t g_salt = 0;

std::string real(const char* path) { return g_backing + path; }

int fail() { return -errno; }

int doGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
  int rc = fi ? ::fstat(static_cast<int>(fi->fh), st) : ::lstat(real(path).c_str(), st);
  if (rc != 0) return fail();
  st->st_ino ^= g_salt;
  return 0;
}

int doReaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  DIR* d = ::opendir(real(path).c_str());
  if (!d) return fail();
  while (dirent* e = ::readdir(d)) {
    struct stat st{};
    st.st_ino = e->d_ino ^ g_salt;
    st.st_mode = static_cast<mode_t>(e->d_type) << 12;
    if (fill(buf, e->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  ::closedir(d);
  return 0;
}

int doMkdir(const char* path, mode_t mode) { return ::mkdir(real(path).c_str(), mode) == 0 ? 0 : fail(); }
int doUnlink(const char* path) { return ::unlink(real(path).c_str()) == 0 ? 0 : fail(); }
int doRmdir(const char* path) { return ::rmdir(real(path).c_str()) == 0 ? 0 : fail(); }
int doSymlink(const char* to, const char* path) { return ::symlink(to, real(path).c_str()) == 0 ? 0 : fail(); }

int doReadlink(const char* path, char* buf, size_t size) {
  ssize_t n = ::readlink(real(path).c_str(), buf, size - 1);
  if (n < 0) return fail();
  buf[n] = '\0';
  return 0;
}

int doRename(const char* from, const char* to, unsigned int flags) {
  if (flags != 0) return -EINVAL;
  return ::rename(real(from).c_str(), real(to).c_str()) == 0 ? 0 : fail();
}

int doLink(const char* from, const char* to) {
  if (g_noLinks) return -EPERM;
  return ::link(real(from).c_str(), real(to).c_str()) == 0 ? 0 : fail();
}

int doChmod(const char* path, mode_t mode, fuse_file_info* fi) {
  int rc = fi ? ::fchmod(static_cast<int>(fi->fh), mode) : ::chmod(real(path).c_str(), mode);
  return rc == 0 ? 0 : fail();
}

int doChown(const char* path, uid_t uid, gid_t gid, fuse_file_info*) {
  return ::lchown(real(path).c_str(), uid, gid) == 0 ? 0 : fail();
}

int doTruncate(const char* path, off_t size, fuse_file_info* fi) {
  int rc = fi ? ::ftruncate(static_cast<int>(fi->fh), size) : ::truncate(real(path).c_str(), size);
  return rc == 0 ? 0 : fail();
}

int doUtimens(const char* path, const struct timespec tv[2], fuse_file_info* fi) {
  int rc = fi ? ::futimens(static_cast<int>(fi->fh), tv) : ::utimensat(AT_FDCWD, real(path).c_str(), tv, AT_SYMLINK_NOFOLLOW);
  return rc == 0 ? 0 : fail();
}

int doCreate(const char* path, mode_t mode, fuse_file_info* fi) {
  int fd = ::open(real(path).c_str(), fi->flags | O_NOFOLLOW, mode);
  if (fd < 0) return fail();
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int doOpen(const char* path, fuse_file_info* fi) {
  int fd = ::open(real(path).c_str(), fi->flags & ~(O_NOFOLLOW | O_NONBLOCK));
  if (fd < 0) return fail();
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int doRead(const char*, char* buf, size_t size, off_t off, fuse_file_info* fi) {
  ssize_t n = ::pread(static_cast<int>(fi->fh), buf, size, off);
  return n < 0 ? fail() : static_cast<int>(n);
}

int doWrite(const char*, const char* buf, size_t size, off_t off, fuse_file_info* fi) {
  ssize_t n = ::pwrite(static_cast<int>(fi->fh), buf, size, off);
  return n < 0 ? fail() : static_cast<int>(n);
}

int doStatfs(const char*, struct statvfs* st) { return ::statvfs(g_backing.c_str(), st) == 0 ? 0 : fail(); }

int doRelease(const char*, fuse_file_info* fi) {
  ::close(static_cast<int>(fi->fh));
  return 0;
}

int doFsync(const char*, int, fuse_file_info* fi) { return ::fsync(static_cast<int>(fi->fh)) == 0 ? 0 : fail(); }

void* doInit(fuse_conn_info*, fuse_config* cfg) {
  cfg->use_ino = 1;
  // Nothing is cached: what the server holds now is what a call sees.
  cfg->entry_timeout = 0;
  cfg->attr_timeout = 0;
  cfg->negative_timeout = 0;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    ::fprintf(stderr, "usage: %s <backing folder> <mount point> [--no-links]\n", argv[0]);
    return 2;
  }
  char* backing = ::realpath(argv[1], nullptr);
  if (!backing) {
    ::perror(argv[1]);
    return 2;
  }
  g_backing = backing;
  ::free(backing);
  g_noLinks = argc > 3 && std::string(argv[3]) == "--no-links";
  struct timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  g_salt = static_cast<ino_t>((static_cast<unsigned long long>(now.tv_nsec) << 20) ^ static_cast<unsigned long long>(::getpid()) << 40);

  fuse_operations ops{};
  ops.getattr = doGetattr;
  ops.readdir = doReaddir;
  ops.mkdir = doMkdir;
  ops.unlink = doUnlink;
  ops.rmdir = doRmdir;
  ops.symlink = doSymlink;
  ops.readlink = doReadlink;
  ops.rename = doRename;
  ops.link = doLink;
  ops.chmod = doChmod;
  ops.chown = doChown;
  ops.truncate = doTruncate;
  ops.utimens = doUtimens;
  ops.create = doCreate;
  ops.open = doOpen;
  ops.read = doRead;
  ops.write = doWrite;
  ops.statfs = doStatfs;
  ops.release = doRelease;
  ops.fsync = doFsync;
  ops.init = doInit;

  std::vector<std::string> args = {argv[0], argv[2], "-f", "-s", "-o", "fsname=tavro-share,subtype=tavro-share"};
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  return fuse_main(static_cast<int>(cargs.size()), cargs.data(), &ops, nullptr);
}
