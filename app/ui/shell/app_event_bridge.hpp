// The one receiver of the app's internal requests (AppEvents), alive for the
// whole run: it shows the main window through the window manager and hands
// paths to the model to propose.
#pragma once

#include <QObject>

namespace tavro::app {

class AppEvents;
class AppModel;
class WindowManager;

class AppEventBridge : public QObject {
  Q_OBJECT

 public:
  AppEventBridge(AppEvents& events, AppModel& model, WindowManager& windows, QObject* parent = nullptr);

  // Reads the vault's identity once, beside the windows' own start-ups.
  void start();

 private:
  void ingest(const QStringList& paths);

  AppModel& model_;
  WindowManager& windows_;
  bool started_ = false;
};

}  // namespace tavro::app
