// Feeds arbitrary text to the vault.yaml reader: strict YAML decoding,
// defaults and validation. Whatever it accepts must hold up to its own rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vaultkit/config/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto cfg = tavro::config::Parse(in);
  if (!cfg) return 0;
  if (!cfg->Validate()) std::abort();
  // The derived paths and names every command asks for.
  (void)cfg->DisplayName();
  (void)cfg->AuditLogPath();
  (void)cfg->ManifestDir();
  for (const auto& p : cfg->People) (void)cfg->FindPerson(p.Tag);
  return 0;
}
