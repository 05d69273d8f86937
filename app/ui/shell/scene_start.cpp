#include "ui/shell/scene_start.hpp"

#include <QEvent>
#include <QWidget>

#include "core/shell/app_model.hpp"

namespace tavro::app {

SceneStart::SceneStart(QWidget* root, AppModel& model) : QObject(root), model_(model) {
  root->installEventFilter(this);
}

bool SceneStart::eventFilter(QObject* watched, QEvent* event) {
  // Spontaneous shows and hides are the window manager minimising and
  // restoring: the window did not come or go.
  if (!event->spontaneous()) {
    if (event->type() == QEvent::Show) {
      generation_ = model_.start();
    } else if (event->type() == QEvent::Hide && generation_) {
      model_.cancelStart(*generation_);
      generation_.reset();
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tavro::app
