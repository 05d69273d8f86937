// What the model makes of vault.yaml files that a line-by-line reading gets
// wrong: each part that does not mean what its lines show reads as none and
// is left alone; the rest stays editable.
#include <gtest/gtest.h>

#include "core/configedit/section_edits.hpp"
#include "document_fixture.hpp"
#include "hostile_documents.hpp"
#include "qstring_print.hpp"
#include "yaml_check.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;

TEST(HostileDocuments, ANameThatIsNotOneLineReadsAsNoneAndIsNeverEdited) {
  for (const QString& text : {hostile::kNameOverTwoLines, hostile::kFoldedName, hostile::kLiteralName}) {
    SCOPED_TRACE(text.toStdString());
    const ConfigDocument d = doc(text);
    EXPECT_EQ(d.scalar(u"name"), std::nullopt);
    EXPECT_EQ(d.settingScalar(u"name", u"New Vault"), std::nullopt);
    EXPECT_EQ(d.removingScalar(u"name"), std::nullopt);
    // The key is there all the same.
    EXPECT_TRUE(d.block(u"name"));
  }
  EXPECT_EQ(doc(u"name: >-\n"_s).scalar(u"name"), std::nullopt);
  EXPECT_EQ(doc(u"name: &n Home\n"_s).scalar(u"name"), std::nullopt);
  // Comments below the key do not continue it.
  EXPECT_EQ(doc(u"name: Home\n  # note\n"_s).scalar(u"name"), u"Home"_s);
}

TEST(HostileDocuments, TaggedValuesReadAsNoneAndNeighboursLeaveThemAlone) {
  const ConfigDocument years = doc(hostile::kTaggedYears);
  EXPECT_EQ(years.listItems(u"tags", u"years"), std::nullopt);
  EXPECT_EQ(years.replacingNestedList(u"tags", u"years", {u"2024"_s, u"2026"_s}), std::nullopt);
  EXPECT_EQ(vocabulary::stateOf(years, u"years").kind, vocabulary::State::Kind::leftAlone);
  // Another list of the same block is still edited, the tagged line kept.
  const auto areas = checked(years, years.replacingNestedList(u"tags", u"areas", {u"home"_s, u"work"_s}));
  ASSERT_TRUE(areas);
  EXPECT_TRUE(areas->text().contains(u"    - !!str 2024\n"_s));

  const ConfigDocument person = doc(hostile::kTaggedPerson);
  EXPECT_EQ(person.people(), std::nullopt);
  EXPECT_EQ(person.replacingPeople({{u"2024"_s, u"twenty"_s}, {u"Ana"_s, u""_s}}), std::nullopt);

  const ConfigDocument engine = doc(hostile::kTaggedEngine);
  EXPECT_EQ(engine.scalar(QStringList{u"classify"_s, u"engine"_s}), std::nullopt);
  EXPECT_EQ(engine.settingScalar({u"classify"_s, u"engine"_s}, u"ollama", ConfigDocument::Literal::no),
            std::nullopt);
  EXPECT_EQ(engine.removingScalar(QStringList{u"classify"_s, u"engine"_s}), std::nullopt);
}

TEST(HostileDocuments, AColumnZeroCommentInsideABlockLeavesTheBlockAlone) {
  const ConfigDocument people = doc(hostile::kCommentInPeople);
  const auto block = people.block(u"people");
  ASSERT_TRUE(block);
  EXPECT_TRUE(block->interrupted);
  EXPECT_EQ(block->body.size(), 3);
  EXPECT_EQ(people.people(), std::nullopt);
  EXPECT_EQ(people.replacingPeople({{u"Ana"_s, u""_s}}), std::nullopt);
  EXPECT_EQ(people.replacingBlock(u"people", {}), std::nullopt);

  const ConfigDocument tags = doc(hostile::kCommentInTags);
  EXPECT_EQ(tags.listItems(u"tags", u"areas"), std::nullopt);
  EXPECT_EQ(tags.listItems(u"tags", u"companies"), std::nullopt);
  // No vocabulary offers "Add the list": that would write a second key.
  for (const QString& key : {u"areas"_s, u"companies"_s, u"years"_s, u"topics"_s}) {
    SCOPED_TRACE(key.toStdString());
    EXPECT_EQ(vocabulary::stateOf(tags, key).kind, vocabulary::State::Kind::leftAlone);
    EXPECT_EQ(tags.insertingNestedList(u"tags", key, {}), std::nullopt);
  }

  const ConfigDocument doctypes = doc(hostile::kCommentInDoctypes);
  EXPECT_EQ(doctypes.records(u"doctypes"), std::nullopt);
  EXPECT_EQ(doctypes.appendingRecord(u"doctypes", u"  - name: c\n    folder: C"), std::nullopt);

  // Nor is a key added below a comment that YAML reads past.
  const ConfigDocument classify = doc(u"classify:\n  model: x\n# engines\n  endpoint: y\n"_s);
  EXPECT_EQ(classify.settingScalar({u"classify"_s, u"endpoint"_s}, u"z", ConfigDocument::Literal::no), std::nullopt);
  EXPECT_EQ(classify.scalar(QStringList{u"classify"_s, u"model"_s}), std::nullopt);

  // A comment at column 0 that the next top-level key follows ends the block
  // as before.
  const ConfigDocument closed = doc(u"people:\n  - name: Ana\n# next\nvault_root: .\n"_s);
  EXPECT_FALSE(closed.block(u"people")->interrupted);
  EXPECT_EQ(closed.people()->size(), 1);
}

TEST(HostileDocuments, ABlockAddedAtTheEndGoesBeforeTheDocumentEnd) {
  const ConfigDocument d = doc(hostile::kDocumentEnd);
  const auto tags = checked(d, d.appendingBlock(u"tags", {u"  areas: []"_s}));
  EXPECT_EQ(tags->text(), u"version: 1\nname: Home\n\ntags:\n  areas: []\n...\n# after the document\n"_s);
  EXPECT_EQ(d.settingScalar(u"currency", u"EUR")->text(),
            u"version: 1\nname: Home\n\ncurrency: EUR\n...\n# after the document\n"_s);
  EXPECT_EQ(doc(u"a: 1\n\n... # end\n"_s).appendingBlock(u"b", {}).text(), u"a: 1\n\nb:\n... # end\n"_s);
  // "...x" is not a marker.
  EXPECT_EQ(doc(u"a: 1\n"_s).appendingBlock(u"b", {}).text(), u"a: 1\n\nb:\n"_s);
}

}  // namespace
}  // namespace tavro::app
