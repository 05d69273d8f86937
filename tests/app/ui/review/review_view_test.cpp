// The Review screen on screen: the batch with its ledger, pills and approval
// bar; ticks and row choices; the row menu; the empty drop target and its
// choosers; the result summary.
#include <QAccessible>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include "app/support/contrast.hpp"
#include "app/support/generated_batch.hpp"
#include "app/support/review_fixtures.hpp"
#include "app/support/shots.hpp"
#include "app/ui/review/review_fixture.hpp"
#include "ui/design/button.hpp"
#include "ui/design/drop_glyph.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/field.hpp"
#include "ui/design/filter_pill.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/review/empty_review_view.hpp"
#include "ui/review/proposal_detail_view.hpp"
#include "ui/review/moves_list.hpp"
#include "ui/review/result_summary_view.hpp"

namespace tavro::app {
namespace {

using test::ingestFixture;
using test::waitUntil;

// Helpers for tests that look at the ledger itself. Each of them works through view_ or page_,
// which are null until makeView() has run, so a test calls makeView() first.
class ReviewScreen : public test::ReviewTest {
 protected:
  // Walks the ledger's lines and keeps the display text of the band headers, in screen order. That
  // text joins the label, the count shown and the note with commas, so one string checks all
  // three.
  QStringList bandTexts() const {
    QStringList out;
    const LedgerModel& ledger = view_->ledger();
    for (int i = 0; i < ledger.rowCount(); ++i) {
      if (ledger.line(i).kind == LedgerModel::Kind::band) {
        out.append(ledger.data(ledger.index(i), Qt::DisplayRole).toString());
      }
    }
    return out;
  }
  // Sends the help event straight to the viewport, which spares the test the hover delay. The
  // point is in viewport coordinates, as lineRect() and cellCentre() give it. An empty string
  // means that no tooltip is up.
  QString tooltipAt(const QPoint& point) {
    QHelpEvent help(QEvent::ToolTip, point, list()->viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(list()->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  }
  // Clicks the viewport and not the list, because an item view gets its mouse events there and the
  // ledger's rectangles are measured from its corner.
  void press(const QPoint& point) { QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, point); }
  // The key goes to the page and not to the ledger, so the shortcut has to work without the list
  // having focus. Events are then processed so that what the shortcut starts has begun before the
  // test looks.
  void ctrlReturn() {
    QTest::keyClick(page_.get(), Qt::Key_Return, Qt::ControlModifier);
    QCoreApplication::processEvents();
  }
};

TEST_F(ReviewScreen, Batch4ShowsItsBandsCountsAndCommand) {
  makeView();
  // With no batch in the model the screen stands on its drop target; the proposal below is what
  // turns the page.
  EXPECT_EQ(view_->currentPage(), view_->emptyView());
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  ReviewBatchView* batch = batchView();
  EXPECT_EQ(view_->currentPage(), batch);
  EXPECT_EQ(batch->title()->subtitleView()->text(), "4 proposals from 1 path \u00B7 nothing has moved");
  QStringList pills;
  // The pill counts overlap and add up to more than the batch: proposal 2 is both fileable and
  // unclassified, so 2 + 2 + 2 exceeds the 4 that All gives.
  for (FilterPill* pill : batch->pills()) pills.append(pill->accessibleName());
  EXPECT_EQ(pills, (QStringList{"All 4", "Fileable 2", "Unclassified 2", "Skipped 2"}));
  EXPECT_TRUE(batch->pills()[0]->isSelected());
  // Proposal 2 stands in the first two bands, so the bands show 2 + 2 + 1 = 5 rows for 4
  // proposals. The 50% is 2 unclassified of 4.
  EXPECT_EQ(bandTexts(), (QStringList{
                             "tavro will file these, 2 shown, 2 of 4 in the full batch",
                             "tavro could not say what these are, 2 shown, 2 unclassified \u2014 50% of the batch",
                             "tavro could not read these, 1 shown, shown, never filtered out"}));
  EXPECT_EQ(batch->countView()->text(), "2 of 2 fileable selected");
  EXPECT_EQ(batch->approveButton()->text(), "Approve 2 and file");
  EXPECT_TRUE(batch->approveButton()->isEnabled());
  EXPECT_TRUE(batch->willRunRow()->isVisible());
  // The command is text for a shell: the path with a space is quoted and the plain one is not. It
  // names the two ticked files, not the folder that was proposed.
  EXPECT_EQ(batch->commandLine()->command(),
            "tavro ingest --select 1,2 '/in/scan/alpha invoice.pdf' /in/scan/beta.pdf");
  EXPECT_TRUE(batch->commandLine()->isSelectable());
  // No button takes Return.
  for (auto* b : batch->findChildren<QPushButton*>()) EXPECT_FALSE(b->autoDefault()) << b->text().toStdString();
  // The first proposal is selected: its detail, not the placeholder.
  EXPECT_EQ(view_->ledger().selected(), 1);
  EXPECT_FALSE(batch->detailPlaceholder()->isVisible());
  // The row of proposal 2 says "—" for its confidence.
  EXPECT_EQ(view_->ledger().data(view_->ledger().index(2), Qt::DisplayRole).toString(),
            "2, beta.pdf, Inbox/beta.pdf, unclassified, \u2014, rules");
  // The column widths must come from the viewport's width, which leaves out any scroll bar, or the
  // cells would not line up with what is visible.
  EXPECT_EQ(list()->metrics().source, LedgerMetrics::of(list()->viewport()->width()).source);
}

// A batch numbered past 999: each row's number ends before its file name
// begins, with room between them.
TEST_F(ReviewScreen, FourDigitNumbersKeepClearOfTheFileName) {
  makeView();
  // 1200 proposals give numbers of four digits, one more than the widest number of a batch up to
  // 999.
  ASSERT_TRUE(propose(test::decodedIngest(test::generatedBatchJson(1200))));
  const LedgerMetrics& m = list()->metrics();
  // Just the horizontal positions are compared, so the height of 30 has no bearing on the result.
  const QRectF line(0, 0, m.lineWidth(), 30);
  const QRectF number = ledger::cellRect(line, m, LedgerCell::number);
  const QRectF source = ledger::cellRect(line, m, LedgerCell::source);
  // The font is monospaced, so "1200" is as wide as any other number of four digits.
  const qreal widest = QFontMetricsF(TavroFonts::monoFont(10.5)).horizontalAdvance(QStringLiteral("1200"));
  // Measures from the end of the text and not from the cell's right edge: a number wider than its
  // cell would run into the file name while the two cells still looked apart.
  EXPECT_GE(source.left() - (number.left() + widest), LedgerMetrics::kNumberGap);
  // The numbers with four digits are at the end of the batch, so the picture is taken there.
  list()->scrollToBottom();
  QCoreApplication::processEvents();
  test::shoot(page_.get(), "review-four-digits");
}

TEST_F(ReviewScreen, SelectNoneRemovesTheCommandAndCtrlReturnStartsNothing) {
  makeView();
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  ReviewBatchView* batch = batchView();
  batch->selectNoneButton()->click();
  // Select none has to empty the model's selection, not just the boxes drawn: the command, the
  // button and the shortcut checked below all depend on it.
  EXPECT_TRUE(model().batch()->selection.isEmpty());
  EXPECT_FALSE(batch->willRunRow()->isVisible());
  EXPECT_FALSE(batch->approveButton()->isEnabled());
  EXPECT_EQ(batch->approveButton()->text(), "Approve 0 and file");
  ctrlReturn();
  EXPECT_EQ(fake().count("fileProposals"), 0);
  // Return alone never approves.
  batch->selectAllButton()->click();
  // Select all ticks the fileable proposals 1 and 2. The skipped 3 and 4 stay out, since they
  // cannot be filed as proposed.
  EXPECT_EQ(model().batch()->selection, (QSet<qint64>{1, 2}));
  QTest::keyClick(page_.get(), Qt::Key_Return);
  EXPECT_EQ(fake().count("fileProposals"), 0);
  ctrlReturn();
  ASSERT_EQ(fake().count("fileProposals"), 1);
  // The selection is a QSet, which has no order, yet the numbers must come out ascending as "1,2".
  // The path with a space is unquoted here, because arguments are passed as a list and no shell
  // reads them.
  EXPECT_EQ(fake().calls().last().arguments,
            (QStringList{"ingest", "--select", "1,2", "/in/scan/alpha invoice.pdf", "/in/scan/beta.pdf"}));
  // While it runs, Approve is disabled; Discard is not; and the header no
  // longer says nothing has moved.
  EXPECT_FALSE(batch->approveButton()->isEnabled());
  EXPECT_TRUE(batch->discardButton()->isEnabled());
  EXPECT_EQ(batch->title()->subtitleView()->text(), "4 proposals from 1 path \u00B7 the vault is being changed now");
}

// A tick box stands out against its row, 3:1 as accessibility guidelines
// ask of a control: unticked on the selected row's tint, ticked on a plain row.
TEST_F(ReviewScreen, TickBoxesStandOutInLightAndDark) {
  // Both themes are drawn, since the box edge and the row tint take other colours in each and one
  // could pass where the other fails.
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    makeView({1366, 768}, dark);
    ASSERT_TRUE(propose(ingestFixture("batch4.json")));
    // Lines 1 and 2 are rows 1 and 2, both ticked; row 1 is unticked and selected.
    press(ledger::tickBox(QRectF(list()->lineRect(1)), list()->metrics()).center().toPoint());
    ASSERT_EQ(model().batch()->selection, (QSet<qint64>{2}));
    const QImage image = test::shoot(page_.get(), dark ? "review-1366-ticks-dark" : "review-1366-ticks");
    // The picture is of the whole page while the row rectangles belong to the viewport, so each
    // box is shifted by the viewport's place in the page.
    const QPoint origin = list()->viewport()->mapTo(page_.get(), QPoint(0, 0));
    for (int line : {1, 2}) {
      SCOPED_TRACE(line);
      const QRect box =
          ledger::tickBox(QRectF(list()->lineRect(line)), list()->metrics()).toRect().translated(origin);
      // Two pixels above the box lies the bare row background. The middle column keeps clear of
      // the box's corners.
      const QColor behind = image.pixelColor(box.center().x(), box.top() - 2);
      const QColor edge = image.pixelColor(box.center().x(), line == 2 ? box.top() + 3 : box.top());
      EXPECT_GE(test::contrast(edge, behind), 3.0)
          << edge.name().toStdString() << " on " << behind.name().toStdString();
    }
    // Destroys the page and its view before the next pass. Otherwise makeView() would build the
    // new view while the old one was still attached to the same model. view_ dangles until then.
    page_.reset();
  }
}

TEST_F(ReviewScreen, TickOnlyTicksAndTheRestOnlySelects) {
  makeView();
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  // A tick must reach the rows as a data change. A model reset would make the list drop its
  // current row, so the count has to be 0 after all the presses below.
  QSignalSpy resets(&view_->ledger(), &QAbstractItemModel::modelReset);
  // Lines: 0 band, 1 row 1, 2 row 2, 3 band, 4 row 2, 5 row 3, 6 band, 7 row 4.
  press(ledger::tickBox(QRectF(list()->lineRect(1)), list()->metrics()).center().toPoint());
  // Both proposals start ticked, so the press takes 1 out and leaves {2}.
  EXPECT_EQ(model().batch()->selection, (QSet<qint64>{2}));
  EXPECT_EQ(view_->ledger().selected(), 1);
  press(cellCentre(2, LedgerCell::source));
  EXPECT_EQ(view_->ledger().selected(), 2);
  EXPECT_EQ(model().batch()->selection, (QSet<qint64>{2}));
  // A skipped proposal's box takes no tick.
  press(ledger::tickBox(QRectF(list()->lineRect(7)), list()->metrics()).center().toPoint());
  EXPECT_EQ(model().batch()->selection, (QSet<qint64>{2}));
  EXPECT_EQ(resets.count(), 0);

  EXPECT_EQ(tooltipAt(ledger::tickBox(QRectF(list()->lineRect(7)), list()->metrics()).center().toPoint()),
            "tavro skipped this one; it cannot be filed as proposed");
  EXPECT_EQ(tooltipAt(cellCentre(1, LedgerCell::tier)), "classifier: rules  \u2022  text: pdftotext");

  // The selected row is marked: the accent bar and the tinted background.
  const QImage image = list()->viewport()->grab().toImage();
  const TavroPalette palette = Theme::of(list());
  const QRect selected = list()->lineRect(7);
  const QRect other = list()->lineRect(1);
  // The accent bar runs down the row's left edge, so its first pixel column is enough to find it.
  EXPECT_EQ(image.pixelColor(selected.left(), selected.center().y()), palette.accent);
  // The doctype cell's trailing padding holds no text.
  const int blank =
      int(ledger::cellRect(QRectF(selected), list()->metrics(), LedgerCell::doctype).right()) - 3;
  // accentTint is translucent: the selected row differs from a plain one.
  EXPECT_NE(image.pixelColor(blank, selected.center().y()), image.pixelColor(blank, other.center().y()));
  // Pins the plain row to the exact paper colour. Without it, the difference tested above could
  // come from a tint on the wrong row.
  EXPECT_EQ(image.pixelColor(blank, other.center().y()), palette.paper);
  EXPECT_NE(image.pixelColor(other.left(), other.center().y()), palette.accent);
}

TEST_F(ReviewScreen, AClickOnATickBoxMakesItsRowCurrentSoSpaceActsOnThatRow) {
  makeView();
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  // Lines: 0 band, 1 row 1, 2 row 2, 3 band, 4 row 2, 5 row 3, 6 band, 7 row 4 (skipped).
  ASSERT_EQ(model().batch()->selection, (QSet<qint64>{1, 2}));
  press(cellCentre(1, LedgerCell::source));
  ASSERT_EQ(list()->currentIndex().row(), 1);
  press(ledger::tickBox(QRectF(list()->lineRect(2)), list()->metrics()).center().toPoint());
  EXPECT_EQ(model().batch()->selection, (QSet<qint64>{1}));
  EXPECT_EQ(list()->currentIndex().row(), 2);
  EXPECT_EQ(view_->ledger().selected(), 2);
  // Space acts on the row just clicked, never on the one current before.
  QTest::keyClick(list(), Qt::Key_Space);
  EXPECT_EQ(model().batch()->selection, (QSet<qint64>{1, 2}));
  // A skipped row's box ticks nothing, yet the row becomes current too.
  press(ledger::tickBox(QRectF(list()->lineRect(7)), list()->metrics()).center().toPoint());
  EXPECT_EQ(list()->currentIndex().row(), 7);
  EXPECT_EQ(model().batch()->selection, (QSet<qint64>{1, 2}));
}

TEST_F(ReviewScreen, TabGoesFromTheLedgerToTheDetailsButtonsInAFewNamedStops) {
  makeView();
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  // Another proposal shown builds the pane anew.
  press(cellCentre(2, LedgerCell::source));
  press(cellCentre(1, LedgerCell::source));
  QAccessibleInterface* ledgerAccess = QAccessible::queryAccessibleInterface(list());
  EXPECT_EQ(ledgerAccess->text(QAccessible::Name), "Proposals");
  ProposalDetailView* detail = batchView()->detailView();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(detail)->text(QAccessible::Name), "Proposal details");
  // parts().correct is null for a proposal that offers no correction, as for a copy the vault
  // already has. Proposal 1 must have the button, or the walk below has no goal.
  QPushButton* correct = detail->parts().correct;
  ASSERT_NE(correct, nullptr);
  QStringList heard;
  QWidget* w = list();
  // The focus chain is a ring. The walk ends at the button, or back at the list, and the limit of
  // 40 bounds the stops that are collected.
  while (heard.size() < 40) {
    w = w->nextInFocusChain();
    if (w == list()) break;
    // Passes over what Tab passes over: widgets that are hidden, disabled or take no focus by Tab.
    if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
    heard.append(QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name));
    if (w == correct) break;
  }
  ASSERT_FALSE(heard.isEmpty());
  // The last name heard tells whether the walk reached the button or came round the ring without
  // meeting it.
  EXPECT_EQ(heard.last(), "Correct destination\u2026") << heard.join(" | ").toStdString();
  EXPECT_LE(heard.size(), 3) << heard.join(" | ").toStdString();
  // An empty name would be a stop that a screen reader cannot announce.
  EXPECT_FALSE(heard.contains(QString())) << heard.join(" | ").toStdString();
}

TEST_F(ReviewScreen, KeysAndAScreenReaderMoveTheCurrentRowAndTickIt) {
  makeView();
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  // Lines: 0 band, 1 row 1, 2 row 2, 3 band, 4 row 2, 5 row 3, 6 band, 7 row 4 (skipped).
  const QSet<qint64> ticked = model().batch()->selection;
  const QString count = batchView()->countView()->text();
  // The starting ticks with one proposal turned over, as the expected result of a single toggle.
  // With {1, 2} ticked, flipped(2) is {1}. It works on a copy, so the starting set stays as the
  // reference.
  const auto flipped = [&](qint64 index) {
    QSet<qint64> s = ticked;
    if (!s.remove(index)) s.insert(index);
    return s;
  };
  // Reads the index anew on each call, since the current row changes throughout the test.
  const auto current = [&] { return list()->currentIndex().row(); };
  // The selected row is the current one from the start.
  EXPECT_EQ(view_->ledger().selected(), 1);
  EXPECT_EQ(current(), 1);

  // A click makes the row current.
  press(cellCentre(5, LedgerCell::source));
  EXPECT_EQ(current(), 5);
  EXPECT_EQ(view_->ledger().selected(), 3);
  // The arrows pass over band headers; the selection (the detail pane) follows.
  const struct {
    Qt::Key key;
    int line;
    qint64 selected;
  } moves[] = {{Qt::Key_Down, 7, 4}, {Qt::Key_Down, 7, 4}, {Qt::Key_Up, 5, 3}, {Qt::Key_Up, 4, 2},
               {Qt::Key_Up, 2, 2},   {Qt::Key_Home, 1, 1}, {Qt::Key_End, 7, 4}, {Qt::Key_Up, 5, 3},
               {Qt::Key_Up, 4, 2}};
  for (const auto& move : moves) {
    QTest::keyClick(list(), move.key);
    EXPECT_EQ(current(), move.line) << move.key;
    EXPECT_EQ(view_->ledger().selected(), move.selected) << move.key;
  }
  // Space ticks and unticks the current row; the count follows.
  QTest::keyClick(list(), Qt::Key_Space);
  EXPECT_EQ(model().batch()->selection, flipped(2));
  EXPECT_NE(batchView()->countView()->text(), count);
  QTest::keyClick(list(), Qt::Key_Space);
  EXPECT_EQ(model().batch()->selection, ticked);
  EXPECT_EQ(batchView()->countView()->text(), count);
  EXPECT_EQ(current(), 4);
  // A letter typed moves nothing and ticks nothing.
  QTest::keyClick(list(), Qt::Key_S);
  EXPECT_EQ(model().batch()->selection, ticked);

  // A row's accessible action is the tick; a skipped row's and a band's do nothing.
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list());
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->tableInterface(), nullptr);
  // Toggles a line through the accessibility interface, as a screen reader would, with no mouse or
  // focus. A failed ASSERT leaves just this lambda, so the checks after each call still run.
  const auto act = [&](int line) {
    QAccessibleInterface* cell = table->tableInterface()->cellAt(line, 0);
    ASSERT_NE(cell, nullptr);
    QAccessibleActionInterface* actions = cell->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
  };
  act(1);
  EXPECT_EQ(model().batch()->selection, flipped(1));
  // The checked state that is announced must agree with the model, or a screen reader would report
  // a tick that is not there.
  EXPECT_EQ(table->tableInterface()->cellAt(1, 0)->state().checked, model().batch()->selection.contains(1));
  EXPECT_NE(batchView()->countView()->text(), count);
  act(1);
  EXPECT_EQ(model().batch()->selection, ticked);
  act(7);
  act(0);
  EXPECT_EQ(model().batch()->selection, ticked);
  // Acting on a row leaves the current row where it was.
  EXPECT_EQ(current(), 4);
}

TEST_F(ReviewScreen, RowMenuCorrectsOrShowsTheSource) {
  makeView();
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  // rowMenu() takes a proposal's number, not a line, and the test owns the menu it returns.
  std::unique_ptr<QMenu> menu(batchView()->rowMenu(1));
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), "Correct destination\u2026");
  EXPECT_EQ(menu->actions()[1]->text(), "Show source in Folder");
  QSignalSpy corrections(batchView(), &ReviewBatchView::correctionRequested);
  menu->actions()[0]->trigger();
  ASSERT_EQ(corrections.count(), 1);
  // The signal carries the whole Proposal, so the receiver need not look it up again by number.
  EXPECT_EQ(corrections.first().first().value<Proposal>().index, 1);
  menu->actions()[1]->trigger();
  EXPECT_EQ(revealer_.revealed, (QStringList{"/in/scan/alpha invoice.pdf"}));
  // A number that is not in the batch gives no menu, so a caller has to check for null.
  EXPECT_EQ(batchView()->rowMenu(99), nullptr);
}

TEST_F(ReviewScreen, SearchAndPillsFilterWithoutChangingCounts) {
  makeView();
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  ReviewBatchView* batch = batchView();
  QTest::keyClicks(batch->searchField(), "scan");
  const LedgerModel& ledger = view_->ledger();
  // The ticked files lie in /in/scan, yet "scan" finds nothing: the search leaves out the source
  // folder. The single line left carries the note.
  ASSERT_EQ(ledger.rowCount(), 1);
  EXPECT_EQ(ledger.note(), "Nothing in this batch matches \u201Cscan\u201D.");
  batch->searchField()->clear();
  QTest::mouseClick(batch->pills()[3], Qt::LeftButton);
  // The search is cleared first, so that the pill is tested alone before the two are combined.
  EXPECT_EQ(ledger.filter(), RowFilter::skipped);
  EXPECT_TRUE(batch->pills()[3]->isSelected());
  QTest::keyClicks(batch->searchField(), "alpha");
  // The pill and the search narrow the rows together. Proposal 1 is the alpha invoice, but it is
  // fileable, so among the skipped nothing matches.
  EXPECT_EQ(ledger.note(), "Nothing in this batch matches \u201C" "alpha" "\u201D.");
  EXPECT_EQ(batch->pills()[3]->accessibleName(), "Skipped 2");
  EXPECT_EQ(batch->pills()[0]->accessibleName(), "All 4");
  // Filtered away, the selected proposal keeps its detail.
  EXPECT_EQ(ledger.selected(), 1);
  EXPECT_FALSE(batch->detailPlaceholder()->isVisible());
}

TEST_F(ReviewScreen, RowHeightsFollowTheDensity) {
  for (const auto& [density, row] : {std::pair(TavroDensity::compact, 24), std::pair(TavroDensity::roomy, 38)}) {
    makeView({1000, 640}, false, density);
    // The batch stays in the model, so the second view shows it without another proposal.
    if (!model().batch()) {
      ASSERT_TRUE(propose(ingestFixture("batch4.json")));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(list()->lineRect(1).height(), row);
    EXPECT_EQ(batchView()->ledgerView()->header()->height(), LedgerMetrics::headerHeight(density));
  }
}

// --- Intake -------------------------------------------------------------------------

class Intake : public test::ReviewTest {
 protected:
  // Plays a drag as Qt delivers it: the enter event first, and the drop only if that was accepted.
  // Returns whether it was taken. The events merely point to the mime data, so it has to outlive
  // both.
  bool drop(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    EmptyReviewView* empty = view_->emptyView();
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(empty, &enter);
    if (!enter.isAccepted()) return false;
    // The target is highlighted from the accepted enter until the drop, and must not stay so
    // afterwards.
    EXPECT_TRUE(empty->isTargeted());
    QDropEvent dropped(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(empty, &dropped);
    EXPECT_FALSE(empty->isTargeted());
    return true;
  }
  QStringList proposed() {
    // next() gives a negative index when there is no such call; an empty list then fails the
    // comparison instead of reading a call that does not exist.
    const qsizetype i = next("proposeIngest");
    return i < 0 ? QStringList() : fake().call(i).arguments;
  }
};

TEST_F(Intake, ADropProposesItsFilesSorted) {
  makeView();
  ASSERT_TRUE(drop({QUrl::fromLocalFile("/x/beta.pdf"), QUrl::fromLocalFile("/x/Zeta.pdf"),
                    QUrl("https://example.com/a.pdf"), QUrl::fromLocalFile("/x/alpha.pdf")}));
  // The web address is left out and the rest is sorted with case counted: "Zeta" comes before
  // "alpha" because capitals have lower codes.
  EXPECT_EQ(proposed(), (QStringList{"ingest", "--propose-only", "/x/Zeta.pdf", "/x/alpha.pdf", "/x/beta.pdf"}));
  // Ends the analysis, so that the drop refused below meets an idle model.
  model().cancel();
  // A web address alone is not taken, and starts nothing.
  const qsizetype calls = fake().count("proposeIngest");
  // drop() stops after the refused enter event, so no drop event is sent here.
  EXPECT_FALSE(drop({QUrl("https://example.com/a.pdf")}));
  EXPECT_EQ(fake().count("proposeIngest"), calls);
}

TEST_F(Intake, ChoosersKeepTheDialogsOrderAndStayEnabled) {
  makeView();
  EmptyReviewView* empty = view_->emptyView();
  empty->chooseFilesButton()->click();
  // The fake dialog has no documents set yet, which stands for a cancelled chooser.
  EXPECT_EQ(fake().count("proposeIngest"), 0);  // cancelled
  dialogs_.documents = {"/x/c.pdf", "/x/a.pdf", "/x/b.pdf", "/x/a.pdf"};
  empty->chooseFilesButton()->click();
  // Unlike dropped files, chosen ones are neither sorted nor thinned out: a.pdf was given twice
  // and is passed on twice.
  EXPECT_EQ(proposed(), (QStringList{"ingest", "--propose-only", "/x/c.pdf", "/x/a.pdf", "/x/b.pdf", "/x/a.pdf"}));
  // An analysis runs; both buttons stay usable, and a folder supersedes it.
  ASSERT_TRUE(model().isBusy());
  EXPECT_TRUE(empty->chooseFilesButton()->isEnabled());
  EXPECT_TRUE(empty->chooseFolderButton()->isEnabled());
  dialogs_.folder = "/x/scans";
  empty->chooseFolderButton()->click();
  // The folder's analysis replaces one that is still running, so its call may not be there as soon
  // as the click returns.
  ASSERT_TRUE(waitUntil([&] { return fake().count("proposeIngest") == 2; }));
  EXPECT_EQ(fake().calls().last().arguments, (QStringList{"ingest", "--propose-only", "/x/scans"}));
}

TEST_F(ReviewScreen, ACopyIsShownAsOneAndOffersNothingThatMovesIt) {
  makeView();
  ASSERT_TRUE(propose(payslipsWithCopies()));
  QStringList bands;
  for (const Band& band : view_->ledger().bands()) bands.append(band.label);
  // Proposals 1 and 2 fill the first band, and both kinds of copy share the second: 3, a copy
  // within the batch, and 4, filed before.
  EXPECT_EQ(bands, (QStringList{"tavro will file these", "tavro already has these"}));
  for (qint64 index : {3, 4}) {
    SCOPED_TRACE(index);
    view_->ledger().setSelected(index);
    // The pane follows the selection once events are processed; its parts are read after that and
    // not before.
    QCoreApplication::processEvents();
    const ProposalDetailView::Parts& parts = batchView()->detailView()->parts();
    EXPECT_EQ(parts.correct, nullptr);
    ASSERT_NE(parts.reveal, nullptr);
    std::unique_ptr<QMenu> menu(batchView()->rowMenu(index));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Show source in Folder");
  }
}

TEST_F(ReviewScreen, MarchTakesFebruarysNameOnceFebruaryIsLeftOut) {
  makeView();
  ASSERT_TRUE(propose(payslipsWithCopies()));
  view_->ledger().setSelected(2);
  QCoreApplication::processEvents();
  // Fetches the parts on every call, because a rebuilt pane has new widgets and a pointer kept
  // from before the toggle could dangle.
  const auto shown = [&] { return batchView()->detailView()->parts().destination->textView()->text(); };
  EXPECT_EQ(shown(), "/v/My Vault/Income/Payslips/payslip_2026_2.pdf");
  EXPECT_EQ(batchView()->detailView()->parts().renamed, nullptr);
  // Unticks February, which frees payslip_2026.pdf. March no longer needs the modifier 2 and takes
  // the plain name.
  model().toggle(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown(), "/v/My Vault/Income/Payslips/payslip_2026.pdf");
  ASSERT_NE(batchView()->detailView()->parts().renamed, nullptr);
  // The pane also says which name was proposed, so the user can see that the destination has
  // changed from it.
  EXPECT_TRUE(batchView()->detailView()->parts().renamed->text().contains(u"payslip_2026_2.pdf"));
  // The ledger is asked by line, while proposals go by number; positionsOf() leads from one to the
  // other.
  const int march = view_->ledger().positionsOf(2).first();
  EXPECT_TRUE(view_->ledger().data(view_->ledger().index(march), Qt::DisplayRole).toString().contains(
      u"/payslip_2026.pdf"));
}

// A copy of March: when February is left out and March takes its name, the
// copy's row and its pane name that name, never the one no longer made.
TEST_F(ReviewScreen, ACopyNamesTheNameItsOriginalTakesAsTheTicksStand) {
  makeView();
  IngestPayload payload = payslipsWithCopies();
  const QString feb = "/v/My Vault/Income/Payslips/payslip_2026.pdf";
  const QString feb2 = "/v/My Vault/Income/Payslips/payslip_2026_2.pdf";
  // Turns the download copy of February into a copy of March. Its reason and its destination both
  // hold March's proposed path, so both have to follow when March is renamed.
  Proposal& copy = payload.proposals[2];
  copy.source = "/in/scan/payslip-mar (1).pdf";
  copy.dest = feb2;
  copy.skipReason = "the same content as payslip-mar.pdf, which this batch files at " + feb2;
  ASSERT_TRUE(propose(payload));
  view_->ledger().setSelected(3);
  QCoreApplication::processEvents();
  const auto pane = [&] {
    const ProposalDetailView::Parts& parts = batchView()->detailView()->parts();
    return std::pair(parts.skipReason->text(), parts.destination->textView()->text());
  };
  const int row = view_->ledger().positionsOf(3).first();
  const auto rowSays = [&] { return view_->ledger().data(view_->ledger().index(row), Qt::DisplayRole).toString(); };
  EXPECT_EQ(pane(), std::pair("the same content as payslip-mar.pdf, which this batch files at " + feb2, feb2));
  EXPECT_TRUE(rowSays().contains(feb2)) << rowSays().toStdString();

  model().toggle(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(pane(), std::pair("the same content as payslip-mar.pdf, which this batch files at " + feb, feb));
  // The comma ends the destination within the row's text, so the path has to match up to its end.
  EXPECT_TRUE(rowSays().contains(feb + ",")) << rowSays().toStdString();
  // The note on a changed name belongs to March, which is filed under it. The copy is not filed,
  // so its pane has none.
  EXPECT_EQ(batchView()->detailView()->parts().renamed, nullptr);
  test::shoot(page_.get(), "review-copy-follows-ticks");
  model().toggle(2);
  QCoreApplication::processEvents();
  // With March unticked as well there is no file left to be a copy of, so the reason stops naming
  // a path.
  EXPECT_EQ(pane().first, "the same content as payslip-mar.pdf, which is not ticked, so neither is filed");
}

// --- The result ----------------------------------------------------------------------

class Result : public test::ReviewTest {
 protected:
  // A failed ASSERT in fileBatch4() ends that helper and not the test, which is why the tests
  // check the current page before they read the result.
  void file(const IngestPayload& payload, const QStringList& warnings = {}) { fileBatch4(payload, warnings); }
};

TEST_F(Result, AnotherRunsFilingIsSaidOnceForWhatBecameOfIt) {
  makeView();
  const IngestPayload filing = takenMeanwhile();
  file(filing, {filing.proposals[1].sourceName() + ": not filed: " + kNoLongerThere.toString(),
                "nothing was filed: every selected proposal was skipped, each for the reason it gives"});
  ResultSummaryView* result = view_->resultView();
  ASSERT_EQ(view_->currentPage(), result);
  // The counts cover the whole batch, 1 + 1 + 2 = 4, though the filing answered for two. The two
  // it never named are the ones left in place and waiting in Triage.
  EXPECT_EQ(result->leftBehindView()->text(),
            "1 was filed by another run; 1 was moved or deleted; 2 were left where they are \u2014 2 waiting in "
            "Triage.");
  ASSERT_EQ(result->notFiledList()->reasons().size(), 2);
  ASSERT_EQ(result->notFiledList()->headings().size(), 2);
  // The page says that nothing was filed, and why for each; the warnings
  // that say it again are not shown.
  EXPECT_TRUE(result->warningViews().isEmpty());
}

TEST_F(Result, Filed2SaysWhatMovedAndHowToUndoIt) {
  makeView();
  file(ingestFixture("filed2.json"));
  ResultSummaryView* result = view_->resultView();
  ASSERT_EQ(view_->currentPage(), result);
  EXPECT_EQ(result->heading()->look().text.toUpper(), "FILED");
  EXPECT_EQ(result->heading()->look().tint, Tint(&TavroPalette::green));
  // The headline counts the moves that were made, not the proposals that were ticked.
  EXPECT_EQ(result->headlineView()->text(), "2 documents moved into the vault");
  // The filing answered for beta and gamma without filing them; the batch's
  // delta, which it never named, was left where it was too; all three wait
  // on Triage, which lists as many.
  EXPECT_EQ(result->leftBehindView()->text(), "3 were left where they are \u2014 3 waiting in Triage.");
  // The page's "3 waiting" has to agree with the rows Triage really lists.
  EXPECT_EQ(model().triageRows().size(), 3);
  MovesList* moves = result->movesList();
  ASSERT_EQ(moves->model()->rowCount(), 2);
  EXPECT_EQ(moves->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
            "alpha invoice.pdf, moved to /v/My Vault/Finance/Invoices/invoice-2024.pdf");
  EXPECT_TRUE(result->reversibleLabel()->isVisible());
  // The vault's path has a space, so the manifest is quoted for a shell.
  EXPECT_EQ(result->rollbackBlock()->textView()->text(), "tavro rollback '/v/My Vault/manifests/m.csv'");
  // Puts other text on the clipboard first, so that the check after the click cannot pass on what
  // was there before.
  QGuiApplication::clipboard()->setText("something else");
  result->copyButton()->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "tavro rollback '/v/My Vault/manifests/m.csv'");

  // A press on a row's painted buttons.
  const auto press = [&](int row, bool resolve) {
    // The two buttons are painted by the list and are no widgets, so their places are worked out
    // from the row's rectangle and the list's padding.
    const MovesList::Geometry g = MovesList::geometry(QRectF(moves->rowRect(row)), moves->padding());
    QTest::mouseClick(moves->viewport(), Qt::LeftButton, {}, (resolve ? g.resolve : g.show).center().toPoint());
  };
  press(1, false);
  EXPECT_EQ(revealer_.revealed, (QStringList{"/v/My Vault/Finance/Receipts/receipt-2024.pdf"}));
  // Resolve for send waits while an action runs; Show in Folder never does.
  model().perform("Checking\u2026", std::nullopt, {}, [](const AppModel::Action&) {});
  EXPECT_FALSE(moves->resolveEnabled());
  press(0, true);
  // The click on a disabled Resolve must start nothing; a negative index says that no call came.
  EXPECT_LT(next("resolveForSend", 5s), 0);
  press(0, false);
  // Reveals add up through the test: one from row 1 before the action, and this one while it runs.
  EXPECT_EQ(revealer_.revealed.size(), 2);
  model().cancel();
  QCoreApplication::processEvents();
  EXPECT_TRUE(moves->resolveEnabled());
  // Space shows the current row in its folder, as its accessible action does.
  moves->setFocus();
  QTest::keyClick(moves, Qt::Key_Space);
  EXPECT_EQ(revealer_.revealed.size(), 3);
  press(0, true);
  ASSERT_GE(next("resolveForSend"), 0);
  // The file to resolve is the one in the vault, at the place it was moved to, not its source.
  EXPECT_EQ(fake().call(next("resolveForSend")).arguments.last(), "/v/My Vault/Finance/Invoices/invoice-2024.pdf");
  model().cancel();

  result->reviewMoreButton()->click();
  EXPECT_EQ(view_->currentPage(), view_->emptyView());
}

// Thousands filed: the page is as light as for two, its list holds every
// move, and the last one is reached as the first.
TEST_F(Result, ALongFilingIsOneListNotAWidgetPerDocument) {
  makeView();
  IngestPayload filing = ingestFixture("filed2.json");
  // Files the two documents first and counts the page's widgets, as the measure for the long list.
  // The lambda runs at once, so the number stays const.
  const qsizetype widgets = [&] {
    file(filing);
    return view_->resultView()->findChildren<QWidget*>().size();
  }();
  // Clears the batch, so that fileBatch4() proposes again; it does so just when the model holds
  // none.
  model().discardBatch();
  filing.filed.clear();
  for (int n = 1; n <= 7016; ++n) {
    filing.filed.append(MoveRecord{QStringLiteral("/in/scan-%1.pdf").arg(n),
                                   QStringLiteral("/v/Finance/Invoices/invoice-%1.pdf").arg(n)});
  }
  file(filing);
  ResultSummaryView* result = view_->resultView();
  ASSERT_EQ(view_->currentPage(), result);
  EXPECT_EQ(result->headlineView()->text(), "7016 documents moved into the vault");
  // The same number of widgets for 7016 moves as for 2 shows that the rows are painted and not
  // built one by one.
  EXPECT_EQ(result->findChildren<QWidget*>().size(), widgets);
  MovesList* moves = result->movesList();
  ASSERT_EQ(moves->model()->rowCount(), 7016);
  moves->scrollToBottom();
  QCoreApplication::processEvents();
  // Rows count from 0, so 7015 is the last of 7016.
  EXPECT_TRUE(moves->viewport()->rect().intersects(moves->rowRect(7015)));
  test::shoot(page_.get(), "result-7016");
}

TEST_F(Result, TheFilingsWarningsAreShownWithIt) {
  for (bool dark : {false, true}) {
    makeView({1366, 768}, dark);
    const QStringList warnings{
        "invoice-2024.pdf: sidecar not written: permission denied",
        "nothing was filed: every selected proposal was skipped (see skip_reason on each)"};
    file(ingestFixture("filed2.json"), warnings);
    ResultSummaryView* result = view_->resultView();
    ASSERT_EQ(view_->currentPage(), result);
    ASSERT_TRUE(result->warningsBlock()->isVisible());
    QStringList shown;
    for (WrapText* line : result->warningViews()) shown.append(line->text());
    // The warnings appear word for word and in the order given, including the one on nothing
    // filed, although this filing moved two documents.
    EXPECT_EQ(shown, warnings);
    EXPECT_EQ(result->warningViews()[0]->shownColour(), Theme::of(result).ochre);
    EXPECT_FALSE(test::shoot(page_.get(), dark ? "review-result-warnings-dark" : "review-result-warnings").isNull());

    // A filing without warnings shows none of the last one's.
    result->reviewMoreButton()->click();
    // The second filing gives no warnings, so lines kept from the first would show up here.
    file(ingestFixture("filed2.json"));
    EXPECT_FALSE(result->warningsBlock()->isVisible());
    EXPECT_TRUE(result->warningViews().isEmpty());
    // Leaves no batch behind, so the dark pass proposes and files from the start as the light one
    // did.
    model().discardBatch();
  }
}

TEST_F(Result, WithoutAManifestThereIsNothingToCopy) {
  makeView();
  IngestPayload payload = ingestFixture("filed2.json");
  // The rollback command is made from the manifest. Without one there is no command, so the label,
  // the block and the copy button all have to go.
  payload.manifest.reset();
  file(payload);
  ResultSummaryView* result = view_->resultView();
  EXPECT_FALSE(result->reversibleLabel()->isVisible());
  EXPECT_FALSE(result->rollbackBlock()->isVisible());
  EXPECT_FALSE(result->copyButton()->isVisible());
  EXPECT_TRUE(result->reviewMoreButton()->isVisible());
}

}  // namespace
}  // namespace tavro::app

namespace tavro::app {
namespace {

// Counts the lines it paints.
class CountingDelegate : public LedgerDelegate {
 public:
  using LedgerDelegate::LedgerDelegate;
  // Mutable because paint() is const. It holds line numbers in the order they were painted, with
  // repeats.
  mutable QList<int> painted;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painted.append(index.row());
    LedgerDelegate::paint(painter, option, index);
  }
};

TEST_F(ReviewScreen, ATickRepaintsOnlyItsRows) {
  makeView();
  ASSERT_TRUE(propose(ingestFixture("batch4.json")));
  // The list is the parent and deletes the delegate with itself; setItemDelegate() takes no
  // ownership.
  auto* counting = new CountingDelegate(view_->ledger(), list());
  // Gives the new delegate the list's column metrics before it paints, so that it lays out its
  // cells as the list expects.
  counting->setMetrics(list()->metrics());
  list()->setItemDelegate(counting);
  // The first layout and paint end, so what is painted next is the tick's.
  for (int n = 0; n < 5; ++n) QCoreApplication::processEvents();
  // Shows that the list really paints through this delegate. If it did not, the wait below would
  // fail for a reason that has nothing to do with the tick.
  ASSERT_FALSE(counting->painted.isEmpty());
  counting->painted.clear();
  model().toggle(2);
  // Repaints are queued, so events are processed until the first lines have been painted.
  ASSERT_TRUE(waitUntil([&] {
    QCoreApplication::processEvents();
    return !counting->painted.isEmpty();
  }));
  // Proposal 2's two lines, and the band header between them that the
  // list paints within their bounding box; nothing is laid out again.
  std::sort(counting->painted.begin(), counting->painted.end());
  // The comparison is exact: a full repaint would bring in other lines, and a line painted twice
  // would appear twice.
  EXPECT_EQ(counting->painted, (QList<int>{2, 3, 4}));
}

}  // namespace
}  // namespace tavro::app
