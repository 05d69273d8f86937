// tavro-app: the desktop app. It keeps no vault logic of its own: every fact
// it shows comes from running the tavro program.
#include <QApplication>
#include <QStyleFactory>

#include "ui/shell/leak_suppressions.hpp"
#include "ui/shell/tavro_app.hpp"
#include "ui/shell/termination.hpp"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationVersion(QStringLiteral(TAVRO_APP_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("tavro-app"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  tavro::app::quitOnTerminationSignals();
  tavro::app::TavroApp tavro;
  tavro.launch();
  const int code = QApplication::exec();
  tavro.shutDown();
  return code;
}
