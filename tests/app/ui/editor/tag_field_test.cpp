// The tag field: adding, the duplicate rule, removing, closing and wrapping.
#include <QAccessible>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "section_support.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/editor/tag_field.hpp"

namespace tavro::app::test {
namespace {

// A tag field whose caller writes every reported list back, as the
// vocabulary section does.
class TagFieldTest : public SectionTest {
 protected:
  TagField* make(const QStringList& items, int width = 400) {
    field_ = new TagField(items, u"Organisations a document can belong to."_s, [this](const QStringList& next) {
      reports_.append(next);
      field_->setItems(next);
    });
    return place(field_, width);
  }
  void openAdd() {
    QTest::mouseClick(field_->addChip(), Qt::LeftButton);
    ASSERT_TRUE(field_->isAdding());
  }
  void submit(const QString& text) {
    typeKeys(field_->addField(), text);
    QTest::keyClick(field_->addField(), Qt::Key_Return);
  }
  QStringList chipTexts() const {
    QStringList out;
    for (RemovableChip* chip : field_->chips()) out.append(chip->text());
    return out;
  }

  TagField* field_ = nullptr;
  QList<QStringList> reports_;
};

TEST_F(TagFieldTest, ReturnAddsTheTrimmedEntryAndStaysOpen) {
  make({u"bolt"_s});
  QLineEdit* add = field_->addField();
  EXPECT_FALSE(add->isVisible());
  EXPECT_EQ(field_->addChip()->toolTip(), u"Organisations a document can belong to."_s);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(field_->addChip())->text(QAccessible::Name), u"Add a tag"_s);

  // Return on an empty field closes it, reporting nothing.
  openAdd();
  EXPECT_TRUE(add->hasFocus());
  EXPECT_FALSE(field_->addChip()->isVisible());
  QTest::keyClick(add, Qt::Key_Return);
  EXPECT_FALSE(field_->isAdding());
  EXPECT_TRUE(field_->addChip()->isVisible());
  EXPECT_TRUE(reports_.isEmpty());

  // "  acme\t" arrives as "acme"; the field stays open, empty and focused.
  openAdd();
  typeKeys(add, u"  acme"_s);
  add->insert(u"\t"_s);  // (the Tab key would move focus on)
  QTest::keyClick(add, Qt::Key_Return);
  ASSERT_EQ(reports_.size(), 1);
  EXPECT_EQ(reports_[0], (QStringList{u"bolt"_s, u"acme"_s}));
  EXPECT_TRUE(field_->isAdding());
  EXPECT_TRUE(add->text().isEmpty());
  EXPECT_TRUE(add->hasFocus());
  EXPECT_EQ(chipTexts(), (QStringList{u"bolt"_s, u"acme"_s}));

  // Case counts: "Acme" is new.
  submit(u"Acme"_s);
  ASSERT_EQ(reports_.size(), 2);
  EXPECT_EQ(reports_[1].last(), u"Acme"_s);
}

TEST_F(TagFieldTest, ADuplicateIsFlaggedAndNeverAdded) {
  const TavroPalette p = lightPalette();
  const QString precomposed = u"\u00E9t\u00E9"_s;
  make({u"acme"_s, precomposed});
  openAdd();
  QLineEdit* add = field_->addField();
  EXPECT_EQ(field_->addFieldBorder(), p.accent);
  typeKeys(add, u"acme"_s);
  EXPECT_TRUE(field_->isDuplicate());
  EXPECT_TRUE(field_->duplicateNotice()->isVisible());
  EXPECT_EQ(field_->duplicateNotice()->text(), u"already in the list"_s);
  EXPECT_EQ(field_->duplicateNotice()->shownColour(), p.ochre);
  EXPECT_EQ(field_->addFieldBorder(), p.ochre);
  // The dashed border is drawn in ochre.
  const QImage image = add->grab().toImage();
  EXPECT_GT(countNear(image, blend(p.ochre, p.paper), image.rect(), 40), 10);
  QTest::keyClick(add, Qt::Key_Return);
  EXPECT_FALSE(field_->isAdding());
  EXPECT_TRUE(add->text().isEmpty());
  EXPECT_FALSE(field_->duplicateNotice()->isVisible());
  EXPECT_TRUE(reports_.isEmpty());

  // The same letters written with a combining accent are the same entry.
  openAdd();
  add->insert(u"e\u0301te\u0301"_s);
  EXPECT_TRUE(field_->isDuplicate());
  QTest::keyClick(add, Qt::Key_Return);
  EXPECT_TRUE(reports_.isEmpty());
}

TEST_F(TagFieldTest, RemovingEscapeAndFocusElsewhere) {
  make({u"acme"_s, u"bolt"_s, u"acme"_s});
  // Repeated texts have chips of their own.
  ASSERT_EQ(field_->chips().size(), 3);
  RemovableChip* bolt = field_->chips()[1];
  EXPECT_EQ(bolt->removeButton()->toolTip(), u"Remove bolt"_s);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(bolt)->text(QAccessible::Name), u"bolt"_s);

  // Only the "×" takes clicks; either "×" of acme removes both.
  QTest::mouseClick(field_->chips()[0], Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_TRUE(reports_.isEmpty());
  QTest::mouseClick(field_->chips()[2]->removeButton(), Qt::LeftButton);
  ASSERT_EQ(reports_.size(), 1);
  EXPECT_EQ(reports_[0], QStringList{u"bolt"_s});
  // bolt's chip is the one kept.
  EXPECT_EQ(field_->chips(), QList<RemovableChip*>{bolt});

  // Hovering a chip: rule2 fill and an ink "×".
  const TavroPalette p = lightPalette();
  EXPECT_EQ(bolt->fillColour(), p.sunk);
  hover(bolt, true);
  EXPECT_EQ(bolt->fillColour(), p.rule2);

  // Focus moving elsewhere leaves the field open with its text.
  openAdd();
  QLineEdit* add = field_->addField();
  typeKeys(add, u"new"_s);
  auto* elsewhere = new QLineEdit(root_.get());
  elsewhere->show();
  QTest::mouseClick(elsewhere, Qt::LeftButton);
  EXPECT_FALSE(add->hasFocus());
  EXPECT_TRUE(field_->isAdding());
  EXPECT_EQ(add->text(), u"new"_s);
  // Escape clears and closes.
  add->setFocus();
  QTest::keyClick(add, Qt::Key_Escape);
  EXPECT_FALSE(field_->isAdding());
  EXPECT_TRUE(add->text().isEmpty());
  EXPECT_EQ(reports_.size(), 1);

  // Removing the last chip leaves only the add chip.
  QTest::mouseClick(bolt->removeButton(), Qt::LeftButton);
  EXPECT_EQ(reports_.last(), QStringList{});
  EXPECT_TRUE(field_->chips().isEmpty());
  EXPECT_TRUE(field_->addChip()->isVisible());
}

TEST_F(TagFieldTest, ALongListWrapsWithTheAddChipLast) {
  QStringList many;
  for (int i = 0; i < 14; ++i) many.append(u"company-%1"_s.arg(i));
  make(many, 420);
  QList<QRect> frames;
  for (RemovableChip* chip : field_->chips()) frames.append(chip->geometry());
  const QRect addChip = field_->addChip()->geometry();
  EXPECT_GT(addChip.top(), frames.first().top());
  // Rows 5 apart, chips 5 apart, the add chip after the last chip.
  int rows = 1;
  for (int i = 1; i < frames.size(); ++i) {
    if (frames[i].top() == frames[i - 1].top()) {
      EXPECT_EQ(frames[i].left() - frames[i - 1].right() - 1, 5);
    } else {
      ++rows;
      EXPECT_EQ(frames[i].top() - frames[i - 1].bottom() - 1, 5);
      EXPECT_EQ(frames[i].left(), 0);
    }
  }
  EXPECT_GE(rows, 3);
  EXPECT_TRUE(addChip.top() > frames.last().top() || addChip.left() > frames.last().right());
  EXPECT_GE(addChip.top(), frames.last().top());
  EXPECT_EQ(field_->height(), field_->heightForWidth(field_->width()));

  // Opening the field keeps it last.
  openAdd();
  QCoreApplication::processEvents();
  const QRect add = field_->addField()->geometry();
  EXPECT_TRUE(add.top() > frames.last().top() || add.left() > frames.last().right());
  EXPECT_EQ(add.width(), 96);
}

}  // namespace
}  // namespace tavro::app::test
