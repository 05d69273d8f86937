/*
 * Builds the widgets of the engine settings and keeps them showing whatever state they are handed.
 * Each constructor creates its children once and wires clicks and edits to signals; the setState()
 * methods then only change texts, tints, visibility and enabled flags, so no widget is rebuilt
 * while someone is using it. Data comes in through setState() and goes out through the signals,
 * and nothing here stores a setting. Blocks with alternative contents create all of them up front
 * and hide what does not apply.
 */
#include "ui/classify/engine_section.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

#include "core/classify/values.hpp"
#include "ui/classify/classify_view_texts.hpp"
#include "ui/classify/engine_strip.hpp"
#include "ui/classify/extraction_section.hpp"
#include "ui/classify/section_parts.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app {

namespace texts = classify_view_texts;

using section_parts::line;
using section_parts::note;
using section_parts::setShown;

namespace {

// `label` lowered by `top` so that its baseline meets the control's.
QWidget* lowered(QWidget* label, int top) {
  auto* holder = new QWidget;
  // The margin can only push the label down: a negative offset becomes 0, so a label whose
  // baseline already lies lower than the control's stays at the top of its cell.
  section_parts::column(holder, 0, {0, std::max(0, top), 0, 0})->addWidget(label);
  return holder;
}

}  // namespace

// EngineControls

WrapText* EngineControls::gridLabel(const QString& text) {
  auto* label = new WrapText(text, TavroFonts::sansFont(11.5), &TavroPalette::ink2);
  // The fixed width makes right-aligned labels end at the same x in both rows, whatever their
  // text. The label has no parent yet; the layout it is added to gives it one.
  label->setFixedWidth(kLabelWidth);
  label->setTextAlignment(Qt::AlignRight);
  return label;
}

EngineControls::EngineControls(QWidget* parent)
    : QWidget(parent), strip_(new EngineStrip), confidence_(new ConfidenceControl) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(14);
  grid->setVerticalSpacing(12);

  // The cells align on their first baselines: the strip's labels sit 1 + 5
  // below its top, the confidence value in the middle of its line.
  auto* engine = gridLabel(texts::kEngineLabel.toString());
  // The sample word is only measured, never shown. The result is the distance from the strip's top
  // to the baseline of its cell labels.
  const qreal stripBaseline = 6 + oneLine(QStringLiteral("apple"), TavroFonts::monoFont(11)).firstBaseline();
  // Margins are whole pixels, so the difference is rounded: a strip baseline of 17.4 against a
  // label baseline of 11.8 gives 5.6, a top margin of 6.
  grid->addWidget(lowered(engine, int(std::lround(stripBaseline - engine->firstBaseline()))), 0, 0, Qt::AlignTop);
  grid->addWidget(strip_, 0, 1, Qt::AlignTop | Qt::AlignLeft);

  auto* confidence = gridLabel(texts::kConfidenceLabel.toString());
  // The control works out its baseline from size hints, so it can be asked before it has been laid
  // out. The offset is taken once, here; later changes to the control's text do not move this
  // label.
  grid->addWidget(lowered(confidence, int(std::lround(confidence_->firstBaseline() - confidence->firstBaseline()))),
                  1, 0, Qt::AlignTop);
  grid->addWidget(confidence_, 1, 1, Qt::AlignTop);
  // Spare width goes to the control column, which leaves the label column at its fixed width.
  grid->setColumnStretch(1, 1);
}

// MlxBox

MlxBox::MlxBox(QWidget* parent)
    : EngineBox(texts::kMlxTitle.toString(), texts::kMlxNote.toString(), parent),
      model_(new EngineValueField({}, false, {}, texts::kMlxModelHelp.toString())),
      pullRow_(new QWidget),
      pull_(new TavroButton(texts::kPullModel.toString(), TavroButton::Kind::secondary)),
      missing_(note(texts::kWeightsMissing.toString(), &TavroPalette::ink3)),
      verified_(note(texts::kWeightsVerified.toString(), &TavroPalette::green)) {
  auto* fields = new EngineFieldGrid;
  fields->addRow(texts::kModelLabel.toString(), model_);
  addWidget(fields);
  addWidget(note(texts::kMlxPinnedNote.toString(), &TavroPalette::ink3));
  auto* row = line(pullRow_, 9);
  row->addWidget(pull_, 0, Qt::AlignVCenter);
  // The stretch of 1 gives the text the rest of the line while the button keeps its natural width.
  row->addWidget(missing_, 1, Qt::AlignVCenter);
  addWidget(pullRow_);
  addWidget(verified_);
  connect(pull_, &QAbstractButton::clicked, this, &MlxBox::pullPressed);
  // Until the first real state arrives, neither the pull row nor the verified line shows.
  setState({}, WeightsOffer::none, true);
}

// At most one of the two weights lines shows: an offer that is neither pull nor verified hides
// both. The button's enabled flag is set even while its row is hidden, so it is right when the row
// appears.
void MlxBox::setState(const QString& pinnedModel, WeightsOffer offer, bool pullEnabled) {
  model_->setValue(pinnedModel);
  setShown(pullRow_, offer == WeightsOffer::pull);
  setShown(verified_, offer == WeightsOffer::verified);
  pull_->setEnabled(pullEnabled);
}

// OllamaBox

OllamaBox::OllamaBox(QWidget* parent)
    : EngineBox(texts::kOllamaTitle.toString(), texts::kOllamaNote.toString(), parent),
      model_(new EngineValueField({}, true, texts::kOllamaModelPrompt.toString(), texts::kOllamaModelHelp.toString())),
      endpoint_(new EngineValueField({}, true, texts::kEndpointPrompt.toString(), texts::kEndpointHelp.toString())) {
  auto* fields = new EngineFieldGrid;
  fields->addRow(texts::kModelLabel.toString(), model_);
  fields->addRow(texts::kEndpointLabel.toString(), endpoint_);
  addWidget(fields);
  addWidget(new LoopbackNotice);
  // Only the reported text is trimmed; the field keeps what was typed, and setState() has to allow
  // for that difference.
  connect(model_, &EngineValueField::edited, this,
          [this](const QString& text) { Q_EMIT modelEdited(trimSpacesAndTabs(text).toString()); });
  connect(endpoint_, &EngineValueField::edited, this,
          [this](const QString& text) { Q_EMIT endpointEdited(trimSpacesAndTabs(text).toString()); });
}

// Someone typing "abc " causes "abc" to be reported and echoed back. The trimmed field text equals
// the echo, so the field is left alone; replacing it would swallow each space as it is typed and
// make "abc def" impossible to enter. An unset value counts as empty text.
void OllamaBox::setState(const std::optional<QString>& model, const std::optional<QString>& endpoint) {
  for (const auto& [field, value] : {std::pair{model_, model}, std::pair{endpoint_, endpoint}}) {
    const QString shown = value.value_or(QString());
    if (trimSpacesAndTabs(field->value()) != shown) field->setValue(shown);
  }
}

// TierOrderBlock

TierOrderBlock::TierOrderBlock(QWidget* parent)
    : SettingsBlock(texts::kTierOrderTitle.toString(), std::nullopt, false, std::nullopt, true, parent),
      chain_(new MonoBlock({}, 10.5)),
      rows_(new QWidget) {
  addWidget(chain_);
  auto* column = section_parts::column(rows_, 5);
  // Rows follow the order of allCases(), and the engine name is written only here. setState()
  // matches its rows to these by index, so the order it is given must be the same.
  for (const ClassifyEngine::Case engine : ClassifyEngine::allCases()) {
    auto* row = new QWidget;
    auto* layout = line(row, 8);
    RowViews views{new StatusDot({&TavroPalette::ink3, 5}),
                   new WrapText(ClassifyEngine(engine).rawValue(), TavroFonts::monoFont(11)),
                   new WrapText({}, TavroFonts::sansFont(11), &TavroPalette::ink2)};
    // A common width for the names makes the badges start at the same x.
    views.engine->setFixedWidth(62);
    layout->addWidget(views.dot, 0, Qt::AlignVCenter);
    layout->addWidget(views.engine, 0, Qt::AlignVCenter);
    layout->addWidget(views.badge, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    column->addWidget(row);
    rowViews_.append(views);
  }
  addWidget(rows_);
}

void TierOrderBlock::setState(const TierOrder& order) {
  setNew(order.isNew());
  setNote(order.isNew() ? std::optional<QString>(texts::kTierOrderNote.toString()) : std::nullopt);
  setShown(chain_, order.chain.has_value());
  // The chain and the rows exclude each other: a chain, even an empty one, hides the rows.
  setShown(rows_, !order.chain);
  if (order.chain) chain_->setText(*order.chain);
  // The shorter of the two lists sets the limit: surplus rows in the order are ignored, and a view
  // without a matching row keeps its last dot and badge.
  for (qsizetype i = 0; i < order.rows.size() && i < rowViews_.size(); ++i) {
    rowViews_[i].dot->setTint(roleOf(order.rows[i].tint));
    rowViews_[i].badge->setText(order.rows[i].badge);
  }
}

// ForcedEngineWarning

ForcedEngineWarning::ForcedEngineWarning(QWidget* parent)
    : DeclinedNotice(std::nullopt, parent),
      heading_(new WrapText({}, TavroFonts::sansFont(12, QFont::DemiBold), &TavroPalette::ochre)),
      explanation_(new WrapText({}, TavroFonts::sansFont(11), &TavroPalette::ink2)),
      download_(new TavroButton(texts::kDownloadButton.toString(), TavroButton::Kind::secondary)),
      recheck_(new TavroButton(texts::kRecheck.toString(), TavroButton::Kind::secondary)) {
  // Widens the right margin on top of those the base notice has set, rather than replacing them.
  contentLayout()->setContentsMargins(contentLayout()->contentsMargins() + QMargins(0, 0, 13, 0));
  explanation_->setLineSpacing(2);
  explanation_->setMaximumTextWidth(520);
  addWidget(heading_);
  addWidget(explanation_);
  auto* buttons = new QWidget;
  auto* row = line(buttons, 9, {0, 2, 0, 0});
  row->addWidget(download_);
  row->addWidget(recheck_);
  row->addStretch(1);
  addWidget(buttons);
  connect(download_, &QAbstractButton::clicked, this, &ForcedEngineWarning::downloadPressed);
  connect(recheck_, &QAbstractButton::clicked, this, &ForcedEngineWarning::recheckPressed);
  // An explicit hide keeps the warning out of sight when its parent is shown, until setState()
  // brings one.
  hide();
}

void ForcedEngineWarning::setState(const std::optional<ForcedWarning>& warning, bool downloadEnabled,
                                   bool recheckEnabled) {
  setShown(this, warning.has_value());
  // Without a warning the old texts stay in the hidden widgets; they are rewritten before the next
  // showing matters, in the same call that shows it.
  if (!warning) return;
  heading_->setText(warning->heading);
  explanation_->setText(warning->explanation);
  // Only the download depends on the warning; the re-check button is there for each one.
  setShown(download_, warning->offersDownload);
  download_->setEnabled(downloadEnabled);
  recheck_->setEnabled(recheckEnabled);
}

}  // namespace tavro::app
