// Test fixtures shared by every test folder.
#pragma once

#include <string>

namespace tavro::test {

// The built tavro program.
inline std::string TavroBinary() { return TAVRO_BINARY; }
// The source tree (for fixtures kept under tests/).
inline std::string SourceDir() { return TAVRO_SOURCE_DIR; }

}  // namespace tavro::test
