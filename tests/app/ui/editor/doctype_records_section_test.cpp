// The doctype records section on an editing state with a fake doctor:
// adding, editing, selecting and removing records.
#include <QMenu>
#include <gtest/gtest.h>

#include "section_support.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/editor/doctype_records_section.hpp"

namespace tavro::app::test {
namespace {

using Kind = ConfigEditorState::Status::Kind;

// Records of two, five and two lines, with blank lines between them and a comment behind one name.
// These let the tests see that blank lines are not counted and that the text is carried over as
// written.
const QString kThreeRecords = kInitVault +
    u"\n"
    u"doctypes:\n"
    u"  - name: invoice\n"
    u"    category: finance\n"
    u"\n"
    u"  - name: warranty-card  # the shop's\n"
    u"    category: personal\n"
    u"    match:\n"
    u"      keywords:\n"
    u"        - warranty card\n"
    u"\n"
    u"  - name: lease\n"
    u"    category: housing\n"_s;

// Holds the section under test on the fixture's editor_. The tests call load() first and make()
// after it, and the click helpers need the section that make() has set.
class RecordsTest : public SectionTest {
 protected:
  // A further call puts a new section in place of the old one, so rows taken from the earlier
  // section should not be used after it.
  VaultDoctypeRecordsSection* make(TavroDensity density = TavroDensity::standard) {
    section_ = place(new VaultDoctypeRecordsSection(editor_), 640, false, density);
    return section_;
  }
  void click(qsizetype row) {
    DoctypeRow* r = section_->row(row);
    // An empty part of the row: between the label and the line count.
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(r->sizeView()->x() - 12, r->height() / 2));
  }
  // Opens the editor for a row through its button, aiming at the middle of the drawn label in the
  // button's own coordinates.
  void clickEdit(qsizetype row) {
    TavroButton* edit = section_->row(row)->editButton();
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->labelRect().center());
  }

  VaultDoctypeRecordsSection* section_ = nullptr;
};

TEST_F(RecordsTest, WithoutRecordsPlusOffersTheTemplate) {
  load(kInitVault);
  make();
  EXPECT_EQ(section_->frame()->scopeBadge()->look().text, u"doctypes"_s);
  EXPECT_EQ(section_->frame()->titleView()->text(), u"CUSTOM DOCTYPES"_s);
  EXPECT_FALSE(section_->table()->isVisible());
  ASSERT_TRUE(section_->emptyNote()->isVisible());
  EXPECT_EQ(section_->emptyNote()->text(), u"None; the built-in catalog is in use."_s);
  EXPECT_FALSE(section_->removeButton()->isEnabled());
  EXPECT_EQ(section_->addButton()->toolTip(), u"Add a doctype, from the shape of the last one"_s);
  EXPECT_EQ(section_->removeButton()->text(), u"\u2212"_s);

  QTest::mouseClick(section_->addButton(), Qt::LeftButton);
  ASSERT_TRUE(editor_.recordEdit());
  // Without an index the edit stands for a new record; an edit of an existing one carries its
  // position.
  EXPECT_EQ(editor_.recordEdit()->index, std::nullopt);
  EXPECT_EQ(editor_.recordEdit()->label, u""_s);
  // With no record to copy, the text is just the start of a list item, ready for the name to be
  // typed.
  EXPECT_EQ(editor_.recordEdit()->text, u"  - name: "_s);
}

TEST_F(RecordsTest, RowsPlusAndEdit) {
  load(kThreeRecords);
  make();
  ASSERT_EQ(section_->rowCount(), 3);
  EXPECT_TRUE(section_->table()->isVisible());
  EXPECT_FALSE(section_->emptyNote()->isVisible());
  EXPECT_EQ(section_->row(1)->labelView()->text(), u"warranty-card"_s);
  // The name, category, match and keywords lines and the one keyword make 5; the blank line before
  // the next record is left out.
  EXPECT_EQ(section_->row(1)->sizeView()->text(), u"5 lines"_s);
  EXPECT_EQ(section_->row(1)->editButton()->text(), u"Edit\u2026"_s);

  // "+" copies the last record exactly.
  QTest::mouseClick(section_->addButton(), Qt::LeftButton);
  ASSERT_TRUE(editor_.recordEdit());
  EXPECT_EQ(editor_.recordEdit()->index, std::nullopt);
  EXPECT_EQ(editor_.recordEdit()->text, u"  - name: lease\n    category: housing"_s);
  // Kept to show further down that opening another edit gives a new id, even though the first was
  // never closed.
  const QUuid added = editor_.recordEdit()->id;

  // "Edit…" in the row and in its context menu: index, label and lines.
  clickEdit(1);
  // The id is left empty because each opening makes its own, so the fields are compared one by one
  // and not the whole struct.
  const ConfigEditorState::RecordEdit expected{
      {}, 1, u"warranty-card"_s,
      u"  - name: warranty-card  # the shop's\n    category: personal\n    match:\n"
      u"      keywords:\n        - warranty card"_s};
  ASSERT_TRUE(editor_.recordEdit());
  EXPECT_NE(editor_.recordEdit()->id, added);
  EXPECT_EQ(editor_.recordEdit()->index, expected.index);
  EXPECT_EQ(editor_.recordEdit()->label, expected.label);
  EXPECT_EQ(editor_.recordEdit()->text, expected.text);
  EXPECT_EQ(section_->selection(), std::nullopt);  // editing selects nothing

  // Clears the edit opened by the button; left in place, it would satisfy the check after the menu
  // on its own.
  editor_.setRecordEdit(std::nullopt);
  DoctypeRow* row = section_->row(1);
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), row->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(row, &menuEvent);
  // The menu has to open without blocking: one run with exec() would hold up sendEvent() until it
  // was closed.
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), u"Edit\u2026"_s);
  menu->actions()[0]->trigger();
  // trigger() runs the action but leaves the popup open, where it would go on taking the mouse and
  // keyboard input.
  menu->close();
  ASSERT_TRUE(editor_.recordEdit());
  EXPECT_EQ(editor_.recordEdit()->text, expected.text);
}

TEST_F(RecordsTest, SelectingAndRemoving) {
  load(kThreeRecords);
  make();
  const TavroPalette p = lightPalette();
  click(0);
  EXPECT_EQ(section_->selection(), 0);
  EXPECT_TRUE(section_->removeButton()->isEnabled());
  // The selected row: semibold label on the accent tint.
  EXPECT_EQ(section_->row(0)->labelView()->font().weight(), QFont::DemiBold);
  EXPECT_EQ(section_->row(1)->labelView()->font().weight(), QFont::Normal);
  const QImage image = section_->table()->grab().toImage();
  // Near the bottom of the row, 20 px in, to read the row's fill and not the label's glyphs. The
  // same spot in the next row serves as the comparison.
  const QPoint inside = section_->row(0)->geometry().bottomLeft() + QPoint(20, -2);
  const QPoint outside = section_->row(1)->geometry().bottomLeft() + QPoint(20, -2);
  EXPECT_TRUE(near(image.pixelColor(inside), blend(p.accentTint, p.surf))) << hex(image.pixelColor(inside));
  EXPECT_TRUE(near(image.pixelColor(outside), p.surf)) << hex(image.pixelColor(outside));
  // The tint is clipped by the table's top corners.
  EXPECT_TRUE(near(image.pixelColor(0, 0), p.paper)) << hex(image.pixelColor(0, 0));

  // Another row: only it. The same row again: nothing.
  click(2);
  EXPECT_EQ(section_->selection(), 2);
  EXPECT_FALSE(section_->row(0)->isSelected());
  click(2);
  EXPECT_EQ(section_->selection(), std::nullopt);
  EXPECT_FALSE(section_->removeButton()->isEnabled());
  // From the keyboard: Space on a focused row.
  section_->row(1)->setFocus();
  QTest::keyClick(section_->row(1), Qt::Key_Space);
  EXPECT_EQ(section_->selection(), 1);
  QTest::keyClick(section_->row(1), Qt::Key_Space);
  EXPECT_EQ(section_->selection(), std::nullopt);

  // "−" removes the selected record, clears the selection, marks unsaved.
  click(0);
  // The rows below move up, so an index 0 kept after the removal would point at warranty-card and
  // a second click would remove that too.
  QTest::mouseClick(section_->removeButton(), Qt::LeftButton);
  EXPECT_EQ(section_->selection(), std::nullopt);
  EXPECT_EQ(editor_.status(), ConfigEditorState::Status::unsaved());
  ASSERT_EQ(section_->rowCount(), 2);
  EXPECT_EQ(section_->row(0)->labelView()->text(), u"warranty-card"_s);
  EXPECT_EQ(section_->row(1)->labelView()->text(), u"lease"_s);
  EXPECT_FALSE(draftText().contains(u"invoice"_s));
  // The first remaining record follows "doctypes:" directly: the blank line behind the removed
  // record went with it, while the comment on the next name is kept.
  EXPECT_TRUE(draftText().contains(u"doctypes:\n  - name: warranty-card  # the shop's\n"_s));
}

// A selection is tied to the record and not only to its index. Here index 1 stays valid after the
// change but belongs to another record, so it must be dropped.
TEST_F(RecordsTest, AStaleSelectionRemovesNothing) {
  load(kThreeRecords);
  make();
  click(1);
  ASSERT_EQ(section_->selection(), 1);
  // Meanwhile the first record goes (another screen, a revert): lease now
  // stands at index 1.
  editor_.mutate([](const ConfigDocument& d) { return d.removingRecord(u"doctypes", 0); });
  ASSERT_EQ(section_->drawn()[1].label(), u"lease"_s);
  EXPECT_EQ(section_->selection(), std::nullopt);
  EXPECT_FALSE(section_->removeButton()->isEnabled());
  const QString before = draftText();
  // Called directly, since the disabled button would swallow a click and the guard inside the
  // method would not be reached.
  section_->removeSelected();
  EXPECT_EQ(draftText(), before);

  // A draft change that leaves the records alone keeps the selection.
  click(1);
  // Alters the draft's text outside the records; dropping the selection at every draft change
  // would fail here.
  editor_.mutate([](const ConfigDocument& d) { return d.settingScalar(u"name", u"Home 2"); });
  EXPECT_EQ(section_->selection(), 1);
  EXPECT_TRUE(section_->row(1)->isSelected());
}

TEST_F(RecordsTest, RowsFollowTheDensity) {
  load(kThreeRecords);
  const struct {
    TavroDensity density;
    int height;
  } cases[] = {{TavroDensity::compact, 24}, {TavroDensity::standard, 30}, {TavroDensity::roomy, 38}};
  for (const auto& c : cases) {
    // Builds the section anew for each density on the same loaded editor.
    make(c.density);
    EXPECT_EQ(section_->row(0)->height(), c.height);
    // The last row is measured as well as the first, so that nothing drawn between rows can add to
    // the height of one of them.
    EXPECT_EQ(section_->row(2)->height(), c.height);
  }
}

}  // namespace
}  // namespace tavro::app::test
