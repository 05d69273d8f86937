// A failed check of a draft in a person's words: a doctype's wrong category
// with the vault's categories to choose from, a pattern tavro cannot use
// with what is wrong with it, each on the draft line it stands on; and
// tavro's own words, with its line, for anything else.
#include <gtest/gtest.h>

#include "app/configfile/qstring_print.hpp"
#include "core/configedit/draft_problem.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;

const QString kDraft =
    u"version: 1\n"                                     // 0
    u"structure:\n"                                     // 1
    u"  personal:\n"                                    // 2
    u"    path: Personal\n"                             // 3
    u"  # a note\n"                                     // 4
    u"  financial: {path: Financial}\n"                 // 5
    u"doctypes:\n"                                      // 6
    u"  - name: warranty-card\n"                        // 7
    u"    category: persnal\n"                          // 8
    u"    match:\n"                                     // 9
    u"      keywords:\n"                                // 10
    u"        - warranty card\n"                        // 11
    u"      patterns:\n"                                // 12
    u"        - 'total (due'\n"                         // 13
    u"    extract:\n"                                   // 14
    u"      amount: '(?i)total due[: (([0-9.,]+)'\n"    // 15
    u"  - name: \"receipt\"\n"                          // 16
    u"    extract:\n"                                   // 17
    u"      category: 'x'\n"                            // 18
    u"      amount: 'total [0-9]+'\n"                   // 19
    u"  - name: bare\n"                                 // 20
    u"ocr:\n"                                           // 21
    u"  ollama:\n"                                      // 22
    u"    enabled: yes\n"_s;                            // 23

TEST(DraftProblem, ADoctypesMistakeIsSaidInAPersonsWordsOnItsLine) {
  const ConfigDocument draft(kDraft, u"/v/vault.yaml"_s);
  EXPECT_EQ(draftCategories(draft), (QStringList{u"personal"_s, u"financial"_s}));
  const struct {
    const char* what;
    QString check, detail;
    DraftProblem expected;
  } cases[] = {
      {"a category the structure lacks", u"vault"_s,
       u"doctypes.warranty-card: category \"persnal\" is not defined in structure"_s,
       {u"Line 9: The doctype \u201Cwarranty-card\u201D files into \u201Cpersnal\u201D, which is not one of this "
        u"vault's categories. Choose one of: personal, financial."_s,
        8}},
      {"no category at all", u"vault"_s, u"doctypes.bare: category is required"_s,
       {u"Line 21: The doctype \u201Cbare\u201D says no category to file into. Choose one of: personal, "
        u"financial."_s,
        20}},
      {"brackets that do not pair", u"doctypes"_s,
       u"doctypes.warranty-card: extract.amount \"(?i)total due[: (([0-9.,]+)\": unexpected ): (?i)total due[: "
       u"(([0-9.,]+)"_s,
       {u"Line 16: The pattern for \u201Camount\u201D in the doctype \u201Cwarranty-card\u201D cannot be used: its "
        u"brackets do not pair up: a ) has no ( before it to close."_s,
        15}},
      {"no capture group, a quoted name, a key named like another", u"doctypes"_s,
       u"doctypes.receipt: extract.amount \"total [0-9]+\": needs a capture group"_s,
       {u"Line 20: The pattern for \u201Camount\u201D in the doctype \u201Creceipt\u201D cannot be used: it has no "
        u"part in round brackets, so there is nothing to take from a document; put ( ) around the value it "
        u"should read, as in total: ([0-9.,]+)."_s,
        19}},
      {"a match pattern, found by its text", u"catalog"_s,
       u"doctypes.warranty-card: pattern \"total (due\": missing ): total (due"_s,
       {u"Line 14: The match pattern \u201Ctotal (due\u201D of the doctype \u201Cwarranty-card\u201D cannot be "
        u"used: a ( is never closed by )."_s,
        13}},
      {"a reason not known keeps the reader's words", u"doctypes"_s,
       u"doctypes.warranty-card: extract.amount \"x\": something new: x"_s,
       {u"Line 16: The pattern for \u201Camount\u201D in the doctype \u201Cwarranty-card\u201D cannot be used: "
        u"something new: x."_s,
        15}},
      {"a doctype the draft does not hold", u"vault"_s,
       u"doctypes.gone: category \"x\" is not defined in structure"_s,
       {u"The doctype \u201Cgone\u201D files into \u201Cx\u201D, which is not one of this vault's categories. "
        u"Choose one of: personal, financial."_s,
        std::nullopt}},
      {"tavro's words with the line it names", u"vault"_s,
       u"parse: yaml: line 12: duplicate key \"category\" (first at line 9)"_s,
       {u"vault: parse: yaml: line 12: duplicate key \"category\" (first at line 9)"_s, 11}},
      {"a line past the draft is no line", u"vault"_s, u"parse: yaml: line 99: bad"_s,
       {u"vault: parse: yaml: line 99: bad"_s, std::nullopt}},
      {"a setting named by its key path", u"vault"_s,
       u"ocr.ollama.enabled must be auto, true, false, got \"yes\""_s,
       {u"Line 24: vault: ocr.ollama.enabled must be auto, true, false, got \"yes\""_s, 23}},
      {"a key path the draft does not hold", u"vault"_s, u"classify.endpoint: \"x\" is not localhost"_s,
       {u"vault: classify.endpoint: \"x\" is not localhost"_s, std::nullopt}},
      {"anything else as it is", u"tags"_s, u"companies: not a list"_s, {u"tags: companies: not a list"_s, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(draftProblem(c.check, c.detail, draft), c.expected);
  }
  // Without a structure there is nothing to choose from, and it says so.
  const ConfigDocument bare(u"doctypes:\n  - name: a\n    category: b\n"_s, u"/v/vault.yaml"_s);
  EXPECT_EQ(draftProblem(u"vault"_s, u"doctypes.a: category \"b\" is not defined in structure"_s, bare).text,
            u"Line 3: The doctype \u201Ca\u201D files into \u201Cb\u201D, which is not one of this vault's "
            u"categories. Choose one of: none (this vault has no structure: block)."_s);
}

}  // namespace
}  // namespace tavro::app
