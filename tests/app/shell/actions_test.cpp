// The model's actions against a fake tavro with an argv log: what each one
// shows, what it runs, and what it publishes.
#include <QJsonArray>
#include <gtest/gtest.h>

#include "app/shell/scripted_tavro.hpp"

namespace tavro::app {
namespace {

using test::ScriptedTest;

// Only the rule differs between findings; the other fields are filled with fixed values, since the
// tests count findings or look at the resulting messages.
QJsonObject finding(const QString& rule) {
  return QJsonObject{{"rule", rule},
                     {"severity", "error"},
                     {"path", "a.pdf"},
                     {"message", "wrong"},
                     {"fixable", true}};
}

class Actions : public ScriptedTest {
 protected:
  // Runs of `lint` that repair nothing.
  qsizetype plainLints() const {
    qsizetype n = 0;
    // A repair also has "lint" among its arguments, so runsOf("lint") returns both kinds. The
    // negated test adds 1 for a run without --fix and 0 for a repair.
    for (const QStringList& run : runsOf("lint")) n += !run.contains("--fix");
    return n;
  }
};

// Follows one proposal from the first activity text to the finished batch, then checks how the
// command is shortened for display.
TEST_F(Actions, ProposeShowsWhatItAnalysesAndMakesTheBatch) {
  answer("ingest-propose", proposals({"/a.pdf"}));
  model().propose({"/a.pdf"});
  ASSERT_TRUE(model().activity());
  EXPECT_EQ(model().activity()->title, "Analysing 1 path");
  EXPECT_EQ(model().activity()->detail,
            "OCR runs on this device. Cancelling kills the child process; nothing has been "
            "written, because nothing is written until you approve it.");
  // Title and detail are there as soon as propose returns, but the command is filled in later, so
  // it has to be waited for.
  ASSERT_TRUE(test::waitUntil([&] { return model().activity()->command.has_value(); }));
  EXPECT_EQ(model().activity()->command, "tavro --vault /v ingest --propose-only /a.pdf --json");
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model().batch());
  // A proposal that needs no triage is ticked from the start; proposals are numbered from 1.
  EXPECT_EQ(model().batch()->selection, QSet<qint64>({1}));
  EXPECT_EQ(
      runsOf("ingest"),
      QList<QStringList>({{"--vault", "/v", "ingest", "--propose-only", "/a.pdf", "--json"}}));

  // Four paths collapse into a count.
  const QStringList four{"/p/1.pdf", "/p/2.pdf", "/p/3.pdf", "/p/4.pdf"};
  model().propose(four);
  EXPECT_EQ(model().activity()->title, "Analysing 4 paths");
  // The activity is tested before its command is read, because it may be empty at a given poll and
  // reading through an empty optional is undefined.
  ASSERT_TRUE(test::waitUntil([&] { return model().activity() && model().activity()->command; }));
  // The count stands in for the paths only in the text shown, and comes after --json, whereas a
  // single path was spelled out in its place before the flag.
  EXPECT_EQ(model().activity()->command,
            "tavro --vault /v ingest --propose-only --json \u20394 paths\u203A");
  ASSERT_TRUE(idle());
}

TEST_F(Actions, ProposingWarnsAndAnEmptyListChangesNothing) {
  // The second argument marks proposal 2 for triage: it ends up as the one triage row and stays
  // unticked, leaving {1} as the selection.
  QJsonObject withWarnings = proposals({"/a.pdf", "/b.pdf"}, {2});
  withWarnings.insert("warnings", QJsonArray{"first", "second"});
  answer("ingest-propose", withWarnings);
  model().propose({"/in"});
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model().alert());
  EXPECT_EQ(model().alert()->title, "Notes from reading the documents");
  EXPECT_EQ(model().alert()->message, "first\nsecond");
  EXPECT_EQ(model().batch()->selection, QSet<qint64>({1}));
  EXPECT_EQ(model().triageRows().size(), 1);
  // An empty list returns before anything is started or cleared, so the batch from the run above
  // is still there.
  model().propose({});
  EXPECT_FALSE(model().isBusy());
  EXPECT_TRUE(model().batch());
}

TEST_F(Actions, ApprovalFilesExactlyTheTickedSources) {
  answer("ingest-propose", proposals({"/in/s1.pdf", "/in/s2.pdf", "/in/s3.pdf", "/in/s4.pdf"}));
  // The answer says it was executed but lists nothing as filed, which is what leads to the
  // "Nothing filed" title and the untouched batch further down.
  answer("ingest-select", QJsonObject{{"payload", QJsonObject{{"executed", true}}},
                                      {"warnings", QJsonArray{"one was renamed"}}});
  model().propose({"/in"});
  ASSERT_TRUE(idle());
  model().setTriageLeftAlone({4});

  // Nothing the batch has is ticked: no process starts.
  for (const QSet<qint64>& selection : {QSet<qint64>{}, QSet<qint64>{9}}) {
    model().setBatchSelection(selection);
    model().approveSelected();
    EXPECT_FALSE(model().isBusy());
  }
  EXPECT_TRUE(runsOf("--select").isEmpty());

  // The unordered set with a stray 9 becomes three documents: 9 is dropped, the rest are sorted to
  // "1,2,3", and only those three sources are passed. The fourth is neither selected nor named.
  model().setBatchSelection({3, 1, 2, 9});
  model().approveSelected();
  EXPECT_EQ(model().activity()->title, "Filing 3 documents\u2026");
  // The dashboard is counted before the activity clears.
  ASSERT_TRUE(test::waitUntil([&] { return !runsOf("find").isEmpty(); }));
  EXPECT_TRUE(model().isBusy());
  ASSERT_TRUE(idle());
  EXPECT_EQ(runsOf("--select"),
            QList<QStringList>({{"--vault", "/v", "ingest", "--select", "1,2,3", "/in/s1.pdf",
                                 "/in/s2.pdf", "/in/s3.pdf", "--json"}}));
  // Nothing was filed: the batch keeps all four, approved, and so does the
  // left-alone set.
  ASSERT_TRUE(model().batch());
  // Approval marks the batch and empties the selection, so the same ticks cannot be sent a second
  // time by accident.
  EXPECT_TRUE(model().batch()->approved);
  EXPECT_TRUE(model().batch()->selection.isEmpty());
  EXPECT_EQ(model().batch()->payload.proposals.size(), 4);
  EXPECT_EQ(model().triageLeftAlone(), QSet<qint64>({4}));
  ASSERT_TRUE(model().lastIngestResult());
  EXPECT_TRUE(model().lastIngestResult()->executed);
  EXPECT_EQ(model().lastIngestResult()->proposals.size(), 4);
  // Its title says what happened.
  EXPECT_EQ(model().alert()->title, "Nothing filed");
  EXPECT_EQ(model().alert()->message, "one was renamed");
  // The refresh's reads run side by side: lint is among the last four.
  const QList<QStringList> all = runs();
  // sliced needs a valid start position, so the size is checked first. Looking with contains
  // leaves the order of the four parallel reads open.
  ASSERT_GE(all.size(), 4);
  EXPECT_TRUE(all.sliced(all.size() - 4).contains(QStringList({"--vault", "/v", "lint", "--json"})));
}

TEST_F(Actions, ADropWhileTheVaultChangesStartsNothingAndAVaultSwitchStopsApproval) {
  answer("ingest-propose", proposals({"/in/s1.pdf", "/in/s2.pdf"}));
  // The one-second sleep keeps the filing running while the next lines drop another document on
  // it.
  answer("ingest-select", QJsonObject{{"sleep", 1}});
  model().propose({"/in"});
  ASSERT_TRUE(idle());
  model().approveSelected();
  model().propose({"/dropped.pdf"});
  // The activity must still be the filing's own: the refused drop raises an alert but does not
  // take over the title.
  EXPECT_EQ(model().activity()->title, "Filing 2 documents\u2026");
  EXPECT_EQ(model().alert()->title, "The vault is still being changed");
  EXPECT_EQ(model().alert()->message,
            "\u201CFiling 2 documents\u2026\u201D is still changing the vault. Wait for it to "
            "end, or cancel it first; nothing else was started.");
  ASSERT_TRUE(idle());
  // The one proposing run is the first one; the dropped path never reached tavro.
  EXPECT_EQ(runsOf("--propose-only").size(), 1);
  ASSERT_TRUE(model().lastIngestResult());

  // A refused drop clears nothing, not even the last result.
  answer("lint-fix", QJsonObject{{"sleep", 1}});
  model().applyLintFixes();
  model().propose({"/dropped.pdf"});
  EXPECT_TRUE(model().alert()->message.startsWith(
      "\u201CApplying the repairs tavro can prove\u2026\u201D is still changing the vault."));
  EXPECT_TRUE(model().lastIngestResult());
  ASSERT_TRUE(idle());
  EXPECT_EQ(runsOf("--propose-only").size(), 1);

  // Makes a fresh batch for /v, so that the refusal below comes from the vault switch and not from
  // a batch already approved.
  model().propose({"/in"});
  ASSERT_TRUE(idle());
  model().setVaultPath("");
  ASSERT_TRUE(idle());
  model().approveSelected();
  EXPECT_FALSE(model().isBusy());
  EXPECT_EQ(model().alert()->title, "Another vault is in use now");
  EXPECT_EQ(model().alert()->message,
            "Nothing was run: this was shown for /v, and the current vault is now Let tavro "
            "decide.");
  // The single --select run is the approval made before the switch. The refused batch stays, so
  // the work of reading it is not lost.
  EXPECT_EQ(runsOf("--select").size(), 1);
  EXPECT_TRUE(model().batch());
}

TEST_F(Actions, PreviewTitlesCountTheSourcesAndTheCommandNamesThem) {
  // The array answers successive runs in turn: the first proposal puts documents 2 and 3 into
  // triage, and the first preview then gets a result for s2 alone.
  answer("ingest-propose",
         QJsonValue(QJsonArray{proposals({"/in/s1.pdf", "/in/s2.pdf", "/in/s3.pdf"}, {2, 3}),
                               proposals({"/in/s2.pdf"})}));
  model().propose({"/in"});
  ASSERT_TRUE(idle());
  const HumanClassification invoice("invoice", QStringList{"Nina Vesk"}, std::nullopt, "2024");
  // The preview takes batch numbers but passes file paths, so proposal 2 becomes /in/s2.pdf rather
  // than the folder /in that was first proposed. The classification's missing third value simply
  // adds no flag.
  model().previewHumanClassification({2}, invoice);
  EXPECT_EQ(model().activity()->title, "Re-reading 1 document as \u201Cinvoice\u201D\u2026");
  EXPECT_EQ(model().activity()->detail,
            "tavro still extracts and reads each file; only the classification is yours.");
  ASSERT_TRUE(idle());
  EXPECT_EQ(
      runsOf("--set-doctype").last(),
      QStringList({"--vault", "/v", "ingest", "--set-doctype", "invoice", "--set-owner",
                   "Nina Vesk", "--set-year", "2024", "--propose-only", "/in/s2.pdf", "--json"}));
  ASSERT_TRUE(model().triagePreview());
  // Numbers restart with the paths given: s2 was 2 in the batch but is the only path here, hence
  // --select 1. The command is written for a shell, so the owner is quoted for its space, whereas
  // the argument list above holds the bare text.
  EXPECT_EQ(model().triagePreview()->command,
            "tavro ingest --set-doctype invoice --set-owner 'Nina Vesk' --set-year 2024 --select "
            "1 /in/s2.pdf");
  // Index 7 is not in the batch and is ignored, so the title counts two documents, not three.
  model().previewHumanClassification({3, 2, 7}, invoice);
  EXPECT_EQ(model().activity()->title, "Re-reading 2 documents as \u201Cinvoice\u201D\u2026");
  ASSERT_TRUE(idle());
  // Indices the batch lacks: nothing at all.
  model().previewHumanClassification({8}, invoice);
  EXPECT_FALSE(model().isBusy());
}

// Walks a gated document through request, confirmation and result, then tries a confirmation with
// nothing pending and one that belongs to another vault.
TEST_F(Actions, ResolveForSendAsksThenConfirmsWithTheSameReference) {
  const QString reference = "/v/docs/2024 return.pdf";
  // Exit code 3 with this status is a question and not a failure: it must set the pending
  // confirmation and raise no alert. The file name has a space to bring out the quoting in the
  // shown command.
  answer("resolve",
         QJsonObject{{"status", "confirmation_required"},
                     {"exit", 3},
                     {"payload", QJsonObject{{"path", "docs/2024 return.pdf"}, {"gated", true}}}});
  // The confirmed call has its own scripted answer, so the first and second step can return
  // different payloads.
  answer("resolve-confirm",
         QJsonObject{{"payload", QJsonObject{{"path", "docs/2024 return.pdf"},
                                             {"resolved_path", "/v/docs/2024 return.pdf"},
                                             {"confirmed", true}}}});
  model().requestResolveForSend(reference);
  EXPECT_EQ(model().activity()->title, "Asking tavro about 2024 return.pdf\u2026");
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model().pendingConfirmation());
  EXPECT_FALSE(model().resolvedForSend());
  EXPECT_FALSE(model().alert());
  // The sheet shows what confirming runs: the reference the request used.
  EXPECT_EQ(model().pendingConfirmationCommand(),
            "tavro --vault /v resolve --for-send --confirm --json -- '/v/docs/2024 return.pdf'");

  // The pending confirmation is cleared as soon as confirming starts, before tavro has answered,
  // so a second call finds nothing to run.
  model().confirmPendingResolution();
  EXPECT_EQ(model().pendingConfirmationCommand(), std::nullopt);
  EXPECT_FALSE(model().pendingConfirmation());
  EXPECT_EQ(model().activity()->title, "Resolving for send\u2026");
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model().resolvedForSend());
  EXPECT_TRUE(model().resolvedForSend()->confirmed);
  // Both runs differ only in --confirm. The "--" before the reference keeps a path that begins
  // with a dash from being read as an option.
  EXPECT_EQ(
      runsOf("resolve"),
      QList<QStringList>(
          {{"--vault", "/v", "resolve", "--for-send", "--json", "--", reference},
           {"--vault", "/v", "resolve", "--for-send", "--confirm", "--json", "--", reference}}));

  // Nothing pending: nothing runs and the activity stays as it was.
  model().confirmPendingResolution();
  EXPECT_FALSE(model().activity());
  EXPECT_EQ(runsOf("resolve").size(), 2);

  // A confirmation shown for another vault is refused and cleared.
  model().requestResolveForSend(reference);
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model().pendingConfirmation());
  // Switching does not drop the pending question; it is refused and cleared only when someone
  // tries to confirm it.
  model().setVaultPath("/w");
  ASSERT_TRUE(idle());
  // Still the request's vault, as confirming would have run it.
  EXPECT_EQ(model().pendingConfirmationCommand(),
            "tavro --vault /v resolve --for-send --confirm --json -- '/v/docs/2024 return.pdf'");
  model().confirmPendingResolution();
  EXPECT_FALSE(model().isBusy());
  EXPECT_FALSE(model().pendingConfirmation());
  EXPECT_EQ(model().alert()->message,
            "Nothing was run: this was shown for /v, and the current vault is now /w.");
  // The one confirmed run is from the first half of the test, so the refused one started no
  // process.
  EXPECT_EQ(runsOf("--confirm").size(), 1);
}

TEST_F(Actions, RepairsSayWhatTheyDidAndShowTheFreshLint) {
  // The alert is built line by line: the count, the rollback command if there is a manifest, the
  // skipped fixes if there are some, then the warnings. With two fixed and one skipped that gives
  // three lines; with an empty answer only "Repaired 0 findings." remains.
  const struct {
    QJsonObject repair;
    QString alert;
  } cases[] = {
      {QJsonObject{}, "Repaired 0 findings."},
      {QJsonObject{{"fixed", QJsonArray{finding("a"), finding("b")}},
                   {"skipped_fixes", QJsonArray{finding("c")}},
                   {"manifest", "/v/My Vault/manifests/x.csv"}},
       "Repaired 2 findings.\nReverse with: tavro rollback '/v/My Vault/manifests/x.csv'\n1 "
       "could not be applied."},
      // tavro's warnings close the alert, as the command line prints them.
      {QJsonObject{{"fixed", QJsonArray{finding("a")}}, {"warnings", QJsonArray{"a: tag not added: read-only"}}},
       "Repaired 1 finding.\na: tag not added: read-only"},
  };
  for (const auto& c : cases) {
    QJsonObject repair = c.repair;
    const QJsonValue warnings = repair.take("warnings");
    // The repair's own answer still lists two findings. The empty list checked later can therefore
    // only have come from the fresh lint.
    repair.insert("findings", QJsonArray{finding("a"), finding("b")});
    QJsonObject answered{{"payload", repair}};
    if (warnings.isArray()) answered.insert("warnings", warnings);
    answer("lint-fix", answered);
    // The short sleep leaves time to see that the model is still busy while the lint after the
    // repair runs.
    answer("lint",
           QJsonObject{{"sleep", 0.3}, {"payload", QJsonObject{{"findings", QJsonArray{}}}}});
    // Runs add up over the cases, so the wait below looks for one more plain lint than before this
    // repair instead of a fixed number.
    const qsizetype lints = plainLints();
    model().applyLintFixes();
    EXPECT_EQ(model().activity()->title, "Applying the repairs tavro can prove\u2026");
    // The dashboard's lint runs before the activity clears.
    ASSERT_TRUE(test::waitUntil([&] { return plainLints() > lints; }));
    EXPECT_TRUE(model().isBusy());
    ASSERT_TRUE(idle());
    EXPECT_EQ(model().alert()->title, "Lint");
    EXPECT_EQ(model().alert()->message, c.alert);
    ASSERT_TRUE(model().lintDetail());
    EXPECT_TRUE(model().lintDetail()->findings.isEmpty());
    EXPECT_TRUE(model().lintRanAt());
  }

  // The fresh lint fails: no findings are shown at all.
  answer("lint", QJsonObject{{"error", "lint broke"}});
  model().applyLintFixes();
  ASSERT_TRUE(idle());
  EXPECT_FALSE(model().lintDetail());
}

// The alert after a repair says what finishing an interrupted filing did,
// read from the records tavro's answers carry: how many it filed, where the
// rest still are, and a copy it put aside; never tavro's sentences.
TEST_F(Actions, ARepairSaysWhetherItFinishedTheInterruptedFiling) {
  // This is tavro's own sentence. It is matched in the lint detail below, but the alert must be
  // written from the structured record instead, which the last check of the loop makes sure of.
  const QString filing = "an interrupted ingest (/v/manifests/20260314T140533_ingest.csv) is not finished";
  const QJsonObject record{{"code", "unfinished"},
                           {"check", "pending-batch"},
                           {"op", "ingest"},
                           {"manifest", "/v/manifests/20260314T140533_ingest.csv"},
                           {"planned", 80}};
  const QJsonObject interrupted{{"status", "findings"},
                                {"payload", QJsonObject{{"findings", QJsonArray{finding("a")}},
                                                        {"fixable", 1},
                                                        {"pending", QJsonArray{filing}},
                                                        {"interrupted", QJsonArray{record}}}}};
  // Two possible lints after the repair: one with nothing left over, and one that still carries
  // the interrupted filing.
  const QJsonObject fresh{{"payload", QJsonObject{{"findings", QJsonArray{}}}}};
  const QJsonObject stillPending{{"payload", QJsonObject{{"findings", QJsonArray{}},
                                                         {"pending", QJsonArray{filing}},
                                                         {"interrupted", QJsonArray{record}}}}};
  // Runs from 6 to 80, which is 75 paths; with the 5 moved they make up the 80 planned. They share
  // one folder, so the alert can name that folder once instead of each file.
  QJsonArray left;
  for (int n = 6; n <= 80; ++n) left.append(QString("/home/anna/inbox/scan-%1.pdf").arg(n));
  const QJsonObject finished{{"op", "ingest"},
                             {"manifest", "/v/manifests/20260314T140533_ingest.csv"},
                             {"planned", 80},
                             {"moved", 5},
                             {"left", left},
                             {"staged", QJsonArray{"/v/_To-Delete-After-Verification/20260314T141002/Invoice_6.pdf"}}};
  // The three cases are a filing finished in part, with files left and a copy put aside; one
  // finished in full, where no repair count is shown since nothing was fixed; and one where the
  // repair reports nothing finished and the fresh lint still lists the filing.
  const struct {
    QJsonObject repair;
    QJsonObject freshLint;
    QString alert;
  } cases[] = {
      {QJsonObject{{"payload", QJsonObject{{"fixed", QJsonArray{finding("a")}}, {"finished", QJsonArray{finished}}}}},
       fresh,
       "Finished the interrupted filing: 5 of its 80 documents were filed, and now have their sidecars, tags and "
       "audit lines.\nThe other 75 were not filed: they are still in /home/anna/inbox, and can be filed from there "
       "again.\nThe copy of one that tavro had begun to file was put aside in the staging folder, at "
       "/v/_To-Delete-After-Verification/20260314T141002/Invoice_6.pdf; its original is among those still in "
       "place. Delete the copy once you have checked it.\nRepaired 1 finding."},
      // Nothing was provable: the run finished the filing and repaired nothing to count.
      {QJsonObject{{"payload", QJsonObject{{"finished", QJsonArray{QJsonObject{
                                               {"op", "ingest"}, {"planned", 2}, {"moved", 2}}}}}}},
       fresh,
       "Finished the interrupted filing: 2 of its 2 documents were filed, and now have their sidecars, tags and "
       "audit lines."},
      // Another tavro held the vault meanwhile: the fresh lint still names it, in words.
      {QJsonObject{}, stillPending,
       "The interrupted change is still not finished: another tavro was changing the vault. Fix again once it "
       "has ended.\nA filing of 80 documents, stopped part-way. Its list of moves: 20260314T140533_ingest.csv."},
  };
  for (const auto& c : cases) {
    // Each case first loads the interrupted state, so the repair starts from a lint that knows of
    // the filing. The plain lint's answer is then replaced before the repair, because the refresh
    // afterwards asks again.
    answer("lint", interrupted);
    model().refreshLint();
    ASSERT_TRUE(idle());
    ASSERT_TRUE(model().lintDetail());
    ASSERT_EQ(model().lintDetail()->pending, QStringList{filing});
    answer("lint-fix", c.repair);
    answer("lint", c.freshLint);
    model().applyLintFixes();
    ASSERT_TRUE(idle());
    ASSERT_TRUE(model().alert());
    EXPECT_EQ(model().alert()->title, "Lint");
    EXPECT_EQ(model().alert()->message, c.alert);
    EXPECT_FALSE(model().alert()->message.contains("interrupted ingest"));
  }
}

TEST_F(Actions, LintFindingsShownForAnotherVaultAreNotRepaired) {
  // Exit code 4 with this status means the check ran and found something, so the findings are
  // shown rather than an error.
  answer("lint", QJsonObject{{"status", "findings"},
                             {"exit", 4},
                             {"payload", QJsonObject{{"findings", QJsonArray{finding("a")}}}}});
  model().refreshLint();
  EXPECT_EQ(model().activity()->title, "Checking the vault\u2026");
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model().lintDetail());
  // One check fills both the detail screen and the summary.
  EXPECT_EQ(model().lintDetail()->findings.size(), 1);
  EXPECT_EQ(model().lintSummary()->findings.size(), 1);
  // Before /w's own check has come.
  model().setVaultPath("/w");
  model().applyLintFixes();
  EXPECT_FALSE(model().isBusy());
  EXPECT_EQ(model().alert()->message,
            "Nothing was run: this was shown for /v, and the current vault is now /w.");
  ASSERT_TRUE(idle());
  // No repair ran for either vault, even after the new vault's check had finished.
  EXPECT_TRUE(runsOf("--fix").isEmpty());
  // Then the screen shows /w's findings, made for it.
  EXPECT_EQ(model().lintDetailVault(), "/w");
}

TEST_F(Actions, ModelPullShowsItsCommandAndRefreshesTheDoctor) {
  // Follows a download through three stages: the activity text at once, the command a little
  // later, and a doctor run before the model is idle again.
  answer("model", QJsonObject{{"payload", QJsonObject{{"engine", "mlx"}, {"repo", "m/x"}}}});
  model().pullModel(QString(""), "mlx");
  EXPECT_EQ(model().activity()->title, "Downloading model weights\u2026");
  EXPECT_EQ(model().activity()->detail,
            "tavro model pull is the only command in Tavro that reaches the network. It is "
            "resumable and verifies every file, so cancelling costs no progress.");
  ASSERT_TRUE(test::waitUntil([&] { return model().activity() && model().activity()->command; }));
  EXPECT_EQ(model().activity()->command, "tavro --vault /v model pull --engine mlx --json");
  // The doctor starts after the download while the activity is still open, so the model is busy
  // until the report reflects the new weights.
  ASSERT_TRUE(test::waitUntil([&] { return model().doctorRunning(); }));
  EXPECT_TRUE(model().isBusy());
  ASSERT_TRUE(idle());
  EXPECT_EQ(runsOf("pull"),
            QList<QStringList>({{"--vault", "/v", "model", "pull", "--engine", "mlx", "--json"}}));
  EXPECT_EQ(model().lastModelPull()->repo, "m/x");
  EXPECT_TRUE(model().doctorReport());
  EXPECT_FALSE(model().doctorRunning());
}

// The machine doctor runs without a vault and its report is kept. Only a missing report leads to
// another run, so a failure can be retried while a success is not repeated.
TEST_F(Actions, TheMachineDoctorIsDetachedAndAskedOnceUnlessItFailed) {
  const QJsonObject report{
      {"payload", QJsonObject{{"checks", QJsonArray{QJsonObject{{"name", "ocr:pdftotext"},
                                                                {"status", "ok"},
                                                                {"detail", "machine"}}}}}}};
  // Answers are used in order: a failure, a good report, then a 30-second sleep. The third is
  // there to be noticed, since an unwanted third run would still be in flight when the test looks.
  answer("doctor",
         QJsonArray{QJsonObject{{"error", "doctor broke"}}, report, QJsonObject{{"sleep", 30}}});
  // A machine run has "doctor" as its first argument, while a run for a vault begins with --vault
  // and is not counted.
  const auto machineRuns = [&] {
    qsizetype n = 0;
    for (const QJsonObject& run : fake_.runs())
      n += run.value("argv").toArray().first() == "doctor";
    return n;
  };
  bool done = false;
  model().refreshMachineDoctor([&] { done = true; });
  // Asked again while the first is still running, this joins it instead of starting another, so
  // the count below stays at 1.
  model().refreshMachineDoctor();
  // The callback comes after a failure too; a caller that waits on it is not left hanging.
  ASSERT_TRUE(test::waitUntil([&] { return done; }));
  EXPECT_EQ(model().machineError(), "doctor broke");
  EXPECT_EQ(machineRuns(), 1);
  const QJsonObject first = fake_.runs().first();
  // The run must not depend on a vault in any way: none is passed as an argument, none is set for
  // the process, and it starts in the root folder.
  EXPECT_EQ(first.value("argv").toArray(), QJsonArray({"doctor", "--json"}));
  EXPECT_TRUE(first.value("vault").isNull());
  EXPECT_EQ(first.value("cwd"), "/");

  done = false;
  model().refreshMachineDoctor([&] { done = true; });
  ASSERT_TRUE(test::waitUntil([&] { return done; }));
  EXPECT_FALSE(model().machineError());
  ASSERT_TRUE(model().machineReport());
  EXPECT_EQ(machineRuns(), 2);
  // A report is held now, so this returns without starting a process.
  model().refreshMachineDoctor();
  EXPECT_EQ(model().runsInFlight(), 0);
  EXPECT_EQ(machineRuns(), 2);

  // The vault report stands in for checks that do not depend on the vault.
  EXPECT_EQ(model().machineCheck("ocr:pdftotext")->detail, "machine");
  // The vault's report names two checks the machine report lacks, to show which of them may fill
  // the gap.
  answer("doctor",
         QJsonObject{
             {"payload", QJsonObject{{"checks", QJsonArray{QJsonObject{{"name", "ocr:office"},
                                                                       {"status", "warn"},
                                                                       {"detail", "vault"}},
                                                           QJsonObject{{"name", "classify:apple"},
                                                                       {"status", "fail"},
                                                                       {"detail", "vault"}}}}}}});
  model().refreshDoctor();
  ASSERT_TRUE(idle());
  // ocr:office is missing from the machine report and is taken from the vault's. classify:apple
  // can depend on the vault, so machineCheck gives nothing for it and only doctorCheck returns it.
  EXPECT_EQ(model().machineCheck("ocr:office")->detail, "vault");
  EXPECT_EQ(model().doctorCheck("classify:apple")->status, "fail");
  EXPECT_FALSE(model().machineCheck("classify:apple"));
  EXPECT_FALSE(model().doctorCheck("nothing"));
  EXPECT_EQ(AppModel::vaultInvariantChecks().size(), 6);
}

TEST_F(Actions, ACancelledMachineDoctorIsSilentAndAskedAgain) {
  // Three answers for three runs: one that fails, one that is cancelled in its sleep, and one that
  // succeeds.
  answer("doctor", QJsonArray{QJsonObject{{"error", "doctor broke"}}, QJsonObject{{"sleep", 30}},
                              QJsonObject{}});
  model().refreshMachineDoctor();
  ASSERT_TRUE(idle());
  ASSERT_EQ(model().machineError(), "doctor broke");
  bool done = false;
  model().refreshMachineDoctor([&] { done = true; });
  // Waits until the second process has really started, so that the cancel stops a running process
  // and the sleeping answer is used up.
  ASSERT_TRUE(test::waitUntil([&] { return fake_.runs().size() == 2; }));
  model().cancelMachineDoctor();
  ASSERT_TRUE(test::waitUntil([&] { return done; }));
  // The cancelled run calls its callback but leaves the earlier error in place: it neither reports
  // an error of its own nor counts as a success.
  EXPECT_EQ(model().machineError(), "doctor broke");
  done = false;
  model().refreshMachineDoctor([&] { done = true; });
  ASSERT_TRUE(test::waitUntil([&] { return done; }));
  // Cancelling stored no report, so asking again starts a third run, and its success clears the
  // old error.
  EXPECT_EQ(fake_.runs().size(), 3);
  EXPECT_FALSE(model().machineError());
}

TEST_F(Actions, AMachineDoctorAskedRightAfterACancelRunsAndTheStoppedOneStaysSilent) {
  // The first run would sleep for 30 seconds and is stopped. The second takes one second, which
  // leaves time for the stopped one to end while its successor is still running.
  answer("doctor", QJsonArray{QJsonObject{{"sleep", 30}}, QJsonObject{{"sleep", 1}}});
  model().refreshMachineDoctor();
  ASSERT_TRUE(test::waitUntil([&] { return fake_.runs().size() == 1; }));
  model().cancelMachineDoctor();
  bool done = false;
  // This must not join the run just cancelled, as it would join a live one; it needs a process and
  // a result of its own.
  model().refreshMachineDoctor([&] { done = true; });
  ASSERT_TRUE(test::waitUntil([&] { return done; }));
  EXPECT_EQ(fake_.runs().size(), 2);
  EXPECT_FALSE(model().machineError());
  ASSERT_TRUE(model().machineReport());
  // Once everything has ended the state is checked again, in case the stopped run's end came late
  // and overwrote the newer report or set an error.
  ASSERT_TRUE(idle());
  EXPECT_TRUE(model().machineReport());
  EXPECT_FALSE(model().machineError());
}

TEST_F(Actions, DoctypesInUseAreTheFallbackAndTheSecondErrorIsTheReason) {
  // The four documents hold receipt, invoice, unclassified and invoice again. The expected list is
  // invoice, receipt: sorted, without the repeat, and without "unclassified", which is no type to
  // choose.
  const QJsonArray results{QJsonObject{{"path", "/v/b"},
                                       {"rel_path", "b"},
                                       {"name", "b"},
                                       {"category", "c"},
                                       {"doctype", "receipt"}},
                           QJsonObject{{"path", "/v/a"},
                                       {"rel_path", "a"},
                                       {"name", "a"},
                                       {"category", "c"},
                                       {"doctype", "invoice"}},
                           QJsonObject{{"path", "/v/c"},
                                       {"rel_path", "c"},
                                       {"name", "c"},
                                       {"category", "c"},
                                       {"doctype", "unclassified"}},
                           QJsonObject{{"path", "/v/d"},
                                       {"rel_path", "d"},
                                       {"name", "d"},
                                       {"category", "c"},
                                       {"doctype", "invoice"}}};
  // The catalogue fails on both loads, so each one falls back to find, whose first answer succeeds
  // and whose second fails.
  answer("doctypes", QJsonObject{{"error", "no catalog"}});
  answer("find",
         QJsonArray{QJsonObject{{"payload", QJsonObject{{"count", 4}, {"results", results}}}},
                    QJsonObject{{"error", "find broke"}}});
  model().loadDoctypes();
  // The loading state is set before loadDoctypes returns. The waits below rely on this, since they
  // end as soon as the state is anything else.
  EXPECT_EQ(model().doctypeSource().kind, AppModel::DoctypeSource::Kind::loading);
  ASSERT_TRUE(test::waitUntil(
      [&] { return model().doctypeSource().kind != AppModel::DoctypeSource::Kind::loading; }));
  EXPECT_EQ(model().doctypeSource(),
            (AppModel::DoctypeSource{.kind = AppModel::DoctypeSource::Kind::inUse,
                                     .inUse = {"invoice", "receipt"}}));
  EXPECT_EQ(runsOf("find").last(),
            QStringList({"--vault", "/v", "find", "--limit", "2000", "--json"}));

  // Puts the source back to its default, so the types found by the first load cannot pass for the
  // outcome of the second.
  model().setDoctypeSource({});
  model().loadDoctypes();
  ASSERT_TRUE(test::waitUntil(
      [&] { return model().doctypeSource().kind != AppModel::DoctypeSource::Kind::loading; }));
  EXPECT_EQ(model().doctypeSource().kind, AppModel::DoctypeSource::Kind::unavailable);
  // With both calls failed, the reason shown is find's error and not "no catalog". It stays in the
  // source's state and raises no alert.
  EXPECT_EQ(model().doctypeSource().reason, "find broke");
  EXPECT_FALSE(model().alert());
}

}  // namespace
}  // namespace tavro::app
