// Triage with the tree's tavro on a demo vault: a note the rules decline
// shows with its reason, is previewed as an invoice and filed, and the tab
// empties; an approval of some of a folder files only those, leaves the
// declined ones in Triage, and passes over a file rewritten since its review,
// which Triage then lists with that reason.
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include "app/support/demo_vault.hpp"
#include "app/ui/review/triage_fixture.hpp"
#include "ui/design/wrap_text.hpp"
#include "core/preferences/recent_vaults.hpp"
#include "core/review/proposal_detail.hpp"
#include "core/vaults/vaults_registry.hpp"
#include "ui/shell/presenters.hpp"

namespace tavro::app {
namespace {

using namespace std::chrono_literals;
using TriageOnDemoVault = test::DemoModelTest;

TEST_F(TriageOnDemoVault, ADeclinedNoteIsNamedPreviewedAndFiled) {
  const QString inbox = home_.path() + "/inbox";
  ASSERT_TRUE(QDir().mkpath(inbox));
  const QString note = inbox + "/note.txt";
  ASSERT_TRUE(write(note, "Quarterly thing\nAmount due 120.00\nReference 7781\n"));
  AppModel& model = this->model();
  test::RecordingRevealer revealer;
  auto* view = new TriageView(model, revealer);
  test::ReviewPage page(view);
  ASSERT_TRUE(idle());
  EXPECT_EQ(model.doctypeSource().kind, AppModel::DoctypeSource::Kind::catalog);

  model.propose({note});
  ASSERT_TRUE(idle());
  ASSERT_FALSE(model.alert()) << model.alert()->message.toStdString();
  ASSERT_EQ(view->rows().rowCount(), 1);
  const Proposal& declined = view->rows().proposal(0);
  ASSERT_TRUE(declined.skipReason && !declined.skipReason->isEmpty());
  EXPECT_EQ(triage::reasonText(declined), review::inAppWords(*declined.skipReason));

  view->toggle(declined.index);
  view->picker()->field()->setText("invoice");
  EXPECT_EQ(view->previewButton()->text(), "Preview as invoice");
  view->previewButton()->click();
  ASSERT_TRUE(idle());
  ASSERT_FALSE(model.alert()) << model.alert()->message.toStdString();
  ASSERT_TRUE(view->sheet() && view->sheet()->isVisible());
  EXPECT_EQ(view->sheet()->fileButton()->text(), "File 1 document");
  ASSERT_EQ(view->sheet()->proposedRows().size(), 1);
  EXPECT_TRUE(view->sheet()->proposedRows()[0]->chipTexts().contains("classifier: human"));
  // tavro's word that it learns nothing from the person's choice, said as
  // what a person does about it: no flags, no config file, no "(s)". The
  // demo's "invoice" is built in, which nothing on the Doctypes tab
  // changes: the way that works is a doctype of one's own.
  ASSERT_EQ(view->sheet()->warningViews().size(), 1);
  EXPECT_EQ(view->sheet()->warningViews()[0]->text(),
            "tavro does not learn from what you said this document is. \u201Cinvoice\u201D is one of tavro's "
            "built-in doctypes: its keywords cannot be changed, and a doctype of your own named \u201Cinvoice\u201D "
            "would replace it whole. To have tavro recognise documents like this one next time, add a doctype of "
            "your own on the vault's Doctypes tab with a phrase they carry among its keywords.");

  // The vault's card, read before the filing by the tree's tavro.
  test::ScopedEnv bin("TAVRO_BIN", QByteArray(TAVRO_BINARY));
  RecentVaults::remember(model.prefs(), root());
  model.vaults().sync();
  QPointer<VaultFacts> card = model.vaults().byPath().value(root());
  ASSERT_TRUE(card);
  card->load(true);
  ASSERT_TRUE(test::waitUntil([&] { return card->settled() && !card->probing(); }, 120s));
  ASSERT_TRUE(card->probe() && card->probe()->isFound()) << (card->probe() ? card->probe()->reason.toStdString() : "");
  ASSERT_TRUE(card->documents());
  const qint64 before = *card->documents();

  view->sheet()->fileButton()->click();
  EXPECT_FALSE(view->sheet() && view->sheet()->isVisible());
  ASSERT_TRUE(idle());
  // The card counts what the filing left, as the sidebar does, without a
  // "Refresh".
  EXPECT_TRUE(test::waitUntil(
      [&] { return card && card->settled() && !card->probing() && card->documents() == before + 1; }, 120s))
      << (card && card->documents() ? *card->documents() : -1) << " documents, " << before << " before";
  // The preview said it; the alert after filing does not say it again.
  ASSERT_TRUE(model.alert());
  EXPECT_FALSE(model.alert()->message.contains("learn")) << model.alert()->message.toStdString();
  EXPECT_TRUE(model.alert()->message.startsWith("1 document filed.\n")) << model.alert()->message.toStdString();
  EXPECT_FALSE(model.batch());
  EXPECT_EQ(view->currentPage(), view->emptyView());
  ASSERT_TRUE(model.lastIngestResult());
  ASSERT_EQ(model.lastIngestResult()->filed.size(), 1);
  EXPECT_FALSE(QFile::exists(note));
  const QString filedAt = model.lastIngestResult()->filed.first().to;

  // The same note handed over twice more: tavro knows its bytes are filed,
  // so neither waits in Triage, and each says where its bytes are.
  const QStringList copies = {inbox + "/again/note.txt", inbox + "/again2/note.txt"};
  for (const QString& copy : copies) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
    ASSERT_TRUE(write(copy, "Quarterly thing\nAmount due 120.00\nReference 7781\n"));
  }
  model.propose(copies);
  ASSERT_TRUE(idle());
  EXPECT_EQ(view->rows().rowCount(), 0);
  ASSERT_TRUE(model.batch());
  ASSERT_EQ(model.batch()->payload.proposals.size(), 2);
  for (const Proposal& p : model.batch()->payload.proposals) {
    EXPECT_TRUE(p.skip);
    EXPECT_EQ(p.skipReason.value_or(QString()), "already filed: the same content is at " + filedAt);
  }
}

// A declined note and its copy wait as one row, the note's; the copy says
// whose copy it is.
TEST_F(TriageOnDemoVault, ADeclinedNoteAndItsCopyAreOneRow) {
  const QString inbox = home_.path() + "/inbox";
  ASSERT_TRUE(QDir().mkpath(inbox));
  for (const QString name : {"note.txt", "note copy.txt"}) {
    ASSERT_TRUE(write(inbox + "/" + name, "Quarterly thing\nAmount due 120.00\nReference 7781\n"));
  }
  AppModel& model = this->model();
  test::RecordingRevealer revealer;
  auto* view = new TriageView(model, revealer);
  test::ReviewPage page(view);
  ASSERT_TRUE(idle());

  model.propose({inbox});
  ASSERT_TRUE(idle());
  ASSERT_FALSE(model.alert()) << model.alert()->message.toStdString();
  ASSERT_TRUE(model.batch());
  ASSERT_EQ(model.batch()->payload.proposals.size(), 2);
  ASSERT_EQ(view->rows().rowCount(), 1);
  EXPECT_EQ(view->rows().proposal(0).sourceName(), "note.txt");
  const Proposal& copy = model.batch()->payload.proposals.first();
  EXPECT_EQ(copy.sourceName(), "note copy.txt");
  EXPECT_EQ(copy.skipReason.value_or(QString()),
            "the same content as note.txt, which is left out too, for the reason it gives");
}

TEST_F(TriageOnDemoVault, AnApprovalFilesOnlyTheTickedUnchangedFilesAndTriageKeepsTheDeclined) {
  const QString inbox = home_.path() + "/inbox";
  ASSERT_TRUE(QDir().mkpath(inbox));
  const QByteArray invoice =
      "ACME Supplies Ltd\nTAX INVOICE\nInvoice No: INV-2026-0117\nInvoice Date: 14/03/2026\n"
      "Bill To: Jonah Vesk\nSubtotal 1,000.00\nTotal: 1,180.00\n";
  ASSERT_TRUE(write(inbox + "/a-invoice.txt", invoice));
  ASSERT_TRUE(write(inbox + "/b-statement.txt",
                    "Northwind Bank\nAccount statement\nAccount holder: Nina Vesk\nStatement date: 28/02/2026\n"
                    "Opening balance 1,000.00\nClosing balance 1,250.00\n"));
  ASSERT_TRUE(write(inbox + "/c-invoice.txt", QByteArray(invoice).replace("0117", "0118")));
  ASSERT_TRUE(write(inbox + "/note.txt", "Quarterly thing\nAmount due 120.00\nReference 7781\n"));
  AppModel& model = this->model();
  test::RecordingRevealer revealer;
  auto* view = new TriageView(model, revealer);
  test::ReviewPage page(view);
  AlertPresenter alerts(model, [&page]() -> QWidget* { return &page; }, {});
  ASSERT_TRUE(idle());

  model.propose({inbox});
  ASSERT_TRUE(idle());
  ASSERT_FALSE(model.alert()) << model.alert()->message.toStdString();
  ASSERT_TRUE(model.batch());
  const auto indexOf = [&](const QString& name) {
    for (const Proposal& p : model.batch()->payload.proposals) {
      if (p.sourceName() == name) return p.index;
    }
    return qint64(-1);
  };
  ASSERT_EQ(model.batch()->fileable().size(), 3);
  ASSERT_EQ(view->rows().rowCount(), 1);
  EXPECT_EQ(view->rows().proposal(0).sourceName(), "note.txt");

  // The statement unticked; the second invoice rewritten after its review.
  model.toggle(indexOf("b-statement.txt"));
  ASSERT_TRUE(write(inbox + "/c-invoice.txt", QByteArray(invoice).replace("1,180.00", "9,999.00")));
  model.approveSelected();
  ASSERT_TRUE(idle());

  ASSERT_TRUE(model.lastIngestResult());
  ASSERT_EQ(model.lastIngestResult()->filed.size(), 1);
  const MoveRecord& filed = model.lastIngestResult()->filed.first();
  EXPECT_EQ(filed.from, inbox + "/a-invoice.txt");
  EXPECT_TRUE(filed.to.startsWith(root() + "/")) << filed.to.toStdString();
  EXPECT_TRUE(QFile::exists(filed.to));
  EXPECT_EQ(QDir(inbox).entryList(QDir::Files, QDir::Name),
            QStringList({"b-statement.txt", "c-invoice.txt", "note.txt"}));

  // The rewritten one is named, with an offer to analyse it again.
  ASSERT_TRUE(model.alert());
  EXPECT_EQ(model.alert()->message,
            "\u201Cc-invoice.txt\u201D changed after you reviewed it, so it was not filed. Analyse Again reads it as "
            "it is now.");
  ASSERT_TRUE(model.alert()->offer);
  EXPECT_EQ(model.alert()->offer->paths, QStringList{inbox + "/c-invoice.txt"});
  // Triage lists the rewritten one with the filing's reason, and still the
  // declined note.
  ASSERT_EQ(view->rows().rowCount(), 2);
  EXPECT_EQ(view->rows().proposal(0).sourceName(), "c-invoice.txt");
  EXPECT_EQ(triage::reasonText(view->rows().proposal(0)),
            "changed since it was analysed; Analyse Again reads it as it is now");
  EXPECT_EQ(view->rows().proposal(1).sourceName(), "note.txt");

  ASSERT_TRUE(test::waitUntil([&] { return alerts.box() != nullptr; }));
  QPushButton* again = nullptr;
  for (QAbstractButton* b : alerts.box()->buttons()) {
    if (b->text() == "Analyse Again") again = qobject_cast<QPushButton*>(b);
  }
  ASSERT_NE(again, nullptr);
  again->click();
  ASSERT_TRUE(idle());
  ASSERT_FALSE(model.alert()) << model.alert()->message.toStdString();
  ASSERT_TRUE(model.batch());
  ASSERT_EQ(model.batch()->payload.proposals.size(), 1);
  EXPECT_EQ(model.batch()->payload.proposals.first().source, inbox + "/c-invoice.txt");
  EXPECT_EQ(model.batch()->fileable().size(), 1);
}

}  // namespace
}  // namespace tavro::app
