// Batch surgery, triage and the doctype suggestions over the in-process
// runner, where the test decides when each answer comes.
#include <csignal>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/shell/model_fixture.hpp"
#include "core/review/result_summary.hpp"

namespace tavro::app {
namespace {

using test::FakeModelCLI;

// The defaults describe a document that is ticked from the start and does not wait in triage.
// Setting skip or the doctype "unclassified" is what brings it there.
Proposal proposal(qint64 index, const QString& source, bool skip = false,
                  const QString& doctype = "invoice") {
  Proposal p;
  p.index = index;
  p.source = source;
  p.skip = skip;
  p.doctype = doctype;
  return p;
}

// A test calls makeBatch() to get an idle model with a batch, starts an action, answers the call
// it makes, and then calls endAction(). Leaving out that last step keeps the model busy for the
// next action.
class Batch : public test::ModelTest {
 protected:
  // Proposes /in and answers with these proposals.
  void makeBatch(const QList<Proposal>& proposals) {
    model().propose({"/in"});
    IngestPayload payload;
    payload.proposals = proposals;
    // Guidance is tied to its proposal by source path, so every proposal gets one and the tests
    // can check that both go together.
    for (const Proposal& p : proposals) payload.guidance.append(Guidance{p.source, "c", "n"});
    fake().answer(next("proposeIngest"), FakeModelCLI::envelope(payload));
    ASSERT_TRUE(test::waitUntil([&] { return model().batch().has_value(); }));
    // The batch may be there while the model is still busy, so a second wait is needed before a
    // test starts its next action.
    ASSERT_TRUE(test::waitUntil([&] { return !model().isBusy(); }));
  }
  // Answers the refresh an action awaits, then waits for the action to end.
  void endAction() {
    answerDashboard("V", 0, 0);
    ASSERT_TRUE(test::waitUntil([&] { return !model().isBusy() && !model().isChangingVault(); }));
  }
  // Leaves the manifest unset; tests that expect a line for reversing the move add one.
  static Envelope<MovePayload> moved(const QString& from, const QString& to) {
    MovePayload payload;
    payload.moves.append(MoveRecord{from, to});
    return FakeModelCLI::envelope(payload);
  }
};

TEST_F(Batch, CorrectingADestinationTakesTheSourceOutOfTheBatch) {
  makeBatch({proposal(1, "/in/a.pdf"), proposal(2, "/in/b.pdf"), proposal(3, "/in/c.pdf")});
  // A destination of nothing but white space is ignored, so no action starts.
  model().applyCorrectedDestination("/in/b.pdf", " \n\t");
  EXPECT_FALSE(model().isBusy());

  model().applyCorrectedDestination("/in/b.pdf", "  /v/Money/b.pdf \n");
  EXPECT_EQ(model().activity()->title, "Moving b.pdf\u2026");
  const qsizetype i = next("move");
  // The typed text is trimmed before it is passed on. The "--" ends the options, so a path that
  // begins with a dash is still read as a path.
  EXPECT_EQ(fake().call(i).arguments,
            QStringList({"move", "--yes", "--", "/in/b.pdf", "/v/Money/b.pdf"}));
  // The answer names another file than was asked for, and the alert has to show where the document
  // really went.
  fake().answer(i, moved("/in/b.pdf", "/v/Money/2024 b.pdf"));
  ASSERT_TRUE(test::waitUntil([&] { return model().alert().has_value(); }));
  EXPECT_EQ(model().alert()->title, "Moved");
  EXPECT_EQ(model().alert()->message, "/v/Money/2024 b.pdf");
  // Proposals keep their indices when one leaves: taking out 2 gives 1 and 3, not 1 and 2.
  EXPECT_EQ(model().batch()->selection, QSet<qint64>({1, 3}));
  EXPECT_EQ(model().batch()->payload.proposals.size(), 2);
  EXPECT_EQ(model().batch()->payload.guidance.size(), 2);
  EXPECT_EQ(model().batch()->paths, QStringList({"/in"}));
  // The alert and the trimmed batch come before the refresh has been answered, so the model is
  // still busy here.
  EXPECT_TRUE(model().isBusy());
  endAction();

  // A move that wrote a manifest: the alert gives the line that undoes it.
  model().applyCorrectedDestination("/in/a.pdf", "/v/Money/a.pdf");
  Envelope<MovePayload> withManifest = moved("/in/a.pdf", "/v/Money/a.pdf");
  // The space in this path makes the alert quote it for the shell; a plain path stays unquoted.
  withManifest.payload.manifest = "/v/My Vault/manifests/20260101-000000-move.csv";
  fake().answer(next("move"), withManifest);
  endAction();
  EXPECT_EQ(model().alert()->title, "Moved");
  EXPECT_EQ(model().alert()->message,
            "/v/Money/a.pdf\nReverse with: tavro rollback '/v/My Vault/manifests/20260101-000000-move.csv'");

  // Nothing moved: the document is still where it was and stays in the
  // batch, and the alert names the destination asked for.
  model().applyCorrectedDestination("/in/c.pdf", "/v/x.pdf");
  fake().answer(next("move"), FakeModelCLI::envelope(MovePayload{}));
  endAction();
  ASSERT_TRUE(model().batch());
  EXPECT_EQ(model().batch()->payload.proposals.size(), 1);
  EXPECT_EQ(model().alert()->title, "Nothing moved");
  EXPECT_EQ(model().alert()->message, "/v/x.pdf");

  // The last proposal goes: no batch is left.
  model().applyCorrectedDestination("/in/c.pdf", "/v/x.pdf");
  fake().answer(next("move"), moved("/in/c.pdf", "/v/x.pdf"));
  endAction();
  EXPECT_FALSE(model().batch());
}

TEST_F(Batch, CopiesDoNotWaitInTriage) {
  Proposal filed = proposal(2, "/in/b.pdf", true);
  filed.skipReason = "already filed: the same content is at /v/b.pdf";
  // This one is unclassified, which would normally bring it to triage, but as a copy of a document
  // in the same batch it has nothing to decide.
  Proposal twin = proposal(3, "/in/c.pdf", true, "unclassified");
  twin.skipReason = "the same content as a.pdf, which this batch files at /v/a.pdf";
  Proposal unread = proposal(4, "/in/d.pdf", true);
  unread.skipReason = "cannot read the file";
  // The file already in the vault and the unreadable one are both skipped and differ only in their
  // reason. The reason about same content keeps the first out of triage, while the unreadable one
  // still waits there.
  makeBatch({proposal(1, "/in/a.pdf", false, "unclassified"), filed, twin, unread});
  QStringList triage;
  for (const ProposalRef& p : model().triageRows()) triage.append(p->source);
  EXPECT_EQ(triage, QStringList({"/in/a.pdf", "/in/d.pdf"}));
}

TEST_F(Batch, ACorrectedMoveShowsTavrosWarningsInItsResult) {
  makeBatch({proposal(1, "/in/a.pdf", true, "unclassified"), proposal(2, "/in/b.pdf")});
  // A declined document moved by hand: tavro moves it and says what it could not write.
  model().applyCorrectedDestination("/in/a.pdf", "Money/a.pdf");
  Envelope<MovePayload> answer = moved("/in/a.pdf", "/v/Money/a.pdf");
  answer.payload.manifest = "/v/manifests/m.csv";
  // Warnings go between the destination and the line that reverses the move.
  answer.header.warnings = {"a.pdf: no sidecar or tags written: tavro could not tell what document it is"};
  fake().answer(next("move"), answer);
  endAction();
  EXPECT_EQ(model().alert()->title, "Moved");
  EXPECT_EQ(model().alert()->message,
            "/v/Money/a.pdf\na.pdf: no sidecar or tags written: tavro could not tell what document it is\n"
            "Reverse with: tavro rollback /v/manifests/m.csv");

  // No move reported: the title does not claim one.
  model().applyCorrectedDestination("/in/b.pdf", "/v/b.pdf");
  Envelope<MovePayload> none = FakeModelCLI::envelope(MovePayload{}, {"the document is already there; nothing to do"});
  fake().answer(next("move"), none);
  endAction();
  EXPECT_EQ(model().alert()->title, "Nothing moved");
  EXPECT_EQ(model().alert()->message, "/v/b.pdf\nthe document is already there; nothing to do");
}

TEST_F(Batch, ADestinationThroughAFileOfTheVaultIsRefusedBeforeAnythingMoves) {
  QTemporaryDir root;
  ASSERT_TRUE(QDir(root.path()).mkpath("Financial/FY 2025"));
  QFile file(root.filePath("Financial/Invoice_2025.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // A path is refused when an existing file stands where it needs a folder, and the answer is that
  // file's name. A trailing slash also uses the file as a folder, but the bare file path does not.
  // "Invoice_2025.txtFinancial" is simply a new folder name, and folders that do not exist yet are
  // no obstacle.
  const struct {
    const char* typed;
    std::optional<QString> refused;
  } cases[] = {
      {"Financial/Invoice_2025.txt/Financial/FY 2025/x.txt", "Invoice_2025.txt"},
      {"Financial/Invoice_2025.txtFinancial/FY 2025/x.txt", std::nullopt},
      {"Financial/Invoice_2025.txt/", "Invoice_2025.txt"},
      {"Financial/Invoice_2025.txt", std::nullopt},
      {"Financial/FY 2025/new/x.txt", std::nullopt},
      {"/nowhere/x.txt", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fileInTheWay(root.path(), c.typed), c.refused) << c.typed;
  }
  // An absolute path can be checked without knowing the vault's root.
  const QString absolute = root.filePath("Financial/Invoice_2025.txt/x.txt");
  EXPECT_EQ(fileInTheWay(std::nullopt, absolute), "Invoice_2025.txt");
  // A relative path without a root is tavro's to read.
  EXPECT_EQ(fileInTheWay(std::nullopt, "Financial/Invoice_2025.txt/x.txt"), std::nullopt);

  makeBatch({proposal(1, "/in/a.pdf"), proposal(2, "/in/b.pdf")});
  // The typed destination below is relative, so the model can check it only once it knows the
  // root. That is why the test waits for vaultRoot() first.
  model().refreshVaultIdentity();
  fake().answer(next("vaultIdentity"), VaultIdentity{root.filePath("vault.yaml"), "V", root.path()});
  ASSERT_TRUE(test::waitUntil([&] { return model().vaultRoot() == root.path(); }));
  model().applyCorrectedDestination("/in/a.pdf", "Financial/Invoice_2025.txt/Financial/x.pdf");
  EXPECT_FALSE(model().isBusy());
  // The refusal comes from the app itself: tavro is not called, and both proposals stay in the
  // batch.
  EXPECT_EQ(fake().count("move"), 0);
  ASSERT_TRUE(model().alert());
  EXPECT_EQ(model().alert()->title, "Nothing moved");
  EXPECT_TRUE(model().alert()->message.contains(u"\u201CInvoice_2025.txt\u201D is a file, not a folder"));
  EXPECT_EQ(model().batch()->payload.proposals.size(), 2);
}

TEST_F(Batch, TriageFilingRemovesWhatWasFiledAndTrimsTheLeftAlone) {
  makeBatch({proposal(1, "/in/a.pdf"), proposal(2, "/in/b.pdf", true, "unclassified"),
             proposal(3, "/in/c.pdf", true, "unclassified"),
             proposal(4, "/in/d.pdf", false, "unclassified")});
  // Whatever is not skipped starts out ticked, so 4 is selected although it is unclassified. It
  // waits in triage as well, together with 2 and 3.
  EXPECT_EQ(model().batch()->selection, QSet<qint64>({1, 4}));
  EXPECT_EQ(model().triageRows().size(), 3);
  // Indices left alone are hidden from the triage rows, which leaves only 2.
  model().setTriageLeftAlone({3, 4});
  EXPECT_EQ(model().triageRows().size(), 1);

  const HumanClassification receipt("receipt", std::optional<QString>(), std::nullopt,
                                    std::nullopt);
  // The indices are given as 3, 2, but the command lists b.pdf before c.pdf, the order they have
  // in the batch.
  model().previewHumanClassification({3, 2}, receipt);
  const qsizetype read = next("proposeIngest");
  EXPECT_EQ(fake().call(read).arguments, QStringList({"ingest", "--set-doctype", "receipt",
                                                      "--propose-only", "/in/b.pdf", "/in/c.pdf"}));
  IngestPayload reread;
  // The second reading numbers its proposals from 1 again: b.pdf is 2 in the batch but 1 here.
  // Results can therefore be matched to the batch only by source path.
  reread.proposals = {proposal(1, "/in/b.pdf", false, "receipt"),
                      proposal(2, "/in/c.pdf", true, "receipt")};
  fake().answer(read, FakeModelCLI::envelope(reread, {"c.pdf is blank"}));
  ASSERT_TRUE(test::waitUntil([&] { return model().triagePreview().has_value(); }));
  const AppModel::TriagePreview preview = *model().triagePreview();
  EXPECT_EQ(preview.paths, QStringList({"/in/b.pdf", "/in/c.pdf"}));
  EXPECT_EQ(preview.fileable().size(), 1);
  EXPECT_EQ(preview.stillSkipped().size(), 1);
  EXPECT_EQ(preview.warnings, QStringList({"c.pdf is blank"}));
  // Only the fileable document is named. The index after --select counts within the paths of this
  // same command, so dropping c.pdf from the list keeps 1 pointing at b.pdf.
  EXPECT_EQ(preview.command, "tavro ingest --set-doctype receipt --select 1 /in/b.pdf");
  EXPECT_FALSE(model().alert());
  // The preview appears before the action that made it has ended, and filing has to wait for that
  // end.
  ASSERT_TRUE(test::waitUntil([&] { return !model().isBusy(); }));

  model().applyHumanClassification();
  EXPECT_EQ(model().activity()->title, "Filing 1 document as \u201Creceipt\u201D\u2026");
  const qsizetype file = next("fileProposals");
  EXPECT_EQ(fake().call(file).arguments,
            QStringList({"ingest", "--set-doctype", "receipt", "--select", "1", "/in/b.pdf"}));
  IngestPayload filed;
  filed.filed = {MoveRecord{"/in/b.pdf", "/v/b.pdf"}};
  fake().answer(file, FakeModelCLI::envelope(filed, {"renamed"}));
  ASSERT_TRUE(test::waitUntil([&] { return !model().triagePreview(); }));
  EXPECT_TRUE(model().lastIngestResult());
  QList<qint64> left;
  for (const Proposal& p : model().batch()->payload.proposals) left.append(p.index);
  // Batch index 2 is gone although b.pdf was filed as 1; removing by the new index would have
  // taken out a.pdf.
  EXPECT_EQ(left, QList<qint64>({1, 3, 4}));
  // Both documents are still in the batch, so their left-alone marks stay.
  EXPECT_EQ(model().triageLeftAlone(), QSet<qint64>({3, 4}));
  EXPECT_EQ(model().alert()->message, "renamed");
  endAction();

  // Filing the rest takes the left-alone indices with it.
  model().previewHumanClassification({3, 4}, receipt);
  // Here c.pdf and d.pdf are 1 and 2 of the new reading but 3 and 4 of the batch.
  reread.proposals = {proposal(1, "/in/c.pdf", false, "receipt"),
                      proposal(2, "/in/d.pdf", false, "receipt")};
  fake().answer(next("proposeIngest"), FakeModelCLI::envelope(reread));
  ASSERT_TRUE(test::waitUntil([&] { return model().triagePreview().has_value(); }));
  ASSERT_TRUE(test::waitUntil([&] { return !model().isBusy(); }));
  model().applyHumanClassification();
  filed.filed = {MoveRecord{"/in/c.pdf", "/v/c.pdf"}, MoveRecord{"/in/d.pdf", "/v/d.pdf"}};
  fake().answer(next("fileProposals"), FakeModelCLI::envelope(filed));
  ASSERT_TRUE(test::waitUntil([&] { return !model().triagePreview(); }));
  EXPECT_EQ(model().batch()->payload.proposals.size(), 1);
  // Once a document has left the batch its index must not stay marked, as it no longer stands for
  // anything there.
  EXPECT_TRUE(model().triageLeftAlone().isEmpty());
  endAction();
}

// Six files, two approved: the four declined stay for Triage and the result
// counts them; a ticked file rewritten since the review is not filed, and the
// alert offers to analyse it again.
TEST_F(Batch, ApprovalKeepsWhatWasNotFiledAndOffersToReadAChangedFileAgain) {
  QList<Proposal> six{proposal(1, "/in/a.pdf"), proposal(2, "/in/b.pdf"),
                      proposal(3, "/in/c.pdf"), proposal(4, "/in/d.pdf", false, "unclassified"),
                      proposal(5, "/in/e.pdf", true, "unclassified"), proposal(6, "/in/f.pdf", true)};
  // Gives each file its own hash of 64 equal digits, the digit being its index: file 1 gets 64
  // ones. This works for indices of one digit.
  for (Proposal& p : six) p.sourceSHA = QString(64, QChar(char16_t(u'0' + p.index)));
  makeBatch(six);
  // All four files that are not skipped were ticked, so this unticks 4 and makes it one of those
  // declined.
  model().setBatchSelection({1, 2, 3});
  model().approveSelected();
  const qsizetype i = next("fileProposals");
  const QString sha1(64, u'1');
  // A ticked file is sent with the hash it had when it was analysed, so tavro can notice that the
  // content has changed since. Only the first pair is checked here.
  EXPECT_EQ(fake().call(i).arguments.mid(0, 3),
            QStringList({"ingest", "--expect-sha256", sha1 + "=/in/a.pdf"}));
  IngestPayload filing;
  filing.executed = true;
  Proposal changed = proposal(3, "/in/c.pdf", true);
  changed.skipReason = "changed since it was analysed; run ingest again";
  // The answer covers just the three files that were sent, not all six of the batch.
  filing.proposals = {proposal(1, "/in/a.pdf"), proposal(2, "/in/b.pdf"), changed};
  filing.selected = {1, 2, 3};
  filing.filed = {MoveRecord{"/in/a.pdf", "/v/a.pdf"}, MoveRecord{"/in/b.pdf", "/v/b.pdf"}};
  Envelope<IngestPayload> answer = FakeModelCLI::envelope(filing);
  answer.header.warnings = {"c.pdf: not filed: changed since it was analysed; run ingest again"};
  fake().answer(i, answer);
  endAction();

  ASSERT_TRUE(model().lastIngestResult());
  // The three declined proposals are added back to the three answered, so the result can account
  // for the whole batch.
  EXPECT_EQ(model().lastIngestResult()->proposals.size(), 6);
  // Six proposals less the two that were filed makes 4, and all of them wait in triage.
  EXPECT_EQ(review::leftBehind(*model().lastIngestResult(), model().lastNotFiled(), model().lastGone(),
                               model().triageRows().size())
                .value_or(QString()),
            QString::fromUtf8("4 were left where they are — 4 waiting in Triage."));
  ASSERT_TRUE(model().batch());
  EXPECT_TRUE(model().batch()->approved);
  QStringList triage;
  for (const ProposalRef& p : model().triageRows()) triage.append(p->source);
  // The ticked one the filing passed over waits there too, with its reason.
  EXPECT_EQ(triage, QStringList({"/in/c.pdf", "/in/d.pdf", "/in/e.pdf", "/in/f.pdf"}));
  // The filing's proposal for c.pdf replaces the one from the analysis; otherwise triage would
  // show no reason for it.
  EXPECT_EQ(model().triageRows().first()->skipReason, changed.skipReason);
  ASSERT_EQ(model().lastNotFiled().size(), 1);
  EXPECT_EQ(model().lastNotFiled().first().source, "/in/c.pdf");
  ASSERT_TRUE(model().alert());
  // Its title says what the alert is about: one was left unfiled.
  EXPECT_EQ(model().alert()->title, "Not everything was filed");
  ASSERT_TRUE(model().alert()->offer);
  EXPECT_EQ(model().alert()->offer->label, "Analyse Again");
  // Only the changed file is offered. The other three were declined, and reading them again would
  // tell nothing new.
  EXPECT_EQ(model().alert()->offer->paths, QStringList({"/in/c.pdf"}));
  // The result lists the reason: the alert says only why it offers the button.
  EXPECT_EQ(model().alert()->message,
            "\u201Cc.pdf\u201D changed after you reviewed it, so it was not filed. Analyse Again reads it as it is "
            "now.");

  // Filing a declined one from Triage takes it out; a new batch ends the rest.
  model().previewHumanClassification({4}, HumanClassification("receipt", QStringList{}, std::nullopt, std::nullopt));
  IngestPayload reread;
  // Again d.pdf is 1 in this reading and 4 in the batch.
  reread.proposals = {proposal(1, "/in/d.pdf", false, "receipt")};
  fake().answer(next("proposeIngest"), FakeModelCLI::envelope(reread));
  ASSERT_TRUE(test::waitUntil([&] { return model().triagePreview().has_value() && !model().isBusy(); }));
  model().applyHumanClassification();
  IngestPayload filedD;
  filedD.executed = true;
  filedD.filed = {MoveRecord{"/in/d.pdf", "/v/d.pdf"}};
  filedD.manifest = "/v/manifests/20260101-000000-ingest.csv";
  fake().answer(next("fileProposals"), FakeModelCLI::envelope(filedD));
  ASSERT_TRUE(test::waitUntil([&] { return !model().triagePreview(); }));
  // What stays is c.pdf, e.pdf and f.pdf.
  EXPECT_EQ(model().triageRows().size(), 3);
  EXPECT_EQ(model().alert()->message,
            "1 document filed.\nReverse with: tavro rollback /v/manifests/20260101-000000-ingest.csv");
  endAction();
  // The new batch replaces the approved one completely, so neither the approved mark nor the old
  // triage rows carry over.
  makeBatch({proposal(1, "/in/g.pdf")});
  EXPECT_FALSE(model().batch()->approved);
  EXPECT_TRUE(model().triageRows().isEmpty());
}

// First launch: nothing stored, a vault chosen with `tavro use`. A batch
// proposed for "Let tavro decide" was proposed in the vault tavro took, the
// one the app then adopts, so it can be approved.
TEST_F(Batch, AdoptingTheSharedChoiceAtStartKeepsTheFirstBatchApprovable) {
  // A value inherited from the shell that runs the tests could otherwise decide the vault.
  qunsetenv("TAVRO_VAULT");
  ASSERT_TRUE(model().vaultPath().isEmpty());
  // Proposed while no vault path is set, which is the state that adopting the shared choice then
  // changes.
  makeBatch({proposal(1, "/in/a.pdf")});
  model().start();
  fake().answer(next("version"), QString("0.2.0"));
  // The shared vault is asked for during the start, so the version has to be answered as well.
  fake().answer(next("sharedVault"), std::optional<QString>("/shared/vault.yaml"));
  ASSERT_TRUE(test::waitUntil([&] { return model().vaultPath() == "/shared/vault.yaml"; }));
  model().approveSelected();
  // The message is evaluated only when the check fails, which is when there is an alert to read.
  EXPECT_FALSE(model().alert()) << model().alert()->message.toStdString();
  const qsizetype filing = next("fileProposals");
  ASSERT_GE(filing, 0);
  // The batch was proposed without a vault path, but its filing names the vault adopted since.
  EXPECT_EQ(fake().call(filing).vault, "/shared/vault.yaml");
  fake().answer(filing, FakeModelCLI::envelope(IngestPayload{}));
  ASSERT_TRUE(test::waitUntil([&] { return model().lastIngestResult().has_value(); }));
}

TEST_F(Batch, DiscardingDuringAnActionCancelsNothing) {
  makeBatch({proposal(1, "/in/a.pdf"), proposal(2, "/in/b.pdf", true)});
  model().setTriageLeftAlone({2});
  model().approveSelected();
  const qsizetype filing = next("fileProposals");
  // Discarding clears the batch and its triage state at once, while the filing already under way
  // goes on and keeps its title.
  model().discardBatch();
  EXPECT_FALSE(model().batch());
  EXPECT_FALSE(model().lastIngestResult());
  EXPECT_TRUE(model().triageLeftAlone().isEmpty());
  EXPECT_FALSE(model().triagePreview());
  // The call must stay open: cancelling it could stop a filing part-way through its moves.
  EXPECT_TRUE(fake().call(filing).isOpen());
  EXPECT_EQ(model().activity()->title, "Filing 1 document\u2026");
  fake().answer(filing, FakeModelCLI::envelope(IngestPayload{}));
  endAction();
  // The answer is still taken in after the discard, so what was filed gets reported.
  EXPECT_TRUE(model().lastIngestResult());
}

TEST_F(Batch, ANewBatchForgetsWhatWasLeftAloneAndToggleTakesAnyIndex) {
  // Without a batch both calls do nothing, and they do not create one.
  model().toggle(1);
  model().selectAllFileable();
  EXPECT_FALSE(model().batch());
  makeBatch({proposal(1, "/in/a.pdf"), proposal(2, "/in/b.pdf", true)});
  model().toggle(1);
  // Index 7 belongs to no proposal, yet toggling it adds it to the selection; the index is not
  // checked against the batch.
  model().toggle(7);
  EXPECT_EQ(model().batch()->selection, QSet<qint64>({7}));
  model().selectAllFileable();
  // Selecting all sets the selection anew instead of adding to it, so the stray 7 goes and the
  // skipped 2 stays out.
  EXPECT_EQ(model().batch()->selection, QSet<qint64>({1}));
  model().setTriageLeftAlone({2});
  makeBatch({proposal(1, "/in/c.pdf", true), proposal(2, "/in/d.pdf", true)});
  // The new batch uses index 2 again for another file, and an old left-alone mark would hide that
  // one from triage.
  EXPECT_TRUE(model().triageLeftAlone().isEmpty());
  EXPECT_TRUE(model().batch()->selection.isEmpty());
  // With nothing selected, approving starts no action.
  model().approveSelected();
  EXPECT_FALSE(model().isBusy());
}

TEST_F(Batch, OnlyTheLatestDoctypeLoadApplies) {
  model().loadDoctypes();
  // A load that is already running is not started twice, so only one call is made.
  model().loadDoctypes();
  EXPECT_EQ(fake().count("doctypeCatalog"), 1);
  const qsizetype first = next("doctypeCatalog");

  // Reload while the first load runs: its late answer is dropped.
  model().setDoctypeSource({});
  model().loadDoctypes();
  EXPECT_EQ(fake().count("doctypeCatalog"), 2);
  ASSERT_TRUE(test::waitUntil([&] { return fake().call(first).wasCancelled(); }));
  DoctypeCatalogPayload old;
  old.doctypes = {DoctypeSpec{.name = "old"}};
  fake().answer(first, FakeModelCLI::envelope(old));
  // Gives the late answer time to arrive, so that still reading "loading" shows it was dropped and
  // not merely pending.
  test::ModelTest::turns(3);
  EXPECT_EQ(model().doctypeSource().kind, AppModel::DoctypeSource::Kind::loading);

  // An empty catalog is a catalog; there is no fallback then.
  fake().answer(next("doctypeCatalog"), FakeModelCLI::envelope(DoctypeCatalogPayload{}));
  ASSERT_TRUE(test::waitUntil(
      [&] { return model().doctypeSource().kind == AppModel::DoctypeSource::Kind::catalog; }));
  EXPECT_TRUE(model().doctypeSource().catalog.isEmpty());
  EXPECT_EQ(fake().count("doctypesInUse"), 0);
  // Once a catalog is held, loading again asks nothing; and loading does not make the model busy
  // at any point checked here.
  model().loadDoctypes();
  EXPECT_EQ(fake().count("doctypeCatalog"), 2);
  EXPECT_FALSE(model().isBusy());
}

TEST_F(Batch, OnlyTheLatestDoctorRefreshAppliesAndRunningWaitsForIt) {
  bool firstDone = false;
  // This refresh is overtaken by the next, but its callback must still be called, or whoever waits
  // on it would wait for good.
  model().refreshDoctor([&] { firstDone = true; });
  const qsizetype first = next("vaultDoctor");
  model().refreshDoctor();
  ASSERT_TRUE(test::waitUntil([&] { return fake().call(first).wasCancelled(); }));
  EXPECT_TRUE(model().doctorRunning());
  // The cancelled first run must not show up as an error of the doctor.
  EXPECT_FALSE(model().doctorError());
  DoctorPayload report;
  report.checks = {DoctorCheck{.name = "vault-root", .status = "ok", .detail = "/v"}};
  // Only the second call is answered, and that is enough to call the first refresh's callback.
  fake().answer(next("vaultDoctor"), FakeModelCLI::envelope(report));
  ASSERT_TRUE(test::waitUntil([&] { return firstDone; }));
  EXPECT_FALSE(model().doctorRunning());
  EXPECT_EQ(model().doctorCheck("vault-root")->detail, "/v");

  // A failure keeps the last report beside its error.
  model().refreshDoctor();
  fake().fail(next("vaultDoctor"), TavroCLIError::launchFailed("gone"));
  ASSERT_TRUE(test::waitUntil([&] { return !model().doctorRunning(); }));
  EXPECT_EQ(model().doctorError(), "The tavro command could not be started: gone");
  EXPECT_TRUE(model().doctorReport());
}

TEST(BatchHelpers, LastPathComponentAndRemovingAProposal) {
  // Trailing slashes are ignored however many there are, but a path made up only of slashes gives
  // "/" and not an empty name.
  const struct {
    QString path, last;
  } cases[] = {{"/v/docs/2024 return.pdf", "2024 return.pdf"},
               {"/v/docs/", "docs"},
               {"/v/docs//", "docs"},
               {"/", "/"},
               {"//", "/"},
               {"name", "name"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(lastPathComponent(c.path), c.last) << c.path.toStdString();

  IngestPayload payload;
  // Two proposals share the source "/a", and removing that source takes out both.
  payload.proposals = {proposal(1, "/a"), proposal(2, "/b"), proposal(3, "/a")};
  payload.guidance = {Guidance{"/a", "c", "n"}, Guidance{"/b", "c", "n"}};
  payload.manifest = "/v/manifests/m.csv";
  const IngestPayload left = removingProposals(payload, {"/a"});
  ASSERT_EQ(left.proposals.size(), 1);
  EXPECT_EQ(left.proposals.first().index, 2);
  ASSERT_EQ(left.guidance.size(), 1);
  EXPECT_EQ(left.guidance.first().source, "/b");
  // Fields other than the proposals and their guidance are carried over unchanged.
  EXPECT_EQ(left.manifest, payload.manifest);
  // Sources are compared exactly, case included, so "/A" removes nothing.
  EXPECT_EQ(removingProposals(payload, {"/A"}).proposals.size(), 3);
  EXPECT_TRUE(removingProposals(payload, {"/a", "/b"}).proposals.isEmpty());
}

// What the alert says of a filing that ended part-way: how it ended, how
// many it had moved of how many, what is left, and while tavro notes it
// unfinished, the Lint screen's button and the rollback; else its rollback.
TEST(InterruptedFiling, IsSaidInWords) {
  // The planned count of 5 is the same for every case, also where the filing has 3 documents. The
  // expected texts say "of the 3", so the numbers come from the filing and not from lint.
  const auto pending = [](const QString& manifest, qint64 fixable) {
    LintPayload lint;
    lint.fixable = fixable;
    lint.pending = {"an interrupted ingest (" + manifest + ") is not finished"};
    lint.interrupted = {LintInterrupted{"unfinished", "pending-batch", "ingest", manifest, 5, {}}};
    return lint;
  };
  using Ending = AppModel::InterruptedFiling::Ending;
  const QList<MoveRecord> two{{"/in/a.txt", "/v/a.txt"}, {"/in/b.txt", "/v/b.txt"}};
  const QString manifest = "/v/manifests/1_ingest.csv";
  const QString spaced = "/v/my manifests/1_ingest.csv";
  struct Case {
    const char* name;
    // The filing's planned count and its moves give the numbers: 5 planned and 2 moved leaves "the
    // other 3". With 2 of 2 moved, the sentence about the rest is dropped, and with none moved
    // there is nothing to take back, so no rollback is named.
    AppModel::InterruptedFiling filing;
    // This report decides whether the filing still counts as unfinished. The same killed filing is
    // sent to the Lint screen while its batch is pending, but gets only the rollback line with an
    // empty report. The button named follows fixable: 0 gives "Finish the interrupted filing", 2
    // gives "Fix the 2 tavro can prove".
    std::optional<LintPayload> fresh;
    // The manifest's path ends up in a command to paste, so one with a space is quoted. Without a
    // manifest the text names plain tavro rollback, which lists the runs. The cause of a failure
    // comes last.
    QString said;
  } cases[] = {
      {"killed, unfinished",
       {5, two, manifest, Ending::died, SIGKILL, {}, true},
       pending(manifest, 0),
       "The filing was killed part-way (by the system, or with kill in a terminal): it had moved 2 of the 5 documents into "
       "the vault.\nThe other 3 are still where they were, and still in Review.\nWhat it moved still lacks its "
       "sidecar, tags or audit line until the filing is finished: \u201CFinish the interrupted filing\u201D on the "
       "Lint screen finishes it, and so does the next filing.\nTo take its moves back instead: tavro rollback "
       "/v/manifests/1_ingest.csv"},
      {"with repairs to make, the button is Fix",
       {3, two.mid(0, 1), manifest, Ending::died, SIGKILL, {}, true},
       pending(manifest, 2),
       "The filing was killed part-way (by the system, or with kill in a terminal): it had moved 1 of the 3 documents into "
       "the vault.\nThe other 2 are still where they were, and still in Review.\nWhat it moved still lacks its "
       "sidecar, tags or audit line until the filing is finished: \u201CFix the 2 tavro can prove\u201D on the "
       "Lint screen finishes it, and so does the next filing.\nTo take its moves back instead: tavro rollback "
       "/v/manifests/1_ingest.csv"},
      {"cancelled before any move",
       {3, {}, manifest, Ending::cancelled},
       pending(manifest, 0),
       "The filing was cancelled part-way, before it had moved any of the 3 documents.\nThey are still where they "
       "were, and still in Review."},
      {"past its time, finished by tavro as it stopped, nothing answered",
       {1, two.mid(0, 1), std::nullopt, Ending::timedOut},
       LintPayload{},
       "The filing ran past its time limit and was stopped part-way: it had moved the one document it was given "
       "into the vault.\nTo take its moves back, run tavro rollback in a terminal: it lists the runs it can undo."},
      {"finished since, by another tavro",
       {2, two, manifest, Ending::died, SIGKILL, {}, true},
       LintPayload{},
       "The filing was killed part-way (by the system, or with kill in a terminal): it had moved 2 of the 2 documents into "
       "the vault.\nTo take its moves back: tavro rollback /v/manifests/1_ingest.csv"},
      {"stopped by a signal from elsewhere, as tavro answered",
       {5, two, spaced, Ending::toldToStop},
       LintPayload{},
       "The filing was stopped part-way by a logout or another program: it had moved 2 of the 5 documents into the "
       "vault.\nThe other 3 are still where they were, and still in Review.\nTo take its moves back: tavro rollback "
       "'/v/my manifests/1_ingest.csv'"},
      {"stopped on a failure, as tavro answered",
       {5, two, manifest, Ending::failed, 0, "/in/c.txt -> /v/c.txt: write: file too large"},
       LintPayload{},
       "The filing stopped part-way on a failure: it had moved 2 of the 5 documents into the vault.\nThe other 3 "
       "are still where they were, and still in Review.\nTo take its moves back: tavro rollback "
       "/v/manifests/1_ingest.csv\nWhat stopped it: /in/c.txt -> /v/c.txt: write: file too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AppModel::interruptedAlert(c.filing, c.fresh), c.said);
  }
}

// Which of lint's pending batches is the app's own filing.
TEST(InterruptedFiling, ItsBatchIsTheOneThatMovedItsFiles) {
  LintPayload lint;
  const auto batch = [](const char* op, const char* manifest, qint64 planned, QList<MoveRecord> moved) {
    return LintInterrupted{"unfinished", "pending-batch", op, manifest, planned, std::move(moved)};
  };
  // It moved one of the app's own files, but its operation is a move and not an ingest, so it must
  // not be taken for the filing.
  const LintInterrupted move = batch("move", "/v/manifests/1_move.csv", 1, {{"/in/a.txt", "/v/a.txt"}});
  const LintInterrupted theirs = batch("ingest", "/v/manifests/2_ingest.csv", 2, {{"/else/x.txt", "/v/x.txt"}});
  // "/in/./b.txt" has to match "/in/b.txt", so paths are compared in cleaned form. Its planned
  // count of 3 differs from the 2 sources, which does not matter once a moved file matches.
  const LintInterrupted mine = batch("ingest", "/v/manifests/3_ingest.csv", 3, {{"/in/./b.txt", "/v/b.txt"}});
  // It has no moves to compare, so only its planned count of 2, equal to the number of sources,
  // can identify it.
  const LintInterrupted idle = batch("ingest", "/v/manifests/4_ingest.csv", 2, {});
  // A stray note names no batch of this vault.
  const LintInterrupted stray{"stray_note", "lock-note", std::nullopt, std::nullopt, std::nullopt, {}};
  const QStringList sources{"/in/a.txt", "/in/b.txt"};
  lint.interrupted = {stray, move, theirs, mine};
  EXPECT_EQ(AppModel::batchOfFiling(lint, sources)->manifest, mine.manifest);
  // With no ingest that moved one of the sources, and none without moves, there is no batch to
  // name.
  lint.interrupted = {move, theirs, stray};
  EXPECT_FALSE(AppModel::batchOfFiling(lint, sources));
  // Killed before its first move: the one filing that planned as many files.
  lint.interrupted = {theirs, idle};
  EXPECT_EQ(AppModel::batchOfFiling(lint, sources)->manifest, idle.manifest);
  // Two batches fit equally well, and choosing one could name the wrong manifest for a rollback,
  // so neither is returned.
  lint.interrupted = {idle, idle};
  EXPECT_FALSE(AppModel::batchOfFiling(lint, sources));
}

}  // namespace
}  // namespace tavro::app
