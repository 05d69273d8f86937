// A widget that takes drags carrying local files. It is targeted while such a
// drag hovers over it (its glyph, if any, turns `accent`, and it repaints); a
// drop hands the paths of its file URLs, sorted (collectDroppedPaths), to
// filesDropped. Web addresses and other items are skipped, and a drop that
// leaves no path hands nothing on.
#pragma once

#include <QStringList>
#include <QWidget>

namespace tavro::app {

class DropGlyph;

class FileDropTarget : public QWidget {
  Q_OBJECT

 public:
  bool isTargeted() const { return targeted_; }
  void setTargeted(bool targeted);

 protected:
  explicit FileDropTarget(QWidget* parent = nullptr);
  // The glyph that follows the targeted state (a child of this widget).
  void setGlyph(DropGlyph* glyph) { glyph_ = glyph; }
  // The dropped paths; never empty.
  virtual void filesDropped(const QStringList& paths) = 0;

  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  DropGlyph* glyph_ = nullptr;
  bool targeted_ = false;
};

}  // namespace tavro::app
