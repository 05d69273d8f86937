/*
 * Makes sure a sheet gives one answer however it closes. Buttons only call accept() or reject();
 * the signals these raise reach answered(), which runs the matching action. Subclasses register
 * their buttons through setMain() and setDismiss() before present().
 */
#include "ui/classify/classify_sheet.hpp"

#include "ui/design/button.hpp"

namespace tavro::app {

ClassifySheet::ClassifySheet(int width, int spacing, QWidget* parent) : SheetDialog(width, spacing, parent) {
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
  // Set before the action runs, so a second close signal raised from inside the action is ignored.
  done_ = true;
  const std::function<void()>& action = answer == Answer::main ? mainAction_ : dismissAction_;
  if (action) action();
}

void ClassifySheet::present() {
  // The exchange empties the static slot, so a preset answer serves one present().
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

}  // namespace tavro::app
