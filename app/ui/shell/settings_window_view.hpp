// The Settings window, 860 by 596. For now its view shows where tavro was
// found and how its version compares; the panes come later.
#pragma once

#include <QWidget>

class QLabel;

namespace tavro::app {

class AppModel;
class Preferences;
class SystemScheme;

class SettingsWindowView : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsWindowView(AppModel& model, QWidget* parent = nullptr);

  // The texts shown, for tests: the program line ("path · where"), the
  // version warning and the start-up problem (empty when hidden).
  QString programText() const;
  QString skewText() const;
  QString problemText() const;

 protected:
  bool event(QEvent* event) override;

 private:
  void refresh();

  AppModel& model_;
  QLabel* program_;
  QLabel* skew_;
  QLabel* problem_;
};

class SettingsWindow : public QWidget {
  Q_OBJECT

 public:
  SettingsWindow(AppModel& model, Preferences& prefs, SystemScheme& scheme);

  SettingsWindowView* view() const { return view_; }

 private:
  SettingsWindowView* view_;
};

}  // namespace tavro::app
