// SIGTERM and SIGINT end the app through its event loop (exit code 0), so
// windows close and running children are cancelled as on any quit.
#pragma once

namespace tavro::app {

// Installs the handlers; call once, after the QApplication exists.
void quitOnTerminationSignals();

}  // namespace tavro::app
