// The Lint screen over the in-process runner: the run on first show, the
// three states, the buttons against the running action, the repair and what
// is shown after it, and a vault change.
#include <QAccessible>
#include <QClipboard>
#include <QLocale>
#include <gtest/gtest.h>

#include "lint_support.hpp"
#include "ui/design/button.hpp"
#include "ui/design/labels.hpp"

namespace tavro::app::test {
namespace {

// Steps the Lint screen through its states against a fake runner whose calls stay open until the
// test answers them, so the screen can be examined in the middle of a run. With an idle model,
// show() leaves one lint call open; answerLint() answers it and waits for the model, and turns()
// lets queued events through before the next check. Clicks and vault changes then lead to further
// calls, which are counted and compared by argument. The visibility helper looks at a widget and
// its parents up to the window, so the window's own state plays no part.
bool shows(QWidget* w) { return w->isVisibleTo(w->window()); }

TEST_F(LintViewTest, FirstShowRunsLintOnceAndComingBackClosesEveryGroup) {
  LintView* view = show();
  // The lint call is already open here: the state follows the last answer, not the call under way.
  EXPECT_EQ(view->state(), LintState::notRun);
  EXPECT_TRUE(shows(view->runButton()));
  EXPECT_EQ(view->runButton()->text(), u"Run lint"_s);
  EXPECT_TRUE(view->findChild<WrapText*>() != nullptr);
  bool prompt = false;
  for (const WrapText* t : view->findChildren<WrapText*>()) {
    // The prompt is found by its text, and must be showing too, since a hidden label with the same
    // words proves nothing.
    prompt |= t->text() == u"Check the vault against its own conventions"_s && shows(const_cast<WrapText*>(t));
  }
  EXPECT_TRUE(prompt);
  EXPECT_FALSE(view->title()->subtitleView()->isVisible());
  EXPECT_FALSE(shows(view->fixButton()));
  ASSERT_EQ(fake().count("lint"), 1);
  EXPECT_EQ(fake().calls().back().arguments, QStringList{u"lint"_s});
  // The run is under way: Re-run waits, Run lint does not.
  EXPECT_FALSE(view->rerunButton()->isEnabled());
  EXPECT_TRUE(view->runButton()->isEnabled());

  answerLint(lintPayload(demoFindings()));
  EXPECT_EQ(view->state(), LintState::findings);
  EXPECT_TRUE(view->rerunButton()->isEnabled());
  clickHeader(u"wrong-folder"_s);
  EXPECT_TRUE(view->rows().isExpanded(u"wrong-folder"_s));
  // Three headers and the one finding of the open group.
  EXPECT_EQ(view->rows().rowCount(), 4);

  leaveAndComeBack();
  EXPECT_EQ(fake().count("lint"), 1);
  EXPECT_TRUE(view->rows().expanded().isEmpty());
  EXPECT_EQ(view->rows().rowCount(), 3);
  EXPECT_EQ(view->state(), LintState::findings);
}

TEST_F(LintViewTest, CleanAnswerAndTheLastRunLine) {
  LintView* view = show();
  LintPayload clean = lintPayload({});
  // lintPayload() would count 0 here. Setting 2 by hand makes an answer with no findings and a
  // repair offer, which shows that the button does not look at the findings.
  clean.fixable = 2;  // the button follows the count alone
  answerLint(clean);
  EXPECT_EQ(view->state(), LintState::clean);
  EXPECT_FALSE(view->title()->subtitleView()->isVisible());
  ASSERT_TRUE(model().lintRanAt());
  // Built from the model's own time and the current locale, so the check holds at any hour and in
  // any language.
  EXPECT_EQ(view->lastRunView()->text(),
            u"last run "_s + QLocale().toString(model().lintRanAt()->time(), QLocale::ShortFormat));
  QStringList texts;
  for (const WrapText* t : view->findChildren<WrapText*>()) texts.append(t->text());
  EXPECT_TRUE(texts.contains(u"Clean \u2014 no findings"_s));
  EXPECT_TRUE(texts.contains(u"every document matches the conventions in vault.yaml"_s));
  EXPECT_TRUE(shows(view->fixButton()));
  EXPECT_EQ(view->fixButton()->text(), u"Fix the 2 tavro can prove"_s);

  // Re-run: disabled while it runs, and the screen stays as it was.
  QTest::mouseClick(view->rerunButton(), Qt::LeftButton);
  turns(2);
  EXPECT_EQ(fake().count("lint"), 2);
  EXPECT_FALSE(view->rerunButton()->isEnabled());
  EXPECT_FALSE(view->fixButton()->isEnabled());
  EXPECT_EQ(view->state(), LintState::clean);
  answerLint(lintPayload({}));
  EXPECT_TRUE(view->rerunButton()->isEnabled());
  EXPECT_FALSE(shows(view->fixButton()));
}

// Re-run stays under the pointer while the repair offer comes and goes, and
// the repair never takes the place Re-run had.
TEST_F(LintViewTest, TheHeaderButtonsKeepTheirPlacesWhileTheAnswersChange) {
  LintView* view = show();
  // Measured in window coordinates with the size included, so a shift of any parent or a change of
  // width counts as a move.
  const auto place = [view](QWidget* w) { return QRect(w->mapTo(view->window(), QPoint()), w->size()); };
  answerLint(lintPayload({}));
  turns(2);
  ASSERT_FALSE(shows(view->fixButton()));
  const QRect rerun = place(view->rerunButton());
  // Round 0 goes from no offer to an offer and round 1 back again. The place is compared during
  // each run and after each answer.
  for (int round = 0; round < 2; ++round) {
    QTest::mouseClick(view->rerunButton(), Qt::LeftButton);
    turns(2);
    EXPECT_EQ(place(view->rerunButton()), rerun);
    answerLint(round == 0 ? lintPayload(demoFindings()) : lintPayload({}));
    turns(2);
    EXPECT_EQ(place(view->rerunButton()), rerun) << round;
    if (round == 0) {
      ASSERT_TRUE(shows(view->fixButton()));
      EXPECT_FALSE(place(view->fixButton()).intersects(rerun));
    }
  }
}

TEST_F(LintViewTest, FixRunsTheRepairThenShowsAFreshLint) {
  LintView* view = show();
  answerLint(lintPayload(demoFindings()));
  EXPECT_EQ(view->title()->subtitleView()->text(), u"3 findings across 3 rules \u00B7 1 tavro can prove"_s);
  EXPECT_EQ(headers(), (QStringList{u"name-grammar"_s, u"password-in-filename"_s, u"wrong-folder"_s}));
  ASSERT_TRUE(shows(view->fixButton()));
  EXPECT_EQ(view->fixButton()->text(), u"Fix the 1 tavro can prove"_s);

  QTest::mouseClick(view->fixButton(), Qt::LeftButton);
  const qsizetype fix = next("lintFix");
  ASSERT_GE(fix, 0);
  // The command names no findings, so what gets repaired is decided by tavro and not by the
  // screen's list.
  EXPECT_EQ(fake().call(fix).arguments, (QStringList{u"lint"_s, u"--fix"_s, u"--yes"_s}));
  EXPECT_FALSE(view->fixButton()->isEnabled());
  EXPECT_FALSE(view->rerunButton()->isEnabled());
  // This answer still carries all three old findings beside the repaired one. The count of 2
  // further down can therefore come only from the fresh lint.
  LintPayload repaired = lintPayload(demoFindings());
  repaired.fixed = {wrongFolder()};
  repaired.manifest = u"/v/manifests/20260314-140500_lint-fix.csv"_s;
  fake().answer(fix, FakeModelCLI::envelope(repaired));
  turns(2);

  // The dashboard's fresh lint is what the screen then shows, and then the
  // alert says what the repair did.
  answerIdentity(u"Demo"_s);
  fake().answer(next("find"), FakeModelCLI::counted(0));
  fake().answer(next("find"), FakeModelCLI::counted(0));
  // The misplaced report is first in demoFindings(), so dropping one entry leaves the two findings
  // without a repair, hence "0 tavro can prove".
  const QList<LintFinding> left = demoFindings().mid(1);
  answerLint(lintPayload(left));
  // Cuts off the calls before the repair, among them the lint of the first show. The expected list
  // ends in a single lint, so the screen must not add a run of its own to the dashboard's.
  const qsizetype lastFix = fake().methods().lastIndexOf(u"lintFix"_s);
  EXPECT_EQ(fake().methods().mid(lastFix), (QStringList{u"lintFix"_s, u"vaultIdentity"_s, u"find"_s, u"find"_s,
                                                        u"lint"_s}));
  EXPECT_EQ(fake().calls().back().arguments, QStringList{u"lint"_s});
  EXPECT_EQ(view->title()->subtitleView()->text(), u"2 findings across 2 rules \u00B7 0 tavro can prove"_s);
  EXPECT_EQ(headers(), (QStringList{u"name-grammar"_s, u"password-in-filename"_s}));
  EXPECT_FALSE(shows(view->fixButton()));
  turns(2);
  ASSERT_TRUE(model().alert());
  EXPECT_TRUE(model().alert()->message.startsWith(u"Repaired 1 finding."_s));
}

TEST_F(LintViewTest, AnotherVaultsFindingsAreNeverOfferedForRepair) {
  model().setVaultPath(u"/vaults/a"_s);
  LintView* view = show();
  ASSERT_EQ(fake().count("lint"), 1);
  EXPECT_EQ(fake().calls().back().vault, u"/vaults/a"_s);
  answerLint(lintPayload(demoFindings()));
  ASSERT_TRUE(shows(view->fixButton()));

  model().setVaultPath(u"/vaults/b"_s);
  // Checked before any event is processed: the old findings and their button must go within the
  // call that sets the path. Otherwise a click could repair vault b on the strength of what was
  // found in vault a.
  EXPECT_EQ(view->state(), LintState::notRun);
  EXPECT_FALSE(shows(view->fixButton()));
  EXPECT_EQ(view->rows().rowCount(), 0);
  turns(2);
  ASSERT_EQ(fake().count("lint"), 2);
  EXPECT_EQ(fake().calls().back().vault, u"/vaults/b"_s);
  answerLint(lintPayload({lintFinding(u"orphan-sidecar"_s, u"info"_s, u"B/.x.pdf.meta.yaml"_s, u"sidecar"_s)}));
  EXPECT_EQ(view->state(), LintState::findings);
  EXPECT_EQ(headers(), QStringList{u"orphan-sidecar"_s});

  // Hidden, a vault change runs nothing until the screen is shown again.
  tabs_->setCurrentWidget(other_);
  model().setVaultPath(u"/vaults/c"_s);
  turns(2);
  EXPECT_EQ(fake().count("lint"), 2);
  tabs_->setCurrentWidget(view_);
  turns(2);
  ASSERT_EQ(fake().count("lint"), 3);
  EXPECT_EQ(fake().calls().back().vault, u"/vaults/c"_s);
}

TEST_F(LintViewTest, TheRunOnShowWaitsForTheRunningActionToEnd) {
  // A vault change would refuse the run; any other action would be stopped by it.
  for (const ChangesVault changes : {ChangesVault::yes, ChangesVault::no}) {
    SCOPED_TRACE(changes == ChangesVault::yes ? "vault change" : "query");
    freshModel();
    const int lintsBefore = fake().count("lint");
    bool heldFinished = false;
    // Keeps the model busy for as long as the test likes: the action ends only when the "hold"
    // call is answered further down.
    model().perform(
        u"Analysing x.pdf\u2026"_s, std::nullopt, {},
        [this, changes, &heldFinished](const AppModel::Action& action) {
          action.await(fake().request<QString>(u"hold"_s, {u"ingest"_s},
                                                     changes == ChangesVault::yes ? CommandKind::mutation
                                                                                  : CommandKind::query),
                       [action, &heldFinished](const QString&) {
                         // Written through a reference to a local of this loop pass, which is
                         // sound because the call is answered within the same pass.
                         heldFinished = true;
                         action.finish();
                       });
        },
        changes);
    turns(2);
    ASSERT_TRUE(model().isBusy());
    LintView* view = show();
    EXPECT_EQ(view->state(), LintState::notRun);
    EXPECT_EQ(fake().count("lint"), lintsBefore);
    // An alert here would mean that the run was tried and turned down instead of being put off.
    EXPECT_FALSE(model().alert());

    fake().answer(next("hold"), QString());
    EXPECT_TRUE(waitUntil([&] { return fake().count("lint") == lintsBefore + 1; }, 5s));
    // Shows that the held action came to its own end and was not stopped by the lint run that
    // followed.
    EXPECT_TRUE(heldFinished);
    EXPECT_FALSE(model().alert());
    answerLint(lintPayload({}));
    EXPECT_EQ(view->state(), LintState::clean);
  }
}

TEST_F(LintViewTest, KeysOpenGroupsAndCopyAPath) {
  LintView* view = show();
  answerLint(lintPayload(demoFindings()));
  view->rerunButton()->setFocus();
  QTest::keyClick(view->rerunButton(), Qt::Key_Tab);
  ASSERT_TRUE(list()->hasFocus());
  EXPECT_TRUE(list()->showsFocus());
  EXPECT_EQ(list()->currentIndex().row(), 0);
  // The closed groups are rows 0 to 2 with wrong-folder last, so two steps down reach its header.
  // Space opens it, and the next step lands on row 3, its finding.
  QTest::keyClick(list(), Qt::Key_Down);
  QTest::keyClick(list(), Qt::Key_Down);
  QTest::keyClick(list(), Qt::Key_Space);
  EXPECT_TRUE(view->rows().isExpanded(u"wrong-folder"_s));
  QTest::keyClick(list(), Qt::Key_Down);
  EXPECT_EQ(list()->currentIndex().row(), 3);
  QTest::keyClick(list(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), kLabReport);
  // Back up to the header in row 2. Return closes what Space opened, so both keys are covered.
  QTest::keyClick(list(), Qt::Key_Up);
  QTest::keyClick(list(), Qt::Key_Return);
  EXPECT_FALSE(view->rows().isExpanded(u"wrong-folder"_s));
  // A click leaves no focus ring behind.
  clickHeader(u"name-grammar"_s);
  EXPECT_FALSE(list()->showsFocus());
  EXPECT_TRUE(view->rows().isExpanded(u"name-grammar"_s));
}

TEST_F(LintViewTest, AGroupsAccessibleActionOpensAndClosesIt) {
  LintView* view = show();
  answerLint(lintPayload(demoFindings()));
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list());
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->tableInterface(), nullptr);
  // Looks the cell up anew on each call, because opening or closing a group changes the rows of
  // the table.
  const auto act = [&](int row) {
    QAccessibleInterface* cell = table->tableInterface()->cellAt(row, 0);
    ASSERT_NE(cell, nullptr);
    QAccessibleActionInterface* actions = cell->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_FALSE(actions->actionNames().isEmpty());
    actions->doAction(actions->actionNames().first());
  };
  // Stays valid throughout, since opening the group adds its finding below the header, at the next
  // row.
  const int header = view->rows().headerRow(u"wrong-folder"_s);
  act(header);
  EXPECT_TRUE(view->rows().isExpanded(u"wrong-folder"_s));
  // A finding's action changes nothing.
  act(header + 1);
  EXPECT_TRUE(view->rows().isExpanded(u"wrong-folder"_s));
  act(header);
  EXPECT_FALSE(view->rows().isExpanded(u"wrong-folder"_s));
}

}  // namespace
}  // namespace tavro::app::test
