#include "vaultkit/classify/classify.hpp"

namespace tavro::classify {

std::vector<std::string> Apple::baseArgs() const { return {"classify", "--backend", "apple"}; }

std::string Apple::missingText() const {
  return "tavro-nativa not found (macOS only; set $TAVRO_NATIVA for a local build)";
}

std::string Apple::hint() const {
  return "build the macOS helper (`swift build --package-path nativa -c release`), put "
         "tavro-nativa on your PATH, and run `tavro doctor`; Apple Foundation Models also "
         "require macOS 26";
}

}  // namespace tavro::classify
