// The start-up of one window root: the model's start runs each time the root
// comes on screen, and a start still running when the root goes away is
// cancelled, silently.
#pragma once

#include <QObject>
#include <optional>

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
  std::optional<quint64> generation_;
};

}  // namespace tavro::app
