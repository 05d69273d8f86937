// What the shell presents over its windows from the model's state, and
// clears again when a person dismisses it.
//
// AlertPresenter: the app's one presenter of AppModel::alert. Each alert
// (by id) is shown once, in a box with "OK", on the main window when that is
// visible, else on the tray panel, else on the next of them (or the
// Settings window) to be shown. Dismissing the box sets the alert to none.
//
// SheetPresenter: a window's window-modal sheets for a pending
// resolve-for-send confirmation and (on the main window) for its result:
// the review area's ConfidentialConfirmationView and ResolvedForSendView,
// while the model holds them. Closing a sheet in any way clears its
// property: Escape or "Don't resolve" declines the confirmation and runs
// nothing; "Resolve for send" confirms it.
#pragma once

#include <functional>

#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QUuid>

namespace tavro::app {

class AppModel;
class FileRevealer;

class AlertPresenter : public QObject {
  Q_OBJECT

 public:
  // The window as it is now, or null when it was never made.
  using WindowSource = std::function<QWidget*()>;

  AlertPresenter(AppModel& model, WindowSource mainWindow, WindowSource panel,
                 QObject* parent = nullptr);

  // The box on show, or null.
  QMessageBox* box() const { return box_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void present();
  // Presents the alert; `shownWindow`, a window that just came on screen,
  // takes it when neither the main window nor the panel is visible.
  void show(QWidget* shownWindow);
  QWidget* target() const;
  void closeBox();
  void stopWaiting();

  AppModel& model_;
  WindowSource mainWindow_;
  WindowSource panel_;
  QPointer<QMessageBox> box_;
  QUuid shown_;          // the alert shown (or on show) last
  bool waiting_ = false;  // for a window to show
};

class SheetPresenter : public QObject {
  Q_OBJECT

 public:
  // The tray panel presents the confirmation alone.
  enum class Sheets { confirmationAndResult, confirmationOnly };

  // Presents over `window` (its parent) while it is visible.
  SheetPresenter(AppModel& model, QWidget* window, Sheets sheets = Sheets::confirmationAndResult);

  QDialog* confirmation() const { return confirmation_; }
  QDialog* result() const { return result_; }
  // Where "Show in Folder" asks (the desktop's unless a test says); it must
  // outlive the presenter.
  void setRevealer(FileRevealer& revealer) { revealer_ = &revealer; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void present();

  AppModel& model_;
  QWidget* window_;
  Sheets sheets_;
  FileRevealer* revealer_;
  QPointer<QDialog> confirmation_;
  QPointer<QDialog> result_;
  bool deferred_ = false;  // waiting a turn for the active window's presenter
};

}  // namespace tavro::app
