// The main window "Tavro" (objectName "tavro-main"), 1280 by 780 at first and
// at least 980 by 600; closing hides it, so its screens and tab survive.
//
// MainWindowView is its content, the frame around the four screens:
//
//   +----------------------------------------------------------+
//   | Tavro  Household                             tavro 0.3.1 |  ChromeStrip, 40 high
//   +---------+------------------------------------------------+
//   | Review  |                                                |
//   | Triage  |  the selected screen (makeMainScreen, see      |
//   | Lint    |  main_screens.hpp), or the start-up problem    |
//   | Vaults  |  while there is one                            |
//   | Binary  |                                                |
//   +---------+------------------------------------------------+
//   | the running action (ActivityRow), only while one runs    |
//   +----------------------------------------------------------+
//
// On show it syncs the vault registry (for the Vaults count) and applies a
// screen someone requested (AppModel::requestedTab), as it does whenever a
// request arrives. Its theme follows the look preferences live (RootTheme).
// Its sheets are the SheetPresenter's; the app's alert is the app's
// AlertPresenter's.
#pragma once

#include <QList>
#include <QMainWindow>

#include "core/shell/app_model.hpp"

class QStackedWidget;

namespace tavro::app {

class ActivityRow;
class ChromeStrip;
class PlatformServices;
class Preferences;
class RootTheme;
class SheetPresenter;
class Sidebar;
class StartupProblemView;
class NoVaultView;
class SystemScheme;

class MainWindowView : public QWidget {
  Q_OBJECT

 public:
  // `services` outlives the view.
  MainWindowView(AppModel& model, PlatformServices& services, QWidget* parent = nullptr);

  // The selected screen's tab: Review when made; a sidebar row or a request
  // changes it.
  MainTab tab() const { return tab_; }
  void setTab(MainTab tab);
  // The screen of `tab`, as makeMainScreen made it unless replaced.
  QWidget* screen(MainTab tab) const { return screens_.at(int(tab)); }
  // Puts `screen` in place of the screen of `tab` (the old one is deleted).
  void setScreen(MainTab tab, QWidget* screen);
  // What the screen area shows now: the start-up problem, or the tab's screen.
  QWidget* currentSurface() const;
  // Applies and clears the model's requested tab, if any.
  void showRequestedTab();

  ChromeStrip* chrome() const { return chrome_; }
  Sidebar* sidebar() const { return sidebar_; }
  StartupProblemView* startupProblem() const { return problem_; }
  NoVaultView* noVault() const { return noVault_; }
  ActivityRow* activityRow() const { return activity_; }
  // The activity row with its rule and padding; hidden while nothing runs.
  QWidget* activityArea() const { return activityArea_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refreshSurface();

  AppModel& model_;
  MainTab tab_ = MainTab::review;
  ChromeStrip* chrome_;
  Sidebar* sidebar_;
  QStackedWidget* surface_;
  QList<QWidget*> screens_;  // by MainTab
  QWidget* problemPage_;
  StartupProblemView* problem_;
  QWidget* noVaultPage_;
  NoVaultView* noVault_;
  QWidget* activityArea_;
  ActivityRow* activity_;
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The size the window opens at where the screen has room for it.
  static constexpr QSize kDefaultSize{1280, 780};
  static constexpr QSize kMinimumSize{980, 600};

  MainWindow(AppModel& model, Preferences& prefs, SystemScheme& scheme, PlatformServices& services,
             QWidget* parent = nullptr);

  MainWindowView* view() const { return view_; }
  RootTheme* theme() const { return theme_; }
  SheetPresenter* sheets() const { return sheets_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Keeps the window, frame included, within its screen's available area:
  // a size given earlier is kept where it fits; the first showing centres it.
  void fitScreen();

  bool placed_ = false;
  MainWindowView* view_;
  RootTheme* theme_;
  SheetPresenter* sheets_;
};

}  // namespace tavro::app
