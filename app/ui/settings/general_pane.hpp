// Settings › General: when the main window opens by itself at launch
// ("openWindowAtLaunch"), whether the tray icon's tooltip names the vault
// ("showVaultNameInMenuBar"), the inert "Open at login" row, and the tag
// the dashboard's first count counts ("dashboardTag") with "Recount". Each
// control stores its preference the moment it changes; the pane follows
// the preferences and the model's dashboard in place.
#pragma once

#include <QWidget>

#include "ui/settings/pane_column.hpp"

namespace tavro::app {

class AppModel;
class Preferences;
class SegmentedChoice;
class SettingsToggle;
class TavroButton;
class TavroField;
class WrapText;

// The outline of a switch that cannot be switched: a 30 × 18 capsule with a
// 1-px `rule` border, no knob, no action.
class InertSwitch : public QWidget {
  Q_OBJECT

 public:
  explicit InertSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {30, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class GeneralPane : public PaneColumn {
  Q_OBJECT

 public:
  static constexpr int kTagFieldWidth = 170;

  GeneralPane(AppModel& model, Preferences& prefs, QWidget* parent = nullptr);

  SegmentedChoice* launchChoice() const { return launch_; }
  SettingsToggle* vaultNameToggle() const { return vaultName_; }
  InertSwitch* loginSwitch() const { return login_; }
  TavroField* tagField() const { return tag_; }
  TavroButton* recountButton() const { return recount_; }
  // Shown only while the model has a count.
  WrapText* countView() const { return count_; }

 private:
  // Shows the stored value of `key` (all of them for an empty key).
  void refresh(const QString& key);
  void showCount();

  AppModel& model_;
  Preferences& prefs_;
  SegmentedChoice* launch_;
  SettingsToggle* vaultName_;
  InertSwitch* login_;
  TavroField* tag_;
  TavroButton* recount_;
  WrapText* count_;
};

}  // namespace tavro::app
