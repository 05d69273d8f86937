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
  return "run `tavro model pull --engine mlx` to install tavro-nativa-mlx and the model weights";
}

std::string MLX::describePath(const std::string& path) const {
  return path + " (" + std::string(kMLXRepo) + ")";
}

}  // namespace tavro::classify
