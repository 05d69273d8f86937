// Feeds arbitrary bytes to both sidecar decoders. The fast path may only
// accept what Encode writes (or wrote, its digest last), and must then agree
// with the YAML road; what the YAML road accepts must encode to a sidecar
// that reads back the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/strings.hpp"
#include "vaultkit/sidecar/internal.hpp"
#include "vaultkit/sidecar/sidecar.hpp"

namespace sc = tavro::sidecar;

namespace {

// Equal records; a confidence that is NaN on both sides counts as equal.
bool Same(sc::Meta a, sc::Meta b) {
  if (std::isnan(a.Confidence) && std::isnan(b.Confidence)) a.Confidence = b.Confidence = 0;
  return a == b;
}

bool ValidText(const sc::Meta& m) {
  for (const std::string* s : {&m.ExtractedAt, &m.OCREngine, &m.Classifier, &m.DocType, &m.Category,
                               &m.Identifier, &m.SourceSHA, &m.Text}) {
    if (!tavro::str::ValidUTF8(*s)) return false;
  }
  for (const auto& o : m.Owners) {
    if (!tavro::str::ValidUTF8(o)) return false;
  }
  for (const auto& t : m.Tags.value_or(std::vector<std::string>{})) {
    if (!tavro::str::ValidUTF8(t)) return false;
  }
  for (const auto& [k, v] : m.Fields) {
    if (!tavro::str::ValidUTF8(k) || !tavro::str::ValidUTF8(v)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string encoded;
  auto fast = sc::internal::DecodeFast(in, encoded);
  auto full = sc::internal::DecodeFull(in);
  if (fast) {
    // Byte for byte what tavro writes, or wrote before with the digest last.
    if (sc::Encode(*fast) != in) {
      std::string before;
      sc::internal::EncodeTo(before, *fast, sc::internal::Layout::digestAfterFields);
      if (before != in) std::abort();
    }
    if (!full || !Same(*full, *fast)) std::abort();
  }
  if (!full) return 0;
  // What we write reads back; invalid UTF-8 is written as U+FFFD, so the
  // first round may change a record that has some, and later ones nothing.
  auto once = sc::internal::Decode(sc::Encode(*full));
  if (!once) std::abort();
  if (ValidText(*full) && !Same(*once, *full)) std::abort();
  auto twice = sc::internal::Decode(sc::Encode(*once));
  if (!twice || !Same(*twice, *once)) std::abort();
  return 0;
}
