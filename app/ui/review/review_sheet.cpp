#include "ui/review/review_sheet.hpp"

#include <QPushButton>
#include <QVBoxLayout>

#include "ui/design/theme.hpp"

namespace tavro::app {

ReviewSheet::ReviewSheet(int width, int spacing, QWidget* parent)
    : QDialog(parent), width_(width), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(20, 20, 20, 20);
  column_->setSpacing(spacing);
  setWindowModality(Qt::WindowModal);
  setSizeGripEnabled(false);
  // The widgets inside paint with the opener's palette (the sheet is no theme
  // root); the dialog's own QPalette, `paper` behind them, follows it.
  setPalette(Theme::qpalette(Theme::of(this)));
  setAutoFillBackground(true);
  setFixedWidth(width_);
}

QPushButton* ReviewSheet::noReturn(QPushButton* button) {
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

void ReviewSheet::fit() { setFixedHeight(column_->totalHeightForWidth(width_)); }

bool ReviewSheet::event(QEvent* event) {
  if (event->type() == Theme::changeEvent()) setPalette(Theme::qpalette(Theme::of(this)));
  return QDialog::event(event);
}

void ReviewSheet::showEvent(QShowEvent* event) {
  fit();
  QDialog::showEvent(event);
}

}  // namespace tavro::app
