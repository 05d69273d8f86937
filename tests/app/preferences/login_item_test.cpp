/*
 * Exercises the autostart entry that makes the app open at login, using real files in a temporary
 * folder. The fixture points XDG_CONFIG_HOME at that folder before each test, so autostartPath
 * leads there and not into the user's own settings. Tests switch the entry on or off, then compare
 * the file's bytes and what opensAtLogin says. The last two tests use no fixture and cover quoting
 * the program path and choosing the folder.
 */
#include "core/preferences/login_item.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavro::app {
namespace {

// A file that cannot be opened gives a marker text, so a missing entry is not mistaken for an
// empty one.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeText(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

class LoginItem : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
  }
  void TearDown() override { qputenv("XDG_CONFIG_HOME", saved_); }
  QString path() const { return autostartPath(); }
  const QString exe_ = QStringLiteral("/opt/tavro/bin/tavro-app");
  QTemporaryDir dir_;
  QByteArray saved_;
};

TEST_F(LoginItem, OnWritesTheEntryOffRemovesIt) {
  EXPECT_EQ(path(), dir_.filePath("config/autostart/tavro.desktop"));
  EXPECT_FALSE(opensAtLogin(path(), exe_));

  // Under this umask a new file would normally end up as 0600. The 0644 expected below therefore
  // holds only if the mode is set explicitly after creation.
  const mode_t old = ::umask(077);
  ASSERT_TRUE(setOpensAtLogin(path(), exe_, true));
  ::umask(old);
  EXPECT_TRUE(opensAtLogin(path(), exe_));
  EXPECT_EQ(readAll(path()),
            "[Desktop Entry]\nType=Application\nName=Tavro\nComment=Keep a folder of documents named, filed and "
            "tagged\nExec=/opt/tavro/bin/tavro-app\nIcon=tavro-app\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  struct stat st{};
  ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  // Nothing but the entry is left in the folder.
  EXPECT_EQ(QDir(dir_.filePath("config/autostart")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"tavro.desktop"});
  // Another copy of the app, elsewhere, does not count as on.
  EXPECT_FALSE(opensAtLogin(path(), QStringLiteral("/usr/bin/tavro-app")));

  ASSERT_TRUE(setOpensAtLogin(path(), exe_, false));
  EXPECT_FALSE(QFile::exists(path()));
  EXPECT_FALSE(opensAtLogin(path(), exe_));
  // Off with no entry is fine.
  EXPECT_TRUE(setOpensAtLogin(path(), exe_, false));
}

// An entry the person edited, or hid, reads as off; switching on replaces it.
TEST_F(LoginItem, AnEditedOrHiddenEntryReadsAsOff) {
  ASSERT_TRUE(setOpensAtLogin(path(), exe_, true));
  const QByteArray ours = readAll(path());
  // Three ways to differ from the written entry: a key added at the end, a changed command, and an
  // empty file. The replacement works on a copy because `ours` is compared again in each round.
  for (const QByteArray& edited : {ours + "Hidden=true\n", QByteArray(ours).replace("Exec=", "Exec=nice "),
                                   QByteArray("")}) {
    writeText(path(), edited);
    EXPECT_FALSE(opensAtLogin(path(), exe_)) << edited.constData();
    EXPECT_EQ(readAll(path()), edited);  // reading leaves it alone
    ASSERT_TRUE(setOpensAtLogin(path(), exe_, true));
    EXPECT_EQ(readAll(path()), ours);
  }
}

// A link planted where the entry goes is replaced, never written through,
// and never counts as the entry.
TEST_F(LoginItem, ALinkAtTheEntryIsReplacedNotFollowed) {
  ASSERT_TRUE(setOpensAtLogin(path(), exe_, true));
  const QString target = dir_.filePath("elsewhere.desktop");
  QFile::rename(path(), target);
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path()).constData()), 0);
  // At this point the target still holds the complete, correct entry, so the answer is off purely
  // because the path is a link. The target's text is changed only afterwards.
  EXPECT_FALSE(opensAtLogin(path(), exe_));
  writeText(target, "keep me");
  ASSERT_TRUE(setOpensAtLogin(path(), exe_, true));
  EXPECT_EQ(readAll(target), "keep me");
  EXPECT_FALSE(QFileInfo(path()).isSymLink());
  EXPECT_TRUE(opensAtLogin(path(), exe_));
}

TEST(LoginItemExec, QuotesWhatTheExecKeyReserves) {
  struct Case {
    const char* path;
    const char* exec;
  };
  // A percent sign is doubled without needing quotes, while a space forces quotes. Inside quotes
  // each reserved character gets a backslash, and then every backslash is doubled for the file's
  // string escaping: a double quote ends up behind two backslashes, and a single backslash becomes
  // four.
  const Case cases[] = {
      {"/usr/bin/tavro-app", "/usr/bin/tavro-app"},
      {"/home/me/My Apps/tavro-app", R"("/home/me/My Apps/tavro-app")"},
      {"/opt/100%/tavro-app", "/opt/100%%/tavro-app"},
      {R"(/opt/a"b$c`d\e/tavro-app)", R"("/opt/a\\"b\\$c\\`d\\\\e/tavro-app")"},
  };
  for (const auto& c : cases) EXPECT_EQ(execArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
}

TEST(LoginItemPath, ARelativeConfigHomeIsIgnored) {
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  // The variable is set but not absolute, so the path falls back to .config in the home folder.
  qputenv("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(autostartPath(), QDir::homePath() + "/.config/autostart/tavro.desktop");
  qputenv("XDG_CONFIG_HOME", saved);
}

}  // namespace
}  // namespace tavro::app
