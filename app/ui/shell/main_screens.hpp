// The screens of the main window's tabs.
//
// How a screen plugs in: its issue builds the screen in its own area
// (app/ui/review, app/ui/vaults, …) as a QWidget made from the app model,
// which it reads and calls like every view, and returns it from
// makeMainScreen for its tab, in place of the placeholder. The frame owns the
// widget, keeps it for the window's life (its state survives tab switches
// and the window closing), and shows it while its tab is selected and no
// start-up problem is on show. A screen that must start work when it comes
// on screen does so on its own showEvent.
#pragma once

#include "core/shell/app_model.hpp"
#include "ui/platform/platform_services.hpp"

class QWidget;

namespace tavro::app {

// The screen of `tab`; the caller owns it. Its choosers and desktop calls
// go through `services`, which outlives it.
QWidget* makeMainScreen(MainTab tab, AppModel& model, PlatformServices& services);

}  // namespace tavro::app
