// What the tray panel and its vault switcher show, decided from the model's
// facts: the body, the header rows, the Lint row, the count values, the
// names, paths and tooltips of the switcher, and the tray icon's tooltip.
#include "core/shell/panel_content.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "app/vaults/scripted_vaults.hpp"
#include "core/preferences/preferences.hpp"
#include "core/vaults/vaults_registry.hpp"

namespace tavro::app {
namespace {

using Body = PanelContent::Body;
using test::ScriptedVaults;

// Findings and severity counts are set apart from each other, so a case can have findings that no
// count covers. A zero is left out of the counts instead of being stored as 0: lint(0, 3, 5, 8)
// has 8 findings and the keys "warning" and "info", but no "error".
LintPayload lint(qint64 errors, qint64 warnings, qint64 infos, qsizetype findings) {
  LintPayload payload;
  for (qsizetype n = 0; n < findings; ++n) payload.findings.append(LintFinding{.rule = "naming"});
  if (errors) payload.counts.insert("error", errors);
  if (warnings) payload.counts.insert("warning", warnings);
  if (infos) payload.counts.insert("info", infos);
  return payload;
}

// The worst severity present picks the tint: red once there is an error, ochre for warnings
// without errors, green for infos alone or no findings, ink3 when there is no summary. The value
// is the length of the findings list and not the sum of the counts, as the last case shows: its
// counts add up to 0 and the row still says "2".
TEST(PanelContent, TheLintRowFromTheCounts) {
  struct Case {
    const char* name;
    std::optional<LintPayload> summary;
    QString sub;
    std::optional<QString> subtitle;
    QString value;
    FrameTint tint;
  } cases[] = {
      {"no summary", std::nullopt, "checked against vault.yaml", std::nullopt, "\u2014", FrameTint::ink3},
      {"no findings", lint(0, 0, 0, 0), "checked against vault.yaml", std::nullopt, "0", FrameTint::green},
      {"errors and a warning", lint(2, 1, 0, 3), "2 errors \u00B7 1 warning", "2 errors \u00B7 1 warning", "3",
       FrameTint::red},
      {"warnings and infos", lint(0, 3, 5, 8), "3 warnings \u00B7 5 info", "3 warnings \u00B7 5 info", "8",
       FrameTint::ochre},
      {"infos alone", lint(0, 0, 4, 4), "4 info", "4 info", "4", FrameTint::green},
      {"an error and infos", lint(1, 0, 5, 6), "1 error \u00B7 5 info", "1 error \u00B7 5 info", "6", FrameTint::red},
      // Findings whose severities were not counted: empty, not none.
      {"findings without counts", lint(0, 0, 0, 2), "", QString(""), "2", FrameTint::green},
  };
  // Both texts come from the same counts but differ when there is nothing to tell. lintSubtitle is
  // then unset, while lintSub falls back to "checked against vault.yaml". With findings but no
  // counts the subtitle is set and empty, so the fallback must test for unset, not for empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PanelContent::lintSubtitle(c.summary), c.subtitle);
    EXPECT_EQ(PanelContent::lintSub(c.summary), c.sub);
    EXPECT_EQ(PanelContent::rowValue(PanelContent::lintValue(c.summary)), c.value);
    EXPECT_EQ(PanelContent::lintTint(c.summary), c.tint);
  }
}

// Row values carry no thousands separator. An unknown number is a dash in a row but no text at all
// as a document count, and only exactly 1 takes the singular, so 0 reads "0 documents".
TEST(PanelContent, RowValuesAndDocumentCounts) {
  EXPECT_EQ(PanelContent::rowValue(std::nullopt), "\u2014");
  EXPECT_EQ(PanelContent::rowValue(0), "0");
  EXPECT_EQ(PanelContent::rowValue(1234), "1234");
  EXPECT_EQ(PanelContent::rowValue(1234567), "1234567");
  EXPECT_EQ(PanelContent::documentCount(std::nullopt), std::nullopt);
  EXPECT_EQ(PanelContent::documentCount(0), "0 documents");
  EXPECT_EQ(PanelContent::documentCount(1), "1 document");
  EXPECT_EQ(PanelContent::documentCount(18), "18 documents");
}

// A start-up problem outranks a vault problem for the body and is what hides the switcher; a vault
// problem alone leaves it there. The dashboard error follows a different rule: any vault problem
// suppresses it, even under the start-up body, while a start-up problem alone does not.
TEST(PanelContent, TheBodyAndTheHeaderRows) {
  const ResolvedBinary found{"/usr/bin/tavro", ResolvedBinary::Source::path};
  struct Case {
    const char* name;
    PanelContent::Facts facts;
    Body body;
    bool switcher;
    std::optional<QString> dashboardError;
  } cases[] = {
      {"both problems", {.startupProblem = "no tavro", .vaultProblem = "no vault", .dashboardError = "e"},
       Body::startupProblem, false, std::nullopt},
      {"start-up problem and a dashboard error", {.startupProblem = "no tavro", .dashboardError = "e"},
       Body::startupProblem, false, "e"},
      {"vault problem", {.vaultProblem = "no vault", .dashboardError = "e"}, Body::noVault, true,
       std::nullopt},
      {"normal", {.binary = found, .cliVersion = "0.2.0", .dashboardError = "e"}, Body::normal, true, "e"},
      {"normal, nothing known yet", {}, Body::normal, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PanelContent::body(c.facts), c.body);
    const PanelContent::Header header = PanelContent::header(c.facts);
    EXPECT_EQ(header.switcher, c.switcher);
    EXPECT_EQ(header.dashboardError, c.dashboardError);
  }

  // The version and program lines need the binary and the CLI version. The header below is built
  // from a skew alone, so it has the warning and neither of those lines.
  PanelContent::Header header = PanelContent::header({.binary = found, .cliVersion = "0.2.0"});
  EXPECT_EQ(header.version, "tavro 0.2.0");
  EXPECT_EQ(header.programLine, "/usr/bin/tavro \u00B7 " + ResolvedBinary::describedAs(found.source));
  EXPECT_EQ(header.programPath, "/usr/bin/tavro");
  EXPECT_EQ(header.skewWarning, std::nullopt);
  header = PanelContent::header({.skew = VersionSkew::unknown("dev")});
  EXPECT_EQ(header.version, std::nullopt);
  EXPECT_EQ(header.programLine, std::nullopt);
  EXPECT_EQ(header.skewWarning, VersionSkew::unknown("dev").message());
  // The comparison above does not by itself show that there is a text to display, so its presence
  // is checked separately.
  EXPECT_TRUE(header.skewWarning.has_value());
}

// The first count row names the tag it counted, whatever Settings names.
TEST(PanelContent, TheTagRowNamesTheTagItCounts) {
  // Only "to-action" has a label of its own. Other tags are shown exactly as written, so
  // "invoice-due" keeps its hyphen and small first letter.
  EXPECT_EQ(PanelContent::tagRowLabel("to-action"), (PanelContent::TagRowLabel{"To action", "documents tagged to-action"}));
  EXPECT_EQ(PanelContent::tagRowLabel("active"), (PanelContent::TagRowLabel{"active", "documents tagged active"}));
  EXPECT_EQ(PanelContent::tagRowLabel("invoice-due"),
            (PanelContent::TagRowLabel{"invoice-due", "documents tagged invoice-due"}));
}

// Without a label there is no second line, and so no trailing line break either.
TEST(PanelContent, TheTrayToolTipAddsTheLabelOnASecondLine) {
  EXPECT_EQ(PanelContent::trayToolTip(std::nullopt), "Tavro");
  EXPECT_EQ(PanelContent::trayToolTip("Household"), "Tavro\nHousehold");
}

// A registry of "", /a, /gone and /b whose facts were asked for: /gone's
// probe failed, the others found "Vault <path>" with 3 documents.
class Switcher : public testing::Test {
 protected:
  // The order matters: the answers are set before anything can ask for them, and recentVaults is
  // written before sync() makes cards from it. The wait then lets each test read settled facts.
  // EXPECT is used because a fatal assertion cannot return from a constructor, so after a failure
  // here the test body still runs.
  Switcher() {
    // Only the doctor question fails for /gone; any other question about it gets the same kind of
    // answer as for the other vaults.
    tavro_.answer = [](const QString& path, const QString& question) -> std::optional<CommandOutput> {
      if (path == "/gone" && question == "doctor") {
        return ScriptedVaults::failure("doctor", "no vault.yaml found at /gone");
      }
      return ScriptedVaults::good(path, question);
    };
    EXPECT_TRUE(prefs_.setText("recentVaults", "/a\n/gone\n/b"));
    registry_.sync();
    registry_.refresh(false);
    EXPECT_TRUE(test::waitUntil([&] {
      for (const VaultFacts* f : registry_.cards()) {
        if (!f->settled()) return false;
      }
      return true;
    }));
  }
  // The path must be one the registry holds, since the looked-up pointer is dereferenced
  // unchecked.
  VaultFacts& card(const QString& path) { return *registry_.byPath().value(path); }

  // The declaration order is needed: the preferences file lies in dir_, and registry_ is built
  // from prefs_ and tavro_, so it must come after both and is destroyed before them.
  QTemporaryDir dir_;
  Preferences prefs_{dir_.filePath("app.conf")};
  ScriptedVaults tavro_;
  VaultsRegistry registry_{prefs_, tavro_.factory()};
};

TEST_F(Switcher, TheClosedRowsNameAndTooltip) {
  using Facts = PanelContent::SwitcherFacts;
  // The facts are, in order, the chosen path, the model's name, the path of vault.yaml and the
  // vault problem. An empty chosen path means that tavro decides.
  struct Case {
    const char* name;
    Facts facts;
    QString current;  // the card looked up, by path; "-" for none
    QString shown;
    QString toolTip;
  } cases[] = {
      // Where tavro decides names what it decided on.
      {"tavro decides", {"", "Named", "/x/vault.yaml", std::nullopt}, "", "Let tavro decide \u00B7 Named",
       "/x/vault.yaml"},
      {"tavro decides, by folder", {"", std::nullopt, "/x/vault.yaml", std::nullopt}, "",
       "Let tavro decide \u00B7 x", "/x/vault.yaml"},
      {"tavro decides, failing", {"", std::nullopt, std::nullopt, "no vault"}, "", "Let tavro decide",
       "no vault"},
      {"the model's name wins", {"/a", "Household", "/a/vault.yaml", std::nullopt}, "/a", "Household",
       "/a/vault.yaml"},
      {"an empty name stays empty", {"/a", "", std::nullopt, std::nullopt}, "/a", "", ""},
      {"a vault problem", {"/a", std::nullopt, std::nullopt, "gone"}, "/a", "Unavailable", "gone"},
      {"not remembered: its folder", {"/else", std::nullopt, std::nullopt, std::nullopt}, "-", "else", ""},
      {"the registry's title", {"/b", std::nullopt, std::nullopt, std::nullopt}, "/b", "Vault /b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lookup gives null for a path that is not remembered, as for "/else"; currentName must
    // cope with that and uses the folder.
    const VaultFacts* current = PanelContent::currentFacts(registry_, c.facts.vaultPath);
    EXPECT_EQ(current ? current->path() : QString("-"), c.current);
    // For a chosen path the model's name comes first, even when empty, then "Unavailable" for a
    // problem, then the card's title, then the folder. The problem outranks the title: /a has a
    // card titled "Vault /a" and still shows "Unavailable". Where tavro decides, the name or else
    // the folder of vault.yaml is appended: /x/vault.yaml gives "x".
    EXPECT_EQ(PanelContent::currentName(c.facts, current), c.shown);
    // The tooltip is the problem if there is one, else the path of vault.yaml, else empty; the
    // chosen path itself is not used.
    EXPECT_EQ(PanelContent::closedRowToolTip(c.facts), c.toolTip);
  }
  EXPECT_EQ(PanelContent::currentPath(""), "the vault tavro finds by itself");
  EXPECT_EQ(PanelContent::currentPath("/a"), "/a");
}

TEST_F(Switcher, TheListHasTheRememberedVaultsThenTavroDecides) {
  const QList<PanelContent::SwitcherEntry> entries =
      PanelContent::entries(registry_.cards(), {"/a", "Household", std::nullopt, std::nullopt});
  // Fatal on purpose, as the checks below index up to entries[3].
  ASSERT_EQ(entries.size(), 4);
  // Each entry is a pointer to the registry's own card, the name known from the model, and whether
  // it is in use. The model's name goes only to the vault in use, so the others have none.
  const QList<PanelContent::SwitcherEntry> expected = {
      {&card("/a"), "Household", true},
      {&card("/gone"), std::nullopt, false},
      {&card("/b"), std::nullopt, false},
      {&card(""), std::nullopt, false},
  };
  EXPECT_EQ(entries, expected);
  // The vault in use by the model's name; the others by the registry's.
  EXPECT_EQ(PanelContent::entryName(entries[0]), "Household");
  // The failed probe alone makes it unavailable; the facts passed in report no problem.
  EXPECT_EQ(PanelContent::entryName(entries[1]), "Unavailable");
  EXPECT_EQ(PanelContent::entryName(entries[2]), "Vault /b");
  // Where tavro decides, what choosing it gives.
  EXPECT_EQ(PanelContent::entryName(entries[3]), "Let tavro decide \u00B7 Chosen");
  EXPECT_FALSE(PanelContent::isUnavailable(card("/a")));
  EXPECT_TRUE(PanelContent::isUnavailable(card("/gone")));
  // Tooltips: the probe's reason, the path, what tavro does on its own.
  EXPECT_EQ(PanelContent::entryToolTip(card("/gone")), "no vault.yaml found at /gone");
  EXPECT_EQ(PanelContent::entryToolTip(card("/b")), "/b");
  EXPECT_EQ(PanelContent::entryToolTip(card("")),
            "No path is set, so tavro finds the vault by itself, as it does in a "
            "terminal: the one set for this session, else one the app was started inside, else the one last "
            "chosen with tavro use. Choosing it now gives /chosen/vault.yaml.");

  // With no vault chosen, the entry where tavro decides is the one in use.
  const QList<PanelContent::SwitcherEntry> deciding =
      PanelContent::entries(registry_.cards(), {"", "Chosen", std::nullopt, std::nullopt});
  // The facts name the vault "Chosen", yet the entry's knownName stays unset: the model's name is
  // attached only to a vault chosen by path.
  ASSERT_EQ(deciding.size(), 4);
  EXPECT_TRUE(deciding[3].inUse);
  EXPECT_EQ(deciding[3].knownName, std::nullopt);
  for (qsizetype i = 0; i < 3; ++i) EXPECT_FALSE(deciding[i].inUse);
}

// Before tavro answers, and while it is asked, a vault is named by its
// folder: a screen reader reads the name as the vault's, never "not asked
// yet". A path to the vault.yaml names the folder holding it.
TEST(PanelContent, AVaultNotReadYetIsNamedByItsFolder) {
  // The Switcher fixture cannot serve here, since it waits until its cards are settled and this
  // test needs them unasked.
  QTemporaryDir dir;
  Preferences prefs(dir.filePath("app.conf"));
  ScriptedVaults tavro;
  VaultsRegistry registry(prefs, tavro.factory());
  ASSERT_TRUE(prefs.setText("recentVaults", "/home/ada/Taxes 2024\n/srv/studio/vault.yaml\n/"));
  registry.sync();
  const PanelContent::SwitcherFacts facts{"/srv/studio/vault.yaml", std::nullopt, std::nullopt, std::nullopt};
  QStringList names;
  for (const PanelContent::SwitcherEntry& entry : PanelContent::entries(registry.cards(), facts)) {
    names.append(PanelContent::entryName(entry));
  }
  // The root has no folder name, so its path stands in for one. The last entry has nothing
  // appended because no answer yet tells which vault tavro would find.
  EXPECT_EQ(names, (QStringList{"Taxes 2024", "studio", "/", "Let tavro decide"}));
  EXPECT_EQ(PanelContent::currentName(facts, PanelContent::currentFacts(registry, facts.vaultPath)), "studio");
  // Asked, and still asking: the folder all the same.
  VaultFacts& taxes = *registry.byPath().value("/home/ada/Taxes 2024");
  // The probe is still running when load() returns. No wait may come between this call and the two
  // checks below, or the answer could arrive first.
  taxes.load(false);
  ASSERT_TRUE(taxes.probing());
  EXPECT_EQ(PanelContent::cardName(taxes), "Taxes 2024");
  ASSERT_TRUE(test::waitUntil([&] { return taxes.settled(); }));
  // Once the answer is in, the vault's title replaces the folder name.
  EXPECT_EQ(PanelContent::cardName(taxes), "Vault /home/ada/Taxes 2024");
}

TEST(PanelContent, NothingRememberedListsOnlyTavroDecides) {
  QTemporaryDir dir;
  Preferences prefs(dir.filePath("app.conf"));
  ScriptedVaults tavro;
  VaultsRegistry registry(prefs, tavro.factory());
  // The entry where tavro decides comes from a card too, so before sync() has made that card the
  // list is empty.
  EXPECT_TRUE(PanelContent::entries(registry.cards(), {}).isEmpty());
  registry.sync();
  const QList<PanelContent::SwitcherEntry> entries = PanelContent::entries(registry.cards(), {});
  ASSERT_EQ(entries.size(), 1);
  // Default facts have an empty vault path, which marks this entry as the one in use.
  EXPECT_TRUE(entries[0].inUse);
  EXPECT_EQ(PanelContent::entryName(entries[0]), "Let tavro decide");
}

}  // namespace
}  // namespace tavro::app
