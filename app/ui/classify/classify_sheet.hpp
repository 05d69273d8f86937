// The frame the classification sheets share: a window-modal dialog over the
// window that opens it, in that window's palette (and following it while
// open), a column padded 20 at a fixed width (560 or 580), as tall as its
// content, closing with a button row.
//
// Each sheet has two answers. `main` is its default button (Return):
// pressing it closes the sheet and runs the main action. `dismiss` is the
// keep or cancel action: it runs on Escape, on its button and on any other
// close (the window manager's), and also closes the sheet. Each sheet runs
// exactly one of the two, once. A sheet holds nothing else: it acts only
// through the actions it is given.
//
// The opener owns the sheet (Qt::WA_DeleteOnClose suits one opened and
// forgotten).
//
// Tests answer a sheet without showing it: setNextAnswer(Answer::main)
// makes the next present() of any classification sheet give that answer at
// once (the dismiss answer when the main action is absent or disabled).
#pragma once

#include <functional>
#include <optional>

#include "ui/design/sheet_dialog.hpp"

namespace tavro::app {

class TavroButton;

class ClassifySheet : public SheetDialog {
  Q_OBJECT

 public:
  enum class Answer { main, dismiss };
  static void setNextAnswer(std::optional<Answer> answer) { nextAnswer_ = answer; }

  // Opens the sheet (QDialog::open: window-modal, returns at once), or gives
  // the answer a test set.
  void present();

  // The main action's button (none on a sheet without one) and the keep or
  // cancel button.
  TavroButton* mainButton() const { return main_; }
  TavroButton* dismissButton() const { return dismiss_; }

 protected:
  ClassifySheet(int width, int spacing, QWidget* parent);

  // `button` becomes the default button; its press closes the sheet and
  // runs `action`.
  void setMain(TavroButton* button, std::function<void()> action);
  // `button` (if any) and every other way of closing run `action`.
  void setDismiss(TavroButton* button, std::function<void()> action);
 private:
  void answered(Answer answer);

  static inline std::optional<Answer> nextAnswer_;
  TavroButton* main_ = nullptr;
  TavroButton* dismiss_ = nullptr;
  std::function<void()> mainAction_, dismissAction_;
  bool done_ = false;
};

}  // namespace tavro::app
