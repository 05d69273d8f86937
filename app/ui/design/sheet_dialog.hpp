// The frame every sheet shares: a window-modal dialog over the window that
// opens it, in that window's palette (and following it while open), a
// column padded 20 at a fixed width, as tall as its content.
#pragma once

#include <QDialog>

class QVBoxLayout;

namespace tavro::app {

class SheetDialog : public QDialog {
  Q_OBJECT

 public:
  // Sets the height the content needs at the sheet's width.
  void fit();

 protected:
  SheetDialog(int width, int spacing, QWidget* parent);

  QVBoxLayout* column() const { return column_; }

  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  int width_;
  QVBoxLayout* column_;
};

}  // namespace tavro::app
