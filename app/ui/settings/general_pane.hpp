// Settings › General: when the main window opens by itself at launch
// ("openWindowAtLaunch"), whether the tray icon's tooltip names the vault
// ("showVaultNameInMenuBar"), "Open at login" (the autostart entry, read
// each time the pane is shown, since a person may edit or remove it), and the tag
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
class ToggleSwitch;
class WrapText;

class GeneralPane : public PaneColumn {
  Q_OBJECT

 public:
  static constexpr int kTagFieldWidth = 170;

  GeneralPane(AppModel& model, Preferences& prefs, QWidget* parent = nullptr);

  SegmentedChoice* launchChoice() const { return launch_; }
  SettingsToggle* vaultNameToggle() const { return vaultName_; }
  ToggleSwitch* loginSwitch() const { return login_; }
  // Why the last switch of the login row failed; hidden otherwise.
  WrapText* loginProblem() const { return loginProblem_; }
  TavroField* tagField() const { return tag_; }
  TavroButton* recountButton() const { return recount_; }
  // Shown only while the model has a count.
  WrapText* countView() const { return count_; }

 private:
  // Shows the stored value of `key` (all of them for an empty key).
  void refresh(const QString& key);
  void showCount();
  void showLogin();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  AppModel& model_;
  Preferences& prefs_;
  SegmentedChoice* launch_;
  SettingsToggle* vaultName_;
  ToggleSwitch* login_;
  WrapText* loginProblem_;
  TavroField* tag_;
  TavroButton* recount_;
  WrapText* count_;
};

}  // namespace tavro::app
