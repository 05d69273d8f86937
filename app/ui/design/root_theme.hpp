// Keeps one window root themed from the three look preferences and the
// desktop's scheme, applying again whenever either changes. A top-level
// window with chrome also restyles the windows (WindowChrome) when it is
// shown and after each change that turns its palette light or dark.
#pragma once

#include <QObject>

#include "ui/design/palette.hpp"

class QWidget;

namespace tavro::app {

class Preferences;
class SystemScheme;

enum class Chrome { no, yes };

class RootTheme : public QObject {
  Q_OBJECT

 public:
  // Applies the theme to `root` now; lives as long as `root` (its parent).
  RootTheme(QWidget* root, Preferences& prefs, SystemScheme& scheme, Chrome chrome = Chrome::no);

  TavroAppearance appearance() const;
  TavroPalette palette() const;

 Q_SIGNALS:
  // After the root was given a new palette (or the appearance changed).
  void applied(const tavro::app::TavroPalette& palette);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  // Schedules the application appearance and the window chrome for the
  // current palette.
  void restyleWindows();

  QWidget* root_;
  Preferences& prefs_;
  SystemScheme& scheme_;
  Chrome chrome_;
  bool dark_;  // of the palette applied last
};

}  // namespace tavro::app
