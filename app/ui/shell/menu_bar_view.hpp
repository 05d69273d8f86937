// The tray panel: a frameless tool window that opens next to the tray icon
// and holds the MenuBarView (empty for now: the dashboard comes later).
#pragma once

#include <QWidget>

namespace tavro::app {

class AppModel;
class Preferences;
class SystemScheme;

class MenuBarView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int width = 352;

  explicit MenuBarView(AppModel& model, QWidget* parent = nullptr);

 private:
  AppModel& model_;
};

class MenuBarPanel : public QWidget {
  Q_OBJECT

 public:
  MenuBarPanel(AppModel& model, Preferences& prefs, SystemScheme& scheme);

  MenuBarView* view() const { return view_; }
  // Shows the panel next to the tray icon at `icon` (screen coordinates), or
  // hides it when it is showing.
  void toggle(const QRect& icon);

 protected:
  bool event(QEvent* event) override;

 private:
  MenuBarView* view_;
};

}  // namespace tavro::app
