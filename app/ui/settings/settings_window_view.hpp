// The Settings window, 860 by 596 and fixed: a 40-px strip titled
// "Settings", then the sidebar (198 wide on `sunk`: one entry per pane and
// the version footer) beside the chosen pane in a scroll area, with the
// activity row at the foot of that column while an action runs. Each time
// it comes on screen it opens on General, refreshes the doctor report and
// then, once per app run, loads the current vault's vault.yaml into the
// editor. Everything its panes store lives in the preferences.
#pragma once

#include <optional>

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include "core/settings/settings_window.hpp"
#include "ui/design/tint.hpp"

class QScrollArea;
class QVBoxLayout;

namespace tavro::app {

class ActivityRow;
class AppModel;
class FileRevealer;
class Preferences;
class SystemScheme;
class WarningTriangle;
class WrapText;

// One sidebar entry: the dot, the pane's label and its hint. The whole
// rounded row takes the click; its vertical padding follows the density.
class SettingsNavRow : public QAbstractButton {
  Q_OBJECT

 public:
  explicit SettingsNavRow(SettingsPane pane, QWidget* parent = nullptr);

  SettingsPane pane() const { return pane_; }
  // The pane's label. Not the button's text, where "&" would mark a shortcut.
  const QString& label() const { return label_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  PaneDot dot() const { return dot_; }
  const std::optional<QString>& hint() const { return hint_; }
  void setMarks(PaneDot dot, const std::optional<QString>& hint);
  // The dot's colour in this row's palette.
  QColor dotColour() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont labelFont() const;

  SettingsPane pane_;
  QString label_;
  bool keyboardFocus_ = false;  // the ring shows only for focus by keyboard
  bool selected_ = false;
  PaneDot dot_ = PaneDot::accent;
  std::optional<QString> hint_;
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

  // `revealer` outlives the view.
  SettingsWindowView(AppModel& model, Preferences& prefs, FileRevealer& revealer, QWidget* parent = nullptr);

  SettingsPane pane() const { return pane_; }
  // Shows a new view of `pane`.
  void setPane(SettingsPane pane);
  SettingsNavRow* navRow(SettingsPane pane) const { return rows_.at(int(pane)); }
  VersionFooter* footer() const { return footer_; }
  // The pane shown, and the scroll area around it.
  QWidget* surface() const { return surface_; }
  QScrollArea* scrollArea() const { return scroll_; }
  // The rule and activity row at the foot of the right-hand column.
  QWidget* activityArea() const { return activityArea_; }
  ActivityRow* activityRow() const { return activity_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* makePane(SettingsPane pane);
  void refreshRows();

  AppModel& model_;
  Preferences& prefs_;
  FileRevealer& revealer_;
  SettingsPane pane_ = SettingsPane::general;
  QList<SettingsNavRow*> rows_;
  VersionFooter* footer_;
  QScrollArea* scroll_;
  QVBoxLayout* surfaceBox_;
  QWidget* surface_ = nullptr;
  QWidget* activityArea_;
  ActivityRow* activity_;
};

class SettingsWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize kSize{860, 596};

  SettingsWindow(AppModel& model, Preferences& prefs, SystemScheme& scheme, FileRevealer& revealer);

  SettingsWindowView* view() const { return view_; }

 private:
  SettingsWindowView* view_;
};

}  // namespace tavro::app
