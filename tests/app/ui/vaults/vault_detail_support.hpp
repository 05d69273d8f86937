// A vault page opened on the Vaults screen of a VaultsWorld, with scripted
// platform services.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "app/support/fake_platform_services.hpp"
#include "app/ui/vaults/vaults_view_support.hpp"
#include "ui/vaults/vault_detail.hpp"

namespace tavro::app::test {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// A remembered vault's path, as its card and page hold it.
inline const QString kA = u"/v/a"_s;

// Made before the world, so the services outlive its window.
struct ServicesHolder {
  FakePlatformServices services;
};

class PageWorld : public ServicesHolder, public VaultsWorld {
 public:
  using VaultsWorld::VaultsWorld;
  // Runs the page started and nobody waits for any more (a load of an
  // editor a sync dropped) end before the world goes.
  ~PageWorld() {
    // A reaped child's run announces its end on a later turn, where its
    // answer may start the next run, and is deleted on the turn after that.
    for (int round = 0; round < 20; ++round) {
      waitUntil([] { return !hasChildren(); }, 10s);
      for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      }
      if (!hasChildren()) break;
    }
  }

  static bool hasChildren() {
    for (const QFileInfo& task : QDir(u"/proc/self/task"_s).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile children(task.filePath() + u"/children"_s);
      if (children.open(QIODevice::ReadOnly) && !children.readAll().trimmed().isEmpty()) return true;
    }
    return false;
  }

  // The page of `path` in a shown window `width` wide, its facts settled
  // unless `settle` is false.
  VaultDetail& open(const QString& path, int width = 1280, int height = 820,
                    const TavroPalette& palette = lightPalette(), bool settle = true) {
    VaultsView& v = view(width, height, palette);
    enableVaultPages(v, services);
    window()->show();
    if (settle) {
      EXPECT_TRUE(waitUntil([&] { return settled(); }, 60s));
    }
    v.open(path);
    return page();
  }
  VaultDetail& page() { return *qobject_cast<VaultDetail*>(view().page()); }
  // Lets layout, resizes and the pane's slide finish.
  void settleLayout() {
    QCoreApplication::processEvents();
    QTest::qWait(220);
    QCoreApplication::processEvents();
  }
};

}  // namespace tavro::app::test
