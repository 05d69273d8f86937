// The tray panel's target for dragged files: dropped file URLs become sorted
// paths, proposed as a batch (superseding any running action), and the main
// window comes forward to show the analysis. It takes any drag offering a
// local file; web addresses and other items are skipped, and a drop that
// leaves no path does nothing.
#pragma once

#include "ui/platform/file_drop_target.hpp"

namespace tavro::app {

class AppModel;
class DropGlyph;
class WindowManager;

class DropZone : public FileDropTarget {
  Q_OBJECT

 public:
  DropZone(AppModel& model, WindowManager& windows, QWidget* parent = nullptr);

  DropGlyph* glyph() const { return glyph_; }

 protected:
  void filesDropped(const QStringList& paths) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  AppModel& model_;
  WindowManager& windows_;
  DropGlyph* glyph_;
};

}  // namespace tavro::app
