#include "ui/design/sheet_dialog.hpp"

#include <QEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/design/theme.hpp"

namespace tavro::app {

SheetDialog::SheetDialog(int width, int spacing, QWidget* parent)
    : QDialog(parent), width_(width), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(20, 20, 20, 20);
  column_->setSpacing(spacing);
  setWindowModality(Qt::WindowModal);
  setSizeGripEnabled(false);
  // Not a theme root: the widgets inside paint with the palette of the
  // window that opened the sheet; the dialog's own QPalette follows it.
  setPalette(Theme::qpalette(Theme::of(this)));
  setAutoFillBackground(true);
  setFixedWidth(width_);
}

SheetBody::SheetBody(QWidget* content, QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The controls inside are the stops, so a sheet opens on its first control
  // rather than on a nameless area; Tab to one scrolls it into view.
  setFocusPolicy(Qt::NoFocus);
  viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  setWidget(content);
  // The content sits in the viewport, not in a layout of ours: its changes
  // must still reach the sheet's layout.
  content->installEventFilter(this);
}

bool SheetBody::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
  return QScrollArea::eventFilter(watched, event);
}

int SheetBody::heightForWidth(int width) const {
  const QWidget* content = widget();
  if (!content) return 0;
  return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
}

QSize SheetBody::sizeHint() const {
  const QWidget* content = widget();
  return content ? content->sizeHint() : QSize();
}

QSize SheetBody::minimumSizeHint() const { return {0, 80}; }

void SheetDialog::fit() {
  // The body's content is no child of a layout of ours: the cached sizes on
  // the way up learn of its changes only here.
  for (QWidget* w = body_; w && w != this; w = w->parentWidget()) w->updateGeometry();
  int height = column_->totalHeightForWidth(width_);
  const QWidget* host = parentWidget() ? parentWidget()->window() : this;
  if (body_ && host->screen()) {
    // Room for the window manager's title bar.
    constexpr int kFrame = 48;
    height = std::min(height, host->screen()->availableGeometry().height() - kFrame);
  }
  setFixedHeight(height);
  keepOnScreen();
}

void SheetDialog::keepOnScreen() {
  // A sheet that grows while open (a folder chosen) grows downwards: it moves
  // up as far as it must to keep its buttons on the screen.
  if (!isVisible() || !screen()) return;
  const QRect area = screen()->availableGeometry();
  const QRect outer = frameGeometry();
  const int top = std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height()));
  if (top != outer.top()) move(outer.left(), top);
}

bool SheetDialog::hasOpenDialog() const {
  const QList<QDialog*> dialogs = findChildren<QDialog*>();
  return std::any_of(dialogs.cbegin(), dialogs.cend(), [](const QDialog* d) { return d->isVisible(); });
}

void SheetDialog::done(int result) {
  if (hasOpenDialog()) return;
  QDialog::done(result);
}

bool SheetDialog::event(QEvent* event) {
  if (event->type() == Theme::changeEvent()) setPalette(Theme::qpalette(Theme::of(this)));
  return QDialog::event(event);
}

void SheetDialog::showEvent(QShowEvent* event) {
  fit();
  QDialog::showEvent(event);
  keepOnScreen();
}

}  // namespace tavro::app
