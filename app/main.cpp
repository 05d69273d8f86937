// tavro-app: the desktop app. It keeps no vault logic of its own: every fact
// it shows comes from running the tavro program. One runs per user: a later
// launch hands its files to the running one and exits.
#include <cstdio>
#include <string_view>

#include <QApplication>
#include <QDir>
#include <QStyleFactory>

#include "core/preferences/launch_behaviour.hpp"
#include "core/shell/app_help.hpp"
#include "core/shell/app_events.hpp"
#include "ui/shell/app_delegate.hpp"
#include "ui/shell/leak_suppressions.hpp"
#include "ui/shell/single_instance.hpp"
#include "ui/shell/tavro_app.hpp"
#include "ui/shell/termination.hpp"

int main(int argc, char** argv) {
  // Answered before the app starts, so no display is needed for it.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(tavro::app::kAppHelp, stdout);
      return 0;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationVersion(QStringLiteral(TAVRO_APP_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("tavro-app"));
  const QStringList arguments = QApplication::arguments().mid(1);

  tavro::app::SingleInstance instance(tavro::app::SingleInstance::defaultName());
  QStringList handed = tavro::app::launchItems(arguments, QDir::currentPath());
  // A second "--show-panel" asks the running app for its panel; items are
  // absolute paths or URIs, so the option cannot be taken for one.
  if (arguments.contains(tavro::app::kShowPanelArgument)) handed.prepend(tavro::app::kShowPanelArgument);
  if (instance.forward(handed)) return 0;

  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  tavro::app::quitOnTerminationSignals();
  tavro::app::TavroApp tavro;
  tavro::app::AppDelegate delegate(tavro);
  instance.listen();
  QObject::connect(&instance, &tavro::app::SingleInstance::launched, &delegate,
                   &tavro::app::AppDelegate::handOver);
  delegate.launch(arguments);
  const int code = QApplication::exec();
  tavro.shutDown();
  return code;
}
