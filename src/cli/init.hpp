// The new vault file that `tavro init` writes, and the helpers it shares with
// the demo vault.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "vaultkit/config/config.hpp"

namespace tavro::cli {

// What a demo vault's file lists beyond a plain one (its people and its tag
// vocabularies, each list sorted without duplicates); filled by the demo writer.
struct VaultVocabulary {
  std::vector<config::Person> People;
  std::vector<std::string> Companies;
  std::vector<std::string> Areas;
  std::vector<std::string> FiscalYears;
};

// The text of a new, commented vault.yaml. `demoVocab` is read only when
// `demo` is set.
std::string vaultYAML(std::string_view name, int64_t startMonth, bool demo, const VaultVocabulary& demoVocab = {});
// The `structure:` block of that text: the default categories in their fixed order.
std::string structureBlock();
// The names in `dir` that do not begin with ".", sorted; none for a missing folder.
Result<std::vector<std::string>> occupantsOf(const std::string& dir);
// "\"a\"", "\"a\" and \"b\"", or "\"a\", \"b\" and N more".
std::string describeOccupants(const std::vector<std::string>& names);

}  // namespace tavro::cli
