// GoogleTest entry for widget tests: one QApplication on the offscreen
// platform, Fusion, the bundled fonts, and a private home so that nothing
// reads or writes the real one.
#include <QApplication>
#include <QEvent>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ui/design/fonts.hpp"
#include "ui/shell/leak_suppressions.hpp"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  qputenv("TAVRO_CONFIG_DIR", (home.path() + "/.config/tavro").toUtf8());
  // No session bus: the portal is never asked, and the scheme is fixed.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
  qputenv("TAVRO_COLOR_SCHEME", "light");
  qunsetenv("TAVRO_BIN");
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  tavro::app::TavroFonts::registerFonts();
  const int failed = RUN_ALL_TESTS();
  // Objects released with deleteLater after the last event loop ran.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return failed;
}
