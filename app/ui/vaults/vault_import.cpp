/*
 * Asks for a file or folder through the dialogs it is given, and records a usable answer among the
 * recent vaults before returning it.
 */
#include "ui/vaults/vault_import.hpp"

#include "core/preferences/recent_vaults.hpp"
#include "ui/platform/dialogs.hpp"
#include "ui/vaults/create_vault_texts.hpp"

namespace tavro::app {

namespace texts = create_vault_texts;

std::optional<QString> VaultImport::choose(Dialogs& dialogs, Preferences& prefs, QWidget* parent) {
  std::optional<QString> path =
      dialogs.chooseFileOrFolder(parent, texts::kImportMessage, texts::kImportPrompt);
  // An empty path counts as cancelling, so it is not remembered.
  if (!path || path->isEmpty()) return std::nullopt;
  RecentVaults::remember(prefs, *path);
  return path;
}

}  // namespace tavro::app
