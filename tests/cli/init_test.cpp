/*
 * Checks the pieces init is built from by calling them directly, without starting the program. One
 * group builds the text of a new vault.yaml with vaultYAML and structureBlock, compares it word
 * for word and reads it back through config::Parse, so that what is written can also be loaded.
 * The other looks at how a folder's existing content is listed by occupantsOf and put into words
 * by describeOccupants. The tests share no state; the one that needs files makes its own temporary
 * folder.
 */
#include "cli/init.hpp"

#include <gtest/gtest.h>

#include "support/support.hpp"

namespace tavro::cli {
namespace {

TEST(VaultYAML, PlainVaultTextIsExact) {
  // An empty name leaves the name line in the file as a commented example, and month 1 gives the
  // single-year label "FY {yyyy1}". Any change to the generated wording has to be made here as
  // well.
  const std::string text = vaultYAML("", 1, false);
  EXPECT_EQ(text,
            "# Tavro vault configuration. Every field has a default (docs/configuration.md);\n"
            "# examples/vault.yaml shows every available knob. Both come with Tavro: in its\n"
            "# repository, and installed from the .deb under /usr/share/doc/tavro.\n"
            "version: 1\n"
            "\n"
            "# A human label for this vault, shown by `tavro doctor` and at the top of the\n"
            "# generated INDEX.md and AGENTS.md. Display only: it never becomes a folder\n"
            "# name or any part of a path. Omitted, the vault_root folder name is used.\n"
            "# name: Personal & Family KYC\n"
            "\n"
            "# The vault root, relative to this file, so the vault stays portable.\n"
            "vault_root: .\n"
            "\n"
            "fiscal_year:\n"
            "  start_month: 1\n"
            "  label_format: \"FY {yyyy1}\"\n"
            "\n"
            "# The people this vault files documents for. `tag` defaults to a slug of `name`.\n"
            "# Add yourself and anyone whose documents live here: replace \"[]\" with a\n"
            "# list, one \"- name:\" line each, for example:\n"
            "#   people:\n"
            "#     - name: Your Name\n"
            "#     - name: Another Name\n"
            "#       tag: another\n"
            "# Owner inference reads this list: until a name is here, Tavro cannot\n"
            "# recognise it in a document and files what it finds as shared instead.\n"
            "people: []\n"
            "\n" +
                structureBlock() +
                "\n"
                "# The controlled Finder-tag vocabulary. A tag outside it is a `tavro lint`\n"
                "# finding: an uncontrolled vocabulary makes saved searches unreliable.\n"
                "tags:\n"
                "  companies: []\n"
                "  areas: []\n"
                "  fiscal_years: []\n"
                "\n"
                "lint:\n"
                "  require_lifecycle_tag: false\n"
                "  single_active_per_doctype_per_person:\n"
                "    - passport\n"
                "    - drivers-license\n"
                "  forbid_passwords_in_filenames: true\n"
                "\n"
                "confidential:\n"
                "  # Gates `tavro resolve --for-send`: explicit confirmation, always audited.\n"
                "  require_confirmation_on_resolve_for_send: true\n"
                "  audit_log: vault.log\n");
  // The comparison above inserts structureBlock() itself, so it would pass whatever the block
  // said. This one pins the sections: their order, folders and layouts. ends_with leaves the text
  // before "structure:" free. Company, financial and utility add {FY} to the layout; the other
  // eight use {Owner} alone.
  const std::string block = structureBlock();
  EXPECT_TRUE(block.ends_with(
      "structure:\n"
      "  personal:\n    path: Personal\n    shared: _Shared\n    layout: \"{Owner}\"\n"
      "  company:\n    path: Company\n    shared: _Shared\n    layout: \"{Owner}/{FY}\"\n"
      "  financial:\n    path: Financial\n    shared: _Shared\n    layout: \"{Owner}/{FY}\"\n"
      "  travel:\n    path: Travel\n    shared: _Shared\n    layout: \"{Owner}\"\n"
      "  identity:\n    path: Identity\n    shared: _Shared\n    layout: \"{Owner}\"\n"
      "  insurance:\n    path: Insurance\n    shared: _Shared\n    layout: \"{Owner}\"\n"
      "  medical:\n    path: Medical\n    shared: _Shared\n    layout: \"{Owner}\"\n"
      "  legal:\n    path: Legal\n    shared: _Shared\n    layout: \"{Owner}\"\n"
      "  property:\n    path: Property\n    shared: _Shared\n    layout: \"{Owner}\"\n"
      "  vehicles:\n    path: Vehicles\n    shared: _Shared\n    layout: \"{Owner}\"\n"
      "  utility:\n    path: Utilities\n    shared: _Shared\n    layout: \"{Owner}/{FY}\"\n"))
      << block;
}

TEST(VaultYAML, NamesReadBackUnchanged) {
  // Each name would suffer without proper quoting or escaping: inner double quotes would end a
  // quoted value early, and in plain YAML ": " starts a mapping and " #" a comment, which would
  // cut the third name short.
  for (std::string name : {"Personal & Family KYC", "The \"Main\" Vault", "caf\u00e9: #1 'x'"}) {
    const std::string text = vaultYAML(name, 4, false);
    auto cfg = config::Parse(text);
    // Stops the test when parsing fails, because the lines below read through cfg, which then
    // holds an error and no configuration.
    ASSERT_TRUE(cfg) << name << ": " << cfg.error().Message();
    EXPECT_EQ(cfg->Name, name);
    EXPECT_EQ(cfg->FiscalYear.StartMonth, 4);
    // Month 4 gives the two-year label, and it must come back with its braces intact.
    EXPECT_EQ(cfg->FiscalYear.LabelFormat, "FY {yy1}-{yy2}");
    EXPECT_EQ(cfg->Structure.size(), 11u);
  }
}

TEST(Occupants, ListedAndDescribed) {
  test::TempDir dir;
  // A folder that does not exist yet counts as empty and is not an error, so init can ask before
  // creating it.
  EXPECT_EQ(occupantsOf(dir.Sub("missing")).value(), std::vector<std::string>{});
  test::WriteFile(dir.Sub("b"), "");
  test::WriteFile(dir.Sub(".hidden"), "");
  test::WriteFile(dir.Sub("a/x"), "");
  // "b" was written before "a", so the result is sorted. The hidden file is skipped, and a/x shows
  // up as its folder "a", since the listing does not go deeper.
  EXPECT_EQ(occupantsOf(dir.Path()).value(), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(occupantsOf(dir.Sub("b")));  // a file is not a folder

  EXPECT_EQ(describeOccupants({"a"}), "\"a\"");
  EXPECT_EQ(describeOccupants({"a", "b"}), "\"a\" and \"b\"");
  // At most two names are spelled out and the rest are counted: four entries less two named leaves
  // "2 more".
  EXPECT_EQ(describeOccupants({"a", "b", "c", "d"}), "\"a\", \"b\" and 2 more");
}

}  // namespace
}  // namespace tavro::cli
