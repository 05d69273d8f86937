// A failed check of a draft in a person's words, read from the fields of
// tavro's answer: a doctype's wrong category with the vault's categories to
// choose from, a pattern tavro cannot use with what is wrong with it, each on
// the draft line it stands on; and tavro's own words, with its line, for
// anything else.
#include <gtest/gtest.h>

#include "app/configfile/qstring_print.hpp"
#include "core/configedit/draft_problem.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;

// Checks how draftProblem() turns a failed check into a sentence and a line for the editor. One
// sample draft is parsed into a ConfigDocument, and a table pairs the fields of an answer with the
// exact text and line expected back. The rows cover wrong and missing categories, unusable
// patterns and keywords, and the cases that fall back to tavro's own words. Lines are counted two
// ways: the answer and the sentence count from 1, the returned line from 0. The numbers beside the
// draft count from 0, so adding or removing a draft line shifts the expectations of every row
// below it.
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

// Builds an answer as the checker would give it, with `line` counted from 1. Value and reason
// default to nothing because not every code carries them: a missing category has no value to
// quote, and only the bad_expression rows give a reason.
ConfigProblem problem(const QString& code, const QString& key, std::optional<qint64> line,
                      std::optional<QString> value = std::nullopt, std::optional<QString> reason = std::nullopt) {
  return {.code = code, .key = key, .line = line, .value = value, .reason = reason, .file = std::nullopt};
}

// Every row shares one draft and one fallback sentence, so a row that yields a different sentence
// must have built it from the fields and the draft. Smaller drafts after the table cover what the
// shared one cannot: a vault without a structure, and entries whose name is not on the dash line.
TEST(DraftProblem, ADoctypesMistakeIsSaidInAPersonsWordsOnItsLine) {
  const ConfigDocument draft(kDraft, u"/v/vault.yaml"_s);
  // The categories are the keys directly under structure, in file order. The draft puts a comment
  // between them and writes the second as an inline {path: ...} mapping, so neither may hide a
  // category or add one.
  EXPECT_EQ(draftCategories(draft), (QStringList{u"personal"_s, u"financial"_s}));
  // tavro's sentence is only ever shown as it stands: the mistake is read
  // from the fields, so the same words stand in every row.
  const QString words = u"doctypes.warranty-card: category \"persnal\" is not defined in structure"_s;
  const struct {
    const char* what;
    // Empty only in the last row, where the checker sent no fields. The sentence then comes back
    // unchanged and without a line, even though its words mention a doctype that the draft does
    // hold.
    std::optional<ConfigProblem> problem;
    DraftProblem expected;
  } cases[] = {
      {"a category the structure lacks", problem(u"undefined_category"_s, u"doctypes[0].category"_s, 9, u"persnal"_s),
       {u"Line 9: The doctype \u201Cwarranty-card\u201D files into \u201Cpersnal\u201D, which is not one of this "
        u"vault's categories. Choose one of: personal, financial."_s,
        8}},
      {"no category at all", problem(u"missing_value"_s, u"doctypes[2].category"_s, 21),
       {u"Line 21: The doctype \u201Cbare\u201D says no category to file into. Choose one of: personal, "
        u"financial."_s,
        20}},
      {"brackets that do not pair",
       problem(u"bad_expression"_s, u"doctypes[0].extract.amount"_s, 16, u"(?i)total due[: (([0-9.,]+)"_s,
               u"unexpected_paren"_s),
       {u"Line 16: The pattern for \u201Camount\u201D in the doctype \u201Cwarranty-card\u201D cannot be used: its "
        u"brackets do not pair up: a ) has no ( before it to close."_s,
        15}},
      {"no capture group, a quoted name, a key named like another",
       problem(u"bad_expression"_s, u"doctypes[1].extract.amount"_s, 20, u"total [0-9]+"_s, u"no_capture_group"_s),
       {u"Line 20: The pattern for \u201Camount\u201D in the doctype \u201Creceipt\u201D cannot be used: it has no "
        u"part in round brackets, so there is nothing to take from a document; put ( ) around the value it "
        u"should read, as in total: ([0-9.,]+)."_s,
        19}},
      {"a match pattern", problem(u"bad_expression"_s, u"doctypes[0].match.patterns[0]"_s, 14, u"total (due"_s,
                                  u"missing_paren"_s),
       {u"Line 14: The match pattern \u201Ctotal (due\u201D of the doctype \u201Cwarranty-card\u201D cannot be "
        u"used: a ( is never closed by )."_s,
        13}},
      {"a keyword", problem(u"bad_expression"_s, u"doctypes[0].match.keywords[0]"_s, 12, u"warranty card"_s,
                            u"bad_utf8"_s),
       {u"Line 12: The keyword \u201Cwarranty card\u201D of the doctype \u201Cwarranty-card\u201D cannot be used: "
        u"it holds bytes that are not text."_s,
        11}},
      {"a reason not known yet", problem(u"bad_expression"_s, u"doctypes[0].extract.amount"_s, 16, u"x"_s,
                                         u"something_new"_s),
       {u"Line 16: The pattern for \u201Camount\u201D in the doctype \u201Cwarranty-card\u201D cannot be used: it "
        u"is not written in a form patterns take."_s,
        15}},
      {"a doctype the draft does not hold", problem(u"undefined_category"_s, u"doctypes[7].category"_s, std::nullopt,
                                                    u"x"_s),
       {words, std::nullopt}},
      {"a slip with the line it names", problem(u"duplicate_key"_s, u"doctypes[0].category"_s, 12),
       {u"Line 12: "_s + words, 11}},
      {"a line past the draft is no line", problem(u"syntax"_s, u""_s, 99), {words, std::nullopt}},
      {"a setting on its line", problem(u"invalid_value"_s, u"ocr.ollama.enabled"_s, 24, u"yes"_s),
       {u"Line 24: "_s + words, 23}},
      // Words alone tell nothing: no line is guessed from them.
      {"no fields", std::nullopt, {words, std::nullopt}},
  };
  for (const auto& c : cases) {
    // The rows share one expectation, so without this trace a failure would not say which row it
    // came from.
    SCOPED_TRACE(c.what);
    // Compares text and line together, so a right sentence on the wrong line still fails.
    EXPECT_EQ(draftProblem(words, c.problem, draft), c.expected);
  }
  // Without a structure there is nothing to choose from, and it says so.
  const ConfigDocument bare(u"doctypes:\n  - name: a\n    category: b\n"_s, u"/v/vault.yaml"_s);
  // Only the text is compared here. The list of choices is replaced by a phrase naming the absent
  // block, so the sentence does not end in an empty list.
  EXPECT_EQ(draftProblem(words, problem(u"undefined_category"_s, u"doctypes[0].category"_s, 3, u"b"_s), bare).text,
            u"Line 3: The doctype \u201Ca\u201D files into \u201Cb\u201D, which is not one of this vault's "
            u"categories. Choose one of: none (this vault has no structure: block)."_s);
  // An entry's name is its own key, never a key of the same name nested in
  // it, and an entry may begin with a lone dash.
  const ConfigDocument nested(
      u"doctypes:\n  - category: x\n    extract:\n      name: '(n)'\n    name: deed\n  -\n    name: lease\n"
      u"    category: y\n"_s,
      u"/v/vault.yaml"_s);
  // The first entry starts with its category, and a `name` key inside extract comes before the
  // entry's own name. Taking the first `name` found would give "(n)" as the doctype; the right
  // answer, "deed", is the one indented level with category.
  EXPECT_EQ(draftProblem(words, problem(u"undefined_category"_s, u"doctypes[0].category"_s, 2, u"x"_s), nested).text,
            u"Line 2: The doctype \u201Cdeed\u201D files into \u201Cx\u201D, which is not one of this vault's "
            u"categories. Choose one of: none (this vault has no structure: block)."_s);
  EXPECT_EQ(draftProblem(words, problem(u"undefined_category"_s, u"doctypes[1].category"_s, 8, u"y"_s), nested).text,
            u"Line 8: The doctype \u201Clease\u201D files into \u201Cy\u201D, which is not one of this vault's "
            u"categories. Choose one of: none (this vault has no structure: block)."_s);
}

}  // namespace
}  // namespace tavro::app
