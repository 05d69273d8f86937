#include "ui/platform/scene_start.hpp"

#include <QEvent>
#include <QWidget>

#include "core/shell/app_model.hpp"

namespace tavro::app {

SceneStart::SceneStart(QWidget* root, AppModel& model) : QObject(root), model_(model) {
  root->installEventFilter(this);
}

bool SceneStart::eventFilter(QObject* watched, QEvent* event) {
  // A spontaneous show is the window manager restoring a minimised window:
  // it did not come on screen anew.
  if (event->type() == QEvent::Show && !event->spontaneous()) model_.start();
  return QObject::eventFilter(watched, event);
}

}  // namespace tavro::app
