#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/strings.hpp"
#include "vaultkit/doctypes/doctypes.hpp"
#include "vaultkit/doctypes/fixture.hpp"
#include "vaultkit/doctypes/internal.hpp"

namespace tavro::doctypes {
namespace {

using test::DefaultConfig;
using test::VaultDocType;
using Signals = std::vector<std::string>;

Catalog DefaultCatalog() {
  auto c = Resolve(DefaultConfig());
  EXPECT_TRUE(c) << c.error().Message();
  return std::move(*c);
}

const std::string kInvoiceText =
    "ACME Supplies Ltd\n"
    "TAX INVOICE\n"
    "Invoice No: INV-2024-0117\n"
    "Invoice Date: 14/03/2024\n"
    "Due Date: 13 April 2024\n"
    "Bill To: Example Traders\n"
    "Subtotal 1,000.00\n"
    "Total: 1,180.00\n";

TEST(Match, InvoiceExample) {
  const Catalog c = DefaultCatalog();

  auto rows = c.Score(kInvoiceText);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].DocType->Name, "invoice");
  EXPECT_EQ(rows[0].Hits, 4);
  EXPECT_EQ(rows[0].Patterns, 0);
  EXPECT_EQ(rows[0].Signals, (Signals{"invoice", "tax invoice", "invoice no", "bill to"}));
  EXPECT_EQ(rows[1].DocType->Name, "bill");
  EXPECT_EQ(rows[1].Hits, 1);
  EXPECT_EQ(rows[1].Signals, Signals{"bill"});

  Match m = c.Classify(kInvoiceText);
  EXPECT_EQ(m.DocType, "invoice");
  EXPECT_EQ(m.Category, "financial");
  EXPECT_EQ(m.Confidence, 0.5);
  EXPECT_EQ(m.Signals, (Signals{"invoice", "tax invoice", "invoice no", "bill to"}));

  // The Total line, not the Subtotal before it.
  EXPECT_EQ(c.ExtractFields("Invoice", kInvoiceText), (Fields{{"amount", "1,180.00"},
                                                              {"date", "14/03/2024"},
                                                              {"due_date", "13 April 2024"},
                                                              {"invoice_number", "INV-2024-0117"}}));
}

TEST(Match, PassportExample) {
  const Catalog c = DefaultCatalog();
  const std::string text =
      "REPUBLIC OF EXAMPLE\nPASSPORT\nType P  Passport No: X1234567\n"
      "Nationality: Examplish\nDate of expiry: 01 JAN 2031\n"
      "P<EXAVESK<<JONAH<<<<<<<<<<<<<<<<<<<<<<<<<<<<\n";
  Match m = c.Classify(text);
  EXPECT_EQ(m.DocType, "passport");
  EXPECT_EQ(m.Category, "identity");
  EXPECT_EQ(m.Confidence, 0.7);
  EXPECT_EQ(m.Signals, (Signals{"passport", "passport no", "type p", "date of expiry",
                                "pattern:P<[A-Z]{3}[A-Z<]{5,}"}));
  EXPECT_EQ(c.ExtractFields("passport", text), (Fields{{"expiry", "01 JAN 2031"},
                                                       {"nationality", "Examplish"},
                                                       {"passport_number", "X1234567"}}));
}

TEST(Match, PatternIsCaseSensitiveOnTheTextAsGiven) {
  const Catalog c = DefaultCatalog();
  // Lower-cased, the machine-readable line no longer matches; alone it is
  // one pattern, s = 3, which qualifies with confidence 0.5.
  EXPECT_EQ(c.Classify("p<exavesk<<jonah").DocType, "unclassified");
  Match m = c.Classify("P<EXAVESK<<JONAH");
  EXPECT_EQ(m.DocType, "passport");
  EXPECT_EQ(m.Confidence, 0.5);
  EXPECT_EQ(m.Signals, Signals{"pattern:P<[A-Z]{3}[A-Z<]{5,}"});
}

TEST(Match, ConfidenceCases) {
  const Catalog c = DefaultCatalog();
  struct Case {
    const char* what;
    std::string text;
    std::string doctype;
    double confidence;
  };
  std::vector<Case> cases = {
      {"runner-up lowers confidence", "Lab report. Specimen collected. Prescription attached.",
       "lab-report", 2.0 / 5.0 * (0.5 + 0.5 * 1.0 / 2.0)},
      {"only weak evidence", "Here is your receipt.", "unclassified", 0},
      {"empty text", "", "unclassified", 0},
      {"repeated keyword counts once", "receipt receipt RECEIPT receipt", "unclassified", 0},
      // nda and contract both have s = 2; the name that sorts first wins.
      {"tie at the top", "this agreement; terms and conditions; non-disclosure agreement; "
                         "confidentiality agreement", "contract", 2.0 / 5.0 * 0.5},
      {"two keywords alone", "Net pay and gross pay", "payslip", 0.4},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    Match m = c.Classify(tc.text);
    EXPECT_EQ(m.DocType, tc.doctype);
    EXPECT_DOUBLE_EQ(m.Confidence, tc.confidence);
    if (tc.doctype == "unclassified") {
      EXPECT_EQ(m.Category, "");
      EXPECT_TRUE(m.Signals.empty());
    }
  }
  // A single hit still gives a row, it just cannot win.
  auto rows = c.Score("Here is your receipt.");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].DocType->Name, "receipt");
}

TEST(Match, ConfidenceIsCappedAndEntriesWithoutEvidenceNeverWin) {
  auto cfg = DefaultConfig();
  std::vector<std::string> many;
  std::string text;
  for (int i = 0; i < 57; ++i) {
    many.push_back("zqword" + std::to_string(i));
    text += "zqword" + std::to_string(i) + " ";
  }
  cfg.DocTypes = {VaultDocType("Many Words", "personal", many),
                  VaultDocType("Nothing", "personal", {})};
  auto c = Resolve(cfg);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->Has("nothing"));
  EXPECT_NE(c->Spec().find("nothing:personal"), std::string::npos);
  Match m = c->Classify(text);
  EXPECT_EQ(m.DocType, "many-words");
  EXPECT_EQ(m.Confidence, 0.95);
  EXPECT_EQ(m.Signals.size(), 57u);
}

// A paper with enough of the household's own type is that type, whatever a
// built-in type also finds in it; another own type that matches better wins;
// without enough of an own type the built-ins compete as before. The types
// that competed come with the answer, for the reason of a decline.
TEST(Match, TheVaultsOwnTypeIsWeighedAmongItsOwnTypes) {
  auto cfg = DefaultConfig();
  cfg.DocTypes = {VaultDocType("Factuur", "financial", {"factuur", "btw", "totaal"}),
                  VaultDocType("Creditnota", "financial", {"creditnota", "creditfactuur", "terugbetaling"})};
  auto c = Resolve(cfg);
  ASSERT_TRUE(c);
  struct Case {
    const char* what;
    std::string text;
    std::string doctype;
    double confidence;
    std::vector<std::string> competed;
  };
  const Case cases[] = {
      {"an English word does not veto the household's type", "Factuur 17\nBTW 21%\nTotaal 120,00\nInvoice Formaat A4\n",
       "factuur", 0.5, {"factuur"}},
      {"the own type that matches better", "Creditnota bij factuur 17\nCreditfactuur\nTerugbetaling 120,00\nInvoice\n",
       "creditnota", 3.0 / 6.0 * (0.5 + 0.5 * 2.0 / 3.0), {"creditnota", "factuur"}},
      {"one own keyword is not enough to leave the built-ins out", "Invoice number 5\nBill to: x\nFactuur\n",
       "invoice", 3.0 / 6.0 * (0.5 + 0.5 * 2.0 / 3.0), {"invoice", "bill", "factuur"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    Match m = c->Classify(tc.text);
    EXPECT_EQ(m.DocType, tc.doctype);
    EXPECT_DOUBLE_EQ(m.Confidence, tc.confidence);
    std::vector<std::string> competed;
    for (const Candidate& k : m.Candidates) competed.push_back(k.Name);
    EXPECT_EQ(competed, tc.competed);
  }
}

TEST(Match, ExtractFieldsEdges) {
  auto cfg = DefaultConfig();
  cfg.DocTypes = {VaultDocType("Memo", "personal", {"memo"}, {},
                               {{"ref", R"((?i)ref:([ \t]*)end)"},
                                {"code", R"(code=([A-Z]+)-([0-9]+))"},
                                {"opt", R"(opt(x)?y)"}})};
  auto c = Resolve(cfg);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->ExtractFields("no-such-type", "code=AB-12"), std::nullopt);
  EXPECT_EQ(c->ExtractFields("memo", "nothing here"), std::nullopt);
  // A blank group and a group that did not take part are dropped; only the
  // first group of the first match counts.
  EXPECT_EQ(c->ExtractFields("memo", "REF:   end code=AB-12 code=CD-34 opty"),
            (Fields{{"code", "AB"}}));
  EXPECT_EQ(c->ExtractFields("memo", "opt xy optxy"), (Fields{{"opt", "x"}}));
  // Built-ins without extraction expressions give no map.
  EXPECT_EQ(c->ExtractFields("resume", "curriculum vitae"), std::nullopt);
}

TEST(Match, BuiltinExpressions) {
  const Catalog c = DefaultCatalog();
  struct Case {
    const char* doctype;
    std::string text;
    Fields want;
  };
  std::vector<Case> cases = {
      {"statement", "Account No: XXXX1234\nClosing balance: 2,500.75 CR",
       {{"account_number", "XXXX1234"}, {"closing_balance", "2,500.75"}}},
      {"statement", "Statement period: 01/01/2025 to 31/12/2025\nClosing balance: 10.00",
       {{"closing_balance", "10.00"}, {"statement_period", "01/01/2025 to 31/12/2025"}}},
      // (?i) makes [A-Z0-9] accept lower case too.
      {"receipt", "receipt # r-00912 amount payable 40", {{"amount", "40"}, {"receipt_number", "r-00912"}}},
      {"boarding-pass", "Flight: LH 1234 Seat: 14C", {{"flight", "LH 1234"}, {"seat", "14C"}}},
      {"vehicle-registration", "Chassis No: 1HGCM82633A004352",
       {{"vin", "1HGCM82633A004352"}}},
      {"payslip", "Pay period: March 2026\nEmployee ID: E-77",
       {{"employee_id", "E-77"}, {"pay_period", "March 2026"}}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.doctype);
    EXPECT_EQ(c.ExtractFields(tc.doctype, tc.text), tc.want);
  }
}

// A statement states the day it was drawn up and a bill the day it was
// issued, in any of the usual spellings; a label is whole words.
TEST(Match, StatementAndBillDates) {
  const Catalog c = DefaultCatalog();
  struct Case {
    const char* doctype;
    const char* field;
    std::string text;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"statement", "statement_date", "Statement date: 28/02/2025", "28/02/2025"},
      {"statement", "statement_date", "DATE OF STATEMENT 2025-02-28", "2025-02-28"},
      {"statement", "statement_date", "Statement as at 28 February 2025", "28 February 2025"},
      {"statement", "statement_date", "Statement date: 28th Feb. 2025", "28th Feb. 2025"},
      {"statement", "statement_date", "Statement date: 28-Feb-2025", "28-Feb-2025"},
      {"statement", "statement_date", "Statement date: February 28, 2025", "February 28, 2025"},
      {"statement", "statement_date", "Statement date 28.02.2025", "28.02.2025"},
      {"statement", "statement_date", "Statement period: 01/01/2025 to 31/01/2025", std::nullopt},
      {"bill", "issue_date", "Bill date: 03/04/2025\nDue date: 24/04/2025", "03/04/2025"},
      {"bill", "issue_date", "Date of issue 3 April 2025", "3 April 2025"},
      {"bill", "issue_date", "Invoice date: April 3, 2025", "April 3, 2025"},
      {"bill", "issue_date", "Rebill date: 03/04/2025", std::nullopt},
      {"bill", "issue_date", "Billing date: 03/04/2025", std::nullopt},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.text);
    const auto f = c.ExtractFields(tc.doctype, tc.text);
    const auto it = f ? f->find(tc.field) : Fields::const_iterator{};
    if (!tc.want) {
      EXPECT_TRUE(!f || it == f->end());
      continue;
    }
    ASSERT_TRUE(f && it != f->end());
    EXPECT_EQ(it->second, *tc.want);
  }
}

// The amount is the total, never a subtotal before it, and its keywords are
// whole words.
TEST(Match, AmountIsTheTotalNotASubtotal) {
  const Catalog c = DefaultCatalog();
  struct Case {
    std::string text;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"Subtotal 120.00\nVAT 30.00\nTotal 150.00", "150.00"},
      {"Sub-total 120.00\nGrand total: 150.00", "150.00"},
      {"SUB TOTAL 120.00\nTOTAL DUE 150.00", "150.00"},
      {"Sub\ttotal 120\nsubtotal 130\nAmount due 150", "150"},
      {"Total: 7", "7"},
      {"  total 8", "8"},
      {"Invoice total: 9.50", "9.50"},
      {"Bus total 4", "4"},
      {"Totals 12\nNet payable 13", "13"},
      {"Subtotal 120.00 only", std::nullopt},
      {"Balance due 1,000", "1,000"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.text);
    auto f = c.ExtractFields("invoice", tc.text);
    if (!tc.want) {
      EXPECT_FALSE(f && f->contains("amount"));
      continue;
    }
    ASSERT_TRUE(f);
    EXPECT_EQ(f->at("amount"), *tc.want);
  }
}

// A keyword stands whole between letters and digits of any script, not only
// ASCII ones; the blanks in it are any run of white space; an end of it that
// is not part of a word needs nothing beside it.
TEST(Match, KeywordsStandWholeInAnyScript) {
  struct Case {
    std::string keyword, text;
    bool hit;
  };
  const Case cases[] = {
      {"relevé", "Relevé de compte", true},
      {"relevé", "vos relevés", false},
      {"relevé", "prérelevé", false},
      {"échéancier", "l'échéancier 2024", true},
      {"échéancier", "ÉCHÉANCIER", true},
      {"électricité", "fourniture d'électricité.", true},
      {"électricité", "électricités", false},
      {"précédent", "le mois précédent", true},
      {"invoice", "invoices", false},
      {"invoice", "invoice_2024", true},
      {"invoice", "invoice٣", false},  // an Arabic-Indic digit is a digit
      {"straße", "Musterstraße 5", false},
      {"мост", "Крымский мост", true},
      {"donne quittance", "le bailleur donne\nquittance", true},
      {"donne quittance", "donne\u00a0 quittance", true},
      {"donne quittance", "donnequittance", false},
      {"c++", "Start with C++ and more", true},
      {"(gmbh)", "Muster (GmbH) Berlin", true},
      {"e-ticket", "your e-ticket", true},
      {"e-ticket", "your e ticket", false},
  };
  // One catalog for every case (resolving is the slow part): case i's
  // keyword is the only one of doctype "kwi".
  auto cfg = DefaultConfig();
  for (size_t i = 0; i < std::size(cases); ++i) {
    cfg.DocTypes.push_back(VaultDocType("kw" + std::to_string(i), "personal", {cases[i].keyword}));
  }
  auto cat = Resolve(cfg);
  ASSERT_TRUE(cat) << cat.error().Message();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string mine = "kw" + std::to_string(i);
    for (const auto& rows : {cat->Score(c.text), detail::ScoreEachExpression(*cat, c.text)}) {
      const bool hit = std::any_of(rows.begin(), rows.end(),
                                   [&](const Score& s) { return s.DocType->Name == mine && s.Hits == 1; });
      EXPECT_EQ(hit, c.hit) << c.keyword << " in " << c.text;
    }
  }
}

// The blanks of a phrase match exactly the white space a keyword is split
// into words at, over every rune: one reading of white space for both.
TEST(Match, APhrasesBlanksAreTheWhiteSpaceThatSplitsAKeyword) {
  const RE2 phrase(detail::KeywordExpression("a b"), detail::RegexOptions());
  ASSERT_TRUE(phrase.ok());
  for (char32_t r = 0; r <= 0x10FFFF; ++r) {
    if (r >= 0xD800 && r <= 0xDFFF) continue;
    std::string text = "a";
    str::AppendRune(text, r);
    text += 'b';
    ASSERT_EQ(RE2::FullMatch(text, phrase), str::IsSpace(r)) << "U+" << std::hex << static_cast<uint32_t>(r);
  }
}

TEST(Match, PrefilterAgreesWithEachExpressionRunAlone) {
  auto cfg = DefaultConfig();
  cfg.DocTypes = {VaultDocType("Odd", "personal", {"c++", "über straße"}, {"(?i)ref-[0-9]+", "^Start", "end$"})};
  auto c = Resolve(cfg);
  ASSERT_TRUE(c);
  const std::vector<std::string> texts = {
      kInvoiceText,
      "",
      "Start with C++ and ÜBER STRASSE, über straße; ref-12 at the end",
      "Lab report, specimen, prescription; P<EXAVESK<<JONAH; boarding pass gate seat",
      std::string("bad \xff\xfe bytes invoice \xc3 bill to"),
      // A long text whose evidence comes only at the very end.
      std::string(200000, 'x') + " lease agreement, monthly rent 900, REF-7 end",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text.substr(0, 80));
    auto fast = c->Score(text);
    auto slow = detail::ScoreEachExpression(*c, text);
    ASSERT_EQ(fast.size(), slow.size());
    for (size_t i = 0; i < fast.size(); ++i) {
      EXPECT_EQ(fast[i].DocType, slow[i].DocType);
      EXPECT_EQ(fast[i].Hits, slow[i].Hits);
      EXPECT_EQ(fast[i].Patterns, slow[i].Patterns);
      EXPECT_EQ(fast[i].Signals, slow[i].Signals);
    }
  }
  auto last = c->Score(texts.back());
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0].Signals, (Signals{"pattern:(?i)ref-[0-9]+", "pattern:end$"}));
  EXPECT_EQ(last[1].Signals, (Signals{"lease agreement", "monthly rent"}));
}

}  // namespace
}  // namespace tavro::doctypes
