// Feeds JSON to the model store's readers. The first byte picks the input: a
// store manifest (even) or the hub's answer about a revision (odd). A manifest
// read is written back the same way; the files a pull would take stay inside
// the model's folder and within the size cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vaultkit/models/internal.hpp"
#include "vaultkit/models/models.hpp"

namespace models = tavro::models;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    auto m = models::DecodeManifest(in);
    if (!m) return 0;
    const std::string once = models::EncodeManifest(*m);
    auto again = models::DecodeManifest(once);
    if (!again || models::EncodeManifest(*again) != once) std::abort();
    return 0;
  }
  auto info = models::decodeRepoInfo(in);
  if (!info) return 0;
  auto files = models::selectFiles("org/model", *info);
  if (!files) return 0;
  for (const auto& f : *files) {
    if (!models::safeRelName(f.Name) || f.Size > models::kMaxFileSize) std::abort();
  }
  return 0;
}
