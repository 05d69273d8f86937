#include "vaultkit/classify/classify.hpp"

namespace tavro::classify {

Classification Ollama::Classify(const Context&, const Request&) const {
  return Failf("ollama: {}", kOllamaNotBuilt);
}

std::string Ollama::detail() const { return std::string(kOllamaNotBuilt); }

classify::Timeouts Ollama::timeouts() const {
  classify::Timeouts t;
  t.ProbeTimeoutMs = 1500;
  t.ProbeCacheTTLMs = 5000;
  t.ClassifyTimeoutMs = millis(Timeout.count() > 0 ? Timeout : std::chrono::seconds(120));
  return t;
}

}  // namespace tavro::classify
