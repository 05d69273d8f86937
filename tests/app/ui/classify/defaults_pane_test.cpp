// Settings › Classification as a person uses it: every control stores its
// preference at once and the pane follows the store; the reader checks follow
// the app model's machine doctor, asked on showing and cancelled on hiding.
#include <QAccessible>
#include <QLineEdit>
#include <QTest>

#include "app/configfile/qstring_print.hpp"
#include "app/support/contrast.hpp"
#include "app/support/shots.hpp"
#include "app/support/fake_model_cli.hpp"
#include "app/ui/classify/defaults_pane_support.hpp"
#include "ui/classify/confidence_track.hpp"
#include "ui/classify/default_engine_rows.hpp"
#include "ui/classify/engine_box.hpp"
#include "ui/classify/language_chips.hpp"
#include "ui/classify/machine_section.hpp"
#include "ui/design/button.hpp"
#include "ui/design/field.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/segmented_choice.hpp"
#include "ui/design/settings_blocks.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app::test {
namespace {

using Key = ClassifyDefaults::Key;

// Each test drives the real pane through its widgets, then reads back two things: what landed in
// the preferences file and what the widgets show. The helpers press, type and clear, and settle
// the window afterwards so that the next check sees the new layout. No doctor report arrives
// unless a test answers the fake's open call, so a test decides when each run ends. Most
// expectations name rows by position, where 0 is unset, 1 is apple and 3 is ollama. The last test
// does without the fixture and checks the engine list alone.
class DefaultsPane : public DefaultsPaneHost, public testing::Test {
 protected:
  // The base class owns the preferences, so they exist before the model that takes them and
  // outlive it. The raw pointer must be taken before the move, which leaves the local one empty.
  DefaultsPane() {
    auto cli = std::make_unique<FakeModelCLI>();
    fake_ = cli.get();
    model_ = std::make_unique<AppModel>(prefs_, std::move(cli));
  }
  // The order matters: the pane was built on the model, so the window goes first. The model then
  // cancels what is still running before it is destroyed, and the events that leaves queued run
  // while the preferences are still alive. The base destructor finds the window already gone and
  // only flushes the deferred deletes.
  ~DefaultsPane() override {
    window_.reset();
    model_->cancel();
    model_.reset();
    QCoreApplication::processEvents();
  }

  // Hides the base overload and supplies the fixture's model. A second call replaces the window
  // and with it the earlier pane, so references into that pane must not be used afterwards.
  ClassificationDefaultsPane& build(const TavroPalette& palette = lightPalette()) {
    return DefaultsPaneHost::build(*model_, palette);
  }
  // The lit engine rows' ids.
  QStringList litRows() const {
    // A list rather than one id, so a test can tell no lit row, or several, from exactly one.
    QStringList out;
    for (const auto& o : pane_->engineRows()->options()) {
      if (o.selected) out.append(o.id);
    }
    return out;
  }
  void pressRow(int index) {
    QAbstractButton* row = pane_->engineRows()->rows()[index];
    // On the padding beside the texts: the whole row takes the press.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 4, 2));
    settle();
  }
  // Selecting everything first makes the keys replace the old text. They arrive one by one, so the
  // pane stores each partial text on the way: typing "ab" passes through "a". An empty text would
  // send no key and leave the field as it was, which is why clearing has a helper of its own.
  void type(EngineValueField* field, const QString& text) {
    field->editor()->selectAll();
    QTest::keyClicks(field->editor(), text);
    settle();
  }
  void clear(EngineValueField* field) {
    field->editor()->selectAll();
    QTest::keyClick(field->editor(), Qt::Key_Backspace);
    settle();
  }
  // Answers the open machine doctor with these rows, or fails it.
  void answerMachine(const QList<DoctorCheck>& rows) {
    // A negative index means no such call is open, for example because the pane was not shown or
    // the model already has a report. A failed ASSERT here returns from the helper only; the test
    // itself goes on.
    const qsizetype call = fake_->open(u"machineDoctor"_s);
    ASSERT_GE(call, 0);
    DoctorPayload report;
    report.checks = rows;
    fake_->answer(call, FakeModelCLI::envelope(report));
    // The reply reaches the model through the event loop, so wait for it. A report the model
    // already held would end this wait at once, so the helper suits the first success of a model.
    ASSERT_TRUE(waitUntil([&] { return model_->machineReport().has_value(); }, 5s));
    settle();
  }
  void answerVault(const QList<DoctorCheck>& rows) {
    // Unlike the machine run, which showing the pane starts, the vault run has to be asked for
    // here.
    model_->refreshDoctor();
    const qsizetype call = fake_->open(u"vaultDoctor"_s);
    ASSERT_GE(call, 0);
    DoctorPayload report;
    report.checks = rows;
    fake_->answer(call, FakeModelCLI::envelope(report));
    // Waits for the run to end rather than for a report to exist, so it also works when an earlier
    // vault report is present.
    ASSERT_TRUE(waitUntil([&] { return !model_->doctorRunning(); }, 5s));
    settle();
  }
  QStringList machineNames() const {
    QStringList out;
    for (const auto& views : pane_->machineSection()->rowViews()) out.append(views.name->text());
    return out;
  }

  // Owned by the model, through the CLI moved into it. It is valid only while that model lives and
  // must be set again whenever the model is replaced.
  FakeModelCLI* fake_;
  std::unique_ptr<AppModel> model_;
};

// Fields not named here, such as the model or the impact, keep their defaults; a test that needs
// them sets them on the returned value.
DoctorCheck check(const QString& name, const QString& status = u"ok"_s, const QString& detail = u"d"_s) {
  return {.name = name, .status = status, .detail = detail};
}

TEST_F(DefaultsPane, NothingStoredShowsTheUnsetStateEverywhere) {
  auto& pane = build();
  EXPECT_EQ(litRows(), QStringList{u"unset"_s});
  EXPECT_EQ(pane.engineBox(), nullptr);
  EXPECT_EQ(pane.valueLabel()->text(), u"unset"_s);
  EXPECT_EQ(pane.valueLabel()->shownColour(), lightPalette().ink3);
  EXPECT_FALSE(shown(pane.unsetButton()));
  EXPECT_FALSE(pane.track()->value());
  // An absent runner preference is displayed as "false", the third segment, but the display must
  // not write that word to the store, as the last check of this test confirms.
  EXPECT_EQ(pane.runnerView()->selection(), u"false"_s);
  EXPECT_TRUE(pane.runnerView()->isFilled(2));
  EXPECT_FALSE(shown(pane.ocrModelRow()));
  EXPECT_FALSE(shown(pane.previewText()));
  EXPECT_TRUE(shown(pane.previewEmpty()));
  EXPECT_EQ(pane.previewEmpty()->text(), u"Nothing is set, so there is nothing to show."_s);
  // Looking stores nothing.
  EXPECT_EQ(pref(Key::engine), u"<absent>"_s);
  EXPECT_EQ(pref(Key::ocrRunner), u"<absent>"_s);
}

TEST_F(DefaultsPane, ChoosingOllamaAndTypingAModelStoresThemAndPreviewsTheLines) {
  auto& pane = build();
  pressRow(3);
  EXPECT_EQ(pref(Key::engine), u"ollama"_s);
  EXPECT_EQ(litRows(), QStringList{u"ollama"_s});
  ASSERT_EQ(pane.engineBox(), pane.ollamaBox());
  EXPECT_EQ(pane.ollamaBox()->noteView()->text(), u"the daemon's own two keys"_s);
  EXPECT_FALSE(shown(pane.ollamaStoredWarning()));
  EXPECT_EQ(pane.modelField()->editor()->placeholderText(), u"unset \u2014 tavro's own default applies"_s);
  EXPECT_EQ(pane.endpointField()->editor()->placeholderText(), u"unset \u2014 http://127.0.0.1:11434"_s);

  // With nothing else stored, another engine takes the box away.
  pressRow(1);
  EXPECT_EQ(pref(Key::engine), u"apple"_s);
  EXPECT_EQ(pane.engineBox(), nullptr);

  pressRow(3);
  pane.modelField()->editor()->setFocus();
  type(pane.modelField(), u" llama3 "_s);
  // The stored value is trimmed while the field is not: eight characters typed, six stored.
  EXPECT_EQ(pref(Key::model), u"llama3"_s);
  // The typing stays as typed, caret and all.
  EXPECT_EQ(pane.modelField()->editor()->text(), u" llama3 "_s);
  // One space, six letters and one space put the caret at 8. Writing the trimmed text back into
  // the field would move it and swallow the space before a next word.
  EXPECT_EQ(pane.modelField()->editor()->cursorPosition(), 8);
  ASSERT_TRUE(shown(pane.previewText()));
  EXPECT_FALSE(shown(pane.previewEmpty()));
  // Keys with no value are left out of the preview, so the unset endpoint gives no line.
  EXPECT_EQ(pane.previewText()->text(), u"classify:\n  engine: ollama\n  model: llama3"_s);

  // A model name of only spaces is unset.
  type(pane.modelField(), u"   "_s);
  // Unset by hand is stored as an empty text, which differs from the "<absent>" of a key never
  // written.
  EXPECT_EQ(pref(Key::model), u""_s);
}

TEST_F(DefaultsPane, AStoredOllamaValueKeepsTheBoxUnderAnotherEngineUntilCleared) {
  set(Key::engine, u"apple"_s);
  set(Key::endpoint, u"http://127.0.0.1:11434"_s);
  auto& pane = build();
  ASSERT_EQ(pane.engineBox(), pane.ollamaBox());
  EXPECT_EQ(pane.ollamaBox()->noteView()->text(), u"not the chosen engine \u2014 shown because a value is stored"_s);
  ASSERT_TRUE(shown(pane.ollamaStoredWarning()));
  EXPECT_EQ(pane.ollamaStoredWarning()->text(),
            u"These are still what a vault created here would be given. Clear them to stop writing them."_s);
  EXPECT_EQ(pane.ollamaStoredWarning()->shownColour(), lightPalette().ochre);
  EXPECT_EQ(pane.endpointField()->value(), u"http://127.0.0.1:11434"_s);

  // The endpoint is the only Ollama value stored here, so emptying it removes the last reason to
  // show the box while apple is chosen.
  clear(pane.endpointField());
  EXPECT_EQ(pref(Key::endpoint), u""_s);
  EXPECT_EQ(pane.engineBox(), nullptr);
}

TEST_F(DefaultsPane, TheMlxBoxShowsThePinnedModelOnceADoctorNamesIt) {
  set(Key::engine, u"mlx"_s);
  auto& pane = build();
  ASSERT_EQ(pane.engineBox(), pane.mlxBox());
  EXPECT_FALSE(pane.mlxModelField()->isEditable());
  EXPECT_EQ(pane.mlxModelField()->value(), u"tavro doctor has not named it"_s);
  EXPECT_TRUE(pane.mlxModelField()->toolTip().startsWith(u"doctor reports the pinned repo"_s));

  // The detached run names no model; the vault's report does.
  answerMachine({check(u"ollama"_s)});
  EXPECT_EQ(pane.mlxModelField()->value(), u"tavro doctor has not named it"_s);
  DoctorCheck mlx = check(u"classify:mlx"_s, u"warn"_s);
  mlx.model = u"mlx-community/Qwen2.5-3B-Instruct-4bit"_s;
  // The status is a warning on purpose: the model's name is taken from the check even when mlx is
  // not ready.
  answerVault({mlx});
  EXPECT_EQ(pane.mlxModelField()->value(), u"mlx-community/Qwen2.5-3B-Instruct-4bit"_s);
  EXPECT_EQ(pane.mlxModelField()->toolTip(),
            u"Fixed by tavro, which names it in its checks. No setting changes it \u2014 classify.model "
            u"names the Ollama model only."_s);
}

TEST_F(DefaultsPane, TheConfidenceControlsStoreTwoDecimals) {
  auto& pane = build();
  // The step is 0.05, the result is kept within 0.01 and 0.99, and it is written with two
  // decimals: 0.115 plus 0.05 is 0.165, stored as 0.17. An unset value or one that is no number
  // counts as 0.5, so minus gives 0.45 and plus gives 0.55.
  const struct {
    QString stored;
    TavroButton* (ClassificationDefaultsPane::*button)() const;
    QString written;
  } cases[] = {
      {u"0.115"_s, &ClassificationDefaultsPane::plusButton, u"0.17"_s},
      {u"0.99"_s, &ClassificationDefaultsPane::plusButton, u"0.99"_s},
      {u"0.01"_s, &ClassificationDefaultsPane::minusButton, u"0.01"_s},
      {u""_s, &ClassificationDefaultsPane::minusButton, u"0.45"_s},
      {u"most"_s, &ClassificationDefaultsPane::plusButton, u"0.55"_s},
  };
  for (const auto& c : cases) {
    set(Key::minConfidence, c.stored);
    settle();
    QTest::mouseClick((pane.*c.button)(), Qt::LeftButton);
    EXPECT_EQ(pref(Key::minConfidence), c.written) << c.stored.toStdString();
  }
  // A text that is no number is shown as it stands, with no value on the track.
  set(Key::minConfidence, u"most"_s);
  settle();
  EXPECT_EQ(pane.valueLabel()->text(), u"most"_s);
  // Full ink, unlike the paler ink3 of the unset state, because something is stored even though it
  // cannot be read as a number.
  EXPECT_EQ(pane.valueLabel()->shownColour(), lightPalette().ink);
  EXPECT_FALSE(pane.track()->value());

  // The track's value is written as it reports it.
  Q_EMIT pane.track()->changed(0.73);
  EXPECT_EQ(pref(Key::minConfidence), u"0.73"_s);
  EXPECT_EQ(pane.track()->value(), 0.73);
  ASSERT_TRUE(shown(pane.unsetButton()));
  QTest::mouseClick(pane.unsetButton(), Qt::LeftButton);
  // The button writes an empty text and does not remove the key.
  EXPECT_EQ(pref(Key::minConfidence), u""_s);
  settle();
  EXPECT_FALSE(shown(pane.unsetButton()));
}

TEST_F(DefaultsPane, LanguagesRunnerAndTheOCRModelRow) {
  auto& pane = build();
  TavroField* entry = pane.languageChips()->entryField();
  for (const QString& tag : {u"de"_s, u"en"_s}) {
    QTest::keyClicks(entry, tag);
    QTest::keyClick(entry, Qt::Key_Return);
  }
  // Return commits one tag, and the tags are joined by commas in the order they were entered.
  EXPECT_EQ(pref(Key::visionLanguages), u"de,en"_s);
  settle();
  ASSERT_EQ(pane.languageChips()->chips().size(), 2);
  // A click on a chip removes it. The list is fetched again after settling, so index 0 is first
  // "de" and then "en".
  pane.languageChips()->chips()[0]->click();
  settle();
  pane.languageChips()->chips()[0]->click();
  EXPECT_EQ(pref(Key::visionLanguages), u""_s);

  // A runner word none of the options has lights nothing, and shows the row.
  set(Key::ocrRunner, u"True"_s);
  settle();
  // The match is by exact word: "True" with a capital is not the option "true".
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(pane.runnerView()->isFilled(i)) << i;
  EXPECT_TRUE(shown(pane.ocrModelRow()));
  EXPECT_FALSE(shown(pane.ocrModelNote()));

  pane.runnerView()->segments()[2]->setFocus();
  QTest::mouseClick(pane.runnerView()->segments()[2], Qt::LeftButton);
  EXPECT_EQ(pref(Key::ocrRunner), u"false"_s);
  settle();
  // The row hides only when the runner is off and no OCR model is stored. Storing one below brings
  // it back, with a note, so that the value can still be seen and cleared.
  EXPECT_FALSE(shown(pane.ocrModelRow()));
  // A screen reader hears what each runner value does, not the bare word,
  // in a group named as the row; the engine's rows are the group "Engine".
  QStringList said;
  for (QWidget* segment : pane.runnerView()->segments()) {
    QAccessibleInterface* option = QAccessible::queryAccessibleInterface(segment);
    said.append(option->text(QAccessible::Name) + (option->state().checked ? u" (checked)"_s : QString()));
  }
  // auto and true read differently, and say that tavro treats them alike.
  EXPECT_EQ(said, (QStringList{u"auto: on, the same as true"_s, u"true: on, the same as auto"_s,
                               u"false: off, no scan is sent to a local model (checked)"_s}));
  for (QWidget* w : {static_cast<QWidget*>(pane.runnerView())}) {
    EXPECT_FALSE(w->toolTip().contains(u"ocr.ollama"_s)) << w->toolTip().toStdString();
    EXPECT_FALSE(w->toolTip().contains(u"written as a string"_s)) << w->toolTip().toStdString();
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(pane.runnerView())->text(QAccessible::Name), u"Ollama OCR runner"_s);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(pane.engineRows())->text(QAccessible::Name), u"Engine"_s);

  set(Key::ocrModel, u"llava"_s);
  settle();
  EXPECT_TRUE(shown(pane.ocrModelRow()));
  ASSERT_TRUE(shown(pane.ocrModelNote()));
  EXPECT_TRUE(pane.ocrModelNote()->text().startsWith(u"The runner is off, so a vault created here"_s));
  clear(pane.ocrModelField());
  EXPECT_EQ(pref(Key::ocrModel), u""_s);
  EXPECT_FALSE(shown(pane.ocrModelRow()));
  EXPECT_FALSE(shown(pane.ocrModelNote()));
}

TEST_F(DefaultsPane, AChangeMadeElsewhereShowsAtOnce) {
  auto& pane = build();
  QAbstractButton* unsetRow = pane.engineRows()->rows()[0];
  set(Key::engine, u"rules"_s);
  // No settling in between: the pane must have followed the store by the time the write returns.
  EXPECT_EQ(litRows(), QStringList{u"rules"_s});
  // The rows are the same widgets, updated in place.
  EXPECT_EQ(pane.engineRows()->rows()[0], unsetRow);
  set(Key::engine, u"auto"_s);
  // No row offers "auto", so none may be lit, not even the unset one.
  EXPECT_TRUE(litRows().isEmpty());
  EXPECT_EQ(pane.engineBox(), nullptr);
}

TEST_F(DefaultsPane, TheReaderRowsFollowTheMachineDoctor) {
  auto& pane = build();
  // Showing the window in build starts exactly one run.
  ASSERT_EQ(fake_->count(u"machineDoctor"_s), 1);
  MachineSection* machine = pane.machineSection();
  EXPECT_TRUE(machineNames().isEmpty());
  EXPECT_EQ(machine->messageView()->text(), u"asking tavro doctor\u2026"_s);

  // A vault report answers the reader rows before the detached run does.
  answerVault({check(u"ocr:office"_s), check(u"ollama"_s)});
  // The vault report also had an "ollama" check, but no Ollama row appears: before the detached
  // run answers, only the reader row is taken from it.
  EXPECT_EQ(machineNames(), QStringList{u"Word, Excel and PowerPoint files"_s});
  EXPECT_FALSE(shown(machine->messageView()));

  DoctorCheck nativa = check(u"tavro-nativa"_s, u"warn"_s, u"not found"_s);
  nativa.impact = u"Vision is skipped"_s;
  answerMachine({check(u"ollama"_s, u"fail"_s), check(u"pdftotext"_s), nativa,
                 check(u"ocr:plaintext"_s, u"maybe"_s)});
  // The rows have a fixed order, not the report's, which began with Ollama. The Office row is
  // still the one from the vault report, since the detached run did not mention it.
  EXPECT_EQ(machineNames(), (QStringList{u"Plain text files"_s, u"Word, Excel and PowerPoint files"_s,
                                         u"PDF text reader"_s, u"Scan reader"_s, u"Ollama"_s}));
  const auto rows = machine->rowViews();
  const TavroPalette palette = lightPalette();
  // In row order: the unknown status "maybe" is ochre like a warning, the two ok rows are green,
  // the warning is ochre and the failure red.
  const QColor tints[] = {palette.ochre, palette.green, palette.green, palette.ochre, palette.red};
  for (int i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].dot->look().tint.in(palette), tints[i]) << i;
    // A rule separates a row from the next, so the last row has none.
    EXPECT_EQ(machine->listView()->isRuled(rows[i].row), i + 1 < rows.size()) << i;
  }
  // In a person's words, from the rows' names, statuses and codes.
  EXPECT_EQ(rows[3].detail->text(), u"not installed: scans and photos give no text"_s);
  EXPECT_EQ(rows[3].row->toolTip(), rows[3].detail->text());
  EXPECT_EQ(rows[0].detail->text(), u"not available"_s);
}

TEST_F(DefaultsPane, AFailedRunShowsItsErrorAndLeavingCancelsSilently) {
  auto& pane = build();
  fake_->fail(fake_->open(u"machineDoctor"_s),
              TavroCLIError{.kind = TavroCLIError::Kind::commandFailed, .message = u"doctor broke"_s});
  ASSERT_TRUE(waitUntil([&] { return model_->machineError().has_value(); }, 5s));
  settle();
  EXPECT_EQ(pane.machineSection()->messageView()->text(), model_->machineError());

  // Shown again: asked again; left during the run: cancelled, the old text stays.
  window_->hide();
  window_->show();
  // A failed run leaves no report, so showing the pane again asks a second time.
  ASSERT_EQ(fake_->count(u"machineDoctor"_s), 2);
  const qsizetype second = fake_->open(u"machineDoctor"_s);
  ASSERT_GE(second, 0);
  window_->hide();
  ASSERT_TRUE(waitUntil([&] { return fake_->call(second).wasCancelled(); }, 5s));
  // Lets anything the cancelled run still delivers arrive, so the next check would catch an error
  // text replaced by the cancellation.
  QCoreApplication::processEvents();
  EXPECT_EQ(pane.machineSection()->messageView()->text(), model_->machineError());
  // Copied now, because the success below clears the model's error.
  const QString before = *model_->machineError();

  window_->show();
  ASSERT_EQ(fake_->count(u"machineDoctor"_s), 3);
  answerMachine({check(u"ollama"_s)});
  EXPECT_FALSE(model_->machineError());
  EXPECT_EQ(machineNames(), QStringList{u"Ollama"_s});
  EXPECT_FALSE(before.isEmpty());

  // After a success, showing again asks nothing.
  window_->hide();
  window_->show();
  EXPECT_EQ(fake_->count(u"machineDoctor"_s), 3);
}

TEST_F(DefaultsPane, TheDensitySpacesBlocksRowsAndRadioRows) {
  const struct {
    TavroDensity density;
    int blocks, rows, padding;
  } cases[] = {{TavroDensity::compact, 14, 6, 6}, {TavroDensity::standard, 22, 9, 9}, {TavroDensity::roomy, 30, 14, 14}};
  for (const auto& c : cases) {
    set(Key::ocrRunner, u"auto"_s);
    // The runner is set to auto before this, because the OCR model row measured below is hidden
    // while the runner is off.
    auto& pane = build(TavroPalette::light(TavroAccent::indigo, c.density));
    answerMachine({check(u"ollama"_s), check(u"tavro-nativa"_s)});
    SCOPED_TRACE(int(c.density));
    // The bottom of a QRect is y + height - 1, so one more is taken off to get the gap: a title at
    // y 20 and 30 high has its bottom at 49, and a notice at y 72 gives 72 - 49 - 1 = 22.
    EXPECT_EQ(pane.scopeNotice()->y() - pane.titleView()->geometry().bottom() - 1, c.blocks);
    EXPECT_EQ(pane.textExtractionSection()->y() - pane.confidenceSection()->geometry().bottom() - 1, c.blocks);
    const QWidget* runnerRow = pane.runnerView()->parentWidget();
    EXPECT_EQ(pane.ocrModelRow()->y() - runnerRow->geometry().bottom() - 1, c.rows);
    EXPECT_EQ(pane.engineRows()->nameView(0)->y(), c.padding);
    // Padding above and below, the name, a gap of 3 that does not change with the density, and the
    // help text.
    EXPECT_EQ(pane.engineRows()->rows()[0]->height(),
              2 * c.padding + pane.engineRows()->nameView(0)->height() + 3 + pane.engineRows()->helpView(0)->height());
    const auto rows = pane.machineSection()->rowViews();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].name->y(), c.padding);
    // Each density is a new window, with a fresh model run.
    model_->cancel();
    // A model that already has a report asks nothing when shown, so the next round's answer would
    // find no open call. The lambda also points the fixture at the new fake.
    model_ = std::make_unique<AppModel>(prefs_, [&] {
      auto cli = std::make_unique<FakeModelCLI>();
      fake_ = cli.get();
      return cli;
    }());
  }
}

TEST_F(DefaultsPane, EveryEngineHelpIsShownWholeAtAnyWidth) {
  auto& pane = build();
  // From the pane's narrowest width to wider than the list may grow.
  for (const int width : {pane.minimumSizeHint().width(), 420, kPaneWidth, 900}) {
    SCOPED_TRACE(width);
    // The layout has margins of 20 on both sides, so 40 more gives the pane exactly the width
    // under test: 420 needs a window of 460.
    window_->resize(width + 40, window_->layout()->totalHeightForWidth(width + 40));
    QCoreApplication::processEvents();
    const DefaultEngineRows* rows = pane.engineRows();
    ASSERT_FALSE(rows->options().isEmpty());
    for (int i = 0; i < rows->options().size(); ++i) {
      const WrapText* help = rows->helpView(i);
      SCOPED_TRACE(help->text().toStdString());
      EXPECT_FALSE(help->isCut());
      // Not being cut is not enough: the label must also get the height its wrapped text needs at
      // its actual width, and below, so must the row around it.
      EXPECT_GE(help->height(), help->heightForWidth(help->width()));
      EXPECT_GE(rows->rows()[i]->height(), rows->rows()[i]->heightForWidth(rows->rows()[i]->width()));
    }
  }
}

// An unselected engine's ring is all that shows the rows are one choice: it
// reaches 3:1 against its row, light and dark.
TEST_F(DefaultsPane, AnUnselectedRingStandsOutInLightAndDark) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    auto& pane = build(paletteFor(dark));
    DefaultEngineRows* rows = pane.engineRows();
    // Looks for the first row that is not selected, since a lit ring is filled and would prove
    // nothing about the outline.
    int unlit = 0;
    while (unlit < rows->options().size() && rows->options()[unlit].selected) ++unlit;
    ASSERT_LT(unlit, rows->options().size());
    const QImage image = shoot(window_.get(), dark ? u"classification-engines-dark"_s : u"classification-engines-light"_s);
    QAbstractButton* row = rows->rows()[unlit];
    // The ring's frame is in the row's coordinates and may be fractional. It is widened to whole
    // pixels and moved into the window's, because the image is of the whole window.
    const QRect ring = DefaultEngineRows::ringFrame(rows->nameView(unlit)->y())
                           .toAlignedRect()
                           .translated(row->mapTo(window_.get(), QPoint(0, 0)));
    // An unlit ring is empty, so its centre shows the row's own background.
    const QColor ground = image.pixelColor(ring.center());
    // Smoothed edge pixels blend into the background; the pixel farthest from it is the closest to
    // the ring's real colour.
    const QColor drawn = farthestFrom(image, ground, ring);
    EXPECT_GE(contrast(drawn, ground), 3.0) << hex(drawn) << " on " << hex(ground);
    window_.reset();
  }
}

TEST(DefaultEngineRowsList, APressAnywhereOnARowRunsItsChoiceOnceAndTheLitRowIsChecked) {
  int applePresses = 0, otherPresses = 0;
  QList<DefaultEngineRows::Option> options{
      {u"unset"_s, u"not set"_s, false, u"Nothing."_s, [&] { ++otherPresses; }},
      {u"apple"_s, u"apple"_s, true, u"Apple \u2014 help that runs long enough to wrap onto a second line here."_s,
       [&] { ++applePresses; }}};
  auto window = page(false, 420, [&](QVBoxLayout* column) { column->addWidget(new DefaultEngineRows(options)); });
  auto* rows = window->findChild<DefaultEngineRows*>();
  QAbstractButton* apple = rows->rows()[1];
  // Two opposite corners and a point over the help text, all sent to the row itself.
  for (const QPoint at : {QPoint(2, 2), QPoint(apple->width() - 3, apple->height() - 3),
                          rows->helpView(1)->geometry().center()}) {
    QTest::mouseClick(apple, Qt::LeftButton, {}, at);
  }
  // A press on the help text itself reaches the row too.
  QTest::mouseClick(rows->helpView(1), Qt::LeftButton, {}, QPoint(3, 3));
  // Three presses on the row and one on the help label. A press handled by both the label and the
  // row would count twice.
  EXPECT_EQ(applePresses, 4);
  EXPECT_EQ(otherPresses, 0);
  apple->setFocus();
  QTest::keyClick(apple, Qt::Key_Space);
  EXPECT_EQ(applePresses, 5);

  EXPECT_TRUE(rows->isRuled(rows->rows()[0]));
  EXPECT_FALSE(rows->isRuled(apple));
  EXPECT_EQ(rows->nameView(1)->font().weight(), QFont::DemiBold);
  EXPECT_EQ(rows->nameView(0)->font().weight(), QFont::Normal);

  // One of several: a radio group of radio buttons, the lit one checked.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(rows)->role(), QAccessible::Grouping);
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(apple);
  ASSERT_TRUE(spoken);
  EXPECT_EQ(spoken->role(), QAccessible::RadioButton);
  EXPECT_EQ(spoken->text(QAccessible::Name), u"apple"_s);
  EXPECT_TRUE(spoken->state().checkable);
  EXPECT_TRUE(spoken->state().checked);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(rows->rows()[0])->state().checked);
  ASSERT_TRUE(spoken->actionInterface());
  // The press action of a screen reader must run the same choice as the mouse and the space key,
  // which makes the sixth press.
  spoken->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(applePresses, 6);

  // The lit row has the accent wash behind it and a filled ring; the other an empty ring.
  const QImage image = window->grab().toImage();
  const TavroPalette palette = lightPalette();
  const QPoint origin = rows->mapTo(window.get(), QPoint());
  // 9 is the y of the name at standard density, the padding the density test expects.
  const QRectF ring = DefaultEngineRows::ringFrame(9);
  const QPoint appleRing = origin + apple->pos() + ring.center().toPoint();
  const QPoint unsetRing = origin + rows->rows()[0]->pos() + ring.center().toPoint();
  EXPECT_TRUE(near(image.pixelColor(appleRing), palette.accent, 12)) << hex(image.pixelColor(appleRing));
  EXPECT_TRUE(near(image.pixelColor(unsetRing), palette.surf)) << hex(image.pixelColor(unsetRing));
  // Close to the right edge at half height, clear of the texts, so that only the background is
  // sampled.
  const QPoint wash = origin + apple->pos() + QPoint(apple->width() - 6, apple->height() / 2);
  // The tint is compared after blending it over the surface, since that mix is what the grabbed
  // image holds.
  EXPECT_TRUE(near(image.pixelColor(wash), blend(palette.accentTint, palette.surf), 4))
      << hex(image.pixelColor(wash));
}

}  // namespace
}  // namespace tavro::app::test
