// The frame of the Review sheets (correcting a destination, the two
// resolve-for-send sheets): a SheetDialog on `paper`.
//
// No button of these sheets changes the vault on Return: every button is
// added with autoDefault off, and only a sheet that says so names a default
// button. Escape rejects the dialog, as it does any QDialog.
#pragma once

#include "ui/design/sheet_dialog.hpp"

class QPushButton;

namespace tavro::app {

class ReviewSheet : public SheetDialog {
  Q_OBJECT

 protected:
  using SheetDialog::SheetDialog;

  // Returns `button` with autoDefault off: Return passes it by.
  static QPushButton* noReturn(QPushButton* button);
  // The closing row: `leaving` at the left, rejecting the sheet (as Escape
  // does), and `acting` at the right, both passed by Return.
  void addButtons(QPushButton* leaving, QPushButton* acting);
};

}  // namespace tavro::app
