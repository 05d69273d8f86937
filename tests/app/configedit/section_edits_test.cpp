// What the editor's sections decide: the tag list rule, the people edits,
// the state of a tag vocabulary and the doctype record edits.
#include <gtest/gtest.h>

#include "app/configfile/qstring_print.hpp"
#include "core/configedit/section_edits.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;
using Person = ConfigDocument::Person;

// The documents are built from text alone. The path is only a label, so these tests need no file.
ConfigDocument doc(const QString& text) { return ConfigDocument(text, u"/v/vault.yaml"_s); }

// "é" precomposed, and as "e" with a combining acute accent.
const QString kPrecomposed = u"caf\u00E9"_s;
// The two spellings look alike but have four and five UTF-16 units, so a plain QString comparison
// calls them different. Matching them takes canonical equivalence.
const QString kDecomposed = u"cafe\u0301"_s;

// The typed text loses its outer blanks, including U+00A0 and U+2003, and is then compared as a
// whole. So "acm" and "acme co" do not match "acme", and a blank entry is no duplicate.
TEST(TagList, DuplicatesAreWholeCaseSensitiveAndCanonicallyEquivalent) {
  const QStringList items{u"acme"_s, kPrecomposed};
  const struct {
    QString typed;
    bool duplicate;
  } cases[] = {
      {u"acme"_s, true},       {u"  acme\t"_s, true},  {u"Acme"_s, false},
      {u"acm"_s, false},       {u"acme co"_s, false},  {kDecomposed, true},
      {u""_s, false},          {u" \t "_s, false},     {u"\u00A0acme\u2003"_s, true},
      // A line break is not trimmed away.
      {u"acme\n"_s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    EXPECT_EQ(taglist::isDuplicate(c.typed, items), c.duplicate);
  }
}

TEST(TagList, AddingAndRemoving) {
  const QStringList items{u"acme"_s, u"bolt"_s, u"acme"_s};
  // Only the new entry is trimmed and tested. The repeated "acme" already in the list is left
  // alone, and a duplicate or blank entry gives nullopt instead of an unchanged list.
  EXPECT_EQ(taglist::adding(items, u"  Big Co\t"_s), (QStringList{u"acme"_s, u"bolt"_s, u"acme"_s, u"Big Co"_s}));
  EXPECT_EQ(taglist::adding(items, u"bolt "_s), std::nullopt);
  EXPECT_EQ(taglist::adding(items, u"\t"_s), std::nullopt);
  // Every equal entry goes; the others keep their order.
  EXPECT_EQ(taglist::removing(items, u"acme"_s), QStringList{u"bolt"_s});
  EXPECT_EQ(taglist::removing({kPrecomposed, u"x"_s}, kDecomposed), QStringList{u"x"_s});
  // Removal is case-sensitive as well. Without a match it returns the list as it was, where adding
  // would return nullopt.
  EXPECT_EQ(taglist::removing(items, u"ACME"_s), items);
}

// The comment, the missing tag and the blank line before the next key are there to show what an
// edit leaves untouched.
const QString kPeople =
    u"version: 1\n"
    u"people:\n"
    u"  # who files here\n"
    u"  - name: Ana\n"
    u"    tag: ana\n"
    u"  - name: Ben\n"
    u"\n"
    u"tags: {}\n"_s;

TEST(PeopleEdits, CellsReadAndWriteTheDraftTheEditLandsOn) {
  const std::optional<ConfigDocument> draft = doc(kPeople);
  EXPECT_EQ(people::value(draft, 0, PersonColumn::tag), u"ana"_s);
  EXPECT_EQ(people::value(draft, 1, PersonColumn::name), u"Ben"_s);
  // A row beyond the end, like a missing draft, reads as empty text, so a cell drawn after its row
  // has gone shows nothing instead of failing.
  EXPECT_EQ(people::value(draft, 2, PersonColumn::name), u""_s);
  EXPECT_EQ(people::value(std::nullopt, 0, PersonColumn::name), u""_s);

  // A name is written as typed; a tag is trimmed, and a blank one goes.
  const auto named = people::setting(1, PersonColumn::name, u"Ben "_s)(*draft);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->people()->at(1).name, u"Ben "_s);
  const auto tagged = people::setting(1, PersonColumn::tag, u" a b "_s)(*draft);
  ASSERT_TRUE(tagged);
  EXPECT_TRUE(tagged->text().contains(u"  - name: Ben\n    tag: a b\n"_s)) << tagged->text().toStdString();
  EXPECT_EQ(people::stored(PersonColumn::tag, u" a b "_s), u"a b"_s);
  EXPECT_EQ(people::stored(PersonColumn::name, u" a b "_s), u" a b "_s);
  const auto untagged = people::setting(0, PersonColumn::tag, u"  "_s)(*draft);
  ASSERT_TRUE(untagged);
  EXPECT_FALSE(untagged->text().contains(u"tag:"_s));
  EXPECT_TRUE(untagged->text().contains(u"# who files here\n"_s));

  // A row the draft does not have is dropped.
  EXPECT_FALSE(people::setting(2, PersonColumn::name, u"x"_s)(*draft));
  // Row 0 exists here, but its record has a role key beside the name, and the edit is refused
  // rather than applied to it.
  EXPECT_FALSE(people::setting(0, PersonColumn::name, u"x"_s)(doc(u"people:\n  - name: a\n    role: b\n"_s)));
}

TEST(PeopleEdits, AddAndRemoveWorkOnTheListAsDrawn) {
  const ConfigDocument draft = doc(kPeople);
  const QList<Person> drawn{{u"Ana"_s, u"ana"_s}, {u"Ben"_s, u""_s}};
  const auto added = people::adding(drawn)(draft);
  ASSERT_TRUE(added);
  // The added person is empty and stands last. In the text it becomes a record with an empty
  // quoted name and no tag line, ahead of the blank line before the tags.
  EXPECT_EQ(added->people(), (QList<Person>{{u"Ana"_s, u"ana"_s}, {u"Ben"_s, u""_s}, {}}));
  EXPECT_TRUE(added->text().contains(u"  - name: Ben\n  - name: \"\"\n\ntags"_s)) << added->text().toStdString();
  const auto removed = people::removing(drawn, 0)(draft);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->people(), (QList<Person>{{u"Ben"_s, u""_s}}));
  // The list has two people, so index 2 is just past its end and yields no edit.
  EXPECT_FALSE(people::removing(drawn, 2)(draft));

  EXPECT_EQ(people::removalName(u" \tAna Lee "_s), u"Ana Lee"_s);
  EXPECT_EQ(people::removalName(u" \t"_s), std::nullopt);
}

TEST(VocabularyState, EachKeyIsAListLeftAloneOrNotSet) {
  using Kind = vocabulary::State::Kind;
  // One key of each sort: lifecycle lists plain words, companies lists mappings and is therefore
  // left alone, and areas is an empty list, which is not the same as the absent fiscal_years.
  const ConfigDocument draft = doc(
      u"tags:\n"
      u"  lifecycle:\n    - active\n"
      u"  companies:\n    - name: Acme\n      kind: firm\n"
      u"  areas: []\n"_s);
  EXPECT_EQ(vocabulary::stateOf(draft, u"lifecycle"), (vocabulary::State{Kind::list, {u"active"_s}}));
  EXPECT_EQ(vocabulary::stateOf(draft, u"companies"), (vocabulary::State{Kind::leftAlone, {}}));
  EXPECT_EQ(vocabulary::stateOf(draft, u"areas"), (vocabulary::State{Kind::list, {}}));
  EXPECT_EQ(vocabulary::stateOf(draft, u"fiscal_years"), (vocabulary::State{Kind::notSet, {}}));
  EXPECT_EQ(vocabulary::stateOf(doc(u"version: 1\n"_s), u"areas").kind, Kind::notSet);

  // Inserting needs a `tags:` block and a missing key.
  EXPECT_FALSE(vocabulary::inserting(u"areas"_s)(doc(u"version: 1\n"_s)));
  EXPECT_FALSE(vocabulary::inserting(u"areas"_s)(draft));
  const auto inserted = vocabulary::inserting(u"fiscal_years"_s)(draft);
  ASSERT_TRUE(inserted);
  EXPECT_EQ(vocabulary::stateOf(*inserted, u"fiscal_years"), (vocabulary::State{Kind::list, {}}));
  // A list left alone is never rewritten.
  EXPECT_FALSE(vocabulary::replacing(u"companies"_s, {u"x"_s})(draft));
  // The inline "areas: []" turns into a block with one entry per line, while the companies entries
  // directly above it keep their text.
  const auto replaced = vocabulary::replacing(u"areas"_s, {u"tax"_s})(draft);
  ASSERT_TRUE(replaced);
  EXPECT_TRUE(replaced->text().contains(u"      kind: firm\n  areas:\n    - tax\n"_s))
      << replaced->text().toStdString();
}

const QString kDoctypes =
    u"version: 1\n"
    u"doctypes:\n"
    u"  # ours\n"
    u"  - name: invoice   # bills\n"
    u"    category: finance\n"
    u"\n"
    u"  - name: warranty-card\n"
    u"    category: personal\n"
    u"    match:\n"
    u"      keywords: [warranty]\n"
    u"\n"
    u"tags: {}\n"_s;

TEST(DoctypeEdits, SheetsForARecordAndForANewOne) {
  const auto records = doc(kDoctypes).records(doctypes::kKey);
  // This guards the indexing below: the records may be missing altogether, and the document must
  // yield exactly two.
  ASSERT_TRUE(records && records->size() == 2);
  const ConfigEditorState::RecordEdit edit = doctypes::editing((*records)[0]);
  EXPECT_EQ(edit.index, 0);
  EXPECT_EQ(edit.label, u"invoice"_s);
  // The sheet holds the record's own lines with its trailing comment. The comment above the record
  // and the blank line after it are not part of it.
  EXPECT_EQ(edit.text, u"  - name: invoice   # bills\n    category: finance"_s);
  EXPECT_FALSE(edit.id.isNull());

  // A new record copies the last one exactly, values included.
  const ConfigEditorState::RecordEdit copy = doctypes::adding(*records);
  EXPECT_EQ(copy.index, std::nullopt);
  EXPECT_EQ(copy.label, u""_s);
  EXPECT_EQ(copy.text,
            u"  - name: warranty-card\n    category: personal\n    match:\n      keywords: [warranty]"_s);
  // Each call creates a fresh id, so two sheets with the same text can still be told apart.
  EXPECT_NE(copy.id, doctypes::adding(*records).id);
  EXPECT_EQ(doctypes::adding({}).text, u"  - name: "_s);
}

TEST(DoctypeEdits, RemovalOnlyOfTheRecordThatWasSelected) {
  const ConfigDocument draft = doc(kDoctypes);
  // The record's lines are remembered along with its position. A removal goes ahead only if both
  // still match, which protects against a draft that changed after the selection.
  const QStringList second = draft.records(doctypes::kKey)->at(1).lines;
  const auto removed = doctypes::removing(1, second)(draft);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->text(),
            u"version: 1\ndoctypes:\n  # ours\n  - name: invoice   # bills\n    category: finance\n"
            u"\ntags: {}\n"_s);
  // Another record at that position, or none: nothing is removed.
  EXPECT_FALSE(doctypes::removing(0, second)(draft));
  EXPECT_FALSE(doctypes::removing(2, second)(draft));
  // After the removal, position 0 still holds the invoice, whose lines are not the remembered
  // ones, so repeating the removal cannot take the wrong record.
  EXPECT_FALSE(doctypes::removing(0, second)(*removed));
  EXPECT_FALSE(doctypes::removing(0, {})(doc(u"version: 1\n"_s)));
}

TEST(DoctypeEdits, ApplyNeedsMoreThanBlanks) {
  // Line breaks count as blanks here, among them the Unicode line and paragraph separators U+2028
  // and U+2029. A single other character anywhere is enough to allow applying.
  const struct {
    QString text;
    bool may;
  } cases[] = {
      {u""_s, false},        {u"  \n\t\r\n"_s, false}, {u"\u2028 \u2029"_s, false},
      {u"  - name: x\n\n"_s, true}, {u"\n x"_s, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(doctypes::mayApply(c.text), c.may);
  }
}

}  // namespace
}  // namespace tavro::app
