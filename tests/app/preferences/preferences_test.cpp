/*
 * Covers the preferences file: where it lies, how values are stored and announced, how unknown
 * texts are read and how a failed write is reported. A typed setter stores the raw text of its
 * value, and the typed getter turns that text back into a value or into its default. Each test
 * with a file uses its own temporary folder, so no state passes between them.
 */
#include "core/preferences/preferences.hpp"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"

namespace tavro::app {
namespace {

TEST(Preferences, DefaultPathFollowsXdgConfigHome) {
  // Fixes the home folder, so the fallback path below can be written out in full.
  test::ScopedEnv home("HOME", QByteArray("/home/ada"));
  {
    test::ScopedEnv xdg("XDG_CONFIG_HOME", QByteArray("/srv/conf"));
    EXPECT_EQ(Preferences::defaultPath(), "/srv/conf/tavro/app.conf");
  }
  for (const char* ignored : {"", "relative/conf"}) {
    test::ScopedEnv xdg("XDG_CONFIG_HOME", QByteArray(ignored));
    EXPECT_EQ(Preferences::defaultPath(), "/home/ada/.config/tavro/app.conf") << ignored;
  }
}

TEST(Preferences, TextsAreStoredInTheIniFileAndSignalled) {
  QTemporaryDir dir;
  // The tavro folder does not exist yet, so the first write has to create it.
  const QString path = dir.filePath("tavro/app.conf");
  Preferences prefs(path);
  QSignalSpy spy(&prefs, &Preferences::changed);
  EXPECT_EQ(prefs.text("appearance"), std::nullopt);
  ASSERT_TRUE(prefs.setAppearance(TavroAppearance::dark));
  ASSERT_TRUE(prefs.setAccent(TavroAccent::terracotta));
  ASSERT_TRUE(prefs.setAccent(TavroAccent::terracotta));  // unchanged: no signal
  // Three calls but two signals, each carrying the key that changed. Removing the key later makes
  // the third.
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(0).at(0).toString(), "appearance");
  EXPECT_EQ(spy.at(1).at(0).toString(), "accent");

  // On disk at once, as raw values another instance reads back.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray ini = file.readAll();
  EXPECT_TRUE(ini.contains("appearance=dark")) << ini.toStdString();
  Preferences again(path);
  EXPECT_EQ(again.appearance(), TavroAppearance::dark);
  EXPECT_EQ(again.accent(), TavroAccent::terracotta);
  // Density was never stored, so the default is read.
  EXPECT_EQ(again.density(), TavroDensity::standard);

  ASSERT_TRUE(prefs.remove("appearance"));
  ASSERT_TRUE(prefs.remove("appearance"));  // already absent: no signal
  EXPECT_EQ(spy.count(), 3);
  EXPECT_EQ(prefs.appearance(), TavroAppearance::system);
}

TEST(Preferences, UnknownTextsReadAsDefaults) {
  QTemporaryDir dir;
  Preferences prefs(dir.filePath("app.conf"));
  struct Case {
    const char* appearance;
    TavroAppearance want;
  } cases[] = {{"dark", TavroAppearance::dark},     {"light", TavroAppearance::light},
               {"Dark", TavroAppearance::system},   {" dark", TavroAppearance::system},
               {"", TavroAppearance::system},       {"night", TavroAppearance::system}};
  // Texts must match exactly: a capital letter or a leading space is enough to get the default,
  // system.
  for (const Case& c : cases) {
    ASSERT_TRUE(prefs.setText("appearance", c.appearance));
    EXPECT_EQ(prefs.appearance(), c.want) << c.appearance;
  }
  ASSERT_TRUE(prefs.setText("accent", "Teal"));
  EXPECT_EQ(prefs.accent(), TavroAccent::indigo);
  ASSERT_TRUE(prefs.setText("density", "roomy"));
  EXPECT_EQ(prefs.density(), TavroDensity::roomy);
  ASSERT_TRUE(prefs.setText("density", "spacious"));
  EXPECT_EQ(prefs.density(), TavroDensity::standard);
  // Every value must survive the trip to its raw text and back, so a new value needs both
  // directions.
  for (TavroDensity d : kAllDensities) EXPECT_EQ(densityFromRaw(rawValue(d)), d);
  for (TavroAccent a : kAllAccents) EXPECT_EQ(accentFromRaw(rawValue(a)), a);
  for (TavroAppearance a : kAllAppearances) EXPECT_EQ(appearanceFromRaw(rawValue(a)), a);
}

TEST(Preferences, AnUnwritableFileIsReported) {
  // A path below a regular file cannot be created, even by root.
  QTemporaryDir dir;
  QFile blocker(dir.filePath("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Preferences prefs(dir.filePath("blocker/tavro/app.conf"));
  const auto written = prefs.setDensity(TavroDensity::compact);
  // The failure comes back as a value whose error text names the file concerned.
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().contains("blocker/tavro/app.conf")) << written.error().toStdString();
}

}  // namespace
}  // namespace tavro::app
