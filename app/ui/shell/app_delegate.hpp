// What the desktop asks of the app as a whole, built once in main() over the
// composed app: which window opens at launch, quitting (every Quit comes
// here, and asks first while an action runs), and files handed to the app at
// launch or by a later launch.
//
// Launch: the first-run flag "hasOpenedMainWindow" is read and set to true;
// the main window opens 0.4 s later on the first launch, on every launch or
// never, as "openWindowAtLaunch" says, or when the arguments hold
// "--open-window"; without a system tray it opens every time, unless
// "--show-panel" shows the tray panel as a normal window instead. File
// arguments are proposed.
//
// Quit: with no action running the app ends at once. Otherwise the person
// chooses: "Keep working" leaves everything running; "Quit and stop it"
// cancels the action and ends the app once every child has ended (SIGTERM,
// SIGKILL 5 s later), with the event loop running meanwhile. Termination
// signals and the session's end stop and wait the same way without asking.
// Without a tray, closing the last window (the panel's included) is a Quit.
#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace tavro::app {

class TavroApp;

class AppDelegate : public QObject {
  Q_OBJECT

 public:
  static constexpr int kWindowAtLaunchMs = 400;
  // A child ends within 5 s of its cancel; past this the app ends anyway.
  static constexpr int kStopLimitMs = 7000;

  explicit AppDelegate(TavroApp& app, QObject* parent = nullptr);
  ~AppDelegate() override;

  // The delegate of this run, for the app's Quit roads; null before and after.
  static AppDelegate* current() { return current_; }

  // `arguments` are the process's, without the program name.
  void launch(const QStringList& arguments);
  // Asks first while an action runs, then stops it and ends the app.
  void requestQuit();
  // Stops whatever runs, waits for it, and ends the app; asks nothing.
  void quitWithoutAsking();
  bool isQuitting() const { return quitting_; }

  // The main window, again (a bare later launch).
  void reopen();
  // Proposes the local files among `items` (paths, URIs); none does nothing.
  void openFiles(const QStringList& items);
  // A later launch's items: their local files are proposed; with none, the
  // main window comes forward, or the panel when they hold "--show-panel".
  void handOver(const QStringList& items);

  // How the app ends, QCoreApplication::exit by default; tests replace it.
  void setExit(std::function<void(int)> exit) { exit_ = std::move(exit); }
  // Whether the desktop has a tray, as the app found; tests without one
  // (offscreen) pretend.
  bool hasTray() const { return hasTray_; }
  void setHasTray(bool hasTray) { hasTray_ = hasTray; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void requestMainWindow(int delayMs);
  void stopAndQuit();
  void finish();

  static inline QPointer<AppDelegate> current_;

  TavroApp& app_;
  std::function<void(int)> exit_;
  bool hasTray_;
  bool asking_ = false;
  bool quitting_ = false;
  bool finished_ = false;
  bool sessionEnding_ = false;
};

}  // namespace tavro::app
