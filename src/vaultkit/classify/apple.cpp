/*
 * Fills in what sets the Apple backend apart from the shared helperBackend: its base arguments,
 * its missing-helper text and its remedy sentence.
 */
#include "base/platform.hpp"
#include "vaultkit/classify/classify.hpp"

namespace tavro::classify {

std::vector<std::string> Apple::baseArgs() const { return {"classify", "--backend", "apple"}; }

std::string Apple::missingText() const {
  return "tavro-nativa not found (macOS only; set $TAVRO_NATIVA for a local build)";
}

std::string Apple::hint() const {
  return std::string(platform::kAppleHint);
}

}  // namespace tavro::classify
