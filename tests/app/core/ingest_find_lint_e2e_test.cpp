// Ingest, find and lint against the tavro built in this tree, on a demo vault
// in a private home.
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "app/support/demo_vault.hpp"

namespace tavro::app {
namespace {

using DemoVault = test::DemoVaultTest;

TEST_F(DemoVault, FilingTheTickedProposalsLeavesANewArrivalInTheInbox) {
  const QString inbox = home_.path() + "/inbox";
  ASSERT_TRUE(QDir().mkpath(inbox));
  ASSERT_TRUE(write(inbox + "/acme-invoice.txt",
                    "ACME Supplies Ltd\nTAX INVOICE\nInvoice No: INV-2026-0117\n"
                    "Invoice Date: 14/03/2026\nBill To: Jonah Vesk\nSubtotal 1,000.00\n"
                    "Total: 1,180.00\n"));
  ASSERT_TRUE(write(inbox + "/bank-statement.txt",
                    "Northwind Bank\nAccount statement\nAccount holder: Nina Vesk\n"
                    "Statement date: 28/02/2026\nOpening balance 1,000.00\n"
                    "Closing balance 1,250.00\n"));

  const auto& proposed = finished(cli_->proposeIngest({inbox}));
  ASSERT_OK(proposed);
  EXPECT_EQ(proposed->status(), Status::proposed);
  const QList<Proposal>& proposals = proposed->payload.proposals;
  ASSERT_EQ(proposals.size(), 2);
  for (const Proposal& p : proposals) EXPECT_FALSE(p.skip) << p.source.toStdString();

  // Sorts before both: filing the folder again with the selection 1,2 would
  // take it in place of the bank statement.
  const QString arrival = inbox + "/0-arrived-meanwhile.txt";
  ASSERT_TRUE(write(arrival, "ACME Supplies Ltd\nTAX INVOICE\nBill To: Jonah Vesk\n"));

  const auto& filed = finished(cli_->fileProposals(proposals));
  ASSERT_OK(filed);
  EXPECT_EQ(filed->status(), Status::ok);
  EXPECT_TRUE(filed->payload.executed);
  QStringList from;
  for (const MoveRecord& m : filed->payload.filed) {
    from.append(m.from);
    EXPECT_TRUE(QFileInfo::exists(m.to)) << m.to.toStdString();
  }
  from.sort();
  EXPECT_EQ(from, (QStringList{proposals[0].source, proposals[1].source}));
  ASSERT_TRUE(filed->payload.manifest.has_value());
  EXPECT_TRUE(QFileInfo(*filed->payload.manifest).isFile())
      << filed->payload.manifest->toStdString();
  EXPECT_EQ(QDir(inbox).entryList(QDir::Files), QStringList{"0-arrived-meanwhile.txt"});
}

// A backlog far past what one command line carries: 20,000 reviewed files
// whose paths are some 150 bytes long (inline, the filing's arguments would
// pass the system's 2 MiB). Two are still there, one of them rewritten since
// its review. tavro is handed every file with its reviewed digest: it files
// the one unchanged, refuses the one rewritten, and names the rest as gone.
TEST_F(DemoVault, ABacklogOfTwentyThousandLongPathsIsHandedToTavroWhole) {
  const QString inbox = home_.path() + "/inbox/" + QString(90, u'b');
  ASSERT_TRUE(QDir().mkpath(inbox));
  const QByteArray invoice =
      "ACME Supplies Ltd\nTAX INVOICE\nInvoice No: INV-2026-0117\nInvoice Date: 14/03/2026\nBill To: Jonah Vesk\n"
      "Total: 1,180.00\n";
  QList<Proposal> ticked;
  for (int n = 1; n <= 20000; ++n) {
    ticked.append(Proposal{.index = n,
                           .source = inbox + QStringLiteral("/scan-%1-from-the-household-backlog.txt").arg(n, 5, 10, QChar(u'0')),
                           .sourceSHA = QString(64, u'0')});
  }
  for (int n : {0, 1}) {
    const QByteArray bytes = QByteArray(invoice).replace("0117", QByteArray::number(117 + n));
    ASSERT_TRUE(write(ticked[n].source, bytes));
    ticked[n].sourceSHA = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  }
  ASSERT_TRUE(write(ticked[1].source, "rewritten since its review\n"));
  qsizetype inline_ = 0;
  for (const QString& a : TavroCLI::fileProposalsArguments(ticked)) inline_ += a.toUtf8().size() + 1;
  ASSERT_GT(inline_, 2 * 1024 * 1024);

  const auto& filed = finished(cli_->fileProposals(ticked));
  ASSERT_OK(filed);
  const IngestPayload& answer = filed->payload;
  ASSERT_EQ(answer.proposals.size(), 20000);
  ASSERT_EQ(answer.filed.size(), 1);
  EXPECT_EQ(answer.filed[0].from, ticked[0].source);
  EXPECT_TRUE(QFileInfo::exists(answer.filed[0].to));
  EXPECT_EQ(answer.proposals[1].skipReason, "changed since it was analysed; run ingest again");
  EXPECT_TRUE(answer.proposals[19999].skipReason.value_or("").startsWith("no longer there"))
      << answer.proposals[19999].skipReason.value_or("").toStdString();
  EXPECT_EQ(answer.proposals[19999].source, ticked[19999].source);
}

TEST_F(DemoVault, FindCountsBeyondItsLimitAndLintAnswersWhateverItsStatus) {
  const auto& all = finished(cli_->find());
  ASSERT_OK(all);
  ASSERT_GT(all->payload.count, 1);
  EXPECT_FALSE(all->payload.truncated);
  EXPECT_EQ(all->payload.vaultRoot, root());

  const auto& one = finished(cli_->find({.limit = 1}));
  ASSERT_OK(one);
  EXPECT_EQ(one->payload.count, all->payload.count);
  EXPECT_TRUE(one->payload.truncated);
  EXPECT_EQ(one->payload.results.size(), 1);

  // A text that looks like an option is searched for.
  const auto& dashed = finished(cli_->find({.text = "--no-such-option"}));
  ASSERT_OK(dashed);
  EXPECT_EQ(dashed->payload.count, 0);

  const auto& clean = finished(cli_->lint());
  ASSERT_OK(clean);
  EXPECT_EQ(clean->status(), Status::ok);
  EXPECT_TRUE(clean->payload.findings.isEmpty());

  // A demo document moved out of its folder by hand: one fixable finding.
  const QString name = "Contract_Jonah-Vesk_Globex_2025.pdf";
  ASSERT_TRUE(QFile::rename(root() + "/Legal/Jonah-Vesk/" + name, root() + "/Medical/" + name));
  const auto& found = finished(cli_->lint());
  ASSERT_OK(found);
  EXPECT_EQ(found->status(), Status::findings);
  EXPECT_EQ(found->payload.fixable, 1);
  EXPECT_EQ(found->payload.warningCount(), 1);

  const auto& fixed = finished(cli_->lintFix());
  ASSERT_OK(fixed);
  EXPECT_EQ(fixed->status(), Status::ok);
  ASSERT_EQ(fixed->payload.fixed.size(), 1);
  EXPECT_EQ(fixed->payload.fixed[0].path, "Medical/" + name);
  EXPECT_TRUE(fixed->payload.fixed[0].fixable);
  EXPECT_TRUE(QFileInfo::exists(root() + "/Legal/Jonah-Vesk/" + name));
  EXPECT_TRUE(fixed->payload.manifest.has_value());
}

}  // namespace
}  // namespace tavro::app
