// The frame every sheet shares: a window-modal dialog over the window that
// opens it, in that window's palette (and following it while open), a
// column padded 20 at a fixed width, as tall as its content (a scrolling
// body keeps it within its screen). A sheet never closes while a dialog of
// its own (a folder chooser) is open over it: a screen reader's actions
// reach the sheet's buttons under that dialog, and the dialog must not go
// with the sheet while it runs.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QScrollArea>

class QVBoxLayout;

namespace tavro::app {

// A part of a sheet that scrolls when the sheet would not fit its screen:
// it asks for its content's whole height, and takes less when it must.
class SheetBody : public QScrollArea {
  Q_OBJECT

 public:
  explicit SheetBody(QWidget* content, QWidget* parent = nullptr);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class SheetDialog : public QDialog {
  Q_OBJECT

 public:
  // Sets the height the content needs at the sheet's width; with a
  // scrolling body, at most the height of the screen it opens on. An open
  // sheet stays within its screen's available area.
  void fit();
  // A dialog over this sheet, made with it as parent, is showing.
  bool hasOpenDialog() const;
  // Does nothing while hasOpenDialog().
  void done(int result) override;

 protected:
  SheetDialog(int width, int spacing, QWidget* parent);

  QVBoxLayout* column() const { return column_; }
  // The part that scrolls when the sheet is taller than its screen.
  void setScrollingBody(SheetBody* body) { body_ = body; }

  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void keepOnScreen();

  int width_;
  QVBoxLayout* column_;
  QPointer<SheetBody> body_;
};

}  // namespace tavro::app
