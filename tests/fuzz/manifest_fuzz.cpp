// Feeds arbitrary bytes to the manifest reader, through a file as rollback
// reads one. Records the CSV reader accepts survive writing and reading again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "memory_file.hpp"
#include "vaultkit/move/internal.hpp"
#include "vaultkit/move/move.hpp"

namespace {

// One in-memory file reused for every input.
const tavro::fuzz::MemoryFile& File() {
  static const tavro::fuzz::MemoryFile file("tavro-fuzz-manifest");
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string& path = File().Path();
  File().Store(in);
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
