/*
 * Edits the classification defaults without holding a copy of them: a control writes its key
 * through store(), Preferences reports the change, and refresh() reads all the defaults again and
 * pushes them into the controls. The build functions create every block once, in the order shown,
 * and refresh() then only fills, shows or hides them, so it must not run before they have. The
 * machine checks come by a second path: showing the pane asks the app model for them, its
 * doctorChanged signal redraws them, and hiding the pane cancels the request. The model is held
 * weakly and checked before each use.
 */
#include "ui/classify/defaults_pane.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/classify/classify_texts.hpp"
#include "core/classify/values.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"
#include "ui/classify/classify_view_texts.hpp"
#include "ui/classify/confidence_track.hpp"
#include "ui/classify/default_engine_rows.hpp"
#include "ui/classify/engine_box.hpp"
#include "ui/classify/language_chips.hpp"
#include "ui/classify/machine_section.hpp"
#include "ui/classify/section_parts.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/segmented_choice.hpp"
#include "ui/design/settings_blocks.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app {

namespace texts = classify_view_texts;
using Key = ClassifyDefaults::Key;

namespace {

using section_parts::column;
using section_parts::line;
using section_parts::note;
using section_parts::setShown;

constexpr int kValueWidth = 62, kConfidenceGap = 10;

WrapText* text(QStringView words, const QFont& font, Tint tint, qreal lineSpacing = 0, qreal maxWidth = 0) {
  auto* out = new WrapText(words.toString(), font, tint);
  out->setLineSpacing(lineSpacing);
  out->setMaximumTextWidth(maxWidth);
  return out;
}

// Shows `value` unless the field already holds it up to the spaces and tabs
// the store trims: that is the person's typing, with its caret.
void echo(EngineValueField* field, const QString& value) {
  // With "llama " in the field and "llama" in the store the trimmed texts match and nothing is
  // set. Writing the stored text back would remove the space the moment it is typed, so a value
  // with a space inside could not be typed straight through.
  if (trimSpacesAndTabs(field->value()) != value) field->setValue(value);
}

// The keys whose change redraws the pane; the constructor ignores Preferences::changed for others.
// A default added to the pane needs its key here too, or its control will not follow the store.
const QStringList& defaultKeys() {
  static const QStringList keys{Key::engine,    Key::model,    Key::endpoint,       Key::minConfidence,
                                Key::ocrRunner, Key::ocrModel, Key::visionLanguages};
  return keys;
}

}  // namespace

ClassificationDefaultsPane::ClassificationDefaultsPane(Preferences& preferences, AppModel& app, QWidget* parent)
    : QWidget(parent),
      preferences_(preferences),
      app_(&app),
      blocks_(column(this, 22)),
      title_(new PaneTitle(texts::kDefaultsTitle.toString(), texts::kDefaultsSubtitle.toString())),
      scope_(new DeclinedNotice),
      machine_(new MachineSection) {
  blocks_->addWidget(title_);

  // QMargins takes left, top, right, bottom, so just the right margin grows, by 13.
  scope_->contentLayout()->setContentsMargins(scope_->contentLayout()->contentsMargins() + QMargins(0, 0, 13, 0));
  scope_->addWidget(text(texts::kDefaultsScopeHeading, TavroFonts::sansFont(12, QFont::DemiBold), &TavroPalette::ochre));
  for (const QStringView words : {texts::kDefaultsScopeReach, texts::kDefaultsScopeExisting}) {
    scope_->addWidget(text(words, TavroFonts::sansFont(11), &TavroPalette::ink2, 2, kParagraphWidth));
  }
  blocks_->addWidget(scope_);

  // The calls add their blocks to the column as they run, so their order is the order on screen.
  // All four must come before the first refresh(), which uses pointers that they set.
  buildEngine();
  buildConfidence();
  buildExtraction();
  buildPreview();
  blocks_->addWidget(machine_);
  // The stretch takes up spare height, so the blocks stay together at the top.
  blocks_->addStretch(1);

  connect(&preferences_, &Preferences::changed, this, [this](const QString& key) {
    if (defaultKeys().contains(key)) refresh();
  });
  connect(&app, &AppModel::doctorChanged, this, [this] {
    // The defaults are redrawn as well because the MLX box shows a model name taken from the
    // machine checks.
    refresh();
    refreshMachine();
  });
  refresh();
  refreshMachine();
  // Replaces the spacings of 22 and 9 given at construction with those of the current density.
  followDensity();
}

ClassificationDefaultsPane::~ClassificationDefaultsPane() {
  // When the base destructor runs, this class's hideEvent() can no longer be reached, so a pane
  // destroyed while visible cancels its request here. app_ is null if the model was destroyed
  // first.
  if (app_ && isVisible()) app_->cancelMachineDoctor();
}

// Builds the engine rows and both engine boxes. The rows start without options and the boxes
// without values; refresh() supplies them and leaves at most one box shown.
void ClassificationDefaultsPane::buildEngine() {
  engineSection_ = new SettingsBlock(texts::kEngineLabel.toString(), SettingScope::appPreference(), false,
                                     texts::kDefaultsEngineNote.toString(), false);
  engineRows_ = new DefaultEngineRows;
  engineRows_->setAccessibleName(texts::kEngineLabel.toString());
  engineSection_->addWidget(engineRows_);
  blocks_->addWidget(engineSection_);

  mlxBox_ = new EngineBox(texts::kMlxTitle.toString(), texts::kMlxNote.toString());
  auto* pinned = new EngineFieldGrid;
  // Read-only, so there is no edited signal to connect: its value comes from the machine checks
  // and is not a preference.
  mlxModel_ = new EngineValueField({}, false, {}, texts::kMlxModelHelp.toString());
  pinned->addRow(texts::kModelLabel.toString(), mlxModel_);
  mlxBox_->addWidget(pinned);
  mlxBox_->addWidget(note(texts::kDefaultsMlxNote.toString(), &TavroPalette::ink3));
  blocks_->addWidget(mlxBox_);

  ollamaBox_ = new EngineBox(texts::kOllamaTitle.toString(), texts::kOllamaNote.toString());
  auto* fields = new EngineFieldGrid;
  model_ = new EngineValueField({}, true, texts::kDefaultsOllamaModelPrompt.toString(),
                                texts::kDefaultsOllamaModelHelp.toString());
  endpoint_ = new EngineValueField({}, true, texts::kEndpointPrompt.toString(), texts::kEndpointHelp.toString());
  fields->addRow(texts::kModelLabel.toString(), model_);
  fields->addRow(texts::kEndpointLabel.toString(), endpoint_);
  ollamaBox_->addWidget(fields);
  ollamaWarning_ = note(texts::kOllamaStoredWarning.toString(), &TavroPalette::ochre);
  ollamaBox_->addWidget(ollamaWarning_);
  ollamaBox_->addWidget(new LoopbackNotice);
  blocks_->addWidget(ollamaBox_);
  // edited fires for the person's typing but not for setValue(), so refresh() can fill the field
  // without causing another write. Each keystroke is stored, without the spaces and tabs at its
  // ends.
  connect(model_, &EngineValueField::edited, this,
          [this](const QString& typed) { store(Key::model, trimSpacesAndTabs(typed).toString()); });
  connect(endpoint_, &EngineValueField::edited, this,
          [this](const QString& typed) { store(Key::endpoint, trimSpacesAndTabs(typed).toString()); });
}

// The track, the two step buttons and Unset all write the same key. None of them touches the label
// or another control; those follow when refresh() runs.
void ClassificationDefaultsPane::buildConfidence() {
  confidenceSection_ = new SettingsBlock(texts::kConfidenceName.toString(), SettingScope::appPreference(), false,
                                         texts::kDefaultsConfidenceNote.toString(), true);
  auto* row = new QWidget;
  auto* layout = line(row, kConfidenceGap);
  track_ = new ConfidenceTrack;
  valueLabel_ = new WrapText({}, TavroFonts::monoFont(13, QFont::Medium), &TavroPalette::ink3);
  valueLabel_->setFixedWidth(kValueWidth);
  minus_ = new TavroButton(texts::kStepDown.toString(), TavroButton::Kind::secondary);
  plus_ = new TavroButton(texts::kStepUp.toString(), TavroButton::Kind::secondary);
  minus_->setAccessibleName(texts::kStepDownName.toString());
  plus_->setAccessibleName(texts::kStepUpName.toString());
  unset_ = new TavroButton(texts::kUnset.toString(), TavroButton::Kind::link);
  unset_->setTint(&TavroPalette::ink3);
  unset_->setLinkSize(11);
  for (QWidget* part : std::initializer_list<QWidget*>{track_, valueLabel_, minus_, plus_, unset_}) {
    layout->addWidget(part, 0, Qt::AlignVCenter);
  }
  layout->addStretch(1);
  confidenceSection_->addWidget(row);
  blocks_->addWidget(confidenceSection_);
  connect(track_, &ConfidenceTrack::changed, this,
          [this](double value) { store(Key::minConfidence, formatConfidence(value)); });
  connect(minus_, &QAbstractButton::clicked, this, [this] { step(-0.05); });
  connect(plus_, &QAbstractButton::clicked, this, [this] { step(+0.05); });
  // Empty text is the unset state: refresh() then shows the unset wording in the label and hides
  // this button.
  connect(unset_, &QAbstractButton::clicked, this, [this] { store(Key::minConfidence, QString()); });
}

void ClassificationDefaultsPane::buildExtraction() {
  extractionSection_ = new SettingsBlock(texts::kExtractionTitle.toString(), SettingScope::appPreference(), false,
                                         texts::kDefaultsExtractionNote.toString(), true);
  // The rows sit in a widget with a layout of their own, so that followDensity() can space them
  // apart from the pane's blocks.
  auto* holder = new QWidget;
  extractionRows_ = column(holder, 9);
  extractionSection_->addWidget(holder);
  blocks_->addWidget(extractionSection_);

  runner_ = section_parts::runnerChoice();
  runner_->setToolTip(texts::kDefaultsRunnerHelp.toString());
  runner_->setAccessibleDescription(texts::kDefaultsRunnerHelp.toString());
  connect(runner_, &SegmentedChoice::pressed, this,
          [this](const QVariant& value) { store(Key::ocrRunner, value.toString()); });
  extractionRows_->addWidget(extractionRow(texts::kRunnerLabel.toString(), runner_));

  ocrModel_ = new EngineValueField({}, true, texts::kOCRModelPrompt.toString(), texts::kOCRModelHelp.toString());
  ocrModel_->setAccessibleLabel(texts::kOCRModelLabel.toString());
  ocrModelRow_ = extractionRow(texts::kOCRModelLabel.toString(), ocrModel_);
  extractionRows_->addWidget(ocrModelRow_);
  // Starts blank and is given its text by refresh() when there is a reason to show.
  ocrModelNote_ = note({}, &TavroPalette::ochre);
  extractionRows_->addWidget(ocrModelNote_);
  connect(ocrModel_, &EngineValueField::edited, this,
          [this](const QString& typed) { store(Key::ocrModel, trimSpacesAndTabs(typed).toString()); });

  chips_ = new LanguageChips;
  extractionRows_->addWidget(extractionRow(texts::kLanguagesLabel.toString(), chips_));
  // The languages are kept as one text joined with commas, so the tags "de" and "en" are stored as
  // "de,en", and removing the last chip stores empty text.
  connect(chips_, &LanguageChips::changed, this,
          [this](const QStringList& tags) { store(Key::visionLanguages, tags.join(u',')); });
}

QWidget* ClassificationDefaultsPane::extractionRow(const QString& label, QWidget* control) {
  return section_parts::labelledRow(label, control);
}

// The preview text and the empty message share one place in the well. Both are always built, and
// refresh() shows exactly one of them, while the label and the closing note stay.
void ClassificationDefaultsPane::buildPreview() {
  preview_ = new WellBlock;
  preview_->addWidget(new MicroLabel(texts::kPreviewLabel.toString(), 8.5));
  previewText_ = text({}, TavroFonts::monoFont(10.5), &TavroPalette::ink, 3);
  previewText_->setSelectable(true);
  preview_->addWidget(previewText_);
  previewEmpty_ = text(texts::kPreviewEmpty, TavroFonts::sansFont(11), &TavroPalette::ink3);
  preview_->addWidget(previewEmpty_);
  preview_->addWidget(text(texts::kPreviewNote, TavroFonts::sansFont(10.5), &TavroPalette::ink3, 1.5));
  blocks_->addWidget(preview_);
}

// Loads from the preferences on each call, so callers see a write at once and there is no cached
// copy to keep in step.
ClassifyDefaults ClassificationDefaultsPane::stored() const { return ClassifyDefaults::load(preferences_); }

QList<DefaultEngineOption> ClassificationDefaultsPane::engineOptions() {
  // Each option's action captures this pane, so the options must not be used after the pane is
  // gone.
  return defaultEngineOptions(stored().engine, [this](const QString& raw) { store(Key::engine, raw); });
}

void ClassificationDefaultsPane::step(double change) {
  // Steps from the stored text, not from what the label or track shows. The text may be empty, in
  // which case steppedConfidence() decides where the step starts.
  store(Key::minConfidence, steppedConfidence(stored().minConfidence, change));
}

// The app:: prefix is needed here and in the next two methods: inside the class the plain name
// finds the member, which hides the free function of the same name.
QString ClassificationDefaultsPane::runnerChoice() const { return app::runnerChoice(stored()); }

bool ClassificationDefaultsPane::showsOCRModel() const { return app::showsOCRModel(stored()); }

std::optional<QString> ClassificationDefaultsPane::ocrModelStandingReason() const {
  return app::ocrModelStandingReason(stored());
}

EngineBox* ClassificationDefaultsPane::engineBox() const {
  // isHidden() reads the box's own flag. isVisible() would be false for both boxes while the pane
  // itself is not on screen.
  if (!mlxBox_->isHidden()) return mlxBox_;
  if (!ollamaBox_->isHidden()) return ollamaBox_;
  return nullptr;
}

void ClassificationDefaultsPane::store(const QString& key, const QString& value) {
  // A preference write is all a control does; the pane redraws from the
  // store when it says the key changed.
  (void)preferences_.setText(key, value);
}

// Redraws every control from the store. It can run while a row's click or a field's keystroke is
// still being handled, so controls are updated in place and never rebuilt here.
void ClassificationDefaultsPane::refresh() {
  const ClassifyDefaults now = stored();
  engineRows_->setOptions(engineOptions());

  // Besides the three cases handled below the answer can be no box at all, and then both are
  // hidden.
  const DefaultEngineBox box = defaultEngineBox(now);
  setShown(mlxBox_, box == DefaultEngineBox::mlx);
  setShown(ollamaBox_, box == DefaultEngineBox::ollamaChosen || box == DefaultEngineBox::ollamaStored);
  if (box == DefaultEngineBox::mlx) {
    // Without a model, or when the checks name none, the result is empty, and the field shows the
    // "not named" text with its matching help.
    const QString pinned = app_ ? machinePinnedMlxModel([this](const QString& name) {
      return app_->machineCheck(name);
    }) : QString();
    mlxModel_->setValue(pinned.isEmpty() ? texts::kMlxNotNamed.toString() : pinned);
    mlxModel_->setHelp((pinned.isEmpty() ? texts::kMlxNotNamedHelp : texts::kMlxModelHelp).toString());
  }
  // The one Ollama box serves two cases, the engine chosen and Ollama values merely stored; the
  // note differs between them and the warning belongs to the second. Its fields are filled even
  // while it is hidden, so they are right when it appears.
  const bool chosen = box == DefaultEngineBox::ollamaChosen;
  ollamaBox_->setNote((chosen ? texts::kOllamaNote : texts::kOllamaStoredNote).toString());
  setShown(ollamaWarning_, box == DefaultEngineBox::ollamaStored);
  echo(model_, now.model);
  echo(endpoint_, now.endpoint);

  // The track gets the parsed number, the label the stored text as written: "1.4" from a
  // hand-edited file still reads "1.4" beside a full track. The label's wording and the Unset
  // button depend on the text being empty, not on whether it parses, so an unreadable value can
  // still be removed.
  track_->setValue(readDecimal(now.minConfidence));
  valueLabel_->setText(now.minConfidence.isEmpty() ? classify_texts::kConfidenceUnset.toString() : now.minConfidence);
  valueLabel_->setTint(now.minConfidence.isEmpty() ? &TavroPalette::ink3 : &TavroPalette::ink);
  setShown(unset_, !now.minConfidence.isEmpty());

  runner_->setSelection(app::runnerChoice(now));
  // Hiding the row does not clear the stored model. The note below has its own condition and is
  // set separately.
  setShown(ocrModelRow_, app::showsOCRModel(now));
  echo(ocrModel_, now.ocrModel);
  const std::optional<QString> reason = app::ocrModelStandingReason(now);
  setShown(ocrModelNote_, reason.has_value());
  if (reason) ocrModelNote_->setText(*reason);
  const QStringList languages = now.visionLanguageList();
  // Chips are replaced only when the list differs, so a change to another key leaves them alone.
  if (chips_->values() != languages) chips_->setValues(languages);

  const QString preview = now.yamlPreview();
  previewText_->setText(preview);
  setShown(previewText_, !preview.isEmpty());
  setShown(previewEmpty_, preview.isEmpty());
}

void ClassificationDefaultsPane::refreshMachine() {
  // With the model gone the section keeps the last state it was given.
  if (!app_) return;
  machine_->setState(machineChecks([this](const QString& name) { return app_->machineCheck(name); }),
                     app_->machineError());
}

bool ClassificationDefaultsPane::event(QEvent* event) {
  // Polish comes before the first showing, when the window's theme applies.
  if (event->type() == Theme::changeEvent() || event->type() == QEvent::Polish) followDensity();
  return QWidget::event(event);
}

void ClassificationDefaultsPane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The pane is drawn at once; the rows fill in when the model answers.
  if (app_) app_->refreshMachineDoctor();
}

void ClassificationDefaultsPane::hideEvent(QHideEvent* event) {
  // Ends what showEvent() asked for; the next showing asks again.
  if (app_) app_->cancelMachineDoctor();
  QWidget::hideEvent(event);
}

void ClassificationDefaultsPane::followDensity() {
  // One palette serves both spacings. Polish and theme events arrive after construction, so
  // extractionRows_ is already set when event() calls this.
  const TavroPalette palette = Theme::of(this);
  blocks_->setSpacing(palette.scale(14, 22, 30));
  extractionRows_->setSpacing(palette.scale(6, 9, 14));
}

}  // namespace tavro::app
