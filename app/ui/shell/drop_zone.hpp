// The tray panel's target for dragged files: dropped file URLs become sorted
// paths, proposed as a batch (superseding any running action), and the main
// window comes forward to show the analysis. It takes any drag offering a
// local file; web addresses and other items are skipped, and a drop that
// leaves no path does nothing.
#pragma once

#include <QWidget>

namespace tavro::app {

class AppModel;
class DropGlyph;
class WindowManager;

class DropZone : public QWidget {
  Q_OBJECT

 public:
  DropZone(AppModel& model, WindowManager& windows, QWidget* parent = nullptr);

  // An accepted drag hovers over the zone.
  bool isTargeted() const { return targeted_; }
  void setTargeted(bool targeted);
  DropGlyph* glyph() const { return glyph_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  AppModel& model_;
  WindowManager& windows_;
  DropGlyph* glyph_;
  bool targeted_ = false;
};

}  // namespace tavro::app
