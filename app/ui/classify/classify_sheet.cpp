#include "ui/classify/classify_sheet.hpp"

#include <QVBoxLayout>

#include "ui/design/button.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

ClassifySheet::ClassifySheet(int width, int spacing, QWidget* parent)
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
  connect(this, &QDialog::accepted, this, [this] { answered(Answer::main); });
  connect(this, &QDialog::rejected, this, [this] { answered(Answer::dismiss); });
}

void ClassifySheet::setMain(TavroButton* button, std::function<void()> action) {
  main_ = button;
  mainAction_ = std::move(action);
  button->setAutoDefault(false);
  button->setDefault(true);
  connect(button, &QPushButton::clicked, this, &QDialog::accept);
}

void ClassifySheet::setDismiss(TavroButton* button, std::function<void()> action) {
  dismiss_ = button;
  dismissAction_ = std::move(action);
  if (!button) return;
  // Return belongs to the main action alone.
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, &QDialog::reject);
}

void ClassifySheet::answered(Answer answer) {
  if (done_) return;
  done_ = true;
  const std::function<void()>& action = answer == Answer::main ? mainAction_ : dismissAction_;
  if (action) action();
}

void ClassifySheet::present() {
  if (const std::optional<Answer> answer = std::exchange(nextAnswer_, std::nullopt)) {
    if (*answer == Answer::main && main_ && main_->isEnabled()) {
      accept();
    } else {
      reject();
    }
    return;
  }
  fit();
  open();
}

void ClassifySheet::fit() { setFixedHeight(column_->totalHeightForWidth(width_)); }

bool ClassifySheet::event(QEvent* event) {
  if (event->type() == Theme::changeEvent()) setPalette(Theme::qpalette(Theme::of(this)));
  return QDialog::event(event);
}

void ClassifySheet::showEvent(QShowEvent* event) {
  fit();
  QDialog::showEvent(event);
}

}  // namespace tavro::app
