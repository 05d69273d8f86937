// The tray panel, the app at a glance: which tavro and which vault are in
// use, what waits for action, how the last lint came out, a drop target and
// the running action.
//
//   +--------------------------------------+
//   | ▯ Tavro                  tavro 0.2.0 |  header: title row, program line,
//   | /usr/bin/tavro · PATH                |  vault switcher (not under a
//   | [• Household        18 docs    ▸]    |  start-up problem), version
//   | /home/ada/Household/vault.yaml       |  warning, dashboard error
//   +--------------------------------------+
//   | • To action  documents tagged to…  7 |  the body: the compact start-up
//   | • Active          documents filed 120|  problem, else no vault, else
//   | • Lint                   2e · 5i   7 |  the counts, the drop zone and
//   |   [ Drop documents to file them ]    |  the footer (activity row, Open
//   +--------------------------------------+  Tavro, Refresh, Settings, Quit)
//
// TrayPanel is the content, exactly 352 wide; it holds no state and runs no
// command but the Refresh the person asks for. What it shows is
// PanelContent's (core/shell/panel_content.hpp).
//
// MenuBarPanel is its window: a frameless tool window beside the tray icon,
// toggled by a click, hidden when it loses activation unless a dialog of its
// own is open; or, for desktops without a tray, a normal window
// (asWindow()). Its theme follows the look preferences live; it presents the
// app's alert (through the app's AlertPresenter) and the resolve-for-send
// confirmation, not its result.
#pragma once

#include <optional>

#include <QWidget>

class QScrollArea;

namespace tavro::app {

class ActivityRow;
class AppModel;
class Dialogs;
class DropZone;
class FooterAction;
class MiddleElidedText;
class NoVaultView;
class PanelRow;
class Preferences;
class SheetPresenter;
class StartupProblemView;
class SystemScheme;
class TavroButton;
class VaultSwitcher;
class WindowManager;
class WrapText;

class TrayPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 352;

  // `windows` and `dialogs` must outlive the panel.
  TrayPanel(AppModel& model, WindowManager& windows, Dialogs& dialogs, QWidget* parent = nullptr);

  WrapText* versionView() const { return version_; }
  MiddleElidedText* programView() const { return program_; }
  VaultSwitcher* switcher() const { return switcher_; }
  QWidget* skewBox() const { return skew_; }
  WrapText* skewView() const { return skewText_; }
  WrapText* dashboardErrorView() const { return dashboardError_; }
  // The bodies; one shows at a time.
  QWidget* startupBody() const { return startupBody_; }
  StartupProblemView* startupProblem() const { return startupProblem_; }
  QWidget* noVaultBody() const { return noVaultBody_; }
  NoVaultView* noVault() const { return noVault_; }
  QWidget* normalBody() const { return normalBody_; }
  PanelRow* toActionRow() const { return toAction_; }
  PanelRow* activeRow() const { return active_; }
  PanelRow* lintRow() const { return lint_; }
  DropZone* dropZone() const { return dropZone_; }
  ActivityRow* activityRow() const { return activity_; }
  TavroButton* openButton() const { return open_; }
  FooterAction* refreshButton() const { return refresh_; }
  FooterAction* settingsButton() const { return settings_; }
  FooterAction* quitButton() const { return quit_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refreshHeader();
  void refreshBody();
  void refreshCounts();

  AppModel& model_;
  WrapText* version_;
  MiddleElidedText* program_;
  VaultSwitcher* switcher_;
  QWidget* skew_;
  WrapText* skewText_;
  WrapText* dashboardError_;
  QWidget* startupBody_;
  StartupProblemView* startupProblem_;
  QWidget* noVaultBody_;
  NoVaultView* noVault_;
  QWidget* normalBody_;
  PanelRow* toAction_;
  PanelRow* active_;
  PanelRow* lint_;
  DropZone* dropZone_;
  QWidget* activityBox_;
  ActivityRow* activity_;
  TavroButton* open_;
  FooterAction* refresh_;
  FooterAction* settings_;
  FooterAction* quit_;
};

class MenuBarPanel : public QWidget {
  Q_OBJECT

 public:
  enum class Kind { trayPanel, window };

  MenuBarPanel(AppModel& model, Preferences& prefs, SystemScheme& scheme, WindowManager& windows,
               Dialogs& dialogs, Kind kind = Kind::trayPanel);

  TrayPanel* view() const { return view_; }
  Kind kind() const { return kind_; }
  SheetPresenter* sheets() const { return sheets_; }
  // Shows the panel next to the tray icon at `icon` (screen coordinates), or
  // hides it when it is showing.
  void toggle(const QRect& icon);
  // A dialog of the panel's own is on screen.
  bool hasOpenDialog() const;
  // The most height the panel takes; none: its screen's available height.
  void setAvailableHeight(std::optional<int> height);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // As tall as the content needs at the panel's width, at most the
  // available height (the content then scrolls).
  void fitContent();

  Kind kind_;
  TrayPanel* view_;
  QScrollArea* scroll_ = nullptr;
  SheetPresenter* sheets_;
  std::optional<int> availableHeight_;
};

}  // namespace tavro::app
