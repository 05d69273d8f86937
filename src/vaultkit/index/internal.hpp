// Helpers shared by the INDEX.md and AGENTS.md renderers.
#pragma once

#include <string>
#include <string_view>

namespace tavro::index {

// `s` without its trailing line feeds.
std::string trimTrailingLF(std::string_view s);

}  // namespace tavro::index
