// File systems a vault may live on, mounted for one test: a network share
// (a FUSE file system that behaves as sshfs does) and an exFAT stick. Each
// says why it could not be mounted, for the test to skip with.
#pragma once

#include <sys/types.h>

#include <string>

namespace tavro::test {

// `mount` showing the folder `backing` as a share shows the server's disk:
// no extended attributes, no birth time, inodes numbered anew at each mount,
// EINVAL for a rename flag, and no word of changes made in `backing`
// directly. With noLinks, hard links are refused (EPERM) as on exFAT.
class Share {
 public:
  Share(std::string backing, std::string mount, bool noLinks = false);
  ~Share();
  Share(const Share&) = delete;
  Share& operator=(const Share&) = delete;

  // Why the share is not mounted; empty while it is.
  const std::string& Skip() const { return skip_; }
  // The connection is cut: the file system's process is killed, and the
  // mount answers ENOTCONN until it is unmounted.
  void Cut();
  // Unmounts (a cut share too) and mounts again; false (Skip says why) when
  // it did not come back.
  bool Remount();
  void Unmount();

 private:
  bool mount();
  std::string backing_, mount_;
  bool noLinks_;
  pid_t pid_ = -1;
  std::string skip_;
};

// An exFAT file system on a disk image of a few MiB, mounted at `mount`
// through exfat-fuse and a loop device (which need root).
class ExfatDisk {
 public:
  ExfatDisk(const std::string& image, std::string mount);
  ~ExfatDisk();
  ExfatDisk(const ExfatDisk&) = delete;
  ExfatDisk& operator=(const ExfatDisk&) = delete;
  const std::string& Skip() const { return skip_; }

 private:
  std::string mount_, loop_;
  std::string skip_;
  bool mounted_ = false;
};

}  // namespace tavro::test
