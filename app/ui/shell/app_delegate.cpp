#include "ui/shell/app_delegate.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QTimer>
#include <QWidget>

#include "core/preferences/launch_behaviour.hpp"
#include "core/shell/app_events.hpp"
#include "core/shell/app_model.hpp"
#include "core/shell/app_panels.hpp"
#include "ui/shell/app_event_bridge.hpp"
#include "ui/platform/dialogs.hpp"
#include "ui/shell/main_window.hpp"
#include "ui/shell/tavro_app.hpp"
#include "ui/shell/window_manager.hpp"

namespace tavro::app {

AppDelegate::AppDelegate(TavroApp& app, QObject* parent)
    : QObject(parent),
      app_(app),
      exit_([](int code) { QCoreApplication::exit(code); }),
      hasTray_(app.tray() != nullptr) {
  current_ = this;
  // The last window's close is a Quit here, so that it can ask.
  QApplication::setQuitOnLastWindowClosed(false);
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { sessionEnding_ = true; });
}

AppDelegate::~AppDelegate() {
  if (current_ == this) current_ = nullptr;
}

void AppDelegate::launch(const QStringList& arguments) {
  // Linux has no application-wide help menu to adopt.
  app_.windows().startObserving();
  Preferences& prefs = app_.prefs();
  const bool openedBefore = hasOpenedMainWindow(prefs);
  setHasOpenedMainWindow(prefs);
  // Without a tray the main window is the only way in, unless the panel
  // shows as a window.
  const bool showPanel = arguments.contains(kShowPanelArgument);
  if (showPanel) app_.showPanelAsWindow();
  if ((!hasTray_ && !showPanel) ||
      opensMainWindowAtLaunch(launchBehaviour(prefs), openedBefore, arguments.contains(kOpenWindowArgument))) {
    requestMainWindow(kWindowAtLaunchMs);
  }
  app_.bridge().start();
  const QStringList items = launchItems(arguments, QDir::currentPath());
  if (!items.isEmpty()) QTimer::singleShot(0, this, [this, items] { openFiles(items); });
}

void AppDelegate::requestMainWindow(int delayMs) {
  QTimer::singleShot(delayMs, this, [this] { Q_EMIT app_.events().openMainWindowRequested(); });
}

void AppDelegate::reopen() { requestMainWindow(0); }

void AppDelegate::openFiles(const QStringList& items) {
  const QStringList paths = openedPaths(items);
  if (!paths.isEmpty()) Q_EMIT app_.events().ingestPathsRequested(paths);
}

void AppDelegate::handOver(const QStringList& handed) {
  QStringList items = handed;
  if (items.removeAll(kShowPanelArgument) > 0) {
    app_.raisePanel();
    if (openedPaths(items).isEmpty()) return;
  }
  if (openedPaths(items).isEmpty()) {
    reopen();
    return;
  }
  openFiles(items);
}

void AppDelegate::requestQuit() {
  if (quitting_ || asking_) return;
  AppModel* model = RunningModel::current;
  if (sessionEnding_ || !model || !model->activity()) {
    quitWithoutAsking();
    return;
  }
  QuitQuestion question(*model);
  QWidget* parent = QApplication::activeWindow();
  if (!parent && app_.hasMainWindow() && app_.mainWindow().isVisible()) parent = &app_.mainWindow();
  asking_ = true;
  const QuitConfirmation::Choice choice = app_.dialogs().confirmQuit(parent, question);
  asking_ = false;
  // A signal may have ended the app while the box was up.
  if (quitting_ || choice != QuitConfirmation::Choice::quitAndStop) return;
  quitWithoutAsking();
}

void AppDelegate::quitWithoutAsking() {
  if (quitting_) return;
  quitting_ = true;
  stopAndQuit();
}

void AppDelegate::stopAndQuit() {
  AppModel* model = RunningModel::current;
  if (!model) {
    finish();
    return;
  }
  // Closed first, so the stop starts no refresh of its own.
  model->cancelAll();
  model->cancel();
  if (model->runsInFlight() == 0) {
    finish();
    return;
  }
  connect(model, &AppModel::runsInFlightChanged, this, [this](int runs) {
    if (runs == 0) finish();
  });
  QTimer::singleShot(kStopLimitMs, this, &AppDelegate::finish);
}

void AppDelegate::finish() {
  if (std::exchange(finished_, true)) return;
  exit_(0);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Close || quitting_ || hasTray_) return QObject::eventFilter(watched, event);
  // The panel shown as a window counts as one of the app's windows.
  const auto counts = [](const QWidget* w) {
    return WindowManager::isMainWindow(w) || (WindowManager::isPanel(w) && w->windowType() == Qt::Window);
  };
  auto* window = qobject_cast<QWidget*>(watched);
  if (!window || !window->isWindow() || !window->isVisible() || !counts(window)) {
    return QObject::eventFilter(watched, event);
  }
  for (QWidget* other : QApplication::topLevelWidgets()) {
    if (other != window && other->isVisible() && counts(other)) return QObject::eventFilter(watched, event);
  }
  // The window stays until the app ends, or for good on "Keep working".
  event->ignore();
  QTimer::singleShot(0, this, &AppDelegate::requestQuit);
  return true;
}

}  // namespace tavro::app
