// The frame of the Review sheets (correcting a destination, the two
// resolve-for-send sheets): a window-modal dialog over the window that
// opens it, on `paper` in that window's palette (following it while open),
// a column padded 20 at a fixed width, as tall as its content.
//
// No button of these sheets changes the vault on Return: every button is
// added with autoDefault off, and only a sheet that says so names a default
// button. Escape rejects the dialog, as it does any QDialog.
#pragma once

#include <QDialog>

class QPushButton;
class QVBoxLayout;

namespace tavro::app {

class ReviewSheet : public QDialog {
  Q_OBJECT

 public:
  // Sets the height the content needs at the sheet's width.
  void fit();

 protected:
  ReviewSheet(int width, int spacing, QWidget* parent);

  QVBoxLayout* column() const { return column_; }
  // Returns `button` with autoDefault off: Return passes it by.
  static QPushButton* noReturn(QPushButton* button);

  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  int width_;
  QVBoxLayout* column_;
};

}  // namespace tavro::app
