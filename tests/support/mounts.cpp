/*
 * Gives tests real mounts, and keeps the reason in skip_ when one cannot be made. A Share forks
 * the TAVRO_SHAREFS program and polls the mount point until statfs sees FUSE there; pid_ is the
 * process serving the mount, or -1. Cut ends that process and leaves the mount point behind, while
 * Unmount detaches the mount point as well, so it also clears up after a cut. An ExfatDisk goes
 * from image to file system to loop device to mount, and its destructor undoes the last two in
 * reverse.
 */
#include "support/mounts.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "support/support.hpp"

namespace tavro::test {

namespace {

constexpr long kFuseMagic = 0x65735546;

// A share whose process is gone makes statfs fail, so it is not FUSE here, though mounted() still
// finds it in the mount table.
bool isFuse(const std::string& dir) {
  struct statfs st{};
  return ::statfs(dir.c_str(), &st) == 0 && st.f_type == kFuseMagic;
}

// Whether `dir` is a mount point of anything (a dropped share included).
bool mounted(const std::string& dir) {
  const std::string text = [] {
    std::string out;
    int fd = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return out;
  }();
  // The spaces on both sides match a whole field: /t/share is not found in a line for /t/share2.
  return text.find(" " + dir + " ") != std::string::npos;
}

// Runs a system tool in a world of its own beside `near`.
RunResult tool(const std::vector<std::string>& argv, const std::string& near) {
  RunOptions o;
  // The tool's home is created under this root, so it must lie outside the mount: /t/disk gives
  // /t/disk.tool/home.
  o.root = near + ".tool";
  return RunProgram(argv, o);
}

void detach(const std::string& dir) {
  // MNT_DETACH works even while files on the mount are open. The helper is tried only if something
  // is still mounted, so detaching twice does nothing.
  if (::umount2(dir.c_str(), MNT_DETACH) == 0 || !mounted(dir)) return;
  (void)tool({"/usr/bin/fusermount3", "-u", "-z", dir}, dir);
}

}  // namespace

Share::Share(std::string backing, std::string mount, bool noLinks)
    : backing_(std::move(backing)), mount_(std::move(mount)), noLinks_(noLinks) {
  std::filesystem::create_directories(backing_);
  std::filesystem::create_directories(mount_);
  // The parameter hides the method of the same name, hence this->.
  this->mount();
}

Share::~Share() { Unmount(); }

bool Share::mount() {
  skip_.clear();
  const std::string program = TAVRO_SHAREFS;
  if (program.empty()) {
    skip_ = "no FUSE file system for tests was built (libfuse3-dev is not installed)";
    return false;
  }
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    skip_ = std::string("/dev/fuse cannot be opened here: ") + std::strerror(errno);
    return false;
  }
  const std::string log = mount_ + ".log";
  pid_ = ::fork();
  if (pid_ == 0) {
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    std::vector<std::string> args = {program, backing_, mount_};
    if (noLinks_) args.push_back("--no-links");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Success shows only in the mount itself, looked for every 10 ms; a child that exits first ends
  // the wait early.
  while (std::chrono::steady_clock::now() < deadline) {
    if (isFuse(mount_)) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is reaped, so the Unmount below must not signal its old number.
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string why;
  {
    int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    char buf[512];
    ssize_t n = fd >= 0 ? ::read(fd, buf, sizeof buf) : 0;
    if (n > 0) why.assign(buf, static_cast<size_t>(n));
    if (fd >= 0) ::close(fd);
  }
  while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  skip_ = "a FUSE file system could not be mounted here" + (why.empty() ? std::string() : ": " + why);
  // After a timeout the child may still be running; this ends it.
  Unmount();
  return false;
}

void Share::Cut() {
  // The guard matters: kill with -1 would signal every process this user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void Share::Unmount() {
  detach(mount_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

bool Share::Remount() {
  Unmount();
  return mount();
}

ExfatDisk::ExfatDisk(const std::string& image, std::string mount) : mount_(std::move(mount)) {
  for (const char* tool : {"/usr/sbin/mkfs.exfat", "/usr/sbin/mount.exfat-fuse", "/usr/sbin/losetup"}) {
    if (::access(tool, X_OK) != 0) {
      skip_ = std::string(tool) + " is not installed (exfatprogs, exfat-fuse)";
      return;
    }
  }
  if (::geteuid() != 0) {
    skip_ = "mounting a disk image takes root";
    return;
  }
  std::filesystem::create_directories(mount_);
  {
    int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, 16 << 20) != 0) {
      skip_ = "no disk image could be made: " + std::string(std::strerror(errno));
      if (fd >= 0) ::close(fd);
      return;
    }
    ::close(fd);
  }
  auto made = tool({"/usr/sbin/mkfs.exfat", image}, image);
  if (made.exitCode != 0) {
    skip_ = "mkfs.exfat failed: " + made.err;
    return;
  }
  auto loop = tool({"/usr/sbin/losetup", "-f", "--show", image}, image);
  if (loop.exitCode != 0) {
    skip_ = "no loop device could be set up here: " + loop.err;
    return;
  }
  // The device name is the first line printed: "/dev/loop0\n" gives "/dev/loop0".
  loop_ = loop.out.substr(0, loop.out.find('\n'));
  auto mounting = tool({"/usr/sbin/mount.exfat-fuse", loop_, mount_}, mount_);
  if (mounting.exitCode != 0 || !isFuse(mount_)) {
    skip_ = "exfat-fuse could not mount the image here: " + mounting.err;
    return;
  }
  mounted_ = true;
}

ExfatDisk::~ExfatDisk() {
  if (mounted_) detach(mount_);
  // Also runs when mounting failed after the loop device was set up: loop_ is then filled while
  // mounted_ is false.
  if (!loop_.empty()) (void)tool({"/usr/sbin/losetup", "-d", loop_}, mount_);
}

}  // namespace tavro::test
