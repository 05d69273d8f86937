#include "core/preferences/recent_vaults.hpp"

#include <algorithm>

#include "core/preferences/preferences.hpp"

namespace tavro::app {

// Paths compare as stored text: two spellings of one folder (NFC and NFD
// names are two folders on Linux) stay two entries.

QStringList RecentVaults::load(const Preferences& prefs) {
  const QString stored = prefs.textOnly(key.toString()).value_or(QString());
  return stored.split(u'\n', Qt::SkipEmptyParts);
}

void RecentVaults::save(Preferences& prefs, const QStringList& paths) {
  // A file that cannot be written keeps the value for this run of the app.
  [[maybe_unused]] const auto written =
      prefs.setText(key.toString(), paths.first(std::min(paths.size(), limit)).join(u'\n'));
}

void RecentVaults::remember(Preferences& prefs, const QString& path) {
  if (path.isEmpty() || path.contains(u'\n')) return;
  QStringList paths = load(prefs);
  paths.removeAll(path);
  paths.prepend(path);
  save(prefs, paths);
}

void RecentVaults::forget(Preferences& prefs, const QString& path) {
  QStringList paths = load(prefs);
  paths.removeAll(path);
  save(prefs, paths);
}

}  // namespace tavro::app
