// The ledger's one list model: band headers and rows for the batch, filter
// and search; a tick updates only its rows, anything else builds anew; the
// selected row follows new batches.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/support/review_fixtures.hpp"
#include "core/preferences/preferences.hpp"
#include "core/review/ledger.hpp"

namespace tavro::app {
namespace {

// Runs a real AppModel on a fake command line. Each test makes its own LedgerModel from *model_ as
// a local variable, so the ledger is gone before the destructor here takes the model away.
class LedgerModelTest : public testing::Test {
 protected:
  LedgerModelTest() {
    auto cli = std::make_unique<test::FakeModelCLI>();
    // The pointer is taken before the model receives ownership. It is not owning and is good for
    // as long as model_ lives.
    fake_ = cli.get();
    model_ = std::make_unique<AppModel>(prefs_, std::move(cli));
  }
  ~LedgerModelTest() override {
    // The order matters: running work is cancelled while the model still exists, then the model
    // goes, and events already posted are handled before the preferences and the directory are
    // destroyed.
    model_->cancelAll();
    model_.reset();
    QCoreApplication::processEvents();
  }

  // What each line shows: "band:<label>", "row:<index>" or "note:<text>".
  static QStringList lines(const LedgerModel& ledger) {
    QStringList out;
    for (int i = 0; i < ledger.rowCount(); ++i) {
      const LedgerModel::Line& l = ledger.line(i);
      switch (l.kind) {
        case LedgerModel::Kind::band: out.append("band:" + ledger.bands().at(l.band).label); break;
        // Shows the proposal's own index, not its place in the list, so a proposal listed in two
        // bands appears twice with the same number.
        case LedgerModel::Kind::row: out.append("row:" + QString::number(ledger.proposal(i)->index)); break;
        case LedgerModel::Kind::note: out.append("note:" + ledger.note()); break;
      }
    }
    return out;
  }

  QTemporaryDir dir_;
  Preferences prefs_{dir_.filePath("app.conf")};
  test::FakeModelCLI* fake_;
  std::unique_ptr<AppModel> model_;
};

TEST_F(LedgerModelTest, BandsAndRowsAsOneFlatList) {
  // Made before there is a batch, so the lines below can come only from the ledger following the
  // model.
  LedgerModel ledger(*model_);
  EXPECT_EQ(ledger.rowCount(), 0);
  ASSERT_TRUE(test::proposeInto(*model_, *fake_, {"/in/scan"}, test::ingestFixture("batch4.json")));
  EXPECT_EQ(lines(ledger), (QStringList{"band:tavro will file these", "row:1", "row:2",
                                        "band:tavro could not say what these are", "row:2", "row:3",
                                        "band:tavro could not read these", "row:4"}));
  // Positions count the band headers too: header 0, proposals 1 and 2 at rows 1 and 2, header 3,
  // then proposal 2 again at row 4.
  EXPECT_EQ(ledger.positionsOf(2), (QList<int>{2, 4}));
  EXPECT_EQ(ledger.selected(), 1);
  EXPECT_EQ(ledger.data(ledger.index(1), Qt::CheckStateRole), Qt::Checked);
  EXPECT_EQ(ledger.data(ledger.index(5), Qt::CheckStateRole), Qt::Unchecked);
  EXPECT_EQ(ledger.data(ledger.index(0), Qt::AccessibleTextRole).toString(),
            "tavro will file these, 2 shown, 2 of 4 in the full batch");
  EXPECT_EQ(ledger.data(ledger.index(1), Qt::DisplayRole).toString(),
            "1, alpha invoice.pdf, Finance/Invoices/invoice-2024.pdf, invoice, 91%, rules");
  // Row 7 is proposal 4, which tavro could not read, so it offers nothing to tick.
  EXPECT_FALSE(ledger.flags(ledger.index(7)).testFlag(Qt::ItemIsUserCheckable));

  ledger.setSearch("zzz");
  EXPECT_EQ(lines(ledger), (QStringList{"note:Nothing in this batch matches \u201Czzz\u201D."}));
  ledger.setSearch("");
  // Proposal 2 leaves both of its bands, and the band "tavro will file these" loses its header as
  // well, since no row is left under it.
  ledger.setFilter(RowFilter::skipped);
  EXPECT_EQ(lines(ledger), (QStringList{"band:tavro could not say what these are", "row:3",
                                        "band:tavro could not read these", "row:4"}));
  // Filtering the selected row away keeps it selected.
  EXPECT_EQ(ledger.selected(), 1);
}

TEST_F(LedgerModelTest, ATickChangesOnlyItsRowsAndNeverResets) {
  LedgerModel ledger(*model_);
  ASSERT_TRUE(test::proposeInto(*model_, *fake_, {"/in/scan"}, test::ingestFixture("batch4.json")));
  QSignalSpy resets(&ledger, &QAbstractItemModel::modelReset);
  QSignalSpy changes(&ledger, &QAbstractItemModel::dataChanged);
  // Proposal 2 stands at rows 2 and 4, so one tick must report both. Each signal covers a single
  // row and names the check state alone, which spares the view from redrawing everything between
  // them.
  model_->toggle(2);
  EXPECT_EQ(resets.count(), 0);
  ASSERT_EQ(changes.count(), 2);
  QList<int> rows;
  for (const QList<QVariant>& change : changes) {
    const QModelIndex from = change.at(0).toModelIndex();
    EXPECT_EQ(from, change.at(1).toModelIndex());
    EXPECT_EQ(change.at(2).value<QList<int>>(), QList<int>{Qt::CheckStateRole});
    rows.append(from.row());
  }
  // Sorted because the order in which the two rows are reported does not matter.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (QList<int>{2, 4}));
  EXPECT_EQ(ledger.data(ledger.index(2), Qt::CheckStateRole), Qt::Unchecked);

  // "Select none" unticks the rest, again row by row.
  changes.clear();
  model_->setBatchSelection({});
  EXPECT_EQ(resets.count(), 0);
  // Proposal 2 is already unticked, which leaves proposal 1 as the one row that changes.
  EXPECT_EQ(changes.count(), 1);

  // Selecting another row repaints the old and the new one.
  changes.clear();
  ledger.setSelected(4);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(changes.count(), 2);
}

TEST_F(LedgerModelTest, AnUntickedHolderFreesItsNameForTheNextRow) {
  IngestPayload payload;
  for (qint64 i : {1, 2}) {
    Proposal p;
    p.index = i;
    p.source = QStringLiteral("/in/%1.pdf").arg(i);
    payload.proposals.append(p);
  }
  payload.proposals[0].dest = "/v/Pay/slip_2026.pdf";
  payload.proposals[1].dest = "/v/Pay/slip_2026_2.pdf";
  // The wording matters: it gives the conventional name and says that 1.pdf from this same batch
  // holds it. Proposal 2 has the modifier for that reason alone.
  payload.proposals[1].why.destination =
      Reason{"2", "vault",
             "\"slip_2026.pdf\" is the conventional name, but it holds a different document (1.pdf, also in this "
             "batch), so this one is named with the modifier 2, the first free one"};
  Proposal copy = payload.proposals[0];
  copy.index = 3;
  copy.source = "/in/3.pdf";
  copy.skip = true;
  copy.skipReason = "already filed: the same content is at /v/Pay/slip_2026.pdf";
  payload.proposals.append(copy);
  LedgerModel ledger(*model_);
  ASSERT_TRUE(test::proposeInto(*model_, *fake_, {"/in"}, payload));
  const int march = ledger.positionsOf(2).first();
  EXPECT_TRUE(ledger.data(ledger.index(march), Qt::DisplayRole).toString().contains("slip_2026_2.pdf"));
  // A copy has no tick at all.
  EXPECT_FALSE(ledger.data(ledger.index(ledger.positionsOf(3).first()), Qt::CheckStateRole).isValid());

  QSignalSpy changes(&ledger, &QAbstractItemModel::dataChanged);
  // Unticking proposal 1 frees slip_2026.pdf, and proposal 2 takes it. The shown name is worked
  // out from the ticks, so ticking 1 again further down brings the modifier back.
  model_->toggle(1);
  EXPECT_EQ(ledger.destinationText(*ledger.proposal(march)), "/v/Pay/slip_2026.pdf");
  EXPECT_FALSE(ledger.data(ledger.index(march), Qt::DisplayRole).toString().contains("slip_2026_2.pdf"));
  bool told = false;
  // Looks for the row among all the changes, since the toggled proposal's own row is reported as
  // well.
  for (const QList<QVariant>& change : changes) told = told || change.at(0).toModelIndex().row() == march;
  EXPECT_TRUE(told);
  model_->toggle(1);
  EXPECT_EQ(ledger.destinationText(*ledger.proposal(march)), "/v/Pay/slip_2026_2.pdf");
}

// payslip.pdf, its copy "payslip (1).pdf" and payslip-march.pdf: the copy
// names the name its original takes as the ticks stand, in its row and in
// what the detail pane is given.
TEST_F(LedgerModelTest, ACopyNamesWhereItsOriginalGoesAsTheTicksStand) {
  const QString feb = "/v/Pay/slip_2026.pdf";
  const QString feb2 = "/v/Pay/slip_2026_2.pdf";
  IngestPayload payload;
  for (const char* name : {"payslip (1).pdf", "payslip-march.pdf", "payslip.pdf"}) {
    Proposal p;
    // Numbers them 1 to 3 in the order of the names: the copy is 1, March is 2 and the original is
    // 3. The copy thus comes before the original it depends on.
    p.index = payload.proposals.size() + 1;
    p.source = QStringLiteral("/in/") + name;
    payload.proposals.append(p);
  }
  // A reference into the list, used until the end of the test, so no proposal may be appended
  // after this point.
  Proposal& copy = payload.proposals[0];
  copy.dest = feb2;
  copy.skip = true;
  copy.skipReason = "the same content as payslip.pdf, which this batch files at " + feb2;
  payload.proposals[1].dest = feb;
  payload.proposals[2].dest = feb2;
  payload.proposals[2].why.destination =
      Reason{"2", "vault",
             "\"slip_2026.pdf\" is the conventional name, but it holds a different document (payslip-march.pdf, "
             "also in this batch), so this one is named with the modifier 2, the first free one"};
  LedgerModel ledger(*model_);
  ASSERT_TRUE(test::proposeInto(*model_, *fake_, {"/in"}, payload));
  const int copyRow = ledger.positionsOf(1).first();
  // Works out the pane's content in the order it depends on: first the destinations the ticks
  // give, then from these what each copy should say, and last that is applied to the proposal as
  // it was proposed.
  const auto paneSays = [&] {
    const AppModel::ProposalBatch& batch = *model_->batch();
    const Proposal shown =
        review::asTicked(copy, review::copiesByTicks(batch, review::destinationsByTicks(batch)));
    return std::pair(shown.dest.value_or(QString()), shown.skipReason.value_or(QString()));
  };
  EXPECT_EQ(ledger.destinationText(*ledger.proposal(copyRow)), feb2);
  EXPECT_EQ(paneSays(), std::pair(feb2, "the same content as payslip.pdf, which this batch files at " + feb2));

  QSignalSpy changes(&ledger, &QAbstractItemModel::dataChanged);
  model_->toggle(2);  // March
  EXPECT_EQ(ledger.destinationText(*ledger.proposal(ledger.positionsOf(3).first())), feb);
  // The copy follows in two steps: without March the original moves from slip_2026_2.pdf to
  // slip_2026.pdf, and the copy then names that. Its row must be reported too, though its own tick
  // was not touched.
  EXPECT_EQ(ledger.destinationText(*ledger.proposal(copyRow)), feb);
  EXPECT_TRUE(ledger.data(ledger.index(copyRow), Qt::DisplayRole).toString().contains(feb));
  bool told = false;
  for (const QList<QVariant>& change : changes) told = told || change.at(0).toModelIndex().row() == copyRow;
  EXPECT_TRUE(told);
  EXPECT_EQ(paneSays(), std::pair(feb, "the same content as payslip.pdf, which this batch files at " + feb));

  // The original not ticked: nothing of this content is filed.
  model_->toggle(3);
  // With no original to follow, the copy falls back to the destination it was proposed with, and
  // the reason says why nothing is filed.
  EXPECT_EQ(ledger.destinationText(*ledger.proposal(copyRow)), feb2);
  EXPECT_EQ(paneSays(), std::pair(feb2, QString("the same content as payslip.pdf, which is not ticked, so neither "
                                                "is filed")));
  // A reason in another form is left as it stands.
  model_->toggle(3);
  model_->toggle(2);
  AppModel::ProposalBatch odd = *model_->batch();
  // A separate batch with March unticked, the state in which the copy was reworded above. The
  // different reason is then what keeps the result empty.
  odd.selection = {3};
  odd.payload.proposals[0].skipReason = "the same content as payslip.pdf";
  EXPECT_EQ(review::copiesByTicks(odd, review::destinationsByTicks(odd)), (QHash<qint64, review::CopyByTicks>{}));
}

TEST_F(LedgerModelTest, ANewBatchSelectsItsFirstProposal) {
  LedgerModel ledger(*model_);
  ASSERT_TRUE(test::proposeInto(*model_, *fake_, {"/in/scan"}, test::ingestFixture("batch4.json")));
  ledger.setSelected(3);
  ledger.setSearch("beta");
  model_->toggle(1);
  // Neither the search nor a tick on another proposal moves the selection.
  EXPECT_EQ(ledger.selected(), 3);

  IngestPayload next = test::ingestFixture("batch4.json");
  // The remaining proposals keep their indexes, so the first is now number 2. Neither the old
  // selection, 3, nor a fixed 1 would pass.
  next.proposals.removeFirst();
  ASSERT_TRUE(test::proposeInto(*model_, *fake_, {"/in/other"}, next));
  EXPECT_EQ(ledger.selected(), 2);
  // Filter and search stay across batches.
  EXPECT_EQ(ledger.search(), "beta");

  model_->discardBatch();
  EXPECT_EQ(ledger.selected(), std::nullopt);
  EXPECT_EQ(ledger.rowCount(), 0);
  // With no proposals there is nothing to select, so the call must leave the selection empty.
  ledger.selectFirstIfNone();
  EXPECT_EQ(ledger.selected(), std::nullopt);
}

// The ledger and the Triage rows show the batch's own proposals, not copies:
// ticking and starting a filing leave the batch's list shared, and a row
// held past the batch still reads what it showed.
TEST_F(LedgerModelTest, RowsHoldTheBatchsOwnProposals) {
  LedgerModel ledger(*model_);
  ASSERT_TRUE(test::proposeInto(*model_, *fake_, {"/in/scan"}, test::ingestFixture("batch4.json")));
  const QList<ProposalRef> triage = model_->triageRows();
  // Compares addresses, not contents. QList shares its data until someone changes it, and a change
  // would move the batch's proposals to new addresses. Rows 2 and 4 and the first Triage row all
  // have to point at the same proposal 2.
  const auto shared = [&] {
    const QList<Proposal>& proposals = model_->batch()->payload.proposals;
    return ledger.proposal(1) == &proposals.at(0) && ledger.proposal(2) == &proposals.at(1) &&
           ledger.proposal(4) == &proposals.at(1) && &*triage.at(0) == &proposals.at(1);
  };
  EXPECT_TRUE(shared());
  model_->toggle(2);
  EXPECT_TRUE(shared());
  model_->approveSelected();
  // Makes sure that filing has really started; otherwise the check after it would prove nothing.
  ASSERT_TRUE(model_->isBusy());
  EXPECT_TRUE(shared());

  model_->discardBatch();
  EXPECT_EQ(ledger.rowCount(), 0);
  // The Triage rows were fetched before the batch was discarded, and each must keep its proposal
  // alive by itself.
  EXPECT_EQ(triage.at(0)->source, "/in/scan/beta.pdf");
}

}  // namespace
}  // namespace tavro::app
