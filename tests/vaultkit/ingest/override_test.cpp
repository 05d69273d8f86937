/*
 * Checks how filing choices given as --set-doctype, --set-owner, --set-identifier and --set-year
 * are resolved against a vault's config and doctype catalog. An Overrides value holds the raw
 * input, and resolve returns either cleaned values or a single error whose full wording is pinned
 * here. Config and catalog are passed by pointer, and a null for either has its own expected
 * outcome. The last test pins editDistance and nearness, which score how close two names are.
 */
#include <gtest/gtest.h>

#include "vaultkit/ingest/ingest.hpp"

namespace tavro::ingest {
namespace {

// A vault with one category of its own, so no built-in type joins the catalog.
config::Config Vault(std::vector<std::string> doctypes) {
  config::Config cfg;
  cfg.Version = 1;
  cfg.VaultRoot = "/vault";
  cfg.Structure["banking"] = {"Banking", "_Shared", "{Owner}"};
  for (auto& name : doctypes) cfg.DocTypes.push_back({name, "banking", {{name}, {}}, {}});
  // Ada's two entries differ only in case, and the expected people listing shows her without a
  // parenthesised second name, unlike the two Vesks.
  cfg.People = {{"Nina Vesk", "nina-vesk"}, {"Jonah Vesk", "jv"}, {"Ada", "ADA"}};
  return cfg;
}

// Uses EXPECT because gtest's ASSERT macros return without a value, which a function returning a
// Catalog cannot do.
doctypes::Catalog CatalogOf(const config::Config& cfg) {
  auto c = doctypes::Resolve(cfg);
  EXPECT_TRUE(c.has_value());
  return *c;
}

TEST(Overrides, Resolve) {
  const config::Config cfg = Vault({"bank-statement", "bank-letter", "card-statement", "loan",
                                    "statement-archive", "tax-form"});
  const doctypes::Catalog cat = CatalogOf(cfg);
  const std::string notInCatalog =
      "? (add a doctypes: entry to vault.yaml to introduce a new one -- tavro will not invent a "
      "category for a name it does not know)";
  struct Case {
    std::string name;
    Overrides in;
    std::string wantErr;
  };
  // Suggestions stop at five of the six catalog names, closest first: "nope" is 3 edits from loan
  // and 7 from tax-form. Containment outranks distance, so for "statement" the name
  // statement-archive, 8 edits away, still comes before loan at 7.
  const Case cases[] = {
      {"unclassified",
       {"Unclassified", {}, "", 0},
       "--set-doctype Unclassified is not a filing decision: unclassified is what Tavro says when "
       "it does not know. Name a real doctype, one of: tax-form, bank-letter, loan, "
       "bank-statement, card-statement"},
      {"one edit away",
       {" bank-statment ", {}, "", 0},
       "--set-doctype bank-statment is not a doctype in this vault's catalog. Did you mean: "
       "bank-statement, card-statement, bank-letter, tax-form, loan" + notInCatalog},
      {"contained names first, in catalog order",
       {"statement", {}, "", 0},
       "--set-doctype statement is not a doctype in this vault's catalog. Did you mean: "
       "bank-statement, card-statement, statement-archive, loan, tax-form" + notInCatalog},
      {"unknown owner",
       {"", {"bob"}, "", 0},
       "--set-owner bob is not a person in this vault. vault.yaml lists: Nina Vesk (nina-vesk), "
       "Jonah Vesk (jv), Ada"},
      {"doctype checked before owners",
       {"nope", {"bob"}, "", 0},
       "--set-doctype nope is not a doctype in this vault's catalog. Did you mean: loan, "
       "tax-form, bank-letter, bank-statement, card-statement" + notInCatalog},
      {"blank identifier",
       {"", {}, "   ", 0},
       "--set-identifier is blank; give the text the document should be filed under, or leave "
       "the flag off to infer one"},
      {"year 999", {"", {}, "", 999}, "--set-year 999 is not a four-digit year"},
      {"year 10000", {"", {}, "", 10000}, "--set-year 10000 is not a four-digit year"},
      {"year -2020", {"", {}, "", -2020}, "--set-year -2020 is not a four-digit year"},
  };
  for (const auto& tc : cases) {
    auto r = tc.in.resolve(&cfg, &cat);
    // ASSERT ends the test here, because error() on the next line is only meaningful when resolve
    // failed.
    ASSERT_FALSE(r) << tc.name;
    EXPECT_EQ(r.error().Message(), tc.wantErr) << tc.name;
  }

  // Accepted input is normalised: the doctype is trimmed, lowercased and hyphenated, and the
  // identifier is trimmed. Blank owners are dropped, "JV" matches "jv", and the two spellings of
  // Nina Vesk collapse into one entry in first-seen order.
  Overrides in{"  Bank Statement ", {"nina-vesk", " ", "Nina Vesk", "JV"}, " ACME 42 ", 1000};
  auto r = in.resolve(&cfg, &cat);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->DocType, "bank-statement");
  EXPECT_EQ(r->Owners, (std::vector<std::string>{"Nina Vesk", "Jonah Vesk"}));
  EXPECT_EQ(r->Identifier, "ACME 42");
  EXPECT_EQ(r->Year, 1000);
  // Zero means no year was given, so it passes, while 9999 is the upper end of the four-digit
  // range whose lower end, 1000, is covered above.
  for (int year : {0, 9999}) {
    EXPECT_TRUE((Overrides{"", {}, "", year}.resolve(&cfg, &cat))) << year;
  }
}

TEST(Overrides, WithoutCatalogOrPeople) {
  auto r = Overrides{"loan", {}, "", 0}.resolve(nullptr, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "ingest: no doctype catalog is resolved, so --set-doctype cannot be checked");

  // A null config is treated as a vault with no people rather than as a separate error, unlike the
  // null catalog above.
  r = Overrides{"", {"Nina"}, "", 0}.resolve(nullptr, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "--set-owner Nina is not a person in this vault. vault.yaml lists: (nobody -- add a "
            "people: block to vault.yaml)");

  const config::Config empty = Vault({});
  const doctypes::Catalog cat = CatalogOf(empty);
  r = Overrides{"loan", {}, "", 0}.resolve(&empty, &cat);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "--set-doctype loan is not a doctype in this vault's catalog. Did you mean: (this "
            "vault's catalog is empty)? (add a doctypes: entry to vault.yaml to introduce a new one "
            "-- tavro will not invent a category for a name it does not know)");
}

// Blank text still counts as given, which lets resolve reject a blank identifier instead of it
// passing for an omitted flag.
TEST(Overrides, Empty) {
  EXPECT_TRUE(Overrides{}.Empty());
  EXPECT_FALSE((Overrides{"", {}, " ", 0}.Empty()));
  EXPECT_FALSE((Overrides{"", {""}, "", 0}.Empty()));
  EXPECT_FALSE((Overrides{"", {}, "", 2020}.Empty()));
}

TEST(Overrides, EditDistance) {
  struct Case {
    std::string a, b;
    int want;
  };
  // Distance counts characters, not bytes: é takes more than one byte in UTF-8 yet is 1 edit from
  // e. For straße, ß becomes s and another s is inserted, giving 2.
  const Case cases[] = {
      {"", "", 0},           {"abc", "", 3},       {"", "abc", 3},
      {"kitten", "sitting", 3}, {"straße", "strasse", 2}, {"é", "e", 1},
  };
  for (const auto& tc : cases) EXPECT_EQ(editDistance(tc.a, tc.b), tc.want) << tc.a << "/" << tc.b;
  EXPECT_EQ(nearness("loan", "loan"), 0);
  // The edit distance here is 4 and the expected score is two higher, which keeps 0 for an exact
  // match and 1 for containment ahead of it.
  EXPECT_EQ(nearness("loan", ""), 6);
  EXPECT_EQ(nearness("", "x"), 1);  // the empty name is contained in any reference
}

}  // namespace
}  // namespace tavro::ingest
