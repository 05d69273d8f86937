/*
 * Checks the list of recently used vault paths as callers load it and as it lies in the
 * preferences: one text under "recentVaults", a path per line, newest first. The tests write
 * through RecentVaults or put raw text under the key, then compare both views. Each test gets its
 * own directory and preferences, so it starts with nothing stored.
 */
#include "core/preferences/recent_vaults.hpp"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/preferences/preferences.hpp"

namespace tavro::app {
namespace {

class RecentVaultsTest : public testing::Test {
 protected:
  std::optional<QString> stored() const { return prefs_.text("recentVaults"); }
  void store(const QString& text) { ASSERT_TRUE(prefs_.setText("recentVaults", text)); }

  QTemporaryDir dir_;
  // Declared after dir_, because its path is taken from that directory while the members are
  // initialised.
  Preferences prefs_{dir_.filePath("app.conf")};
};

TEST_F(RecentVaultsTest, RememberPutsAPathFirstOnceAndKeepsEight) {
  EXPECT_EQ(RecentVaults::load(prefs_), QStringList());
  // Nine paths go in, so /v1, the oldest, drops off the end.
  for (int i = 1; i <= 9; ++i) RecentVaults::remember(prefs_, QStringLiteral("/v%1").arg(i));
  EXPECT_EQ(stored(), "/v9\n/v8\n/v7\n/v6\n/v5\n/v4\n/v3\n/v2");

  RecentVaults::remember(prefs_, "/v5");
  EXPECT_EQ(RecentVaults::load(prefs_),
            (QStringList{"/v5", "/v9", "/v8", "/v7", "/v6", "/v4", "/v3", "/v2"}));

  // Stored text, byte for byte: a trailing slash is another entry.
  RecentVaults::remember(prefs_, "/v5/");
  EXPECT_EQ(RecentVaults::load(prefs_).first(2), (QStringList{"/v5/", "/v5"}));
}

TEST_F(RecentVaultsTest, RefusedPathsWriteNothing) {
  QSignalSpy changed(&prefs_, &Preferences::changed);
  RecentVaults::remember(prefs_, "");
  // A line break separates entries, so this path would read back as two.
  RecentVaults::remember(prefs_, "/a\n/b");
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(changed.count(), 0);

  store("/x");
  RecentVaults::remember(prefs_, "/a\nb");
  EXPECT_EQ(stored(), "/x");
}

TEST_F(RecentVaultsTest, StoredListsReadBackCleanedAndAreCutOnTheNextWrite) {
  store("a\n\nb\n");
  EXPECT_EQ(RecentVaults::load(prefs_), (QStringList{"a", "b"}));
  // Forgetting an unknown path still writes the list back, now without blank lines.
  RecentVaults::forget(prefs_, "nothing");
  EXPECT_EQ(stored(), "a\nb");

  // Another writer's ten paths come back whole; the next write keeps eight.
  QStringList ten;
  for (int i = 0; i < 10; ++i) ten.append(QStringLiteral("/p%1").arg(i));
  store(ten.join('\n'));
  EXPECT_EQ(RecentVaults::load(prefs_), ten);
  RecentVaults::forget(prefs_, "/p3");
  EXPECT_EQ(RecentVaults::load(prefs_),
            (QStringList{"/p0", "/p1", "/p2", "/p4", "/p5", "/p6", "/p7", "/p8"}));

  RecentVaults::save(prefs_, {"/only"});
  RecentVaults::forget(prefs_, "/only");
  // The key stays, holding empty text, rather than going back to nullopt.
  EXPECT_EQ(stored(), "");
  EXPECT_EQ(RecentVaults::load(prefs_), QStringList());
}

}  // namespace
}  // namespace tavro::app
