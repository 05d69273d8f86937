// A vault.yaml text as the editor holds it, at one fixed path.
#pragma once

#include <QString>

#include "core/configfile/config_document.hpp"

namespace tavro::app {

inline ConfigDocument doc(const QString& text) {
  return ConfigDocument(text, QStringLiteral("/vaults/home/vault.yaml"));
}

}  // namespace tavro::app
