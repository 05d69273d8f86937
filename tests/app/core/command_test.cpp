/*
 * Checks the command lines that the app builds and shows, the time limit for ingest and the
 * wording of errors. Display and preview quote arguments for a shell and can fold trailing paths
 * into a count, and the preview also adds the vault and `--json`. The cases work on argument lists
 * and hand-made values, so no tavro process is started.
 */
#include "core/cli/command.hpp"

#include <gtest/gtest.h>

#include "core/cli/cli_error.hpp"
#include "core/cli/tavro_cli.hpp"

namespace tavro::app {
namespace {

QStringList paths(int n) {
  QStringList out;
  for (int i = 1; i <= n; ++i) out.append(QStringLiteral("/in/p%1.pdf").arg(i));
  return out;
}

// `collapse` is the number of trailing arguments that are paths. Four are folded into a count and
// three are written out, and a number larger than the argument list, such as 5 for four paths, is
// ignored. Anything beyond plain ASCII letters, digits and a few marks is quoted, and a single
// quote inside closes the quoting, is escaped and opens it again.
TEST(DisplayCommand, Table) {
  const QStringList ingest4 = QStringList{"ingest", "--propose-only"} + paths(4);
  const struct {
    QStringList arguments;
    qsizetype collapse;
    QString shown;
  } cases[] = {
      {ingest4, 4, "tavro ingest --propose-only \u20394 paths\u203A"},
      {ingest4, 3, "tavro ingest --propose-only /in/p1.pdf /in/p2.pdf /in/p3.pdf /in/p4.pdf"},
      {paths(4), 5, "tavro /in/p1.pdf /in/p2.pdf /in/p3.pdf /in/p4.pdf"},
      {paths(4), 4, "tavro \u20394 paths\u203A"},
      {{}, 0, "tavro"},
      {{"move", "/d/Jonah's x.pdf"}, 0, "tavro move '/d/Jonah'\\''s x.pdf'"},
      {{"find", "", "a b", "$HOME", "x;rm", "ü"}, 0, "tavro find '' 'a b' '$HOME' 'x;rm' 'ü'"},
      {{"find", "--year=2024", "a_b@c%d+e:f,g.h/i-j"}, 0,
       "tavro find --year=2024 a_b@c%d+e:f,g.h/i-j"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown.toStdString());
    EXPECT_EQ(displayCommand(c.arguments, c.collapse), c.shown);
    // The member function must give the same text as the free one, so both run through the same
    // table.
    EXPECT_EQ(TavroCLI::displayCommand(c.arguments, c.collapse), c.shown);
  }
}

TEST(PreviewCommand, VaultFirstJsonBeforeFreeTextAndPathsCollapsed) {
  // The predicate rejects every path, which shows that a preview can be made when no tavro is
  // installed.
  TavroCLI cli(BinaryResolver{{}, [](const QString&) { return false; }, std::nullopt});
  const QStringList ingest12 = QStringList{"ingest", "--propose-only"} + paths(12);
  const QStringList ingest3 = QStringList{"ingest", "--propose-only"} + paths(3);

  EXPECT_EQ(cli.previewCommand({"find", "--", "-x"}, 0), "tavro find --json -- -x");
  cli.setVault(QStringLiteral("/v/My Vault"));
  // `--json` goes in front of the folded paths, so the count stays last. When the paths are
  // written out, as with three of them, it goes at the end.
  EXPECT_EQ(cli.previewCommand(ingest12, 12),
            "tavro --vault '/v/My Vault' ingest --propose-only --json \u203912 paths\u203A");
  EXPECT_EQ(cli.previewCommand(ingest3, 3),
            "tavro --vault '/v/My Vault' ingest --propose-only /in/p1.pdf /in/p2.pdf "
            "/in/p3.pdf --json");
  EXPECT_EQ(cli.previewCommand(paths(3), 4),
            "tavro --vault '/v/My Vault' /in/p1.pdf /in/p2.pdf /in/p3.pdf --json");
  // An empty path unsets the vault, so the next preview has no `--vault` at all instead of one
  // with an empty value.
  cli.setVault(QString());
  EXPECT_EQ(cli.vault(), std::nullopt);
  EXPECT_EQ(cli.previewCommand({"lint"}, 0), "tavro lint --json");
}

// What follows the separator is plain text, so a `--json` placed there would no longer be an
// option. A second `--` is part of that text and is left alone.
TEST(WithJsonFlag, GoesBeforeTheFirstSeparator) {
  EXPECT_EQ(withJsonFlag({"find"}), (QStringList{"find", "--json"}));
  EXPECT_EQ(withJsonFlag({"find", "--", "-x", "--"}),
            (QStringList{"find", "--json", "--", "-x", "--"}));
  EXPECT_EQ(withJsonFlag({}), (QStringList{"--json"}));
  // A "--" that is an option's value does not end the options.
  EXPECT_EQ(withJsonFlag({"ingest", "--set-identifier", "--", "--set-year", "2024", "--", "/a"}),
            (QStringList{"ingest", "--set-identifier", "--", "--set-year", "2024", "--json", "--", "/a"}));
  EXPECT_EQ(withJsonFlag({"find", "--tag", "--"}), (QStringList{"find", "--tag", "--", "--json"}));
}

// Each path adds 90 seconds, held between 300 and 28800. Three paths would give 270 and are raised
// to 300, four give 360, 320 reach the upper bound exactly, and 1000 are cut down to it.
TEST(Timeout, IngestGrowsWithThePathsWithinItsBounds) {
  const std::pair<qsizetype, double> cases[] = {
      {0, 300}, {1, 300}, {3, 300}, {4, 360}, {10, 900}, {320, 28800}, {1000, 28800}};
  for (const auto& [n, seconds] : cases) EXPECT_EQ(Timeout::ingest(n), seconds) << n;
}

// A stopped query can promise that nothing was changed, while a stopped mutation must warn that it
// may be half done. Seconds are cut to whole ones, so 1.9 shows as 1s. An empty detail still adds
// its line break, and nullopt adds none. Long output is cut at 400 characters and marked with an
// ellipsis, which exactly 400 do not get.
TEST(TavroCLIError, Descriptions) {
  const QString partly =
      "It may have been partly applied. To undo what it did, run tavro rollback in a terminal: it lists the runs "
      "it can undo.";
  const QString raw1000(1000, u'x');
  const struct {
    TavroCLIError error;
    QString text;
  } cases[] = {
      {TavroCLIError::launchFailed("execve: No such file or directory"),
       "The tavro command could not be started: execve: No such file or directory"},
      {TavroCLIError::timedOut(1.9, {"find", "--json"}, CommandKind::query),
       "`tavro find --json` did not finish within 1s and was stopped. Nothing was changed."},
      {TavroCLIError::timedOut(450, {"--vault", "/v w", "ingest", "--select", "1", "/a"},
                               CommandKind::mutation),
       "`tavro --vault '/v w' ingest --select 1 /a` did not finish within 450s and was "
       "stopped. " + partly},
      {TavroCLIError::cancelled(CommandKind::query), "Cancelled. Nothing was changed."},
      {TavroCLIError::cancelled(CommandKind::mutation), "Cancelled. " + partly},
      {TavroCLIError::commandFailed("m", "h", 1), "m\nh"},
      {TavroCLIError::commandFailed("m", QString(), 1), "m\n"},
      {TavroCLIError::commandFailed("m", std::nullopt, 1), "m"},
      {TavroCLIError::undecodable("no output at all", QString(), 2),
       "tavro produced output this app could not read (no output at all, exit 2).\n"},
      {TavroCLIError::undecodable("r", raw1000, 0),
       "tavro produced output this app could not read (r, exit 0).\n" + QString(400, u'x') +
           u'\u2026'},
      {TavroCLIError::undecodable("r", QString(400, u'x'), 0),
       "tavro produced output this app could not read (r, exit 0).\n" + QString(400, u'x')},
      // 400 characters, not UTF-16 units: the emoji is never split.
      {TavroCLIError::undecodable("r", QString(399, u'x') + "\U0001F600\U0001F600", 0),
       "tavro produced output this app could not read (r, exit 0).\n" + QString(399, u'x') +
           "\U0001F600\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.description(), c.text);

  BinaryNotFound notFound = BinaryNotFound::fromSearched({"/a"});
  EXPECT_EQ(TavroCLIError::binaryNotFound(notFound).description(), notFound.description());
}

// A lone `\xe9` is not valid UTF-8. The whole text is then empty, with no partly decoded
// remainder.
TEST(CommandOutput, StandardErrorTextIsEmptyWhenNotUtf8) {
  EXPECT_EQ((CommandOutput{.standardError = "caf\xc3\xa9"}.standardErrorText()), "café");
  EXPECT_EQ((CommandOutput{.standardError = "caf\xe9"}.standardErrorText()), "");
}

}  // namespace
}  // namespace tavro::app
