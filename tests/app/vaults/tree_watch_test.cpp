// Following every folder of a vault on disk: a root reached through a link,
// a root replaced, events the system lost, and watches the system refuses.
#include "core/vaults/tree_watch.hpp"

#include <sys/inotify.h>

#include <cerrno>
#include <cstdio>
#include <functional>

#include <QDir>
#include <QHash>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace tavro::app {
namespace {

bool touch(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly);
}

// Whether `done` holds within two seconds.
bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 100 && !done(); ++i) QTest::qWait(20);
  return done();
}

// Whether `change` is told within a second (or, with `told` false, is not).
bool tells(TreeWatch& tree, const std::function<void()>& change, bool told = true) {
  QTest::qWait(50);  // what came before is told first
  QSignalSpy changed(&tree, &TreeWatch::changed);
  change();
  if (told) return changed.wait(1000) || !changed.isEmpty();
  QTest::qWait(300);
  return !changed.isEmpty();
}

class TreeWatchTest : public testing::Test {
 protected:
  QString path(const QString& relative) const { return dir_.path() + u'/' + relative; }
  // A vault of two folders, one beneath the other.
  void makeVault(const QString& root) {
    ASSERT_TRUE(QDir().mkpath(root + "/Financial/Bills"));
    ASSERT_TRUE(touch(root + "/Financial/Bills/a.pdf"));
  }

  QTemporaryDir dir_;
};

// `~/Documents` as a link is common: the folders are followed through it,
// and still no link inside the vault is.
TEST_F(TreeWatchTest, AVaultReachedThroughALinkIsFollowedThroughIt) {
  makeVault(path("real"));
  ASSERT_TRUE(QDir().mkpath(path("outside")));
  ASSERT_TRUE(QFile::link(path("real"), path("linked")));
  ASSERT_TRUE(QFile::link(path("outside"), path("real/Financial/elsewhere")));
  TreeWatch tree;
  tree.follow(path("linked"));
  EXPECT_TRUE(tree.isWhole());
  EXPECT_EQ(tree.folders(), 3);
  EXPECT_EQ(tree.root(), path("linked"));
  EXPECT_TRUE(tells(tree, [&] { touch(path("real/Financial/Bills/b.pdf")); }));
  EXPECT_TRUE(tells(tree, [&] { QDir().mkpath(path("linked/Health")); }));
  EXPECT_TRUE(tells(tree, [&] { touch(path("real/Health/c.pdf")); }));
  EXPECT_FALSE(tells(tree, [&] { touch(path("outside/d.pdf")); }, false));
}

// Moved away (or deleted) and a copy put in its place: the copy is followed,
// what was moved away no longer.
TEST_F(TreeWatchTest, ARootReplacedIsWalkedAgain) {
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "moved away");
    const QString root = path(deleted ? "deleted" : "moved");
    makeVault(root);
    TreeWatch tree;
    tree.follow(root);
    ASSERT_TRUE(tree.isWhole());
    if (deleted) {
      EXPECT_TRUE(tells(tree, [&] { QDir(root).removeRecursively(); }));
    } else {
      EXPECT_TRUE(tells(tree, [&] { QDir().rename(root, root + ".old"); }));
      EXPECT_FALSE(tells(tree, [&] { touch(root + ".old/Financial/Bills/b.pdf"); }, false));
    }
    EXPECT_TRUE(tree.isWhole());
    // Copied back folder by folder, as cp -r does.
    EXPECT_TRUE(tells(tree, [&] { makeVault(root); }));
    EXPECT_TRUE(waitFor([&] { return tree.folders() == 3; })) << tree.folders();
    EXPECT_TRUE(tree.isWhole());
    EXPECT_TRUE(tells(tree, [&] { touch(root + "/Financial/Bills/c.pdf"); }));
    if (!deleted) {
      EXPECT_FALSE(tells(tree, [&] { touch(root + ".old/Financial/Bills/d.pdf"); }, false));
    }
  }
}

// More events than the system keeps: a folder made while they were lost is
// found by a walk made again.
TEST_F(TreeWatchTest, AFolderMadeWhileEventsWereLostIsFollowed) {
  int queued = 16384;
  if (QFile limit("/proc/sys/fs/inotify/max_queued_events"); limit.open(QIODevice::ReadOnly)) {
    queued = limit.readAll().trimmed().toInt();
  }
  if (queued <= 0 || queued > (1 << 18)) GTEST_SKIP() << "the system keeps " << queued << " events";
  makeVault(path("vault"));
  TreeWatch tree;
  tree.follow(path("vault"));
  // Two events a file (made, written), none read meanwhile.
  for (int i = 0; i <= queued / 2; ++i) ASSERT_TRUE(touch(path("vault/Financial/%1.pdf").arg(i)));
  ASSERT_TRUE(QDir().mkpath(path("vault/Health/Dental")));
  EXPECT_TRUE(waitFor([&] { return tree.folders() == 5; })) << tree.folders();
  EXPECT_TRUE(tree.isWhole());
  EXPECT_TRUE(tells(tree, [&] { touch(path("vault/Health/Dental/a.pdf")); }));
}

// The system's answer when a folder cannot be followed, for the one in
// `refused` (counted from 1) and every one after it.
int refused = 0;
int refusedErrno = ENOSPC;
int calls = 0;
int refusingAddWatch(int fd, const char* path, quint32 mask) {
  if (++calls >= refused) {
    errno = refusedErrno;
    return -1;
  }
  return ::inotify_add_watch(fd, path, mask);
}

class RefusedWatches {
 public:
  RefusedWatches(int from, int error) {
    refused = from;
    refusedErrno = error;
    calls = 0;
    TreeWatch::setAddWatch(refusingAddWatch);
  }
  ~RefusedWatches() { TreeWatch::setAddWatch(nullptr); }
};

// The user's watches used up, or a folder that cannot be followed: the
// watch follows what it could and says why it is not whole; a walk made
// again once the system follows more is whole.
TEST_F(TreeWatchTest, SaysWhyItDoesNotFollowEveryFolder) {
  makeVault(path("vault"));
  struct Case {
    int error;
    TreeWatch::Gap gap;
  } cases[] = {{ENOSPC, TreeWatch::Gap::systemLimit}, {EACCES, TreeWatch::Gap::unreadable}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    TreeWatch tree;
    QSignalSpy told(&tree, &TreeWatch::wholeChanged);
    {
      RefusedWatches refusing(3, c.error);
      tree.follow(path("vault"));
      EXPECT_FALSE(tree.isWhole());
      EXPECT_EQ(tree.gap(), c.gap);
      EXPECT_EQ(tree.folders(), 2);
      EXPECT_EQ(told.size(), 1);
      // A folder made later is not followed either.
      ASSERT_TRUE(QDir().mkpath(path("vault/Health")));
      QTest::qWait(100);
      EXPECT_EQ(tree.gap(), c.gap);
    }
    tree.follow(std::nullopt);
    EXPECT_EQ(tree.gap(), TreeWatch::Gap::none);
    tree.follow(path("vault"));
    EXPECT_TRUE(tree.isWhole());
    EXPECT_EQ(tree.folders(), 4);
    ASSERT_TRUE(QDir(path("vault/Health")).removeRecursively());
  }
}

// A root reached through a link that is then pointed elsewhere (`ln -sfn`
// writes the link aside and renames it over): no event of the folders
// followed tells it, a look does, and the folder it points at now is
// followed instead of the one before.
TEST_F(TreeWatchTest, ALinkPointedElsewhereIsWalkedAgainOnTheNextLook) {
  makeVault(path("a"));
  makeVault(path("b"));
  ASSERT_TRUE(QDir().mkpath(path("b/Health")));
  ASSERT_TRUE(QFile::link(path("a"), path("current")));
  TreeWatch tree;
  tree.follow(path("current"));
  ASSERT_EQ(tree.folders(), 3);
  EXPECT_FALSE(tells(tree, [&] { tree.lookAgain(); }, false));
  ASSERT_TRUE(QFile::link(path("b"), path("current.new")));
  ASSERT_EQ(std::rename(QFile::encodeName(path("current.new")).constData(),
                        QFile::encodeName(path("current")).constData()),
            0);
  EXPECT_FALSE(tells(tree, [&] { touch(path("b/Financial/Bills/b.pdf")); }, false));
  EXPECT_TRUE(tells(tree, [&] { tree.lookAgain(); }));
  EXPECT_EQ(tree.folders(), 4);
  EXPECT_TRUE(tells(tree, [&] { touch(path("b/Health/c.pdf")); }));
  EXPECT_FALSE(tells(tree, [&] { touch(path("a/Financial/Bills/d.pdf")); }, false));
  EXPECT_TRUE(tree.isWhole());
}

// A network share hears nothing of what other computers change in it: such
// a file system is never whole, and a look finds an entry added, removed or
// renamed in a followed folder, and follows a folder made there. Here the
// system hears nothing at all, as of changes made on the server.
TEST_F(TreeWatchTest, OnANetworkShareChangesAreFoundByLooking) {
  makeVault(path("share"));
  // As the system does, one watch a folder, however often it is asked for.
  struct Deaf {
    static int addWatch(int, const char* path, quint32) {
      static QHash<QByteArray, int> watches;
      const QByteArray folder(path);
      if (!watches.contains(folder)) watches.insert(folder, 100000 + int(watches.size()));
      return watches.value(folder);
    }
    static long nfs(const char*) { return 0x6969; }
  };
  TreeWatch::setAddWatch(Deaf::addWatch);
  TreeWatch::setFileSystemType(Deaf::nfs);
  struct Restore {
    ~Restore() {
      TreeWatch::setAddWatch(nullptr);
      TreeWatch::setFileSystemType(nullptr);
    }
  } restore;
  EXPECT_EQ(TreeWatch::elsewhereKind(0x6969), "NFS");
  EXPECT_EQ(TreeWatch::elsewhereKind(0xEF53), std::nullopt);  // ext4
  TreeWatch tree;
  tree.follow(path("share"));
  EXPECT_FALSE(tree.isWhole());
  EXPECT_EQ(tree.gap(), TreeWatch::Gap::elsewhere);
  EXPECT_EQ(tree.folders(), 3);
  EXPECT_FALSE(tells(tree, [&] { tree.lookAgain(); }, false));
  QTest::qWait(20);  // past the coarse clock that stamps a folder's time
  EXPECT_TRUE(tells(tree, [&] {
    touch(path("share/Financial/Bills/b.pdf"));
    tree.lookAgain();
  }));
  EXPECT_TRUE(tells(tree, [&] {
    QDir().mkpath(path("share/Financial/Tax"));
    tree.lookAgain();
  }));
  EXPECT_EQ(tree.folders(), 4);
  QTest::qWait(20);
  EXPECT_TRUE(tells(tree, [&] {
    QDir(path("share/Financial/Tax")).removeRecursively();
    tree.lookAgain();
  }));
  EXPECT_EQ(tree.folders(), 3);
  EXPECT_FALSE(tells(tree, [&] { tree.lookAgain(); }, false));
}

}  // namespace
}  // namespace tavro::app
