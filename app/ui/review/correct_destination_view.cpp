#include "ui/review/correct_destination_view.hpp"

#include <QAbstractTextDocumentLayout>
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

namespace {

// The field's box: `surf`, a 1-px `accent` stroke inside (radius 6), the
// editor padded 8 × 5 within.
class FieldFrame : public QWidget {
 public:
  explicit FieldFrame(QWidget* content) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(8, 5, 8, 5);
    box->addWidget(content);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const TavroPalette palette = Theme::of(this);
    const QRectF frame(rect());
    paint::fill(painter, paint::rounded(frame, paint::Corners::all(6)), palette.surf);
    paint::strokeInside(painter, frame, paint::Corners::all(6), 1, palette.accent);
  }
};

}  // namespace

// --- DestinationEditor ------------------------------------------------------------

DestinationEditor::DestinationEditor(QWidget* parent) : QPlainTextEdit(parent) {
  setFont(TavroFonts::monoFont(11.5));
  setFrameShape(QFrame::NoFrame);
  setTabChangesFocus(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  document()->setDocumentMargin(0);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setPlaceholderText(texts::kWherePlaceholder.toString());
  setAccessibleName(texts::kDestination.toString());
  connect(this, &QPlainTextEdit::textChanged, this, &DestinationEditor::grow);
  grow();
}

QString DestinationEditor::rawText() const {
  // toPlainText() would turn a no-break space into a space and U+2028 into
  // a line break; the raw text keeps them, with blocks ended by U+2029.
  QString raw = document()->toRawText();
  raw.replace(QChar::ParagraphSeparator, u'\n');
  return raw;
}

int DestinationEditor::shownLines() const {
  // The plain-text layout measures its height in lines.
  const int lines = int(document()->documentLayout()->documentSize().height());
  return std::clamp(lines, 2, 4);
}

void DestinationEditor::grow() {
  setFixedHeight(shownLines() * fontMetrics().lineSpacing() + 2 * frameWidth());
}

// --- CorrectDestinationView ---------------------------------------------------------

CorrectDestinationView::CorrectDestinationView(AppModel& model, const Proposal& proposal, QWidget* parent)
    : ReviewSheet(kWidth, 14, parent),
      model_(model),
      proposal_(proposal),
      name_(new WrapText(proposal.sourceName(), TavroFonts::sansFont(12.5))),
      path_(new MiddleElidedText(proposal.source, TavroFonts::monoFont(10), 2, &TavroPalette::ink3)),
      editor_(new DestinationEditor()),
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
  destination->addWidget(new FieldFrame(editor_));
  auto* note = new WrapText(texts::kRelativeNote.toString(), TavroFonts::sansFont(11), &TavroPalette::ink2);
  note->setLineSpacing(2);
  destination->addWidget(note);
  column()->addLayout(destination);

  column()->addWidget(willRun_);
  column()->addWidget(new PointerNote(texts::kUseTriage.toString()));

  addButtons(cancel_, move_);
  connect(move_, &QPushButton::clicked, this, &CorrectDestinationView::moveThere);
  connect(editor_, &QPlainTextEdit::textChanged, this, &CorrectDestinationView::follow);
  editor_->setPlainText(proposal.dest.value_or(QString()));
  editor_->moveCursor(QTextCursor::End);
  editor_->setFocus();
  follow();
}

void CorrectDestinationView::follow() {
  const QString typed = editor_->rawText();
  command_ = review::correctionCommand(model_.cli(), proposal_.source, typed);
  willRun_->setCommand(command_.value_or(QString()));
  willRun_->setVisible(command_.has_value());
  move_->setEnabled(review::canAskToMove(typed));
  if (isVisible()) fit();
}

void CorrectDestinationView::moveThere() {
  if (!move_->isEnabled()) return;
  model_.applyCorrectedDestination(proposal_.source, editor_->rawText());
  accept();
}

}  // namespace tavro::app
