// An in-memory file for fuzz targets whose reader opens a path: made once,
// its bytes replaced for every input.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace tavro::fuzz {

// Makes the file open at `fd` hold `bytes` alone.
inline void Replace(int fd, std::string_view bytes) {
  if (::ftruncate(fd, 0) != 0) std::abort();
  if (!bytes.empty() && ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    std::abort();
  }
}

class MemoryFile {
 public:
  explicit MemoryFile(const char* name) : fd_(::memfd_create(name, 0)) {
    if (fd_ < 0) std::abort();
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  const std::string& Path() const { return path_; }
  void Store(std::string_view bytes) const { Replace(fd_, bytes); }

 private:
  int fd_;
  std::string path_;
};

// A file on disk for fuzz targets whose reader refuses to follow a link (a
// memory file's path is one): made once in the temporary folder, its bytes
// replaced for every input, removed when the process ends.
class DiskFile {
 public:
  explicit DiskFile(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-XXXXXX";
    fd_ = ::mkstemp(path_.data());
    if (fd_ < 0) std::abort();
  }
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;
  ~DiskFile() {
    ::unlink(path_.c_str());
    ::close(fd_);
  }
  const std::string& Path() const { return path_; }
  void Store(std::string_view bytes) const { Replace(fd_, bytes); }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace tavro::fuzz
