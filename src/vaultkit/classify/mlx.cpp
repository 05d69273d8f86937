/*
 * Supplies the arguments and texts for running the helper with its mlx backend; one repository
 * constant feeds the command line, the engine label and the described path, so the three stay in
 * step.
 */
#include "base/platform.hpp"
#include "vaultkit/classify/classify.hpp"

namespace tavro::classify {

std::vector<std::string> MLX::baseArgs() const {
  return {"classify", "--backend", "mlx", "--model", std::string(kMLXRepo)};
}

std::string MLX::engine() const { return "mlx:" + modelBasename(kMLXRepo); }

std::string MLX::missingText() const {
  return "tavro-nativa-mlx not found (set $TAVRO_NATIVA_MLX for a local build)";
}

std::string MLX::hint() const {
  return std::string(platform::kMLXHint);
}

std::string MLX::describePath(const std::string& path) const {
  return path + " (" + std::string(kMLXRepo) + ")";
}

}  // namespace tavro::classify
