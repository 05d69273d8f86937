/*
 * Turns the app-wide request signals into calls on the model and the window manager. The
 * connections work from construction on, while the vault's identity waits for the first start().
 */
#include "ui/shell/app_event_bridge.hpp"

#include "core/shell/app_events.hpp"
#include "core/shell/app_model.hpp"
#include "ui/shell/window_manager.hpp"

namespace tavro::app {

AppEventBridge::AppEventBridge(AppEvents& events, AppModel& model, WindowManager& windows, QObject* parent)
    : QObject(parent), model_(model), windows_(windows) {
  connect(&events, &AppEvents::openMainWindowRequested, this, [this] { windows_.showMainWindow(); });
  connect(&events, &AppEvents::ingestPathsRequested, this, &AppEventBridge::ingest);
}

void AppEventBridge::start() {
  // The exchange sets the flag and returns its old value, so repeated calls stop here.
  if (std::exchange(started_, true)) return;
  model_.refreshVaultIdentity();
}

void AppEventBridge::ingest(const QStringList& paths) {
  if (paths.isEmpty()) return;
  model_.propose(paths);
  windows_.showMainWindow();
}

}  // namespace tavro::app
