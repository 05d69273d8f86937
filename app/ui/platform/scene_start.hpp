// The start-up of one window root: the model's start runs each time the root
// comes on screen. Closing the root cancels nothing: the tray panel closes
// whenever it loses focus, and a start cut short would leave the counts
// unread.
#pragma once

#include <QObject>

class QWidget;

namespace tavro::app {

class AppModel;

class SceneStart : public QObject {
  Q_OBJECT

 public:
  // Watches `root` (a window) for as long as it lives.
  SceneStart(QWidget* root, AppModel& model);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppModel& model_;
};

}  // namespace tavro::app
