#include "app/support/shots.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace tavro::app::test {

QImage shoot(QWidget* w, const QString& name) {
  QCoreApplication::processEvents();
  const QImage image = w->grab().toImage();
  const QString folder = qEnvironmentVariable("TAVRO_SHOTS");
  if (!folder.isEmpty()) {
    QDir().mkpath(folder);
    const QString path = folder + "/" + name + ".png";
    EXPECT_TRUE(image.save(path)) << "could not write " << path.toStdString();
  }
  return image;
}

}  // namespace tavro::app::test
