/*
 * Pins down exact results for the text helpers: decoding and cutting UTF-8, character classes,
 * case, trimming, splitting, slugs, quoting and numbers as text. Tables pair an input with the
 * result it must give, and a loop runs the helper over them. Some helpers are checked against each
 * other: FromRunes supplies what ValidUTF8 and ToValidUTF8 must say, and ShellWords must read back
 * what ShellQuote wrote. Inputs may hold bytes that are not UTF-8, and a lone \xff recurs to fix
 * whether a helper replaces, keeps, escapes or breaks at it.
 */
#include "base/strings.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tavro::str {
namespace {

// Replacements are counted by byte, not by broken sequence: in \xe2\x82z the two bytes that lead
// nowhere give two U+FFFD, and z is then read as itself.
TEST(UTF8, EachInvalidByteIsOneReplacement) {
  struct Case {
    std::string in;
    std::u32string want;
  };
  const Case cases[] = {
      {"", U""},
      {"aé€😀", U"aé€😀"},
      {"\xff", U"\uFFFD"},
      {"a\xe2\x82", U"a\uFFFD\uFFFD"},            // truncated three-byte sequence
      {"\xe2\x82z", U"\uFFFD\uFFFDz"},            // interrupted sequence
      {"\xc0\xaf", U"\uFFFD\uFFFD"},              // overlong '/'
      {"\xe0\x80\xaf", U"\uFFFD\uFFFD\uFFFD"},    // overlong, three bytes
      {"\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD"},    // surrogate
      {"\xf4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\x80\xbf", U"\uFFFD\uFFFD"},              // stray continuation bytes
      {"\xef\xbf\xbd", U"\uFFFD"},                // a real U+FFFD is one rune
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Runes(c.in), c.want) << Quote(c.in);
    EXPECT_EQ(RuneCount(c.in), c.want.size()) << Quote(c.in);
    // An input is valid exactly when encoding its expected runes gives the same bytes back. EF BF
    // BD does, so a real U+FFFD is valid, while \xff comes back as three bytes and is not.
    EXPECT_EQ(ValidUTF8(c.in), FromRunes(c.want) == c.in) << Quote(c.in);
    EXPECT_EQ(ToValidUTF8(c.in), FromRunes(c.want)) << Quote(c.in);
  }
}

TEST(UTF8, AppendRuneReplacesInvalidCodePoints) {
  std::string out;
  // A surrogate and the first value past the Unicode range are each written as U+FFFD; 0x10FFFF,
  // the last code point, is kept as four bytes.
  AppendRune(out, 0xD800);
  AppendRune(out, 0x110000);
  AppendRune(out, 0x10FFFF);
  EXPECT_EQ(out, "\xef\xbf\xbd\xef\xbf\xbd\xf4\x8f\xbf\xbf");
}

TEST(UTF8, CutNeverSplitsACharacter) {
  struct Case {
    std::string in;
    size_t max;
    std::string want;
  };
  // The limit counts bytes. In "héllo" the é fills bytes 1 and 2, so a limit of 2 would split it
  // and the cut falls back to "h", while 3 lets it in.
  const Case cases[] = {
      {"héllo", 1, "h"},  {"héllo", 2, "h"},      {"héllo", 3, "hé"},    {"héllo", 99, "héllo"},
      {"a😀", 4, "a"},    {"a😀", 5, "a😀"},       {"€", 0, ""},          {"ab€", 4, "ab"},
      // A stray byte is a character of its own; an invalid lead is not backed over.
      {"\x80\x80\x80", 2, "\x80\x80"},
      {"a\xe2\x82z", 2, "a\xe2"},
  };
  for (const auto& c : cases) EXPECT_EQ(CutUTF8(c.in, c.max), c.want) << Quote(c.in) << " " << c.max;

  const std::string mixed = "aé€😀b€é😀";
  for (size_t n = 0; n <= mixed.size(); ++n) {
    std::string_view cut = CutUTF8(mixed, n);
    EXPECT_TRUE(ValidUTF8(cut)) << n;
    EXPECT_LE(cut.size(), n);
    // A character has at most four bytes, so stepping back to its start gives up at most three. A
    // cut shorter than that has dropped a whole character that would have fitted.
    EXPECT_GT(cut.size() + 4, n);
    EXPECT_TRUE(mixed.starts_with(cut));
  }
}

TEST(UTF8, ExcerptIsShortAndMarkedWhenCut) {
  EXPECT_EQ(Excerpt("short"), "short");
  EXPECT_EQ(Excerpt(std::string(kExcerptBytes, 'a')), std::string(kExcerptBytes, 'a'));
  // The limit applies to the text kept, not to the result: the mark comes on top, so a cut excerpt
  // may be longer than kExcerptBytes by the three bytes of "…".
  EXPECT_EQ(Excerpt(std::string(kExcerptBytes + 1, 'a')), std::string(kExcerptBytes, 'a') + "…");
  // Two bytes would end inside é, so the cut falls back to "h" before the mark is added.
  EXPECT_EQ(Excerpt("héllo", 2), "h…");
  EXPECT_EQ(Excerpt(std::string(40 << 20, 'x')).size(), kExcerptBytes + std::string("…").size());
}

TEST(Classes, UnicodeCategories) {
  EXPECT_TRUE(IsLetter(U'é'));
  EXPECT_TRUE(IsLetter(U'ж'));
  // U+00AA is in category Lo, so a letter test that knew only the upper and lower case categories
  // would miss it.
  EXPECT_TRUE(IsLetter(U'ª'));
  EXPECT_FALSE(IsLetter(U'5'));
  EXPECT_FALSE(IsLetter(U'_'));
  EXPECT_TRUE(IsDigit(U'7'));
  EXPECT_TRUE(IsDigit(U'٣'));   // Arabic-Indic three (Nd)
  EXPECT_FALSE(IsDigit(U'½'));  // No, not Nd
  EXPECT_FALSE(IsDigit(U'²'));
  for (char32_t r : {U' ', U'\t', U'\n', U'\v', U'\f', U'\r', U'\u0085', U'\u00A0', U'\u2028', U'\u3000'}) {
    EXPECT_TRUE(IsSpace(r)) << static_cast<uint32_t>(r);
  }
  EXPECT_FALSE(IsSpace(U'\u200B'));  // zero width space is not white space
  EXPECT_FALSE(IsSpace(U'x'));
  EXPECT_TRUE(IsUpper(U'É'));
  EXPECT_FALSE(IsUpper(U'é'));
  EXPECT_FALSE(IsUpper(U'ǅ'));  // title case
}

TEST(Classes, IsPrint) {
  for (char32_t r : {U' ', U'a', U'~', U'é', U'€', U'\u0301', U'😀', U'\uFFFD', U'½'}) {
    EXPECT_TRUE(IsPrint(r)) << static_cast<uint32_t>(r);
  }
  // Of the spaces in these two lists only U+0020 prints. Also refused are controls, the soft
  // hyphen, a private use character, an unassigned code point and a value past U+10FFFF. Quote
  // escapes the same kinds.
  for (char32_t r : {U'\0', U'\n', U'\x7f', U'\u0085', U'\u00A0', U'\u00AD', U'\u2028', U'\u3000', U'\uE000',
                     U'\U000E0001', static_cast<char32_t>(0x378), static_cast<char32_t>(0x110000)}) {
    EXPECT_FALSE(IsPrint(r)) << static_cast<uint32_t>(r);
  }
}

TEST(Case, PerCodePoint) {
  EXPECT_EQ(ToLower("ÀÉÎ Ünïcode ABC"), "àéî ünïcode abc");
  EXPECT_EQ(ToUpper("àéî straße"), "ÀÉÎ STRAßE");  // no one-to-many mapping
  EXPECT_EQ(ToLower("İ"), "i");                    // simple mapping, no combining dot
  EXPECT_EQ(ToLower("\u212A"), "k");               // Kelvin sign
  // The literals are split because B and b are hex digits and would otherwise be read as part of
  // the escape before them. The invalid byte comes out as U+FFFD, not as it was.
  EXPECT_EQ(ToLower("A\xff" "B"), "a\xef\xbf\xbd" "b");
  // This letter has three forms, one code point each, so title case and upper case differ and
  // neither can stand in for the other.
  EXPECT_EQ(ToTitleRune(U'ǆ'), U'ǅ');
  EXPECT_EQ(ToUpperRune(U'ǆ'), U'Ǆ');
  EXPECT_TRUE(EqualFold("Crème BRÛLÉE", "crème brûlée"));
  EXPECT_TRUE(EqualFold("\u212A", "k"));
  // Folding turns one code point into one, so ß never becomes "ss" and the two words cannot meet.
  EXPECT_FALSE(EqualFold("straße", "STRASSE"));
  EXPECT_FALSE(EqualFold("a", "b"));
  // Each Σ becomes σ wherever it stands; the final form ς is not used, so equal words fold alike
  // whatever their position.
  EXPECT_EQ(FoldCase("ΣΑΣ"), "σασ");
  // Only A to Z change; the bytes of À are left alone.
  EXPECT_EQ(AsciiLower("ÀB-c"), "Àb-c");
}

TEST(Trim, UnicodeSpaceAndCutsets) {
  EXPECT_EQ(TrimSpace(" \t\u00A0 a b \u3000\n"), "a b");
  EXPECT_EQ(TrimSpace("\u200Bx"), "\u200Bx");
  EXPECT_EQ(TrimSpace("x\xff "), "x\xff");  // an invalid byte is not space
  EXPECT_EQ(TrimSpace("  "), "");
  // The second argument is a set of characters, not a prefix: "-" and "_" go in any order from
  // both ends, and the "-" between a and b stays.
  EXPECT_EQ(Trim("--_a-b_--", "-_"), "a-b");
  EXPECT_EQ(TrimLeft("--a-", "-"), "a-");
  EXPECT_EQ(TrimRight("a…€…", "…"), "a…€");
  EXPECT_EQ(TrimRight("a\xe2\x80", "…"), "a\xe2\x80");  // the bytes of a cut "…" are not "…"
  EXPECT_EQ(Trim("", "x"), "");
}

TEST(SplitJoin, Table) {
  using V = std::vector<std::string>;
  // An empty text still has one part, the empty one, whereas Fields finds nothing in a text of
  // spaces alone.
  EXPECT_EQ(Split("", ","), V{""});
  EXPECT_EQ(Split("a,b,,c", ","), (V{"a", "b", "", "c"}));
  EXPECT_EQ(Split(",a,", ","), (V{"", "a", ""}));
  EXPECT_EQ(Split("a::b", "::"), (V{"a", "b"}));
  // An empty separator splits between characters, so é stays whole, and an invalid byte is a part
  // of its own, kept as it is.
  EXPECT_EQ(Split("aé\xff", ""), (V{"a", "é", "\xff"}));
  EXPECT_EQ(Fields("  a \t b\u00A0c\n"), (V{"a", "b", "c"}));
  EXPECT_EQ(Fields(" \u3000 "), V{});
  EXPECT_EQ(Join({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(Join({}, ","), "");
  EXPECT_EQ(ReplaceAll("a-b-c", "-", "+="), "a+=b+=c");
  // The scan goes from left to right without overlap: "aa" at the start becomes "b" and the last
  // "a" is left over.
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
  // An empty pattern matches before each character and at the end, but not between the two bytes
  // of é.
  EXPECT_EQ(ReplaceAll("é", "", "-"), "-é-");
  EXPECT_TRUE(HasPrefix("abc", "ab"));
  EXPECT_FALSE(HasSuffix("abc", "ab"));
  EXPECT_TRUE(Contains("abc", "b"));
}

// Letters outside ASCII are written as ICU's transliterator writes them,
// never dropped: a name keeps its letters.
TEST(Slug, Table) {
  // A run of characters with no ASCII letter or digit becomes one hyphen, and none is left at
  // either end. In "  Bank Statement (2026)!" the " (" between the words gives one hyphen, the
  // leading spaces and the final ")!" give none.
  const std::pair<std::string, std::string> cases[] = {
      {"Jonah Vesk", "jonah-vesk"},
      {"  Bank Statement (2026)!", "bank-statement-2026"},
      {"Café Crème", "cafe-creme"},
      {"Wyciąg z rachunku", "wyciag-z-rachunku"},
      {"Rachunek za prąd", "rachunek-za-prad"},
      {"Nómina", "nomina"},
      {"Paweł Śliwiński", "pawel-sliwinski"},
      {"Łódź", "lodz"},
      {"Straße", "strasse"},
      {"Ærø Œuvre", "aero-oeuvre"},
      {"Niccolò Fabbrì", "niccolo-fabbri"},
      {"Café (decomposed)", "cafe-decomposed"},
      {"Иван Петров", "ivan-petrov"},
      {"Ωμέγα", "omega"},
      {"北京 2024", "2024"},  // no ASCII form: a break, as before
      {"---", ""},
      {"A--B", "a-b"},
      {"", ""},
      {"Tax Return", "tax-return"},
      {"W-2", "w-2"},
      {"\u212Aelvin", "kelvin"},  // lower-cased to ASCII first, then kept
      {"a\xff" "b", "a-b"},
      {"Ann-Marie", "ann-marie"},
      {"Ann Marie", "ann-marie"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Slug(in), want) << Quote(in);
  // The form an earlier tavro wrote, which lint recognises.
  EXPECT_EQ(LetterDroppingSlug("Café Crème"), "caf-cr-me");
  // Here ą is not turned into a but breaks the word, so "Wyciąg" gives "wyci-g" where Slug gives
  // "wyciag".
  EXPECT_EQ(LetterDroppingSlug("Wyciąg z rachunku"), "wyci-g-z-rachunku");
  // The Kelvin sign lower-cases to a plain k before letters outside ASCII are dropped, so both
  // kinds of slug agree on it.
  EXPECT_EQ(LetterDroppingSlug("\u212Aelvin A--B"), "kelvin-a-b");
}

// A query and what it is matched against meet under one reading: lower case,
// letters in ASCII, everything else kept.
TEST(AsciiFold, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"Łódź", "lodz"},
      {"WYCIĄG Z RACHUNKU", "wyciag z rachunku"},
      {"Café_Crème (Paris)", "cafe_creme (paris)"},
      {"Cafe\u0301", "cafe"},
      {"Ärger/Öl", "arger/ol"},
      {"北京", "北京"},
      {"a\xff" "b", "a\uFFFD" "b"},
      {"", ""},
  };
  // Slug breaks at 北京 and at an invalid byte; this keeps the first as written and puts U+FFFD for
  // the second.
  for (const auto& [in, want] : cases) EXPECT_EQ(AsciiFold(in), want) << Quote(in);
}

TEST(Quote, GoSyntax) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"hello", R"("hello")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\0\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      {"\xff" "a\xc3", R"("\xffa\xc3")"},
      {"é€😀", "\"é€😀\""},
      {"\u00A0\u00AD\u2028", R"("\u00a0\u00ad\u2028")"},
      {"\uE000", R"("\ue000")"},
      {"\U000E0001\U0010FFFD", R"("\U000e0001\U0010fffd")"},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
      {"it's", R"("it's")"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Quote(in), want);
}

TEST(FormatFloat, ShortestLikePercentV) {
  const double inf = std::numeric_limits<double>::infinity();
  // The exponent form begins below a decimal exponent of -4 and from 6 upwards: 999999 has
  // exponent 5 and stays plain, 1e6 does not; 0.0001 stays plain, 1e-5 does not. The digits are
  // the fewest that read back as the same double, hence the long form of 0.1 + 0.2.
  const std::pair<double, std::string> cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {0.5, "0.5"},
      {1.5, "1.5"},
      {-2.5, "-2.5"},
      {100, "100"},
      {123456, "123456"},
      {999999, "999999"},
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {1e-5, "1e-05"},
      {0.0001, "0.0001"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.95, "0.95"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {inf, "+Inf"},
      {-inf, "-Inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(FormatFloat(in), want) << want;
  EXPECT_EQ(FormatFloatShortest(1e20, 'f'), "100000000000000000000");
  // Seventeen digits are enough to tell this double from its neighbours; the four places after
  // them are filled with zeros, not with the digits of the stored value.
  EXPECT_EQ(FormatFloatShortest(123456789012345678901.0, 'f'), "123456789012345680000");
  EXPECT_EQ(FormatFloatShortest(0.00012, 'f'), "0.00012");
  EXPECT_EQ(FormatFloatShortest(1500000, 'e'), "1.5e+06");
  // The exponent has at least two digits and a sign, for zero too.
  EXPECT_EQ(FormatFloatShortest(0, 'e'), "0e+00");
}

TEST(Fixed2, TwoDecimals) {
  // 0.125 and 0.375 are held exactly in binary, so both are true ties and the even digit wins:
  // down to 0.12 for one, up to 0.38 for the other.
  const std::pair<double, std::string> cases[] = {
      {0, "0.00"},           {0.5, "0.50"},       {0.125, "0.12"},  // exact tie: to even
      {0.375, "0.38"},       {1.005, "1.00"},     {2.675, "2.67"},  // below the tie in binary
      {-1.5, "-1.50"},       {1234.5678, "1234.57"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Fixed2(in), want) << want;
}

TEST(EscapeControls, OnlyWhatCouldSteerATerminal) {
  // Newline and tab pass, so text keeps its layout; ESC, \r and \b, which start a sequence or move
  // the cursor, are spelled out. U+009B acts as ESC [ on some terminals, so it is escaped as a
  // character, and the bare byte 9b as a byte. Unlike Quote, this lets U+00A0 and U+2028 through.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"line one\n\tindented, caf\u00e9 \u2014 ok\n", "line one\n\tindented, caf\u00e9 \u2014 ok\n"},
      {"evil\x1b]0;title\a.pdf", R"(evil\x1b]0;title\a.pdf)"},
      {"over\rwrite\b", R"(over\rwrite\b)"},
      {std::string("nul\0del\x7f", 8), R"(nul\x00del\x7f)"},
      {"c1 \u009b2J", R"(c1 \u009b2J)"},
      {"stray \x9b\xff", R"(stray \x9b\xff)"},
      {"\u00a0\u2028 kept", "\u00a0\u2028 kept"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(EscapeControls(in), want) << Quote(in);
}

TEST(ShellQuote, Table) {
  // Nothing can be escaped inside single quotes, so for "it's" the quotes are closed, \' is
  // written and they are opened again. An empty word needs '' or it would vanish from the command
  // line.
  const std::pair<std::string, std::string> cases[] = {
      {"", "''"},
      {"Financial/Jonah/FY2026/x.pdf", "Financial/Jonah/FY2026/x.pdf"},
      {"a=b,c:d@e%f+g_h-i", "a=b,c:d@e%f+g_h-i"},
      {"-x", "-x"},
      {"a b", "'a b'"},
      {"it's", "'it'\\''s'"},
      {"$HOME", "'$HOME'"},
      {"a;rm -rf ~", "'a;rm -rf ~'"},
      {"Café", "'Café'"},
      {"a\nb", "'a\nb'"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ShellQuote(in), want);
}

// Words read as a shell reads them, nothing expanded; what ShellQuote wrote
// reads back as the word it quoted.
TEST(ShellWords, Table) {
  using Words = std::optional<std::vector<std::string>>;
  // Wrapping the list keeps "no words", an empty list, apart from "not readable", which is
  // nullopt.
  const auto W = [](std::vector<std::string> w) { return Words(std::move(w)); };
  // Inside double quotes a backslash escapes a quote or another backslash; before d it stays as
  // text. Quoted and bare pieces that touch form one word, and '' alone is a word, an empty one.
  // An open quote or a backslash at the end makes the whole text unreadable.
  const std::pair<std::string, Words> cases[] = {
      {"", W({})},
      {" \t\n", W({})},
      {"/in /scans", W({"/in", "/scans"})},
      {"  /in\t/scans\n", W({"/in", "/scans"})},
      {"'/home/me/Acme inbox' /in", W({"/home/me/Acme inbox", "/in"})},
      {"\"it's here\" a\\ b", W({"it's here", "a b"})},
      {"\"a\\\"b\\\\c\\d$HOME\"", W({"a\"b\\c\\d$HOME"})},
      {"pre'fix'ed''", W({"prefixed"})},
      {"''", W({""})},
      {"'open", std::nullopt},
      {"\"open", std::nullopt},
      {"ends\\", std::nullopt},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ShellWords(in), want) << Quote(in);
  for (const std::string word : {"a b", "it's", "$HOME", "a\nb", "Café", "tab\there"}) {
    // The word is quoted twice on one line, so a quote that did not close properly in the first
    // copy would spoil the second as well.
    EXPECT_EQ(ShellWords(ShellQuote(word) + " " + ShellQuote(word)), W({word, word})) << Quote(word);
  }
}

}  // namespace
}  // namespace tavro::str

namespace tavro::str {
namespace {

TEST(ParseInt, DecimalWithSignWithin64Bits) {
  // The whole text must be a number: 1e3 is refused, not read as 1, and leading zeros do not mean
  // octal. INT64_MIN must parse although its magnitude does not fit in int64_t, so it cannot be
  // read as a positive int64_t and then negated.
  struct Case {
    const char* in;
    std::optional<int64_t> want;
  } cases[] = {
      {"0", 0},
      {"2026", 2026},
      {"+7", 7},
      {"-12", -12},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {" 1", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInt(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace tavro::str
