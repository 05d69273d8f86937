// The vault.yaml text model: line endings, blocks, top-level scalars, quoting.
#include "core/configfile/config_document.hpp"

#include <gtest/gtest.h>

#include "document_fixture.hpp"
#include "qstring_print.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;

// One input and what a function makes of it.
struct Mapping {
  // Input on the left, expected output on the right. The quoting tests each fill one table of
  // these and hand it to expectEach.
  QString from;
  QString to;
};

// N is deduced from the array, so a table can grow with no count to update. f is a plain function
// pointer, so it takes a static member such as ConfigDocument::unquote but not a member that needs
// a document.
template <std::size_t N>
void expectEach(const Mapping (&cases)[N], QString (*f)(QStringView)) {
  for (const Mapping& c : cases) {
    // The check below sits on one source line for all rows, so the trace is what tells which input
    // failed.
    SCOPED_TRACE(c.from.toStdString());
    EXPECT_EQ(f(c.from), c.to);
  }
}

// input is what the file holds, text the form the model edits, and fileText what would be written.
// input and fileText differ only where the input mixes its breaks.
struct EndingCase {
  QString input;
  LineEnding ending;
  QString text;
  QString fileText;
};

// The mixed row holds one CRLF, one LF and one CR, so no majority could pick the crlf it expects.
// Text without any break falls back to lf.
TEST(LineEndings, DetectedNormalisedAndWrittenBack) {
  const EndingCase cases[] = {
      {u"a: 1\nb: 2\n"_s, LineEnding::lf, u"a: 1\nb: 2\n"_s, u"a: 1\nb: 2\n"_s},
      {u"a: 1\r\nb: 2\r\n"_s, LineEnding::crlf, u"a: 1\nb: 2\n"_s, u"a: 1\r\nb: 2\r\n"_s},
      // Mixed breaks all come back as the detected one.
      {u"a: 1\r\nb: 2\nc: 3\rd: 4"_s, LineEnding::crlf, u"a: 1\nb: 2\nc: 3\nd: 4"_s,
       u"a: 1\r\nb: 2\r\nc: 3\r\nd: 4"_s},
      {u"a: 1\rb: 2\r"_s, LineEnding::cr, u"a: 1\nb: 2\n"_s, u"a: 1\rb: 2\r"_s},
      {u""_s, LineEnding::lf, u""_s, u""_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.toStdString());
    const ConfigDocument d = doc(c.input);
    EXPECT_EQ(d.lineEnding(), c.ending);
    EXPECT_EQ(d.text(), c.text);
    EXPECT_FALSE(d.text().contains(u'\r'));
    EXPECT_EQ(d.fileText(), c.fileText);
    EXPECT_EQ(d.path(), u"/vaults/home/vault.yaml"_s);
  }
}

// The raw value is the break itself, not a name for it. Only the three exact strings map back: a
// reversed pair or an empty string gives nullopt, unlike an empty document, which reads as lf.
TEST(LineEndings, RawValues) {
  EXPECT_EQ(lineEndingFromRawValue(u"\n"), LineEnding::lf);
  EXPECT_EQ(lineEndingFromRawValue(u"\r\n"), LineEnding::crlf);
  EXPECT_EQ(lineEndingFromRawValue(u"\r"), LineEnding::cr);
  EXPECT_EQ(lineEndingFromRawValue(u"\n\r"), std::nullopt);
  EXPECT_EQ(lineEndingFromRawValue(u""), std::nullopt);
  EXPECT_EQ(rawValue(LineEnding::crlf), u"\r\n"_s);
}

// Edits work on LF text and fileText puts the file's own break back. "a: 1\r\n" is held as "a:
// 1\n", grows to "a: 1\n\nb:\n  - x\n", and each of its four breaks is written as CRLF. Text that
// lacks a final break still lacks one afterwards.
TEST(LineEndings, EditsKeepTheFinalBreakOrItsAbsence) {
  EXPECT_EQ(doc(u"a: 1"_s).appendingBlock(u"b", {u"  - x"_s}).text(), u"a: 1\n\nb:\n  - x"_s);
  EXPECT_EQ(doc(u"a: 1\r\n"_s).appendingBlock(u"b", {u"  - x"_s}).fileText(),
            u"a: 1\r\n\r\nb:\r\n  - x\r\n"_s);
  // An edit returns a new document in an optional, which is dereferenced unchecked because the key
  // is known to be there. The copy has to carry the CR ending and the path along, or a later save
  // would lose them.
  const ConfigDocument cr = *doc(u"name: A\rb: 2"_s).settingScalar(u"name", u"B");
  EXPECT_EQ(cr.fileText(), u"name: B\rb: 2"_s);
  EXPECT_EQ(cr.path(), u"/vaults/home/vault.yaml"_s);
}

// If the mark stayed in the text, the first line would begin with it instead of with the key, and
// the lookup of "name" would miss. An edit has to carry the flag on as well, so that the mark
// returns in fileText.
TEST(LineEndings, ByteOrderMarkIsKeptAsideAndWrittenBack) {
  const QString input = u"\uFEFFname: Home\r\nversion: 1\r\n"_s;
  const ConfigDocument d = doc(input);
  EXPECT_TRUE(d.hasByteOrderMark());
  EXPECT_EQ(d.text(), u"name: Home\nversion: 1\n"_s);
  EXPECT_EQ(d.fileText(), input);
  EXPECT_EQ(d.scalar(u"name"), u"Home"_s);
  const ConfigDocument edited = *d.settingScalar(u"name", u"Work");
  EXPECT_EQ(edited.fileText(), u"\uFEFFname: Work\r\nversion: 1\r\n"_s);
  EXPECT_FALSE(doc(u"name: Home\n"_s).hasByteOrderMark());
}

// A final break ends the last line and does not open another, so "a\nb" and "a\nb\n" give the same
// two lines, while the second break in "a\n\n" does add an empty one. Empty text has no lines at
// all.
TEST(Lines, SplitAndTextLines) {
  EXPECT_EQ(doc(u""_s).lines(), QStringList{});
  // The extra parentheses stop the preprocessor from splitting the braced list at its comma into
  // further macro arguments.
  EXPECT_EQ(doc(u"a\nb"_s).lines(), (QStringList{u"a"_s, u"b"_s}));
  EXPECT_EQ(doc(u"a\nb\n"_s).lines(), (QStringList{u"a"_s, u"b"_s}));
  EXPECT_EQ(doc(u"a\n\n"_s).lines(), (QStringList{u"a"_s, u""_s}));
  // Unlike lines(), textLines drops blank lines at the end, including one made of a space and a
  // tab. Indentation stays as given, so the result can serve as a block body.
  EXPECT_EQ(ConfigDocument::textLines(u"  - a\n    b\n \t\n\n"), (QStringList{u"  - a"_s, u"    b"_s}));
  EXPECT_EQ(ConfigDocument::textLines(u" \n"), QStringList{});
}

// A header starts at column 0 and has its colon straight after the key; a space after the colon is
// not required. Indented keys do not count, so a nested "name" is never mistaken for the top-level
// one.
TEST(Blocks, HeaderShapes) {
  const struct {
    QString text;
    bool isHeader;
  } cases[] = {
      {u"name: x"_s, true},    {u"name:"_s, true},     {u"name:x"_s, true},
      {u"names: x"_s, false},  {u"name : x"_s, false}, {u"  name: x"_s, false},
      {u"# name: x"_s, false}, {u"\tname: x"_s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(doc(c.text).block(u"name").has_value(), c.isHeader);
  }
  EXPECT_EQ(doc(u"names: x\n  name: y\n"_s).block(u"name"), std::nullopt);
}

TEST(Blocks, BodyEndsBeforeTrailingBlanksAndAColumnZeroComment) {
  const ConfigDocument d = doc(
      u"version: 1\npeople:\n  - name: Ana\n\n  # inner\n- name: Bo\n\n\n# next\nvault_root: .\n"_s);
  const auto b = d.block(u"people");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->headerLine, 1);
  EXPECT_EQ(b->range, (LineRange{1, 6}));
  EXPECT_EQ(b->body, (QStringList{u"  - name: Ana"_s, u""_s, u"  # inner"_s, u"- name: Bo"_s}));

  // Only the body is exchanged. The header and everything from the trailing blanks on stay, so an
  // empty body leaves a bare "people:". A missing key gives nullopt and is not appended.
  const auto replaced = d.replacingBlock(u"people", {u"  - name: Cy"_s});
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->text(), u"version: 1\npeople:\n  - name: Cy\n\n\n# next\nvault_root: .\n"_s);
  EXPECT_EQ(d.replacingBlock(u"people", {})->text(),
            u"version: 1\npeople:\n\n\n# next\nvault_root: .\n"_s);
  EXPECT_EQ(d.replacingBlock(u"tags", {}), std::nullopt);
}

// With a duplicate key, both block and scalar settle on the first. The blank lines after it are
// not body, so the range {0, 1} is the header alone.
TEST(Blocks, FirstOccurrenceWinsAndAnEmptyBodyIsEmpty) {
  const ConfigDocument d = doc(u"name: a\n\n\nname: b\n"_s);
  EXPECT_EQ(d.block(u"name"), (Block{u"name"_s, 0, {0, 1}, {}}));
  EXPECT_EQ(d.scalar(u"name"), u"a"_s);
}

TEST(Blocks, AppendingToAnEmptyDocumentAddsNoBlankLine) {
  EXPECT_EQ(doc(u""_s).appendingBlock(u"tags", {u"  areas: []"_s}).text(), u"tags:\n  areas: []"_s);
  // The text already ends in a blank line, which serves as the separator, so no second one is
  // added.
  EXPECT_EQ(doc(u"a: 1\n\n"_s).appendingBlock(u"tags", {}).text(), u"a: 1\n\ntags:\n"_s);
}

// An empty string means the key is there without a value; nullopt means there is no such key. A #
// opens a comment only after white space, which is why "a#b" stays whole and "name: # later" is
// empty.
TEST(Scalars, Reading) {
  const struct {
    QString line;
    std::optional<QString> value;
  } cases[] = {
      {u"name: Home # main"_s, u"Home"_s},
      {u"name: a#b"_s, u"a#b"_s},
      {u"name: \"a # b\""_s, u"a # b"_s},
      {u"name: 'it''s'"_s, u"it's"_s},
      {u"name: \"tab\\there\""_s, u"tab\there"_s},
      {u"name:"_s, u""_s},
      {u"name: # later"_s, u""_s},
      {u"name:   "_s, u""_s},
      {u"name: 'Acme' # legal name"_s, u"Acme"_s},
      {u"name: \"Acme\"\t# legal name"_s, u"Acme"_s},
      {u"name: 'it''s' # x"_s, u"it's"_s},
      {u"name: \"say \\\"hi\\\"\" # x"_s, u"say \"hi\""_s},
      {u"name:\tHome\t# main"_s, u"Home"_s},
      {u"name: \u00a0Home\u3000"_s, u"Home"_s},
      // Not a quoted value followed by a comment: read as written.
      {u"name: \"a\" b"_s, u"\"a\" b"_s},
      {u"name: \"open # x"_s, u"\"open # x"_s},
      {u"version: 1"_s, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    // The comment and the second key after each line make sure that a value stops at the end of
    // its own line.
    EXPECT_EQ(doc(c.line + u"\n# after\nversion: 2\n"_s).scalar(u"name"), c.value);
  }
}

// Comments directly above the chosen key belong to it, so the new line and its blank go above
// them. Without that key the scalar is appended. An existing key is changed where it stands,
// whatever the chosen position, and loses its trailing comment but not the indented note below.
TEST(Scalars, SettingInsertsBeforeAKeyAndItsComments) {
  const struct {
    QString before;
    std::optional<QString> beforeKey;
    QString after;
  } cases[] = {
      {u"version: 1\n# where documents live\nvault_root: .\n"_s, u"vault_root"_s,
       u"version: 1\nname: Home\n\n# where documents live\nvault_root: .\n"_s},
      // Comments that open the file stay on top.
      {u"# where documents live\nvault_root: .\n"_s, u"vault_root"_s,
       u"# where documents live\nname: Home\n\nvault_root: .\n"_s},
      {u"vault_root: .\n"_s, u"vault_root"_s, u"name: Home\n\nvault_root: .\n"_s},
      {u"version: 1\n"_s, u"vault_root"_s, u"version: 1\n\nname: Home\n"_s},
      {u"version: 1\n"_s, std::nullopt, u"version: 1\n\nname: Home\n"_s},
      {u"version: 1\n\n"_s, std::nullopt, u"version: 1\n\nname: Home\n"_s},
      {u"version: 1"_s, std::nullopt, u"version: 1\n\nname: Home"_s},
      {u""_s, std::nullopt, u"name: Home"_s},
      // An existing key: only its header line changes.
      {u"a: 1\nname: Old # c\n  # note\nb: 2\n"_s, u"a"_s, u"a: 1\nname: Home\n  # note\nb: 2\n"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before.toStdString());
    // Spelling out the optional type gives both arms of the conditional a common type. The view
    // points into the row's own string, which outlives the call.
    const auto before = c.beforeKey ? std::optional<QStringView>(*c.beforeKey) : std::nullopt;
    EXPECT_EQ(doc(c.before).settingScalar(u"name", u"Home", before)->text(), c.after);
  }
  // Values pass through quoting on the way in, since a bare yes can be read as a boolean.
  EXPECT_EQ(doc(u""_s).settingScalar(u"name", u"yes")->text(), u"name: \"yes\""_s);
}

// The key's line goes together with one blank after it, so of two blanks one remains. An indented
// comment below the key is kept.
TEST(Scalars, RemovingTakesOneBlankLineAndUndoesAnInsert) {
  EXPECT_EQ(doc(u"a: 1\nname: Home\n\n\nb: 2\n"_s).removingScalar(u"name")->text(),
            u"a: 1\n\nb: 2\n"_s);
  EXPECT_EQ(doc(u"name: Home\n  # c\n"_s).removingScalar(u"name")->text(), u"  # c\n"_s);
  EXPECT_EQ(doc(u"a: 1\n"_s).removingScalar(u"name"), std::nullopt);

  // The insert writes "name: Home" and a blank line. Removal has to take both, or each round of
  // setting and clearing would leave the file one line longer.
  const ConfigDocument original = doc(u"version: 1\n# where documents live\nvault_root: .\n"_s);
  const auto roundTrip =
      original.settingScalar(u"name", u"Home", u"vault_root")->removingScalar(u"name");
  ASSERT_TRUE(roundTrip);
  EXPECT_EQ(roundTrip->text(), original.text());
}

// Quotes appear only where the bare text could be read as something else: a boolean, null, a
// number, or YAML syntax. So "1.5.0" stays bare while "-1.5" does not, and "-x" stays bare while
// "- x" would start a list item. A space at either end forces quotes too, even when a combining
// mark follows it.
TEST(Quoting, QuoteIfNeeded) {
  const Mapping cases[] = {
      {u""_s, u"\"\""_s},
      {u"Home"_s, u"Home"_s},
      {u"-x"_s, u"-x"_s},
      {u"a b"_s, u"a b"_s},
      {u"a-b"_s, u"a-b"_s},
      {u"<"_s, u"<"_s},
      {u"?x"_s, u"?x"_s},
      {u"a\\b"_s, u"a\\b"_s},
      {u"Zoë 🦊"_s, u"Zoë 🦊"_s},
      {u"yes"_s, u"\"yes\""_s},
      {u"Off"_s, u"\"Off\""_s},
      {u"NULL"_s, u"\"NULL\""_s},
      {u"~"_s, u"\"~\""_s},
      {u"3"_s, u"\"3\""_s},
      {u"007"_s, u"\"007\""_s},
      {u"-1.5"_s, u"\"-1.5\""_s},
      {u"1e5"_s, u"\"1e5\""_s},
      {u"NaN"_s, u"\"NaN\""_s},
      {u"-Infinity"_s, u"\"-Infinity\""_s},
      {u"0x1A"_s, u"\"0x1A\""_s},
      {u"1.5.0"_s, u"1.5.0"_s},
      {u"a: b"_s, u"\"a: b\""_s},
      {u"a#b"_s, u"\"a#b\""_s},
      {u"a,b"_s, u"\"a,b\""_s},
      {u"say \"hi\""_s, u"\"say \\\"hi\\\"\""_s},
      {u"it's"_s, u"\"it's\""_s},
      {u" lead"_s, u"\" lead\""_s},
      {u"trail "_s, u"\"trail \""_s},
      {u"\u00a0lead"_s, u"\"\u00a0lead\""_s},
      {u" \u0301"_s, u"\" \u0301\""_s},
      {u"a\tb"_s, u"\"a\\tb\""_s},
      {u"a\nb\r"_s, u"\"a\\nb\\r\""_s},
      {u"esc\x1b"_s, u"\"esc\\x1b\""_s},
      {u"del\x7f"_s, u"\"del\\x7f\""_s},
      {QString(QChar(u'\0')), u"\"\\0\""_s},
      {u"- x"_s, u"\"- x\""_s},
      {u"-"_s, u"\"-\""_s},
      {u"? x"_s, u"\"? x\""_s},
      {u"?"_s, u"\"?\""_s},
      {u"<<x"_s, u"\"<<x\""_s},
  };
  expectEach(cases, &ConfigDocument::quoteIfNeeded);
}

TEST(Quoting, Unquote) {
  const Mapping cases[] = {
      {u"\"\\u00e9\""_s, u"é"_s},
      {u"\"\\uZZZZ\""_s, u"ZZZZ"_s},
      {u"\"\\u00e\""_s, u"00e"_s},
      {u"\"\\ud800x\""_s, u"d800x"_s},
      {u"\"\\x41\\x1b\""_s, u"A\x1b"_s},
      {u"\"\\xZ1\""_s, u"Z1"_s},
      {u"\"\\0\""_s, QString(QChar(u'\0'))},
      {u"\"a\\\\b\\\"c\\q\""_s, u"a\\b\"cq"_s},
      {u"\"ends\\\""_s, u"ends\\"_s},
      {u"\"🦊\\t\""_s, u"🦊\t"_s},
      {u"'it''s'"_s, u"it's"_s},
      {u"''"_s, u""_s},
      {u"\"\""_s, u""_s},
      {u"\""_s, u"\""_s},
      {u"'"_s, u"'"_s},
      {u"\"open"_s, u"\"open"_s},
      {u"'mixed\""_s, u"'mixed\""_s},
      {u" \"a\" "_s, u" \"a\" "_s},
      {u"plain \\t"_s, u"plain \\t"_s},
  };
  expectEach(cases, &ConfigDocument::unquote);
}

// Anchors, aliases and merge keys count only at the start of the value, after any indentation, so
// the ampersand inside "a & b" is plain text.
TEST(Quoting, NodeSyntaxAndKeyValueSplitting) {
  EXPECT_TRUE(ConfigDocument::isNodeSyntax(u"  &anchor x"));
  EXPECT_TRUE(ConfigDocument::isNodeSyntax(u"*alias"));
  EXPECT_TRUE(ConfigDocument::isNodeSyntax(u"<<: *base"));
  EXPECT_FALSE(ConfigDocument::isNodeSyntax(u"a & b"));
  EXPECT_FALSE(ConfigDocument::isNodeSyntax(u"<x"));

  using Pair = std::optional<std::pair<QString, QString>>;
  // The split is at the first colon, so the one inside the quotes stays in the value. Both sides
  // are trimmed, but quotes and comment are left for the caller to deal with.
  EXPECT_EQ(ConfigDocument::splitKeyValueRaw(u" name :  'A: b' # c "),
            (Pair{{u"name"_s, u"'A: b' # c"_s}}));
  EXPECT_EQ(ConfigDocument::splitKeyValueRaw(u"tag:"), (Pair{{u"tag"_s, u""_s}}));
  // An empty key is refused, whereas an empty value, as in "tag:", is a valid pair.
  EXPECT_EQ(ConfigDocument::splitKeyValueRaw(u" : x"), std::nullopt);
  EXPECT_EQ(ConfigDocument::splitKeyValueRaw(u"plain"), std::nullopt);
}

// Trimming covers tabs and Unicode spaces but stops at anything that breaks a line, including
// U+0085, U+2028 and U+2029. Indentation is stricter and counts plain spaces only: "  \t  x" has
// width 2 because the tab ends the count.
TEST(Whitespace, SpacesTabsAndSeparatorsButNoLineBreaks) {
  EXPECT_EQ(ConfigDocument::trimmed(u" \t\u00a0\u2003a b\u3000 "), u"a b");
  EXPECT_EQ(ConfigDocument::trimmed(u"\u2028a\u0085"), u"\u2028a\u0085");
  EXPECT_EQ(ConfigDocument::trimmed(u"\na\n"), u"\na\n");
  EXPECT_TRUE(ConfigDocument::isBlank(u" \t\u202f"));
  EXPECT_FALSE(ConfigDocument::isBlank(u"\u2029"));
  EXPECT_EQ(ConfigDocument::indentWidth(u"    - a"), 4);
  EXPECT_EQ(ConfigDocument::indentWidth(u"  \t  x"), 2);
  EXPECT_EQ(ConfigDocument::indentWidth(u"\u00a0x"), 0);
}

}  // namespace
}  // namespace tavro::app
