// The vaults the app used lately, newest first: one text in the preferences,
// the paths joined by line feeds. Nothing is kept in memory; every call reads
// the preference afresh and every change writes the whole list back.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace tavro::app {

class Preferences;

struct RecentVaults {
  static constexpr QStringView key = u"recentVaults";
  // The most paths a write keeps.
  static constexpr qsizetype limit = 8;

  // The stored paths in order, empty pieces dropped; a longer or repeating
  // list written by someone else comes back whole.
  static QStringList load(const Preferences& prefs);
  // Stores the first `limit` paths.
  static void save(Preferences& prefs, const QStringList& paths);
  // Puts `path` first, once. The empty path and a path holding a line feed
  // (it could not be read back whole) are refused: nothing is written.
  static void remember(Preferences& prefs, const QString& path);
  // Takes every copy of `path` out and writes the rest back.
  static void forget(Preferences& prefs, const QString& path);
};

}  // namespace tavro::app
