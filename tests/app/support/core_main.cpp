// GoogleTest entry for headless app tests: the runner and timers need a Qt
// event loop, so a QCoreApplication exists for the whole run.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
