// Window chrome. The window manager's title bar stays; what we own is the
// window's background (the palette's paper), its light or dark theme, and the
// application palette used by windows and popups that hold no theme.
#pragma once

#include "core/preferences/look.hpp"

class QWidget;

namespace tavro::app {

class WindowChrome {
 public:
  // Height of the top strip the main window and the Settings window reserve
  // at the top of their content.
  static constexpr int stripHeight = 40;
  // Leading inset of the main window's top strip.
  static constexpr int leadingInset = 87;

  // Styles every qualifying top-level window now, then again `retries` times,
  // 200 ms apart (windows that appear meanwhile are caught); a later call
  // ends the retries still pending from earlier ones. A window
  // qualifies when its objectName contains "tavro-main", or when it is a
  // decorated plain window or dialog: not a Qt::Tool, popup or frameless
  // window, nor a window-modal dialog (a sheet). Styling sets the paper
  // background and the light or dark theme, keeping the window's accent and
  // density when it holds a theme already.
  static void apply(bool dark, int retries);

  // Whether apply() would style `window`.
  static bool qualifies(const QWidget* window);

  // The application palette: light or dark as chosen, `system` following the
  // desktop's scheme (`systemIsDark`, from SystemScheme).
  static void applyAppAppearance(TavroAppearance appearance, bool systemIsDark);

  // Passes of apply() run so far in this process (diagnostics and tests).
  static int passesRun();
};

}  // namespace tavro::app
