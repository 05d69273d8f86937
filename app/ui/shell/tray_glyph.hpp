// The tray icon: a tray holding papers, painted, in the ink of the desktop's
// scheme so it reads on the panel.
#pragma once

#include <QIcon>

class QColor;
class QPainter;

namespace tavro::app {

QIcon trayGlyph(bool darkScheme);

// Paints the glyph in `ink` into the square (0, 0, size, size) of the
// painter's coordinates; the app's installed icons are drawn with it too.
void paintTrayGlyph(QPainter& painter, qreal size, const QColor& ink);

}  // namespace tavro::app
