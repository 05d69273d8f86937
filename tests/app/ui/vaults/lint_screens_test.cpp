// The Lint screen as a person sees it, written to $TAVRO_SHOTS, with a few
// pixels checked; and a group of thousands of findings opening at once.
#include <QElapsedTimer>
#include <iostream>
#include <gtest/gtest.h>

#include "lint_support.hpp"
#include "ui/design/button.hpp"
#include "ui/design/notices.hpp"
#include "ui/vaults/rule_group_view.hpp"

namespace tavro::app::test {
namespace {

// The demo's findings and three more groups: tags to add (two of three
// provable), a path long enough to wrap, and an info finding.
LintPayload richPayload() {
  QList<LintFinding> findings = demoFindings();
  findings.append(lintFinding(u"missing-fiscal-year-tag"_s, u"warning"_s,
                              u"Financial/Jonah-Vesk/Invoice_Jonah-Vesk_ACME_INV-2024-0117_2024.pdf"_s,
                              u"invoice dated 2024-03-14 lacks the fiscal-year tag fy2024"_s, true,
                              LintRepair{u""_s, u"fy2024"_s}));
  findings.append(lintFinding(
      u"missing-fiscal-year-tag"_s, u"warning"_s,
      u"Financial/Nina-Vesk/Statements/Northwind-Bank/Statement_Nina-Vesk_Northwind-Bank_ACC-00417_2025_February.pdf"_s,
      u"statement dated 2025-02-28 lacks the fiscal-year tag fy2025"_s, true,
      LintRepair{u"Financial/Nina-Vesk/Statement_Nina-Vesk_Northwind-Bank_ACC-00417_2025.pdf"_s, u"fy2025"_s}));
  findings.append(lintFinding(u"missing-fiscal-year-tag"_s, u"warning"_s,
                              u"Financial/Jonah-Vesk/Receipt_Jonah-Vesk_Globex_R-88_2024.pdf"_s,
                              u"receipt has no date tavro can read, so no fiscal year"_s));
  findings.append(lintFinding(u"orphan-sidecar"_s, u"info"_s,
                              u"Medical/Nina-Vesk/.Lab-Report_Nina-Vesk_City-Clinic_2026.pdf.meta.yaml"_s,
                              u"sidecar has no document; if a sync tool keeps this vault, the document may still be "
                              u"arriving from another computer (wait for the sync to finish); otherwise delete it "
                              u"yourself, or restore the document it describes"_s));
  return lintPayload(findings);
}

TEST_F(LintViewTest, Screens) {
  for (const bool dark : {false, true}) {
    const QString scheme = dark ? u"dark"_s : u"light"_s;
    freshModel();
    LintView* view = show(dark);
    ASSERT_EQ(view->state(), LintState::notRun);
    shot(u"lint-not-run-"_s + scheme);
    answerLint(lintPayload({}));
    shot(u"lint-clean-"_s + scheme);
    QTest::mouseClick(view->rerunButton(), Qt::LeftButton);
    turns(2);
    answerLint(richPayload());
    clickHeader(u"wrong-folder"_s);
    clickHeader(u"missing-fiscal-year-tag"_s);
    const QImage image = shot(u"lint-findings-"_s + scheme);

    // The wrong-folder header: open on `sunk`, an ochre dot, a green badge.
    const TavroPalette palette = Theme::of(view);
    const QRect header = list()->visualRect(view->rows().index(view->rows().headerRow(u"wrong-folder"_s)));
    const QPoint origin = list()->viewport()->mapTo(window_.get(), header.topLeft());
    const QRect row(origin, header.size());
    EXPECT_TRUE(near(image.pixelColor(row.left() + 4, row.top() + 4), palette.sunk)) << hex(palette.sunk);
    const QRect dot(row.left() + 36, row.top(), 6, row.height());
    EXPECT_GT(countNear(image, palette.ochre, dot, 12), 6);
    const QRect badge(row.right() - 18 - 104, row.top(), 104, row.height());
    EXPECT_GT(countNear(image, blend(palette.greenTint, palette.sunk), badge, 6), 200);
    // A closed error group: clear background, a red dot, no capsule.
    const QRect error = list()->visualRect(view->rows().index(0)).translated(origin - header.topLeft());
    EXPECT_TRUE(near(image.pixelColor(error.left() + 4, error.top() + 4), palette.paper));
    EXPECT_GT(countNear(image, palette.red, QRect(error.left() + 36, error.top(), 6, error.height()), 12), 6);
    // A strong rule along the bottom of every group, none inside an open one.
    EXPECT_TRUE(near(image.pixelColor(error.left() + 300, error.bottom()), blend(palette.rule, palette.paper)));
    EXPECT_TRUE(near(image.pixelColor(row.left() + 300, row.bottom()), palette.sunk));
    EXPECT_EQ(countNear(image, blend(palette.greenTint, palette.paper),
                        QRect(error.right() - 18 - 104, error.top(), 104, error.height()), 2),
              0);
  }
  for (const TavroDensity density : {TavroDensity::compact, TavroDensity::roomy}) {
    // The last answer stays with the model: a new screen runs nothing.
    LintView* view = show(false, density);
    ASSERT_EQ(view->state(), LintState::findings);
    clickHeader(u"wrong-folder"_s);
    clickHeader(u"missing-fiscal-year-tag"_s);
    shot(density == TavroDensity::compact ? u"lint-findings-compact"_s : u"lint-findings-roomy"_s);
    // Header insets follow the density (8 or 16 above and below).
    EXPECT_EQ(list()->rowHeight(0), RuleGroupView::headerHeight(TavroDensity::standard) +
                                        (density == TavroDensity::compact ? -6 : 10));
    EXPECT_EQ(view->rows().rowCount(), 3 + 2 + 1 + 3);
  }
}

TEST_F(LintViewTest, AnInterruptedFilingIsSaidAboveTheFindingsAndTheCleanState) {
  const QString filing =
      u"an interrupted ingest (/home/nina/Vault/manifests/20260314-140533_ingest.csv) is not finished"_s;
  for (const bool dark : {false, true}) {
    const QString scheme = dark ? u"dark"_s : u"light"_s;
    freshModel();
    LintView* view = show(dark);
    const LintInterrupted record{.code = u"unfinished"_s,
                                 .check = u"pending-batch"_s,
                                 .op = u"ingest"_s,
                                 .manifest = u"/home/nina/Vault/manifests/20260314-140533_ingest.csv"_s,
                                 .planned = 80};
    LintPayload interrupted = lintPayload(demoFindings());
    interrupted.pending = {filing};
    interrupted.interrupted = {record};
    answerLint(interrupted);
    ASSERT_TRUE(view->interruptedView()->isVisibleTo(view->window()));
    EXPECT_EQ(view->interruptedView()->headingView()->text(), u"A filing was interrupted"_s);
    EXPECT_EQ(view->interruptedView()->toolTip(),
              u"A filing of 80 documents, stopped part-way. Its list of moves: 20260314-140533_ingest.csv."_s);
    shot(u"lint-interrupted-"_s + scheme);

    // Nothing else found: the vault is not called clean, and Fix finishes the filing.
    QTest::mouseClick(view->rerunButton(), Qt::LeftButton);
    turns(2);
    LintPayload onlyThat = lintPayload({});
    onlyThat.pending = {filing};
    onlyThat.interrupted = {record};
    answerLint(onlyThat);
    ASSERT_EQ(view->state(), LintState::clean);
    EXPECT_EQ(view->cleanHeadingView()->text(), u"No findings"_s);
    ASSERT_TRUE(view->fixButton()->isVisibleTo(view->window()));
    EXPECT_EQ(view->fixButton()->text(), u"Finish the interrupted filing"_s);
    shot(u"lint-interrupted-clean-"_s + scheme);
  }
}

// A filing another computer's lock notes is named as that computer's, and
// nothing here offers to finish it.
TEST_F(LintViewTest, AnotherComputersFilingIsNamedAndNotOfferedForFinishing) {
  for (const bool dark : {false, true}) {
    freshModel();
    LintView* view = show(dark);
    LintPayload away = lintPayload({});
    away.pending = {u"a filing running or interrupted on laptop-b (computer 1a2b3c4d, user nina): finish it there"_s};
    away.interrupted = {LintInterrupted{.code = u"elsewhere"_s,
                                        .check = u"pending-batch"_s,
                                        .op = u"ingest"_s,
                                        .manifest = u"/home/nina/Vault/manifests/20260314-140533-1a2b3c4d_ingest.csv"_s,
                                        .host = u"laptop-b"_s,
                                        .computer = u"1a2b3c4d"_s}};
    answerLint(away);
    ASSERT_EQ(view->state(), LintState::clean);
    ASSERT_TRUE(view->interruptedView()->isVisibleTo(view->window()));
    EXPECT_EQ(view->interruptedView()->headingView()->text(), u"A filing is running or was interrupted on laptop-b"_s);
    EXPECT_EQ(view->cleanHeadingView()->text(), u"No findings"_s);
    EXPECT_FALSE(view->fixButton()->isVisibleTo(view->window()));
    shot(u"lint-elsewhere-"_s + (dark ? u"dark"_s : u"light"_s));
  }
}

TEST_F(LintViewTest, AGroupOfThousandsOpensAtOnceAndKeepsItsPlace) {
  QList<LintFinding> many;
  for (int i = 0; i < 5000; ++i) {
    many.append(lintFinding(
        u"unknown-tag"_s, u"warning"_s, u"Financial/Jonah-Vesk/Invoice_Jonah-Vesk_ACME_INV-%1_2025.pdf"_s.arg(i, 5, 10, QChar(u'0')),
        u"tag \"acme-%1\" is not in the vault's tag vocabulary; add it to vault.yaml or remove it from the file"_s.arg(i),
        i % 3 == 0, i % 3 == 0 ? std::optional<LintRepair>(LintRepair{{}, u"acme"_s}) : std::nullopt));
  }
  many.append(lintFinding(u"name-grammar"_s, u"error"_s, kNotes, u"filename does not match"_s));
  LintView* view = show();
  answerLint(lintPayload(many));
  ASSERT_EQ(headers(), (QStringList{u"name-grammar"_s, u"unknown-tag"_s}));

  QElapsedTimer clock;
  clock.start();
  clickHeader(u"unknown-tag"_s);
  list()->viewport()->repaint();
  const qint64 opened = clock.elapsed();
  std::cout << "[ timing ] opening a group of 5000 findings: " << opened << " ms\n";
  RecordProperty("open_5000_ms", int(opened));
  ASSERT_EQ(view->rows().rowCount(), 5002);
  // What is in view is exact; the far end is not measured yet.
  EXPECT_TRUE(list()->isMeasured(3));
  EXPECT_FALSE(list()->isMeasured(5001));

  // Far down, the row at the top stays put while the rest is measured.
  list()->verticalScrollBar()->setValue(list()->verticalScrollBar()->maximum() / 2);
  turns();
  const QModelIndex top = list()->indexAt(QPoint(0, 0));
  const int offset = list()->visualRect(top).top();
  ASSERT_TRUE(waitUntil([&] { return list()->isSettled(); }, 60s));
  EXPECT_EQ(list()->indexAt(QPoint(0, 0)), top);
  EXPECT_EQ(list()->visualRect(top).top(), offset);
  EXPECT_TRUE(list()->isMeasured(5001));
  shot(u"lint-findings-many"_s);
  // Each row is laid out at its exact height: rows follow one another.
  for (int row = top.row(); row < top.row() + 5; ++row) {
    const QRect here = list()->visualRect(view->rows().index(row));
    EXPECT_EQ(here.height(), list()->rowHeight(row));
    EXPECT_EQ(list()->visualRect(view->rows().index(row + 1)).top(), here.bottom() + 1);
  }
}

}  // namespace
}  // namespace tavro::app::test
