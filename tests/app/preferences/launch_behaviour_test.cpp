/*
 * Checks that the launch choice and the mark that the main window was once opened survive in the
 * preferences, and that these two together with the launch argument decide whether the window
 * opens.
 */
#include "core/preferences/launch_behaviour.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/preferences/preferences.hpp"

namespace tavro::app {
namespace {

TEST(LaunchBehaviour, StoredByCaseNameAndAnythingElseReadsAsFirstLaunch) {
  QTemporaryDir dir;
  Preferences prefs(dir.filePath("app.conf"));
  // Nothing has been stored yet, so this is the default.
  EXPECT_EQ(launchBehaviour(prefs), LaunchBehaviour::firstLaunch);
  for (LaunchBehaviour v : kAllLaunchBehaviours) {
    setLaunchBehaviour(prefs, v);
    EXPECT_EQ(prefs.text("openWindowAtLaunch"), rawValue(v));
    EXPECT_EQ(launchBehaviour(prefs), v);
  }
  for (const char* other : {"bogus", "EveryLaunch", ""}) {
    // Matching is exact: "EveryLaunch" differs from the stored "everyLaunch" only in its first
    // letter and still reads as the default.
    ASSERT_TRUE(prefs.setText("openWindowAtLaunch", other));
    EXPECT_EQ(launchBehaviour(prefs), LaunchBehaviour::firstLaunch) << other;
  }
  EXPECT_EQ(rawValue(LaunchBehaviour::everyLaunch), "everyLaunch");
  EXPECT_EQ(rawValue(LaunchBehaviour::never), "never");

  EXPECT_FALSE(hasOpenedMainWindow(prefs));
  setHasOpenedMainWindow(prefs);
  EXPECT_EQ(prefs.text("hasOpenedMainWindow"), "true");
  EXPECT_TRUE(hasOpenedMainWindow(prefs));
}

TEST(LaunchBehaviour, WhenTheWindowOpensAtLaunch) {
  using enum LaunchBehaviour;
  struct Case {
    LaunchBehaviour behaviour;
    bool openedBefore;
    bool argument;
    bool opens;
  };
  // The argument opens the window even under never. Without it, firstLaunch opens only if no
  // window was opened before, everyLaunch opens even after one, and never stays closed even on a
  // first start.
  for (const Case& c : {Case{firstLaunch, false, false, true}, Case{firstLaunch, true, false, false},
                        Case{firstLaunch, true, true, true}, Case{everyLaunch, true, false, true},
                        Case{never, false, false, false}, Case{never, true, true, true}}) {
    EXPECT_EQ(opensMainWindowAtLaunch(c.behaviour, c.openedBefore, c.argument), c.opens)
        << rawValue(c.behaviour).toStdString() << " " << c.openedBefore << " " << c.argument;
  }
}

}  // namespace
}  // namespace tavro::app
