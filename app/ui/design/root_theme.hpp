// Keeps one window root themed from the three look preferences and the
// desktop's scheme, applying again whenever either changes.
#pragma once

#include <QObject>

#include "ui/design/palette.hpp"

class QWidget;

namespace tavro::app {

class Preferences;
class SystemScheme;

class RootTheme : public QObject {
  Q_OBJECT

 public:
  // Applies the theme to `root` now; lives as long as `root` (its parent).
  RootTheme(QWidget* root, Preferences& prefs, SystemScheme& scheme);

  TavroAppearance appearance() const;
  TavroPalette palette() const;

 Q_SIGNALS:
  // After the root was given a new palette (or the appearance changed).
  void applied(const tavro::app::TavroPalette& palette);

 private:
  void refresh();

  QWidget* root_;
  Preferences& prefs_;
  SystemScheme& scheme_;
};

}  // namespace tavro::app
