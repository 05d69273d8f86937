// The Settings window, 860 by 596 and fixed: a 40-px strip titled
// "Settings", then the sidebar (198 wide on `sunk`: one entry per pane and
// the version footer) beside the chosen pane in a scroll area, with the
// activity row at the foot of that column while an action runs. Each time
// it comes on screen it opens on General, refreshes the doctor report and
// then, once per app run, loads the current vault's vault.yaml into the
// editor. Everything its panes store lives in the preferences.
#pragma once

#include <optional>

#include <QList>
#include <QWidget>

#include "core/settings/settings_window.hpp"
#include "ui/design/sidebar_row.hpp"

class QScrollArea;
class QVBoxLayout;

namespace tavro::app {

class ActivityFoot;
class ActivityRow;
class AppModel;
class PlatformServices;
class Preferences;
class SystemScheme;
class WarningTriangle;
class WrapText;

// One sidebar entry: the pane's dot, its label and, centred at the trailing
// edge, its hint (mono 9).
class SettingsNavRow : public SidebarRow {
  Q_OBJECT

 public:
  explicit SettingsNavRow(SettingsPane pane, QWidget* parent = nullptr);

  SettingsPane pane() const { return pane_; }
  PaneDot dot() const { return dot_; }
  std::optional<QString> hint() const;
  void setMarks(PaneDot dot, const std::optional<QString>& hint);
  QColor dotColour() const override;

 private:
  SettingsPane pane_;
  PaneDot dot_ = PaneDot::accent;
};

// The sidebar's foot: the app's version, the program's, and the version
// warning while they do not match.
class VersionFooter : public QWidget {
  Q_OBJECT

 public:
  explicit VersionFooter(AppModel& model, QWidget* parent = nullptr);

  WrapText* appLine() const { return app_; }
  WrapText* cliLine() const { return cli_; }
  QWidget* warningRow() const { return warning_; }
  WrapText* warningText() const { return message_; }

 private:
  void refresh();

  AppModel& model_;
  WrapText* app_;
  WrapText* cli_;
  QWidget* warning_;
  WrapText* message_;
};

class SettingsWindowView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSidebarWidth = 198;

  // `services` outlives the view.
  SettingsWindowView(AppModel& model, Preferences& prefs, PlatformServices& services, QWidget* parent = nullptr);

  SettingsPane pane() const { return pane_; }
  // Shows a new view of `pane`.
  void setPane(SettingsPane pane);
  SettingsNavRow* navRow(SettingsPane pane) const { return rows_.at(int(pane)); }
  VersionFooter* footer() const { return footer_; }
  // The pane shown, and the scroll area around it.
  QWidget* surface() const { return surface_; }
  QScrollArea* scrollArea() const { return scroll_; }
  // The rule and activity row at the foot of the right-hand column.
  ActivityFoot* activityArea() const { return activityArea_; }
  ActivityRow* activityRow() const { return activity_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* makePane(SettingsPane pane);
  void refreshRows();

  AppModel& model_;
  Preferences& prefs_;
  PlatformServices& services_;
  SettingsPane pane_ = SettingsPane::general;
  QList<SettingsNavRow*> rows_;
  VersionFooter* footer_;
  QScrollArea* scroll_;
  QVBoxLayout* surfaceBox_;
  QWidget* surface_ = nullptr;
  ActivityFoot* activityArea_;
  ActivityRow* activity_;
};

class SettingsWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize kSize{860, 596};

  SettingsWindow(AppModel& model, Preferences& prefs, SystemScheme& scheme, PlatformServices& services);

  SettingsWindowView* view() const { return view_; }

 protected:
  // Esc and Ctrl+W close it, as any settings window.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  SettingsWindowView* view_;
};

}  // namespace tavro::app
