/*
 * Builds a modal sheet from its own copy of a triage preview, listing what would be filed, what
 * stays skipped and the command. The constructor creates the whole content once; afterwards only
 * the File button's enabled state and the theme change. Both ways out clear the model's preview:
 * rejecting does it through the rejected signal, filing does it by hand after asking the model to
 * apply. The finished signal then schedules the sheet's deletion, so no pointer to it should be
 * kept after it closes.
 */
#include "ui/review/human_classification_preview.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/review/proposal_detail.hpp"
#include "core/review/triage.hpp"
#include "core/review/triage_texts.hpp"
#include "ui/design/button.hpp"
#include "ui/design/chips.hpp"
#include "ui/design/flow_layout.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app {

namespace texts = triage_texts;

namespace {

constexpr QSize kSheetSize{660, 560};
constexpr int kPadding = 16;

// Returned without a parent: the widget whose layout it ends up in adopts and owns it.
WrapText* wrapped(const QString& text, const QFont& font, Tint tint, qreal lineSpacing = 0) {
  auto* view = new WrapText(text, font, tint);
  view->setLineSpacing(lineSpacing);
  return view;
}

}  // namespace

// --- ProposedRow --------------------------------------------------------------------

ProposedRow::ProposedRow(const Proposal& proposal, QWidget* parent) : QWidget(parent), proposal_(proposal) {
  auto* column = new QVBoxLayout(this);
  // The 10 below keeps the content clear of the hairline that paintEvent draws in the last pixel
  // row.
  column->setContentsMargins(0, 0, 0, 10);
  column->setSpacing(4);
  column->addWidget(wrapped(proposal.sourceName(), TavroFonts::sansFont(12, QFont::Medium), &TavroPalette::ink));
  // A missing destination becomes an empty text, so dest is a valid widget either way.
  WrapText* dest = wrapped(proposal.dest.value_or(QString()), TavroFonts::monoFont(10), &TavroPalette::ink2, 2);
  dest->setSelectable(true);
  column->addWidget(dest);

  auto* chips = new QWidget();
  auto* flow = new FlowLayout(5, 5, chips);
  flow->setContentsMargins(0, 0, 0, 0);
  // Entries with empty text are skipped below, so a proposal with only a doctype gets one chip and
  // one entry in chipTexts_. The classifier is tested before it goes into its caption, because the
  // caption alone is not empty and would show a chip naming nothing.
  const ChipLook looks[] = {
      {proposal.doctype, ChipLook::Filled{&TavroPalette::accent, &TavroPalette::accentTint}, false, 10},
      {proposal.category, std::nullopt, false, 10},
      {proposal.classifier.isEmpty() ? QString() : texts::kClassifier.arg(proposal.classifier),
       ChipLook::Filled{&TavroPalette::green, &TavroPalette::greenTint}, true, 10}};
  for (const ChipLook& look : looks) {
    if (look.text.isEmpty()) continue;
    flow->addWidget(new Chip(look));
    chipTexts_.append(look.text);
  }
  column->addWidget(chips);
  if (!proposal.why.doctype.isEmpty()) {
    column->addWidget(
        wrapped(review::inAppWords(proposal.why.doctype.detail), TavroFonts::sansFont(11), &TavroPalette::ink2));
  }
  // The year tavro proposes is one a person may need to correct: its reason
  // says where it was read, as the terminal does.
  if (const auto why = triage::yearReason(proposal)) {
    yearReason_ = wrapped(*why, TavroFonts::sansFont(11), &TavroPalette::ink2);
    column->addWidget(yearReason_);
  }
  for (const QString& warning : proposal.warnings) {
    column->addWidget(wrapped(warning, TavroFonts::sansFont(10.5), &TavroPalette::ochre));
  }
}

void ProposedRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRectF(0, height() - 1, width(), 1), Theme::of(this).rule2);
}

// --- HumanClassificationPreview -------------------------------------------------------------

HumanClassificationPreview::HumanClassificationPreview(AppModel& model, const AppModel::TriagePreview& preview,
                                                       QWidget* parent)
    : QDialog(parent),
      model_(model),
      preview_(preview),
      headline_(wrapped(triage::previewHeadline(preview.classification.doctype),
                        TavroFonts::sansFont(15, QFont::DemiBold), &TavroPalette::ink)),
      command_(new MonoBlock(preview.command, 10)),
      cancel_(new TavroButton(texts::kCancel.toString(), TavroButton::Kind::secondary)),
      file_(new TavroButton(QString(), TavroButton::Kind::primary)) {
  // Only the parent's window is blocked. The model can still become busy or idle while the sheet
  // is open, which is why followActivity listens to it.
  setWindowModality(Qt::WindowModal);
  setWindowTitle(headline_->text());
  setFixedSize(kSheetSize);

  auto* header = new QVBoxLayout();
  header->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  header->setSpacing(8);
  header->addWidget(headline_);
  header->addWidget(new PointerNote(texts::kRecordedAsYours.toString()));
  // The doctype source is read once here; a later change to it does not alter the warnings shown.
  for (const QString& warning : triage::previewWarnings(preview.warnings, model.doctypeSource())) {
    warnings_.append(wrapped(warning, TavroFonts::sansFont(11), &TavroPalette::ochre));
    header->addWidget(warnings_.last());
  }

  auto* body = new QWidget();
  auto* stack = new QVBoxLayout(body);
  stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  stack->setSpacing(12);
  // An empty group adds neither label nor rows, and its label pointer stays null, so callers of
  // fileableLabel() and skippedLabel() must check for that.
  const QList<Proposal> fileable = preview.fileable();
  if (!fileable.isEmpty()) {
    fileableLabel_ = new MicroLabel(texts::kWillBeFiled.toString(), 8.5, &TavroPalette::green);
    stack->addWidget(fileableLabel_);
    for (const Proposal& p : fileable) {
      proposed_.append(new ProposedRow(p));
      stack->addWidget(proposed_.last());
    }
  }
  const QList<Proposal> skipped = preview.stillSkipped();
  if (!skipped.isEmpty()) {
    skippedLabel_ = new MicroLabel(texts::kStillSkipped.toString(), 8.5, &TavroPalette::ochre);
    stack->addWidget(skippedLabel_);
    for (const Proposal& p : skipped) {
      auto* notice = new DeclinedNotice();
      notice->addWidget(wrapped(p.sourceName(), TavroFonts::sansFont(12, QFont::Medium), &TavroPalette::ink));
      skippedReasons_.append(
          wrapped(triage::stillSkippedReason(p), TavroFonts::sansFont(11), &TavroPalette::ink2, 2));
      notice->addWidget(skippedReasons_.last());
      stack->addWidget(notice);
    }
  }
  stack->addWidget(new MicroLabel(texts::kTheCommand.toString(), 8.5));
  stack->addWidget(command_);
  // Takes up spare height, so a short list stays at the top instead of being spread over the
  // scroll area.
  stack->addStretch(1);
  auto* scroll = new QScrollArea();
  scroll->setWidget(body);
  // Lets the body follow the viewport's width, so its texts wrap to it. With the horizontal bar
  // off, anything wider would be out of reach.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Always shown, so the width left for wrapping does not depend on how tall the content is.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  auto* footer = new QHBoxLayout();
  footer->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  footer->addWidget(cancel_, 0, Qt::AlignVCenter);
  footer->addStretch(1);
  footer->addWidget(file_, 0, Qt::AlignVCenter);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(header);
  column->addWidget(new Rule({true}));
  column->addWidget(scroll, 1);
  column->addWidget(new Rule({true}));
  column->addLayout(footer);

  // Filing changes the vault: Return must never reach it. Escape rejects.
  cancel_->setAutoDefault(false);
  file_->setAutoDefault(false);
  // The button was created without text because the count is first known here. It stays right
  // afterwards, since preview_ is not changed.
  file_->setText(triage::fileLabel(fileable.size()));
  connect(cancel_, &QAbstractButton::clicked, this, &HumanClassificationPreview::cancel);
  connect(file_, &QAbstractButton::clicked, this, &HumanClassificationPreview::file);
  // Tied to rejected rather than to the Cancel button, so Escape and closing the window clear the
  // preview too. accept() does not emit this signal.
  connect(this, &QDialog::rejected, this, [this] { model_.setTriagePreview(std::nullopt); });
  connect(&model_, &AppModel::activityChanged, this, &HumanClassificationPreview::followActivity);
  // Emitted after both accept and reject. The deletion waits for the event loop, so file() can
  // still use its members after accept() returns.
  connect(this, &QDialog::finished, this, &QObject::deleteLater);
  // The signals report later changes only, so the first button state and palette are set by hand.
  followActivity();
  followParentTheme();
}

void HumanClassificationPreview::cancel() { reject(); }

void HumanClassificationPreview::file() {
  // This method is public, so a direct call can arrive while the button is disabled; a click
  // cannot.
  if (!file_->isEnabled()) return;
  // The call passes no preview along, so it has to come before the model's preview is cleared.
  // Clearing is explicit because accept() bypasses the rejected handler.
  model_.applyHumanClassification();
  accept();
  model_.setTriagePreview(std::nullopt);
}

void HumanClassificationPreview::followActivity() {
  // The count comes from the sheet's own copy, so only the model's busy state can change the
  // answer.
  file_->setEnabled(triage::fileEnabled(preview_.fileable().size(), model_.isBusy()));
}

bool HumanClassificationPreview::event(QEvent* event) {
  if (event->type() == Theme::changeEvent()) followParentTheme();
  return QDialog::event(event);
}

void HumanClassificationPreview::followParentTheme() {
  // Without a parent there is no palette to copy, and the sheet keeps the theme it has.
  if (parentWidget()) Theme::apply(this, Theme::of(parentWidget()));
}

}  // namespace tavro::app
