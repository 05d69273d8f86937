// The entry of the app's widget benchmarks: one QApplication on the offscreen
// platform, in the Fusion style, with the bundled fonts.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStyleFactory>

#include "ui/design/fonts.hpp"

using tavro::app::TavroFonts::registerFonts;

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  registerFonts();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
