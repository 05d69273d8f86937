// Where the tray panel opens: under the tray icon when the icon sits in the
// upper half of its screen, above it otherwise, right-aligned with it, and
// always inside the screen's available area.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tavro::app {

// The panel's top-left corner for a panel of `panel` size next to the icon at
// `icon` on a screen whose free area is `available`. An empty `icon` (the
// tray did not say where it is) puts the panel at the top-right corner.
QPoint panelPosition(const QRect& icon, const QSize& panel, const QRect& available);

}  // namespace tavro::app
