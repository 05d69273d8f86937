// Start to first counts: the app model's start-up as a window starts it
// (`tavro --version`, then the dashboard: the vault's identity, the two counts
// and lint), headless, against a real vault and the real tavro.
//
//   bench_app_start --vault DIR [--tavro PATH] [--runs N]
//
// Prints, for each run, the milliseconds from start() to the first count on
// show, to both counts on show and to the whole dashboard (refreshedAt set),
// then their medians.
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>

#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"

namespace {

using namespace tavro::app;

qint64 median(QList<qint64> values) {
  std::sort(values.begin(), values.end());
  return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

int usage() {
  std::fprintf(stderr, "usage: bench_app_start --vault DIR [--tavro PATH] [--runs N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString vault;
  QString tavro = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/tavro");
  int runs = 5;
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == u"--vault") {
      vault = args[i + 1];
    } else if (args[i] == u"--tavro") {
      tavro = args[i + 1];
    } else if (args[i] == u"--runs") {
      runs = args[i + 1].toInt();
    } else {
      return usage();
    }
  }
  if (vault.isEmpty() || runs < 1 || args.size() % 2 == 0) return usage();

  // Nothing of this machine's own settings is read or written.
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  qputenv("TAVRO_CONFIG_DIR", (home.path() + "/.config/tavro").toUtf8());
  qputenv("TAVRO_BIN", QFileInfo(tavro).absoluteFilePath().toUtf8());
  qunsetenv("TAVRO_VAULT");

  QList<qint64> firstCounts;
  QList<qint64> bothCounts;
  QList<qint64> dashboards;
  for (int n = 0; n < runs; ++n) {
    Preferences prefs(home.filePath(QStringLiteral("app-%1.conf").arg(n)));
    (void)prefs.setText(QStringLiteral("vaultPath"), vault);
    AppModel model(prefs);
    QElapsedTimer clock;
    qint64 firstCount = -1;
    qint64 counts = -1;
    QObject::connect(&model, &AppModel::dashboardChanged, &model, [&] {
      if (firstCount < 0 && model.toActionCount()) firstCount = clock.elapsed();
      if (counts < 0 && model.toActionCount() && model.activeCount()) counts = clock.elapsed();
    });
    QEventLoop loop;
    QObject::connect(&model, &AppModel::startEnded, &loop, &QEventLoop::quit);
    clock.start();
    model.start();
    loop.exec();
    const qint64 dashboard = clock.elapsed();
    if (model.startupProblem() || model.dashboardError() || !model.refreshedAt() ||
        !model.activeCount() || !model.lintSummary()) {
      std::fprintf(stderr, "run %d failed: %s\n", n + 1,
                   qPrintable(model.startupProblem().value_or(
                       model.dashboardError().value_or(QStringLiteral("no counts")))));
      return 1;
    }
    std::printf(
        "run %d: first count %lld ms, both counts %lld ms, dashboard %lld ms (to-action %lld, "
        "active %lld)\n",
        n + 1, firstCount, counts, dashboard, *model.toActionCount(), *model.activeCount());
    std::fflush(stdout);
    firstCounts.append(firstCount);
    bothCounts.append(counts);
    dashboards.append(dashboard);
  }
  std::printf("median of %d: first count %lld ms, both counts %lld ms, dashboard %lld ms\n", runs,
              median(firstCounts), median(bothCounts), median(dashboards));
  return 0;
}
