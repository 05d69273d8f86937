/*
 * Turns drags over a widget into a targeted state and drops into a list of paths for the subclass.
 * Entering decides whether a drag is taken; leaving or dropping ends the targeted state.
 */
#include "ui/platform/file_drop_target.hpp"

#include <QDragEnterEvent>
#include <QMimeData>

#include "core/shell/dropped_paths.hpp"
#include "ui/design/drop_glyph.hpp"

namespace tavro::app {

FileDropTarget::FileDropTarget(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }

void FileDropTarget::setTargeted(bool targeted) {
  // Repeated calls with the same state cause no repaint.
  if (targeted_ == targeted) return;
  targeted_ = targeted;
  if (glyph_) glyph_->setTint(targeted ? std::optional<Tint>(&TavroPalette::accent) : std::nullopt);
  update();
}

void FileDropTarget::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  if (!data || !data->hasUrls() || !offersLocalFile(data->urls())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  setTargeted(true);
}

void FileDropTarget::dragLeaveEvent(QDragLeaveEvent* event) {
  setTargeted(false);
  QWidget::dragLeaveEvent(event);
}

void FileDropTarget::dropEvent(QDropEvent* event) {
  // Qt sends no leave event after a drop, so the state is cleared here too.
  setTargeted(false);
  // Accepted whatever it carries; what leaves no path starts nothing.
  event->acceptProposedAction();
  const QStringList paths =
      collectDroppedPaths(event->mimeData() ? event->mimeData()->urls() : QList<QUrl>());
  if (!paths.isEmpty()) filesDropped(paths);
}

}  // namespace tavro::app
