/*
 * Shows one vault's classification settings and writes each edit straight into the editor's draft.
 * Control runs in a loop: a control's signal changes the draft, the editor announces it, and
 * refresh() reads draft, doctor rows, activity and stored defaults again and pushes them into the
 * existing sections. Nothing is cached between passes except the page's report, the request
 * awaiting its sheet, two sheet flags and the last repository seen. Sheets are opened one of a
 * kind, and a new one replaces the old. The editor may be destroyed before the pane, so code that
 * uses it tests the pointer first.
 */
#include "ui/classify/classification_pane.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QUuid>
#include <QVBoxLayout>
#include <cmath>

#include "core/classify/classify_draft.hpp"
#include "core/configedit/config_editor_state.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"
#include "ui/classify/apply_defaults_sheet.hpp"
#include "ui/classify/classify_view_texts.hpp"
#include "ui/classify/confidence_track.hpp"
#include "ui/classify/engine_section.hpp"
#include "ui/classify/engine_strip.hpp"
#include "ui/classify/extraction_section.hpp"
#include "ui/classify/readiness_sheets.hpp"
#include "ui/classify/section_parts.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/settings_blocks.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

using namespace Qt::StringLiterals;
namespace texts = classify_view_texts;

using section_parts::setShown;

namespace {


// Reduces a pull to the one thing pullWatch_ compares, its repository; no pull at all gives no
// value.
std::optional<QString> repoOf(const std::optional<ModelPullPayload>& pull) {
  if (!pull) return std::nullopt;
  return pull->repo;
}

}  // namespace

// pullWatch_ starts from the pull the model already holds, so a result from before this pane
// existed is not taken for a new one. The child widgets are created without a parent and get one
// when the body adds them to a layout.
ClassificationPane::ClassificationPane(AppModel& model, ConfigEditorState& editor,
                                       std::optional<DoctorPayload> report, Recheck recheck, QWidget* parent)
    : QWidget(parent),
      model_(model),
      editor_(&editor),
      report_(std::move(report)),
      recheck_(std::move(recheck)),
      pullWatch_(repoOf(model.lastModelPull())),
      column_(new QVBoxLayout(this)),
      title_(new PaneTitle(texts::kPaneTitle.toString(), texts::kPaneSubtitle.toString())),
      applyLink_(new TavroButton(texts::kApplyDefaultsLink.toString(), TavroButton::Kind::link)),
      scope_(new RuledNote({}, 484)),
      notLoaded_(new QWidget),
      noVault_(new StateHeading({texts::kNoVault.toString(), &TavroPalette::ochre, 7, 9})),
      notLoadedText_(new WrapText({}, TavroFonts::sansFont(12), &TavroPalette::ink2)),
      controls_(new EngineControls),
      mlx_(new MlxBox),
      ollama_(new OllamaBox),
      tiers_(new TierOrderBlock),
      forced_(new ForcedEngineWarning),
      extraction_(new ExtractionBlock),
      timeouts_(new TimeoutsWell) {
  column_->setContentsMargins(0, 0, 0, 0);

  // The heading: the link sits on the title's first baseline.
  auto* header = new QWidget;
  auto* headerRow = section_parts::line(header, 10);
  applyLink_->setLinkSize(11);
  applyLink_->setTint(&TavroPalette::accent);
  // A link has no padding: its label's baseline is the button's.
  const qreal linkBaseline = oneLine(applyLink_->text(), TavroFonts::sansFont(11, QFont::Medium)).firstBaseline();
  auto* linkHolder = new QWidget;
  // Both header items are aligned to the top, so the link is lowered by the difference of the two
  // baselines, as its holder's top margin. With baselines at 21.6 and 11.2 that is 10.4, rounded
  // to 10; a link baseline below the title's would give a negative margin, hence the floor of 0.
  const int linkTop = std::max(0, int(std::lround(title_->titleView()->firstBaseline() - linkBaseline)));
  section_parts::column(linkHolder, 0, {0, linkTop, 0, 0})->addWidget(applyLink_);
  headerRow->addWidget(title_, 1, Qt::AlignTop);
  headerRow->addWidget(linkHolder, 0, Qt::AlignTop);
  column_->addWidget(header);
  column_->addWidget(scope_);

  auto* notLoadedColumn = section_parts::column(notLoaded_, 9);
  notLoadedColumn->addWidget(noVault_, 0, Qt::AlignLeft);
  notLoadedColumn->addWidget(notLoadedText_);
  column_->addWidget(notLoaded_);

  // The list order is the order on screen. The casts give the braced list a single element type,
  // which the loop needs.
  for (QWidget* section : {static_cast<QWidget*>(controls_), static_cast<QWidget*>(mlx_),
                           static_cast<QWidget*>(ollama_), static_cast<QWidget*>(tiers_),
                           static_cast<QWidget*>(forced_), static_cast<QWidget*>(extraction_),
                           static_cast<QWidget*>(timeouts_)}) {
    column_->addWidget(section);
  }
  // Takes up spare height, so the sections stay together at the top of a tall page.
  column_->addStretch(1);

  connect(applyLink_, &QAbstractButton::clicked, this, &ClassificationPane::openDefaults);

  // Every control writes the draft at once; refresh() shows it back.
  ConfidenceControl* confidence = controls_->confidence();
  // A step is relative, so it starts from the draft's present value and not from what the control
  // shows; the track below sends an absolute value instead.
  connect(confidence, &ConfidenceControl::stepped, this, [this](double change) {
    if (editor_) ClassifyDraft(*editor_).setMinConfidence(step(ClassifyDraft(*editor_).minConfidence(), change));
  });
  connect(confidence, &ConfidenceControl::trackMoved, this, [this](double value) {
    if (editor_) ClassifyDraft(*editor_).setMinConfidence(value);
  });
  // Writing no value is different from writing zero: it leaves the draft without a minimum
  // confidence of its own.
  connect(confidence, &ConfidenceControl::unsetPressed, this, [this] {
    if (editor_) ClassifyDraft(*editor_).setMinConfidence(std::nullopt);
  });
  connect(ollama_, &OllamaBox::modelEdited, this, [this](const QString& text) {
    if (editor_) ClassifyDraft(*editor_).setModel(text);
  });
  connect(ollama_, &OllamaBox::endpointEdited, this, [this](const QString& text) {
    if (editor_) ClassifyDraft(*editor_).setEndpoint(text);
  });
  connect(extraction_, &ExtractionBlock::runnerChosen, this, [this](const QString& word) {
    if (editor_) ClassifyDraft(*editor_).setOCRRunner(word);
  });
  connect(extraction_, &ExtractionBlock::ocrModelEdited, this, [this](const QString& text) {
    if (editor_) ClassifyDraft(*editor_).setOCRModel(text);
  });
  connect(extraction_, &ExtractionBlock::languagesChanged, this, [this](const QStringList& languages) {
    if (editor_) ClassifyDraft(*editor_).setVisionLanguages(languages);
  });
  connect(mlx_, &MlxBox::pullPressed, this, [this] { request(ClassifyEngine::mlx); });
  // Unlike the MLX box, which asks for MLX by name, this warning asks for whichever engine the
  // draft holds at the click, and does nothing if it holds none.
  connect(forced_, &ForcedEngineWarning::downloadPressed, this, [this] {
    if (!editor_) return;
    if (const auto engine = ClassifyDraft(*editor_).engine()) request(*engine);
  });
  connect(forced_, &ForcedEngineWarning::recheckPressed, this, &ClassificationPane::recheckNow);

  // Saving needs its own connection because refresh() also reads isDirty(), which can change while
  // the draft's values stay the same. The pull signal alone goes through pullChanged(), since it
  // may also have to open a sheet.
  connect(&editor, &ConfigEditorState::draftChanged, this, &ClassificationPane::refresh);
  connect(&editor, &ConfigEditorState::savedChanged, this, &ClassificationPane::refresh);
  connect(&editor, &ConfigEditorState::loadErrorChanged, this, &ClassificationPane::refresh);
  connect(&model, &AppModel::doctorChanged, this, &ClassificationPane::refresh);
  connect(&model, &AppModel::activityChanged, this, &ClassificationPane::refresh);
  connect(&model, &AppModel::modelPullChanged, this, &ClassificationPane::pullChanged);
  connect(&model.prefs(), &Preferences::changed, this, &ClassificationPane::refresh);

  // No signal has fired yet, so the spacing and the sections' first contents have to be set by
  // hand.
  followDensity();
  refresh();
}

ClassificationPane::~ClassificationPane() = default;

void ClassificationPane::setReport(std::optional<DoctorPayload> report) {
  report_ = std::move(report);
  refresh();
}

// Hands over both the page's report and the app model's, and runs again at each call, so a click
// is judged by the rows of that moment and not by those last drawn.
QList<DoctorCheck> ClassificationPane::checks() const {
  return classificationChecks(report_, model_.doctorReport());
}

ClassifyDefaults ClassificationPane::storedDefaults() const { return ClassifyDefaults::load(model_.prefs()); }

void ClassificationPane::refresh() {
  // False in two cases: the editor has been destroyed, or it exists but holds no draft. Everything
  // below that dereferences editor_ or its draft depends on this test.
  const bool hasDraft = editor_ && editor_->draft().has_value();
  const ClassifyDefaults stored = storedDefaults();

  QList<ClassifyDraft::PendingDefault> pendingDefaults;
  if (hasDraft) pendingDefaults = ClassifyDraft(*editor_).pendingDefaults(stored);
  // With no pending default there is nothing to confirm, so the link is off even though a draft is
  // loaded.
  applyLink_->setEnabled(hasDraft && !pendingDefaults.isEmpty());
  applyLink_->setToolTip(applyDefaultsHelp(stored, pendingDefaults));
  scope_->setText(scopeNotice(hasDraft ? std::optional<QString>(editor_->draft()->path()) : std::nullopt));

  setShown(notLoaded_, !hasDraft);
  // The MLX and Ollama boxes are left out because they depend on the engine chosen. The
  // forced-engine warning is only ever hidden by this method; with a draft, whether it shows is up
  // to its own setState().
  for (QWidget* section : {static_cast<QWidget*>(controls_), static_cast<QWidget*>(tiers_),
                           static_cast<QWidget*>(extraction_), static_cast<QWidget*>(timeouts_)}) {
    setShown(section, hasDraft);
  }
  if (!hasDraft) {
    notLoadedText_->setText(notLoadedText(editor_ ? editor_->loadError() : std::nullopt));
    setShown(mlx_, false);
    setShown(ollama_, false);
    setShown(forced_, false);
    return;
  }

  const ClassifyDraft draft(*editor_);
  // Taken once and shared, so all sections of one pass are judged by the same rows.
  const QList<DoctorCheck> rows = checks();
  const std::optional<ClassifyEngine> engine = draft.engine();
  const bool idle = !model_.activity().has_value();

  controls_->strip()->setOptions(
      engineOptions(engine, rows, [this](ClassifyEngine e) { pick(e); }, draft.namesEngine()));
  controls_->confidence()->setStored(draft.minConfidence());

  // A draft without an engine equals neither value, so both boxes are hidden. Their states are set
  // even while hidden, so a box is up to date when its engine is picked.
  setShown(mlx_, engine == ClassifyEngine::mlx);
  mlx_->setState(pinnedMlxModel(rows), weightsOffer(engineStatus(ClassifyEngine::mlx, rows)), idle);
  setShown(ollama_, engine == ClassifyEngine::ollama);
  ollama_->setState(draft.model(), draft.endpoint());

  tiers_->setState(tierOrder(rows));
  forced_->setState(forcedWarning(engine, rows), idle, !recheckDisabled(report_.has_value(), model_.doctorRunning()));

  // The verdict also depends on unsaved edits, as the doctor's rows alone cannot tell whether the
  // draft has moved on.
  extraction_->setState({draft.ocrRunner(), draft.ocrModel(), draft.visionLanguages(),
                         draft.visionLanguagesEditable(), runnerVerdict(rows, editor_->isDirty())});
  timeouts_->setState(timeoutRows(engine, rows), timeoutsMessage(engine));
}

// Checks permission again at the click, because the doctor's rows may have changed since the strip
// was drawn. A refused pick leaves the draft as it is.
void ClassificationPane::pick(ClassifyEngine engine) {
  if (!editor_) return;
  ClassifyDraft draft(*editor_);
  if (mayPick(engine, draft.engine(), checks())) draft.setEngine(engine);
}

void ClassificationPane::request(ClassifyEngine engine) {
  if (!editor_) return;
  // An earlier sheet's callbacks clear pending_, so it is closed before the new request is stored;
  // in the other order its closing could wipe the new request.
  if (preconditionSheet_) preconditionSheet_->close();
  // Each request gets a fresh id, even for the same engine, and carries the engine's status as it
  // was at the press.
  pending_ = PendingEngine{QUuid::createUuid(), engine, engineStatus(engine, checks())};
  const ClassifyDraft draft(*editor_);
  auto* sheet = new EnginePreconditionSheet(
      model_, *pending_, draft.engine(), draft.model(),
      [this] {
        pending_.reset();
        // Never the draft's classify.model: that names an Ollama model, and
        // a model given to the pull is read as an MLX repository.
        model_.pullModel(std::nullopt, u"mlx"_s);
      },
      [this] { pending_.reset(); }, this);
  // Closing deletes the sheet, and the QPointer then turns null by itself. That is why the
  // accessors return null once a sheet is gone and why a plain test suffices before close(). The
  // other two sheets work the same way.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  preconditionSheet_ = sheet;
  sheet->present();
}

// The answer comes back by a different road in each case: the page passes its new report to
// setReport(), while the app model announces its own through doctorChanged. Both end in refresh().
void ClassificationPane::recheckNow() {
  if (recheck_) {
    recheck_();
  } else {
    model_.refreshDoctor();
  }
}

// Suppose repository A was seen last. If B arrives while the tab is visible, observe() reports it
// and the sheet opens. If B arrives while the tab is hidden, this returns before observing, and
// showEvent() later takes B as seen, so no sheet appears for it.
void ClassificationPane::pullChanged() {
  refresh();
  // Off screen nothing is observed: the value found at the next show counts
  // as seen.
  if (!isVisible()) return;
  if (pullWatch_.observe(repoOf(model_.lastModelPull()))) openResult();
}

void ClassificationPane::openResult() {
  showLicence_ = true;
  if (resultSheet_) resultSheet_->close();
  const auto& payload = model_.lastModelPull();
  if (!payload) return;
  // The sheet is built from the payload held now; a later result replaces the sheet and does not
  // update it.
  auto* sheet = new ModelPullResultSheet(*payload, [this] { showLicence_ = false; }, this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  resultSheet_ = sheet;
  sheet->present();
}

void ClassificationPane::openDefaults() {
  if (!editor_ || !editor_->draft()) return;
  showDefaults_ = true;
  if (defaultsSheet_) defaultsSheet_->close();
  auto* sheet = new ApplyDefaultsSheet(
      ClassifyDraft(*editor_).pendingDefaults(storedDefaults()), [this] { showDefaults_ = false; },
      [this] {
        // The defaults may have changed while the sheet was open.
        if (editor_) {
          // The wrapper is const, yet apply() changes the editor's draft behind it. The editor is
          // tested again because it may have gone while the sheet was open.
          const ClassifyDraft draft(*editor_);
          draft.apply(draft.pendingDefaults(storedDefaults()));
        }
        showDefaults_ = false;
      },
      this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  defaultsSheet_ = sheet;
  sheet->present();
}

void ClassificationPane::showEvent(QShowEvent* event) {
  // Must happen on each showing, or a pull that finished while the tab was hidden would open its
  // sheet at the next unrelated pull signal.
  pullWatch_.rebase(repoOf(model_.lastModelPull()));
  QWidget::showEvent(event);
}

bool ClassificationPane::event(QEvent* event) {
  // Polish comes before the first showing, when the window's theme applies.
  if (event->type() == Theme::changeEvent() || event->type() == QEvent::Polish) followDensity();
  return QWidget::event(event);
}

// Sets only the gaps between the outer sections. The constructor's call may come before the
// window's theme is in force, so event() repeats it.
void ClassificationPane::followDensity() { column_->setSpacing(Theme::of(this).scale(14, 22, 30)); }

}  // namespace tavro::app
