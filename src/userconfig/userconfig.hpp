// The user settings file: the one vault choice the terminal and the app
// share. Only `tavro use` writes it; the runtime reads it as the last place
// to find a vault.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tavro::userconfig {

// The two comment lines every settings file begins with.
inline constexpr std::string_view kHeader =
    "# Written by tavro and by the Tavro app. Safe to edit or delete.\n"
    "# `tavro use <path to vault.yaml>` sets the vault below.\n";

struct Settings {
  std::string Vault;  // vault: the absolute path of a vault.yaml; left out when empty
};

// TAVRO_CONFIG_DIR as it stands; else $XDG_CONFIG_HOME/tavro; else
// $HOME/.config/tavro; else "cannot locate a home directory: ...".
Result<std::string> Dir();
// Where tavro keeps what it alone writes about the user's vaults, outside
// all of them: $XDG_STATE_HOME/tavro when that is an absolute path; else
// $HOME/.local/state/tavro; else "cannot locate a home directory: ...".
Result<std::string> StateDir();
// "config.yaml" in Dir().
Result<std::string> Path();
// The saved vault path: empty when the file or the key is absent. Fails with
// "reading <path>: ..." or "<path> is not valid YAML: ...".
Result<std::string> Load();
// Replaces the settings file atomically with one that saves `vault` (empty:
// none). On any failure the previous file is left as it was.
Status Save(std::string_view vault);

// The whole file text for `s`: the header, then "vault: <path>" or "{}".
std::string Encode(const Settings& s);
// The saved vault of a file's text; other keys and comments are ignored.
Result<Settings> Decode(std::string_view text);

}  // namespace tavro::userconfig
