// A vault's Classification tab over fixture doctor reports: what it shows for
// the draft and the rows, what each control writes, the sheets it opens and
// the pull observer.
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "app/configfile/qstring_print.hpp"
#include "app/ui/classify/pane_support.hpp"
#include "core/classify/classify_draft.hpp"
#include "ui/classify/apply_defaults_sheet.hpp"
#include "ui/classify/confidence_track.hpp"
#include "ui/classify/engine_section.hpp"
#include "ui/classify/engine_strip.hpp"
#include "ui/classify/extraction_section.hpp"
#include "ui/classify/language_chips.hpp"
#include "ui/classify/readiness_sheets.hpp"
#include "ui/design/button.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/segmented_choice.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app::test {
namespace {

// Drives a real Classification tab through its own widgets and checks two results: what the tab
// shows, and the YAML text left in the draft. A test usually puts a document into the shared
// editor with hold(), builds the tab over a doctor report, clicks a control or emits its signal,
// then reads the draft back through text(). Calls to the fake CLI stay open until a test answers
// them, which is how the states during a pull or a doctor run are held still. Checks that depend
// on geometry need settle() first, because a resize or a newly shown widget is laid out only when
// events run.
const QString kBare = u"version: 1\nname: Fresh\n"_s;

// Changes only the classify:mlx row of linuxReport(). "ok" clears the reason; another status
// replaces helper_missing with weights_missing, the case in which the tab offers a download. The
// row's pinned model stays as linuxReport() set it.
DoctorPayload mlxReport(const QString& status) {
  DoctorPayload report = linuxReport();
  for (DoctorCheck& row : report.checks) {
    if (row.name != u"classify:mlx") continue;
    row.status = status;
    row.detail = status == u"ok" ? u"weights verified"_s : u"the weights are not downloaded"_s;
    row.reason = status == u"ok" ? std::nullopt : std::optional<QString>(u"weights_missing"_s);
  }
  return report;
}


TEST_F(PaneTest, WithoutADraftItSaysNoVault) {
  // There is no hold() before this, so the editor has neither a draft nor a load error and the tab
  // falls back to its own wording.
  ClassificationPane& pane = build(linuxReport());
  EXPECT_TRUE(shown(pane.notLoadedView()));
  EXPECT_EQ(pane.notLoadedHeading()->look().text, u"No vault"_s);
  EXPECT_EQ(pane.notLoadedTextView()->text(),
            u"tavro has not answered about a vault yet. Choose one on the Vaults pane."_s);
  EXPECT_FALSE(pane.applyDefaultsLink()->isEnabled());
  EXPECT_TRUE(pane.scopeNoticeView()->textView()->text().contains(u"kept in vault.yaml, and"_s));
  // The accessors return different pointer types, and a braced list in a range-for needs one
  // element type, hence the casts.
  for (QWidget* section : {static_cast<QWidget*>(pane.controls()), static_cast<QWidget*>(pane.tierOrderBlock()),
                           static_cast<QWidget*>(pane.extractionSection()), static_cast<QWidget*>(pane.timeoutsWell()),
                           static_cast<QWidget*>(pane.forcedWarningView())}) {
    EXPECT_FALSE(shown(section));
  }

  // No event processing or rebuild follows, so the tab has to take up the load error as soon as
  // the editor reports it.
  editor_.setLoadError(u"vault.yaml is not valid UTF-8 at byte 12"_s);
  EXPECT_EQ(pane.notLoadedTextView()->text(), u"vault.yaml is not valid UTF-8 at byte 12"_s);

  // A loaded draft replaces it, and the notice names the file.
  hold(kBare);
  settle();
  EXPECT_FALSE(shown(pane.notLoadedView()));
  EXPECT_TRUE(shown(pane.controls()));
  EXPECT_TRUE(pane.scopeNoticeView()->textView()->text().contains(u"in /home/ada/Vault/vault.yaml, and"_s));
}

TEST_F(PaneTest, MissingMlxWeightsAreOfferedFromTheBoxAndTheWarning) {
  // The engine is mlx while the model names an Ollama one, so a box or a pull that took its model
  // from the draft would show up below.
  hold(u"classify:\n  engine: mlx\n  model: qwen2.5:3b\n"_s);
  ClassificationPane& pane = build(mlxReport(u"warn"_s));
  ASSERT_TRUE(shown(pane.mlxBox()));
  EXPECT_FALSE(shown(pane.ollamaBox()));
  // The box shows the model doctor pins, never the draft's Ollama model.
  EXPECT_EQ(pane.mlxBox()->modelField()->value(), u"mlx-community/Qwen2.5-3B-Instruct-4bit"_s);
  EXPECT_TRUE(shown(pane.mlxBox()->pullButton()));
  EXPECT_EQ(pane.mlxBox()->missingView()->text(), u"the weights are the missing piece"_s);
  EXPECT_FALSE(shown(pane.mlxBox()->verifiedView()));
  ASSERT_TRUE(shown(pane.forcedWarningView()));
  EXPECT_EQ(pane.forcedWarningView()->headingView()->text(),
            u"classify.engine is mlx, which is not ready on this computer"_s);
  EXPECT_TRUE(shown(pane.forcedWarningView()->downloadButton()));
  EXPECT_TRUE(shown(pane.forcedWarningView()->recheckButton()));

  // Either offer opens the precondition sheet; its download pulls the MLX
  // weights without naming the draft's model.
  for (TavroButton* offer : {pane.mlxBox()->pullButton(), pane.forcedWarningView()->downloadButton()}) {
    QTest::mouseClick(offer, Qt::LeftButton);
    ASSERT_TRUE(pane.preconditionSheet());
    EXPECT_EQ(pane.pending()->engine, ClassifyEngine::mlx);
    EXPECT_EQ(pane.preconditionSheet()->content().title, u"mlx is not ready on this computer"_s);
    // Closing the sheet without an answer must also drop the pending engine; otherwise the second
    // offer would start from the first one's state.
    pane.preconditionSheet()->close();
    EXPECT_EQ(pane.pending(), std::nullopt);
  }
  // Scripts the answer for the next sheet, so the click below runs straight through to the
  // download and leaves nothing pending. The answer is static state, which is why the fixture's
  // destructor clears it.
  ClassifySheet::setNextAnswer(ClassifySheet::Answer::main);
  QTest::mouseClick(pane.mlxBox()->pullButton(), Qt::LeftButton);
  EXPECT_EQ(pane.pending(), std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return fake_->count(u"pullModel"_s) == 1; }, 5s));
  // The argument list ends at the engine: the draft's qwen2.5:3b must not be passed on.
  EXPECT_EQ(fake_->call(fake_->open(u"pullModel"_s)).arguments,
            (QStringList{u"model"_s, u"pull"_s, u"--engine"_s, u"mlx"_s}));
  // While the pull runs, neither offer can start another.
  settle();
  // The pullModel call has not been answered, so the model still counts the pull as running.
  EXPECT_FALSE(pane.mlxBox()->pullButton()->isEnabled());
  EXPECT_FALSE(pane.forcedWarningView()->downloadButton()->isEnabled());

  // The pull is still unanswered here, so what changes next comes from the new report alone.
  pane.setReport(mlxReport(u"ok"_s));
  settle();
  EXPECT_TRUE(shown(pane.mlxBox()->verifiedView()));
  EXPECT_EQ(pane.mlxBox()->verifiedView()->text(), u"weights downloaded and verified \u2014 nothing to pull"_s);
  EXPECT_FALSE(shown(pane.mlxBox()->pullRow()));
  EXPECT_FALSE(shown(pane.forcedWarningView()));
}

TEST_F(PaneTest, ConfidenceStepsAndUnset) {
  hold(kBare);
  ClassificationPane& pane = build(linuxReport());
  ConfidenceControl* control = pane.controls()->confidence();
  // The bare document has no classify block. "Unset" is a state of its own, with a paler colour,
  // no track value and no Unset button, and is not shown as some default number.
  EXPECT_EQ(control->valueLabel()->text(), u"unset"_s);
  EXPECT_TRUE(near(control->valueLabel()->shownColour(), paletteFor(false).ink3));
  EXPECT_EQ(control->track()->value(), std::nullopt);
  EXPECT_TRUE(control->unsetButton()->isHidden());

  // Stepping from unset counts from 0.5, so one step of 0.05 gives 0.55, and the missing classify
  // block is created along with the key.
  QTest::mouseClick(control->plusButton(), Qt::LeftButton);
  EXPECT_TRUE(text().contains(u"classify:\n  min_confidence: 0.55\n"_s)) << text().toStdString();
  EXPECT_EQ(control->valueLabel()->text(), u"0.55"_s);
  EXPECT_TRUE(near(control->valueLabel()->shownColour(), paletteFor(false).ink2));
  EXPECT_FALSE(control->unsetButton()->isHidden());
  // Two steps down: 0.55 to 0.50 to 0.45.
  QTest::mouseClick(control->minusButton(), Qt::LeftButton);
  QTest::mouseClick(control->minusButton(), Qt::LeftButton);
  EXPECT_TRUE(text().contains(u"min_confidence: 0.45\n"_s));
  // The track writes what it reports.
  Q_EMIT control->track()->changed(0.9);
  // The number is written with two decimals, so 0.9 becomes 0.90.
  EXPECT_TRUE(text().contains(u"min_confidence: 0.90\n"_s));

  // The Unset button has only just appeared, and the click aims at the centre of its label, so its
  // geometry has to be current first.
  settle();
  QTest::mouseClick(control->unsetButton(), Qt::LeftButton, {}, control->unsetButton()->labelRect().center());
  // Unset removes the key altogether and does not leave an empty value behind.
  EXPECT_FALSE(text().contains(u"min_confidence"_s)) << text().toStdString();
  EXPECT_TRUE(control->unsetButton()->isHidden());
}

TEST_F(PaneTest, UnsetWrapsOntoItsOwnLineWhenNarrow) {
  // A value that is not a number still counts as set: it is shown as written, in the colour of a
  // set value, and can be unset.
  hold(u"classify:\n  min_confidence: high\n"_s);
  ClassificationPane& pane = build(linuxReport(), {}, 480);
  ConfidenceControl* control = pane.controls()->confidence();
  EXPECT_EQ(control->valueLabel()->text(), u"high"_s);
  EXPECT_TRUE(near(control->valueLabel()->shownColour(), paletteFor(false).ink2));
  ASSERT_FALSE(control->unsetButton()->isHidden());
  EXPECT_TRUE(control->isWrapped());
  EXPECT_GT(control->unsetButton()->y(), control->plusButton()->geometry().bottom());
  EXPECT_LE(control->noteView()->width(), 460);

  // The same control has to return to one line when there is room, so wrapping is decided again on
  // each resize.
  window_->resize(900, window_->height());
  settle();
  EXPECT_FALSE(control->isWrapped());
  // Compares centres, with a pixel of tolerance, because the two buttons need not have the same
  // height.
  EXPECT_NEAR(control->unsetButton()->geometry().center().y(), control->plusButton()->geometry().center().y(), 1);
  // A value that is no number starts from 0.5.
  QTest::mouseClick(control->plusButton(), Qt::LeftButton);
  EXPECT_TRUE(text().contains(u"min_confidence: 0.55\n"_s));
}

TEST_F(PaneTest, RunnerChoiceAndTheOCRModelRow) {
  hold(kBare);
  ClassificationPane& pane = build(linuxReport());
  ExtractionBlock* block = pane.extractionSection();
  EXPECT_FALSE(block->runnerChoice()->isFilled(0));
  EXPECT_TRUE(block->runnerChoice()->isFilled(2));  // "false", though the file says nothing
  // With the runner off and no model key in the file there is nothing to edit, so the row stays
  // away.
  EXPECT_FALSE(shown(block->ocrModelRow()));
  EXPECT_TRUE(shown(block->verdictView()));
  EXPECT_EQ(block->verdictDot()->look().tint, Tint(&TavroPalette::ochre));
  EXPECT_EQ(block->verdictSource()->text(), u"tavro doctor, about this vault."_s);

  // Choosing the lit "false" still writes the key, as a string.
  QTest::mouseClick(block->runnerChoice()->segments()[2], Qt::LeftButton);
  EXPECT_TRUE(text().contains(u"ocr:\n  ollama:\n    enabled: \"false\"\n"_s)) << text().toStdString();
  // Doctor read the file on disk, and the draft has now moved away from it, so the verdict has to
  // say which of the two it judged.
  EXPECT_EQ(block->verdictSource()->text(),
            u"tavro doctor, about the file as it is on disk \u2014 not the unsaved changes above."_s);
  QTest::mouseClick(block->runnerChoice()->segments()[0], Qt::LeftButton);
  EXPECT_TRUE(block->runnerChoice()->isFilled(0));
  EXPECT_TRUE(shown(block->ocrModelRow()));

  // The runner is off again, but a model key is present. The row must stay, or the user could not
  // see or clear that key here.
  hold(u"ocr:\n  ollama:\n    enabled: \"false\"\n    model: llava\n"_s);
  EXPECT_TRUE(shown(block->ocrModelRow()));
  EXPECT_EQ(block->ocrModelField()->value(), u"llava"_s);
  EXPECT_EQ(block->ocrModelNote()->text(),
            u"The runner is off, so this vault will not use this model \u2014 but the key is in its file. Clear the "
            u"field to remove it."_s);
  EXPECT_TRUE(shown(block->ocrModelNote()));

  // A bare True matches none of the three choices, so none is lit. The model row stays open
  // because the runner is not known to be off, and for the same reason the note is absent.
  hold(u"ocr:\n  ollama:\n    enabled: True\n"_s);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(block->runnerChoice()->isFilled(i)) << i;
  EXPECT_TRUE(shown(block->ocrModelRow()));
  EXPECT_FALSE(shown(block->ocrModelNote()));

  // A language list in a shape this tab will not rewrite is left alone.
  hold(u"ocr:\n  vision_languages: [de, en]\n"_s);
  EXPECT_FALSE(shown(block->languageChips()));
  EXPECT_TRUE(shown(block->languagesRefusal()));
  // One item per line is the shape the tab does edit. The chips replace the refusal, and a change
  // adds its line at the indentation of the existing one.
  hold(u"ocr:\n  vision_languages:\n    - de\n"_s);
  EXPECT_EQ(block->languageChips()->values(), QStringList{u"de"_s});
  Q_EMIT block->languageChips()->changed({u"de"_s, u"en"_s});
  EXPECT_TRUE(text().contains(u"  vision_languages:\n    - de\n    - en\n"_s)) << text().toStdString();

  // No "ocr:ollama" row: no verdict.
  pane.setReport(DoctorPayload{});
  EXPECT_FALSE(shown(block->verdictView()));
}

TEST_F(PaneTest, TypingKeepsTheFieldAndItsCaret) {
  hold(u"classify:\n  engine: ollama\n"_s);
  ClassificationPane& pane = build(linuxReport());
  ASSERT_TRUE(shown(pane.ollamaBox()));
  QLineEdit* field = pane.ollamaBox()->modelField()->editor();
  field->setFocus();
  // Each key writes the draft, and the draft's change comes back to the field. The draft holds the
  // trimmed "llama3"; if that were put back into the field, the spaces would vanish and the caret
  // would move. The typed text has 1 + 6 + 1 = 8 characters, so the caret belongs at 8.
  QTest::keyClicks(field, u" llama3 "_s);
  EXPECT_EQ(ClassifyDraft(editor_).model(), u"llama3"_s);
  EXPECT_TRUE(text().contains(u"  model: llama3\n"_s));
  EXPECT_EQ(field->text(), u" llama3 "_s);
  EXPECT_EQ(field->cursorPosition(), 8);
  EXPECT_TRUE(field->hasFocus());
  QTest::keyClicks(pane.ollamaBox()->endpointField()->editor(), u"http://127.0.0.1:11434"_s);
  EXPECT_EQ(ClassifyDraft(editor_).endpoint(), u"http://127.0.0.1:11434"_s);
  // QLineEdit::clear() does not emit textEdited, so the field's own signal is raised by hand. An
  // empty value removes the key.
  field->clear();
  Q_EMIT pane.ollamaBox()->modelField()->edited(QString());
  EXPECT_FALSE(text().contains(u"model:"_s));

  // An edit made elsewhere shows in the field.
  ClassifyDraft(editor_).setModel(u"qwen2.5:3b"_s);
  EXPECT_EQ(field->text(), u"qwen2.5:3b"_s);
}

TEST_F(PaneTest, ApplyDefaultsTakesTheDefaultsAsTheyAreWhenApplied) {
  hold(kBare);
  ClassificationPane& pane = build(linuxReport());
  EXPECT_FALSE(pane.applyDefaultsLink()->isEnabled());
  EXPECT_TRUE(pane.applyDefaultsLink()->toolTip().startsWith(u"No defaults are set"_s));

  // The tab is already built, so the link has to follow the preferences as they change.
  ASSERT_TRUE(prefs_.setText(ClassifyDefaults::Key::engine, u"rules"_s));
  EXPECT_TRUE(pane.applyDefaultsLink()->isEnabled());
  EXPECT_EQ(pane.applyDefaultsLink()->toolTip(),
            u"Copies 1 key from Settings \u203a Classification into this vault's draft: classify.engine. Keys left "
            u"unset in Settings are left alone. It fills the draft only \u2014 the file pane marks every line it "
            u"changed, tavro doctor checks the result before a save can land, and Revert undoes all of it."_s);

  QTest::mouseClick(pane.applyDefaultsLink(), Qt::LeftButton, {}, pane.applyDefaultsLink()->labelRect().center());
  ASSERT_TRUE(pane.applyDefaultsSheet());
  EXPECT_TRUE(pane.showsDefaults());
  // One row, as only the engine has a default when the sheet opens.
  EXPECT_EQ(pane.applyDefaultsSheet()->rows().size(), 1);
  // A default changed in Settings while the sheet is open still lands.
  ASSERT_TRUE(prefs_.setText(ClassifyDefaults::Key::minConfidence, u"0.7"_s));
  // Applying reads the preferences at the click and not the rows drawn earlier: the sheet listed
  // one key, yet two are written.
  QTest::mouseClick(pane.applyDefaultsSheet()->applyButton(), Qt::LeftButton);
  EXPECT_FALSE(pane.showsDefaults());
  EXPECT_TRUE(text().contains(u"classify:\n  engine: rules\n  min_confidence: 0.70\n"_s)) << text().toStdString();
  // The draft now equals both defaults. The link is off again, but for another reason than at the
  // start, and the tooltip tells the two apart.
  EXPECT_FALSE(pane.applyDefaultsLink()->isEnabled());
  EXPECT_TRUE(pane.applyDefaultsLink()->toolTip().startsWith(u"Every one of these already matches"_s));
}

TEST_F(PaneTest, RecheckRunsThePagesFactsElseTheAppDoctor) {
  hold(u"classify:\n  engine: apple\n"_s);
  int rechecks = 0;
  ClassificationPane& given = build(linuxReport(), [&] { ++rechecks; });
  TavroButton* button = given.forcedWarningView()->recheckButton();
  ASSERT_TRUE(shown(given.forcedWarningView()));
  // The forced engine is apple, for which there are no weights to fetch, so checking again is the
  // only offer.
  EXPECT_FALSE(shown(given.forcedWarningView()->downloadButton()));
  // Leaves an app doctor run open. A tab that was given its own report and callback must not be
  // held up by it.
  model_->refreshDoctor();
  ASSERT_TRUE(model_->doctorRunning());
  EXPECT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(rechecks, 1);
  // Still the one run started above: the click went to the callback and not to the app model.
  EXPECT_EQ(fake_->count(u"vaultDoctor"_s), 1);

  // With no report of its own the tab follows the app model's doctor.
  fake_->answer(fake_->open(u"vaultDoctor"_s), FakeModelCLI::envelope(linuxReport()));
  ASSERT_TRUE(waitUntil([&] { return !model_->doctorRunning(); }, 5s));
  // build() replaces the window and so deletes the first tab with its children. The earlier
  // reference and button are dead from here, which is why the button is fetched again.
  ClassificationPane& own = build(std::nullopt);
  button = own.forcedWarningView()->recheckButton();
  ASSERT_TRUE(shown(own.forcedWarningView()));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(fake_->count(u"vaultDoctor"_s), 2);
  // This run is left unanswered, and a tab that follows the app model may not start another
  // meanwhile.
  EXPECT_FALSE(button->isEnabled());
}

TEST_F(PaneTest, ThePullResultOpensOncePerNewRepository) {
  hold(kBare);
  pull(u"A"_s);
  ClassificationPane& pane = build(linuxReport());
  EXPECT_FALSE(pane.pullResultSheet());  // present before the tab was shown

  // The same repository again is no news, although a whole new pull has finished.
  pull(u"A"_s);
  EXPECT_FALSE(pane.pullResultSheet());
  pull(u"B"_s);
  ASSERT_TRUE(pane.pullResultSheet());
  EXPECT_TRUE(pane.showsLicence());
  EXPECT_EQ(pane.pullResultSheet()->content().title, u"The weights are ready"_s);
  QTest::mouseClick(pane.pullResultSheet()->doneButton(), Qt::LeftButton);
  EXPECT_FALSE(pane.showsLicence());

  // Off screen nothing is observed, and what is there when it shows again
  // counts as seen.
  window_->hide();
  pull(u"C"_s);
  window_->show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(pane.showsLicence());
  // A was pulled before, yet the sheet opens: the tab compares with the last repository it saw,
  // here C, and keeps no list of earlier ones.
  pull(u"A"_s);
  EXPECT_TRUE(pane.showsLicence());
}

TEST_F(PaneTest, DensitySpacesTheSectionsAndTheExtractionRows) {
  hold(kBare);
  ClassificationPane& pane = build(linuxReport());
  // The runner's row sits in the block's column of rows.
  QLayout* rows = pane.extractionSection()->runnerChoice()->parentWidget()->parentWidget()->layout();
  // The spacings under the density that page() gives the window; the loop below moves to the other
  // two.
  EXPECT_EQ(pane.layout()->spacing(), 22);
  EXPECT_EQ(rows->spacing(), 9);
  for (const auto& [density, sections, between] :
       {std::tuple{TavroDensity::roomy, 30, 14}, std::tuple{TavroDensity::compact, 14, 6}}) {
    // The theme goes on the window, and the tab inside must take the new density at once, with no
    // event processing in between.
    Theme::apply(window_.get(), TavroPalette::light(TavroAccent::indigo, density));
    EXPECT_EQ(pane.layout()->spacing(), sections);
    EXPECT_EQ(rows->spacing(), between);
  }

  // The vault page makes its pane first and then puts it in a window that
  // already has its density.
  auto roomy = std::make_unique<QWidget>();
  // The density is set before the tab joins the window, so no later density change reaches the
  // tab. It has to pick the value up when it is placed or shown; otherwise it would keep the
  // spacing it was built with.
  Theme::apply(roomy.get(), TavroPalette::light(TavroAccent::indigo, TavroDensity::roomy));
  auto* late = new ClassificationPane(*model_, editor_, linuxReport(), {});
  (new QVBoxLayout(roomy.get()))->addWidget(late);
  roomy->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(late->layout()->spacing(), 30);
  EXPECT_EQ(late->extractionSection()->runnerChoice()->parentWidget()->parentWidget()->layout()->spacing(), 14);
}

}  // namespace
}  // namespace tavro::app::test
