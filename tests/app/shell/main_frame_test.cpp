// What the main window's frame shows, decided by plain functions.
#include "core/shell/main_frame.hpp"

#include <gtest/gtest.h>

#include "app/shell/model_fixture.hpp"
#include "core/cli/cli_texts.hpp"
#include "core/shell/dropped_paths.hpp"
#include "core/shell/panel_content.hpp"
#include "core/vaults/vault_card.hpp"
#include "core/vaults/vault_page.hpp"
#include "core/vaults/vaults_registry.hpp"

namespace tavro::app {
namespace {

using Facts = MainFrame::SidebarFacts;
using Tally = MainFrame::SidebarFacts::LintTally;

// Each row of the table is one set of facts, the tab asked about, and the dot and number expected
// for it. The first failing row is found by the trace, which joins its name with the tab's raw
// value, since two rows can share a name.
TEST(MainFrame, SidebarDotsAndCounts) {
  struct Case {
    const char* name;
    Facts facts;
    MainTab tab;
    FrameTint dot;
    // Unset means no number is shown because nothing is known yet; 0 is a real answer and is shown
    // as such.
    std::optional<qint64> count;
  };
  // With all its fields left at their defaults this stands for a model that has loaded nothing, so
  // counts from it come back unset.
  const Facts none;
  // A batch that came back with no proposals. Review then turns green with 0, while Triage stays
  // grey with 0, although triageRows was not set.
  const Facts empty{.proposals = 0};
  // The tally's first number is the total and is what the tab shows; the second counts errors and
  // the third warnings. The total is not their sum: {4, 1, 2} shows 4, and its one error outranks
  // the two warnings, giving red. With neither, {4, 0, 0} is green and still shows 4.
  const Case cases[] = {
      {"no batch", none, MainTab::review, FrameTint::ink3, std::nullopt},
      {"no batch", none, MainTab::triage, FrameTint::ink3, std::nullopt},
      {"an empty batch", empty, MainTab::review, FrameTint::green, 0},
      {"an empty batch", empty, MainTab::triage, FrameTint::ink3, 0},
      {"three proposals", {.proposals = 3}, MainTab::review, FrameTint::green, 3},
      {"all declined left alone", {.proposals = 3, .triageRows = 0}, MainTab::triage, FrameTint::ink3, 0},
      {"one put back", {.proposals = 3, .triageRows = 1}, MainTab::triage, FrameTint::ochre, 1},
      {"no lint yet", none, MainTab::lint, FrameTint::ink3, std::nullopt},
      {"only info", {.lint = Tally{4, 0, 0}}, MainTab::lint, FrameTint::green, 4},
      {"warnings", {.lint = Tally{4, 0, 2}}, MainTab::lint, FrameTint::ochre, 4},
      {"an error", {.lint = Tally{4, 1, 2}}, MainTab::lint, FrameTint::red, 4},
      {"no remembered vault", none, MainTab::vaults, FrameTint::accent, std::nullopt},
      {"three remembered", {.rememberedVaults = 3}, MainTab::vaults, FrameTint::accent, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + rawValue(c.tab).toStdString());
    EXPECT_EQ(MainFrame::dot(c.tab, c.facts), c.dot);
    EXPECT_EQ(MainFrame::count(c.tab, c.facts), c.count);
  }
}

TEST(MainFrame, TheStripsVaultVersionAndWarning) {
  using Chrome = MainFrame::ChromeFacts;
  struct Case {
    const char* name;
    Chrome facts;
    std::optional<QString> vault;
    QString tooltip;
  };
  // An unset vaultPath gives the "Let tavro decide" name. The tooltip prefers the vault.yaml path
  // when it is known. A path without a name gives no name and an empty tooltip: the path itself is
  // not put in their place.
  const Case cases[] = {
      {"tavro decides", {}, "Let tavro decide", "Let tavro decide"},
      {"tavro decides, its file known", {.vaultConfigPath = "/v/vault.yaml"}, "Let tavro decide",
       "/v/vault.yaml"},
      {"a named vault", {.vaultPath = "/v", .vaultName = "Household", .vaultConfigPath = "/v/vault.yaml"},
       "Household", "/v/vault.yaml"},
      {"no name known", {.vaultPath = "/v"}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MainFrame::chromeVaultName(c.facts), c.vault);
    EXPECT_EQ(MainFrame::chromeVaultTooltip(c.facts), c.tooltip);
  }

  // One set of facts is filled in step by step from here, so each expectation depends on the
  // assignments above it.
  Chrome facts;
  EXPECT_EQ(MainFrame::chromeVersion(facts), std::nullopt);
  EXPECT_EQ(MainFrame::chromeSkewWarning(facts), std::nullopt);
  facts.cliVersion = "0.3.1";
  facts.skew = VersionCheck::evaluate("0.3.1");
  EXPECT_EQ(MainFrame::chromeVersion(facts), "tavro 0.3.1");
  EXPECT_EQ(MainFrame::chromeSkewWarning(facts), std::nullopt);
  // Only the skew changes; cliVersion stays 0.3.1. The warning therefore comes from the skew
  // verdict and not from the version text on the strip.
  facts.skew = VersionCheck::evaluate("dev");
  // Checked first so that a change in how "dev" is judged fails here, and not as a puzzling
  // mismatch in the strip's text.
  ASSERT_TRUE(facts.skew.isWarning());
  EXPECT_EQ(MainFrame::chromeSkewWarning(facts), facts.skew.message());
}

TEST(MainFrame, TheStartupProblemListsThePlacesOrShowsTheFailure) {
  BinaryNotFound search;
  search.locations = {{"/opt/tavro", "$TAVRO_BIN \u2014 not executable"},
                      {"/usr/local/bin/tavro", "local install"},
                      {"/usr/bin/tavro", "system package"}};
  search.environmentProblem = "/opt/tavro is not an executable file";

  // The last argument asks for the compact form. In the full form the places keep the order they
  // were searched in, are numbered from 1 and carry their notes; the list then replaces the
  // problem text, which stays unset.
  const auto full = MainFrame::startupContent("not found", search, false);
  EXPECT_EQ(full.environmentProblem, search.environmentProblem);
  EXPECT_EQ(full.lookedIn, (QList<MainFrame::StartupContent::Row>{
                               {1, "/opt/tavro", "$TAVRO_BIN \u2014 not executable"},
                               {2, "/usr/local/bin/tavro", "local install"},
                               {3, "/usr/bin/tavro", "system package"}}));
  EXPECT_EQ(full.problemText, std::nullopt);

  // Compact drops only the notes: the three places and the problem with the environment remain.
  const auto compact = MainFrame::startupContent("not found", search, true);
  EXPECT_EQ(compact.environmentProblem, search.environmentProblem);
  // Without this, an empty list would pass the loop below with nothing checked.
  ASSERT_EQ(compact.lookedIn.size(), 3);
  for (const auto& row : compact.lookedIn) EXPECT_EQ(row.note, "");

  // Another failure, or a search that looked nowhere: the text itself.
  for (const std::optional<BinaryNotFound>& other : {std::optional<BinaryNotFound>(), std::optional(BinaryNotFound{})}) {
    const auto content = MainFrame::startupContent("`tavro --version` did not finish", other, false);
    EXPECT_TRUE(content.lookedIn.isEmpty());
    EXPECT_EQ(content.problemText, "`tavro --version` did not finish");
    EXPECT_EQ(content.environmentProblem, std::nullopt);
  }
}

TEST(MainFrame, InstallAdviceIsTheNotFoundMessagesOwnWords) {
  const QString message = BinaryNotFound::fromSearched({"/x/tavro"}).description();
  QString advice = cli_texts::kInstallAdvice.toString();
  EXPECT_EQ(advice, "Put tavro in /usr/local/bin or ~/.local/bin, or set TAVRO_BIN to the binary's full path.");
  // The message runs the advice on after a colon, so its capital P is lowered before comparing.
  // Only this local copy changes.
  advice[0] = u'p';
  EXPECT_TRUE(message.endsWith("A separate install also works: " + advice)) << message.toStdString();
}

TEST(DroppedPaths, FileUrlsOnlyInCodePointOrderDuplicatesKept) {
  const QList<QUrl> urls{QUrl("file:///b/z.pdf"), QUrl("https://x.org/"), QUrl("file:///a/y.pdf"),
                         QUrl("file:///b/z.pdf"),
                         // U+1F600 sorts after U+FFFD by code point, before it by UTF-16 unit.
                         QUrl::fromLocalFile(QString::fromUtf8("/c/\xF0\x9F\x98\x80")),
                         QUrl::fromLocalFile(QString::fromUtf8("/c/\xEF\xBF\xBD"))};
  // The face is stored as the units D83D DE00, and D83D is below FFFD, so a plain QString sort
  // would put it before the replacement character. The expected order has it last.
  EXPECT_EQ(collectDroppedPaths(urls),
            (QStringList{"/a/y.pdf", "/b/z.pdf", "/b/z.pdf", QString::fromUtf8("/c/\xEF\xBF\xBD"),
                         QString::fromUtf8("/c/\xF0\x9F\x98\x80")}));
  EXPECT_EQ(collectDroppedPaths({QUrl("https://x.org/")}), QStringList());
  EXPECT_EQ(collectDroppedPaths({}), QStringList());
}

// The facts as the model holds them: left-alone rows and remembered vaults.
class FrameFacts : public test::ModelTest {};

TEST_F(FrameFacts, ReadFromTheModel) {
  EXPECT_EQ(Facts::of(model()).proposals, std::nullopt);
  model().propose({"/in"});
  IngestPayload payload;
  // Proposal 1 is classified, 2 and 3 are skipped. Those two skipped ones are the Triage rows
  // counted below.
  for (qint64 i = 1; i <= 3; ++i) {
    Proposal p;
    p.index = i;
    p.source = QStringLiteral("/in/%1.pdf").arg(i);
    p.doctype = i == 1 ? "invoice" : "unclassified";
    p.skip = i != 1;
    payload.proposals.append(p);
  }
  fake().answer(next("proposeIngest"), test::FakeModelCLI::envelope(payload));
  // The answer reaches the model through its event loop, so the facts are read only once the batch
  // is there.
  ASSERT_TRUE(test::waitUntil([&] { return model().batch().has_value(); }));

  EXPECT_EQ(Facts::of(model()).proposals, 3);
  EXPECT_EQ(Facts::of(model()).triageRows, 2);
  // The numbers are proposal indexes, not row positions. Leaving both 2 and 3 alone takes the
  // count from 2 to 0.
  model().setTriageLeftAlone({2, 3});
  EXPECT_EQ(MainFrame::dot(MainTab::triage, Facts::of(model())), FrameTint::ink3);
  EXPECT_EQ(MainFrame::count(MainTab::triage, Facts::of(model())), 0);
  // The new set replaces the earlier one, so row 2 is back in Triage and the count is 1.
  model().setTriageLeftAlone({3});
  EXPECT_EQ(MainFrame::dot(MainTab::triage, Facts::of(model())), FrameTint::ochre);
  EXPECT_EQ(MainFrame::count(MainTab::triage, Facts::of(model())), 1);

  // Remembered vaults are stored one path to a line. Writing the preference alone does not move
  // the count, which follows the registry.
  ASSERT_TRUE(prefs_.setText("recentVaults", "/a\n/b\n/c"));
  EXPECT_EQ(Facts::of(model()).rememberedVaults, 0);  // until the registry syncs
  model().vaults().sync();
  EXPECT_EQ(MainFrame::count(MainTab::vaults, Facts::of(model())), 3);
}

// Another computer's unfinished batch is that computer's to finish: the
// sidebar, the tray, the vault's card and its overview tile count only what
// is this vault's here, and the tile's caption splits the number it shows.
TEST_F(FrameFacts, AnotherComputersBatchIsNotCountedAmongThisVaultsFindings) {
  const LintInterrupted away{.code = "elsewhere", .check = "pending-batch", .op = "ingest",
                             .manifest = "/v/manifests/20260314-140533-1a2b3c4d_ingest.csv",
                             .host = "laptop-b", .computer = "1a2b3c4d"};
  // Lint reports nothing here except the other computer's batch, so the number must be 0 and the
  // tint green.
  LintPayload alone;
  alone.pending = {"a filing running or interrupted on laptop-b: finish it there"};
  alone.interrupted = {away};
  LintPayload beside = alone;
  beside.findings = {LintFinding{.rule = "name-grammar", .severity = "warning", .path = "a.pdf", .message = "m"}};
  beside.counts = {{"warning", 1}};
  // No host or computer is given, and the code is "unfinished" rather than "elsewhere". This entry
  // counts as one warning even though findings is empty.
  LintPayload own;
  own.pending = {"an interrupted ingest is not finished"};
  own.interrupted = {LintInterrupted{.code = "unfinished", .check = "pending-batch", .op = "ingest"}};
  // Two interrupted batches, of which one counts: the expected number is 1, not 2.
  LintPayload both = own;
  both.pending.append(alone.pending);
  both.interrupted.append(away);

  struct Case {
    const char* name;
    LintPayload lint;
    qint64 count;
    QString split;
    QString traySub;
    FrameTint tint;
  } cases[] = {
      {"another computer's alone", alone, 0, "nothing reported", "checked against vault.yaml", FrameTint::green},
      {"beside a warning", beside, 1, "1 warning", "1 warning", FrameTint::ochre},
      // This computer's own is a warning here, and said so under the number.
      {"this computer's own", own, 1, "1 warning", "1 warning", FrameTint::ochre},
      {"this computer's own and another's", both, 1, "1 warning", "1 warning", FrameTint::ochre},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The spy is made afresh for each case and before the request. The model may still hold the
    // previous case's summary, so waiting for a summary alone could end too early; one signal and
    // an idle model mark this case's answer.
    QSignalSpy answered(&model(), &AppModel::lintChanged);
    model().refreshLint();
    const qsizetype i = next("lint");
    // A negative index would mean that no lint call was made, and there would be nothing to
    // answer.
    ASSERT_GE(i, 0);
    fake().answer(i, test::FakeModelCLI::envelope(c.lint));
    ASSERT_TRUE(test::waitUntil([&] { return answered.count() == 1 && !model().isBusy(); }));

    const Facts facts = Facts::of(model());
    EXPECT_EQ(MainFrame::count(MainTab::lint, facts), c.count);
    EXPECT_EQ(MainFrame::dot(MainTab::lint, facts), c.tint);
    EXPECT_EQ(PanelContent::lintValue(model().lintSummary()), c.count);
    EXPECT_EQ(PanelContent::lintTint(model().lintSummary()), c.tint);
    EXPECT_EQ(PanelContent::lintSub(model().lintSummary()), c.traySub);

    // The card is built by hand from the same summary, so the sidebar, tray, card and overview are
    // all compared on one answer.
    VaultCardFacts card{.path = "/v", .lint = model().lintSummary()};
    const VaultCardLook look = vaultCardLook(card, true, false);
    EXPECT_EQ(look.lintValue, QString::number(c.count));
    // The card has its own tones. No case here expects red, so green or ochre covers them all; a
    // case with an error would need this mapping, and the one for the page below, extended.
    EXPECT_EQ(look.lintTint, c.tint == FrameTint::green ? CardTone::green : CardTone::ochre);

    EXPECT_EQ(vault_overview::lintSplit(model().lintSummary()), c.split);
    EXPECT_EQ(vault_overview::lintTint(model().lintSummary()),
              c.tint == FrameTint::green ? PageTint::green : PageTint::ochre);
  }
}

}  // namespace
}  // namespace tavro::app
