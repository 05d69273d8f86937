// The Lint screen over the tree's tavro: a demo vault with a lab report in
// the wrong folder and a password in a file name, then the provable repair.
#include <algorithm>

#include <QDir>
#include <QPointer>
#include <QFile>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/support/demo_vault.hpp"
#include "core/cli/doctor_payload.hpp"
#include "core/preferences/preferences.hpp"
#include "core/preferences/recent_vaults.hpp"
#include "core/vaults/vaults_registry.hpp"
#include "core/shell/app_model.hpp"
#include "ui/design/button.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/theme.hpp"
#include "ui/vaults/lint_view.hpp"

namespace tavro::app::test {
namespace {

using namespace Qt::StringLiterals;

// Runs the binary named by TAVRO_BINARY through an AppModel and a LintView, and compares what the
// screen says with what lies on disk. One test misplaces files so that lint has three findings,
// then clicks the repair; the other plants a foreign lock file and follows its fields from a
// doctor run to the screen. Showing the window is what starts lint, and the commands finish
// through the event loop, so each stage waits for the model to be idle before it checks anything.
const QString kLabReportName = u"Lab-Report_Nina-Vesk_City-Clinic_2026.pdf"_s;

// The breaking step is called by a test and not from SetUp, because the second test needs the
// vault with its conventions intact.
class LintOnDemoVault : public DemoVaultTest {
 protected:
  // Moves the lab report and its sidecar from Medical/Nina-Vesk to
  // Legal/Jonah-Vesk, and adds an empty "notes password.txt" there.
  void breakConventions() {
    const QString from = root() + u"/Medical/Nina-Vesk/"_s;
    const QString to = root() + u"/Legal/Jonah-Vesk/"_s;
    ASSERT_TRUE(QDir().mkpath(to));
    // The sidecar is named after the document, with a dot before and .meta.yaml after. Both have
    // to move: a sidecar left behind would have no document, and the test counts on exactly three
    // findings.
    for (const QString& name : {kLabReportName, u"."_s + kLabReportName + u".meta.yaml"_s}) {
      ASSERT_TRUE(QFile::rename(from + name, to + name)) << name.toStdString();
    }
    // This one file gives two of the three findings, name-grammar and password-in-filename; the
    // misplaced report gives the third.
    ASSERT_TRUE(write(to + u"notes password.txt"_s, {}));
  }
};

// Keeps the order of the groups, so comparing the result checks the sorting as well as the rules
// present.
QStringList rulesOf(const LintRows& rows) {
  QStringList out;
  for (const RuleGroup& g : rows.groups()) out.append(g.rule);
  return out;
}

TEST_F(LintOnDemoVault, FindingsByRuleAndTheRepairTavroCanProve) {
  breakConventions();
  ScopedEnv bin("TAVRO_BIN", QByteArray(TAVRO_BINARY));
  Preferences prefs(home_.path() + u"/app.conf"_s);
  ASSERT_TRUE(prefs.setText(u"vaultPath"_s, root()));
  RecentVaults::remember(prefs, root());
  // Starts empty and does not copy the process environment, so the resolver is given this one
  // variable and nothing else.
  QProcessEnvironment env;
  env.insert(u"TAVRO_BIN"_s, TAVRO_BINARY);
  AppModel model(prefs, std::make_unique<TavroModelCLI>(BinaryResolver{env, defaultIsExecutable, std::nullopt}));
  model.start();

  // Declared after the model and so destroyed before it. The layout hands the view to this window,
  // which deletes it while the model it was built over still exists.
  QWidget window;
  Theme::apply(&window, TavroPalette::light(TavroAccent::indigo, TavroDensity::standard));
  auto* layout = new QVBoxLayout(&window);
  auto* view = new LintView(model);
  layout->addWidget(view);
  window.resize(1000, 700);
  window.show();
  // Idle is part of the condition because the screen disables its buttons while an action runs,
  // and the click further down needs an enabled one.
  ASSERT_TRUE(waitUntil([&] { return view->state() == LintState::findings && !model.isBusy(); }, 120s));
  // The vault's card on the Vaults screen counts the same findings.
  model.vaults().sync();
  // The pointer turns null if the card is deleted during the waits below, where a plain pointer
  // would dangle.
  QPointer<VaultFacts> card = model.vaults().byPath().value(root());
  ASSERT_TRUE(card);
  card->load(true);
  ASSERT_TRUE(waitUntil([&] { return card->settled() && !card->probing(); }, 120s));
  ASSERT_TRUE(card->lint());
  EXPECT_EQ(card->lint()->findings.size(), 3);

  EXPECT_EQ(view->title()->subtitleView()->text(), u"3 findings across 3 rules \u00B7 1 tavro can prove"_s);
  // A reference, so the checks after the repair read the new groups through the same name.
  const LintRows& rows = view->rows();
  ASSERT_EQ(rulesOf(rows), (QStringList{u"name-grammar"_s, u"password-in-filename"_s, u"wrong-folder"_s}));
  const QList<RuleGroup>& groups = rows.groups();
  EXPECT_EQ(groups[0].tone(), SeverityTone::red);
  EXPECT_EQ(groups[1].tone(), SeverityTone::red);
  EXPECT_EQ(groups[2].tone(), SeverityTone::ochre);
  EXPECT_EQ(fixBadge(groups[0]).text, u"report only"_s);
  EXPECT_EQ(fixBadge(groups[1]).text, u"report only"_s);
  EXPECT_EQ(fixBadge(groups[2]).text, u"auto-fixable"_s);
  EXPECT_EQ(repairText(groups[2].findings[0]), u"\u2192 Medical/Nina-Vesk/"_s + kLabReportName);
  ASSERT_TRUE(view->fixButton()->isVisible());
  EXPECT_EQ(view->fixButton()->text(), u"Fix the 1 tavro can prove"_s);

  // The click only starts the repair. An alert together with an idle model marks the end of the
  // whole chain, including the fresh lint that the new subtitle comes from.
  QTest::mouseClick(view->fixButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return model.alert() && !model.isBusy() && !model.isChangingVault(); }, 120s));
  EXPECT_EQ(model.alert()->title, u"Lint"_s);
  EXPECT_TRUE(model.alert()->message.startsWith(u"Repaired 1 finding."_s)) << model.alert()->message.toStdString();
  EXPECT_TRUE(model.alert()->message.contains(u"tavro rollback "_s)) << model.alert()->message.toStdString();
  // Both ends are checked, so a repair that copied the report and left the old file would fail.
  EXPECT_TRUE(QFile::exists(root() + u"/Medical/Nina-Vesk/"_s + kLabReportName));
  EXPECT_FALSE(QFile::exists(root() + u"/Legal/Jonah-Vesk/"_s + kLabReportName));

  EXPECT_EQ(view->title()->subtitleView()->text(), u"2 findings across 2 rules \u00B7 0 tavro can prove"_s);
  EXPECT_EQ(rulesOf(rows), (QStringList{u"name-grammar"_s, u"password-in-filename"_s}));
  EXPECT_FALSE(view->fixButton()->isVisible());
  // The card takes the new counts without a "Refresh".
  ASSERT_TRUE(waitUntil(
      [&] { return card->settled() && !card->probing() && card->lint() && card->lint()->findings.size() == 2; },
      120s));
  // Lets every start and run end before the model and the window go out of scope.
  ASSERT_TRUE(waitUntil([&] { return model.startsRunning() == 0 && model.runsInFlight() == 0; }, 120s));
}

// A filing another computer's lock notes, as a sync tool brings it: the
// tree's tavro names that computer in fields, and the app says it is that
// computer's to finish.
TEST_F(LintOnDemoVault, AnotherComputersFilingIsNamedByTavrosFields) {
  const QString staging = root() + u"/_To-Delete-After-Verification"_s;
  ASSERT_TRUE(QDir().mkpath(staging));
  // The computer's id stands in the lock's name, in its first line and in the manifest's name. The
  // manifest itself is not created; the lock alone has to yield the host and the id.
  ASSERT_TRUE(write(staging + u"/.tavro.1a2b3c4d.lock"_s,
                    "computer 1a2b3c4d laptop-b nina 4242\n" + root().toUtf8() +
                        "/manifests/20260314-140533-1a2b3c4d_ingest.csv\n"));

  // Asks the binary directly first, so wrong fields show up here and are not mistaken for a fault
  // of the screen.
  const auto doctor = cli_->doctor();
  ASSERT_TRUE(waitForFinished(doctor.run(), 120s));
  ASSERT_TRUE(doctor.result().has_value()) << doctor.result().error().description().toStdString();
  const auto row = std::ranges::find(doctor.result()->payload.checks, u"pending-batch"_s, &DoctorCheck::name);
  ASSERT_NE(row, doctor.result()->payload.checks.end());
  EXPECT_EQ(row->reason, u"elsewhere"_s);
  EXPECT_EQ(row->host, u"laptop-b"_s);
  EXPECT_EQ(row->computer, u"1a2b3c4d"_s);

  Preferences prefs(home_.path() + u"/app.conf"_s);
  ASSERT_TRUE(prefs.setText(u"vaultPath"_s, root()));
  QProcessEnvironment env;
  env.insert(u"TAVRO_BIN"_s, TAVRO_BINARY);
  AppModel model(prefs, std::make_unique<TavroModelCLI>(BinaryResolver{env, defaultIsExecutable, std::nullopt}));
  model.start();
  QWidget window;
  Theme::apply(&window, TavroPalette::light(TavroAccent::indigo, TavroDensity::standard));
  auto* layout = new QVBoxLayout(&window);
  auto* view = new LintView(model);
  layout->addWidget(view);
  window.resize(1000, 700);
  window.show();
  // A foreign filing is an entry in `interrupted` and not a finding, so the wait is on the summary
  // and not on LintState::findings.
  ASSERT_TRUE(waitUntil([&] { return model.lintSummary() && !model.isBusy(); }, 120s));
  ASSERT_EQ(model.lintSummary()->interrupted.size(), 1);
  const LintInterrupted& away = model.lintSummary()->interrupted[0];
  EXPECT_EQ(away.code, u"elsewhere"_s);
  EXPECT_EQ(away.host, u"laptop-b"_s);
  EXPECT_EQ(away.computer, u"1a2b3c4d"_s);
  EXPECT_EQ(view->interruptedView()->headingView()->text(), u"A filing is running or was interrupted on laptop-b"_s);
  EXPECT_FALSE(view->fixButton()->isVisible());
  ASSERT_TRUE(waitUntil([&] { return model.startsRunning() == 0 && model.runsInFlight() == 0; }, 120s));
}

}  // namespace
}  // namespace tavro::app::test
