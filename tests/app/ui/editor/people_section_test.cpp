// The people section on an editing state with a fake doctor: adding,
// typing, removing, density, help texts and an unreadable list.
#include <QAccessible>
#include <QMessageBox>
#include <QElapsedTimer>
#include <iostream>
#include <gtest/gtest.h>

#include "section_support.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/editor/people_section.hpp"
#include "ui/vaults/editing.hpp"

namespace tavro::app::test {
namespace {

using Kind = ConfigEditorState::Status::Kind;

const QString kTwoPeople = QString(kInitVault).replace(
    u"people: []\n"_s, u"people:\n  - name: Ana\n    tag: ana\n  - name: Ben\n"_s);

class PeopleTest : public SectionTest {
 protected:
  VaultPeopleSection* make(TavroDensity density = TavroDensity::standard) {
    section_ = place(new VaultPeopleSection(editor_), 560, false, density);
    return section_;
  }
  VaultPeopleSection* section_ = nullptr;
};

TEST_F(PeopleTest, AddingAPersonOnAFreshVault) {
  load(kInitVault);
  make();
  EXPECT_EQ(section_->rowCount(), 0);
  EXPECT_TRUE(section_->table()->isVisible());
  EXPECT_TRUE(section_->addRow()->isVisible());
  EXPECT_FALSE(section_->unreadableNote()->isVisible());
  EXPECT_EQ(section_->addRow()->toolTip(), u"Add a person for owner inference to match."_s);

  QTest::mouseClick(section_->addRow(), Qt::LeftButton);
  EXPECT_TRUE(draftText().contains(u"\npeople:\n  - name: \"\"\n\ntags:"_s)) << draftText().toStdString();
  ASSERT_EQ(section_->rowCount(), 1);
  EXPECT_TRUE(section_->row(0)->nameCell()->hasFocus());
  EXPECT_EQ(section_->focused().value(), (PersonField{0, false}));
  EXPECT_EQ(editor_.status(), ConfigEditorState::Status::unsaved());
  EXPECT_EQ(QAccessible::queryAccessibleInterface(section_->row(0))->text(QAccessible::Name), u"Person 1"_s);
  EXPECT_EQ(section_->row(0)->nameCell()->placeholderText(), u"Name"_s);
  EXPECT_EQ(section_->row(0)->tagCell()->placeholderText(), u"tavro decides"_s);
  // A screen reader names each cell for what it holds; the help is its
  // description.
  QAccessibleInterface* name = QAccessible::queryAccessibleInterface(section_->row(0)->nameCell());
  QAccessibleInterface* tag = QAccessible::queryAccessibleInterface(section_->row(0)->tagCell());
  EXPECT_EQ(name->text(QAccessible::Name), u"Name of person 1"_s);
  EXPECT_EQ(name->text(QAccessible::Description), u"The name tavro matches when it infers an owner."_s);
  EXPECT_EQ(tag->text(QAccessible::Name), u"Tag of person 1"_s);
  EXPECT_EQ(tag->text(QAccessible::Description), u"Leave empty and tavro picks the tag."_s);
  // A blank name: the remove mark speaks of "this person".
  EXPECT_EQ(section_->row(0)->removeMark()->toolTip(), u"Remove this person"_s);
}

TEST_F(PeopleTest, TypingKeyByKeyUpdatesTheRowInPlace) {
  load(kTwoPeople, ConfigEditorState::kCheckDelay);
  make();
  PersonRow* first = section_->row(0);
  QLineEdit* name = first->nameCell();
  name->setFocus();
  name->selectAll();
  qint64 lastKey = 0;
  for (const QChar c : u"Ana Lee "_s) {
    QTest::keyClick(name, c.toLatin1());
    lastKey = doctor_.nowMs();
    EXPECT_EQ(section_->row(0), first);
    EXPECT_EQ(first->nameCell(), name);
    EXPECT_TRUE(name->hasFocus());
    EXPECT_EQ(name->cursorPosition(), name->text().size());
  }
  EXPECT_EQ(name->text(), u"Ana Lee "_s);
  EXPECT_EQ(editor_.draft()->people()->at(0).name, u"Ana Lee "_s);
  // Spaces around a name stay in the file, not in the help.
  EXPECT_EQ(first->removeMark()->toolTip(), u"Remove Ana Lee"_s);

  // One check, about 0.7 s after the last key.
  ASSERT_TRUE(waitUntil([&] { return !doctor_.calls().isEmpty(); }, 5s));
  idle(300ms);
  ASSERT_EQ(doctor_.calls().size(), 1);
  EXPECT_GE(doctor_.calls()[0].atMs - lastKey, 600);
  EXPECT_TRUE(doctor_.calls()[0].copy.contains("  - name: \"Ana Lee \"\n"));

  // A space typed between two words of a tag survives; the draft holds the
  // trimmed tag, and focus leaving shows it.
  QLineEdit* tag = section_->row(1)->tagCell();
  QTest::mouseClick(tag, Qt::LeftButton);
  EXPECT_EQ(section_->focused().value(), (PersonField{1, true}));
  typeKeys(tag, u"a b "_s);
  EXPECT_EQ(tag->text(), u"a b "_s);
  EXPECT_EQ(editor_.draft()->people()->at(1).tag, u"a b"_s);
  EXPECT_TRUE(draftText().contains(u"  - name: Ben\n    tag: a b\n"_s)) << draftText().toStdString();
  name->setFocus();
  EXPECT_EQ(tag->text(), u"a b"_s);
}

// Undo in a name stops at the value saved: a step past it would empty a
// saved person's name in the draft.
TEST_F(PeopleTest, UndoStopsAtTheSavedName) {
  load(kInitVault);
  section_ = new VaultPeopleSection(editor_);
  place(new Editing(editor_, section_, [](std::function<void()> done) { done(); }));
  QTest::mouseClick(section_->addRow(), Qt::LeftButton);
  QLineEdit* name = section_->row(0)->nameCell();
  ASSERT_TRUE(name->hasFocus());
  typeKeys(name, u"Ada"_s);
  editor_.save();
  ASSERT_TRUE(waitUntil([&] { return editor_.status().kind == Kind::saved && !editor_.isWorking(); }, 10s));
  ASSERT_EQ(editor_.saved()->people()->at(0).name, u"Ada"_s);
  EXPECT_EQ(name->cursorPosition(), 3);

  typeKeys(name, u"m"_s);
  EXPECT_EQ(editor_.draft()->people()->at(0).name, u"Adam"_s);
  for (int n = 0; n < 3; ++n) QTest::keySequence(name, QKeySequence::Undo);
  EXPECT_EQ(name->text(), u"Ada"_s);
  EXPECT_EQ(editor_.draft()->people()->at(0).name, u"Ada"_s);
  EXPECT_FALSE(editor_.isDirty());
}

TEST_F(PeopleTest, RemovingARowClearsFocusAndMovesTheNextUp) {
  load(kTwoPeople);
  make();
  PersonRow* first = section_->row(0);
  section_->focused().setValue(PersonField{0, true});
  ASSERT_TRUE(section_->row(0)->tagCell()->hasFocus());
  QTest::mouseClick(section_->row(0)->removeMark(), Qt::LeftButton,
                    {}, section_->row(0)->removeMark()->markRect().center());
  EXPECT_EQ(section_->focused().value(), std::nullopt);
  EXPECT_FALSE(section_->row(0)->tagCell()->hasFocus());
  EXPECT_EQ(section_->rowCount(), 1);
  EXPECT_EQ(section_->row(0)->nameCell()->text(), u"Ben"_s);
  EXPECT_EQ(section_->row(0)->tagCell()->text(), u""_s);
  EXPECT_EQ(section_->row(0)->removeMark()->toolTip(), u"Remove Ben"_s);
  EXPECT_EQ(*editor_.draft()->people(), (QList<ConfigDocument::Person>{{u"Ben"_s, u""_s}}));
  // The widget of row 0 stays; the last one goes.
  EXPECT_EQ(section_->row(0), first);
  EXPECT_EQ(section_->row(1), nullptr);
}

TEST_F(PeopleTest, RowsFollowTheDensity) {
  load(kTwoPeople);
  const struct {
    TavroDensity density;
    int height;
  } cases[] = {{TavroDensity::compact, 24}, {TavroDensity::standard, 30}, {TavroDensity::roomy, 38}};
  for (const auto& c : cases) {
    make(c.density);
    EXPECT_EQ(section_->row(0)->height(), c.height);
    EXPECT_EQ(section_->row(1)->height(), c.height);
  }
  // A density change reaches rows already shown.
  Theme::apply(root_.get(), TavroPalette::light(TavroAccent::indigo, TavroDensity::compact));
  QCoreApplication::processEvents();
  EXPECT_EQ(section_->row(0)->height(), 24);
}

TEST_F(PeopleTest, AListTheEditorCannotReadIsLeftAlone) {
  const struct {
    const char* what;
    QString text;
  } cases[] = {
      {"no people block", QString(kInitVault).replace(u"people: []\n"_s, u""_s)},
      {"a key it does not know",
       QString(kInitVault).replace(u"people: []\n"_s, u"people:\n  - name: Ana\n    born: 1990\n"_s)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    load(c.text);
    make();
    EXPECT_FALSE(section_->table()->isVisible());
    ASSERT_TRUE(section_->unreadableNote()->isVisible());
    EXPECT_EQ(section_->unreadableNote()->textView()->text(),
              u"An entry here carries something this editor does not understand, so the list is left "
              u"alone. Edit it in vault.yaml directly."_s);
  }
}

// One keystroke in the name cell of a 100-row table: the block rewritten,
// the draft replaced and the rows updated in place (then, apart, the
// repaint that follows). Prints the times for the record.
TEST_F(PeopleTest, AKeystrokeInAHundredRowTable) {
  QString list = u"people:\n"_s;
  for (int i = 0; i < 100; ++i) list += u"  - name: Person %1\n    tag: p-%1\n"_s.arg(i);
  load(QString(kInitVault).replace(u"people: []\n"_s, list), 10s);
  make();
  ASSERT_EQ(section_->rowCount(), 100);
  QLineEdit* name = section_->row(50)->nameCell();
  name->setFocus();
  name->end(false);
  QCoreApplication::processEvents();
  QElapsedTimer clock;
  qint64 edit = 0, repaint = 0;
  for (const char c : {'x', 'y', 'z'}) {
    clock.start();
    QTest::keyClick(name, c);
    edit = std::max(edit, clock.nsecsElapsed() / 1000);
    clock.start();
    QCoreApplication::processEvents();
    repaint = std::max(repaint, clock.nsecsElapsed() / 1000);
  }
  EXPECT_EQ(editor_.draft()->people()->at(50).name, u"Person 50xyz"_s);
  std::cout << "[ figures  ] keystroke in a 100-row people table: " << edit
            << " us; the repaint after it (whole table on screen): " << repaint << " us\n";
  RecordProperty("keystroke_100_rows_us", int(edit));
  RecordProperty("repaint_100_rows_us", int(repaint));
}

}  // namespace
}  // namespace tavro::app::test
