// Which windows count as main windows, and bringing the main and Settings
// windows forward reliably. One instance, owned by the app; every "show the
// main window" goes through it.
//
// The app is "regular" while a main window is open and "accessory" from
// 0.35 s after the last one closed. Linux has no Dock policy to switch, so
// policy() is plain state that a platform hook could follow; `generation`
// counts window events, and a pending demotion is dropped when it moved on.
#pragma once

#include <functional>

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace tavro::app {

class WindowManager : public QObject {
  Q_OBJECT

 public:
  enum class Policy { regular, accessory };

  static constexpr int kDemotionDelayMs = 350;
  static constexpr int kFocusRetryMs = 120;
  static constexpr int kFocusTries = 7;

  // Returns the window, making it when absent (the app's one main window,
  // its Settings window); none for a window the app cannot make.
  using WindowSource = std::function<QWidget*()>;

  WindowManager(WindowSource mainWindow, WindowSource settingsWindow, QObject* parent = nullptr);

  // True for a window whose objectName contains "tavro-main"; otherwise for a
  // visible or minimised top-level Qt::Window that is not a dialog, a tool
  // window or a popup. The Settings window counts; the tray panel does not.
  static bool isMainWindow(const QWidget* window);
  // The tray panel's window, also when it is shown as a normal window.
  static bool isPanel(const QWidget* window);

  Policy policy() const { return policy_; }
  quint64 generation() const { return generation_; }
  // Focus tries made so far, main and Settings (diagnostics and tests).
  int focusTries() const { return focusTries_; }
  // Whether a try to focus a window is still to come.
  bool focusing() const { return focusPending_ > 0; }

  // Watches every window of the app: a main window becoming active promotes
  // the app, one closing may demote it. Later calls do nothing.
  void startObserving();
  // A main window is closing: unless another one stays, demote in 0.35 s
  // when nothing happened meanwhile.
  void windowWillClose(QWidget* window);
  // Activates the first main window, at once for attempt 0 and 0.12 s later
  // for each retry, until it is the active window or 7 tries were made.
  void focusMainWindow(int attempt);
  // Hides the tray panel, promotes the app, shows the main window (made when
  // absent) and focuses it.
  void showMainWindow();
  // The same for the Settings window.
  void showSettingsWindow();
  // Hides every visible frameless tool window (the tray panel).
  void dismissMenuBarPanel();

 Q_SIGNALS:
  void policyChanged(tavro::app::WindowManager::Policy policy);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void promote();
  void setPolicy(Policy policy);
  void focusSettingsWindow(int attempt);
  // Schedules one try of `attempt`; `target` finds the window anew each try.
  void scheduleFocus(int attempt, const std::function<QWidget*()>& target,
                     void (WindowManager::*retry)(int));
  // Main windows on screen or minimised, in the app's order.
  static QList<QWidget*> mainWindows();
  static QWidget* settingsWindow();

  WindowSource mainWindow_;
  WindowSource settingsWindow_;
  Policy policy_ = Policy::regular;
  quint64 generation_ = 0;
  bool observing_ = false;
  int focusTries_ = 0;
  int focusPending_ = 0;
};

}  // namespace tavro::app
