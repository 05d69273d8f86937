// The other way a vault joins the list: a person picks an existing
// vault.yaml, or the folder holding one, and the app remembers the path as
// chosen. Nothing checks that a vault is there; its card will say.
#pragma once

#include <optional>

#include <QString>

class QWidget;

namespace tavro::app {

class Dialogs;
class Preferences;

struct VaultImport {
  // Runs the chooser over `parent`; remembers and returns the chosen path,
  // or returns none and remembers nothing when the person cancelled.
  static std::optional<QString> choose(Dialogs& dialogs, Preferences& prefs, QWidget* parent);
};

}  // namespace tavro::app
