#include <gtest/gtest.h>

#include "fixture.hpp"

namespace tavro::ocr {
namespace {

using testing::FakeEnv;
using testing::WriteScript;

TEST(ParsePDFInfoPages, Lines) {
  struct Case {
    std::string out;
    int64_t want;
  };
  const Case cases[] = {
      {"Title: x\nPages:          7\nEncrypted: no\n", 7},
      {"pages:     12\n", 12},
      {"Page size: 612 x 792 pts\nPages: 3\n", 3},
      {"Pages: 0\n", 0},
      {"Pages: -2\n", 0},
      {"Pages: many\nPages: 4\n", 0},  // the first pages line decides
      {"Producer: a\n", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parsePDFInfoPages(c.out), c.want) << c.out;
}

TEST(PageCountFromFormFeeds, Counts) {
  EXPECT_EQ(pageCountFromFormFeeds("a\fb\fc\f"), 3);
  EXPECT_EQ(pageCountFromFormFeeds("no feeds"), 1);
  EXPECT_EQ(pageCountFromFormFeeds(" \n\f\f "), 0);
}

TEST(WrapExitErr, FirstLineOfStandardError) {
  Error run("exit status 1");
  EXPECT_EQ(wrapExitErr("pdftotext", run, " \n\n ").Message(), "pdftotext: exit status 1");
  Error e = wrapExitErr("pdftotext", run, "Syntax Error: bad xref\nmore\nlines\n");
  EXPECT_EQ(e.Message(), "pdftotext: exit status 1: Syntax Error: bad xref");
  EXPECT_TRUE(wrapExitErr("x", Error(ErrCanceled), "").Is(ErrCanceled));
  EXPECT_TRUE(wrapExitErr("x", Error(ErrCanceled), "why").Is(ErrCanceled));
}

TEST(TrimPartialTailRune, Cuts) {
  const std::string euro = "\xE2\x82\xAC";          // three bytes
  const std::string smile = "\xF0\x9F\x98\x80";     // four bytes
  EXPECT_EQ(trimPartialTailRune("ab" + euro.substr(0, 2)), "ab");
  EXPECT_EQ(trimPartialTailRune("ab" + smile), "ab" + smile);
  EXPECT_EQ(trimPartialTailRune("ab" + smile.substr(0, 3)), "ab");
  EXPECT_EQ(trimPartialTailRune("abc"), "abc");
  EXPECT_EQ(trimPartialTailRune(""), "");
  EXPECT_EQ(trimPartialTailRune("\x80\x80\x80"), "\x80\x80\x80");
}

TEST(TextSink, CapsOnACharacterBoundary) {
  textSink s(5);
  s.line("   ");
  s.line("ab");
  EXPECT_EQ(s.remaining(), 2);
  EXPECT_EQ(s.Write("c\xE2\x82\xAC" "d"), 5u);  // "c" fits, the euro sign does not
  EXPECT_TRUE(s.full());
  EXPECT_EQ(s.String(), "ab\nc");
  s.write("z");
  EXPECT_EQ(s.String(), "ab\nc");
  EXPECT_EQ(s.remaining(), 0);

  Context ctx = Context().WithCancel();
  textSink c(1 << 20, &ctx);
  ctx.Cancel();
  int calls = 0;
  while (!c.full()) ++calls;
  EXPECT_EQ(calls, 511);
  EXPECT_TRUE(c.err().error().Is(ErrCanceled));
}

TEST(HasUsableTextLayer, Thresholds) {
  // 130 letters and digits in 25 words, 12 of them of 3 or more characters
  // (12/25 = 0.48): usable on one page, not on two (65 per page).
  std::string text;
  for (int i = 0; i < 8; ++i) text += "abcdefghi ";
  for (int i = 0; i < 4; ++i) text += "abcdefgh ";
  for (int i = 0; i < 13; ++i) text += "12 ";
  EXPECT_TRUE(HasUsableTextLayer(text, 1));
  EXPECT_TRUE(HasUsableTextLayer(text, 0));   // 0 pages counts as 1
  EXPECT_FALSE(HasUsableTextLayer(text, 2));
  // pdftotext -layout pads columns with blanks; they are not characters of the layer.
  EXPECT_TRUE(HasUsableTextLayer(str::ReplaceAll(text, " ", std::string(12, ' ')), 1));

  std::string nineteen;
  for (int i = 0; i < 19; ++i) nineteen += "abcdefghijklmnop ";
  EXPECT_FALSE(HasUsableTextLayer(nineteen, 1));
  EXPECT_TRUE(HasUsableTextLayer(nineteen + "abcdefgh", 1));

  std::string shortWords;  // 40 words, 15 long: 0.375 < 0.4
  for (int i = 0; i < 15; ++i) shortWords += "abcdefghij ";
  for (int i = 0; i < 25; ++i) shortWords += "ab ";
  EXPECT_FALSE(HasUsableTextLayer(shortWords, 1));

  std::string symbols;  // enough characters, but letters below 35% of the words
  for (int i = 0; i < 30; ++i) symbols += "#%&*+=<>$ abcd ";
  EXPECT_FALSE(HasUsableTextLayer(symbols, 1));
  std::string digits;  // figures are content, but the words beside them are all short
  for (int i = 0; i < 30; ++i) digits += "12345678 ab ";
  EXPECT_FALSE(HasUsableTextLayer(digits, 1));
  EXPECT_FALSE(HasUsableTextLayer(" \n ", 1));
}

// Tables and contents pages are mostly figures and leaders; the letters
// there are, they hold in words.
TEST(HasUsableTextLayer, FiguresAndLeadersAreContent) {
  const std::string budget =
      "Table 4. Adjusted Baseline by Category (in billions of dollars)\n"
      "                                  2011       2012       2013       2014\n"
      "Defense ........................   699        709        700        673\n"
      "Non-defense ....................   600        610        565        546\n"
      "Subtotal, appropriated ......... 1,300      1,319      1,265      1,310\n"
      "Social Security ................   725        773        820        867\n"
      "Medicare .......................   480        478        528        564\n"
      "Net interest ...................   230        223        246        305\n"
      "Total outlays .................. 3,603      3,717      3,655      3,807\n";
  EXPECT_TRUE(HasUsableTextLayer(budget, 1));
  // Leader glyphs with no character behind them (a backspace before them),
  // and figures in money's dress.
  std::string unmapped = "\b";
  for (int i = 0; i < 6; ++i) unmapped += "\xEF\xBF\xBD";
  EXPECT_TRUE(HasUsableTextLayer(str::ReplaceAll(str::ReplaceAll(budget, "....", unmapped), ",", "."), 1));
  const std::string contents =
      "Contents\n"
      "1  Introduction . . . . . . . . . . . . . . . . . . . . . . 3\n"
      "2  Budget overview . . . . . . . . . . . . . . . . . . . . 7\n"
      "3  Receipts by source . . . . . . . . . . . . . . . . . . 12\n"
      "4  Outlays by function  . . . . . . . . . . . . . . . . . 19\n"
      "5  Federal borrowing and debt . . . . . . . . . . . . . . 27\n"
      "6  Summary tables ___________________________________ 34\n"
      "   Appendix A: historical budget data \u2026\u2026\u2026\u2026\u2026 41\n"
      "   Appendix B: glossary of budget terms \u2026\u2026\u2026\u2026\u2026 58\n";
  EXPECT_TRUE(HasUsableTextLayer(contents, 1));
  // A page of nothing but figures has no words to judge it by.
  std::string numbers;
  for (int i = 0; i < 40; ++i) numbers += "1,234.56 ";
  EXPECT_FALSE(HasUsableTextLayer(numbers, 1));
}

TEST(WeakTextLayer, Score) {
  // Letters of words that could be spelt so, less those of words that could not.
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {"Привет, мир", 9},
      {"MpusBer, mup", -7 + 3},   // a capital inside a word
      {"Hello World", 10},
      {"hELLO wORLD", -10},
      {"PDF, USD and GmbH", 3 + 3 + 3},  // a capital inside a short word is a name's
      {"Jnst a sHort capt1on", -4 - 5 + 4 + 1 + 2},
      {"xkcdq rhythm", -5 + 6},   // no vowel; y is one
      {"Straße", 6},
      {"Привeт", -6},             // a Latin e among Cyrillic letters
      {"a b c", 0},               // lone letters of an alphabet
      {"你好世界", 4},
      {"こんにちは世界", 7},
      {"使用PDF文件", 7},         // CJK runs into Latin without a space
      {"สวัสดี", 4},              // Thai vowel signs are marks, not letters
      {"2024-03-01 ... 17", 10},  // figures count
      // What OCR reads dot leaders as counts for nothing, however it is spelt.
      {"Total eee nee cece ecccceccsseeesscess 1,810", 5 + 4},
      {"Total ................. 1,310", 5 + 4},
      {"ee oo see ssssss", 0},
      {"Mississippi bookkeeper", 11 + 10},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(textScore(text), want) << text;
}

TEST(WeakTextLayer, ScriptsBeyondOCR) {
  const std::string russian = "Привет, мир";
  const std::string chinese = "Hello 你好世界";
  const std::string mostlyEnglish = "Hello World and several more English words Привет";
  struct Case {
    std::string text;
    std::vector<std::string> langs;
    bool beyond;
  };
  const std::vector<Case> cases = {
      {russian, {"en-US"}, true},
      {russian, {}, true},                 // no language: the helper reads English
      {russian, {"en-US", "ru-RU"}, false},
      {russian, {"rus"}, false},
      {russian, {"sr"}, false},
      {russian, {"sr-Latn"}, true},
      {russian, {"srp_latn"}, true},
      {russian, {"uzb_cyrl"}, false},
      {russian, {"xx-YY"}, false},         // an unknown language might read anything
      {chinese, {"en-US"}, true},          // 4 of 9 letters
      {chinese, {"zh-Hant"}, false},
      {chinese, {"ja-JP"}, false},
      {chinese, {"ko"}, false},
      {mostlyEnglish, {"en-US"}, false},   // 6 of 43 letters
      {"12345 ...", {"en-US"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(beyondOCRScripts(c.text, c.langs), c.beyond) << c.text << " / " << str::Join(c.langs, ",");
  }
}

class PlainTextTier : public ::testing::Test {
 protected:
  Extraction Read(const std::string& name, const std::string& bytes) {
    test::WriteFile(dir_.Sub(name), bytes);
    return PlainText().Extract(Context(), dir_.Sub(name));
  }
  test::TempDir dir_;
};

TEST_F(PlainTextTier, ReadsText) {
  auto r = Read("notes.md", "\xEF\xBB\xBF# Title\n\nbody\n");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Text, "\xEF\xBB\xBF# Title\n\nbody\n");  // byte-order mark kept, not trimmed
  EXPECT_EQ(r->Engine, "plaintext");
  EXPECT_EQ(r->Confidence, 1);
  EXPECT_EQ(r->Pages, 1);
}

TEST_F(PlainTextTier, LongFileKeepsItsFirstMebibyteOnACharacterBoundary) {
  // 3 MiB of "é" (two bytes) shifted by one byte, so the cut falls mid-character.
  std::string big = "a";
  while (big.size() < (3u << 20)) big += "\xC3\xA9";
  auto r = Read("big.txt", big);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Text.size(), (1u << 20) - 1);
  EXPECT_EQ(r->Text, big.substr(0, (1u << 20) - 1));
}

TEST_F(PlainTextTier, Refusals) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;
  };
  const Case cases[] = {
      {"utf16.txt", std::string("\xFF\xFEh\0i\0", 6),
       "plaintext: utf16.txt: no text extracted (the file is binary, despite its extension)"},
      {"latin1.txt", "caf\xE9 cr\xE8me", "plaintext: latin1.txt: no text extracted (not valid UTF-8)"},
      {"blank.text", "  \n\n\t\n", "plaintext: blank.text: no text extracted"},
  };
  for (const auto& c : cases) {
    auto r = Read(c.name, c.bytes);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().Message(), c.want);
    EXPECT_TRUE(r.error().Is(ErrNoText)) << c.name;
  }
  auto missing = PlainText().Extract(Context(), dir_.Sub("gone.txt"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(),
            "plaintext: open " + dir_.Sub("gone.txt") + ": no such file or directory");
  EXPECT_FALSE(missing.error().Is(ErrNoText));
}

TEST_F(PlainTextTier, FifoIsRefusedWithoutHanging) {
  ASSERT_EQ(::mkfifo(dir_.Sub("pipe.txt").c_str(), 0644), 0);
  auto r = PlainText().Extract(Context(), dir_.Sub("pipe.txt"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "plaintext: pipe.txt: read " + dir_.Sub("pipe.txt") + ": not a regular file");
}

}  // namespace
}  // namespace tavro::ocr
