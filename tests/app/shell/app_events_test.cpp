/*
 * Checks functions that turn launch arguments and open requests into paths and URLs, and the ones
 * that give the quit, help and about texts. The tests pass literal input and compare whole
 * results, so wording, order and escaping all count. Launch items also go through an encoder and
 * back, where malformed text has to read as no value and not as an empty list. The help test is
 * the one that needs files on disk, and it builds them in a temporary directory.
 */
#include "core/shell/app_events.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "core/shell/app_panels.hpp"

namespace tavro::app {
namespace {

TEST(AppEvents, LaunchArgumentsBecomeAbsolutePathsAndUrisAsGiven) {
  // Relative arguments are joined to the directory given second and then cleaned, so "../c.pdf"
  // under /home/ann/in becomes /home/ann/c.pdf. Arguments starting with a dash are dropped, the
  // bare "-" included, while URLs pass through with their %20 still encoded.
  EXPECT_EQ(launchItems({"/tmp/b.pdf", "https://x.org", "--open-window", "scans/a.pdf", "../c.pdf",
                         "file:///tmp/d%20e.pdf", "-"},
                        "/home/ann/in"),
            QStringList({"/tmp/b.pdf", "https://x.org", "/home/ann/in/scans/a.pdf", "/home/ann/c.pdf",
                         "file:///tmp/d%20e.pdf"}));
  EXPECT_EQ(launchItems({}, "/"), QStringList());
}

TEST(AppEvents, OnlyLocalFilesAreOpenedSorted) {
  EXPECT_EQ(openedPaths({"/tmp/b.pdf", "https://x.org", "/tmp/a.pdf"}), QStringList({"/tmp/a.pdf", "/tmp/b.pdf"}));
  // A file URL counts as local with an empty host or localhost, and is percent-decoded; another
  // host, another scheme or a relative file URL is dropped. Sorting goes by character code, so
  // "/Z" comes before "/a".
  EXPECT_EQ(openedPaths({"file:///tmp/d%20e.pdf", "file://localhost/tmp/c.pdf", "file://other/tmp/x.pdf",
                         "mailto:a@b.c", "file:relative", "/Z", "/a"}),
            QStringList({"/Z", "/a", "/tmp/c.pdf", "/tmp/d e.pdf"}));
  EXPECT_EQ(openedPaths({"https://x.org", "ftp://h/f"}), QStringList());
}

TEST(AppEvents, LaunchMessagesRoundTripAndAnythingElseReadsAsNone) {
  // The embedded newline and the non-ASCII letter must survive, so the encoding cannot simply put
  // one item on each line.
  const QStringList items{"/tmp/ä b.pdf", "https://x.org", "line\nbreak"};
  EXPECT_EQ(decodeLaunchItems(encodeLaunchItems(items)), items);
  EXPECT_EQ(decodeLaunchItems(encodeLaunchItems({})), QStringList());
  // One bad element spoils the whole message: ["a", null] gives no value rather than just "a".
  for (const char* bad : {"", "{}", "[1]", "[\"a\", null]", "[\"a\""}) {
    EXPECT_FALSE(decodeLaunchItems(bad).has_value()) << bad;
  }
}

TEST(AppPanels, QuitConfirmationNamesTheActionAndWarnsOfAPartlyAppliedChange) {
  const QuitConfirmation analysis = quitConfirmation("Analysing 3 paths", false);
  EXPECT_EQ(analysis.message, "\u201CAnalysing 3 paths\u201D is still running.");
  EXPECT_EQ(analysis.informative,
            "Quitting stops it. Nothing is moved or renamed without your approval, so nothing is left "
            "half-done \u2014 but the work so far is lost and has to be started again.");
  EXPECT_EQ(analysis.defaultChoice, QuitConfirmation::Choice::quitAndStop);

  const QuitConfirmation filing = quitConfirmation("Filing 2 documents…", true);
  EXPECT_EQ(filing.message, "\u201CFiling 2 documents…\u201D is still running.");
  // Said in a household's words: no command to type in a terminal.
  EXPECT_EQ(filing.informative,
            "Quitting stops it part-way, so it may have been partly applied. What it did stays recorded: the next "
            "change to this vault finishes anything it left half-done, and tavro\u2019s rollback can still undo "
            "every change it made.");
  EXPECT_EQ(filing.defaultChoice, QuitConfirmation::Choice::keepWorking);
}

TEST(AppPanels, HelpLeadsToTheConfiguredPageElseTheInstalledReadmeElseNowhere) {
  QTemporaryDir prefix;
  ASSERT_TRUE(prefix.isValid());
  const QString bin = prefix.filePath("bin");
  ASSERT_TRUE(QDir().mkpath(bin));
  // The readme does not exist yet, so an empty setting leads nowhere even with a real bin
  // directory.
  EXPECT_EQ(helpLocation("", bin), std::nullopt);
  EXPECT_EQ(helpLocation("", ""), std::nullopt);
  EXPECT_EQ(helpLocation("https://tavro.invalid/help", bin), QUrl("https://tavro.invalid/help"));

  ASSERT_TRUE(QDir().mkpath(prefix.filePath("share/doc/tavro")));
  QFile readme(prefix.filePath("share/doc/tavro/README.md"));
  ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
  readme.close();
  // canonicalFilePath() returns an empty string for a missing file, so it is taken only after the
  // readme has been created. It also resolves symlinks, which the path of a temporary directory
  // may contain.
  const QUrl installed = QUrl::fromLocalFile(QFileInfo(readme).canonicalFilePath());
  struct Case {
    const char* configured;
    QUrl expected;
  };
  // Text that is no web address, or a malformed one such as the unclosed bracket, counts as not
  // configured and falls back to the readme. A usable address wins even though the readme is
  // there.
  for (const Case& c : {Case{"", installed}, Case{"not a page", installed}, Case{"http://[::1", installed},
                        Case{"https://tavro.invalid/help", QUrl("https://tavro.invalid/help")}}) {
    EXPECT_EQ(helpLocation(c.configured, bin), c.expected) << c.configured;
  }
}

TEST(AppPanels, AboutCreditsNameTheVersionOrThatTavroHasNotAnswered) {
  EXPECT_EQ(aboutCredits(std::nullopt),
            "The tavro CLI has not answered yet.\nThe app holds no vault logic: every fact it shows came from the CLI.");
  EXPECT_EQ(aboutCredits(QStringLiteral("0.3.1")),
            "Driving tavro 0.3.1.\nThe app holds no vault logic: every fact it shows came from the CLI.");
}

}  // namespace
}  // namespace tavro::app
