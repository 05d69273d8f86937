// Record lists (doctypes) kept as raw lines, and the people list.
#include <gtest/gtest.h>

#include <QSet>
#include <functional>

#include "core/configfile/config_document.hpp"
#include "document_fixture.hpp"
#include "qstring_print.hpp"
#include "yaml_check.hpp"

namespace tavro::app {

// Readable failures for records and people.
inline void PrintTo(const ConfigDocument::Person& p, std::ostream* os) {
  *os << '{';
  ::PrintTo(p.name, os);
  *os << ", ";
  ::PrintTo(p.tag, os);
  *os << '}';
}

namespace {

using namespace Qt::StringLiterals;
using Person = ConfigDocument::Person;
using People = QList<Person>;

// The nested `- invoice` sits deeper than the entry's own dash, so this text shows whether
// splitting goes by indentation or by any dash. It is five lines long and ends in a newline, so
// another entry can be appended directly.
const QString kInvoice =
    u"  - name: invoice\n    category: financial\n    match:\n      keywords:\n        - invoice\n"_s;
// Holds the parts that belong to no record: a comment above the first entry, a blank line between
// the two, and a blank line, a comment and another key after the last. The edit cases use it to
// check that the surrounding text survives.
const QString kDoctypes =
    u"version: 1\n\ndoctypes:\n  # custom kinds\n  - name: invoice\n    category: financial\n"
    "    keywords:\n\n  - name: receipt\n    category: financial\n\n# end\nlint: {}\n"_s;

// A record runs to the next dash at the first entry's indentation, without the blank lines that
// trail it. Here the first record has three lines, since the blank line before `receipt` is not
// counted, and the second has two, since neither the last blank line nor `# end` belongs to it.
TEST(Records, SplitAtEntriesOfTheFirstEntrysIndentation) {
  const ConfigDocument d = doc(kDoctypes);
  const auto records = d.records(u"doctypes");
  // ASSERT rather than EXPECT, because the lines below dereference the optional and index the
  // list.
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 2);
  EXPECT_EQ((*records)[0].index, 0);
  EXPECT_EQ((*records)[0].lineCount(), 3);
  EXPECT_EQ((*records)[0].text(), u"  - name: invoice\n    category: financial\n    keywords:"_s);
  EXPECT_EQ((*records)[0].label(), u"invoice"_s);
  EXPECT_EQ((*records)[1].index, 1);
  EXPECT_EQ((*records)[1].lineCount(), 2);
  EXPECT_EQ((*records)[1].label(), u"receipt"_s);
  // Leading comments keep their indentation and `#`. A missing block gives an empty list here,
  // whereas `records` gives nullopt for one.
  EXPECT_EQ(d.leadingComments(u"doctypes"), QStringList{u"  # custom kinds"_s});
  EXPECT_EQ(d.leadingComments(u"people"), QStringList{});

  // Replacing an entry with its own text gives the same file.
  EXPECT_EQ(textOf(checked(d, d.replacingRecord(u"doctypes", 0, (*records)[0].text()))), kDoctypes);

  // A nested list item stays in its entry.
  const auto nested = doc(u"doctypes:\n"_s + kInvoice + u"  - name: b\n"_s).records(u"doctypes");
  ASSERT_TRUE(nested);
  ASSERT_EQ(nested->size(), 2);
  EXPECT_EQ((*nested)[0].lineCount(), 5);
}

// Two outcomes must stay apart: 0 is a block that is an empty list, nullopt is a block that is
// missing or cannot be split into entries. Trailing comments do not stop `[]` from being empty,
// but items inside the brackets or entries below them give nullopt.
TEST(Records, ShapesOfTheBlock) {
  const struct {
    QString text;
    std::optional<qsizetype> count;
  } cases[] = {
      {u"doctypes:\n"_s, 0},
      {u"doctypes:\n  # none yet\n\n"_s, 0},
      {u"doctypes: []\n"_s, 0},
      {u"doctypes: []   # none yet\n"_s, 0},
      {u"doctypes:\n- a\n- b\n"_s, 2},
      {u"doctypes: [invoice]\n"_s, std::nullopt},
      {u"doctypes: []\n  - name: a\n"_s, std::nullopt},
      // A mapping is not a list of entries: a rebuild would drop it.
      {u"doctypes:\n  invoice:\n    category: financial\n"_s, std::nullopt},
      {u"version: 1\n"_s, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const auto records = doc(c.text).records(u"doctypes");
    // Reduced to an optional count, so one comparison tells an unreadable block from an empty one.
    EXPECT_EQ(records ? std::optional(records->size()) : std::nullopt, c.count);
  }
}

// The label is the value on the dash line, without its quotes and trailing comment. With no value
// after `name:` the key itself is used, a bare item is its own label, a line without a dash is
// taken whole, and a record with no lines has an empty label.
TEST(Records, Labels) {
  const struct {
    QStringList lines;
    QString label;
  } cases[] = {
      {{u"  - name: invoice"_s, u"    category: x"_s}, u"invoice"_s},
      {{u"  - name:"_s}, u"name"_s},
      {{u"  - invoice"_s}, u"invoice"_s},
      {{u"  - name: \"a b\" # old"_s}, u"a b"_s},
      {{u"  - name: bill # old"_s}, u"bill"_s},
      {{u"name: plain"_s}, u"name: plain"_s},
      {{}, u""_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.join(u'|').toStdString());
    // The record is built by hand, so the label has to come from the lines alone, with no document
    // behind it.
    EXPECT_EQ((ConfigDocument::Record{.index = 0, .lines = c.lines}).label(), c.label);
  }
}

// Edits return a new document, or nullopt when they refuse: an index outside the list, a text with
// no lines to append, or a block that is not a list. Replacing with an empty text is not refused
// but removes the entry.
TEST(Records, Editing) {
  // Has no final newline. The first case adds blank lines after it to show that they are dropped
  // on insertion.
  const QString one = u"  - name: a\n    category: personal"_s;
  // Spacing follows the entry being placed: in these cases a multi-line entry that is not the
  // first gets a blank line above it, and a one-line entry gets none. So appending `- z` to `- x`
  // and `- y` also removes the two blank lines that stood between those.
  const struct {
    const char* what;
    QString text;
    std::function<std::optional<ConfigDocument>(const ConfigDocument&)> edit;
    std::optional<QString> after;
  } cases[] = {
      {"appending without a block", u"version: 1\n"_s,
       [&](const ConfigDocument& d) { return d.appendingRecord(u"doctypes", one + u"\n\n"_s); },
       u"version: 1\n\ndoctypes:\n  - name: a\n    category: personal\n"_s},
      {"appending below an inline []", u"doctypes: [] # none yet\nlint: {}\n"_s,
       [&](const ConfigDocument& d) { return d.appendingRecord(u"doctypes", one); },
       u"doctypes: # none yet\n  - name: a\n    category: personal\nlint: {}\n"_s},
      {"appending a multi-line entry after a one-line one", u"doctypes:\n  - x\n"_s,
       [&](const ConfigDocument& d) { return d.appendingRecord(u"doctypes", one); },
       u"doctypes:\n  - x\n\n  - name: a\n    category: personal\n"_s},
      {"one-line entries stay packed", u"doctypes:\n  - x\n\n\n  - y\n"_s,
       [&](const ConfigDocument& d) { return d.appendingRecord(u"doctypes", u"  - z"); },
       u"doctypes:\n  - x\n  - y\n  - z\n"_s},
      {"appending no lines", u"doctypes:\n  - x\n"_s,
       [&](const ConfigDocument& d) { return d.appendingRecord(u"doctypes", u" \n\n"); },
       std::nullopt},
      {"appending to a mapping", u"doctypes:\n  invoice: {}\n"_s,
       [&](const ConfigDocument& d) { return d.appendingRecord(u"doctypes", one); }, std::nullopt},
      {"replacing", kDoctypes,
       [&](const ConfigDocument& d) {
         // The new entry is a single line, so the blank line that stood above `receipt` goes. The
         // one before `# end` lies outside the records and stays.
         return d.replacingRecord(u"doctypes", 1, u"  - name: bill");
       },
       u"version: 1\n\ndoctypes:\n  # custom kinds\n  - name: invoice\n    category: financial\n"
       "    keywords:\n  - name: bill\n\n# end\nlint: {}\n"_s},
      {"replacing with an empty text removes", kDoctypes,
       [&](const ConfigDocument& d) { return d.replacingRecord(u"doctypes", 0, u""); },
       u"version: 1\n\ndoctypes:\n  # custom kinds\n  - name: receipt\n    category: financial\n"
       "\n# end\nlint: {}\n"_s},
      {"replacing at the count", kDoctypes,
       [&](const ConfigDocument& d) { return d.replacingRecord(u"doctypes", 2, one); },
       std::nullopt},
      {"replacing below zero", kDoctypes,
       [&](const ConfigDocument& d) { return d.replacingRecord(u"doctypes", -1, one); },
       std::nullopt},
      {"removing the last entry keeps the header and comments", u"doctypes:\n  # c\n  - x\n"_s,
       [&](const ConfigDocument& d) { return d.removingRecord(u"doctypes", 0); },
       u"doctypes:\n  # c\n"_s},
      {"removing from an inline []", u"doctypes: []\n"_s,
       [&](const ConfigDocument& d) { return d.removingRecord(u"doctypes", 0); }, std::nullopt},
      {"removing at the count", kDoctypes,
       [&](const ConfigDocument& d) { return d.removingRecord(u"doctypes", 2); }, std::nullopt},
      {"removing from a missing block", u"version: 1\n"_s,
       [&](const ConfigDocument& d) { return d.removingRecord(u"doctypes", 0); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ConfigDocument d = doc(c.text);
    // `checked` hands the result back unchanged, so a refusal still arrives as nullopt and matches
    // an empty `after`.
    EXPECT_EQ(textOf(checked(d, c.edit(d))), c.after);
  }
}

// People are read all or nothing: one entry with an unknown key, a comment on its line, an anchor
// or a merge key makes the whole list nullopt. Comments above the first entry are accepted, but
// one between entries is not. Keys are case-sensitive, so `Name` counts as unknown.
TEST(People, Reading) {
  // A missing name or tag reads as empty. In the second row `name` appears twice and the later
  // value wins, so the quoted "yes" gives way to Cy, while the doubled quote in the tag becomes a
  // single one.
  const struct {
    QString body;
    std::optional<People> people;
  } cases[] = {
      {u"people:\n  - name: Ana\n    tag: ana\n  - tag: bo\n"_s,
       People{{u"Ana"_s, u"ana"_s}, {u""_s, u"bo"_s}}},
      {u"people:\n  # household\n\n  - name: \"yes\"\n    tag: 'it''s'\n    name: Cy\n"_s,
       People{{u"Cy"_s, u"it's"_s}}},
      {u"people:\n"_s, People{}},
      {u"people: []\n"_s, People{}},
      {u"people: [] # nobody yet\n"_s, People{}},
      {u"people: [Ana]\n"_s, std::nullopt},
      {u"people: []\n  - name: Ana\n"_s, std::nullopt},
      {u"people:\n  - email: x\n"_s, std::nullopt},
      {u"people:\n  - Name: x\n"_s, std::nullopt},
      {u"people:\n  - name: Ana\n  # sister\n  - name: Bo\n"_s, std::nullopt},
      {u"people:\n  - name: Ana # sister\n"_s, std::nullopt},
      {u"people:\n  - name: \"Ana\" # sister\n"_s, std::nullopt},
      {u"people:\n  - name: Ana\n    tag: ana # short\n"_s, std::nullopt},
      {u"people:\n  - name: &a Ana\n"_s, std::nullopt},
      {u"people:\n  - <<: *base\n"_s, std::nullopt},
      {u"people:\n  name: Ana\n"_s, std::nullopt},
      {u"people:\n  - Ana\n"_s, std::nullopt},
      {u"people:\n  -\n"_s, std::nullopt},
      {u"version: 1\n"_s, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.toStdString());
    // An empty list and nullopt compare unequal, so `people:` with nobody in it is told apart from
    // a block that cannot be read.
    EXPECT_EQ(doc(c.body).people(), c.people);
  }
}

// Tags are trimmed and left out when nothing remains, so a tag of three spaces writes no `tag`
// line and " bo " writes `tag: bo`. Names that YAML could take for something other than text, such
// as yes, 2024 or an empty one, are written in quotes.
TEST(People, Writing) {
  const struct {
    QString text;
    People people;
    std::optional<QString> after;
  } cases[] = {
      {u"people:\n  # household\n  - name: Ana\n\nlint: {}\n"_s,
       {{u"Ana"_s, u"ana"_s}, {u"yes"_s, u"   "_s}, {u"2024"_s, u" bo "_s}, {u""_s, u""_s}},
       u"people:\n  # household\n  - name: Ana\n    tag: ana\n  - name: \"yes\"\n"
       "  - name: \"2024\"\n    tag: bo\n  - name: \"\"\n\nlint: {}\n"_s},
      // The entries' indentation is kept.
      {u"people:\n- name: Ana\n"_s, {{u"Bo"_s, u"bo"_s}}, u"people:\n- name: Bo\n  tag: bo\n"_s},
      // The first person turns `people: []` into a block list.
      {u"people: []\n\nstructure: {}\n"_s,
       {{u"Ana"_s, u""_s}},
       u"people:\n  - name: Ana\n\nstructure: {}\n"_s},
      {u"people: [] # nobody yet\n"_s,
       {{u"Ana"_s, u""_s}},
       u"people: # nobody yet\n  - name: Ana\n"_s},
      {u"people: []\n"_s, {}, u"people: []\n"_s},
      {u"people:\n  - name: Ana\n"_s, {}, u"people:\n"_s},
      // People that read as none are left alone.
      {u"people:\n  - name: Ana # sister\n"_s, {{u"Ana"_s, u""_s}}, std::nullopt},
      {u"people:\n  - name: Ana\n    email: a@x\n"_s, {{u"Ana"_s, u""_s}}, std::nullopt},
      {u"people: [Ana]\n"_s, {{u"Ana"_s, u""_s}}, std::nullopt},
      {u"version: 1\n"_s, {{u"Ana"_s, u""_s}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const ConfigDocument d = doc(c.text);
    const auto after = checked(d, d.replacingPeople(c.people));
    EXPECT_EQ(textOf(after), c.after);
    // A refused edit has nothing to read back. Otherwise the new text must read as the people that
    // were put in, which also catches a name that was written without the quotes it needs.
    if (after) {
      People expected;
      for (const Person& p : c.people) {
        // Only the tag is trimmed here, as the writer does it. The name has to come back exactly
        // as given.
        expected.append({p.name, ConfigDocument::trimmed(p.tag).toString()});
      }
      EXPECT_EQ(after->people(), expected);
    }
  }
}

// Two of the three people are equal and fall together, while the third differs in its tag alone
// and stays, leaving 2. Swapping name and tag must also give a different person.
TEST(People, HashedAndComparedByBothFields) {
  const QSet<Person> set{{u"Ana"_s, u"ana"_s}, {u"Ana"_s, u"ana"_s}, {u"Ana"_s, u""_s}};
  EXPECT_EQ(set.size(), 2);
  EXPECT_NE((Person{u"a"_s, u"b"_s}), (Person{u"b"_s, u"a"_s}));
}

}  // namespace
}  // namespace tavro::app
