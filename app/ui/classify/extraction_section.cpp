/*
 * Shows the confidence setting, the text extraction settings and the list of timeouts, and reports
 * what the person does with them. Signals carry each change out, and setStored() or setState()
 * brings the accepted state back in, so the widgets never decide what is stored. ConfidenceControl
 * positions its children by hand: place() serves both measuring and moving, which keeps its size
 * hints in step with the real arrangement. The other blocks use layouts and hide the parts that do
 * not apply.
 */
#include "ui/classify/extraction_section.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "core/classify/classify_texts.hpp"
#include "core/classify/values.hpp"
#include "ui/classify/classify_view_texts.hpp"
#include "ui/classify/confidence_track.hpp"
#include "ui/classify/engine_box.hpp"
#include "ui/classify/language_chips.hpp"
#include "ui/classify/section_parts.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/segmented_choice.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app {

namespace texts = classify_view_texts;

using section_parts::column;
using section_parts::line;
using section_parts::setShown;

// Returns a pointer to a palette member, not a colour, so the colour can be looked up in whichever
// palette is current. ink3 is also the fallback for a value outside the enumeration; leaving out a
// default case lets the compiler point out a newly added tint.
Tint::Role roleOf(ReadinessTint tint) {
  switch (tint) {
    case ReadinessTint::green: return &TavroPalette::green;
    case ReadinessTint::ochre: return &TavroPalette::ochre;
    case ReadinessTint::red: return &TavroPalette::red;
    case ReadinessTint::ink3: break;
  }
  return &TavroPalette::ink3;
}

// ConfidenceControl

ConfidenceControl::ConfidenceControl(QWidget* parent)
    : QWidget(parent),
      track_(new ConfidenceTrack({}, this)),
      label_(new WrapText({}, TavroFonts::monoFont(11), &TavroPalette::ink3, this)),
      minus_(new TavroButton(texts::kStepDown.toString(), TavroButton::Kind::secondary, this)),
      plus_(new TavroButton(texts::kStepUp.toString(), TavroButton::Kind::secondary, this)),
      unset_(new TavroButton(texts::kUnset.toString(), TavroButton::Kind::link, this)),
      note_(section_parts::note(texts::kConfidenceNote.toString(), &TavroPalette::ink3)) {
  // The helper makes the note without a parent and no layout here would adopt it, so without this
  // line it would not be part of the control.
  note_->setParent(this);
  minus_->setAccessibleName(texts::kStepDownName.toString());
  plus_->setAccessibleName(texts::kStepUpName.toString());
  unset_->setTint(&TavroPalette::ink3);
  unset_->setLinkSize(11);
  unset_->setToolTip(texts::kUnsetHelp.toString());
  unset_->setAccessibleDescription(texts::kUnsetHelp.toString());
  unset_->hide();
  // The signal carries a signed difference, not a new value; whoever receives it works out and
  // hands back the result through setStored().
  connect(minus_, &QAbstractButton::clicked, this, [this] { Q_EMIT stepped(-0.05); });
  connect(plus_, &QAbstractButton::clicked, this, [this] { Q_EMIT stepped(+0.05); });
  connect(unset_, &QAbstractButton::clicked, this, &ConfidenceControl::unsetPressed);
  connect(track_, &ConfidenceTrack::changed, this, &ConfidenceControl::trackMoved);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Starts as unset. It comes last because it measures and places every child.
  setStored(std::nullopt);
}

void ConfidenceControl::setStored(const std::optional<QString>& stored) {
  track_->setValue(storedConfidence(stored));
  label_->setText(confidenceLabel(stored));
  label_->setTint(stored ? &TavroPalette::ink2 : &TavroPalette::ink3);
  // Sets the explicit flag that isHidden() reads, so the measuring code gets the right answer even
  // while the control itself is not on screen.
  unset_->setVisible(stored.has_value());
  updateGeometry();
  // Placed at once, since a new label or link can need a different arrangement at an unchanged
  // width, when no resize event would come. The text and the link's visibility must be set before
  // this.
  place(width(), true);
}

// Uses the same limit as place(): if the full line needs 400, a width of 400 keeps the link on it
// and 399 wraps it.
bool ConfidenceControl::isWrapped() const { return !unset_->isHidden() && width() < lineWidth(true); }

qreal ConfidenceControl::firstBaseline() const {
  // Repeats the whole-number centring of place(), so the result matches where the label really
  // sits: a line of 24 and a label 15 high give (24 - 15) / 2 = 4, and a label baseline of 11
  // makes 15.
  return (lineHeight() - label_->sizeHint().height()) / 2 + label_->firstBaseline();
}

int ConfidenceControl::lineWidth(bool withUnset) const {
  // The label has a minimum width, so the step buttons stay put while short values change; only a
  // wider text pushes them along. place() must use the same figure.
  const int label = std::max(kLabelWidth, label_->sizeHint().width());
  int w = ConfidenceTrack::kWidth + kSpacing + label + kSpacing + minus_->sizeHint().width() + kSpacing +
          plus_->sizeHint().width();
  if (withUnset) w += kSpacing + unset_->sizeHint().width();
  return w;
}

int ConfidenceControl::lineHeight() const {
  // The unset link is left out: on the line it is centred within this height, and wrapped it has a
  // line of its own.
  return std::max({ConfidenceTrack::kHeight, label_->sizeHint().height(), minus_->sizeHint().height(),
                   plus_->sizeHint().height()});
}

// Works out the arrangement for `width` and returns the total height, moving the children only
// when `apply` is set. The total is the line height, kWrapSpacing and the note's height; a wrapped
// link adds kWrapSpacing and its own height. It can be const because it moves the children and
// changes no member of the control.
int ConfidenceControl::place(int width, bool apply) const {
  const int h = lineHeight();
  const auto centred = [&](QWidget* w, int x, int y, int lineH, int wide) {
    const int high = w->sizeHint().height();
    if (apply) w->setGeometry(x, y + (lineH - high) / 2, wide, high);
  };
  int x = 0;
  centred(track_, x, 0, h, ConfidenceTrack::kWidth);
  x += ConfidenceTrack::kWidth + kSpacing;
  const int label = std::max(kLabelWidth, label_->sizeHint().width());
  centred(label_, x, 0, h, label);
  x += label + kSpacing;
  centred(minus_, x, 0, h, minus_->sizeHint().width());
  x += minus_->sizeHint().width() + kSpacing;
  centred(plus_, x, 0, h, plus_->sizeHint().width());
  x += plus_->sizeHint().width();
  int y = h;
  if (!unset_->isHidden()) {
    if (width >= lineWidth(true)) {
      centred(unset_, x + kSpacing, 0, h, unset_->sizeHint().width());
    } else {
      const int high = unset_->sizeHint().height();
      // On its own line the link's height is also the line height, so centring adds no offset.
      centred(unset_, 0, h + kWrapSpacing, high, unset_->sizeHint().width());
      y += kWrapSpacing + high;
    }
  }
  y += kWrapSpacing;
  const int noteWidth = std::min(width, ExtractionBlock::kNoteWidth);
  // The note wraps, so its height depends on the width it gets, which is capped at kNoteWidth
  // however wide the control is.
  const int noteHeight = note_->heightForWidth(noteWidth);
  if (apply) note_->setGeometry(0, y, noteWidth, noteHeight);
  return y + noteHeight;
}

QSize ConfidenceControl::sizeHint() const {
  const int w = lineWidth(!unset_->isHidden());
  return {w, place(w, false)};
}

QSize ConfidenceControl::minimumSizeHint() const {
  // The link can wrap below, so the minimum width leaves it out; the height still includes its
  // extra line whenever it is shown.
  const int w = lineWidth(false);
  return {w, place(w, false)};
}

int ConfidenceControl::heightForWidth(int width) const { return place(width, false); }

void ConfidenceControl::resizeEvent(QResizeEvent*) { place(width(), true); }

// ExtractionBlock

ExtractionBlock::ExtractionBlock(QWidget* parent)
    : SettingsBlock(texts::kExtractionTitle.toString(), SettingScope::vaultFile(texts::kExtractionScope.toString()),
                    false, texts::kExtractionNote.toString(), true, parent),
      runner_(section_parts::runnerChoice()),
      verdict_(new QWidget),
      verdictDot_(new StatusDot({&TavroPalette::ochre, 5})),
      verdictDetail_(new WrapText({}, TavroFonts::sansFont(10.5), &TavroPalette::ink2)),
      verdictSource_(new WrapText({}, TavroFonts::sansFont(10), &TavroPalette::ink3)),
      model_(new EngineValueField({}, true, texts::kOCRModelPrompt.toString(), texts::kOCRModelHelp.toString())),
      modelNote_(section_parts::note({}, &TavroPalette::ochre)),
      chips_(new LanguageChips),
      refusal_(new WrapText(texts::kLanguagesRefused.toString(), TavroFonts::sansFont(11), &TavroPalette::ochre)) {
  auto* holder = new QWidget;
  // Kept as a member because followDensity() changes its spacing later.
  rows_ = column(holder, 9);
  addWidget(holder);

  runner_->setToolTip(texts::kRunnerHelp.toString());
  runner_->setAccessibleDescription(texts::kRunnerHelp.toString());
  connect(runner_, &SegmentedChoice::pressed, this,
          [this](const QVariant& value) { Q_EMIT runnerChosen(value.toString()); });
  rows_->addWidget(row(texts::kRunnerLabel.toString(), runner_));

  // The verdict: a dot lowered 4, then doctor's detail over where it came from.
  auto* verdictLine = line(verdict_, 8, {kInset, 0, 0, 0});
  auto* dotHolder = new QWidget;
  // The top margin with top alignment holds the dot beside the first line of the detail, however
  // many lines that wraps to.
  column(dotHolder, 0, {0, 4, 0, 0})->addWidget(verdictDot_);
  verdictLine->addWidget(dotHolder, 0, Qt::AlignTop);
  auto* words = new QWidget;
  auto* wordsColumn = column(words, 2);
  verdictDetail_->setLineSpacing(1.5);
  wordsColumn->addWidget(verdictDetail_);
  wordsColumn->addWidget(verdictSource_);
  verdictLine->addWidget(words, 1);
  verdict_->setMaximumWidth(kInset + kNoteWidth);
  rows_->addWidget(verdict_);

  connect(model_, &EngineValueField::edited, this, &ExtractionBlock::ocrModelEdited);
  modelRow_ = row(texts::kOCRModelLabel.toString(), model_);
  model_->setAccessibleLabel(texts::kOCRModelLabel.toString());
  rows_->addWidget(modelRow_);
  // The indenting wrapper is kept because it is what setState() hides: hiding only the text would
  // leave an empty row with its spacing in the column.
  modelNoteRow_ = note(modelNote_);
  rows_->addWidget(modelNoteRow_);

  auto* languages = new QWidget;
  // The chips and the refusal share one labelled cell; setState() shows one of them, so the row
  // stays in place when editing is refused.
  auto* languagesColumn = column(languages, 0);
  languagesColumn->addWidget(chips_);
  languagesColumn->addWidget(refusal_);
  connect(chips_, &LanguageChips::changed, this, &ExtractionBlock::languagesChanged);
  rows_->addWidget(row(texts::kLanguagesLabel.toString(), languages));
  rows_->addWidget(note(section_parts::note(texts::kLanguagesNote.toString(), &TavroPalette::ink3)));
  // Gives the rows a first spacing; event() corrects it once the right theme is known.
  followDensity();
}

QWidget* ExtractionBlock::row(const QString& label, QWidget* control) {
  return section_parts::labelledRow(label, control);
}

QWidget* ExtractionBlock::note(WrapText* text) {
  auto* out = new QWidget;
  // The same inset as the verdict line, so notes and verdict start at the same x.
  line(out, 0, {kInset, 0, 0, 0})->addWidget(text);
  return out;
}

void ExtractionBlock::setState(const State& state) {
  // When no runner is to be lit, an invalid QVariant is passed as the selection.
  runner_->setSelection(litRunner(state.runner).has_value() ? QVariant(*litRunner(state.runner)) : QVariant());

  setShown(verdict_, state.verdict.has_value());
  // Without a verdict the old texts stay in the hidden line and are replaced when the next one
  // arrives.
  if (state.verdict) {
    verdictDot_->setTint(roleOf(state.verdict->tint));
    verdictDetail_->setText(state.verdict->detail);
    verdictSource_->setText(state.verdict->source);
    verdict_->setToolTip(state.verdict->help);
  }

  const bool shows = showsOCRModel(state.runner, state.model);
  setShown(modelRow_, shows);
  const QString model = state.model.value_or(QString());
  // A field that differs only by spaces the setter trims is the person's
  // typing in progress: leave it, with its caret.
  if (trimSpacesAndTabs(model_->value()) != model) model_->setValue(model);
  const auto reason = ocrModelStandingReason(state.runner, state.model);
  // The note needs both conditions: a reason alone must not leave a remark about a field that is
  // not shown.
  setShown(modelNoteRow_, shows && reason.has_value());
  if (reason) modelNote_->setText(*reason);

  setShown(chips_, state.languagesEditable);
  setShown(refusal_, !state.languagesEditable);
  if (state.languagesEditable) {
    const QStringList languages = state.languages.value_or(QStringList());
    // The chips are replaced only when the list differs, order included, so an echo of the
    // person's own change leaves them undisturbed. An unset list counts as empty.
    if (chips_->values() != languages) chips_->setValues(languages);
  }
}

bool ExtractionBlock::event(QEvent* event) {
  // Polish comes before the first showing, when the window's theme applies.
  if (event->type() == Theme::changeEvent() || event->type() == QEvent::Polish) followDensity();
  // The event is only observed here; the base class still has to handle it.
  return SettingsBlock::event(event);
}

void ExtractionBlock::followDensity() { rows_->setSpacing(Theme::of(this).scale(6, 9, 14)); }

// TimeoutsWell

TimeoutsWell::TimeoutsWell(QWidget* parent)
    : WellBlock(std::nullopt, parent),
      message_(new WrapText({}, TavroFonts::sansFont(11), &TavroPalette::ink3)) {
  addWidget(new MicroLabel(texts::kTimeoutsLabel.toString(), 8.5));
  addWidget(message_);
  auto* rows = new QWidget;
  rowsLayout_ = column(rows, 5);
  addWidget(rows);
  addWidget(new WrapText(texts::kTimeoutsCancel.toString(), TavroFonts::sansFont(10.5), &TavroPalette::ink3));
  auto* fallback = new QWidget;
  auto* lowered = new WrapText(texts::kTimeoutsFallback.toString(), TavroFonts::sansFont(10.5), &TavroPalette::ink3);
  lowered->setLineSpacing(1.5);
  column(fallback, 0, {0, 2, 0, 0})->addWidget(lowered);
  addWidget(fallback);
}

// Row widgets are added as needed and never removed. After five timeouts a list of three hides the
// last two, and a later list of four shows the fourth again with new text.
void TimeoutsWell::setState(const QList<TimeoutRow>& rows, const QString& message) {
  message_->setText(message);
  setShown(message_, rows.isEmpty());
  while (rows_.size() < rows.size()) {
    auto* shown = new QWidget;
    auto* layout = line(shown, 0);
    auto* label = new WrapText({}, TavroFonts::sansFont(11), &TavroPalette::ink2);
    auto* value = new WrapText({}, TavroFonts::monoFont(10.5), &TavroPalette::ink);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    // The fixed gap keeps at least 12 between label and value, and the stretch after it pushes the
    // value to the right edge.
    layout->addSpacing(12);
    layout->addStretch(1);
    layout->addWidget(value, 0, Qt::AlignVCenter);
    rowsLayout_->addWidget(shown);
    rows_.append({shown, label, value});
  }
  // Runs over the widgets, not the incoming rows, so that surplus ones from a longer list are
  // hidden.
  for (qsizetype i = 0; i < rows_.size(); ++i) {
    setShown(rows_[i].row, i < rows.size());
    if (i >= rows.size()) continue;
    rows_[i].label->setText(rows[i].label);
    rows_[i].value->setText(rows[i].value);
  }
  // Hides the whole holder when the list is empty, so that it takes no space between the message
  // and the texts below.
  setShown(rowsLayout_->parentWidget(), !rows.isEmpty());
}

QList<QPair<WrapText*, WrapText*>> TimeoutsWell::rowViews() const {
  QList<QPair<WrapText*, WrapText*>> out;
  for (const Row& row : rows_) {
    // Leaves out widgets kept from a longer list. isHidden() reads each row's own flag, so the
    // answer is right even when the well is not on screen.
    if (!row.row->isHidden()) out.append(qMakePair(row.label, row.value));
  }
  return out;
}

}  // namespace tavro::app
