// The Triage screen: its empty state, the declined rows of batch4 with their
// reasons and chips, ticking, leaving alone and putting back, the assignment
// pane and its preview run, the doctype picker, and the preview sheet.
#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>
#include <QTest>
#include <gtest/gtest.h>

#include "app/support/contrast.hpp"
#include "app/support/shots.hpp"
#include "app/ui/review/triage_fixture.hpp"
#include "core/review/review_screen.hpp"
#include "ui/design/button.hpp"
#include "ui/design/field.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app {
namespace {

using test::FakeModelCLI;
using test::ingestFixture;
using Kind = AppModel::DoctypeSource::Kind;

// The tests build the screen with makeTriage, hand it a batch through propose, makeBatch or
// previewBatch4, and drive triage_ as a person would, by presses, keys and typed text. What comes
// of it is read from the widgets, from model() and from the commands recorded by fake(). A command
// stays open until the test answers or fails it by the position that next() returns, so what shows
// while it runs can be checked in between. settle() comes before geometry or pixels are read.
class TriageView_ : public test::TriageTest {};

TEST_F(TriageView_, EmptyStateUntilABatchAndAfterItIsDiscarded) {
  makeTriage();
  EXPECT_EQ(triage_->currentPage(), triage_->emptyView());
  EXPECT_EQ(triage_->emptyView()->titleView()->text(), "Nothing to triage yet");
  EXPECT_EQ(triage_->emptyView()->textView()->text(),
            "Analyse some documents on Review. Anything tavro declines to classify shows up here with its "
            "reason, so you can say what it is \u2014 or leave it alone.");
  // The sentence has to wrap within 440 and be given the height that this width calls for, or its
  // last lines would be cut off.
  WrapText* text = triage_->emptyView()->textView();
  EXPECT_LE(text->width(), 440);
  EXPECT_GE(text->height(), text->heightForWidth(text->width()));

  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  // A tick is made before the discard, so the empty set at the end shows that discarding drops
  // ticks and not that there were none.
  pressRow(2);
  EXPECT_EQ(triage_->ticked(), (QSet<qint64>{2}));
  model().discardBatch();
  EXPECT_EQ(triage_->currentPage(), triage_->emptyView());
  EXPECT_TRUE(triage_->ticked().isEmpty());
}

TEST_F(TriageView_, Batch4ListsItsDeclinedDocuments) {
  makeTriage();
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  EXPECT_NE(triage_->currentPage(), triage_->emptyView());
  EXPECT_EQ(triage_->title()->subtitleView()->text(),
            "3 files tavro did not file. Saying what one is and leaving it alone are both answers.");
  EXPECT_EQ(choiceLabels(), (QStringList{"Pending 3", "Left alone 0"}));
  const QList<ProposalRef>& rows = triage_->rows().rows();
  // These are proposal indices, not row positions: proposal 1 was not declined and is absent, so
  // proposal 3 stands at position 1. Helpers such as pressRow and menuItem take the index, rowRect
  // the position.
  ASSERT_EQ(triage::indicesOf(rows), (QList<qint64>{2, 3, 4}));
  QStringList reasons, chips;
  for (const ProposalRef& p : rows) {
    reasons.append(triage::reasonText(*p));
    chips.append(triage::asReadText(*p));
  }
  EXPECT_EQ(reasons, (QStringList{"tavro read it but could not say what it is.", "no rule or model named a doctype",
                                  "no text could be read"}));
  // The third document had no text to read, so its chip is a dash and not "unclassified".
  EXPECT_EQ(chips, (QStringList{"unclassified", "unclassified", "\u2014"}));
  // Hovering the file cell shows the whole path.
  const QRect row = triageList()->rowRect(1);
  // Asks for the tooltip at a fraction x of the row's width and gives back an empty string when
  // none is up. The event goes to the viewport because rowRect is in viewport coordinates; 0.15
  // falls within the file cell.
  const auto tip = [&](qreal x) {
    const QPoint point(row.left() + int(row.width() * x), row.center().y());
    QHelpEvent help(QEvent::ToolTip, point, triageList()->viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(triageList()->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(tip(0.15), "/in/scan/gamma.png");
  EXPECT_EQ(menuTexts(2), (QStringList{"Leave unclassified", "Show in Folder"}));
  // Proposal 3 is the row at position 1 hovered above, so the path revealed must be the one its
  // tooltip gave.
  menuItem(3, "Show in Folder");
  EXPECT_EQ(revealer_.revealed, QStringList{"/in/scan/gamma.png"});
}

// After a switch to another vault, the batch read for the first says whose
// it is, and where it can be filed; switching back, it is that vault's again.
TEST_F(TriageView_, ABatchReadForAnotherVaultSaysWhoseItIs) {
  // The vault is set before the batch is read, since the note compares the vault in use at reading
  // with the one in use now.
  model().setVaultPath("/home/ada/Klient A");
  makeTriage();
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  RuledNote* note = triage_->otherVaultNote();
  // isVisibleTo asks whether the note would show if the screen did, so the answer does not hang on
  // the window itself being up.
  EXPECT_FALSE(note->isVisibleTo(triage_));
  model().setVaultPath("/home/ada/Klient B");
  ASSERT_TRUE(note->isVisibleTo(triage_));
  EXPECT_EQ(note->headingView()->text(), "Read for another vault");
  EXPECT_EQ(note->textView()->text(),
            "These documents were read for \u201C/home/ada/Klient A\u201D, and the vault in use is now "
            "\u201C/home/ada/Klient B\u201D. They can be filed only into \u201C/home/ada/Klient A\u201D: choose it "
            "again to file them.");
  // Switching vaults keeps the batch: its declined rows stay listed under the note.
  EXPECT_EQ(triage::indicesOf(triage_->rows().rows()), (QList<qint64>{2, 3, 4}));
  for (const bool dark : {false, true}) {
    // These views are built after the switch, so the note in the pictures comes from the model's
    // state at construction and not from having seen the vault change.
    test::ReviewPage page(new TriageView(model(), revealer_), {1280, 720}, dark);
    test::shoot(&page, dark ? QStringLiteral("triage-other-vault-dark") : QStringLiteral("triage-other-vault-light"));
  }
  model().setVaultPath("/home/ada/Klient A");
  EXPECT_FALSE(note->isVisibleTo(triage_));
}

TEST_F(TriageView_, ANarrowTableKeepsItsLeastColumnsAndRowsGrowWithTheirReason) {
  // The window is 619 wide, which leaves the table no more than 300.
  makeTriage({300 + 318 + 1, 640});
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  settle();
  EXPECT_LE(triage_->table()->width(), 300);
  // The two widths come to 220, which leaves at most 80 of the table's 300 for whatever stands
  // beside these columns.
  EXPECT_EQ(triageList()->columns(), (TriageColumns{82.5, 137.5}));
  // The unclassified sentence wraps in 137.5 − 12; a short reason does not.
  EXPECT_GT(triageList()->rowRect(0).height(), triageList()->rowRect(2).height());
}

TEST_F(TriageView_, LeavingARowAloneAndPuttingItBack) {
  makeTriage();
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  menuItem(2, "Leave unclassified");
  // Leaving proposal 2 alone does not touch what is selected for filing: proposal 1 stays
  // selected, and the count below still speaks of two fileable documents.
  EXPECT_EQ(model().batch()->selection, QSet<qint64>{1});
  EXPECT_EQ(review::selectionCount(*model().batch()), "1 of 2 fileable selected");
  EXPECT_EQ(choiceLabels(), (QStringList{"Pending 2", "Left alone 1"}));

  // Segment 1 is the "Left alone" choice, in the same order as the labels checked above.
  QTest::mouseClick(triage_->listChoice()->segments()[1], Qt::LeftButton);
  EXPECT_TRUE(triage_->showsLeftAlone());
  EXPECT_EQ(triage::indicesOf(triage_->rows().rows()), QList<qint64>{2});
  EXPECT_TRUE(triage_->explainer()->isVisible());
  EXPECT_EQ(menuTexts(2), (QStringList{"Put back in triage", "Show in Folder"}));
  menuItem(2, "Put back in triage");
  EXPECT_EQ(choiceLabels(), (QStringList{"Pending 3", "Left alone 0"}));
  // Putting a row back returns it to the pending list without selecting it for filing.
  EXPECT_EQ(model().batch()->selection, QSet<qint64>{1});
}

TEST_F(TriageView_, TicksFollowClicksAndTheRowsOnShow) {
  makeTriage();
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  // Three places across the width, near the start, in the name and near the end, must tick alike,
  // so the whole row acts as the target and not the box alone.
  pressRow(2, 0.02);  // the tick box
  pressRow(3, 0.3);   // the file name
  pressRow(4, 0.97);  // the "As read" chip
  EXPECT_EQ(triage_->ticked(), (QSet<qint64>{2, 3, 4}));
  EXPECT_EQ(triage_->rows().data(triage_->rows().index(0), Qt::CheckStateRole), Qt::Checked);
  // Two presses on a ticked row take the tick off and put it on again, so the set ends as it
  // began.
  pressRow(3, 0.6);
  pressRow(3, 0.6);
  EXPECT_EQ(triage_->ticked(), (QSet<qint64>{2, 3, 4}));
  // A row that leaves the list takes its tick with it. Otherwise proposal 3 would still be counted
  // by the buttons while out of sight.
  menuItem(3, "Leave unclassified");
  EXPECT_EQ(triage_->ticked(), (QSet<qint64>{2, 4}));

  // Changing the list clears the ticks, so an action cannot reach rows ticked on the other list.
  triage_->setShowLeftAlone(true);
  EXPECT_TRUE(triage_->ticked().isEmpty());
  triage_->setShowLeftAlone(false);
  EXPECT_EQ(triage_->rowMenu(3), nullptr);  // left alone: not on show

  // Back: nothing left alone shows the sentence, not the explainer.
  triage_->setShowLeftAlone(true);
  // Proposal 3 was left alone above and is the sole row here, so putting it back empties the list.
  triage_->toggle(3);
  triage_->putBackButton()->click();
  EXPECT_EQ(triage_->nothingPendingView()->text(), "You have not left anything alone in this batch.");
  EXPECT_FALSE(triage_->explainer()->isVisible());
  EXPECT_FALSE(triage_->table()->isVisible());

  // Coming back starts with no ticks, so the two toggles below account for the whole count in
  // "Leave 2 alone".
  triage_->setShowLeftAlone(false);
  triage_->toggle(2);
  triage_->toggle(4);
  EXPECT_EQ(triage_->leaveButton()->text(), "Leave 2 alone");
  triage_->leaveButton()->click();
  EXPECT_EQ(model().triageLeftAlone(), (QSet<qint64>{2, 4}));
  // Leaving several alone by the button spares the filing selection just as the menu does for one
  // row.
  EXPECT_EQ(model().batch()->selection, QSet<qint64>{1});
  triage_->setShowLeftAlone(true);
  // The rows are listed here but the switch cleared their ticks: the label counts ticks, not rows,
  // and at 0 the button is disabled.
  EXPECT_EQ(triage_->putBackButton()->text(), "Put 0 back in triage");
  EXPECT_FALSE(triage_->putBackButton()->isEnabled());
  triage_->toggle(2);
  triage_->toggle(4);
  EXPECT_EQ(triage_->putBackButton()->text(), "Put 2 back in triage");
  triage_->putBackButton()->click();
  EXPECT_TRUE(model().triageLeftAlone().isEmpty());
  EXPECT_TRUE(triage_->ticked().isEmpty());
}

TEST_F(TriageView_, AClickMakesTheRowCurrentAndSpaceAndTheRowsAccessibleActionTickAsAClickDoes) {
  makeTriage();
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  TriageList* list = triageList();
  // Gives a row position, which is why it is compared with positionOf and not with the proposal
  // index.
  const auto current = [&] { return list->currentIndex().row(); };
  pressRow(3, 0.3);
  EXPECT_EQ(current(), triage_->rows().positionOf(3));
  EXPECT_EQ(triage_->ticked(), (QSet<qint64>{3}));
  // Space on the current row, arrows move without ticking.
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_TRUE(triage_->ticked().isEmpty());
  // Down moves from proposal 3 to proposal 4 and leaves the ticks empty: being current and being
  // ticked are separate states, and a click sets both.
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(current(), triage_->rows().positionOf(4));
  EXPECT_TRUE(triage_->ticked().isEmpty());
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_EQ(triage_->ticked(), (QSet<qint64>{4}));
  // A letter key must leave the ticks as they are; Space is the key that toggles.
  QTest::keyClick(list, Qt::Key_S);
  EXPECT_EQ(triage_->ticked(), (QSet<qint64>{4}));

  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->tableInterface(), nullptr);
  // Toggles a row as a screen reader would, through the action of its first cell. An ASSERT that
  // fails in here leaves the lambda and not the test, so the failure is recorded and the checks
  // after the call still run.
  const auto act = [&](qint64 index) {
    QAccessibleInterface* cell = table->tableInterface()->cellAt(triage_->rows().positionOf(index), 0);
    ASSERT_NE(cell, nullptr);
    QAccessibleActionInterface* actions = cell->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
  };
  act(2);
  EXPECT_EQ(triage_->ticked(), (QSet<qint64>{2, 4}));
  // The cell has to report itself checked too, or the tick could be made through accessibility but
  // not heard.
  EXPECT_TRUE(table->tableInterface()->cellAt(triage_->rows().positionOf(2), 0)->state().checked);
  // Proposal 4 was ticked by Space, so the same action now takes the tick off: it toggles and does
  // not merely set.
  act(4);
  EXPECT_EQ(triage_->ticked(), (QSet<qint64>{2}));
}

TEST_F(TriageView_, TheCurrentRowIsDrawnForTheKeyboardInLightAndDark) {
  // Colours match when each channel differs by 10 or less, so 100 and 110 agree while 100 and 111
  // do not. That leaves room for an edge that is blended a little with what is behind it.
  const auto near = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 10 && std::abs(a.green() - b.green()) <= 10 &&
           std::abs(a.blue() - b.blue()) <= 10;
  };
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    makeTriage({1366, 768}, dark);
    ASSERT_TRUE(propose(ingestFixture("batch4.json")));
    // A widget has keyboard focus only within the active window, so the window is activated before
    // the list is focused; hasFocus is asserted below because the ring depends on it.
    page_->activateWindow();
    QApplication::setActiveWindow(page_.get());
    TriageList* list = triageList();
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Down);
    settle();
    ASSERT_TRUE(list->hasFocus());
    const int current = list->currentIndex().row();
    ASSERT_GE(current, 0);
    // A second row is sampled as well, so the test fails if accent-coloured pixels turn up at
    // those spots on rows that are not current.
    const int other = current == 0 ? 1 : 0;
    test::shoot(page_.get(), dark ? "triage-current-row-dark" : "triage-current-row-light");
    // The viewport is grabbed rather than the page, so the rectangles from rowRect can be used on
    // the image without shifting them. It is taken before Space is pressed, while the row is
    // current but not ticked.
    const QImage image = list->viewport()->grab().toImage();
    const QColor accent = Theme::of(list).accent;
    // The ring's top and leading edges, inside the row.
    const auto ringed = [&](int position) {
      // One sample lies a pixel below the row's top at mid-width, the other two pixels in from its
      // left at mid-height, so both edges of the ring must be drawn inside the row.
      const QRect r = list->rowRect(position);
      return near(image.pixelColor(r.center().x(), r.top() + 1), accent) &&
             near(image.pixelColor(r.left() + 2, r.center().y()), accent);
    };
    EXPECT_TRUE(ringed(current));
    EXPECT_FALSE(ringed(other));
    // Space ticks the row drawn as current.
    QTest::keyClick(list, Qt::Key_Space);
    // current is a position, and proposal() turns it into the index that the set of ticks holds.
    EXPECT_EQ(triage_->ticked(), (QSet<qint64>{triage_->rows().proposal(current).index}));
    page_.reset();
  }
}

// What identifies a control stands out against what is behind it, as
// accessibility guidelines ask (3:1): a tick box, ticked or not, on a plain,
// a ticked and the current row, and a field on its pane.
TEST_F(TriageView_, TickBoxesAndFieldsStandOutInLightAndDark) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    makeTriage({1366, 768}, dark);
    ASSERT_TRUE(propose(ingestFixture("batch4.json")));
    TriageList* list = triageList();
    ASSERT_GE(list->rows().rowCount(), 3);
    // This sets up the three cases the loop below walks: position 0 plain, position 1 ticked,
    // position 2 current. toggle takes a proposal index while setCurrentIndex takes a position in
    // the list.
    triage_->toggle(list->rows().proposal(1).index);
    list->setCurrentIndex(list->rows().index(2));
    list->setFocus(Qt::TabFocusReason);
    settle();
    const QImage rows = test::shoot(page_.get(), dark ? "triage-1366-ticks-dark" : "triage-1366-ticks");
    // The image is of the whole page, so boxes measured in the viewport are moved by the
    // viewport's place on it.
    const QPoint origin = list->viewport()->mapTo(page_.get(), QPoint(0, 0));
    const TavroPalette p = Theme::of(list);
    for (int position = 0; position < 3; ++position) {
      SCOPED_TRACE(position);
      // The box comes from the delegate's own geometry at the palette's density, so the samples
      // follow the box if its size or place changes.
      const QRect box =
          list->delegate()->tickBox(QRectF(list->rowRect(position)), p.density).toRect().translated(origin);
      // Two pixels above the box is the row's own background, which differs between a plain, a
      // ticked and a current row.
      const QColor behind = rows.pixelColor(box.center().x(), box.top() - 2);
      // The outline's top run, or the fill of a ticked box.
      const QColor edge = rows.pixelColor(box.center().x(), position == 1 ? box.top() + 3 : box.top());
      EXPECT_GE(test::contrast(edge, behind), 3.0)
          << edge.name().toStdString() << " on " << behind.name().toStdString();
    }
    // The field is measured the same way: the middle of its top edge against the pane two pixels
    // above it.
    TavroField* owner = triage_->ownerField();
    const QRect field(owner->mapTo(page_.get(), QPoint(0, 0)), owner->size());
    const QColor edge = rows.pixelColor(field.center().x(), field.top());
    const QColor behind = rows.pixelColor(field.center().x(), field.top() - 2);
    EXPECT_GE(test::contrast(edge, behind), 3.0) << edge.name().toStdString() << " on " << behind.name().toStdString();
    page_.reset();
  }
}

TEST_F(TriageView_, ThePickerIsOneTabStopWhoseArrowsWalkItsSuggestions) {
  makeTriage();
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  AppModel::DoctypeSource catalog{.kind = Kind::catalog};
  for (int n = 0; n < 3; ++n) catalog.catalog.append({.name = QStringLiteral("type-%1").arg(n)});
  // Loaded after the window was put together, as tavro answers later.
  model().setDoctypeSource(catalog);
  settle();
  DoctypePicker* picker = triage_->picker();
  ASSERT_EQ(picker->rows().size(), 3);
  QList<QWidget*> order;
  QWidget* w = picker->field();
  // Walks on from the picker's field to the next two places Tab can stop at, passing over widgets
  // that are hidden or take no focus. With the suggestions loaded, a row that took focus would
  // turn up here before the owner field.
  for (int n = 0; n < 2; ++n) {
    // The step comes before the test, so the widget a round starts from is not counted again.
    do {
      w = w->nextInFocusChain();
    } while (w->focusPolicy() == Qt::NoFocus || !w->isVisible());
    order.append(w);
  }
  EXPECT_EQ(order, (QList<QWidget*>{triage_->ownerField(), triage_->identifierField()}));
  // A text field shows no name of its own, so a screen reader depends on this one being set.
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(picker->field())->text(QAccessible::Name).isEmpty());

  // Down and Up pick the next and the previous row and stop at either end;
  // with nothing picked Up starts from the last.
  const struct {
    Qt::Key key;
    const char* text;
  } walk[] = {{Qt::Key_Down, "type-0"}, {Qt::Key_Down, "type-1"}, {Qt::Key_Down, "type-2"}, {Qt::Key_Down, "type-2"},
              {Qt::Key_Up, "type-1"},   {Qt::Key_Up, "type-0"},   {Qt::Key_Up, "type-0"}};
  picker->field()->setFocus();
  // The repeated entries are the ends of the list: a third Down reaches type-2 and a fourth stays
  // there, and likewise Up stays at type-0 without wrapping round.
  for (const auto& step : walk) {
    QTest::keyClick(picker->field(), step.key);
    EXPECT_EQ(picker->field()->text(), step.text);
  }
  EXPECT_TRUE(picker->rows()[0]->isPicked());
  // No name holds this text, so nothing is picked and there are no matches to keep to; Up then
  // starts at the last of the whole list, type-2.
  picker->field()->setText("something typed");
  QTest::keyClick(picker->field(), Qt::Key_Up);
  EXPECT_EQ(picker->field()->text(), "type-2");
  EXPECT_TRUE(picker->rows()[2]->isPicked());

  // A Space typed into the next field is that field's.
  triage_->ownerField()->setFocus();
  QTest::keyClicks(triage_->ownerField(), "Nina Vesk");
  EXPECT_EQ(picker->field()->text(), "type-2");
  EXPECT_EQ(triage_->ownerField()->text(), "Nina Vesk");
}

// Typing then Down picks among the names that hold what was typed, and the
// arrows stay among them; a clicked row lets them walk the whole list again.
TEST_F(TriageView_, DownAfterTypingPicksAmongTheNamesHoldingIt) {
  makeTriage();
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  AppModel::DoctypeSource catalog{.kind = Kind::catalog};
  // The numbers are padded to two digits, annual-report-00 to annual-report-29, and fill positions
  // 0 to 29. The next three names follow at 30, 31 and 32, which makes 33 rows.
  for (int n = 0; n < 30; ++n) catalog.catalog.append({.name = QStringLiteral("annual-report-%1").arg(n, 2, 10, QChar(u'0'))});
  for (const char* name : {"bank-statement", "payslip", "statement"}) catalog.catalog.append({.name = name});
  model().setDoctypeSource(catalog);
  settle();
  DoctypePicker* picker = triage_->picker();
  ASSERT_EQ(picker->rows().size(), 33);
  picker->field()->setFocus();
  // "stat" occurs in bank-statement at 30 and statement at 32, but not in payslip at 31 between
  // them, so the walk has a row to skip.
  QTest::keyClicks(picker->field(), "stat");
  EXPECT_EQ(picker->rows().size(), 33);  // the list stays whole
  // The first match is brought into view as one types.
  SuggestionRow* first = picker->rows()[30];
  // The row's centre is mapped into the viewport: with thirty rows above it, it would lie out of
  // view had the list not scrolled.
  EXPECT_TRUE(picker->listArea()->viewport()->rect().contains(
      first->mapTo(picker->listArea()->viewport(), first->rect().center())));
  const struct {
    Qt::Key key;
    const char* text;
  } walk[] = {{Qt::Key_Down, "bank-statement"}, {Qt::Key_Down, "statement"}, {Qt::Key_Down, "statement"},
              {Qt::Key_Up, "bank-statement"},    {Qt::Key_Up, "bank-statement"}};
  // Down goes from 30 straight to 32 and stops there, and Up returns to 30 and stops, although
  // there are rows on the far side of it.
  for (const auto& step : walk) {
    QTest::keyClick(picker->field(), step.key);
    EXPECT_EQ(picker->field()->text(), step.text);
  }
  EXPECT_TRUE(picker->rows()[30]->isPicked());
  // Clicking payslip ends the narrowing to "stat". From 31, Down gives 32, two Ups pass through 31
  // to 30, and a third reaches annual-report-29, which does not hold "stat".
  QTest::mouseClick(picker->rows()[31], Qt::LeftButton);
  QTest::keyClick(picker->field(), Qt::Key_Down);
  EXPECT_EQ(picker->field()->text(), "statement");
  QTest::keyClick(picker->field(), Qt::Key_Up);
  QTest::keyClick(picker->field(), Qt::Key_Up);
  EXPECT_EQ(picker->field()->text(), "bank-statement");
  QTest::keyClick(picker->field(), Qt::Key_Up);
  EXPECT_EQ(picker->field()->text(), "annual-report-29");
}

TEST_F(TriageView_, NothingDeclined) {
  makeTriage();
  IngestPayload one = ingestFixture("batch4.json");
  // Keeps the first proposal alone, which was not declined. There is a batch, so this is a list
  // with nothing in it and not the screen's empty state.
  one.proposals = one.proposals.mid(0, 1);
  ASSERT_TRUE(propose(one));
  EXPECT_EQ(triage_->title()->subtitleView()->text(),
            "0 files tavro did not file. Saying what one is and leaving it alone are both answers.");
  EXPECT_EQ(choiceLabels(), (QStringList{"Pending 0", "Left alone 0"}));
  EXPECT_EQ(triage_->nothingPendingView()->text(), "Nothing in this batch is waiting on you.");
  EXPECT_TRUE(triage_->nothingPendingView()->isVisible());
  EXPECT_FALSE(triage_->pane()->isVisible());
}

TEST_F(TriageView_, TheAssignmentPaneBuildsThePreviewRun) {
  makeTriage();
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  EXPECT_EQ(triage_->summaryTitle()->text(), "Select one or more files");
  // Until a name is typed the command shows a placeholder, and with no row ticked it ends without
  // paths.
  EXPECT_EQ(triage_->commandView()->textView()->text(), "tavro ingest --set-doctype <name> --propose-only");
  EXPECT_EQ(triage_->previewButton()->text(), "Preview as \u2026");
  EXPECT_FALSE(triage_->previewButton()->isEnabled());
  EXPECT_EQ(triage_->leaveButton()->text(), "Leave 0 alone");
  EXPECT_FALSE(triage_->leaveButton()->isEnabled());

  // The rows are ticked 4 and then 3, yet the command names gamma before delta: paths follow the
  // order of the rows, not of the ticks.
  pressRow(4);
  pressRow(3);
  // Spaces around a value are trimmed, so "  invoice  " becomes invoice and " 2023 " becomes 2023.
  // An owner of spaces alone counts as not given and adds no --set-owner.
  triage_->picker()->field()->setText("  invoice  ");
  triage_->ownerField()->setText("   ");
  triage_->yearField()->setText(" 2023 ");
  EXPECT_EQ(triage_->summaryTitle()->text(), "2 files selected");
  EXPECT_EQ(triage_->commandView()->textView()->text(),
            "tavro ingest --set-doctype invoice --set-year 2023 --propose-only /in/scan/gamma.png "
            "/in/scan/delta.docx");
  EXPECT_EQ(triage_->previewButton()->text(), "Preview as invoice");

  // Return in a field runs nothing.
  const qsizetype calls = fake().calls().size();
  for (QWidget* field : {static_cast<QWidget*>(triage_->picker()->field()), static_cast<QWidget*>(triage_->yearField())}) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
  }
  // Comparing the number of recorded commands catches a run of whatever kind, not just a preview.
  EXPECT_EQ(fake().calls().size(), calls);

  triage_->previewButton()->click();
  // next gives the position of the recorded call; a negative one means that no such command was
  // started.
  const qsizetype i = next("proposeIngest");
  ASSERT_GE(i, 0);
  // What is run must be what the pane showed, with each value and path as an argument of its own.
  EXPECT_EQ(fake().call(i).arguments,
            (QStringList{"ingest", "--set-doctype", "invoice", "--set-year", "2023", "--propose-only",
                         "/in/scan/gamma.png", "/in/scan/delta.docx"}));
  ASSERT_TRUE(model().activity());
  EXPECT_EQ(model().activity()->title, "Re-reading 2 documents as \u201Cinvoice\u201D\u2026");
  // While a preview runs a second one cannot be started, but leaving rows alone needs no command
  // and stays possible.
  EXPECT_FALSE(triage_->previewButton()->isEnabled());
  EXPECT_TRUE(triage_->leaveButton()->isEnabled());
  // Ends the open call as cancelled, so the test does not finish with a command still waiting.
  fake().fail(i, TavroCLIError{TavroCLIError::Kind::cancelled});
}

// The pane's button row is narrower than "Preview as lease-agreement": the
// label is cut at its end only, and the whole of it is the tooltip and the
// accessible name.
TEST_F(TriageView_, ALongDoctypeCutsThePreviewLabelAtItsEnd) {
  makeTriage();
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  pressRow(3);
  triage_->picker()->field()->setText("residential-lease-agreement-with-annexes-and-schedules");
  settle();
  TavroButton* preview = triage_->previewButton();
  const QString whole = "Preview as residential-lease-agreement-with-annexes-and-schedules";
  ASSERT_EQ(preview->text(), whole);
  // Makes sure the button really is too narrow for its label; otherwise nothing would be cut and
  // the checks below would prove little.
  ASSERT_LT(preview->width(), preview->sizeHint().width());
  const QString shown = preview->shownLabel();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  // Without its last character, the ellipsis, what is shown must be the beginning of the whole
  // label. A cut in the middle would fail here.
  EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
  // Rules out a label cut down to little more than the ellipsis.
  EXPECT_GT(shown.size(), 3);

  const QPoint at = preview->rect().center();
  QHelpEvent help(QEvent::ToolTip, at, preview->mapToGlobal(at));
  QCoreApplication::sendEvent(preview, &help);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), whole);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(preview)->text(QAccessible::Name), whole);
  // The tooltip belongs to the application and outlives the button's page, so it is hidden before
  // another test asks whether one is up.
  QToolTip::hideText();
}

TEST_F(TriageView_, OnALaptopTheReasonManyShareIsSaidOnceAndThePreviewLabelIsWhole) {
  IngestPayload payload;
  for (qint64 i = 1; i <= 4; ++i) {
    Proposal p;
    p.index = i;
    p.source = QStringLiteral("/in/scan/scan-%1.pdf").arg(i);
    p.doctype = "unclassified";
    p.ocrEngine = "pdftotext";
    payload.proposals.append(p);
  }
  // The fourth document gets a reason of its own, which leaves three that share one: the shared
  // reason is said above the table and the exception in its row.
  payload.proposals[3].skip = true;
  payload.proposals[3].skipReason = "no text could be read";
  for (bool dark : {false, true}) {
    makeTriage({1366, 768}, dark);
    // The batch is held by the model and not by the page, so a page built in a later round may
    // find it already there and it is not proposed twice.
    if (!model().batch()) {
      ASSERT_TRUE(propose(payload));
    }
    settle();
    WrapText* shared = triage_->table()->sharedReasonView();
    ASSERT_TRUE(shared->isVisible());
    EXPECT_EQ(shared->text(),
              "Why these were not filed, unless a row says otherwise: tavro read it but could not say what it is.");
    QStringList cells;
    // shownReason is what the cell displays: "as above" where the row's reason is the shared one,
    // and the full reason otherwise.
    for (const ProposalRef& p : triage_->rows().rows()) cells.append(triage_->rows().shownReason(*p));
    EXPECT_EQ(cells, (QStringList{"as above", "as above", "as above", "no text could be read"}));

    pressRow(1);
    triage_->picker()->field()->setText("property-tax-assessment");
    settle();
    TavroButton* preview = triage_->previewButton();
    EXPECT_EQ(preview->shownLabel(), "Preview as property-tax-assessment");
    // The button is at least as wide as its label asks for, so this label is shown whole because
    // it fits.
    EXPECT_GE(preview->width(), preview->sizeHint().width());
    EXPECT_FALSE(test::shoot(page_.get(), dark ? "triage-1366-dark" : "triage-1366").isNull());
    // The second press takes back the tick made above.
    pressRow(1);
  }
  // Reasons that all differ stay in their rows.
  model().discardBatch();
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  settle();
  EXPECT_FALSE(triage_->table()->sharedReasonView()->isVisible());
  EXPECT_EQ(triage_->rows().shownReason(*triage_->rows().rows().first()), "tavro read it but could not say what it is.");
}

TEST_F(TriageView_, TypedValuesStayValuesAndFivePathsCollapse) {
  makeTriage();
  makeBatch(8, 5);
  // Ticks proposals 4 to 8, five in all. The pane then gives their number in place of the paths,
  // where two paths were written out in full.
  for (qint64 n = 4; n <= 8; ++n) triage_->toggle(n);
  EXPECT_EQ(triage_->commandView()->textView()->text(),
            "tavro ingest --set-doctype <name> --propose-only \u2039" "5 paths\u203A");
  triage_->picker()->field()->setText("invoice");
  // A value that looks like an option has to stay the value of --set-owner: it is passed as the
  // separate argument right after it.
  triage_->ownerField()->setText("--yes");
  triage_->previewButton()->click();
  const qsizetype i = next("proposeIngest");
  ASSERT_GE(i, 0);
  const QStringList arguments = fake().call(i).arguments;
  EXPECT_EQ(arguments.mid(0, 6), (QStringList{"ingest", "--set-doctype", "invoice", "--set-owner", "--yes", "--propose-only"}));
  // Six arguments and five paths make 11, so the paths collapse in the displayed command and not
  // in the one that is run.
  EXPECT_EQ(arguments.size(), 11);
  fake().fail(i, TavroCLIError{TavroCLIError::Kind::cancelled});
}

TEST_F(TriageView_, ThePickerShowsWhereItsSuggestionsStand) {
  makeTriage();
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  DoctypePicker* picker = triage_->picker();
  // The catalog has been asked for but not answered yet, so this is the state in which the screen
  // opens.
  ASSERT_EQ(model().doctypeSource().kind, Kind::loading);
  EXPECT_EQ(picker->shownPart(), picker->loadingRow());
  EXPECT_TRUE(picker->caveatView()->isHidden());

  const qsizetype load = next("doctypeCatalog");
  ASSERT_GE(load, 0);
  DoctypeCatalogPayload catalog;
  catalog.doctypes = {{.name = "invoice", .category = "Finance"}, {.name = "payslip", .category = "Payroll"}};
  fake().answer(load, FakeModelCLI::envelope(catalog));
  // The answer reaches the model later and not within the call to answer(), so the picker is read
  // once the source has changed.
  ASSERT_TRUE(test::waitUntil([&] { return model().doctypeSource().kind == Kind::catalog; }));
  EXPECT_EQ(picker->shownPart(), picker->listArea()->parentWidget());
  ASSERT_EQ(picker->rows().size(), 2);
  EXPECT_EQ(picker->caveatView()->text(), "This vault's doctype catalog, from tavro.");
  const struct {
    // A row is picked when the text equals its name exactly: a capital or a trailing space undoes
    // it, even though the command trims spaces.
    QString typed;
    bool invoicePicked;
  } typed[] = {{"invoice", true}, {"Invoice", false}, {"invoice ", false}, {"", false}};
  for (const auto& t : typed) {
    picker->field()->setText(t.typed);
    EXPECT_EQ(picker->rows()[0]->isPicked(), t.invoicePicked) << t.typed.toStdString();
    EXPECT_FALSE(picker->rows()[1]->isPicked());
  }
  picker->field()->setText("inv");
  EXPECT_EQ(picker->rows().size(), 2);  // typing never filters
  // A click writes the name into the field, and the pick and the button's label follow from that
  // text just as they do for a typed name.
  QTest::mouseClick(picker->rows()[1], Qt::LeftButton);
  EXPECT_EQ(picker->field()->text(), "payslip");
  EXPECT_TRUE(picker->rows()[1]->isPicked());
  EXPECT_EQ(triage_->previewButton()->text(), "Preview as payslip");

  // Doctypes in use but none of them listed: the picker says so in place of an empty list, and the
  // caveat explains where the suggestions come from.
  model().setDoctypeSource({.kind = Kind::inUse});
  EXPECT_EQ(picker->shownPart(), picker->emptyView());
  EXPECT_EQ(picker->emptyView()->text(), "tavro reported no doctypes.");
  EXPECT_TRUE(picker->caveatView()->text().startsWith("tavro has no command that lists the doctype catalog"));

  // Without suggestions the reason takes the list's place, and the caveat says that a name can
  // still be typed.
  model().setDoctypeSource({.kind = Kind::unavailable, .reason = "tavro was not found"});
  EXPECT_EQ(picker->shownPart(), picker->reasonView());
  EXPECT_EQ(picker->reasonView()->text(), "tavro was not found");
  EXPECT_EQ(picker->caveatView()->text(),
            "Type a name \u2014 tavro validates it against the catalog and rejects an unknown one.");

  // The catalog was already loaded once above, so the reload is measured as one more than before.
  // The picker goes back to its loading row at once, before an answer comes.
  const qsizetype loads = fake().count("doctypeCatalog");
  picker->reloadButton()->click();
  EXPECT_EQ(fake().count("doctypeCatalog"), loads + 1);
  EXPECT_EQ(picker->shownPart(), picker->loadingRow());
}

TEST_F(TriageView_, ALongCatalogScrollsWithin172) {
  makeTriage();
  AppModel::DoctypeSource many{.kind = Kind::catalog};
  for (int n = 0; n < 40; ++n) many.catalog.append({.name = QStringLiteral("type-%1").arg(n)});
  model().setDoctypeSource(many);
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  settle();
  // Forty rows would need more than 172, so the list stops growing there and scrolls.
  EXPECT_EQ(triage_->picker()->listArea()->height(), 172);
  model().setDoctypeSource({.kind = Kind::catalog, .catalog = many.catalog.mid(0, 3)});
  settle();
  // Three rows fit under the limit, so the list is just as high as they are and leaves no blank
  // space beneath.
  EXPECT_EQ(triage_->picker()->listArea()->height(), 3 * triage_->picker()->rows()[0]->height());
}

TEST_F(TriageView_, ThePreviewSheetFilesAndCloses) {
  makeTriage();
  previewBatch4(ingestFixture("preview2.json"));
  HumanClassificationPreview* sheet = triage_->sheet();
  EXPECT_TRUE(sheet->isModal());
  EXPECT_EQ(sheet->size(), QSize(660, 560));
  EXPECT_EQ(sheet->headlineView()->text(), "You said these are \u201Cinvoice\u201D");
  ASSERT_EQ(sheet->warningViews().size(), 1);
  ASSERT_TRUE(sheet->fileableLabel());
  EXPECT_EQ(sheet->fileableLabel()->text(), "WILL BE FILED");
  ASSERT_EQ(sheet->proposedRows().size(), 1);
  EXPECT_EQ(sheet->proposedRows()[0]->chipTexts(), (QStringList{"invoice", "finance", "classifier: human"}));
  ASSERT_TRUE(sheet->skippedLabel());
  EXPECT_EQ(sheet->skippedLabel()->text(), "STILL SKIPPED");
  ASSERT_EQ(sheet->skippedReasons().size(), 1);
  EXPECT_EQ(sheet->skippedReasons()[0]->text(), "tavro gave no reason.");
  // --select counts within the preview's own numbering: gamma.png was proposal 3 of the batch but
  // is 1 here. The file that is to be filed is named, and the skipped one is left out.
  EXPECT_EQ(sheet->commandView()->textView()->text(),
            "tavro ingest --set-doctype invoice --set-year 2023 --select 1 /in/scan/gamma.png");
  EXPECT_EQ(sheet->fileButton()->text(), "File 1 document");
  EXPECT_TRUE(sheet->fileButton()->isEnabled());
  // Filing moves documents, so the button is not the default and a stray Return does not press it.
  EXPECT_FALSE(sheet->fileButton()->isDefault());

  sheet->fileButton()->click();
  const qsizetype i = next("fileProposals");
  ASSERT_GE(i, 0);
  EXPECT_EQ(fake().call(i).arguments, (QStringList{"ingest", "--set-doctype", "invoice", "--set-year", "2023",
                                                   "--select", "1", "/in/scan/gamma.png"}));
  // The sheet closes as soon as filing starts, while the command is still open, and does not wait
  // for the outcome.
  EXPECT_TRUE(fake().call(i).isOpen());
  EXPECT_FALSE(model().triagePreview());
  // The sheet may be gone by now or merely hidden, and either counts as closed.
  EXPECT_TRUE(!triage_->sheet() || !triage_->sheet()->isVisible());
  // While it runs, the typed fields stay.
  EXPECT_EQ(triage_->picker()->field()->text(), "invoice");
  EXPECT_EQ(triage_->yearField()->text(), "2023");
  // An owner typed while filing runs was not part of that command, yet it is cleared with the rest
  // once the filing succeeds.
  triage_->ownerField()->setText("Nina Vesk");
  IngestPayload filed;
  filed.executed = true;
  filed.filed = {MoveRecord{"/in/scan/gamma.png", "/v/Finance/gamma.png"}};
  fake().answer(i, FakeModelCLI::envelope(filed));
  // The form is emptied when the result arrives, so the fields are read after the model holds it.
  ASSERT_TRUE(test::waitUntil([&] { return model().lastIngestResult() && model().lastIngestResult()->filed.size() == 1; }));
  // Once it filed, the form is empty: nothing typed for it reaches the next
  // preview.
  for (TavroField* field : {triage_->picker()->field(), triage_->ownerField(), triage_->yearField()}) {
    EXPECT_EQ(field->text(), "") << field->accessibleName().toStdString();
  }
  EXPECT_FALSE(triage_->commandView()->textView()->text().contains("--set-year"));
}

// With no year typed, each document to be filed says why it is filed under
// its year, as the terminal does; a year the person typed is said to be
// theirs.
TEST_F(TriageView_, ThePreviewSaysWhyEachYearWasChosen) {
  makeTriage();
  // The null string stands for no year typed, so the command has no --set-year and the reasons
  // come from the preview itself.
  previewBatch4(yearsPreview(), QString());
  HumanClassificationPreview* sheet = triage_->sheet();
  EXPECT_FALSE(sheet->commandView()->textView()->text().contains("--set-year"));
  ASSERT_EQ(sheet->proposedRows().size(), 2);
  const QStringList said = {
      "year 2020: from the period the document states (\"Zeitraum 01.01.2020 - 31.12.2020\"), which ends in 2020",
      "year 2021: a guess from the file's modification date (2021-07-09) -- no date was extracted from the "
      "document, so correct this if the document is older than the file"};
  for (qsizetype i = 0; i < said.size(); ++i) {
    WrapText* reason = sheet->proposedRows()[i]->yearReasonView();
    // Stops here if a row has no reason, since the pointer is used on the next line.
    ASSERT_TRUE(reason) << i;
    EXPECT_EQ(reason->text(), said[i]);
    EXPECT_TRUE(reason->isVisibleTo(sheet));
  }

  Proposal typed = ingestFixture("preview2.json").proposals[0];
  typed.year = 2023;
  // The reason is marked "human" and worded for the terminal, naming an option the person did not
  // see; the row says instead that the year was given in Triage.
  typed.why.year = {"2023", "human", "year 2023: you specified it with --set-year"};
  const ProposedRow theirs(typed);
  ASSERT_TRUE(theirs.yearReasonView());
  EXPECT_EQ(theirs.yearReasonView()->text(), "year 2023: you gave it in Triage");
  // tavro giving no reason adds no line.
  EXPECT_FALSE(ProposedRow(ingestFixture("preview2.json").proposals[0]).yearReasonView());
}

TEST_F(TriageView_, EscapeCancelsThePreviewAndNothingFileableIsDisabled) {
  makeTriage();
  IngestPayload nothing = ingestFixture("preview2.json");
  // With its first proposal skipped the preview has nothing left to file: both documents move
  // under the skipped label, the fileable label is absent and the count is 0.
  nothing.proposals[0].skip = true;
  previewBatch4(nothing);
  HumanClassificationPreview* sheet = triage_->sheet();
  EXPECT_FALSE(sheet->fileableLabel());
  EXPECT_EQ(sheet->fileButton()->text(), "File 0 documents");
  EXPECT_FALSE(sheet->fileButton()->isEnabled());
  EXPECT_EQ(sheet->skippedReasons().size(), 2);

  const qsizetype calls = fake().calls().size();
  // Return must neither close the sheet nor run a command; the number of calls is compared after
  // Escape and so covers both keys.
  QTest::keyClick(sheet, Qt::Key_Return);
  EXPECT_TRUE(sheet->isVisible());
  QTest::keyClick(sheet, Qt::Key_Escape);
  EXPECT_FALSE(model().triagePreview());
  EXPECT_EQ(fake().calls().size(), calls);
  // Cancelling gives up the preview but keeps the ticks, so the same files can be previewed again
  // under another name.
  EXPECT_EQ(triage_->ticked(), (QSet<qint64>{3, 4}));
}

TEST_F(TriageView_, AfterAVaultSwitchNeitherPreviewNorFilingRuns) {
  makeTriage();
  previewBatch4(ingestFixture("preview2.json"));
  // The vault changes while the sheet is open. Its button can still be clicked, so the refusal has
  // to come at the click, with an alert and no command.
  model().setVaultPath("/elsewhere/vault");
  triage_->sheet()->fileButton()->click();
  EXPECT_EQ(fake().count("fileProposals"), 0);
  ASSERT_TRUE(model().alert());
  EXPECT_EQ(model().alert()->title, "Another vault is in use now");

  // The first alert is cleared, so the one found at the end can only have come from the second
  // attempt.
  model().setAlert(std::nullopt);
  const qsizetype previews = fake().count("proposeIngest");
  // The ticks and the typed doctype are still in place, so it is the change of vault that keeps
  // this preview from running.
  triage_->previewButton()->click();
  EXPECT_EQ(fake().count("proposeIngest"), previews);
  EXPECT_TRUE(model().alert());
}

}  // namespace
}  // namespace tavro::app
