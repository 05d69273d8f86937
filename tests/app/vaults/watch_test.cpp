// What the app follows of one vault on disk, and how it tells a vault.yaml
// with a mistake from a vault tavro cannot find.
#include "core/vaults/vault_watch.hpp"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "app/support/follow_support.hpp"
#include "core/cli/envelope.hpp"
#include "core/cli/find_lint_payload.hpp"
#include "core/vaults/vault_file_mistake.hpp"

namespace tavro::app {
namespace {

using namespace std::chrono_literals;
using test::Save;

// The mistake is read from the fields of tavro's error answer, never from
// its sentence: a message worded otherwise tells the same mistake, and a
// message that merely looks like one tells none.
TEST(VaultFileMistake, IsToldFromTheFieldsOfTavrosAnswer) {
  struct Case {
    QByteArray answer;  // the error envelope on standard error
    std::optional<QString> file;
    std::optional<int> line;
    QString headline;
  } cases[] = {
      {R"({"command":"find","status":"error","schema_version":1,
           "message":"/v/Home/vault.yaml: parse: yaml: line 125: did not find expected ',' or ']'",
           "problem":{"code":"syntax","line":125,"file":"/v/Home/vault.yaml"}})",
       "/v/Home/vault.yaml", 125, "vault.yaml has a mistake at line 125"},
      // Reworded, or in another language: the fields still tell it.
      {R"({"command":"find","status":"error","schema_version":1,
           "message":"Die Datei hat einen Fehler in Zeile 5",
           "problem":{"code":"unknown_key","key":"bogus","line":5,"file":"/v/My vault: a/vault.yaml"}})",
       "/v/My vault: a/vault.yaml", 5, "vault.yaml has a mistake at line 5"},
      {R"({"command":"find","status":"error","schema_version":1,
           "message":"/v/a/vault.yaml: name is 90 characters; the maximum is 80",
           "problem":{"code":"invalid_value","key":"name","file":"/v/a/vault.yaml"}})",
       "/v/a/vault.yaml", std::nullopt, "vault.yaml has a mistake"},
      // No vault, or no file to read: not a mistake in one, whatever the words.
      {R"({"command":"find","status":"error","schema_version":1,
           "message":"/v/a/vault.yaml: parse: yaml: line 2: unknown key "x""})",
       std::nullopt, {}, {}},
      {R"({"command":"find","status":"error","schema_version":1,"message":"open /v/a/vault.yaml: permission denied",
           "problem":{"code":"unreadable","file":"/v/a/vault.yaml"}})",
       std::nullopt, {}, {}},
      {R"({"command":"ingest","status":"error","schema_version":1,"message":"sidecar: yaml: line 2: x",
           "problem":{"code":"syntax","line":2}})",
       std::nullopt, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.toStdString());
    const auto decoded = decode<FindPayload>(CommandOutput{.exitCode = 1, .standardError = c.answer});
    ASSERT_FALSE(decoded.has_value());
    const std::optional<VaultFileMistake> mistake = VaultFileMistake::of(decoded.error());
    ASSERT_EQ(mistake.has_value(), c.file.has_value());
    if (!mistake) continue;
    EXPECT_EQ(mistake->file, *c.file);
    EXPECT_EQ(mistake->line, c.line);
    EXPECT_EQ(mistake->detail, decoded.error().message);
    EXPECT_EQ(mistake->headline(), c.headline);
    EXPECT_TRUE(mistake->remedy().startsWith("tavro cannot read this vault until that is put right."));
    if (c.line) {
      EXPECT_TRUE(mistake->remedy().contains(QStringLiteral("correct line %1,").arg(*c.line)));
    }
  }
}

class VaultWatchTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(root()));
    ASSERT_TRUE(test::save(Save::inPlace, file(), "version: 1\n"));
    watch_.follow(file(), root());
  }
  QString root() const { return dir_.path() + "/vault"; }
  QString file() const { return root() + "/vault.yaml"; }
  QString manifests() const { return root() + "/manifests"; }
  static bool touch(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
  }
  // What the watch said after `change`, once a burst would have settled.
  std::pair<int, int> after(const std::function<void()>& change) {
    QSignalSpy config(&watch_, &VaultWatch::configChanged);
    QSignalSpy documents(&watch_, &VaultWatch::documentsChanged);
    change();
    QTest::qWait(250);
    return {int(config.size()), int(documents.size())};
  }

  test::ScopedSettleDelay settle_;
  QTemporaryDir dir_;
  VaultWatch watch_;
};

TEST_F(VaultWatchTest, TheFileSavedEitherWayAndTheManifestsAreFollowedOncePerBurst) {
  EXPECT_EQ(after([&] { ASSERT_TRUE(test::save(Save::inPlace, file(), "version: 1\nname: a\n")); }),
            std::pair(1, 0));
  // Renamed over twice: the watch on the new file goes on.
  for (const QByteArray& text : {QByteArray("version: 1\nname: [b\n"), QByteArray("version: 1\n")}) {
    EXPECT_EQ(after([&] { ASSERT_TRUE(test::save(Save::renamedOver, file(), text)); }), std::pair(1, 0));
  }
  EXPECT_EQ(after([&] { ASSERT_TRUE(test::save(Save::inPlace, file(), "version: 1\nname: c\n")); }),
            std::pair(1, 0));
  // The probe files tavro leaves in the root are no change.
  EXPECT_EQ(after([&] { ASSERT_TRUE(touch(root() + "/.tavro-doctor-probe")); }), std::pair(0, 0));
  // A first filing makes the manifests folder; the next ones write into it.
  EXPECT_EQ(after([&] {
              ASSERT_TRUE(QDir().mkpath(manifests()));
              ASSERT_TRUE(touch(manifests() + "/1.csv"));
            }),
            std::pair(0, 1));
  EXPECT_EQ(after([&] {
              ASSERT_TRUE(touch(manifests() + "/2.csv"));
              ASSERT_TRUE(touch(manifests() + "/3.csv"));
            }),
            std::pair(0, 1));
  // A file gone for a moment and back is followed again.
  EXPECT_EQ(after([&] {
              ASSERT_TRUE(QFile::remove(file()));
              ASSERT_TRUE(test::save(Save::inPlace, file(), "version: 1\nname: d\n"));
            }),
            std::pair(1, 0));
  EXPECT_EQ(after([&] { ASSERT_TRUE(test::save(Save::inPlace, file(), "version: 1\n")); }), std::pair(1, 0));
}

TEST_F(VaultWatchTest, AnotherVaultFollowedLeavesTheFirst) {
  QTemporaryDir other;
  ASSERT_TRUE(test::save(Save::inPlace, other.path() + "/vault.yaml", "version: 1\n"));
  watch_.follow(other.path() + "/vault.yaml", other.path());
  EXPECT_EQ(after([&] { ASSERT_TRUE(test::save(Save::inPlace, file(), "version: 1\nname: a\n")); }),
            std::pair(0, 0));
  EXPECT_EQ(after([&] { ASSERT_TRUE(test::save(Save::renamedOver, other.path() + "/vault.yaml", "name: b\n")); }),
            std::pair(1, 0));
  watch_.follow(std::nullopt, std::nullopt);
  EXPECT_EQ(after([&] { ASSERT_TRUE(test::save(Save::inPlace, other.path() + "/vault.yaml", "name: c\n")); }),
            std::pair(0, 0));
}

// The vault's folder moved away and another put in its place (a restore, a
// sync tool making it again): the vault.yaml in the new folder is followed,
// saved in place or renamed over, and the one moved away no longer.
TEST_F(VaultWatchTest, TheFileInAFolderPutInPlaceOfTheRootIsFollowed) {
  ASSERT_TRUE(QDir().rename(root(), root() + ".away"));
  ASSERT_TRUE(QDir().mkpath(root()));
  ASSERT_TRUE(test::save(Save::inPlace, file(), "version: 1\n"));
  QTest::qWait(int(VaultWatch::lookInterval().count()) + 500);
  EXPECT_EQ(after([&] { ASSERT_TRUE(test::save(Save::inPlace, file(), "version: 1\nname: \"a\n")); }).first, 1);
  EXPECT_EQ(after([&] { ASSERT_TRUE(test::save(Save::renamedOver, file(), "version: 1\nname: b\n")); }).first, 1);
  EXPECT_EQ(after([&] { ASSERT_TRUE(test::save(Save::inPlace, root() + ".away/vault.yaml", "name: c\n")); }).first,
            0);
}

}  // namespace
}  // namespace tavro::app
