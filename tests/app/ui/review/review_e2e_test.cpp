// The main road on screen with the tree's tavro on a demo vault: two
// documents analysed into the ledger, approved, and the result with the
// command that undoes it.
#include <QDir>
#include <gtest/gtest.h>

#include "app/support/demo_vault.hpp"
#include "app/support/fake_dialogs.hpp"
#include "app/ui/review/review_fixture.hpp"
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

}  // namespace
}  // namespace tavro::app
