// The vocabulary section on an editing state with a fake doctor.
#include <QAccessible>
#include <gtest/gtest.h>

#include "section_support.hpp"
#include "ui/design/button.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/editor/vocabulary_section.hpp"

namespace tavro::app::test {
namespace {

using Kind = vocabulary::State::Kind;

class VocabularyTest : public SectionTest {
 protected:
  VaultVocabularySection* make() {
    section_ = place(new VaultVocabularySection(editor_), 600);
    return section_;
  }
  VocabularyEditor* editor(qsizetype row) const { return section_->items(row); }

  VaultVocabularySection* section_ = nullptr;
};

TEST_F(VocabularyTest, RowsInTheirOrderWithLabelsOnTheEditorsBaseline) {
  load(u"tags:\n  lifecycle:\n    - active\n  areas: []\n  companies:\n    - Acme\n"_s);
  make();
  const QStringList labels{u"Companies"_s, u"Areas"_s, u"Fiscal years"_s, u"Lifecycle"_s};
  const QList<Kind> kinds{Kind::list, Kind::list, Kind::notSet, Kind::list};
  int lastTop = -1;
  for (qsizetype i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    WrapText* label = section_->label(i);
    EXPECT_EQ(label->text(), labels[i]);
    EXPECT_EQ(label->width(), 84);
    EXPECT_EQ(label->shownColour(), lightPalette().ink2);
    EXPECT_EQ(editor(i)->state().kind, kinds[i]);
    EXPECT_EQ(section_->row(i)->toolTip(), VaultVocabularySection::vocabularies()[i].help);
    EXPECT_GT(section_->row(i)->y(), lastTop);
    lastTop = section_->row(i)->y();
    // Label and editor on one first baseline, 11 apart.
    EXPECT_NEAR(label->y() + label->firstBaseline(), editor(i)->y() + editor(i)->firstBaseline(), 1);
    EXPECT_EQ(editor(i)->x() - label->geometry().right() - 1, 11);
  }
  EXPECT_EQ(editor(0)->tagField()->items(), QStringList{u"Acme"_s});
  EXPECT_EQ(editor(3)->tagField()->addChip()->toolTip(),
            u"Where a document is in its life, e.g. active or superseded."_s);
}

TEST_F(VocabularyTest, WithoutATagsBlockNothingCanBeAdded) {
  load(u"version: 1\n"_s);
  make();
  const QString before = draftText();
  for (qsizetype i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(editor(i)->notSetLine()->isVisible());
    EXPECT_FALSE(editor(i)->tagField()->isVisible());
    EXPECT_EQ(editor(i)->notSetText()->text(), u"Not set; tavro\u2019s own default applies."_s);
    EXPECT_EQ(editor(i)->addListButton()->text(), u"Add the list"_s);
    QTest::mouseClick(editor(i)->addListButton(), Qt::LeftButton, {},
                      editor(i)->addListButton()->labelRect().center());
  }
  EXPECT_EQ(draftText(), before);
  EXPECT_EQ(editor_.status().kind, ConfigEditorState::Status::Kind::idle);
}

TEST_F(VocabularyTest, AddingAListEditingItAndAListLeftAlone) {
  load(u"tags:\n"
       u"  companies:\n    - name: Acme\n      kind: firm\n"
       u"  fiscal_years:\n    - FY2024\n"
       u"  people_first: true\n"
       u"\nlint: {}\n"_s);
  make();
  // Entries that are mappings: left alone, the other rows stay editable.
  EXPECT_TRUE(editor(0)->leftAloneNote()->isVisible());
  EXPECT_EQ(editor(0)->leftAloneNote()->text(), u"Not a plain list in this file, so it is left alone."_s);
  EXPECT_FALSE(editor(0)->tagField()->isVisible());

  // "Add the list" for areas adds the key under tags: and an empty field.
  TavroButton* add = editor(1)->addListButton();
  QTest::mouseClick(add, Qt::LeftButton, {}, add->labelRect().center());
  EXPECT_TRUE(draftText().contains(u"  people_first: true\n  areas:\n\nlint: {}\n"_s)) << draftText().toStdString();
  ASSERT_TRUE(editor(1)->tagField()->isVisible());
  EXPECT_TRUE(editor(1)->tagField()->items().isEmpty());
  EXPECT_FALSE(editor(1)->notSetLine()->isVisible());
  EXPECT_EQ(editor_.status(), ConfigEditorState::Status::unsaved());

  // To a screen reader every list's controls are named after it: no two
  // "Add a tag" buttons, and the field it opens says what it adds to.
  const auto named = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
  TagField* areas = editor(1)->tagField();
  EXPECT_EQ(named(areas->addChip()), u"Add a tag to Areas"_s);
  EXPECT_EQ(named(editor(2)->tagField()->addChip()), u"Add a tag to Fiscal years"_s);
  EXPECT_EQ(named(editor(3)->addListButton()), u"Add the Lifecycle list"_s);
  // A tag typed into the field lands in the file.
  QTest::mouseClick(areas->addChip(), Qt::LeftButton);
  EXPECT_EQ(named(areas->addField()), u"New tag for Areas"_s);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(areas->addField())->text(QAccessible::Description),
            u"Subject matter, e.g. tax or warranty."_s);
  typeKeys(areas->addField(), u"tax"_s);
  QTest::keyClick(areas->addField(), Qt::Key_Return);
  EXPECT_TRUE(draftText().contains(u"  areas:\n    - tax\n"_s)) << draftText().toStdString();
  EXPECT_EQ(areas->chips().size(), 1);
  EXPECT_TRUE(areas->addField()->hasFocus());

  // Removing the last chip writes an empty list: still a tag field.
  TagField* years = editor(2)->tagField();
  QTest::mouseClick(years->chips()[0]->removeButton(), Qt::LeftButton);
  EXPECT_TRUE(draftText().contains(u"  fiscal_years:\n  people_first: true\n"_s)) << draftText().toStdString();
  EXPECT_EQ(editor(2)->state(), (vocabulary::State{Kind::list, {}}));
  EXPECT_TRUE(years->isVisible());
  EXPECT_TRUE(years->chips().isEmpty());
  // The mapping and the other key were never touched.
  EXPECT_TRUE(draftText().startsWith(u"tags:\n  companies:\n    - name: Acme\n      kind: firm\n"_s));
}

}  // namespace
}  // namespace tavro::app::test
