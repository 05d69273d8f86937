// The app's entry, composed: the fonts registered before any window, one
// preferences file, the desktop's colour scheme, one AppModel, the three
// window roots (the tray panel, the main window with its menus, the Settings
// window), each made when first shown and each running the model's start-up
// whenever it comes on screen, the window manager that brings them forward,
// the presenter of the model's alerts, the dialogs that ask a person, and the
// app's internal requests with their one receiver.
#pragma once

#include <QObject>
#include <memory>

#include "core/cli/binary_resolver.hpp"
#include "ui/shell/menu_bar_view.hpp"

class QSystemTrayIcon;
class QMenu;
class QWidget;

namespace tavro::app {

class AppModel;
class Preferences;
class SystemScheme;
class MainWindow;
class SettingsWindow;
class WindowManager;
class AlertPresenter;
class AppEventBridge;
class AppEvents;
class AppMenus;
class Dialogs;
class PlatformServices;

class TavroApp : public QObject {
  Q_OBJECT

 public:
  // Needs the QApplication. Puts an icon in the system tray when the desktop
  // has one; then closing the windows keeps the app running.
  // Asks through `dialogs`, Qt's own when none is given.
  explicit TavroApp(QObject* parent = nullptr);
  explicit TavroApp(std::unique_ptr<Dialogs> dialogs, QObject* parent = nullptr);
  // The same, a candidate for tavro being a program only when `isExecutable`
  // says so (a machine on which none can be run).
  TavroApp(std::unique_ptr<Dialogs> dialogs, IsExecutable isExecutable, QObject* parent = nullptr);
  ~TavroApp() override;

  AppModel& model() { return *model_; }
  Preferences& prefs() { return *prefs_; }
  SystemScheme& scheme() { return *scheme_; }
  // The choosers and desktop calls every window uses.
  PlatformServices& services() { return *services_; }
  // Null without a system tray.
  QSystemTrayIcon* tray() const { return tray_.get(); }

  // Made when first asked for.
  MainWindow& mainWindow();
  bool hasMainWindow() const { return main_ != nullptr; }
  // The main window's menus; null until the window is made.
  AppMenus* menus() const { return menus_; }
  SettingsWindow& settingsWindow();
  MenuBarPanel& panel();
  WindowManager& windows() { return *windows_; }
  AlertPresenter& alerts() { return *alerts_; }
  Dialogs& dialogs() { return *dialogs_; }
  AppEvents& events() { return *events_; }
  AppEventBridge& bridge() { return *bridge_; }
  // The tray icon's menu; null without a system tray.
  QMenu* trayMenu() const { return trayMenu_.get(); }

  // Opens what a launch opens without the app's delegate (which decides
  // instead): nothing with a tray icon (the icon is the way in), else the
  // main window, whose closing then quits.
  void launch();
  void showMainWindow();
  void showSettingsWindow();
  // Shows the tray panel next to the icon, or hides it.
  void togglePanel();
  // Shows the panel as a normal window (made so when it is made now), for
  // desktops without a tray and for pictures.
  void showPanelAsWindow();
  // Shows the panel (as a window when it was never made) and brings it to
  // the front: a second "--show-panel" launch.
  void raisePanel();

  // After the event loop ended: cancels every run still going, the model's
  // and those of the vault cards and pages, and waits for their children to
  // end, so none outlives the app.
  void shutDown();

 private:
  void followAppearance();

  std::unique_ptr<Dialogs> dialogs_;
  std::unique_ptr<Preferences> prefs_;
  std::unique_ptr<SystemScheme> scheme_;
  std::unique_ptr<PlatformServices> services_;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<MainWindow> main_;
  std::unique_ptr<SettingsWindow> settings_;
  std::unique_ptr<MenuBarPanel> panel_;
  MenuBarPanel::Kind panelKind_ = MenuBarPanel::Kind::trayPanel;
  std::unique_ptr<QMenu> trayMenu_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  std::unique_ptr<WindowManager> windows_;
  std::unique_ptr<AlertPresenter> alerts_;
  std::unique_ptr<AppEvents> events_;
  std::unique_ptr<AppEventBridge> bridge_;
  AppMenus* menus_ = nullptr;  // the main window's child
};

}  // namespace tavro::app
