// The editor's table widgets: cells and their shared focus value, compact
// buttons, remove marks, the table box and the section frames.
#include <QAccessible>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "section_support.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/editor/table_widgets.hpp"

namespace tavro::app::test {
namespace {

// A spot of the cell's fill clear of its text: its far right, mid-height.
QColor fillAt(CellField* cell) {
  const QImage image = cell->grab().toImage();
  return image.pixelColor(image.width() - 4, image.height() / 2);
}
// The middle of the top edge, where the border lies.
QColor edgeAt(CellField* cell) {
  const QImage image = cell->grab().toImage();
  return image.pixelColor(image.width() - 12, 0);
}

TEST_F(SectionTest, CellsFollowTheSharedFocusValue) {
  const TavroPalette p = lightPalette();
  CellFocus focus;
  QList<CellField*> cells;
  auto* grid = new QWidget;
  auto* layout = new QGridLayout(grid);
  for (int row = 0; row < 2; ++row) {
    for (bool tag : {false, true}) {
      auto* cell = new CellField(u"Name"_s, tag, &focus, PersonField{row, tag}, {});
      cell->setText(u"x"_s);
      layout->addWidget(cell, row, tag ? 1 : 0);
      cells.append(cell);
    }
  }
  place(grid);
  CellField* name0 = cells[0];
  CellField* tag1 = cells[3];

  // The value names a cell: that cell takes keyboard focus.
  focus.setValue(PersonField{1, true});
  EXPECT_TRUE(tag1->hasFocus());
  EXPECT_FALSE(cells[2]->holdsFocusValue());  // same row, other column

  // Hover without focus: the fill and no border; focus: fill and border.
  hover(name0, true);
  EXPECT_TRUE(name0->isHovering());
  EXPECT_TRUE(near(fillAt(name0), p.sunk)) << hex(fillAt(name0));
  EXPECT_TRUE(near(edgeAt(name0), p.sunk)) << hex(edgeAt(name0));
  EXPECT_TRUE(near(fillAt(tag1), p.sunk));
  EXPECT_TRUE(near(edgeAt(tag1), blend(p.rule, p.sunk))) << hex(edgeAt(tag1));
  hover(name0, false);
  EXPECT_TRUE(near(fillAt(name0), p.paper)) << hex(fillAt(name0));

  // A click moves focus, and fill and border move with it.
  QTest::mouseClick(name0, Qt::LeftButton);
  EXPECT_EQ(focus.value(), (PersonField{0, false}));
  EXPECT_TRUE(near(edgeAt(name0), blend(p.rule, p.sunk)));
  EXPECT_TRUE(near(fillAt(tag1), p.paper)) << hex(fillAt(tag1));
  EXPECT_TRUE(near(edgeAt(tag1), p.paper));

  // Focus leaving for something that is no cell empties the value; an
  // empty value takes focus from the cell that has it.
  auto* other = new QLineEdit(grid);
  other->show();
  other->setFocus();
  EXPECT_EQ(focus.value(), std::nullopt);
  name0->setFocus();
  focus.setValue(std::nullopt);
  EXPECT_FALSE(name0->hasFocus());
}

TEST_F(SectionTest, CellsWriteEditsAndKeepWhatIsBeingTyped) {
  // A tag-like binding: the draft keeps the trimmed text.
  QString draft = u"ab"_s;
  int writes = 0;
  CellFocus focus;
  auto* cell = new CellField(u"tag"_s, true, &focus, PersonField{0, true},
                             CellBinding{
                                 .get = [&] { return draft; },
                                 .set = [&](const QString& t) {
                                   ++writes;
                                   draft = t.trimmed();
                                 },
                                 .stored = [](const QString& t) { return t.trimmed(); },
                             });
  place(cell);
  cell->showDraftValue(draft);
  cell->setFocus();
  cell->end(false);
  typeKeys(cell, u" c"_s);
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(draft, u"ab c"_s);
  typeKeys(cell, u" "_s);
  EXPECT_EQ(cell->text(), u"ab c "_s);
  // setText() is never how a person edits: only edits are written.
  cell->showDraftValue(u"ab c"_s);
  EXPECT_EQ(cell->text(), u"ab c "_s);
  EXPECT_EQ(writes, 3);
  // Another value from the draft replaces the text even while focused.
  draft = u"zz"_s;
  cell->showDraftValue(draft);
  EXPECT_EQ(cell->text(), u"zz"_s);
  EXPECT_EQ(writes, 3);
  // Focus leaving shows the draft's own form.
  typeKeys(cell, u" "_s);
  EXPECT_EQ(cell->text(), u"zz "_s);
  cell->clearFocus();
  EXPECT_EQ(cell->text(), u"zz"_s);
}

TEST_F(SectionTest, CompactButtonsAndRemoveMarks) {
  const TavroPalette p = lightPalette();
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  auto* plus = new CompactButton(u"+"_s, u"Add one"_s);
  auto* minus = new CompactButton(u"\u2212"_s, u"Remove it"_s);
  auto* mark = new RemoveMark(u"Remove Ana"_s);
  mark->setFixedWidth(22);
  row->addWidget(plus);
  row->addWidget(minus);
  row->addWidget(mark);
  row->addStretch(1);
  minus->setEnabled(false);
  place(box);

  QSignalSpy plusClicks(plus, &QAbstractButton::clicked);
  QSignalSpy minusClicks(minus, &QAbstractButton::clicked);
  // The whole rectangle takes clicks, its padding included.
  QTest::mouseClick(plus, Qt::LeftButton, {}, QPoint(3, plus->height() / 2));
  QTest::mouseClick(minus, Qt::LeftButton, {}, QPoint(minus->width() / 2, minus->height() / 2));
  EXPECT_EQ(plusClicks.count(), 1);
  EXPECT_EQ(minusClicks.count(), 0);
  EXPECT_EQ(plus->markColour(), p.ink);
  EXPECT_EQ(minus->markColour(), p.ink3);
  EXPECT_EQ(plus->toolTip(), u"Add one"_s);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(minus)->text(QAccessible::Name), u"Remove it"_s);
  // Disabled, the border stays `rule` and the mark is ink3.
  const QImage image = minus->grab().toImage();
  EXPECT_TRUE(near(image.pixelColor(image.width() / 2, 0), blend(p.rule, p.paper)));
  EXPECT_LE(distance(farthestFrom(image, p.paper, image.rect().adjusted(3, 3, -3, -3)), p.paper),
            distance(p.ink3, p.paper) + 3);

  // The mark sits at the trailing edge; only the glyph takes clicks.
  QSignalSpy marks(mark, &QAbstractButton::clicked);
  EXPECT_EQ(mark->markRect().right(), mark->width() - 1);
  QTest::mouseClick(mark, Qt::LeftButton, {}, QPoint(1, mark->height() / 2));
  EXPECT_EQ(marks.count(), 0);
  QTest::mouseClick(mark, Qt::LeftButton, {}, mark->markRect().center());
  EXPECT_EQ(marks.count(), 1);
  EXPECT_EQ(mark->markColour(), p.ink3);
  hover(mark, true);
  EXPECT_EQ(mark->markColour(), p.ink);
  EXPECT_EQ(mark->toolTip(), u"Remove Ana"_s);
}

TEST_F(SectionTest, TableBoxAndSectionFrames) {
  const TavroPalette p = lightPalette();
  auto* table = new TableBox;
  auto* filled = new QWidget;
  filled->setFixedHeight(30);
  table->rows()->addWidget(filled);
  auto* shortNote = new GutterSection(u"Custom doctypes"_s, u"short"_s, std::nullopt, table);
  auto* longNote = new GutterSection(
      u"Custom doctypes"_s,
      u"Edited as their own YAML lines; tavro doctor decides whether the result is a doctype."_s,
      SettingScope::vaultFile(u"doctypes"_s), new QWidget);
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->addWidget(shortNote);
  layout->addWidget(longNote);
  place(column);

  EXPECT_EQ(shortNote->scopeBadge(), nullptr);
  ASSERT_NE(longNote->scopeBadge(), nullptr);
  EXPECT_EQ(longNote->scopeBadge()->look().text, u"doctypes"_s);
  for (GutterSection* s : {shortNote, longNote}) {
    EXPECT_EQ(s->gutter()->width(), 150);
    EXPECT_EQ(s->content()->x(), 170);
  }
  EXPECT_GT(longNote->noteView()->lineCount(), 1);
  EXPECT_FALSE(longNote->noteView()->isCut());
  EXPECT_GE(longNote->noteView()->height(), longNote->noteView()->heightForWidth(150));

  // The box: surf inside, a rule border over its rows, round corners that
  // clip a row's own fill.
  const QImage plain = table->grab().toImage();
  EXPECT_TRUE(near(plain.pixelColor(plain.width() / 2, plain.height() / 2), p.surf));
  EXPECT_TRUE(near(plain.pixelColor(plain.width() / 2, 0), blend(p.rule, p.surf)));
  EXPECT_TRUE(near(plain.pixelColor(0, 0), p.paper)) << hex(plain.pixelColor(0, 0));
  QImage rowFill(filled->size(), QImage::Format_ARGB32_Premultiplied);
  rowFill.fill(Qt::transparent);
  QPainter painter(&rowFill);
  TableBox::fillRow(painter, filled, p.accent);
  painter.end();
  EXPECT_EQ(rowFill.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(rowFill.pixelColor(rowFill.width() / 2, rowFill.height() / 2), p.accent);
}

TEST_F(SectionTest, InlineSectionHeadingSharesItsBaseline) {
  auto* section = new InlineSection(u"People"_s, u"owner inference matches these names"_s, 8, new QWidget);
  place(section);
  EXPECT_EQ(section->titleView()->text(), u"PEOPLE"_s);
  const qreal title = section->titleView()->y() + section->titleView()->firstBaseline();
  const qreal note = section->noteView()->y() + section->noteView()->firstBaseline();
  EXPECT_NEAR(title, note, 1);
  EXPECT_EQ(section->noteView()->x() - section->titleView()->geometry().right() - 1, 9);
  EXPECT_EQ(section->content()->y() - section->titleView()->parentWidget()->geometry().bottom() - 1, 8);
}

}  // namespace
}  // namespace tavro::app::test
