// The tray icon: a tray holding papers, painted, in the ink of the desktop's
// scheme so it reads on the panel.
#pragma once

#include <QIcon>

namespace tavro::app {

QIcon trayGlyph(bool darkScheme);

}  // namespace tavro::app
