// The app's icon in menus and launchers: the tray glyph, white on a rounded
// tile of the app's accent, so it reads on light and dark backgrounds alike
// (the bare glyph in dark ink vanishes on a dark menu).
#pragma once

#include <QImage>

namespace tavro::app {

// The sizes installed into the hicolor icon theme.
inline constexpr int kAppIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The icon at size by size pixels, transparent outside the tile.
QImage appIcon(int size);

}  // namespace tavro::app
