/*
 * Checks what Resolve makes of a vault configuration: either a catalog of document types or an
 * error that points at the expression that failed. The tests start from DefaultConfig, in many
 * cases narrow Structure or fill DocTypes, resolve the result and then query the catalog by name,
 * category or sample text. A built-in is kept when its category is in Structure, and a vault entry
 * with the same slug takes its place. The result is tested with ASSERT before use, because ASSERT
 * leaves the test while EXPECT would carry on and dereference a catalog that does not exist.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/problem.hpp"
#include "vaultkit/doctypes/doctypes.hpp"
#include "vaultkit/doctypes/fixture.hpp"

namespace tavro::doctypes {
namespace {

using test::DefaultConfig;
using test::VaultDocType;

TEST(Catalog, DefaultVaultHasEveryBuiltin) {
  auto c = Resolve(DefaultConfig());
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_EQ(c->All().size(), 44u);
  // Spec joins name:category pairs with commas in name order, so adding, renaming or
  // recategorising a built-in changes this string as well as the two counts of 44.
  EXPECT_EQ(c->Spec(),
            "annual-report:company,bill:utility,birth-certificate:identity,boarding-pass:travel,"
            "certificate:personal,compliance-certificate:company,contract:legal,"
            "correspondence:personal,court-document:legal,drivers-license:identity,"
            "hotel-booking:travel,incorporation-certificate:company,insurance-claim:insurance,"
            "insurance-policy:insurance,invoice:financial,itinerary:travel,lab-report:medical,"
            "lease-agreement:property,marriage-certificate:legal,medical-record:medical,"
            "national-id:identity,nda:legal,passport:identity,payslip:financial,"
            "power-of-attorney:legal,prescription:medical,property-deed:property,"
            "property-tax:property,proposal:company,purchase-order:company,quotation:company,"
            "receipt:financial,resume:personal,scope-of-work:company,statement:financial,"
            "tax-certificate:financial,tax-registration:company,tax-return:financial,"
            "ticket:travel,transcript:personal,vaccination-certificate:medical,"
            "vehicle-registration:vehicles,vehicle-service:vehicles,visa:identity");

  auto names = c->Names();
  ASSERT_EQ(names.size(), 44u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // All and Names must run in parallel. Since the names were just shown to be sorted, this also
  // pins the order of All.
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(c->All()[i].Name, names[i]);

  // Twenty built-ins carry extraction expressions, the rest none.
  int withFields = 0;
  for (const auto& t : c->All()) withFields += t.Extract.empty() ? 0 : 1;
  EXPECT_EQ(withFields, 20);

  const DocType* passport = c->Get("passport");
  ASSERT_NE(passport, nullptr);
  ASSERT_EQ(passport->Patterns.size(), 1u);
  EXPECT_EQ(passport->Patterns[0]->pattern(), "P<[A-Z]{3}[A-Z<]{5,}");
  EXPECT_EQ(c->Get("invoice")->Extract.size(), 4u);
}

TEST(Catalog, LookupsGoThroughSlug) {
  auto c = Resolve(DefaultConfig());
  ASSERT_TRUE(c);
  ASSERT_NE(c->Get("Tax Return"), nullptr);
  EXPECT_EQ(c->Get("Tax Return")->Name, "tax-return");
  EXPECT_TRUE(c->Has("  LAB report "));
  EXPECT_FALSE(c->Has("gym-membership"));
  EXPECT_EQ(c->Get("nope"), nullptr);
  EXPECT_EQ(c->CategoryOf("Boarding Pass"), "travel");
  // "unclassified" is what Classify answers when nothing fits, not a type in the catalog, so it
  // has no category.
  EXPECT_EQ(c->CategoryOf("unclassified"), std::nullopt);
}

TEST(Catalog, StructureWithoutCategoryDropsItsBuiltins) {
  auto cfg = DefaultConfig();
  // Assigning Structure replaces the default categories instead of adding to them. Six financial
  // and five identity built-ins remain, which gives the eleven names below; tax-registration is
  // gone despite its name because its category is company.
  cfg.Structure = {{"financial", {"Financial", "_Shared", ""}}, {"identity", {"Identity", "", ""}}};
  auto c = Resolve(cfg);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Names(), (std::vector<std::string>{"birth-certificate", "drivers-license", "invoice",
                                                  "national-id", "passport", "payslip", "receipt",
                                                  "statement", "tax-certificate", "tax-return",
                                                  "visa"}));
  EXPECT_FALSE(c->Has("bill"));
  EXPECT_EQ(c->CategoryOf("bill"), std::nullopt);
}

TEST(Catalog, EmptyCatalogHasEmptySpec) {
  auto cfg = DefaultConfig();
  // No built-in belongs to hobbies and no entry is added, so the catalog ends up empty. Resolve
  // still succeeds, and text full of invoice wording scores nothing.
  cfg.Structure = {{"hobbies", {"Hobbies", "", ""}}};
  auto c = Resolve(cfg);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->All().empty());
  EXPECT_EQ(c->Spec(), "");
  EXPECT_TRUE(c->Score("invoice tax invoice bill to").empty());
  EXPECT_EQ(c->Classify("invoice tax invoice bill to").DocType, "unclassified");
}

TEST(Catalog, VaultEntryReplacesBuiltinOfSameSlug) {
  auto cfg = DefaultConfig();
  // The name is slugged to "invoice" before it is compared, so this entry displaces the built-in
  // and the count stays at 44. Nothing is merged: category, keywords and extraction expressions
  // come from the entry alone.
  cfg.DocTypes = {VaultDocType("Invoice", "company", {"supplier bill"})};
  auto c = Resolve(cfg);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->All().size(), 44u);
  const DocType* inv = c->Get("INVOICE");
  ASSERT_NE(inv, nullptr);
  EXPECT_EQ(inv->Name, "invoice");
  EXPECT_EQ(inv->Category, "company");
  EXPECT_EQ(inv->Keywords, std::vector<std::string>{"supplier bill"});
  EXPECT_TRUE(inv->Extract.empty());
  // The text has a number and a total to find, but the replacement brought no expressions, so the
  // answer is nullopt and not the built-in's fields.
  EXPECT_EQ(c->ExtractFields("invoice", "Invoice No: INV-1 Total: 5"), std::nullopt);
  EXPECT_NE(c->Spec().find("insurance-policy:insurance,invoice:company,itinerary:travel"),
            std::string::npos);
}

TEST(Catalog, LaterVaultEntryWinsAndNewOnesAreSorted) {
  auto cfg = DefaultConfig();
  // Eight built-ins remain, four personal and four travel. The four entries below add three types,
  // as both gym spellings share one slug, making eleven in the Spec.
  cfg.Structure = {{"personal", {"Personal", "", ""}}, {"travel", {"Travel", "", ""}}};
  cfg.DocTypes = {
      VaultDocType("Gym Membership", "personal", {"first"}),
      VaultDocType("gym-membership", "personal", {"second"}),
      // A built-in whose category the vault lacks comes back through an entry.
      VaultDocType("bill", "personal", {"amount due"}),
      VaultDocType("Aardvark Permit", "travel", {}),
  };
  auto c = Resolve(cfg);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Spec(),
            "aardvark-permit:travel,bill:personal,boarding-pass:travel,certificate:personal,"
            "correspondence:personal,gym-membership:personal,hotel-booking:travel,"
            "itinerary:travel,resume:personal,ticket:travel,transcript:personal");
  // Both spellings become gym-membership, and the later entry replaces the earlier one whole:
  // "first" is not kept beside "second".
  EXPECT_EQ(c->Get("Gym Membership")->Keywords, std::vector<std::string>{"second"});
}

TEST(Catalog, CompileErrorsNameTheEntryAndTheExpression) {
  struct Case {
    const char* what;
    config::DocType entry;
    std::string wantPrefix;  // the cause beyond it is the regex compiler's own text
    // True where the message must equal wantPrefix in full, as with a missing capture group; false
    // where the regex compiler's own words follow the prefix.
    bool exact;
    // What a program reads instead: the key, the expression and why.
    std::string key, value, reason;
  };
  // The message names the entry as the vault wrote it and doubles backslashes inside the quotes,
  // while key gives zero-based positions and value keeps the raw expression. For the bad escape,
  // value is \q but the message shows "\\q".
  std::vector<Case> cases = {
      {"extract without capture group",
       VaultDocType("Gym Membership", "personal", {"gym"}, {}, {{"fee", R"((?i)fee\s+\d+)"}}),
       R"(doctypes.Gym Membership: extract.fee "(?i)fee\\s+\\d+": needs a capture group)", true,
       "doctypes[1].extract.fee", R"((?i)fee\s+\d+)", "no_capture_group"},
      {"non-capturing group only",
       VaultDocType("x", "personal", {}, {}, {{"n", "(?:a|b)+"}}),
       R"(doctypes.x: extract.n "(?:a|b)+": needs a capture group)", true, "doctypes[1].extract.n", "(?:a|b)+",
       "no_capture_group"},
      {"bad extract", VaultDocType("Bad One", "personal", {}, {}, {{"n", "([a-"}}),
       R"(doctypes.Bad One: extract.n "([a-": )", false, "doctypes[1].extract.n", "([a-", "missing_bracket"},
      {"bad pattern", VaultDocType("pat", "personal", {"ok"}, {"ok", "(unclosed"}),
       R"(doctypes.pat: pattern "(unclosed": )", false, "doctypes[1].match.patterns[1]", "(unclosed",
       "missing_paren"},
      {"bad escape", VaultDocType("esc", "personal", {}, {"\\q"}), R"(doctypes.esc: pattern "\\q": )", false,
       "doctypes[1].match.patterns[0]", "\\q", "bad_escape"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    auto cfg = DefaultConfig();
    // A valid entry goes first so that the faulty one sits at index 1. A key that reported index 0
    // regardless would then fail the test.
    cfg.DocTypes = {VaultDocType("fine", "personal", {"fine"}), tc.entry};
    auto c = Resolve(cfg);
    ASSERT_FALSE(c);
    const std::string& msg = c.error().Message();
    if (tc.exact) {
      EXPECT_EQ(msg, tc.wantPrefix);
    } else {
      EXPECT_EQ(msg.substr(0, tc.wantPrefix.size()), tc.wantPrefix);
      // Strictly longer than the prefix, so an error that dropped the compiler's explanation would
      // not pass.
      EXPECT_GT(msg.size(), tc.wantPrefix.size()) << "the compiler's message is kept";
    }
    const Problem* p = c.error().As<Problem>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Code, "bad_expression");
    EXPECT_EQ(p->Key, tc.key);
    EXPECT_EQ(p->Value, tc.value);
    EXPECT_EQ(p->Reason, tc.reason);
  }

  // Read from text, the mistake's line is where the expression is written.
  auto cfg = config::Parse(
      "vault_root: /v\ndoctypes:\n  - name: Receipt\n    category: financial\n    extract:\n      total: '(x)'\n"
      "      amount: 'total ([0-9]+'\n");
  // Parse accepts the unclosed parenthesis; the expression is compiled in Resolve, which is where
  // the error appears.
  ASSERT_TRUE(cfg) << cfg.error().Message();
  auto c = Resolve(*cfg);
  ASSERT_FALSE(c);
  const Problem* p = c.error().As<Problem>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Key, "doctypes[0].extract.amount");
  // Lines count from one: vault_root is 1, extract is 5, the valid total is 6 and amount is 7. The
  // valid expression ahead of it shows that the line belongs to the failing field, not to the
  // start of the extract block.
  EXPECT_EQ(p->Line, 7);
  EXPECT_EQ(p->Reason, "missing_paren");
}

TEST(Catalog, KeywordsMatchAsLiteralWholePhrases) {
  auto cfg = DefaultConfig();
  cfg.Structure = {{"personal", {"Personal", "", ""}}};
  cfg.DocTypes = {VaultDocType("Odd", "personal", {"Form (A+B) Notice", "a.b"})};
  auto c = Resolve(cfg);
  ASSERT_TRUE(c);

  struct Case {
    const char* text;
    // Signals carry the keyword as the entry spells it, not as the text does: "A.B" in the text is
    // reported as "a.b".
    std::vector<std::string> signals;  // of "odd"; empty: no row
  };
  std::vector<Case> cases = {
      {"see form (a+b) notice here", {"Form (A+B) Notice"}},
      {"SEE FORM (A+B) NOTICE HERE", {"Form (A+B) Notice"}},
      {"see form (aab) notice", {}},  // the plus sign is literal
      {"see form a+b notice", {}},    // so are the parentheses
      {"axb", {}},                    // and the dot
      {"see A.B now", {"a.b"}},
      {"xa.b", {}},                   // whole phrase only
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.text);
    auto rows = c->Score(tc.text);
    std::vector<std::string> got;
    // Personal built-ins are in this catalog too, so rows are filtered by name. Without a row for
    // "odd", got stays empty and matches the cases that expect no signals.
    for (const auto& r : rows) {
      if (r.DocType->Name == "odd") got = r.Signals;
    }
    EXPECT_EQ(got, tc.signals);
  }
}

TEST(Catalog, BuiltinKeywordBoundaries) {
  auto c = Resolve(DefaultConfig());
  ASSERT_TRUE(c);
  // Returns a copy of the signals, so the result outlives the rows from Score. The fallback spells
  // out its type because both returns of the lambda must deduce the same one.
  auto signalsOf = [&](std::string_view text, std::string_view name) {
    for (const auto& r : c->Score(text)) {
      if (r.DocType->Name == name) return r.Signals;
    }
    return std::vector<std::string>{};
  };
  // "invoices" and "reinvoiced" both contain the keyword, but letters touch it on one side or
  // both, so neither counts.
  EXPECT_TRUE(signalsOf("three invoices were reinvoiced", "invoice").empty());
  EXPECT_EQ(signalsOf("your e-ticket", "ticket"), std::vector<std::string>{"e-ticket"});
  // The hyphen is part of the keyword and a blank does not stand in for it. The word "ticket" by
  // itself gives no signal either.
  EXPECT_TRUE(signalsOf("your e ticket", "ticket").empty());
  EXPECT_EQ(signalsOf("Driver's License", "drivers-license"),
            std::vector<std::string>{"driver's license"});
  // A typographic apostrophe is another character.
  EXPECT_TRUE(signalsOf("Driver\u2019s License", "drivers-license").empty());
}

}  // namespace
}  // namespace tavro::doctypes
