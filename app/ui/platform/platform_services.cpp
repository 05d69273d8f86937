#include "ui/platform/platform_services.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

namespace tavro::app {

namespace {

// Watches the presses the window system delivers to the app's windows. A
// widget that ignores a press has it sent on to its parent, and an
// application filter would hear it again at every step; the window hears
// each press once.
class LeftPressFilter : public QObject {
 public:
  LeftPressFilter(PlatformServices::LeftClickHandler handler, QObject* parent)
      : QObject(parent), handler_(std::move(handler)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress || !watched->isWindowType()) return false;
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton) return false;
    handler_(hitWidget(static_cast<QWindow*>(watched), press->position().toPoint()));
    return false;
  }

 private:
  static QWidget* hitWidget(const QWindow* window, const QPoint& position) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->windowHandle() != window) continue;
      QWidget* hit = top->childAt(position);
      return hit ? hit : top;
    }
    return nullptr;
  }

  PlatformServices::LeftClickHandler handler_;
};

}  // namespace

Dialogs& DesktopServices::dialogs() { return dialogs_; }

void DesktopServices::revealFile(const QString& path) { revealer_.reveal(path); }

void DesktopServices::openFile(const QString& path) {
  // Without xdg-open (or any handler) nothing starts, and the person is told.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)) && openFailed_) openFailed_(path);
}

LeftClickMonitor DesktopServices::addLeftClickMonitor(LeftClickHandler handler) {
  auto* filter = new LeftPressFilter(std::move(handler), qApp);
  qApp->installEventFilter(filter);
  return LeftClickMonitor([filter = QPointer<QObject>(filter)] { delete filter.data(); });
}

}  // namespace tavro::app
