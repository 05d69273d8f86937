/*
 * Checks the rules that turn a document's facts into a file name and a folder below the vault
 * root, and a file name back into facts. A test takes the settings from MakeConfig or from YAML,
 * changes what it needs and hands them to New, which rejects a bad filename pattern. The resulting
 * Conventions renders through Render, Dir and Path and reads through Parse. Several tests go both
 * ways, so a change to word cleaning, owner order or owner splitting has to keep both directions
 * in step.
 */
#include "vaultkit/conventions/conventions.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/strings.hpp"

namespace tavro::conventions {
namespace {

using Owners = std::vector<std::string>;

// A defaulted configuration with the categories the tests use, two people
// and the vault root "/vault".
std::unique_ptr<config::Config> MakeConfig(int64_t startMonth = 1) {
  auto cfg = std::make_unique<config::Config>();
  cfg->Version = 1;
  cfg->VaultRoot = "/vault";
  // A fiscal year that starts in January lies in one calendar year and gets a one-year label, so
  // 2026 gives "FY 2026". With a start in April the same year gives "FY 26-27".
  cfg->FiscalYear = {startMonth, startMonth == 1 ? "FY {yyyy1}" : "FY {yy1}-{yy2}"};
  cfg->People = {{"Jonah Vesk", "jonah-vesk"}, {"Nina Vesk", "nina-vesk"}};
  // Alphabetical order makes the same people give the same name, whichever order a document lists
  // them in.
  cfg->OwnerGroup = {"+", "+", "alphabetical"};
  // A group in square brackets is optional and disappears together with its leading "_" when its
  // field is empty. The three fields before the groups are required.
  cfg->Filename = {"{DocType}_{Names}_{Identifier}[_{Year}][_{Modifier}]", "-", "_"};
  // "notes" has no shared folder, which the tests for documents without an owner rely on.
  // "identity", "property" and "notes" have no {FY}, so a year does not change their folders.
  cfg->Structure = {
      {"company", {"Company", "_Shared", "{Owner}/{FY}"}},
      {"financial", {"Financial", "_Shared", "{Owner}/{FY}"}},
      {"identity", {"Identity", "_Shared", "{Owner}"}},
      {"property", {"Property", "_Shared", "{Owner}"}},
      {"notes", {"Notes", "", "{Owner}"}},
  };
  return cfg;
}

// For settings that have to be accepted; PatternErrors calls New itself because it needs the
// error.
Conventions MustNew(const config::Config& cfg) {
  auto c = New(cfg);
  // gtest evaluates the streamed message only when the check fails, so error() is not called on a
  // good result.
  EXPECT_TRUE(c.has_value()) << c.error().Message();
  return std::move(*c);
}

// Facts and parsed are kept apart because rendering loses detail. "INV/0042" is written as
// "INV-0042" and read back as "INV 0042", the extension "pdf" comes back as ".pdf", and owners
// come back in rendered order.
struct Example {
  int64_t startMonth;
  Doc facts;
  std::string name, dir;
  Doc parsed;  // Parse(name), Category left empty
};

const std::vector<Example>& WorkedExamples() {
  static const std::vector<Example> examples = {
      {1, {"passport", "identity", {"Jonah Vesk"}, "X1234567", 0, "", ".pdf"},
       "Passport_Jonah-Vesk_X1234567.pdf", "/vault/Identity/Jonah-Vesk",
       {"passport", "", {"Jonah Vesk"}, "X1234567", 0, "", ".pdf"}},
      {1,
       {"bank-statement", "financial", {"Nina Vesk", "Jonah Vesk"}, "Checking 1234", 2026, "march",
        "pdf"},
       "Bank-Statement_Jonah-Vesk+Nina-Vesk_Checking-1234_2026_march.pdf",
       "/vault/Financial/_Shared/FY 2026",
       {"bank-statement", "", {"Jonah Vesk", "Nina Vesk"}, "Checking 1234", 2026, "march", ".pdf"}},
      {1, {"lease", "property", {}, "Unit 4B", 2025, "", ".pdf"}, "Lease_Shared_Unit-4B_2025.pdf",
       "/vault/Property/_Shared", {"lease", "", {}, "Unit 4B", 2025, "", ".pdf"}},
      {4, {"invoice", "company", {"Jonah Vesk"}, "INV/0042", 2026, "", ".pdf"},
       "Invoice_Jonah-Vesk_INV-0042_2026.pdf", "/vault/Company/Jonah-Vesk/FY 26-27",
       {"invoice", "", {"Jonah Vesk"}, "INV 0042", 2026, "", ".pdf"}},
      // The same invoice under a January year.
      {1, {"invoice", "company", {"Jonah Vesk"}, "INV/0042", 2026, "", ".pdf"},
       "Invoice_Jonah-Vesk_INV-0042_2026.pdf", "/vault/Company/Jonah-Vesk/FY 2026",
       {"invoice", "", {"Jonah Vesk"}, "INV 0042", 2026, "", ".pdf"}},
  };
  return examples;
}

TEST(Conventions, WorkedExamplesRenderDirPathAndParse) {
  for (const Example& ex : WorkedExamples()) {
    // The month belongs in the trace because the invoice row appears twice with the same name,
    // once for April and once for January.
    SCOPED_TRACE(ex.name + " month " + std::to_string(ex.startMonth));
    auto cfg = MakeConfig(ex.startMonth);
    const Conventions c = MustNew(*cfg);
    auto name = c.Render(ex.facts);
    ASSERT_TRUE(name.has_value()) << name.error().Message();
    EXPECT_EQ(*name, ex.name);
    auto dir = c.Dir(ex.facts);
    ASSERT_TRUE(dir.has_value()) << dir.error().Message();
    EXPECT_EQ(*dir, ex.dir);
    auto path = c.Path(ex.facts);
    ASSERT_TRUE(path.has_value());
    // Path is the folder from Dir and the name from Render, joined by a slash.
    EXPECT_EQ(*path, ex.dir + "/" + ex.name);
    // Parse reads only the last element of a path.
    auto parsed = c.Parse(*path);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, ex.parsed);
  }
}

// The same facts through a vault.yaml that states only what it must: the
// default structure, pattern and separators give the same destinations.
TEST(Conventions, LoadedDefaultsGiveTheWorkedDestinations) {
  struct Case {
    std::string yaml;
    Doc doc;
    std::string path;
  };
  // Only the people's names are given here; structure, pattern, owner order and separators all
  // come from the loader's defaults.
  const std::string head = "version: 1\nvault_root: /vault\npeople:\n  - name: Jonah Vesk\n  - name: Nina Vesk\n";
  const Case cases[] = {
      {head, {"bank-statement", "financial", {"Nina Vesk", "Jonah Vesk"}, "Checking 1234", 2026, "march", "pdf"},
       "/vault/Financial/_Shared/FY 2026/Bank-Statement_Jonah-Vesk+Nina-Vesk_Checking-1234_2026_march.pdf"},
      {head + "fiscal_year:\n  start_month: 4\n",
       {"invoice", "company", {"Jonah Vesk"}, "INV/0042", 2026, "", ".pdf"},
       "/vault/Company/Jonah-Vesk/FY 26-27/Invoice_Jonah-Vesk_INV-0042_2026.pdf"},
      {head + "fiscal_year:\n  start_month: 4\n",
       {"water-bill", "utility", {}, "Acct 9", 2025, "", ".pdf"},
       "/vault/Utilities/_Shared/FY 25-26/Water-Bill_Shared_Acct-9_2025.pdf"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.path);
    auto cfg = config::Parse(tc.yaml);
    ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
    const Conventions c = MustNew(*cfg);
    auto path = c.Path(tc.doc);
    ASSERT_TRUE(path.has_value()) << path.error().Message();
    EXPECT_EQ(*path, tc.path);
    auto back = c.Parse(*path);
    ASSERT_TRUE(back.has_value());
    // Owners are compared after ordering, since the name holds them sorted: Nina and Jonah go in,
    // Jonah and Nina come out. The identifier is not compared because "INV/0042" does not survive
    // the trip unchanged.
    EXPECT_EQ(back->Owners, c.OrderOwners(tc.doc.Owners));
    EXPECT_EQ(back->Year, tc.doc.Year);
  }
}

TEST(Conventions, RenderOfParsedFactsGivesTheNameBack) {
  auto cfg = MakeConfig();
  const Conventions c = MustNew(*cfg);
  // Between them the names cover an owner who is not configured, a missing extension, an extension
  // in capitals, a modifier without a year, and both together.
  for (const std::string name :
       {"Passport_Jonah-Vesk_X1234567.pdf", "Bank-Statement_Jonah-Vesk+Nina-Vesk_Checking-1234_2026_march.pdf",
        "Invoice_Acme_INV-0042_Final.pdf", "W-2_Nina-Vesk_Employer_2025", "Tax-Return_Jonah-Vesk_1040_2024_Amended.PDF"}) {
    SCOPED_TRACE(name);
    auto doc = c.Parse(name);
    ASSERT_TRUE(doc.has_value());
    // A file name does not carry the category, so Parse leaves it empty. Render looks the category
    // up when a document without owners needs the name of the shared folder.
    doc->Category = "financial";
    auto again = c.Render(*doc);
    ASSERT_TRUE(again.has_value()) << again.error().Message();
    EXPECT_EQ(*again, name);
  }
}

TEST(Conventions, ParseCases) {
  auto cfg = MakeConfig();
  const Conventions c = MustNew(*cfg);
  struct Case {
    std::string name;
    bool ok;
    Doc want;
  };
  // The three required pieces must be there, though owner or identifier may be blank. After them
  // comes at most a year and then one modifier: "2026" is taken as the year, "1899" is not and
  // becomes the modifier, and "Final_x" has one piece too many. "Shared" in any case, or a blank
  // owner piece, means no owners. The extension starts at the last dot, so "A.tar.gz" gives
  // identifier "A.tar" and extension ".gz".
  const Case cases[] = {
      // An unknown owner stays as written; the separators differ, so not ambiguous.
      {"Invoice_Acme_INV-0042_Final.pdf", true, {"invoice", "", {"Acme"}, "INV 0042", 0, "Final", ".pdf"}},
      {"Passport_Jonah-Vesk.pdf", false, {}},
      {".DS_Store", false, {}},
      {"Passport_Jonah-Vesk__2026.pdf", true, {"passport", "", {"Jonah Vesk"}, "", 2026, "", ".pdf"}},
      {"Note_jonah-vesk_A_1899", true, {"note", "", {"Jonah Vesk"}, "A", 0, "1899", ""}},
      {"Note_Jonah-Vesk_A_2026.txt", true, {"note", "", {"Jonah Vesk"}, "A", 2026, "", ".txt"}},
      {"Note_Jonah-Vesk_A_Final_x.pdf", false, {}},
      {"Note_Jonah-Vesk_A_2026_x_y.pdf", false, {}},
      {"Note_SHARED_A.pdf", true, {"note", "", {}, "A", 0, "", ".pdf"}},
      {"Note__A.pdf", true, {"note", "", {}, "A", 0, "", ".pdf"}},
      {"___.pdf", false, {}},
      {"Notes/archive.d/Bank Statement_Jonah-Vesk_A.tar.gz", true,
       {"bank-statement", "", {"Jonah Vesk"}, "A.tar", 0, "", ".gz"}},
      {"Bank_Jonah-Vesk_A", true, {"bank", "", {"Jonah Vesk"}, "A", 0, "", ""}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto doc = c.Parse(tc.name);
    ASSERT_EQ(doc.has_value(), tc.ok);
    if (tc.ok) {
      EXPECT_EQ(*doc, tc.want);
    }
  }
}

TEST(Conventions, OwnersSplitByWordSeparator) {
  auto cfg = MakeConfig();
  // With the same separator between owners and between words, "Jonah-Vesk-Nina-Vesk" cannot be
  // split by its characters alone; the configured people decide where one name ends.
  cfg->OwnerGroup.SeparatorFilename = "-";
  cfg->People.push_back({"Ann", "ann"});
  // "Ann" is also the start of "Ann Marie", so matching must not stop at the shorter name and
  // leave "Marie" over as a stranger.
  cfg->People.push_back({"Ann Marie", "ann-marie"});
  const Conventions c = MustNew(*cfg);
  struct Case {
    std::string name;
    Owners owners;
    bool ambiguous;
  };
  // The whole piece has to be covered by known people, whatever the case of the letters. In
  // "Jonah-Vesk-Acme" the rest, "Acme", is unknown, so even the match for Jonah Vesk is given up:
  // the owners become the single words and the result is marked ambiguous. "Ann-Ann-Marie" is
  // covered completely by Ann and Ann Marie, so it is not.
  const Case cases[] = {
      {"Passport_Jonah-Vesk-Nina-Vesk_X1.pdf", {"Jonah Vesk", "Nina Vesk"}, false},
      {"Passport_nina-vesk-JONAH-VESK_X1.pdf", {"Nina Vesk", "Jonah Vesk"}, false},
      {"Passport_Acme-Corp_X1.pdf", {"Acme", "Corp"}, true},
      {"Passport_Jonah-Vesk-Acme_X1.pdf", {"Jonah", "Vesk", "Acme"}, true},
      {"Passport_Ann-Marie_X1.pdf", {"Ann Marie"}, false},
      {"Passport_Ann_X1.pdf", {"Ann"}, false},
      {"Passport_Ann-Ann-Marie_X1.pdf", {"Ann", "Ann Marie"}, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto doc = c.Parse(tc.name);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->Owners, tc.owners);
    EXPECT_EQ(doc->OwnersAmbiguous, tc.ambiguous);
  }
  // Rendering with equal separators still parses back to the same people.
  auto name = c.Render({"passport", "identity", {"Nina Vesk", "Jonah Vesk"}, "X1", 0, "", ".pdf"});
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, "Passport_Jonah-Vesk-Nina-Vesk_X1.pdf");
}

TEST(Conventions, ResolveOwnersWithoutPeopleKeepsOwners) {
  auto cfg = MakeConfig();
  cfg->People.clear();
  cfg->OwnerGroup.SeparatorFilename = "-";
  const Conventions c = MustNew(*cfg);
  // With nobody configured there is nothing to match against, so the pieces come back as given and
  // are not marked ambiguous, although the two separators are equal.
  const ResolvedOwners r = c.ResolveOwners({"Acme", "Corp"});
  EXPECT_EQ(r.Owners, (Owners{"Acme", "Corp"}));
  EXPECT_FALSE(r.Ambiguous);
}

TEST(Conventions, PatternErrors) {
  struct Case {
    std::string pattern;
    std::string err;  // empty: valid
  };
  // Offsets count from zero: "{DocType}" fills 0 to 8, so a bracket right after it is at 9 and the
  // second of two at 10. Field names are case-sensitive, and the same field may appear twice. Once
  // an optional group has closed, no field may follow outside a group, because Parse assigns the
  // required pieces first.
  const Case cases[] = {
      {"{DocType}_{Names}", ""},
      {"{DocType}-{Year}-{Year}", ""},
      {"{DocType}[_{Year}_{Modifier}]", ""},
      {"{DocType}[_{Year}]_{Names}", "filename.pattern: required fields must precede optional ones"},
      {"[{Year}][{Modifier}]{DocType}", "filename.pattern: required fields must precede optional ones"},
      {"{DocType}[_{Year}", "filename.pattern: unmatched ["},
      // An open group is reported before the order.
      {"[{Year}]{DocType}[", "filename.pattern: unmatched ["},
      {"{DocType}]", "filename.pattern: unmatched ] at offset 9"},
      {"{DocType}[[{Year}]]", "filename.pattern: nested [ at offset 10"},
      {"{DocType}_{Owner}", "filename.pattern: unknown field {Owner}"},
      {"{DocType}_{doctype}", "filename.pattern: unknown field {doctype}"},
      {"{DocType}_{}", "filename.pattern: invalid field \"\""},
      {"{DocType}_{Doc Type}", "filename.pattern: invalid field \"Doc Type\""},
      {"{DocType}_{Year2}", "filename.pattern: invalid field \"Year2\""},
      {"{DocType}_{Doc{Type}", "filename.pattern: unknown field {Doc{Type}"},
      {"{DocType}_{Names", "filename.pattern: unterminated { at offset 10"},
      {"[]", "filename.pattern: no fields"},
      {"", "filename.pattern: no fields"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.pattern);
    auto cfg = MakeConfig();
    cfg->Filename.Pattern = tc.pattern;
    auto c = New(*cfg);
    if (tc.err.empty()) {
      EXPECT_TRUE(c.has_value()) << c.error().Message();
    } else {
      ASSERT_FALSE(c.has_value());
      EXPECT_EQ(c.error().Message(), tc.err);
    }
  }
}

TEST(Conventions, RequiredYearTakesAnyInteger) {
  auto cfg = MakeConfig(4);
  // Here the year is a required field in the middle, so its piece is fixed by position and no
  // plausibility test is needed to tell it from a modifier.
  cfg->Filename.Pattern = "{DocType}_{Year}_{Names}";
  const Conventions c = MustNew(*cfg);
  struct Case {
    std::string name;
    int64_t year;
    std::string dir;
  };
  // Text that is no 64-bit integer gives year 0, which stands for no year, and the {FY} folder
  // then drops out. The largest 64-bit value ends in 07; its following year stays at that maximum
  // instead of overflowing, hence "07-07". One more than that no longer fits and reads as 0. A
  // negative year keeps its sign in both halves, so -7 gives "-7--6".
  const Case cases[] = {
      {"Bill_2026_Nina-Vesk.pdf", 2026, "/vault/Financial/Nina-Vesk/FY 26-27"},
      {"Bill_unknown_Nina-Vesk.pdf", 0, "/vault/Financial/Nina-Vesk"},
      {"Bill_-7_Nina-Vesk.pdf", -7, "/vault/Financial/Nina-Vesk/FY -7--6"},
      {"Bill_9223372036854775807_Nina-Vesk.pdf", std::numeric_limits<int64_t>::max(),
       "/vault/Financial/Nina-Vesk/FY 07-07"},
      {"Bill_9223372036854775808_Nina-Vesk.pdf", 0, "/vault/Financial/Nina-Vesk"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto doc = c.Parse(tc.name);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->Year, tc.year);
    doc->Category = "financial";
    auto dir = c.Dir(*doc);
    ASSERT_TRUE(dir.has_value()) << dir.error().Message();
    EXPECT_EQ(*dir, tc.dir);
  }
}

TEST(Conventions, TwoFieldPatternRendersAndParses) {
  auto cfg = MakeConfig();
  cfg->Filename.Pattern = "{DocType}_{Names}";
  const Conventions c = MustNew(*cfg);
  // Identifier, year and modifier have no place in this pattern and are dropped without an error.
  auto name = c.Render({"will", "notes", {"Nina Vesk"}, "ignored", 2026, "x", ".pdf"});
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, "Will_Nina-Vesk.pdf");
  // A third piece has no field to go to, so Parse refuses the name rather than ignoring it.
  EXPECT_FALSE(c.Parse("Will_Nina-Vesk_X.pdf").has_value());
}

TEST(Conventions, WordAndTitleCase) {
  auto cfg = MakeConfig();
  const Conventions c = MustNew(*cfg);
  // Runs of spaces, tabs, newlines, slashes, backslashes and both separators shrink to one "-",
  // and none stays at either end. A carriage return is not among them and is kept.
  const std::pair<std::string, std::string> words[] = {
      {"Jonah Vesk", "Jonah-Vesk"}, {" a / b_c ", "a-b-c"}, {"x- y", "x-y"},
      {"_Shared", "Shared"},        {" _/\\\t\n", ""},      {"a\rb", "a\rb"},
      {"--a---b--", "a-b"},         {"Café Crème", "Café-Crème"},
  };
  for (const auto& [in, want] : words) EXPECT_EQ(c.Word(in), want) << in;

  // Only the first letter of each part between hyphens is raised, accented letters included. The
  // rest stays as it is, and so do doubled and outer hyphens, unlike in Word.
  const std::pair<std::string, std::string> titles[] = {
      {"tax-return", "Tax-Return"}, {"w2", "W2"},   {"bank-statement", "Bank-Statement"},
      {"w-2", "W-2"},               {"-a--b-", "-A--B-"}, {"élan-vital", "Élan-Vital"},
      {"iPhone", "IPhone"},         {"", ""},
  };
  for (const auto& [in, want] : titles) EXPECT_EQ(TitleCase(in), want) << in;
}

TEST(Conventions, WordUsesConfiguredSeparators) {
  auto cfg = MakeConfig();
  cfg->Filename.WordSeparator = std::string(".");
  cfg->Filename.FieldSep = std::string("~");
  const Conventions c = MustNew(*cfg);
  // "~" and the space both turn into the configured ".", while "-" is now an ordinary character
  // and stays.
  EXPECT_EQ(c.Word("INV~0042 part-1"), "INV.0042.part-1");
}

TEST(Conventions, RenderErrors) {
  auto cfg = MakeConfig();
  const Conventions c = MustNew(*cfg);
  struct Case {
    Doc doc;
    std::string err;
  };
  // Emptiness is judged after cleaning: " / " and the owners "__" and " " leave nothing. Such an
  // owner list does not fall back to the shared folder, because it is not an empty list. A truly
  // empty list does, and the last three messages tell which step of that lookup failed: no
  // category, an unknown one, or one without a shared folder.
  const Case cases[] = {
      {{"", "identity", {"Jonah Vesk"}, "X", 0, "", ".pdf"}, "filename: required field {DocType} is empty"},
      {{"passport", "identity", {"Jonah Vesk"}, " / ", 0, "", ".pdf"},
       "filename: required field {Identifier} is empty"},
      {{"passport", "identity", {"__", " "}, "X", 0, "", ".pdf"}, "filename: required field {Names} is empty"},
      {{"lease", "", {}, "X", 0, "", ".pdf"},
       "filename: this document has no owner and the pattern requires {Names}, but it has no category "
       "either, so no shared folder name can be resolved; set an owner"},
      {{"lease", "garage", {}, "X", 0, "", ".pdf"},
       "filename: this document has no owner and the pattern requires {Names}, but category \"garage\" "
       "is not defined in structure"},
      {{"lease", "notes", {}, "X", 0, "", ".pdf"},
       "filename: this document has no owner and the pattern requires {Names}, but category \"notes\" "
       "defines no shared folder; add `shared: _Shared` under `structure.notes` in vault.yaml, or give "
       "the document an owner"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.err);
    auto name = c.Render(tc.doc);
    ASSERT_FALSE(name.has_value()) << *name;
    EXPECT_EQ(name.error().Message(), tc.err);
  }
}

TEST(Conventions, NoSharedFolderDirInCategoryButPathFails) {
  auto cfg = MakeConfig();
  const Conventions c = MustNew(*cfg);
  const Doc doc{"note", "notes", {}, "X", 0, "", ".txt"};
  auto dir = c.Dir(doc);
  ASSERT_TRUE(dir.has_value());
  // With no owner and no shared folder the {Owner} element drops out and the category folder
  // itself is left. The file name has no such way out, since {Names} is required, so Path passes
  // on Render's error.
  EXPECT_EQ(*dir, "/vault/Notes");
  auto path = c.Path(doc);
  ASSERT_FALSE(path.has_value());
  EXPECT_EQ(path.error().Message(), c.Render(doc).error().Message());

  // Dir's error comes first.
  auto unknown = c.Path({"note", "garage", {}, "", 0, "", ""});
  ASSERT_FALSE(unknown.has_value());
  // Render would fail on this document as well, but with a message that starts with "filename:".
  EXPECT_EQ(unknown.error().Message(), "category \"garage\" is not defined in structure");
}

TEST(Conventions, OwnerFolderAndOrder) {
  auto cfg = MakeConfig();
  const config::Category noShared{"Notes", "", "{Owner}"};
  const config::Category shared{"Financial", "_Shared", "{Owner}/{FY}"};
  {
    const Conventions c = MustNew(*cfg);
    EXPECT_EQ(c.OwnerFolder({}, shared), "_Shared");
    EXPECT_EQ(c.OwnerFolder({}, noShared), "");
    EXPECT_EQ(c.OwnerFolder({"Nina Vesk"}, shared), "Nina-Vesk");
    // Several owners share the shared folder if the category has one; otherwise they get a joint
    // folder of their own, as in the next check.
    EXPECT_EQ(c.OwnerFolder({"Nina Vesk", "jonah vesk"}, shared), "_Shared");
    // The order ignores case. By byte value "N" (78) comes before "j" (106), and Nina would be
    // first.
    EXPECT_EQ(c.OwnerFolder({"Nina Vesk", "jonah vesk"}, noShared), "jonah-vesk+Nina-Vesk");
    const Owners given{"Nina", "Jonah"};
    EXPECT_EQ(c.OrderOwners(given), (Owners{"Jonah", "Nina"}));
    EXPECT_EQ(given, (Owners{"Nina", "Jonah"}));
  }
  // Two different separators show which one is used where: "&" in folder names, "," in file names.
  // The settings change only after the first Conventions has gone out of scope.
  cfg->OwnerGroup = {"&", ",", "as-given"};
  const Conventions c = MustNew(*cfg);
  EXPECT_EQ(c.OrderOwners({"Nina", "Jonah"}), (Owners{"Nina", "Jonah"}));
  EXPECT_EQ(c.RenderOwners({"Nina Vesk", "Jonah Vesk"}), "Nina-Vesk,Jonah-Vesk");
  EXPECT_EQ(c.OwnerFolder({"Nina Vesk", "Jonah Vesk"}, noShared), "Nina-Vesk&Jonah-Vesk");
  EXPECT_EQ(c.RenderOwners({}), "");
}

TEST(Conventions, DirLayouts) {
  auto cfg = MakeConfig();
  // Empty elements of a layout are skipped, so the doubled and the trailing slash leave no trace.
  // Without year and owner only the shared folder remains.
  cfg->Structure["odd"] = {"Odd/Deep", "Common", "{FY}//{Owner}/"};
  // An empty layout puts documents straight into the category folder, whatever their owner or
  // year.
  cfg->Structure["flat"] = {"Flat", "Common", ""};
  const Conventions c = MustNew(*cfg);
  struct Case {
    Doc doc;
    std::string dir;
  };
  const Case cases[] = {
      {{"x", "odd", {"Nina Vesk"}, "", 2024, "", ""}, "/vault/Odd/Deep/FY 2024/Nina-Vesk"},
      {{"x", "odd", {}, "", 0, "", ""}, "/vault/Odd/Deep/Common"},
      {{"x", "flat", {"Nina Vesk"}, "", 2024, "", ""}, "/vault/Flat"},
      {{"x", "financial", {"Jonah Vesk"}, "", 0, "", ""}, "/vault/Financial/Jonah-Vesk"},
  };
  for (const Case& tc : cases) {
    auto dir = c.Dir(tc.doc);
    ASSERT_TRUE(dir.has_value()) << dir.error().Message();
    EXPECT_EQ(*dir, tc.dir);
  }
}

// Invisible format characters (a right-to-left override and its end, an
// isolate, zero-width ones, a byte-order mark, a soft hyphen) make a name
// show as another, or as nothing: none enters a folder or file name, and a
// name of them alone is no name.
TEST(Conventions, NoInvisibleCharacterEntersAName) {
  auto cfg = MakeConfig();
  const Conventions c = MustNew(*cfg);
  const std::pair<std::string, std::string> words[] = {
      {"\u202ENina Vesk\u202C", "Nina-Vesk"},
      {"Nina\u2066 Vesk\u2069", "Nina-Vesk"},
      {"\uFEFFNi\u200Bna\u00AD Ve\u200Dsk\u200E", "Nina-Vesk"},
      {"\u202E\u200B", ""},
      {"Łódź \u202E", "Łódź"},
  };
  for (const auto& [in, want] : words) EXPECT_EQ(c.Word(in), want) << str::Quote(in);
  auto path = c.Path({"invoice", "financial", {"\u202ENina Vesk\u202C"}, "INV\u200B-1", 2026, "", ".pdf"});
  ASSERT_TRUE(path) << path.error().Message();
  EXPECT_EQ(*path, "/vault/Financial/Nina-Vesk/FY 2026/Invoice_Nina-Vesk_INV-1_2026.pdf");
}

// Words from outside data never become "." or ".." elements, and nothing a
// document states moves its destination out of its category folder.
TEST(Conventions, DestinationStaysInItsCategoryFolder) {
  auto cfg = MakeConfig();
  const Conventions c = MustNew(*cfg);
  struct Case {
    Doc doc;
    std::string err;
  };
  // The check has to follow the cleaning: "-..-" loses its outer hyphens and only then becomes
  // "..". The extension is not cleaned as a word, so the slashes in it are caught in the finished
  // name. Strings with a zero byte are built with an explicit length, since a plain literal would
  // end there; 26 is 21 characters for "Passport_Jonah-Vesk_X", the zero byte and ".pdf".
  const Case cases[] = {
      {{"passport", "identity", {".."}, "X", 0, "", ".pdf"},
       "owner folder \"..\" is not a usable folder name"},
      {{"passport", "identity", {"-..-"}, "X", 0, "", ".pdf"},
       "owner folder \"..\" is not a usable folder name"},
      {{"passport", "identity", {"."}, "X", 0, "", ".pdf"},
       "owner folder \".\" is not a usable folder name"},
      {{"passport", "identity", {std::string("a\0b", 3)}, "X", 0, "", ".pdf"},
       "owner folder " + str::Quote(std::string("a\0b", 3)) + " is not a usable folder name"},
      {{"passport", "identity", {"Jonah Vesk"}, "X", 0, "", ".pdf/../../../etc/x"},
       "filename: rendered name \"Passport_Jonah-Vesk_X.pdf/../../../etc/x\" is not a usable file name"},
      {{"passport", "identity", {"Jonah Vesk"}, std::string("X\0", 2), 0, "", ".pdf"},
       "filename: rendered name " + str::Quote(std::string("Passport_Jonah-Vesk_X\0.pdf", 26)) +
           " is not a usable file name"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.err);
    auto path = c.Path(tc.doc);
    ASSERT_FALSE(path.has_value()) << *path;
    EXPECT_EQ(path.error().Message(), tc.err);
  }

  // ".." inside a longer word or a name is harmless: it is not an element.
  for (const Doc& doc : {Doc{"passport", "identity", {"..", ".."}, "..", 0, "..", ".pdf"},
                         Doc{"passport", "identity", {"a/../../b"}, "../..", 0, "", ".pdf"}}) {
    auto path = c.Path(doc);
    ASSERT_TRUE(path.has_value()) << path.error().Message();
    EXPECT_TRUE(path->starts_with("/vault/Identity/")) << *path;
  }
  // Each slash becomes a hyphen, so "a/../../b" is the single element "a-..-..-b". The identifier
  // "..-.." followed by ".pdf" explains the three dots in a row.
  EXPECT_EQ(*c.Path({"passport", "identity", {"a/../../b"}, "../..", 0, "", ".pdf"}),
            "/vault/Identity/a-..-..-b/Passport_a-..-..-b_..-...pdf");

  // A single-field pattern cannot render the name "..".
  auto one = MakeConfig();
  // With no second field there is no "_" in the name, and with an empty extension the document
  // type is the whole of it.
  one->Filename.Pattern = "{DocType}";
  const Conventions bare = MustNew(*one);
  auto dots = bare.Path({"..", "identity", {"Nina Vesk"}, "", 0, "", ""});
  ASSERT_FALSE(dots.has_value());
  EXPECT_EQ(dots.error().Message(), "filename: rendered name \"..\" is not a usable file name");
}

TEST(Conventions, FoldersFromSettingsStayInsideTheVault) {
  auto cfg = MakeConfig();
  cfg->Structure["escape"] = {"../Outside", "_Shared", "{Owner}"};
  cfg->Structure["upshared"] = {"Up", "../../x", "{Owner}"};
  cfg->Structure["uplabel"] = {"Label", "_Shared", "{FY}"};
  cfg->FiscalYear.LabelFormat = "FY {yyyy1}/../..";
  // New accepts these folders and this label; they are refused when Dir builds a destination from
  // them.
  const Conventions c = MustNew(*cfg);
  auto escape = c.Dir({"x", "escape", {"Nina Vesk"}, "", 0, "", ""});
  ASSERT_FALSE(escape.has_value());
  EXPECT_EQ(escape.error().Message(),
            "category \"escape\": folder \"/Outside\" lies outside the vault root \"/vault\"");
  auto upshared = c.Dir({"x", "upshared", {}, "", 0, "", ""});
  ASSERT_FALSE(upshared.has_value());
  // The shared folder has to be a single usable element, so it is refused for what it is, before
  // any path is resolved.
  EXPECT_EQ(upshared.error().Message(), "owner folder \"../../x\" is not a usable folder name");
  auto uplabel = c.Dir({"x", "uplabel", {}, "", 2026, "", ""});
  ASSERT_FALSE(uplabel.has_value());
  // Staying in the vault is not enough. In "/vault/Label/FY 2026/../.." the first ".." cancels "FY
  // 2026" and the second cancels "Label", which leaves "/vault", above the category folder.
  EXPECT_EQ(uplabel.error().Message(),
            "destination folder \"/vault\" lies outside the category folder \"/vault/Label\"");
}

}  // namespace
}  // namespace tavro::conventions
