// Ending the app. SIGTERM and SIGINT end it through its event loop (exit
// code 0), so windows close and running children are cancelled as on any
// quit; every "Quit" the app shows asks through requestQuit.
#pragma once

namespace tavro::app {

// Installs the handlers; call once, after the QApplication exists.
void quitOnTerminationSignals();

// The one way a person quits (the tray menu, the start-up problem and
// no-vault views): ends the event loop.
void requestQuit();

}  // namespace tavro::app
