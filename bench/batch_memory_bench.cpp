// What the app keeps for one batch of proposals: the heap still in use once
// the app model has published a batch, with the Review screen's ledger and
// the Triage screen's rows built from it, against the size of the answer it
// decoded. The answer comes from a stand-in for tavro that prints a saved
// `ingest --propose-only --json` answer.
//
//   bench_batch_memory --answer FILE
//
// Prints the answer's bytes and proposals, the heap kept (glibc's in-use
// count after malloc_trim), per proposal and as a multiple of the answer, and
// the peak resident size of the process.
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/preferences/preferences.hpp"
#include "core/review/ledger.hpp"
#include "core/review/triage.hpp"
#include "core/shell/app_model.hpp"

namespace {

using namespace tavro::app;

// Bytes the heap holds now, freed memory given back first.
qint64 heapInUse() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  malloc_trim(0);
  const struct mallinfo2 info = mallinfo2();
  return qint64(info.uordblks + info.hblkhd);
}

// Proposes `answer` (the stand-in prints the file it is given) and waits
// until the action is over.
bool propose(AppModel& model, const QString& answer) {
  model.propose({answer});
  while (model.isBusy() || model.runsInFlight() > 0) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  QCoreApplication::processEvents();
  if (model.alert() || !model.batch()) {
    std::fprintf(stderr, "no batch: %s\n",
                 qPrintable(model.alert() ? model.alert()->message : QStringLiteral("?")));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 3 || args[1] != u"--answer") {
    std::fprintf(stderr, "usage: bench_batch_memory --answer FILE\n");
    return 2;
  }
  const QString answer = QFileInfo(args[2]).absoluteFilePath();

  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  qputenv("TAVRO_CONFIG_DIR", (home.path() + "/.config/tavro").toUtf8());
  qunsetenv("TAVRO_VAULT");
  const QString fake = home.filePath(QStringLiteral("tavro"));
  {
    QFile f(fake);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write("#!/bin/sh\nfor a; do case \"$a\" in -*) ;; *) f=\"$a\";; esac; done\nexec cat \"$f\"\n");
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  qputenv("TAVRO_BIN", fake.toUtf8());
  const QString small = home.filePath(QStringLiteral("small.json"));
  {
    QFile f(small);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(R"({"command":"ingest","status":"proposed","schema_version":1,)"
            R"("proposals":[{"index":1,"source":"/in/a.pdf"}]})");
  }

  Preferences prefs(home.filePath(QStringLiteral("app.conf")));
  AppModel model(prefs);
  LedgerModel ledger(model);
  TriageRowsModel triageRows;
  QObject::connect(&model, &AppModel::batchChanged, &triageRows, [&] {
    const auto& batch = model.batch();
    triageRows.setRows(triage::rowsOnShow(model, false),
                       batch ? std::optional(batch->analysedAt) : std::nullopt);
  });

  // A first small batch, so that what any first run allocates once is in
  // the baseline.
  if (!propose(model, small)) return 1;
  const qint64 before = heapInUse();
  if (!propose(model, answer)) return 1;
  const qint64 kept = heapInUse() - before;

  const qint64 bytes = QFileInfo(answer).size();
  const qsizetype proposals = model.batch()->payload.proposals.size();
  struct rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "answer: %lld bytes, %lld proposals (%.0f bytes each)\n"
      "kept: %.1f MB = %.0f bytes per proposal = %.2fx the answer "
      "(ledger %lld lines, triage %d rows)\n"
      "peak resident: %.1f MB\n",
      bytes, qint64(proposals), double(bytes) / double(proposals), double(kept) / 1e6,
      double(kept) / double(proposals), double(kept) / double(bytes), qint64(ledger.rowCount()),
      triageRows.rowCount(), double(usage.ru_maxrss) / 1024.0);
  return 0;
}
