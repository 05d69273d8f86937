// Feeds arbitrary attribute bytes to the Finder-tag decoder. Whatever
// decodes must re-encode and decode to the same tags.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vaultkit/tags/tags.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto got = tavro::tags::Decode(in);
  if (!got) return 0;
  auto again = tavro::tags::Decode(tavro::tags::Encode(*got));
  if (!again || *again != *got) std::abort();
  return 0;
}
