/*
 * Tracks whether the app has main windows open and brings them forward. Once startObserving has
 * run, an application-wide event filter turns activations and closes of main windows into policy
 * changes; showing a window promotes first, then hands over to scheduled focus tries. Activations,
 * closes and show calls raise one counter, which lets a delayed demotion notice that it is out of
 * date. Windows are looked up afresh among the top-level widgets, so no pointer to one is kept
 * between tries.
 */
#include "ui/shell/window_manager.hpp"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "ui/shell/shell_texts.hpp"

namespace tavro::app {

WindowManager::WindowManager(WindowSource mainWindow, WindowSource settingsWindow, QObject* parent)
    : QObject(parent), mainWindow_(std::move(mainWindow)), settingsWindow_(std::move(settingsWindow)) {}

bool WindowManager::isMainWindow(const QWidget* window) {
  if (!window || !window->isWindow() || isPanel(window)) return false;
  // By its name the window counts even while hidden, which is why mainWindows tests visibility
  // once more.
  if (window->objectName().contains(texts::kMainWindowId)) return true;
  if (window->windowType() != Qt::Window || qobject_cast<const QDialog*>(window)) return false;
  return window->isVisible() || window->isMinimized();
}

bool WindowManager::isPanel(const QWidget* window) {
  return window && window->objectName() == texts::kPanelId;
}

QList<QWidget*> WindowManager::mainWindows() {
  QList<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (isMainWindow(w) && (w->isVisible() || w->isMinimized())) out.append(w);
  }
  return out;
}

QWidget* WindowManager::settingsWindow() {
  for (QWidget* w : mainWindows()) {
    if (!w->objectName().contains(texts::kMainWindowId)) return w;
  }
  return nullptr;
}

void WindowManager::startObserving() {
  if (observing_) return;
  observing_ = true;
  qApp->installEventFilter(this);
}

bool WindowManager::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::WindowActivate || type == QEvent::Close) {
    auto* window = qobject_cast<QWidget*>(watched);
    if (window && window->isWindow() && isMainWindow(window)) {
      if (type == QEvent::WindowActivate) {
        ++generation_;
        promote();
      } else {
        windowWillClose(window);
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

void WindowManager::setPolicy(Policy policy) {
  if (policy_ == policy) return;
  policy_ = policy;
  Q_EMIT policyChanged(policy_);
}

void WindowManager::promote() { setPolicy(Policy::regular); }

void WindowManager::windowWillClose(QWidget* window) {
  const quint64 seen = ++generation_;
  QList<QWidget*> others = mainWindows();
  // The closing window can still be visible at this point, and counting it would keep the app from
  // ever being demoted.
  others.removeAll(window);
  if (!others.isEmpty()) return;
  QTimer::singleShot(kDemotionDelayMs, this, [this, seen] {
    // If a second window closes 100 ms after the first, the counter has moved on when the first
    // timer fires at 350 ms; only the second timer, at 450 ms, can demote.
    if (generation_ != seen || !mainWindows().isEmpty() || policy_ != Policy::regular) return;
    setPolicy(Policy::accessory);
  });
}

void WindowManager::scheduleFocus(int attempt, const std::function<QWidget*()>& target,
                                  void (WindowManager::*retry)(int)) {
  ++focusPending_;
  QTimer::singleShot(attempt == 0 ? 0 : kFocusRetryMs, this, [this, attempt, target, retry] {
    --focusPending_;
    ++focusTries_;
    if (QWidget* window = target()) {
      if (window->isMinimized()) window->showNormal();
      window->show();
      window->raise();
      window->activateWindow();
      // Activation is a request to the window system and may take effect later, so a failed check
      // leads to another try. Attempts 0 to 6 spread over at least 6 x 120 = 720 ms.
      if (QApplication::activeWindow() == window) return;
    }
    if (attempt + 1 < kFocusTries) (this->*retry)(attempt + 1);
  });
}

void WindowManager::focusMainWindow(int attempt) {
  scheduleFocus(
      attempt,
      [] {
        const QList<QWidget*> windows = mainWindows();
        return windows.isEmpty() ? nullptr : windows.first();
      },
      &WindowManager::focusMainWindow);
}

void WindowManager::focusSettingsWindow(int attempt) {
  scheduleFocus(attempt, &WindowManager::settingsWindow, &WindowManager::focusSettingsWindow);
}

void WindowManager::showMainWindow() {
  dismissMenuBarPanel();
  ++generation_;
  promote();
  if (QWidget* window = mainWindow_ ? mainWindow_() : nullptr) {
    window->show();
    window->raise();
  }
  focusMainWindow(0);
}

void WindowManager::showSettingsWindow() {
  dismissMenuBarPanel();
  ++generation_;
  promote();
  if (QWidget* window = settingsWindow_ ? settingsWindow_() : nullptr) {
    window->show();
    window->raise();
  }
  focusSettingsWindow(0);
}

void WindowManager::dismissMenuBarPanel() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowType() == Qt::Tool &&
        w->windowFlags().testFlag(Qt::FramelessWindowHint)) {
      w->hide();
    }
  }
}

}  // namespace tavro::app
