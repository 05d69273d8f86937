// Feeds answers to the batch selection prompt. The first byte is the batch
// size; an accepted answer names each proposal of the batch at most once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vaultkit/ingest/ingest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int n = data[0];
  const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto chosen = tavro::ingest::ParseSelection(in, n);
  if (!chosen) return 0;
  int last = 0;
  for (int i : *chosen) {
    if (i <= last || i > n) std::abort();
    last = i;
  }
  return 0;
}
