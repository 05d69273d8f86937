// What people read about the known vaults: the titles of a vault.
#pragma once

#include <QStringView>

#include "core/shell/model_texts.hpp"

namespace tavro::app::vaults_texts {

// The entry with the empty path: no --vault is passed.
inline constexpr QStringView kLetTavroDecide = model_texts::kLetTavroDecide;
inline constexpr QStringView kUnavailable = u"Unavailable";
inline constexpr QStringView kAskingTavro = u"asking tavro\u2026";
inline constexpr QStringView kNotAskedYet = u"not asked yet";

}  // namespace tavro::app::vaults_texts
