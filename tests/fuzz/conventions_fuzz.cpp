// Feeds file names and patterns to the naming engine. The first byte picks
// the input: even bytes fuzz the name parser, odd bytes the pattern parser.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/path.hpp"
#include "vaultkit/conventions/conventions.hpp"

namespace {

tavro::config::Config BaseConfig() {
  tavro::config::Config cfg;
  cfg.Version = 1;
  cfg.VaultRoot = "/vault";
  cfg.FiscalYear = {4, "FY {yy1}-{yy2}"};
  cfg.People = {{"Jonah Vesk", "jonah-vesk"}, {"Ann", "ann"}, {"Ann Marie", "ann-marie"}};
  cfg.OwnerGroup = {"+", "-", "alphabetical"};
  cfg.Filename = {"{DocType}_{Names}_{Identifier}[_{Year}][_{Modifier}]", "-", "_"};
  cfg.Structure = {{"financial", {"Financial", "_Shared", "{Owner}/{FY}"}},
                   {"notes", {"Notes", "", "{Owner}"}}};
  return cfg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  tavro::config::Config cfg = BaseConfig();
  if (data[0] & 1) {
    cfg.Filename.Pattern = input;
    (void)tavro::conventions::New(cfg);
    return 0;
  }
  auto conv = tavro::conventions::New(cfg);
  if (!conv) std::abort();
  auto doc = conv->Parse(input);
  if (!doc) return 0;
  for (const char* category : {"financial", "notes"}) {
    doc->Category = category;
    auto path = conv->Path(*doc);
    // Whatever a file name holds, its destination stays in its category.
    const std::string folder = std::string("/vault/") + (category[0] == 'f' ? "Financial" : "Notes");
    if (path && !tavro::path::Within(folder, *path)) std::abort();
  }
  return 0;
}
