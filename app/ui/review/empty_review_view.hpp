// The Review screen with no batch and no result: one drop target inside a
// dashed border, and the two choosers. Dropped file URLs become sorted paths
// (collectDroppedPaths), chosen ones keep the dialog's order, and either goes
// to AppModel::propose; a drop or choice that leaves no path starts nothing.
// Neither button is ever disabled: a new analysis supersedes a running one.
#pragma once

#include "ui/platform/file_drop_target.hpp"

namespace tavro::app {

class AppModel;
class Dialogs;
class DropGlyph;
class TavroButton;

class EmptyReviewView : public FileDropTarget {
  Q_OBJECT

 public:
  // `dialogs` must outlive the view.
  EmptyReviewView(AppModel& model, Dialogs& dialogs, QWidget* parent = nullptr);

  DropGlyph* glyph() const { return glyph_; }
  TavroButton* chooseFilesButton() const { return chooseFiles_; }
  TavroButton* chooseFolderButton() const { return chooseFolder_; }

 protected:
  void filesDropped(const QStringList& paths) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void chooseFiles();
  void chooseFolder();

  AppModel& model_;
  Dialogs& dialogs_;
  DropGlyph* glyph_;
  TavroButton* chooseFiles_;
  TavroButton* chooseFolder_;
};

}  // namespace tavro::app
