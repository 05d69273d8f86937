// The main window "Tavro" (objectName "tavro-main"), 1280 by 780, holding
// the MainWindowView. The window manager's title bar stays; there is no
// toolbar.
#pragma once

#include <QMainWindow>

namespace tavro::app {

class AppModel;
class Preferences;
class SystemScheme;
class RootTheme;

// The main window's content. Empty for now: the tabs come later.
class MainWindowView : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindowView(AppModel& model, QWidget* parent = nullptr);

 private:
  AppModel& model_;
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow(AppModel& model, Preferences& prefs, SystemScheme& scheme, QWidget* parent = nullptr);

  MainWindowView* view() const { return view_; }
  RootTheme* theme() const { return theme_; }

 Q_SIGNALS:
  void settingsRequested();

 private:
  MainWindowView* view_;
  RootTheme* theme_;
};

}  // namespace tavro::app
