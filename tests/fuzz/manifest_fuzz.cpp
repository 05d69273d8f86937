// Feeds arbitrary bytes to the manifest reader, through a file as rollback
// reads one. Records the CSV reader accepts survive writing and reading again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vaultkit/move/internal.hpp"
#include "vaultkit/move/move.hpp"

namespace {

// One in-memory file reused for every input: the reader opens it by path.
const std::string& ManifestPath() {
  static const std::string path = [] {
    int fd = ::memfd_create("tavro-fuzz-manifest", 0);
    if (fd < 0) std::abort();
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

void Store(const std::string& path, std::string_view bytes) {
  const int fd = std::stoi(path.substr(path.rfind('/') + 1));
  if (::ftruncate(fd, 0) != 0) std::abort();
  if (!bytes.empty() && ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string& path = ManifestPath();
  Store(path, in);
  if (auto m = tavro::move::ReadManifest(path)) {
    if (m->Path != path) std::abort();
  }

  auto records = tavro::move::parseCSV(in);
  if (!records) return 0;
  // A record of one empty field is written as a blank line, which reading
  // skips; a manifest's records always have three fields.
  for (const auto& r : *records) {
    if (r.size() == 1 && r[0].empty()) return 0;
  }
  auto again = tavro::move::parseCSV(tavro::move::encodeCSV(*records));
  if (!again || *again != *records) std::abort();
  return 0;
}
