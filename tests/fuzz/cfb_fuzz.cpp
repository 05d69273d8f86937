// Feeds arbitrary bytes to the compound-file reader and reads every stream
// its directory names. No input may crash, hang or read past the 64 MiB
// stream cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vaultkit/ocr/internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto f = tavro::ocr::detail::openCFB(in);
  if (!f) return 0;
  for (const auto& e : f->entries()) {
    if (e.AtRoot && e.Type == 2 && !f->hasStream(e.Name)) std::abort();
    auto s = f->stream(e.Name);
    if (s && s->size() > tavro::ocr::detail::kCFBMaxStream) std::abort();
  }
  return 0;
}
