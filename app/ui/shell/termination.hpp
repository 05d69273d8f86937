// Ending the app. SIGTERM and SIGINT end it through the app's delegate
// without asking (exit code 0): running children are stopped and waited for
// as on any quit. Every "Quit" the app shows goes through requestQuit.
#pragma once

namespace tavro::app {

// Installs the handlers; call once, after the QApplication exists.
void quitOnTerminationSignals();

// The one way a person quits (the menus, the tray menu, the views' Quit
// buttons, closing the last window without a tray): the delegate asks while
// an action runs; without a delegate, ends the event loop.
void requestQuit();

}  // namespace tavro::app
