// The main road on screen with the tree's tavro on a demo vault: two
// documents analysed into the ledger, approved, and the result with the
// command that undoes it; next month's batch, where a different document on
// a taken name is filed under a modifier and a copy already filed is never
// offered, but kept on Triage; an approval of a batch part of which another
// run took away, part filed and part moved; a destination corrected by
// hand.
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
#include "ui/review/correct_destination_view.hpp"
#include "ui/review/empty_review_view.hpp"
#include "ui/review/moves_list.hpp"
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

TEST_F(ReviewOnDemoVault, NextMonthsBatchOffersOnlyWhatItCanFile) {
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
  // The copy is not offered: its proposal says where its bytes are filed.
  EXPECT_TRUE(proposed[0].skip);
  EXPECT_EQ(proposed[0].skipReason, "already filed: the same content is at " + first);
  ASSERT_TRUE(proposed[1].why.destination);
  EXPECT_EQ(proposed[1].why.destination->value, "2");
  EXPECT_TRUE(proposed[1].why.lines().last().detail.contains("holds a different document"));
  const QList<Band>& bands = view->ledger().bands();
  ASSERT_FALSE(bands.isEmpty());
  EXPECT_EQ(bands.first().label, "tavro will file these");
  ASSERT_EQ(bands.first().rows.size(), 1);
  EXPECT_EQ((*bands.first().rows.first()).sourceName(), "acme-corrected.txt");
  EXPECT_EQ(view->batchView()->approveButton()->text(), "Approve 1 and file");
  EXPECT_EQ(model.batch()->fileable().size(), 1);
  test::shoot(&page, "review-copy-not-offered");

  view->batchView()->approveButton()->click();
  ASSERT_TRUE(idle());
  ASSERT_FALSE(model.alert()) << model.alert()->message.toStdString();
  ASSERT_EQ(view->currentPage(), view->resultView());
  ResultSummaryView* result = view->resultView();
  EXPECT_EQ(result->headlineView()->text(), "1 document moved into the vault");
  ASSERT_EQ(result->movesList()->moves().moves().size(), 1);
  EXPECT_TRUE(result->movesList()->moves().move(0).to.endsWith("_2.txt"))
      << result->movesList()->moves().move(0).to.toStdString();
  test::shoot(&page, "result-copy-not-offered");

  // A copy has nothing left to do: Triage does not list it as waiting, and
  // the result counts none.
  EXPECT_FALSE(result->leftBehindView()->text().contains(u"Triage"));
  auto* triage = new TriageView(model, revealer);
  test::ReviewPage triagePage(triage, {900, 560});
  // Shown, Triage asks tavro for the doctypes; the run must end with the test.
  ASSERT_TRUE(idle());
  EXPECT_EQ(triage->rows().rowCount(), 0);
}

// Five invoices wait in Review; meanwhile a second tavro files two of them
// and someone moves a third away. The approval files the other two, and the
// result tells the three apart under true headings: the two the vault holds,
// with where, and the one moved away; none is offered again.
TEST_F(ReviewOnDemoVault, AnApprovalSaysWhatBecameOfWhatAnotherRunTookFromTheBatch) {
  const QString inbox = home_.path() + "/inbox";
  ASSERT_TRUE(QDir().mkpath(inbox));
  const QByteArray invoice =
      "ACME Supplies Ltd\nTAX INVOICE\nInvoice No: INV-2026-0117\nInvoice Date: 14/03/2026\n"
      "Bill To: Jonah Vesk\nSubtotal 1,000.00\nTotal: 1,180.00\n";
  QStringList files;
  for (const char* n : {"0117", "0118", "0119", "0120", "0121"}) {
    files.append(inbox + "/inv-" + n + ".txt");
    ASSERT_TRUE(write(files.last(), QByteArray(invoice).replace("0117", n)));
  }
  AppModel& model = this->model();
  test::FakeDialogs dialogs;
  test::RecordingRevealer revealer;
  auto* view = new ProposalReviewView(model, dialogs, revealer);
  test::ReviewPage page(view, {900, 620});

  dialogs.documents = files;
  view->emptyView()->chooseFilesButton()->click();
  ASSERT_TRUE(idle());
  ASSERT_EQ(view->batchView()->approveButton()->text(), "Approve 5 and file");
  // A terminal files the first two; the third is moved away.
  auto terminal = cli_->run({"ingest", files[0], files[1], "--yes"}, Timeout::mutation, CommandKind::mutation,
                            IncludeVault::yes, Detached::yes);
  ASSERT_TRUE(test::waitForFinished(*terminal, 120s));
  ASSERT_EQ(terminal->result()->exitCode, 0) << terminal->result()->standardErrorText().toStdString();
  ASSERT_FALSE(QFile::exists(files[0]));
  ASSERT_TRUE(QDir().mkpath(home_.path() + "/elsewhere"));
  ASSERT_TRUE(QFile::rename(files[2], home_.path() + "/elsewhere/inv-0119.txt"));

  view->batchView()->approveButton()->click();
  ASSERT_TRUE(idle());
  ASSERT_EQ(view->currentPage(), view->resultView());
  ResultSummaryView* result = view->resultView();
  EXPECT_EQ(result->headlineView()->text(), "2 documents moved into the vault");
  EXPECT_EQ(result->leftBehindView()->text(), "2 were filed by another run; 1 was moved or deleted.");
  NotFiledList* left = result->notFiledList();
  ASSERT_TRUE(left->isVisibleTo(result));
  QStringList headings;
  for (MicroLabel* heading : left->headings()) headings.append(heading->text());
  EXPECT_EQ(headings, QStringList({"FILED BY ANOTHER RUN", "MOVED OR DELETED"}));
  QStringList said;
  for (qsizetype i = 0; i < left->names().size(); ++i) {
    said.append(left->names()[i]->text() + ": " + left->reasons()[i]->text());
  }
  const QString folder = QFileInfo(result->movesList()->moves().move(0).to).path();
  ASSERT_EQ(said.size(), 3);
  for (int i : {0, 1}) {
    const QString name = i == 0 ? "inv-0117.txt" : "inv-0118.txt";
    EXPECT_TRUE(said[i].startsWith(name + ": The vault holds its bytes at " + folder + "/")) << said[i].toStdString();
  }
  EXPECT_EQ(said[2], "inv-0119.txt: It was at " + files[2]);
  const QString heldAt = said[0].sliced(said[0].indexOf(root()));
  EXPECT_TRUE(QFile::exists(heldAt)) << heldAt.toStdString();
  // No alert repeats what the page says.
  EXPECT_FALSE(model.alert()) << model.alert()->message.toStdString();
  // Gone, none is kept for another approval (nor for Triage).
  EXPECT_FALSE(model.batch());
  EXPECT_FALSE(QFile::exists(files[3]));
  EXPECT_FALSE(QFile::exists(files[4]));
  test::shoot(&page, "result-another-run");
}

// "Correct destination…" to a conventional name: the identifier and year
// that name gives are the document's, whatever its content suggested.
TEST_F(ReviewOnDemoVault, ACorrectedDestinationGivesTheDocumentTheFactsOfItsName) {
  const QString inbox = home_.path() + "/inbox";
  ASSERT_TRUE(QDir().mkpath(inbox));
  ASSERT_TRUE(write(inbox + "/scan.txt",
                    "ACME Supplies Ltd\nTAX INVOICE\nInvoice No: INV-2026-0117\nInvoice Date: 14/03/2026\n"
                    "Bill To: Jonah Vesk\nSubtotal 1,000.00\nTotal: 1,180.00\n"));
  AppModel& model = this->model();
  test::FakeDialogs dialogs;
  test::RecordingRevealer revealer;
  auto* view = new ProposalReviewView(model, dialogs, revealer);
  test::ReviewPage page(view, {1000, 700});

  dialogs.documents = {inbox + "/scan.txt"};
  view->emptyView()->chooseFilesButton()->click();
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model.batch());
  const Proposal proposed = model.batch()->payload.proposals.first();
  ASSERT_TRUE(proposed.dest && proposed.identifier && proposed.year) << proposed.skipReason.value_or("").toStdString();
  // The proposed name with another identifier and year.
  const QString year = QString::number(*proposed.year - 3);
  QString name = QFileInfo(*proposed.dest).fileName();
  name.replace(QString(*proposed.identifier).replace(u' ', u'-'), "Acme-Office")
      .replace("_" + QString::number(*proposed.year) + ".", "_" + year + ".");
  ASSERT_NE(name, QFileInfo(*proposed.dest).fileName());
  const QString dest = QFileInfo(*proposed.dest).path() + "/" + name;

  view->correct(proposed);
  CorrectDestinationView* sheet = view->correctionSheet();
  ASSERT_NE(sheet, nullptr);
  sheet->editor()->setText(dest);
  sheet->moveButton()->click();
  ASSERT_TRUE(idle());
  ASSERT_TRUE(QFile::exists(dest));
  QFile meta(QFileInfo(dest).path() + "/." + name + ".meta.yaml");
  ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
  const QString sidecar = QString::fromUtf8(meta.readAll());
  EXPECT_TRUE(sidecar.contains("\nidentifier: Acme Office\n")) << sidecar.toStdString();
  EXPECT_TRUE(sidecar.contains("\nyear: " + year + "\n")) << sidecar.toStdString();
}

}  // namespace
}  // namespace tavro::app
