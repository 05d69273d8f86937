/*
 * Lets a person send one proposed document to another destination while showing the command that
 * would run. Each edit of the field goes through follow(), which works out the refusal, the
 * preview and the move button's state from the same text, so the three agree. moveThere() passes
 * the source and the raw text to the model, then accepts the sheet. The model is held by reference
 * and must outlive the sheet, while the proposal is copied.
 */
#include "ui/review/correct_destination_view.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include "core/review/detail_texts.hpp"
#include "core/review/review_sheets.hpp"
#include "core/shell/app_model.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/middle_elided_text.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app {

namespace texts = detail_texts;

// --- DestinationEditor ------------------------------------------------------------

DestinationEditor::DestinationEditor(QWidget* parent) : TavroField(true, std::nullopt, parent) {
  setPlaceholderText(texts::kWherePlaceholder.toString());
  setAccessibleName(texts::kDestination.toString());
}

// For "a/b.pdf", 7 characters long, the selection starts at 7 and runs -7, so it covers everything
// and leaves the caret at 0. An empty text selects nothing.
void DestinationEditor::present(const QString& text) {
  setText(text);
  // Selected from the end back to the start: the caret rests at the start,
  // so a path wider than the field shows its beginning.
  setSelection(int(text.size()), -int(text.size()));
}

// The field paints first so that the accent outline lies on top of its ground and text. The stroke
// stays inside the widget's rectangle, where it is not clipped.
void DestinationEditor::paintEvent(QPaintEvent* event) {
  TavroField::paintEvent(event);
  QPainter painter(this);
  paint::strokeInside(painter, QRectF(rect()), paint::Corners::all(6), 1, Theme::of(this).accent);
}

// --- CorrectDestinationView ---------------------------------------------------------

CorrectDestinationView::CorrectDestinationView(AppModel& model, const Proposal& proposal, QWidget* parent)
    : ReviewSheet(kWidth, 14, parent),
      model_(model),
      proposal_(proposal),
      name_(new WrapText(proposal.sourceName(), TavroFonts::sansFont(12.5))),
      path_(new MiddleElidedText(proposal.source, TavroFonts::monoFont(10), 2, &TavroPalette::ink3)),
      editor_(new DestinationEditor()),
      refusal_(new WrapText(QString(), TavroFonts::sansFont(11), &TavroPalette::red)),
      willRun_(new WillRunBlock(QString(), texts::kWillRun.toString())),
      cancel_(new TavroButton(texts::kCancel.toString(), TavroButton::Kind::secondary)),
      move_(new TavroButton(texts::kMoveItThere.toString(), TavroButton::Kind::primary)) {
  setObjectName(QStringLiteral("correct-destination"));
  setWindowTitle(texts::kCorrectTitle.toString());
  column()->addWidget(new SheetTitle(texts::kCorrectTitle.toString()));

  auto* source = new QVBoxLayout;
  source->setSpacing(3);
  source->addWidget(name_);
  source->addWidget(path_);
  column()->addLayout(source);

  auto* destination = new QVBoxLayout;
  destination->setSpacing(6);
  destination->addWidget(new MicroLabel(texts::kDestination.toString(), 8.5));
  destination->addWidget(editor_);
  refusal_->setObjectName(QStringLiteral("refusal"));
  // Hidden from the start, so that an empty line takes no room until follow() has a refusal to
  // show.
  refusal_->setVisible(false);
  destination->addWidget(refusal_);
  auto* note = new WrapText(texts::kRelativeNote.toString(), TavroFonts::sansFont(11), &TavroPalette::ink2);
  note->setLineSpacing(2);
  destination->addWidget(note);
  column()->addLayout(destination);

  column()->addWidget(willRun_);
  column()->addWidget(new PointerNote(texts::kUseTriage.toString()));

  addButtons(cancel_, move_);
  connect(move_, &QPushButton::clicked, this, &CorrectDestinationView::moveThere);
  connect(editor_, &QLineEdit::textChanged, this, &CorrectDestinationView::follow);
  editor_->present(review::proposedFieldText(model_.vaultRoot(), proposal.dest));
  editor_->setFocus();
  // Filling the field already runs follow() through textChanged, but QLineEdit does not emit that
  // when the new text equals the old. An empty proposal would then leave the preview and button
  // unset, hence this direct call.
  follow();
}

void CorrectDestinationView::follow() {
  const QString typed = editor_->rawText();
  const std::optional<QString> refusal = review::correctionRefusal(model_.vaultRoot(), typed);
  refusal_->setText(refusal.value_or(QString()));
  refusal_->setVisible(refusal.has_value());
  // A refusal rules out a command, so the sheet does not preview a line for a destination it
  // rejects. An empty command_ also hides the block below.
  command_ = refusal ? std::nullopt : review::correctionCommand(model_.cli(), proposal_.source, typed);
  willRun_->setCommand(command_.value_or(QString()));
  willRun_->setVisible(command_.has_value());
  // The button has its own test of the text and does not look at command_; a refusal switches it
  // off either way.
  move_->setEnabled(review::canAskToMove(typed) && !refusal);
  // Runs last, when the refusal and the preview have been shown or hidden and the needed height is
  // settled. During construction the sheet is not visible yet and this is skipped.
  if (isVisible()) fit();
}

void CorrectDestinationView::moveThere() {
  // Relies on the state follow() left at the last edit, so a refused or blank destination does not
  // reach the model even if this is called without a click.
  if (!move_->isEnabled()) return;
  model_.applyCorrectedDestination(proposal_.source, editor_->rawText());
  accept();
}

}  // namespace tavro::app
