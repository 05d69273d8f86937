// The main window's menu bar, and the commands behind it that the tray menu
// shares. There is no New anywhere and, on Linux, no application menu: About
// sits in Help and Settings in Edit.
//
//   File    Resolve a Document for Send…  Ctrl+Shift+R  (disabled while an action runs)
//           Quit                          Ctrl+Q
//   Edit    Undo Redo | Cut Copy Paste Delete | Select All | Settings…  Ctrl+,
//   Window  Tavro Window                  Ctrl+0
//   Help    Tavro Help (the build's TAVRO_HELP_URL, else the installed README;
//           left out when there is neither) | About Tavro
#pragma once

#include <functional>

#include <QObject>

class QAction;
class QMainWindow;
class QWidget;

namespace tavro::app {

class AppEvents;
class AppModel;
class Dialogs;

// What the menus run that the app owns.
struct MenuCommands {
  std::function<void()> showSettings;
  std::function<void()> quit;
};

class AppMenus : public QObject {
  Q_OBJECT

 public:
  // Fills `window`'s menu bar; lives as long as the window.
  AppMenus(QMainWindow& window, AppModel& model, Dialogs& dialogs, AppEvents& events, MenuCommands commands);

  QAction* resolveAction() const { return resolve_; }
  QAction* quitAction() const { return quit_; }
  QAction* settingsAction() const { return settings_; }
  QAction* mainWindowAction() const { return mainWindow_; }
  // None when the item was left out.
  QAction* helpAction() const { return help_; }
  QAction* aboutAction() const { return about_; }

 private:
  QAction* resolve_;
  QAction* quit_;
  QAction* settings_;
  QAction* mainWindow_;
  QAction* help_ = nullptr;
  QAction* about_;
};

// Keeps `action` enabled exactly while no action of `model` runs.
void enableWhileIdle(QAction* action, AppModel& model);

// "Resolve a Document for Send…": asks for one file; when one was chosen,
// requests the main window, then asks the model to resolve that path.
void chooseDocumentToResolveForSend(AppModel& model, Dialogs& dialogs, AppEvents& events, QWidget* parent);


}  // namespace tavro::app
