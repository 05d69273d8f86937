// The palette role of a tint the vault page's core decided.
#pragma once

#include "core/vaults/vault_page.hpp"
#include "ui/design/tint.hpp"

namespace tavro::app {

inline Tint::Role roleOf(PageTint tint) {
  switch (tint) {
    case PageTint::ink: return &TavroPalette::ink;
    case PageTint::green: return &TavroPalette::green;
    case PageTint::ochre: return &TavroPalette::ochre;
    case PageTint::red: return &TavroPalette::red;
    case PageTint::accent: return &TavroPalette::accent;
    case PageTint::ink3: break;
  }
  return &TavroPalette::ink3;
}

}  // namespace tavro::app
