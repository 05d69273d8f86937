// The main road on screen with the tree's tavro on a demo vault: two
// documents analysed into the ledger, approved, and the result with the
// command that undoes it; next month's batch, where a different document on
// a taken name is filed under a modifier and a copy already filed is named
// on the result and kept on Triage.
#include <QDir>
#include <gtest/gtest.h>

#include "app/support/demo_vault.hpp"
#include "app/support/fake_dialogs.hpp"
#include "app/support/shots.hpp"
#include "app/ui/review/review_fixture.hpp"
#include "ui/review/not_filed_list.hpp"
#include "ui/review/triage_view.hpp"
#include "ui/design/button.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/review/empty_review_view.hpp"
#include "ui/review/result_summary_view.hpp"

namespace tavro::app {
namespace {

using namespace std::chrono_literals;
using ReviewOnDemoVault = test::DemoModelTest;

TEST_F(ReviewOnDemoVault, TwoDocumentsAnalysedApprovedAndFiled) {
  const QString inbox = home_.path() + "/inbox";
  ASSERT_TRUE(QDir().mkpath(inbox));
  ASSERT_TRUE(write(inbox + "/acme-invoice.txt",
                    "ACME Supplies Ltd\nTAX INVOICE\nInvoice No: INV-2026-0117\nInvoice Date: 14/03/2026\n"
                    "Bill To: Jonah Vesk\nSubtotal 1,000.00\nTotal: 1,180.00\n"));
  ASSERT_TRUE(write(inbox + "/bank-statement.txt",
                    "Northwind Bank\nAccount statement\nAccount holder: Nina Vesk\nStatement date: 28/02/2026\n"
                    "Opening balance 1,000.00\nClosing balance 1,250.00\n"));
  AppModel& model = this->model();
  test::FakeDialogs dialogs;
  test::RecordingRevealer revealer;
  auto* view = new ProposalReviewView(model, dialogs, revealer);
  test::ReviewPage page(view);

  dialogs.documents = {inbox + "/acme-invoice.txt", inbox + "/bank-statement.txt"};
  view->emptyView()->chooseFilesButton()->click();
  ASSERT_TRUE(idle());
  ASSERT_FALSE(model.alert()) << model.alert()->message.toStdString();
  ASSERT_EQ(view->currentPage(), view->batchView());
  const QList<Band>& bands = view->ledger().bands();
  ASSERT_FALSE(bands.isEmpty());
  EXPECT_EQ(bands.first().label, "tavro will file these");
  EXPECT_EQ(bands.first().rows.size(), 2);
  EXPECT_EQ(view->batchView()->approveButton()->text(), "Approve 2 and file");

  view->batchView()->approveButton()->click();
  ASSERT_TRUE(idle());
  ASSERT_FALSE(model.alert()) << model.alert()->message.toStdString();
  ASSERT_EQ(view->currentPage(), view->resultView());
  ResultSummaryView* result = view->resultView();
  EXPECT_EQ(result->headlineView()->text(), "2 documents moved into the vault");
  ASSERT_TRUE(model.lastIngestResult()->manifest);
  EXPECT_TRUE(result->rollbackBlock()->textView()->text().startsWith("tavro rollback " + root()));
  EXPECT_EQ(QDir(inbox).entryList(QDir::Files), QStringList());
}

TEST_F(ReviewOnDemoVault, NextMonthsBatchNamesWhatItDidNotFile) {
  const QString inbox = home_.path() + "/inbox";
  ASSERT_TRUE(QDir().mkpath(inbox + "/later"));
  const QByteArray invoice =
      "ACME Supplies Ltd\nTAX INVOICE\nInvoice No: INV-2026-0117\nInvoice Date: 14/03/2026\n"
      "Bill To: Jonah Vesk\nSubtotal 1,000.00\nTotal: 1,180.00\n";
  ASSERT_TRUE(write(inbox + "/acme-invoice.txt", invoice));
  ASSERT_TRUE(write(inbox + "/later/acme-copy.txt", invoice));
  ASSERT_TRUE(write(inbox + "/later/acme-corrected.txt", invoice + "Corrected: delivery address\n"));
  AppModel& model = this->model();
  test::FakeDialogs dialogs;
  test::RecordingRevealer revealer;
  auto* view = new ProposalReviewView(model, dialogs, revealer);
  test::ReviewPage page(view, {900, 560});

  dialogs.documents = {inbox + "/acme-invoice.txt"};
  view->emptyView()->chooseFilesButton()->click();
  ASSERT_TRUE(idle());
  view->batchView()->approveButton()->click();
  ASSERT_TRUE(idle());
  ASSERT_EQ(model.lastIngestResult()->filed.size(), 1);
  const QString first = model.lastIngestResult()->filed[0].to;
  view->resultView()->reviewMoreButton()->click();

  dialogs.documents = {inbox + "/later/acme-copy.txt", inbox + "/later/acme-corrected.txt"};
  view->emptyView()->chooseFilesButton()->click();
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model.batch());
  const QList<Proposal>& proposed = model.batch()->payload.proposals;
  ASSERT_EQ(proposed.size(), 2);
  EXPECT_EQ(proposed[0].dest, first) << "the copy renders the name its twin holds";
  ASSERT_TRUE(proposed[1].why.destination);
  EXPECT_EQ(proposed[1].why.destination->value, "2");
  EXPECT_TRUE(proposed[1].why.lines().last().detail.contains("holds a different document"));
  EXPECT_EQ(view->batchView()->approveButton()->text(), "Approve 2 and file");

  view->batchView()->approveButton()->click();
  ASSERT_TRUE(idle());
  ASSERT_EQ(view->currentPage(), view->resultView());
  ResultSummaryView* result = view->resultView();
  EXPECT_EQ(result->headlineView()->text(), "1 document moved into the vault");
  ASSERT_EQ(result->rows().size(), 1);
  EXPECT_TRUE(result->rows()[0]->move().to.endsWith("_2.txt")) << result->rows()[0]->move().to.toStdString();
  NotFiledList* left = result->notFiledList();
  ASSERT_TRUE(left->isVisibleTo(result));
  ASSERT_EQ(left->names().size(), 1);
  EXPECT_EQ(left->names()[0]->text(), "acme-copy.txt");
  EXPECT_EQ(left->reasons()[0]->text(), "already filed: the same content is at " + first);
  test::shoot(&page, "result-not-filed");

  // Triage keeps it, with the same reason, for the person to act on.
  auto* triage = new TriageView(model, revealer);
  test::ReviewPage triagePage(triage, {900, 560});
  // Shown, Triage asks tavro for the doctypes; the run must end with the test.
  ASSERT_TRUE(idle());
  ASSERT_EQ(triage->rows().rowCount(), 1);
  EXPECT_EQ(triage->rows().proposal(0).source, inbox + "/later/acme-copy.txt");
  EXPECT_EQ(triage::reasonText(triage->rows().proposal(0)), "already filed: the same content is at " + first);
  test::shoot(&triagePage, "triage-not-filed");
}

}  // namespace
}  // namespace tavro::app
