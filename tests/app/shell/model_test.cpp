// The model over the in-process runner: generations of starts and refreshes,
// vault changes, the activity runner and the menu-bar label.
#include <gtest/gtest.h>

#include "app/shell/model_fixture.hpp"
#include "core/shell/alert_text.hpp"

namespace tavro::app {
namespace {

using test::FakeModelCLI;
using test::ModelTest;

// Two starts overlap and the second must win. Each asks for the version first, and the number that
// `start()` returns is the one `startEnded` later reports, so the test can tell which of the two
// has ended.
TEST_F(ModelTest, OnlyTheLatestStartApplies) {
  ASSERT_TRUE(prefs_.setText("vaultPath", "/v"));
  const quint64 first = model().start();
  const quint64 second = model().start();
  ASSERT_EQ(fake().count("version"), 2);
  QList<quint64> ended;
  QObject::connect(&model(), &AppModel::startEnded, &model(), [&](quint64 g) { ended.append(g); });
  // Calls are addressed by their position in the fake's record: 0 is the first start's version
  // call, 1 the second's. Answering 1 first lets the newer start overtake the older one.
  fake().answer(1, QString("0.2.0"));
  ASSERT_TRUE(test::waitUntil([&] { return fake().open("vaultIdentity") >= 0; }));
  // The first answers late: it applies nothing and runs nothing more.
  QSignalSpy startup(&model(), &AppModel::startupChanged);
  fake().answer(0, QString("9.9.9"));
  ASSERT_TRUE(test::waitUntil([&] { return ended.contains(first); }));
  EXPECT_EQ(model().cliVersion(), "0.2.0");
  EXPECT_EQ(startup.count(), 0);
  // Still the one identity read of the second start. A second read here would mean the superseded
  // start had carried on past its version answer.
  EXPECT_EQ(fake().count("vaultIdentity"), 1);
  // The second start is still waiting for its dashboard reads, so they have to be answered before
  // its end can be awaited.
  answerDashboard("V", 1, 2);
  ASSERT_TRUE(test::waitUntil([&] { return ended.contains(second); }));
  EXPECT_EQ(model().startsRunning(), 0);
}

// Same overlap, but the older start fails instead of answering late. Its launch failure must not
// appear as the startup problem of the newer start.
TEST_F(ModelTest, ASupersededFailureShowsNothing) {
  ASSERT_TRUE(prefs_.setText("vaultPath", "/v"));
  model().start();
  model().start();
  fake().answer(1, QString("0.2.0"));
  fake().fail(0, TavroCLIError::launchFailed("gone"));
  // One start left means the failure has been dealt with: the second cannot end yet, because its
  // identity read is unanswered. Waiting for 0 would time out.
  ASSERT_TRUE(test::waitUntil([&] { return model().startsRunning() == 1; }));
  EXPECT_FALSE(model().startupProblem());
}

// With no vault path saved, a start asks for the shared vault once it has the version. A choice
// made while that question is open must outlive the answer: "/chosen" stays and "/shared" is
// dropped.
TEST_F(ModelTest, AVaultChosenWhileUseAnsweredIsKept) {
  model().start();
  fake().answer(0, QString("0.2.0"));
  const qsizetype asked = next("sharedVault");
  ASSERT_GE(asked, 0);
  model().setVaultPath("/chosen");
  fake().answer(asked, std::optional<QString>("/shared"));
  ASSERT_GE(next("vaultIdentity"), 0);
  EXPECT_EQ(model().vaultPath(), "/chosen");
  // One `use` for the user's choice and none for the shared path. The single count also makes the
  // `indexOf` lookup below unambiguous.
  EXPECT_EQ(fake().count("use"), 1);
  EXPECT_EQ(fake().call(fake().methods().indexOf("use")).arguments,
            QStringList({"use", "/chosen"}));
}

// Follows two quick vault changes through `use`, the refresh each one brings, and an answer for
// the old vault that arrives last. Both `setVaultPath` calls come before the event loop runs
// again.
TEST_F(ModelTest, TheLatestVaultChangeWinsAndRefreshingWaitsForIt) {
  model().setVaultPath("/A");
  model().setVaultPath("/B");
  // One `use` at a time, and the second shares the latest choice.
  ASSERT_EQ(fake().count("use"), 1);
  // The first change goes out at once, so it is call 0. The second is held back until this run has
  // finished.
  EXPECT_EQ(fake().call(0).arguments, QStringList({"use", "/A"}));
  fake().finish(0);
  const qsizetype identityA = next("vaultIdentity");
  ASSERT_GE(identityA, 0);
  // A's refresh has begun although B is already chosen. From here until B's refresh ends the model
  // counts as refreshing.
  EXPECT_TRUE(model().refreshing());
  const qsizetype useB = next("use");
  ASSERT_GE(useB, 0);
  EXPECT_EQ(fake().call(useB).arguments, QStringList({"use", "/B"}));
  fake().finish(useB);
  // B's refresh stops A's read in flight; B answers first.
  ASSERT_TRUE(test::waitUntil([&] { return fake().call(identityA).wasCancelled(); }));
  answerDashboard("Vault B", 7, 9);
  ASSERT_TRUE(test::waitUntil([&] { return !model().refreshing(); }));
  EXPECT_EQ(model().vaultName(), "Vault B");
  EXPECT_EQ(model().toActionCount(), 7);
  EXPECT_EQ(model().activeCount(), 9);
  // Looks at every count and lint on record, whichever refresh asked for it: numbers from /A must
  // not end up under B's name.
  for (const auto& c : fake().calls()) {
    if (c.method == "find" || c.method == "lint") {
      EXPECT_EQ(c.vault, "/B");
    }
  }
  // A's answer, arriving late, changes nothing.
  fake().answer(identityA, VaultIdentity{"/A/vault.yaml", "Vault A"});
  // There is no condition to wait for when nothing should happen, so a few rounds of the event
  // loop give the stale answer its chance to do damage before the checks.
  test::ModelTest::turns(3);
  EXPECT_EQ(model().vaultName(), "Vault B");
  EXPECT_EQ(model().vaultPath(), "/B");
}

// A second refresh supersedes the first midway, after its identity read but during its counts.
// `refreshing()` must not drop in between, and both callers must be told of the end.
TEST_F(ModelTest, RefreshingStaysTrueUntilTheLatestRefreshEnds) {
  QList<bool> seen;
  // Samples the flag at each change signal, so a brief false between the two refreshes would be
  // caught even though the test never looks at that moment.
  QObject::connect(&model(), &AppModel::dashboardChanged, &model(),
                   [&] { seen.append(model().refreshing()); });
  bool firstDone = false;
  bool secondDone = false;
  model().refreshDashboard([&] { firstDone = true; });
  answerIdentity("V");
  const qsizetype firstFind = next("find");
  model().refreshDashboard([&] { secondDone = true; });
  ASSERT_TRUE(test::waitUntil([&] { return fake().call(firstFind).wasCancelled(); }));
  EXPECT_TRUE(model().refreshing());
  // Being superseded does not count as done: the first callback is held over until the second
  // refresh has ended.
  EXPECT_FALSE(firstDone);
  // The identity just read is not asked again.
  fake().answer(next("find"), FakeModelCLI::counted(1));
  fake().answer(next("find"), FakeModelCLI::counted(1));
  fake().answer(next("lint"), FakeModelCLI::envelope(LintPayload{}));
  ASSERT_TRUE(test::waitUntil([&] { return secondDone; }));
  EXPECT_EQ(fake().count("vaultIdentity"), 1);
  // Whoever waited for the superseded refresh hears when the latest ends.
  EXPECT_TRUE(firstDone);
  EXPECT_FALSE(model().refreshing());
  // Exactly one false, and it is the last sample: the handover from the first refresh to the
  // second was not visible from outside.
  EXPECT_EQ(seen.count(false), 1);
  EXPECT_EQ(seen.last(), false);
}

// Fails three of the four reads and checks that each loss stays in its own field. `next("find")`
// takes the earliest open call, so the to-action count comes first and the active count second.
TEST_F(ModelTest, DashboardFailuresEachEmptyTheirOwnField) {
  model().refreshDashboard();
  fake().fail(next("vaultIdentity"),
              TavroCLIError::commandFailed("no vault here", "choose the vault.yaml", 1));
  fake().answer(next("find"), FakeModelCLI::counted(3));
  fake().fail(next("find"), TavroCLIError::commandFailed("active failed", std::nullopt, 1));
  fake().fail(next("lint"), TavroCLIError::commandFailed("boom", std::nullopt, 1));
  ASSERT_TRUE(test::waitUntil([&] { return !model().refreshing(); }));
  EXPECT_EQ(model().vaultProblem(), "no vault here");
  EXPECT_FALSE(model().vaultName());
  EXPECT_EQ(model().toActionCount(), 3);
  EXPECT_FALSE(model().activeCount());
  EXPECT_FALSE(model().lintSummary());
  // The identity failure goes to `vaultProblem` and is not repeated here. Of the two remaining
  // failures the active count's comes before lint's, so "boom" is not the one shown.
  EXPECT_EQ(model().dashboardError(), "active failed");
  // The refresh still gets its time stamp, although most of its reads failed.
  EXPECT_TRUE(model().refreshedAt());
}

// Separates the order of asking, of answering and of publishing. The reads are answered backwards
// on purpose, so that correct publishing cannot come from lucky timing.
TEST_F(ModelTest, TheDashboardReadsTheCountsAtOnceThenLintAndPublishesInOrder) {
  QStringList events;
  QObject::connect(&model(), &AppModel::identityChanged, &model(),
                   [&] { events.append("identity"); });
  // `dashboardChanged` can fire several times in one refresh; the `contains` checks record just
  // the first moment at which each value is visible.
  QObject::connect(&model(), &AppModel::dashboardChanged, &model(), [&] {
    if (model().toActionCount() && !events.contains("to-action")) events.append("to-action");
    if (model().dashboardError() && !events.contains("error")) events.append("error");
  });
  model().refreshDashboard();
  // The identity and both counts are asked before any has answered; lint
  // waits for the counts.
  const qsizetype identity = next("vaultIdentity");
  // This order fixes the indexes used below: 0 is the identity, 1 the to-action count, 2 the
  // active count, and lint will become 3.
  ASSERT_EQ(fake().methods(), QStringList({"vaultIdentity", "find", "find"}));
  // They answer in reverse; nothing shows until the identity is in.
  fake().fail(2, TavroCLIError::commandFailed("active failed", std::nullopt, 1));
  turns(3);
  // One count has failed and the other is still open, so lint has not been asked. A failed count
  // is as good as an answered one here, but both must be in.
  EXPECT_EQ(fake().methods().size(), 3);
  fake().answer(1, FakeModelCLI::counted(3));
  turns(3);
  ASSERT_EQ(fake().methods(), QStringList({"vaultIdentity", "find", "find", "lint"}));
  fake().fail(3, TavroCLIError::commandFailed("lint failed", std::nullopt, 1));
  turns(3);
  // Everything except the identity has come back by now, yet it is all held: no signal, no count,
  // and the refresh still runs.
  EXPECT_TRUE(events.isEmpty());
  EXPECT_FALSE(model().toActionCount());
  EXPECT_TRUE(model().refreshing());
  answerIdentity("V");
  ASSERT_EQ(fake().call(identity).answered, true);
  ASSERT_TRUE(test::waitUntil([&] { return !model().refreshing(); }));
  EXPECT_EQ(events, QStringList({"identity", "to-action", "error"}));
  EXPECT_EQ(model().vaultName(), "V");
  EXPECT_EQ(model().toActionCount(), 3);
  EXPECT_FALSE(model().activeCount());
  EXPECT_FALSE(model().lintSummary());
  // The first failure in the order of publishing, not of answering.
  EXPECT_EQ(model().dashboardError(), "active failed");
}

// Runs three refreshes on one model. An absent or empty preference falls back to "to-action"; any
// other text, here "urgent", is used as the tag itself.
TEST_F(ModelTest, TheDashboardCountsTheChosenTag) {
  for (const auto& [stored, counted] : {std::pair<const char*, const char*>{nullptr, "to-action"},
                                        {"", "to-action"},
                                        {"urgent", "urgent"}}) {
    if (stored) {
      ASSERT_TRUE(prefs_.setText("dashboardTag", stored));
    }
    EXPECT_EQ(model().dashboardTag(), counted);
    // In the third round this is "to-action" while `dashboardTag()` already says "urgent". The two
    // differ until the new count is published, so that a number is not shown under a tag it was
    // not counted for.
    const QString before = model().countedTag();
    model().refreshDashboard();
    // The count on show is still the tag counted before, and says so.
    EXPECT_EQ(model().countedTag(), before);
    // The identity is read once: nothing changed since that it could follow.
    if (fake().count("vaultIdentity") == 1 && fake().open("vaultIdentity") >= 0) answerIdentity("V");
    const qsizetype i = next("find");
    EXPECT_EQ(fake().call(i).arguments, QStringList({"find", "--tag", counted, "--limit", "1"}));
    fake().answer(i, FakeModelCLI::counted(1));
    // The tag switches as soon as its own count is published, with the active count still open. In
    // the second round the tag is the same as before, so this wait passes at once.
    ASSERT_TRUE(test::waitUntil([&] { return model().countedTag() == counted; }));
    const qsizetype active = next("find");
    EXPECT_EQ(fake().call(active).arguments, QStringList({"find", "--active", "--limit", "1"}));
    fake().answer(active, FakeModelCLI::counted(1));
    fake().answer(next("lint"), FakeModelCLI::envelope(LintPayload{}));
    ASSERT_TRUE(test::waitUntil([&] { return !model().refreshing(); }));
  }
  EXPECT_EQ(fake().count("vaultIdentity"), 1);
}

// --- The activity runner ---------------------------------------------------------

// A body that runs `lint` and records the answer.
AppModel::Body lintBody(std::optional<qint64>* answered) {
  // `answered` is written when the reply arrives, after the body has returned, so the caller's
  // optional must outlive the action. It stays empty if the run fails or is superseded. `action`
  // is captured by value for the same reason.
  return [answered](const AppModel::Action& action) {
    // Goes through the current model, not a captured one; in these tests that is the fixture's
    // model, so the call ends up in the fake.
    action.await(RunningModel::current->cli().lint(),
                 [answered, action](const Envelope<LintPayload>& e) {
                   *answered = e.payload.fixable;
                   action.finish();
                 });
  };
}

AppModel::CommandPreview previewOf(const QString& text) {
  return [text](ModelCLI&) { return text; };
}

// Supersedes an action twice: first before its body has started, then while its run is open. In
// neither case may the older action deliver a result or raise an alert.
TEST_F(ModelTest, ANewerActionSupersedesTheRunningOneSilently) {
  std::optional<qint64> first;
  std::optional<qint64> second;
  model().perform("First", "one", previewOf("tavro first"), lintBody(&first));
  model().perform("Second", std::nullopt, previewOf("tavro second"), lintBody(&second));
  // Both `perform` calls were made without a turn of the event loop, so the title is already the
  // second's while the preview has not yet filled in `command`.
  ASSERT_EQ(model().activity(), (AppModel::Activity{"Second", std::nullopt, std::nullopt}));
  const qsizetype i = next("lint");
  // Only the second body ran; its preview shows, the first's never did.
  EXPECT_EQ(fake().count("lint"), 1);
  EXPECT_EQ(model().activity()->command, "tavro second");
  LintPayload payload;
  // An unmistakable value to follow: 4 goes from the fake through `lintBody` into `second`, while
  // `first` has to stay empty.
  payload.fixable = 4;
  fake().answer(i, FakeModelCLI::envelope(payload));
  ASSERT_TRUE(test::waitUntil([&] { return !model().isBusy(); }));
  EXPECT_EQ(second, 4);
  EXPECT_FALSE(first);
  EXPECT_FALSE(model().alert());

  // Superseded while its run is open: the run is stopped, nothing shows.
  model().perform("Third", std::nullopt, {}, lintBody(&first));
  const qsizetype third = next("lint");
  model().perform("Fourth", std::nullopt, {}, lintBody(&second));
  ASSERT_TRUE(test::waitUntil([&] { return fake().call(third).wasCancelled(); }));
  ASSERT_TRUE(test::waitUntil([&] { return fake().open("lint") >= 0; }));
  test::ModelTest::turns(3);
  EXPECT_EQ(model().activity()->title, "Fourth");
  EXPECT_FALSE(first);
  EXPECT_FALSE(model().alert());
}

// Cancels before the event loop has turned, so neither the preview nor the body has run. Work
// already queued for the action must not bring the activity back.
TEST_F(ModelTest, CancelDuringThePreviewClearsTheActivityForGood) {
  std::optional<qint64> answered;
  QSignalSpy activity(&model(), &AppModel::activityChanged);
  model().perform("Checking the vault…", std::nullopt, previewOf("tavro lint"),
                  lintBody(&answered));
  model().cancel();
  EXPECT_FALSE(model().activity());
  test::ModelTest::turns(3);
  EXPECT_FALSE(model().activity());
  EXPECT_EQ(fake().count("lint"), 0);
  // One signal for setting the activity and one for clearing it. A third would mean that the late
  // preview had touched it.
  EXPECT_EQ(activity.count(), 2);
  EXPECT_FALSE(model().alert());
}

// First a failing action, then a succeeding one on the same model, to check what each leaves
// behind in the alert and in the activity.
TEST_F(ModelTest, AFailureBecomesTheAlertAndASuccessClearsOneTurnLater) {
  std::optional<qint64> answered;
  model().perform("Checking the vault…", std::nullopt, {}, lintBody(&answered));
  fake().fail(next("lint"), TavroCLIError::commandFailed("lint broke", "run tavro doctor", 1));
  ASSERT_TRUE(test::waitUntil([&] { return model().alert().has_value(); }));
  // Titled by what failed, never by the program's name.
  EXPECT_EQ(model().alert()->title, "Could not finish: Checking the vault");
  // The error's message and its hint, joined by a line break.
  EXPECT_EQ(model().alert()->message, "lint broke\nrun tavro doctor");
  ASSERT_TRUE(test::waitUntil([&] { return !model().isBusy(); }));

  model().perform("Checking the vault…", std::nullopt, {}, [&](const AppModel::Action& action) {
    action.await(fake().lint(), [&, action](const Envelope<LintPayload>&) {
      action.finish();
      // Still shown in the turn the body ended; gone in the next.
      EXPECT_TRUE(model().isBusy());
    });
  });
  // The alert of the failed run is still up after a new action has begun. Its id is kept to show
  // below that a success neither replaces nor removes it.
  const QUuid before = model().alert()->id;
  fake().answer(next("lint"), FakeModelCLI::envelope(LintPayload{}));
  ASSERT_TRUE(test::waitUntil([&] { return !model().isBusy(); }));
  EXPECT_EQ(model().alert()->id, before);
}

// An action marked `ChangesVault::yes` reverses the usual rule: the newer action is refused with
// an alert and the running one goes on. The block lasts beyond a cancel, until the dashboard has
// been read again.
TEST_F(ModelTest, AVaultChangingActionIsNeverSuperseded) {
  std::optional<qint64> answered;
  model().perform(
      "Filing 2 documents…", std::nullopt, {},
      [&](const AppModel::Action& action) {
        // Asks the fake directly so that the run is recorded as a mutation; `lintBody` would start
        // the plain read.
        action.await(fake().request<Envelope<LintPayload>>("lint", {"lint", "--fix", "--yes"},
                                                           CommandKind::mutation),
                     [action](const Envelope<LintPayload>&) { action.finish(); });
      },
      ChangesVault::yes);
  const qsizetype filing = next("lint");
  EXPECT_TRUE(model().isChangingVault());
  model().perform("Checking the vault…", std::nullopt, {}, lintBody(&answered));
  test::ModelTest::turns(3);
  EXPECT_EQ(model().activity()->title, "Filing 2 documents…");
  EXPECT_EQ(fake().count("lint"), 1);
  EXPECT_TRUE(fake().call(filing).isOpen());
  ASSERT_TRUE(model().alert());
  EXPECT_EQ(model().alert()->title, "The vault is still being changed");
  EXPECT_EQ(model().alert()->message,
            "\u201CFiling 2 documents\u2026\u201D is still changing the vault. Wait for it to "
            "end, or cancel it first; nothing else was started.");

  // Cancel clears the activity at once; until the body ends nothing starts.
  model().cancel();
  EXPECT_FALSE(model().activity());
  EXPECT_TRUE(model().isChangingVault());
  // Clears the first refusal's alert, so that the one checked after the next `perform` must come
  // from that second refusal.
  model().setAlert(std::nullopt);
  model().perform("Checking the vault…", std::nullopt, {}, lintBody(&answered));
  EXPECT_TRUE(model().alert());
  EXPECT_FALSE(model().activity());
  // The in-process run stops at once: the alert says it may be partly
  // applied, and the dashboard is counted again.
  ASSERT_TRUE(test::waitUntil([&] { return fake().open("vaultIdentity") >= 0; }));
  EXPECT_TRUE(model().alert()->message.contains("partly applied"))
      << model().alert()->message.toStdString();
  // The run has stopped but its follow-up refresh is open, and that still counts as changing the
  // vault. Answering the dashboard reads is what lets the flag drop.
  EXPECT_TRUE(model().isChangingVault());
  answerDashboard("V", 0, 0);
  ASSERT_TRUE(test::waitUntil([&] { return !model().isChangingVault(); }));
  EXPECT_FALSE(model().activity());
}

// Why no vault opened is said with what the window offers, not with flags.
TEST(VaultProblemInAppWords, TheHintNamesWhatAPersonDoesHere) {
  // The first two messages open alike and are told apart by the saved vault in the middle, whose
  // path must survive the rewording. The third is not a known message and passes through
  // unchanged.
  const struct {
    QString cli, app;
  } cases[] = {
      {"no vault.yaml found at the current directory or any parent; run `tavro init` to create a vault, or pass "
       "--vault <path to vault.yaml>",
       "tavro has no vault chosen yet; create a vault, or choose the vault.yaml of one you already have"},
      {"no vault.yaml found at the current directory or any parent; the saved vault /v/vault.yaml is no longer "
       "there; run `tavro use <path to vault.yaml>` to point at another, or `tavro init` to create one",
       "the saved vault /v/vault.yaml is no longer there; choose the vault.yaml of another, or create a vault"},
      {"no vault here", "no vault here"},
  };
  for (const auto& c : cases) EXPECT_EQ(AppModel::vaultProblemInAppWords(c.cli), c.app);
}

// --- The alert's text ---------------------------------------------------------------

// A sentence in an alert is shown whole; only many lines, or a line far too
// long to read, move the rest behind the details.
TEST(AlertTextOf, KeepsEverySentenceWholeAndCutsOnlyFloods) {
  const QString hint =
      QString("you assigned \u201Cinvoice\u201D to 2 documents; tavro does not learn from that on its own. ") +
      QString("To have it recognise them next time, add a distinctive phrase from these documents to the ") +
      QString("\u201Cinvoice\u201D entry of the vault's doctypes.");
  // Guards the sample itself: the sentence has to stay long for the uncut case below to prove
  // anything.
  ASSERT_GT(hint.size(), 200);
  const QString triage = hint + "\n2 document(s) filed.\nReverse with: tavro rollback '/home/ada/v/.tavro/m.json'";
  const QStringList thousand = [] {
    QStringList lines;
    for (int n = 0; n < 1000; ++n) lines.append(QString("/inbox/file-%1.pdf: not filed").arg(n));
    return lines;
  }();
  // Twelve lines is as tall as a cut message gets: the thousand-line case keeps 11 and spends the
  // twelfth on "… and 989 more", since 1000 - 11 = 989.
  const QStringList twelve = thousand.first(12);
  // Limited by characters, not by lines: five of these with their breaks make 5 × 300 + 4 = 1504
  // characters, and a sixth would make 1805. Three of the eight are therefore left out. A single
  // line is cut differently, to 599 characters plus the ellipsis.
  const QStringList wide(8, QString(300, u'w'));
  const struct {
    QString message;
    QString summary;
    bool details;
  } cases[] = {
      {triage, triage, false},
      {twelve.join(u'\n'), twelve.join(u'\n'), false},
      {thousand.join(u'\n'), thousand.first(11).join(u'\n') + "\n\u2026 and 989 more", true},
      // Eight long lines outgrow the characters a box may hold.
      {wide.join(u'\n'), wide.first(5).join(u'\n') + "\n\u2026 and 3 more", true},
      {QString(700, u'x'), QString(599, u'x') + QChar(0x2026), true},
  };
  for (const auto& c : cases) {
    const AlertText text = AlertText::of(c.message);
    EXPECT_EQ(text.summary, c.summary) << c.message.left(40).toStdString();
    // The details hold the entire message, not just the part that was cut off, and are absent when
    // the summary already says it all.
    EXPECT_EQ(text.details, c.details ? std::optional(c.message) : std::nullopt);
  }
}

// --- The menu-bar label -----------------------------------------------------------

TEST_F(ModelTest, MenuBarLabelCountsGraphemesAndTrimsOnlySpaces) {
  // Without a chosen vault there is no label at all, whatever the name.
  ASSERT_TRUE(prefs_.setText("vaultPath", "/v"));
  // Three emoji joined into one visible character. It takes 8 UTF-16 units but counts as 1, so 16
  // of them fit uncut at 128 units.
  const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
  // Up to 16 graphemes are kept; longer names keep 15 plus an ellipsis, with spaces before it
  // trimmed. "Fourteen chars and more" is cut after its 15th character, a space, which then goes.
  // Em spaces go as well, but a line break in that place stays, as do a leading tab and the
  // no-break space inside a name.
  const struct {
    QString name;
    std::optional<QString> label;
  } cases[] = {
      {"Sixteen letters.", "Sixteen letters."},
      {"Seventeen letters", "Seventeen lette\u2026"},
      {"Fourteen chars and more", "Fourteen chars\u2026"},
      {"Twelve\u00A0chars\u2003\u2003\u2003 more", "Twelve\u00A0chars\u2026"},
      {family + "fifteen more chars", family + "fifteen more c\u2026"},
      {family.repeated(16), family.repeated(16)},
      {"Fourteen chars\nand more", "Fourteen chars\n\u2026"},
      {"\tTabbed name that is long", "Tabbed name th\u2026"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    model().refreshVaultIdentity();
    // Uses the default yaml, which holds a name, so that each reported name counts as authored and
    // the label depends on its text alone.
    answerIdentity(c.name);
    ASSERT_TRUE(test::waitUntil([&] { return model().vaultName() == c.name; }));
    EXPECT_EQ(model().menuBarLabel(), c.label) << c.name.toStdString();
  }
}

// Changes in turn the three things the label depends on besides the name's text: the preference,
// whether the file holds a name, and whether a vault is chosen.
TEST_F(ModelTest, MenuBarLabelFollowsThePreferenceTheVaultAndTheFile) {
  ASSERT_TRUE(prefs_.setText("vaultPath", "/v"));
  model().refreshVaultIdentity();
  answerIdentity("Home");
  ASSERT_TRUE(test::waitUntil([&] { return model().vaultName() == "Home"; }));
  QSignalSpy label(&model(), &AppModel::menuBarLabelChanged);
  const struct {
    const char* stored;
    bool shown;
  } preferences[] = {{nullptr, true}, {"false", false}, {"yes", true}, {"0", true}, {"true", true}};
  // Just the text "false" hides the name; absent, "yes", "0" and "true" all show it. The absent
  // case has to come first, because each later round leaves its value stored.
  for (const auto& p : preferences) {
    if (p.stored) {
      ASSERT_TRUE(prefs_.setText("showVaultNameInMenuBar", p.stored));
    }
    EXPECT_EQ(model().menuBarLabel().has_value(), p.shown) << (p.stored ? p.stored : "absent");
  }
  // Five settings but two changes: shown to hidden at "false", and back at "yes". The last two
  // values leave the label as it was and send no signal.
  EXPECT_EQ(label.count(), 2);

  // A name tavro reports but the file does not hold: no label.
  model().refreshVaultIdentity();
  answerIdentity("Derived", "vault_root: .\n");
  ASSERT_TRUE(test::waitUntil([&] { return model().vaultName() == "Derived"; }));
  EXPECT_FALSE(model().vaultNameIsAuthored());
  EXPECT_FALSE(model().menuBarLabel());
  model().refreshVaultIdentity();
  // An empty name in the file still counts as authored, because the key is there. The text shown
  // is the one the identity call reported, not the file's.
  answerIdentity("Empty", "name: \"\"\n");
  ASSERT_TRUE(test::waitUntil([&] { return model().vaultName() == "Empty"; }));
  EXPECT_TRUE(model().vaultNameIsAuthored());
  EXPECT_EQ(model().menuBarLabel(), "Empty");
  // No vault chosen: no label.
  model().setVaultPath("");
  EXPECT_FALSE(model().menuBarLabel());
}

// Checks that a tab request signals real changes, and that alerts with the same text stay
// distinct.
TEST_F(ModelTest, RequestedTabAndAlertAreSetAndCleared) {
  QSignalSpy tab(&model(), &AppModel::requestedTabChanged);
  model().setRequestedTab(MainTab::vaults);
  model().setRequestedTab(MainTab::vaults);
  model().setRequestedTab(std::nullopt);
  // Of three calls the repeated one sends nothing: the signals are for setting the tab and for
  // clearing it.
  EXPECT_EQ(tab.count(), 2);
  EXPECT_EQ(rawValue(MainTab::vaults), "Vaults");
  model().raiseAlert("Moved", "/v/a.pdf");
  const QUuid first = model().alert()->id;
  model().raiseAlert("Moved", "/v/a.pdf");
  // Title and message are equal, so the fresh id is all that tells the second alert from the
  // first.
  EXPECT_NE(model().alert()->id, first);
  // `lintBody` relies on this: it finds its runner through `RunningModel::current`.
  EXPECT_EQ(RunningModel::current, &model());
}

}  // namespace
}  // namespace tavro::app
