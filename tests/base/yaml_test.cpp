/*
 * Takes YAML text through the two steps a reader of it uses: Load parses it and refuses empty
 * text, duplicate keys and a second document, then DecodeMap copies a mapping into variables bound
 * by key. DecodeRec joins both steps and hands on the first error; ErrOf reduces the outcome to
 * its message for the failure table. Messages are compared in full, with line and key path, so a
 * change of wording shows here. LineOf and QuoteScalar are checked on trees that Load built.
 */
#include "base/yaml.hpp"

#include <gtest/gtest.h>

namespace tavro::yaml {
namespace {

// A record using every kind of field the decoder offers.
struct Rec {
  std::string text;
  // The starting values matter: a null in the text leaves them as they are.
  int64_t count = 0;
  double ratio = 0;
  bool flag = false;
  // An optional can tell a key that is absent or null from one set to false, which flag cannot.
  std::optional<bool> maybe;
  std::vector<std::string> list;
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string innerName;
};

Result<Rec> DecodeRec(std::string_view text) {
  auto root = Load(text);
  if (!root) return Fail(root.error());
  Rec r;
  // The fields refer to members of r, so decoding writes straight into it, and r must live until
  // the call returns. If decoding fails r is dropped and the caller gets the error alone. The
  // empty path makes top-level keys appear in messages without a prefix.
  auto st = DecodeMap(*root, "",
                      {F("text", r.text), F("count", r.count), F("ratio", r.ratio), F("flag", r.flag),
                       F("maybe", r.maybe), F("list", r.list), F("pairs", r.pairs),
                       Field{"inner", [&r](const YAML::Node& n, const std::string& p) {
                               // Handing on p lets the nested call name its keys in full, as in
                               // "inner.nmae". The list of fields is also the list of keys
                               // allowed, so any key but name fails.
                               return DecodeMap(n, p, {F("name", r.innerName)});
                             }}});
  if (!st) return Fail(st.error());
  return r;
}

std::string ErrOf(std::string_view text) {
  auto r = DecodeRec(text);
  // On success there is no error to read, so a fixed word is returned and the comparison with an
  // expected message fails with a readable difference.
  return r ? std::string("<ok>") : r.error().Message();
}

TEST(YamlLoad, RejectsEmptyDuplicateAndSecondDocument) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"", "yaml: no document found (the text is empty)"},
      {"# only a comment\n\n", "yaml: no document found (the text is empty)"},
      {"a: 1\nb: 2\na: 3\n", "yaml: line 3: duplicate key \"a\" (first at line 1)"},
      {"inner:\n  name: x\n  'name': y\n", "yaml: line 3: duplicate key \"name\" (first at line 2)"},
      {"list:\n  - {k: 1, k: 2}\n", "yaml: line 2: duplicate key \"k\" (first at line 2)"},
      {"a: 1\n---\nb: 2\n", "yaml: line 2: a second document begins here; only one is allowed"},
      {"a: [1\n", "yaml: line 2: while parsing a flow sequence: did not find expected ',' or ']'"},
      // A quoted scalar never closed would swallow every key after it.
      {"name: \"x\nfoo: bar\nbaz: 1\n", "yaml: line 1: while scanning a quoted scalar: found unexpected end of stream"},
      {"name: 'x\nfoo: bar\n", "yaml: line 1: while scanning a quoted scalar: found unexpected end of stream"},
      {"a: *nowhere\n", "yaml: line 1: the referenced anchor is not defined"},
      {std::string(100000, '['), "yaml: line 1: nesting is too deep"},
      // Items written beneath an empty list, indented or not, after comments.
      {"version: 1\npeople: []\n  - name: Nina Vesk\n  - name: Jonah Vesk\n",
       "yaml: line 3: a list item follows \"people: []\" on line 2, which already is the whole list (an empty "
       "one); replace \"people: []\" with \"people:\" and keep the items beneath it"},
      {"people: []\r\n# who\r\n\r\n- name: Nina Vesk\r\n",
       "yaml: line 4: a list item follows \"people: []\" on line 1, which already is the whole list (an empty "
       "one); replace \"people: []\" with \"people:\" and keep the items beneath it"},
      // Not that slip: the parser's own words stay.
      {"people: [a]\n  - name: x\n", "yaml: line 2: while parsing a block mapping: did not find expected key"},
  };
  for (const auto& c : cases) {
    auto r = Load(c.text);
    // The test must stop here on success, because the next line reads the error.
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().Message(), c.want) << c.text;
  }
  // The same key in two different mappings is no duplicate; an alias is a reference.
  EXPECT_TRUE(Load("a: {x: 1}\nb: {x: 2}\nc: &k [1]\nd: *k\n"));
  EXPECT_TRUE(Load("---\n"));  // an explicit, empty document
}

TEST(YamlDecode, ReadsEveryKindOfField) {
  auto r = DecodeRec(
      "text: true\n"
      "count: -42\n"
      "ratio: 0.25\n"
      "flag: yes\n"
      "maybe: false\n"
      "list: [b, 'a', 3]\n"
      "pairs:\n  z: last\n  a: first\n  n:\n"
      "inner:\n  name: Ann\n");
  ASSERT_TRUE(r) << r.error().Message();
  // The type of the field decides how a scalar is read, so true stays a word in a text field and 3
  // stays a word in the list.
  EXPECT_EQ(r->text, "true");  // the scalar as written
  EXPECT_EQ(r->count, -42);
  EXPECT_EQ(r->ratio, 0.25);
  EXPECT_TRUE(r->flag);
  EXPECT_EQ(r->maybe, std::optional<bool>(false));
  EXPECT_EQ(r->list, (std::vector<std::string>{"b", "a", "3"}));
  using P = std::pair<std::string, std::string>;
  // Pairs keep the order of the text, not of the alphabet, so z comes before a, and a key without
  // a value gives an empty string.
  EXPECT_EQ(r->pairs, (std::vector<P>{{"z", "last"}, {"a", "first"}, {"n", ""}}));
  EXPECT_EQ(r->innerName, "Ann");
}

TEST(YamlDecode, NullsLeaveFieldsEmpty) {
  // Each of these nulls is accepted and writes nothing. That includes inner, where a null passes
  // although a word such as x would be refused for not being a mapping.
  auto r = DecodeRec("text:\ncount: ~\nmaybe: null\nlist:\ninner:\n");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->text, "");
  EXPECT_EQ(r->count, 0);
  EXPECT_FALSE(r->maybe.has_value());
  EXPECT_TRUE(r->list.empty());
  // A document that is only "~" is an empty record.
  EXPECT_TRUE(DecodeRec("~\n"));
}

TEST(YamlDecode, ScalarForms) {
  struct Case {
    const char* text;
    int64_t count;
  } ints[] = {{"count: 08", 8}, {"count: +7", 7}, {"count: 0x1F", 31}, {"count: 0o17", 15},
              {"count: -9223372036854775808", INT64_MIN}, {"count: !!int 5", 5}};
  for (const auto& c : ints) {
    auto r = DecodeRec(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error().Message();
    EXPECT_EQ(r->count, c.count) << c.text;
  }
  // Words of YAML 1.1 such as on and y count as true, not just true itself.
  for (const char* t : {"flag: true", "flag: True", "flag: on", "flag: y"}) {
    auto r = DecodeRec(t);
    ASSERT_TRUE(r) << t;
    EXPECT_TRUE(r->flag) << t;
  }
  auto r = DecodeRec("ratio: 1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->ratio, 1.0);
}

TEST(YamlDecode, FailuresNameTheKeyAndLine) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"text: a\nvaultroot: x\n", "yaml: line 2: unknown key \"vaultroot\""},
      {"inner:\n  name: a\n  nmae: b\n", "yaml: line 3: unknown key \"inner.nmae\""},
      {"inner:\n  nmae:\n", "yaml: line 2: unknown key \"inner.nmae\""},  // null value: the key's line
      {"count: abc\n", "yaml: line 1: key \"count\": want an integer, got \"abc\""},
      {"count: \"5\"\n", "yaml: line 1: key \"count\": want an integer, got quoted text \"5\""},
      {"count: 1.5\n", "yaml: line 1: key \"count\": want an integer, got \"1.5\""},
      {"count: 9223372036854775808\n",
       "yaml: line 1: key \"count\": want an integer, got \"9223372036854775808\""},
      {"ratio: high\n", "yaml: line 1: key \"ratio\": want a number, got \"high\""},
      {"flag: maybe\n", "yaml: line 1: key \"flag\": want true or false, got \"maybe\""},
      {"flag: 'true'\n", "yaml: line 1: key \"flag\": want true or false, got quoted text \"true\""},
      {"text: [a]\n", "yaml: line 1: key \"text\": want text, got a list"},
      {"list: one\n", "yaml: line 1: key \"list\": want a list, got \"one\""},
      {"list:\n  - a\n  - {b: c}\n", "yaml: line 3: key \"list[1]\": want text, got a mapping"},
      {"pairs: [a]\n", "yaml: line 1: key \"pairs\": want a mapping, got a list"},
      {"inner: x\n", "yaml: line 1: key \"inner\": want a mapping, got \"x\""},
      {"- a\n", "yaml: line 1: want a mapping, got a list"},
      {"[a]: 1\n", "yaml: line 1: keys must be text, got a list"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrOf(c.text), c.want) << c.text;
}

// A lookup leaves the tree as it was: asked twice, a key has the same line,
// and so has every other key asked after it.
TEST(YamlLineOf, LooksWithoutChangingTheTree) {
  auto root = Load("name: x\ndoctypes:\n  - name: a\n    extract:\n      total: t\nlint:\n  strict: true\n");
  ASSERT_TRUE(root);
  // In yaml-cpp, assigning one node to another changes the tree they share, so a walk written as n
  // = n[key] could pass the first round and fail the second.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(LineOf(*root, "doctypes[0].extract.total"), 5);
    EXPECT_EQ(LineOf(*root, "lint.strict"), 7);
    EXPECT_EQ(LineOf(*root, "name"), 1);
  }
}

TEST(YamlQuoteScalar, RoundTripsAwkwardValues) {
  // Written plainly, many of these would be read as something else: a null, a boolean, a number, a
  // comment, a list, an alias or a nested key. Others would lose their outer spaces or line
  // breaks.
  const std::string values[] = {
      "2026-03-15", "yes", "No", "null", "~", "", "a: b", "line one\nline two\n", "#x", " lead", "trail ",
      "true", "0x1F", "1.5", ".inf", "-", "- item", "key:", "a #b", "[x]", "x, y", "{a}", "'single'",
      "\"double\"", "back\\slash", "tab\there", "bell\a", "del\x7f", "Café Crème", "\xe2\x80\xa8sep",
      "\xef\xbb\xbf" "bom", "*star", "&amp", "!bang", "%pct", "@at", "`tick", "|pipe", ">gt", "?q", "<<",
      "plain text", "Tax-Docs",
  };
  for (const std::string& v : values) {
    std::string doc = "v: " + QuoteScalar(v) + "\n";
    auto root = Load(doc);
    // The streamed message is evaluated only if the assertion fails, so error() is not called on a
    // good result.
    ASSERT_TRUE(root) << doc << root.error().Message();
    std::string back = "<unset>";  // a null value would leave this
    auto st = DecodeMap(*root, "", {F("v", back)});
    ASSERT_TRUE(st) << doc << st.error().Message();
    EXPECT_EQ(back, v) << doc;
  }
  // Ordinary words stay plain; the rest are quoted.
  EXPECT_EQ(QuoteScalar("plain text"), "plain text");
  EXPECT_EQ(QuoteScalar("Café"), "Café");
  EXPECT_EQ(QuoteScalar("yes"), "\"yes\"");
  // The line break is written as an escape inside double quotes, which keeps the value on the line
  // of its key.
  EXPECT_EQ(QuoteScalar("a\nb"), "\"a\\nb\"");
  EXPECT_EQ(QuoteScalar("\x01"), "\"\\x01\"");
  // Bytes that are not UTF-8 cannot be written; they read back as U+FFFD.
  EXPECT_EQ(QuoteScalar("a\xff"), "\"a\xef\xbf\xbd\"");
}

}  // namespace
}  // namespace tavro::yaml
