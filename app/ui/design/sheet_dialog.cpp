#include "ui/design/sheet_dialog.hpp"

#include <QVBoxLayout>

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

void SheetDialog::fit() { setFixedHeight(column_->totalHeightForWidth(width_)); }

bool SheetDialog::event(QEvent* event) {
  if (event->type() == Theme::changeEvent()) setPalette(Theme::qpalette(Theme::of(this)));
  return QDialog::event(event);
}

void SheetDialog::showEvent(QShowEvent* event) {
  fit();
  QDialog::showEvent(event);
}

}  // namespace tavro::app
