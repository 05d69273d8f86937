// Writes the app's icon into a hicolor theme folder at every installed size:
// DIR/<n>x<n>/apps/tavro-app.png. Run at build time; installs nothing itself.
#include <QDir>
#include <QString>
#include <cstdio>

#include "app_icon.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  for (int size : tavro::app::kAppIconSizes) {
    const QString dir = root + QStringLiteral("/%1x%1/apps").arg(size);
    const QString file = dir + QStringLiteral("/tavro-app.png");
    if (!QDir().mkpath(dir) || !tavro::app::appIcon(size).save(file, "PNG")) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
      return 1;
    }
  }
  return 0;
}
