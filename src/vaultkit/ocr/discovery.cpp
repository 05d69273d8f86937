#include <cstdlib>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/platform.hpp"
#include "base/process.hpp"
#include "vaultkit/ocr/ocr.hpp"

namespace tavro::ocr {

std::optional<std::string> Env::Get(std::string_view name) const {
  if (Getenv) return Getenv(name);
  const char* v = ::getenv(std::string(name).c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::string Env::ExecutablePath() const {
  if (Executable) return *Executable;
  return proc::ExecutablePath();
}

std::vector<std::string> Env::DefaultHelperDirs() {
  return {platform::kHelperDirs.begin(), platform::kHelperDirs.end()};
}

std::optional<std::string> toolPath(std::string_view name, const Env& env) {
  std::string found = proc::LookPathIn(name, env.Get("PATH").value_or(""));
  if (found.empty()) return std::nullopt;
  return found;
}

bool isExecutableFile(const std::string& p) { return fs::IsExecutableFile(p); }

std::optional<std::string> FindHelper(std::string_view name, std::string_view envVar,
                                      const Env& env) {
  // An explicit choice is final: falling back elsewhere would run a helper
  // the user did not pick.
  if (auto v = env.Get(envVar); v && !v->empty()) {
    if (isExecutableFile(*v)) return *v;
    return std::nullopt;
  }
  if (std::string self = env.ExecutablePath(); !self.empty()) {
    std::string beside = path::Join(path::Dir(self), name);
    if (isExecutableFile(beside)) return beside;
  }
  if (auto p = toolPath(name, env)) return p;
  for (const auto& dir : env.HelperDirs) {
    std::string candidate = path::Join(dir, name);
    if (isExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> HelperPath(const Env& env) {
  return FindHelper(kHelperName, "TAVRO_NATIVA", env);
}

std::optional<std::string> MLXHelperPath(const Env& env) {
  return FindHelper(kMLXHelperName, "TAVRO_NATIVA_MLX", env);
}

}  // namespace tavro::ocr
