/*
 * Checks the design kit's note and notice blocks: wrapping, alignment, fills, tints, and which of
 * their texts can be selected and copied. Widgets are laid out on a test page of known width, then
 * their inner text views are inspected, their grabbed pixels read, or mouse drags and a copy
 * shortcut sent to them. Inner views report geometry relative to their parent, so positions are
 * converted before they are used inside another view. The last test assembles the blocks for
 * screenshots in both modes and asserts nothing itself.
 */
#include "ui/design/notices.hpp"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/design/design_support.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/status_marks.hpp"

namespace tavro::app {
namespace {

using test::blend;
using test::hex;
using test::near;

// Has to stay long enough to fill more than three lines of 484 px in the 11 px sans font; the
// wrapping test asserts this before it relies on it.
const QString kNote = QStringLiteral(
    "Settings in this section are written to vault.yaml and checked by tavro doctor before they are saved; "
    "a draft that does not pass is kept here, and nothing is written until it does. Other people using the "
    "vault see the change the next time they run a command, and the audit log records who saved it.");

// The second argument limits the length of a line, not the width of the note. The short note
// beside it gives the height of a single line to compare with.
TEST(RuledNote, LongTextWrapsAtItsWidthAndTheBarFollows) {
  const TavroPalette p = test::lightPalette();
  RuledNote* note = nullptr;
  RuledNote* shortNote = nullptr;
  auto root = test::page(false, 640, [&](QVBoxLayout* column) {
    note = new RuledNote(kNote, 484);
    shortNote = new RuledNote(QStringLiteral("Saved."), 484);
    column->addWidget(note);
    column->addWidget(shortNote);
  });
  WrapText* text = note->textView();
  const TextBlock natural = oneLine(kNote, TavroFonts::sansFont(11));
  // Guards the premise of the checks below: text wider than 3 × 484 = 1452 px on one line cannot
  // fit in fewer than four. It is an assert because the line counts would mean little if the text
  // were shortened.
  ASSERT_GT(natural.size().width(), 3 * 484);
  EXPECT_GE(text->lineCount(), 4);
  // At least three more lines than the short note, counted at no less than 14 px each, make the
  // long one more than 42 px taller.
  EXPECT_GT(note->heightForWidth(600), shortNote->heightForWidth(600) + 3 * 14);
  EXPECT_EQ(note->height(), note->heightForWidth(note->width()));
  // Lines stop at 484 even though the note is wider.
  EXPECT_GT(text->width(), 484);
  // The view itself is wider than the limit, so equal heights at both widths show that the extra
  // room does not change the wrapping.
  EXPECT_EQ(text->heightForWidth(text->width()), text->heightForWidth(484));

  const QImage image = note->grab().toImage();
  const int h = image.height();
  // The first and last rows are included so that a bar that stops short of the note, or is rounded
  // at its ends, fails. The bar covers columns 0 and 1.
  for (int y : {0, 1, h / 2, h - 2, h - 1}) {
    EXPECT_TRUE(near(image.pixelColor(0, y), p.accent)) << y << " " << hex(image.pixelColor(0, y));
    EXPECT_TRUE(near(image.pixelColor(1, y), p.accent)) << y;
  }
  // The bottom row is already filled right beside the bar, so the corners on that side are not
  // rounded.
  EXPECT_TRUE(near(image.pixelColor(3, h - 1), p.sunk));
  // Square at the bar, round on the trailing side.
  EXPECT_TRUE(near(image.pixelColor(image.width() - 1, 0), p.paper)) << hex(image.pixelColor(image.width() - 1, 0));
  EXPECT_TRUE(near(image.pixelColor(image.width() - 1, h / 2), p.sunk));
}

// Without a heading the text takes the place the heading would have, at (32, 12), and no empty gap
// is left above it. With one, the text moves below it.
TEST(RuledNote, TextStartsBesideTheDotWithoutAHeading) {
  RuledNote* plain = nullptr;
  RuledNote* headed = nullptr;
  auto root = test::page(false, 600, [&](QVBoxLayout* column) {
    plain = new RuledNote(QStringLiteral("Nothing was changed."), 484);
    headed = new RuledNote(QStringLiteral("Nothing was changed."), 484, QStringLiteral("Heads up"));
    headed->setTint(&TavroPalette::ochre);
    column->addWidget(plain);
    column->addWidget(headed);
  });
  const QRectF dot = RuledNote::dotRect();
  EXPECT_EQ(dot, QRectF(15, 19, 6, 6));
  EXPECT_FALSE(plain->headingView()->isVisible());
  const QRect text = plain->textView()->geometry();
  EXPECT_EQ(text.topLeft(), QPoint(32, 12));
  // The dot's top, at y 19, has to be between the top of the first line and its baseline, which
  // keeps the dot beside that line and not above or below it.
  EXPECT_LE(text.top(), dot.top());
  EXPECT_GT(text.top() + plain->textView()->firstBaseline(), dot.top());
  EXPECT_EQ(headed->headingView()->geometry().topLeft(), QPoint(32, 12));
  // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the first free
  // row; the remaining 3 is the gap between heading and text.
  EXPECT_EQ(headed->textView()->geometry().top(), headed->headingView()->geometry().bottom() + 1 + 3);
  const QImage image = headed->grab().toImage();
  // The dot's centre is (18, 22), a point inside its 6 px square. The default tint would show the
  // accent there, so ochre proves that setTint reaches the painting.
  EXPECT_TRUE(near(image.pixelColor(dot.center().toPoint()), test::lightPalette().ochre));
}

// Rows with one digit and with three must line up in a list, so the text starts at x 26 in both
// and the number does not push it aside.
TEST(EnumeratedRow, NumberBoxIsTheSameWhateverTheNumber) {
  EnumeratedRow* one = nullptr;
  EnumeratedRow* hundred = nullptr;
  auto root = test::page(false, 500, [&](QVBoxLayout* column) {
    one = new EnumeratedRow(1, QStringLiteral("$TAVRO_BIN"), QStringLiteral("not set"));
    hundred = new EnumeratedRow(100, QStringLiteral("/usr/local/bin/tavro"), QString());
    column->addWidget(one);
    column->addWidget(hundred);
  });
  for (EnumeratedRow* row : {one, hundred}) {
    EXPECT_EQ(row->textView()->geometry().left(), 26);
    // Number and text are compared by baseline and not by top, since two fonts of different size
    // can share a baseline while their tops differ.
    EXPECT_NEAR(row->numberView()->geometry().top() + row->numberView()->firstBaseline(),
                row->textView()->geometry().top() + row->textView()->firstBaseline(), 0.5);
    // Row 0 belongs to the hairline, so the text has to start below it.
    EXPECT_EQ(row->textView()->geometry().top() > 0, true);
    EXPECT_TRUE(row->textView()->isSelectable());
    // isHidden() tells whether a view was hidden explicitly. The second row has an empty note, and
    // its note view is expected to stay in the layout all the same.
    EXPECT_FALSE(row->noteView()->isHidden());
  }
  EXPECT_EQ(hundred->numberView()->text(), QStringLiteral("100"));
  // The fixed number box still has to hold three digits without cutting them.
  EXPECT_FALSE(hundred->numberView()->isCut());
  // The hairline along the top.
  const QImage image = one->grab().toImage();
  EXPECT_TRUE(near(image.pixelColor(100, 0), blend(test::lightPalette().rule2, test::lightPalette().paper)));
}

// Drags from `from` in one widget to `to` in another (as a person would:
// the press grabs the mouse, the moves go to the pressed widget).
void drag(QWidget* pressed, QPoint from, QPoint to) {
  // Both points are in the coordinates of the pressed widget, so the end point may be outside its
  // rectangle, even at negative values.
  QTest::mousePress(pressed, Qt::LeftButton, {}, from);
  QTest::mouseMove(pressed, to);
  QTest::mouseRelease(pressed, Qt::LeftButton, {}, to);
}

// Label and detail are separate views, and a selection must not run from one into the other. Each
// pair is dragged in both directions and then copied from.
TEST(Blocks, DetailsAreSelectableTheirLabelsAreNot) {
  ProblemBlock* problem = nullptr;
  WillRunBlock* run = nullptr;
  auto root = test::page(false, 500, [&](QVBoxLayout* column) {
    problem = new ProblemBlock(QStringLiteral("doctor failed"),
                               QStringLiteral("vault.yaml:12: unknown key \"doctype\" (did you mean \"doctypes\"?)"));
    run = new WillRunBlock(QStringLiteral("tavro ingest --select 1,2 -- ~/Inbox/a.pdf ~/Inbox/b.pdf"),
                           QStringLiteral("will run"));
    column->addWidget(problem);
    column->addWidget(run);
  });
  // Lets one loop run the same checks on both blocks, which name their detail views differently.
  struct Pair {
    WrapText* label;
    WrapText* detail;
  } pairs[] = {{problem->labelView(), problem->detailView()}, {run->labelView(), run->commandView()}};
  for (const Pair& pair : pairs) {
    EXPECT_FALSE(pair.label->isSelectable());
    EXPECT_TRUE(pair.detail->isSelectable());
    // A drag from the label down into the detail selects nothing.
    const QPoint inDetail = pair.detail->geometry().center() - pair.label->geometry().topLeft();
    drag(pair.label, QPoint(1, 3), inDetail);
    EXPECT_TRUE(pair.label->selectedText().isEmpty());
    EXPECT_TRUE(pair.detail->selectedText().isEmpty());
    // A drag from the detail up over the label selects within the detail only.
    const QPoint overLabel = pair.label->geometry().topLeft() - pair.detail->geometry().topLeft();
    // The press is near the end of the last line and the release is above the first, so the drag
    // passes over the whole text and the selection must equal it.
    drag(pair.detail, QPoint(pair.detail->width() - 1, pair.detail->height() - 2), overLabel);
    EXPECT_EQ(pair.detail->selectedText(), pair.detail->text());
    EXPECT_TRUE(pair.label->selectedText().isEmpty());
    // The detail takes the focus before the shortcut is sent to it. The clipboard is shared by the
    // application, but the two details differ, so text left from the first pair cannot satisfy the
    // second.
    pair.detail->setFocus();
    QTest::keySequence(pair.detail, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), pair.detail->text());
  }
  // The label was given in lower case and without a colour, so this checks both the capitals and
  // the default ochre.
  EXPECT_EQ(problem->labelView()->text(), QStringLiteral("DOCTOR FAILED"));
  EXPECT_EQ(problem->labelView()->shownColour(), test::lightPalette().ochre);
}

// None of these blocks is given a colour, so what they paint is their default role in the palette
// of the mode.
TEST(Blocks, FillsFallBackToTheirRolesInBothModes) {
  for (bool dark : {false, true}) {
    const TavroPalette p = test::paletteFor(dark);
    WellBlock* well = nullptr;
    ProblemBlock* problem = nullptr;
    PointerNote* pointer = nullptr;
    DeclinedNotice* declined = nullptr;
    auto root = test::page(dark, 400, [&](QVBoxLayout* column) {
      // The well and the declined notice are containers filled through addWidget, while the other
      // two build their content from the strings they are given.
      well = new WellBlock;
      well->addWidget(new WrapText(QStringLiteral("x"), TavroFonts::sansFont(11)));
      problem = new ProblemBlock(QStringLiteral("label"), QStringLiteral("detail"));
      pointer = new PointerNote(QStringLiteral("Tags are the vault's people."));
      declined = new DeclinedNotice;
      declined->addWidget(new WrapText(QStringLiteral("Declined"), TavroFonts::sansFont(11)));
      column->addWidget(well);
      column->addWidget(problem);
      column->addWidget(pointer);
      column->addWidget(declined);
    });
    // The sunk colour is compared as it is. The tints are translucent, so the expected pixel is
    // the tint blended over the paper.
    struct Case {
      QWidget* block;
      QColor fill;
    } cases[] = {{well, p.sunk}, {problem, blend(p.ochreTint, p.paper)}, {pointer, blend(p.accentTint, p.paper)}};
    for (const Case& c : cases) {
      const QImage image = c.block->grab().toImage();
      // The sample is taken near the right edge because the short texts do not reach that far.
      EXPECT_TRUE(near(image.pixelColor(image.width() - 4, image.height() / 2), c.fill))
          << c.block->metaObject()->className() << " dark " << dark;
      // A block takes the full 360 px that the 400 px page leaves to its column, whatever the
      // length of its text.
      EXPECT_EQ(c.block->width(), 360);
    }
    const QImage image = declined->grab().toImage();
    // The declined notice has a bar at its left edge but no fill: column 1 is ochre and column 5
    // is paper again.
    EXPECT_TRUE(near(image.pixelColor(1, image.height() / 2), p.ochre));
    EXPECT_TRUE(near(image.pixelColor(5, image.height() / 2), p.paper));
  }
}

// Shows the blocks with short, long and missing texts on one sheet, so a change in wrapping or
// spacing can be seen in both modes.
TEST(Blocks, Screenshots) {
  test::shootBoth("design-blocks", 560, [](QVBoxLayout* column, bool) {
    column->addWidget(new SheetTitle(QStringLiteral("New vault"),
                                     QStringLiteral("A folder with a vault.yaml, the category folders and an "
                                                    "INDEX.md. Nothing outside the folder is touched.")));
    column->addWidget(new SheetTitle(QStringLiteral("Title alone")));
    // The headings share one row with different dot and text sizes; the stretch at its end keeps
    // them together on the left.
    auto* headings = new QHBoxLayout;
    headings->setSpacing(18);
    headings->addWidget(new StateHeading({QStringLiteral("filed"), &TavroPalette::green, 6, 9}));
    headings->addWidget(new StateHeading({QStringLiteral("needs a look"), &TavroPalette::ochre, 7, 9}));
    headings->addWidget(new StateHeading({QStringLiteral("failed"), &TavroPalette::red, 8, 10}));
    headings->addStretch(1);
    column->addLayout(headings);
    column->addWidget(new RuledNote(
        QStringLiteral("The index lists every document by category and year. It is regenerated by tavro "
                       "after each change, so edits made by hand are replaced the next time a command runs."),
        484));
    column->addWidget(new RuledNote(QStringLiteral("Moves are verified with SHA-256 and can be rolled back."), 484,
                                    QStringLiteral("Every change is reversible")));
    auto* declined = new DeclinedNotice;
    declined->addWidget(new WrapText(QStringLiteral("Declined: no doctype matched"),
                                     TavroFonts::sansFont(12, QFont::DemiBold)));
    declined->addWidget(new WrapText(QStringLiteral("scan-0042.pdf stays in the inbox until you classify it."),
                                     TavroFonts::sansFont(11), &TavroPalette::ink2));
    column->addWidget(declined);
    auto* well = new WellBlock;
    well->addWidget(new MicroLabel(QStringLiteral("in a well"), 8));
    well->addWidget(new WrapText(QStringLiteral("Anything the caller puts in it."), TavroFonts::sansFont(11)));
    column->addWidget(well);
    // A command long enough to need wrapping, with a quoted path that contains a space.
    column->addWidget(new WillRunBlock(
        QStringLiteral("tavro --vault ~/Documents/Vault ingest --select 1,3,4 --json -- ~/Inbox/scan-0042.pdf "
                       "'~/Inbox/Policy renewal.pdf'"),
        QStringLiteral("will run")));
    column->addWidget(new PointerNote(QStringLiteral(
        "People are the owners a document can have. Each becomes a tag, so the vocabulary follows this list.")));
    // The line break in the detail gives a block with two separate lines of output.
    column->addWidget(new ProblemBlock(QStringLiteral("vault.yaml did not pass"),
                                       QStringLiteral("tavro doctor: vault.yaml:14: unknown key \"doctype\"\n"
                                                      "hint: the list of custom types is \"doctypes\"")));
    // Passes red and its tint explicitly, in place of the ochre the block above falls back to.
    column->addWidget(new ProblemBlock(QStringLiteral("tavro not found"), QStringLiteral("exit status 127"),
                                       &TavroPalette::red, &TavroPalette::redTint));
    column->addWidget(new EnumeratedRow(1, QStringLiteral("$TAVRO_BIN"), QStringLiteral("not set")));
    column->addWidget(new EnumeratedRow(2, QStringLiteral("/opt/tavro/bin/tavro (beside the app)"),
                                        QStringLiteral("not found")));
    // Three digits and an empty note, the two edge cases of a numbered row.
    column->addWidget(new EnumeratedRow(100, QStringLiteral("/usr/local/bin/tavro"), QString()));
  });
}

}  // namespace
}  // namespace tavro::app
