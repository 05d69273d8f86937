// Plain lists of vault.yaml: the tag vocabularies and the OCR languages.
#include <gtest/gtest.h>

#include "core/configfile/config_document.hpp"
#include "document_fixture.hpp"
#include "qstring_print.hpp"
#include "yaml_check.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;

// A tags block holding `companies` as written, then areas and a next block.
QString tagsWith(const QString& companies) {
  // `companies` has to be whole lines, each indented as a child of tags and ending in a line
  // break. `areas` follows directly, so an edit that runs past the end of the list damages the
  // next key and shows up.
  return u"tags:\n"_s + companies + u"  areas: []\n\nlint: {}\n"_s;
}

// One item is fine plain and the other needs its quotes because of the ": ", so writing the list
// back gives exactly this text.
const QString kTwoCompanies = tagsWith(u"  companies:\n    - Acme\n    - \"Foo: Bar\"\n"_s);

TEST(NestedLists, Reading) {
  // An empty list and nullopt mean different things: a bare `companies:` or `[]` is a list without
  // items, nullopt is something that cannot be handled as a plain list. A comment above the first
  // item is accepted, one between, after or beside items is not. In `a#b` the # has no space
  // before it and so belongs to the item. Items at the key's own indentation are refused here.
  const struct {
    QString companies;
    std::optional<QStringList> items;
  } cases[] = {
      {u"  companies:\n    - Acme\n    - \"Foo: Bar\"\n"_s, QStringList{u"Acme"_s, u"Foo: Bar"_s}},
      {u"  companies:\n    # firms\n\n    - Acme\n"_s, QStringList{u"Acme"_s}},
      {u"  companies:\n    - 'it''s'\n    - a#b\n    - \"\"\n"_s,
       QStringList{u"it's"_s, u"a#b"_s, u""_s}},
      {u"  companies:\n"_s, QStringList{}},
      {u"  companies: # none yet\n"_s, QStringList{}},
      // Blank lines between items are read past.
      {u"  companies:\n    - Acme\n\n    - Bolt\n"_s, QStringList{u"Acme"_s, u"Bolt"_s}},
      // An inline "[]" is an empty list; other inline values are not lists here.
      {u"  companies: []\n"_s, QStringList{}},
      {u"  companies: [ ]  # none yet\n"_s, QStringList{}},
      {u"  companies: [a, b]\n"_s, std::nullopt},
      {u"  companies: {}\n"_s, std::nullopt},
      {u"  companies: Acme\n"_s, std::nullopt},
      {u"  companies: \"[]\"\n"_s, std::nullopt},
      {u"  companies: []\n    - Acme\n"_s, std::nullopt},
      // Shapes that would not survive a rewrite.
      {u"  companies:\n    - Acme\n    # former\n    - Bolt\n"_s, std::nullopt},
      {u"  companies:\n    - Acme\n    # former\n"_s, std::nullopt},
      {u"  companies:\n    - Acme # old name\n"_s, std::nullopt},
      {u"  companies:\n    - \"Acme\" # old name\n"_s, std::nullopt},
      {u"  companies:\n    - name: x\n"_s, std::nullopt},
      {u"  companies:\n    - key:\n"_s, std::nullopt},
      {u"  companies:\n    - &a x\n"_s, std::nullopt},
      {u"  companies:\n    - *a\n"_s, std::nullopt},
      {u"  companies:\n    - \"a\": b\n"_s, std::nullopt},
      {u"  companies:\n    -\n"_s, std::nullopt},
      {u"  companies:\n    - Acme\n      Corp\n"_s, std::nullopt},
      {u"  companies:\n    - Acme\n      - Bolt\n"_s, std::nullopt},
      {u"  companies:\n  - Acme\n"_s, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.companies.toStdString());
    const ConfigDocument d = doc(tagsWith(c.companies));
    EXPECT_EQ(d.listItems(u"tags", u"companies"), c.items);
    // Holds for the rows that read as nullopt too: the key is there even when its value is no
    // usable list. Callers can tell "absent" from "present but unreadable" this way.
    EXPECT_TRUE(d.hasNested(u"tags", u"companies"));
    // However odd the companies part is, the key after it must still read as its own empty list.
    EXPECT_EQ(d.listItems(u"tags", u"areas"), QStringList{});
  }
}

TEST(NestedLists, MissingBlockOrKey) {
  const ConfigDocument d = doc(kTwoCompanies);
  // A missing key and, below, a missing block both give nullopt and not an empty list.
  EXPECT_EQ(d.listItems(u"tags", u"lifecycle"), std::nullopt);
  EXPECT_FALSE(d.hasNested(u"tags", u"lifecycle"));
  EXPECT_EQ(d.listItems(u"ocr", u"companies"), std::nullopt);
  EXPECT_FALSE(d.hasNested(u"ocr", u"companies"));
  // A comment or an item never holds the nested key.
  const ConfigDocument hidden = doc(u"tags:\n  # lifecycle: x\n  - lifecycle: y\n"_s);
  EXPECT_FALSE(hidden.hasNested(u"tags", u"lifecycle"));
}

TEST(NestedLists, WritingBackWhatWasReadChangesNothing) {
  // These cover quoted items, a comment above the first item with a blank line after the last, an
  // inline "[]" with a trailing comment, and a key with nothing below it.
  const QString texts[] = {
      kTwoCompanies,
      tagsWith(u"  companies:\n    # firms\n    - Acme\n    - 'Bolt'\n\n"_s),
      tagsWith(u"  companies: []  # none yet\n"_s),
      tagsWith(u"  companies:\n"_s),
  };
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    const ConfigDocument d = doc(text);
    const auto items = d.listItems(u"tags", u"companies");
    ASSERT_TRUE(items);
    // Nothing changes even in spacing: the two spaces before `# none yet` survive, although
    // turning the "[]" into a block list leaves only one.
    const auto written = checked(d, d.replacingNestedList(u"tags", u"companies", *items));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->listItems(u"tags", u"companies"), items);
    // 'Bolt' needs no quotes and is written as Bolt, so for that text only the items can be
    // compared, as done above.
    if (!text.contains(u'\'')) {  // a single-quoted item comes back plain
      EXPECT_EQ(written->text(), text);
    }
  }
}

TEST(NestedLists, Replacing) {
  // New items take the indentation of the old ones, six columns staying six; without old items
  // they go two deeper than the key. An emptied block list leaves a bare `companies:`, while an
  // inline "[]" given no items stays "[]". Blank lines after the last item are kept. Quotes appear
  // only where needed: yes, 2024 and `a: b` get them, Zoë does not.
  const struct {
    QString companies;
    QStringList items;
    std::optional<QString> after;
  } cases[] = {
      // The comment above the first item stays; comments after it, blank
      // lines inside and every old item go.
      {u"  companies:\n    # firms\n\n    - Old\n\n    - Older\n"_s,
       {u"New"_s},
       u"  companies:\n    # firms\n    - New\n"_s},
      {u"  companies:\n      - Old\n"_s,
       {u"A"_s, u"B"_s},
       u"  companies:\n      - A\n      - B\n"_s},
      {u"  companies:\n    - Old\n\n"_s, {}, u"  companies:\n\n"_s},
      {u"  companies:\n"_s,
       {u"yes"_s, u"2024"_s, u"a: b"_s, u"Zoë"_s},
       u"  companies:\n    - \"yes\"\n    - \"2024\"\n    - \"a: b\"\n    - Zoë\n"_s},
      // The first item turns an inline "[]" into a block list.
      {u"  companies: []\n"_s, {u"Acme"_s}, u"  companies:\n    - Acme\n"_s},
      {u"  companies: [ ]  # none yet\n"_s,
       {u"Acme"_s},
       u"  companies: # none yet\n    - Acme\n"_s},
      {u"  companies: []\n"_s, {}, u"  companies: []\n"_s},
      // Lists that read as none are never rewritten.
      {u"  companies: [a, b]\n"_s, {u"Acme"_s}, std::nullopt},
      {u"  companies:\n    - Acme # old name\n"_s, {u"Acme"_s}, std::nullopt},
      {u"  companies:\n  - Acme\n"_s, {u"Bolt"_s}, std::nullopt},
      {u"  companies:\n    - Acme\n    # former\n    - Bolt\n"_s, {u"Acme"_s}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.companies.toStdString());
    const ConfigDocument d = doc(tagsWith(c.companies));
    const auto after = checked(d, d.replacingNestedList(u"tags", u"companies", c.items));
    // The expected part is wrapped in the same surroundings as the input, so the comparison also
    // proves that `areas` and `lint` were left alone.
    EXPECT_EQ(textOf(after), c.after ? std::optional(tagsWith(*c.after)) : std::nullopt);
  }
  // Replacing never creates anything: a missing key here, and a missing block below, are refused
  // even for an empty list.
  EXPECT_EQ(textOf(doc(kTwoCompanies).replacingNestedList(u"tags", u"lifecycle", {})),
            std::nullopt);
  EXPECT_EQ(textOf(doc(kTwoCompanies).replacingNestedList(u"ocr", u"companies", {})), std::nullopt);
}

TEST(NestedLists, Inserting) {
  // The new key goes after the last child and before the blank line, at the indentation of its
  // siblings or of a comment: with `companies` at four columns, `lifecycle` is at four and its
  // items at six. No items leave a bare `lifecycle:`. An existing key is refused, and so is a
  // missing `tags` block, where setting a scalar by path would add the block.
  const struct {
    QString text;
    QStringList items;
    std::optional<QString> after;
  } cases[] = {
      {u"tags:\n  companies:\n    - Acme\n\nlint: {}\n"_s,
       {},
       u"tags:\n  companies:\n    - Acme\n  lifecycle:\n\nlint: {}\n"_s},
      {u"tags:\n    companies: []\n"_s,
       {u"active"_s, u"on"_s},
       u"tags:\n    companies: []\n    lifecycle:\n      - active\n      - \"on\"\n"_s},
      {u"tags: # vocabulary\n  # none yet\n"_s,
       {u"x"_s},
       u"tags: # vocabulary\n  # none yet\n  lifecycle:\n    - x\n"_s},
      {u"version: 1\ntags:\nlint: {}\n"_s, {}, u"version: 1\ntags:\n  lifecycle:\nlint: {}\n"_s},
      {u"tags:\n  lifecycle: []\n"_s, {}, std::nullopt},
      {u"version: 1\n"_s, {}, std::nullopt},
      // A block with an inline value, or holding a list, takes no key.
      {u"tags: {}\n"_s, {}, std::nullopt},
      {u"tags: []\n"_s, {}, std::nullopt},
      {u"tags:\n  - a\n"_s, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const ConfigDocument d = doc(c.text);
    EXPECT_EQ(textOf(checked(d, d.insertingNestedList(u"tags", u"lifecycle", c.items))), c.after);
  }
}

TEST(TopLevelLists, Reading) {
  // Two shapes refused in nested lists are accepted here: items at the key's own column, and a
  // lone "-", which reads as an empty string. Mappings, comments after the first item and filled
  // inline lists still give nullopt, as does a missing key.
  const struct {
    QString text;
    std::optional<QStringList> items;
  } cases[] = {
      {u"langs:\n- a\n-\n"_s, QStringList{u"a"_s, u""_s}},
      {u"langs:\n  # first\n  - en\n  - \"de\"\nnext: 1\n"_s, QStringList{u"en"_s, u"de"_s}},
      {u"langs:\n"_s, QStringList{}},
      {u"langs: []\n"_s, QStringList{}},
      {u"langs: [en]\n"_s, std::nullopt},
      {u"langs:\n  - en\n  # de\n"_s, std::nullopt},
      {u"langs:\n  - en # English\n"_s, std::nullopt},
      {u"langs:\n  en: English\n"_s, std::nullopt},
      {u"langs:\n  - en: English\n"_s, std::nullopt},
      {u"langs:\n  - <<: *base\n"_s, std::nullopt},
      {u"version: 1\n"_s, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(doc(c.text).listItems(u"langs"), c.items);
  }
}

}  // namespace
}  // namespace tavro::app
