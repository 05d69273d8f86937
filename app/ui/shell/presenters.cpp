#include "ui/shell/presenters.hpp"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>

#include "core/shell/alert_text.hpp"
#include "core/shell/app_model.hpp"
#include "ui/review/confidential_confirmation_view.hpp"
#include "ui/platform/file_revealer.hpp"
#include "ui/shell/shell_texts.hpp"
#include "ui/shell/window_manager.hpp"

namespace tavro::app {

// --- Alerts -------------------------------------------------------------------------

AlertPresenter::AlertPresenter(AppModel& model, WindowSource mainWindow, WindowSource panel,
                               QObject* parent)
    : QObject(parent), model_(model), mainWindow_(std::move(mainWindow)), panel_(std::move(panel)) {
  connect(&model_, &AppModel::alertChanged, this, &AlertPresenter::present);
  present();
}

QWidget* AlertPresenter::target() const {
  for (const WindowSource& source : {mainWindow_, panel_}) {
    QWidget* window = source ? source() : nullptr;
    if (window && window->isVisible()) return window;
  }
  return nullptr;
}

void AlertPresenter::closeBox() {
  if (!box_) return;
  QMessageBox* box = box_;
  box_ = nullptr;
  box->disconnect(this);
  box->close();
}

void AlertPresenter::present() { show(nullptr); }

void AlertPresenter::show(QWidget* shownWindow) {
  const std::optional<AppModel::AlertBox>& alert = model_.alert();
  if (!alert) {
    stopWaiting();
    closeBox();
    return;
  }
  // Shown once: the box is up, or it waits for a window to show.
  if (alert->id == shown_ && (box_ || (waiting_ && !shownWindow))) return;
  closeBox();
  shown_ = alert->id;
  QWidget* window = target();
  if (!window && shownWindow && shownWindow->isVisible()) window = shownWindow;
  if (!window) {
    if (!waiting_) qApp->installEventFilter(this);
    waiting_ = true;
    return;
  }
  stopWaiting();
  // As a desktop alert reads: the title in bold, the message below it.
  auto* box = new QMessageBox(QMessageBox::NoIcon, alert->title, alert->title, QMessageBox::Ok, window);
  // A filing of a thousand documents may warn about each: the box shows the
  // first lines, the rest behind "Show Details", and never outgrows a screen.
  const AlertText text = AlertText::of(alert->message);
  box->setInformativeText(text.summary);
  if (text.details) box->setDetailedText(*text.details);
  // A rollback line or a path is there to be copied.
  box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box->button(QMessageBox::Ok)->setText(texts::kOK);
  QPushButton* offer = nullptr;
  if (alert->offer) offer = box->addButton(alert->offer->label, QMessageBox::ActionRole);
  box->setDefaultButton(QMessageBox::Ok);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box_ = box;
  const QUuid id = alert->id;
  const QStringList offered = alert->offer ? alert->offer->paths : QStringList();
  connect(box, &QDialog::finished, this, [this, id, box, offer, offered] {
    box_ = nullptr;
    const bool taken = offer && box->clickedButton() == offer;
    if (model_.alert() && model_.alert()->id == id) model_.setAlert(std::nullopt);
    if (taken) model_.propose(offered);
  });
  box->open();
}

void AlertPresenter::stopWaiting() {
  if (waiting_) qApp->removeEventFilter(this);
  waiting_ = false;
}

bool AlertPresenter::eventFilter(QObject* watched, QEvent* event) {
  if (waiting_ && event->type() == QEvent::Show) {
    auto* shown = qobject_cast<QWidget*>(watched);
    const bool aWindowOfOurs =
        shown && shown->isWindow() &&
        (WindowManager::isMainWindow(shown) || (panel_ && shown == panel_()));
    if (aWindowOfOurs) {
      // Presented once the window is on screen, not from inside its show.
      QMetaObject::invokeMethod(
          this, [this, window = QPointer<QWidget>(shown)] { if (window) show(window); },
          Qt::QueuedConnection);
    }
  }
  return QObject::eventFilter(watched, event);
}

// --- Sheets -------------------------------------------------------------------------

namespace {

// Closes a sheet whose property was cleared elsewhere, without its own
// dismissal running.
void retire(QPointer<QDialog>& dialog, QObject* presenter) {
  if (!dialog) return;
  QDialog* d = dialog;
  dialog = nullptr;
  d->disconnect(presenter);
  d->close();
}

// Whether a confirmation of `path` is already up over some window.
bool confirmationShownElsewhere(const QString& path) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<ConfidentialConfirmationView*>(w) && w->isVisible() && w->property("path") == path) {
      return true;
    }
  }
  return false;
}

}  // namespace

SheetPresenter::SheetPresenter(AppModel& model, QWidget* window, Sheets sheets)
    : QObject(window), model_(model), window_(window), sheets_(sheets), revealer_(&desktopFileRevealer()) {
  connect(&model_, &AppModel::resolveChanged, this, &SheetPresenter::present);
  window_->installEventFilter(this);
}

bool SheetPresenter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Show) {
    QMetaObject::invokeMethod(this, &SheetPresenter::present, Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}

void SheetPresenter::present() {
  const std::optional<ResolvePayload>& pending = model_.pendingConfirmation();
  if (confirmation_ && (!pending || confirmation_->property("path") != pending->path)) {
    retire(confirmation_, this);
  }
  const std::optional<ResolvePayload>& resolved = model_.resolvedForSend();
  if (result_ && (!resolved || result_->property("path") != resolved->path)) retire(result_, this);
  if (!window_->isVisible()) return;

  if (pending && !confirmation_ && !confirmationShownElsewhere(pending->path)) {
    // One confirmation for one request, over the window in use: another
    // window's presenter waits a turn, and then finds it shown.
    if (!window_->isActiveWindow() && !deferred_) {
      deferred_ = true;
      QMetaObject::invokeMethod(this, &SheetPresenter::present, Qt::QueuedConnection);
      return;
    }
  }
  deferred_ = false;
  if (pending && !confirmation_ && !confirmationShownElsewhere(pending->path)) {
    // Handing out a confidential document takes a click: Return does nothing.
    confirmation_ = new ConfidentialConfirmationView(
        *pending, model_.pendingConfirmationCommand().value_or(QString()), window_);
    confirmation_->setAttribute(Qt::WA_DeleteOnClose);
    confirmation_->setProperty("path", pending->path);
    connect(confirmation_, &QDialog::finished, this, [this](int result) {
      confirmation_ = nullptr;
      if (result == QDialog::Accepted) {
        model_.confirmPendingResolution();
      } else {
        model_.declinePendingResolution();
      }
    });
    confirmation_->open();
  }
  // One sheet at a time: the result waits for the confirmation to go.
  if (resolved && !result_ && !confirmation_ && sheets_ == Sheets::confirmationAndResult) {
    result_ = new ResolvedForSendView(*resolved, *revealer_, window_);
    result_->setAttribute(Qt::WA_DeleteOnClose);
    result_->setProperty("path", resolved->path);
    connect(result_, &QDialog::finished, this, [this] {
      result_ = nullptr;
      model_.setResolvedForSend(std::nullopt);
    });
    result_->open();
  }
}

}  // namespace tavro::app
