// The Classification tab over a fresh vault of the tavro built in this tree,
// judged by that tavro's own doctor report; and the tab's screenshots, light
// and dark, written to $TAVRO_SHOTS.
#include <QAccessible>
#include <QTest>

#include "app/configfile/qstring_print.hpp"
#include "app/ui/classify/pane_support.hpp"
#include "core/classify/classify_draft.hpp"
#include "core/cli/tavro_cli.hpp"
#include "ui/classify/apply_defaults_sheet.hpp"
#include "ui/classify/engine_section.hpp"
#include "ui/classify/engine_strip.hpp"
#include "ui/classify/extraction_section.hpp"
#include "ui/classify/readiness_sheets.hpp"
#include "ui/design/button.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app::test {
namespace {


class PaneE2E : public PaneTest {
 protected:
  void SetUp() override {
    QProcessEnvironment env;
    env.insert("TAVRO_BIN", TAVRO_BINARY);
    cli_ = std::make_unique<TavroCLI>(BinaryResolver{env, defaultIsExecutable, std::nullopt});
    const QString root = home_.path() + u"/Fresh"_s;
    const auto init = cli_->initVault(root, u"Fresh"_s, std::nullopt, false);
    ASSERT_TRUE(waitForFinished(init.run(), 120s));
    ASSERT_TRUE(init.result().has_value()) << init.result().error().description().toStdString();
    cli_->setVault(root);
    editor_.load(*cli_);
    ASSERT_TRUE(waitUntil([&] { return editor_.draft() || editor_.loadError(); }, 120s));
    ASSERT_TRUE(editor_.draft());
    const auto doctor = cli_->doctor();
    ASSERT_TRUE(waitForFinished(doctor.run(), 120s));
    ASSERT_TRUE(doctor.result().has_value()) << doctor.result().error().description().toStdString();
    report_ = doctor.result()->payload;
  }
  void TearDown() override {
    window_.reset();
    // The editor's delayed check of the last edit runs through the tree's
    // tavro; let it end rather than leave it to the destructor.
    waitUntil([&] { return editor_.status().kind != ConfigEditorState::Status::Kind::checking; }, 60s);
  }

  PrivateHome home_;
  ScopedEnv noVault_{"TAVRO_VAULT", std::nullopt};
  std::unique_ptr<TavroCLI> cli_;
  DoctorPayload report_;
};

TEST_F(PaneE2E, AFreshVaultOffersOnlyWhatDoctorAllows) {
  ASSERT_FALSE(text().contains(u"classify:"_s)) << text().toStdString();
  for (bool dark : {false, true}) {
    build(report_, {}, 760, dark);
    shoot(window_.get(), dark ? u"classification-tab-dark"_s : u"classification-tab-light"_s);
  }
  ClassificationPane& pane = *pane_;

  // Every engine doctor refuses is greyed, saying why in words; rules is free.
  const QList<EngineStrip::Option> options = pane.controls()->strip()->options();
  ASSERT_EQ(options.size(), 4);
  for (int i = 0; i < 3; ++i) {
    const EngineStatus status = EngineStatus::fromReport(ClassifyEngine::allCases()[i], &report_);
    ASSERT_FALSE(status.isSelectable()) << i;
    ASSERT_TRUE(options[i].refusal) << i;
    EXPECT_TRUE(options[i].refusal->endsWith(status.why())) << i;
    EXPECT_NE(*options[i].refusal, status.check()->detail) << i;
  }
  EXPECT_EQ(options[3].refusal, std::nullopt);
  // The file names no engine: the one tavro applies here is the one
  // checked, and a reader hears which; never the engine that cannot run
  // here. The chain below says the rules read every document.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(options[i].selected) << i;
  EXPECT_TRUE(options[3].selected);
  EXPECT_TRUE(options[3].hint->startsWith(u"tavro's default on this computer"_s));
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(pane.controls()->strip()->cells()[0])->state().checked);
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(pane.controls()->strip()->cells()[3])->state().checked);

  // The tier order is doctor's chain plan in a person's words, not marked new.
  const DoctorCheck chain = *checkNamed(report_.checks, u"classify:chain");
  ASSERT_TRUE(chain.plan);
  EXPECT_TRUE(shown(pane.tierOrderBlock()->chainView()));
  EXPECT_EQ(pane.tierOrderBlock()->chainView()->textView()->text(),
            u"The rules read every document. Apple\u2019s on-device model runs only on a Mac."_s);
  EXPECT_FALSE(pane.tierOrderBlock()->chainView()->textView()->text().contains(u"unavailable:"_s));
  EXPECT_FALSE(shown(pane.tierOrderBlock()->newBadge()));
  EXPECT_FALSE(shown(pane.tierOrderBlock()->rowsView()));

  // A press on refused mlx changes nothing; rules is written.
  const QString before = text();
  QTest::mouseClick(pane.controls()->strip()->cells()[1], Qt::LeftButton);
  EXPECT_EQ(text(), before);
  QTest::mouseClick(pane.controls()->strip()->cells()[3], Qt::LeftButton);
  EXPECT_TRUE(text().contains(u"classify:\n  engine: rules\n"_s)) << text().toStdString();
  EXPECT_TRUE(pane.controls()->strip()->options()[3].selected);
  EXPECT_TRUE(editor_.isDirty());

  // The runner verdict says it is about the file on disk while the draft differs.
  ExtractionBlock* block = pane.extractionSection();
  ASSERT_TRUE(shown(block->verdictView()));
  EXPECT_EQ(block->verdictDot()->look().tint, Tint(&TavroPalette::ochre));
  EXPECT_EQ(block->verdictSource()->text(),
            u"tavro doctor, about the file as it is on disk \u2014 not the unsaved changes above."_s);
  EXPECT_EQ(pane.timeoutsWell()->messageView()->text(),
            u"The rules tier runs no model, so no deadline applies to it."_s);

  // Forcing apple, which this computer does not have: the warning, with only
  // the re-check, and apple's deadlines.
  ClassifyDraft(editor_).setEngine(ClassifyEngine::apple);
  settle();
  ForcedEngineWarning* warning = pane.forcedWarningView();
  ASSERT_TRUE(shown(warning));
  EXPECT_EQ(warning->headingView()->text(), u"classify.engine is apple, which is not ready on this computer"_s);
  EXPECT_TRUE(warning->explanationView()->text().startsWith(u"Not available on Linux \u2014 "_s));
  EXPECT_FALSE(shown(warning->downloadButton()));
  EXPECT_TRUE(shown(warning->recheckButton()));
  const auto rows = pane.timeoutsWell()->rowViews();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].first->text(), u"Availability probe"_s);
  EXPECT_EQ(rows[0].second->text(), u"20s"_s);
  EXPECT_EQ(rows[1].first->text(), u"One classification"_s);
  EXPECT_EQ(rows[1].second->text(), u"1.5 min"_s);
}

// The other screenshots, over fixture reports.
TEST_F(PaneTest, Screenshots) {
  DoctorPayload forced = linuxReport();
  for (DoctorCheck& row : forced.checks) {
    if (row.name == u"classify:mlx") {
      row.detail = u"the weights of mlx-community/Qwen2.5-3B-Instruct-4bit are not downloaded"_s;
      row.reason = u"weights_missing"_s;
    }
  }
  for (bool dark : {false, true}) {
    const QString mode = dark ? u"-dark"_s : u"-light"_s;
    editor_.setSaved(std::nullopt);
    editor_.setDraft(std::nullopt);
    build(linuxReport(), {}, 760, dark);
    shoot(window_.get(), u"classification-tab-no-draft"_s + mode);

    hold(u"classify:\n  engine: mlx\n  model: qwen2.5:3b\n  min_confidence: 0.8\n"_s);
    build(forced, {}, 760, dark);
    shoot(window_.get(), u"classification-tab-mlx-forced"_s + mode);

    hold(u"classify:\n  engine: ollama\n  min_confidence: 0.85\nocr:\n  ollama:\n    enabled: \"false\"\n"
         u"    model: llava\n  vision_languages:\n    - de\n    - en\n"_s);
    ClassifyDraft(editor_).setModel(u"qwen2.5:3b"_s);
    ClassificationPane& narrow = build(linuxReport(), {}, 480, dark);
    EXPECT_TRUE(narrow.controls()->confidence()->isWrapped());
    shoot(window_.get(), u"classification-tab-narrow"_s + mode);
  }
}

}  // namespace
}  // namespace tavro::app::test
