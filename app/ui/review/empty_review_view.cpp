/*
 * Fills the empty drop area with a glyph, three texts and two buttons, and paints its dashed
 * outline by hand. A drop reaches filesDropped from the base class, while a button click goes
 * through a dialog first; both routes hand their paths to AppModel::propose and keep nothing here.
 * The outline depends on isTargeted() and the theme, both read afresh at each paint.
 */
#include "ui/review/empty_review_view.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/shell/app_model.hpp"
#include "ui/design/button.hpp"
#include "ui/design/drop_glyph.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/review/review_view_texts.hpp"
#include "ui/platform/dialogs.hpp"

namespace tavro::app {

namespace texts = review_view_texts;

namespace {

constexpr qreal kInset = 16;
constexpr qreal kRadius = 9;

}  // namespace

EmptyReviewView::EmptyReviewView(AppModel& model, Dialogs& dialogs, QWidget* parent)
    : FileDropTarget(parent),
      model_(model),
      dialogs_(dialogs),
      glyph_(new DropGlyph({24, std::nullopt})),
      chooseFiles_(new TavroButton(texts::kChooseFiles, TavroButton::Kind::primary)),
      chooseFolder_(new TavroButton(texts::kChooseFolder, TavroButton::Kind::secondary)) {
  setObjectName(QStringLiteral("review-empty"));
  setGlyph(glyph_);
  auto* headline =
      new WrapText(texts::kDropHeadline, TavroFonts::tracked(TavroFonts::sansFont(17, QFont::DemiBold), -0.17));
  auto* explanation = new WrapText(texts::kDropExplanation, TavroFonts::sansFont(12.5), &TavroPalette::ink2);
  explanation->setMaximumTextWidth(460);
  auto* footnote = new WrapText(texts::kVerbatim, TavroFonts::monoFont(10), &TavroPalette::ink3);
  // This centres the lines inside each text; the AlignHCenter flags below centre the widgets
  // themselves, so both are needed.
  for (WrapText* text : {headline, explanation, footnote}) text->setTextAlignment(Qt::AlignHCenter);
  headline->setMaximumWidth(560);
  explanation->setMaximumWidth(460);
  footnote->setMaximumWidth(560);

  // Inside a dialog Qt makes push buttons auto-default, which would let Return open a chooser.
  for (TavroButton* button : {chooseFiles_, chooseFolder_}) button->setAutoDefault(false);
  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(0, 2, 0, 0);
  buttons->setSpacing(9);
  buttons->addStretch(1);
  buttons->addWidget(chooseFiles_);
  buttons->addWidget(chooseFolder_);
  buttons->addStretch(1);

  auto* stack = new QVBoxLayout();
  stack->setSpacing(12);
  stack->addWidget(glyph_, 0, Qt::AlignHCenter);
  stack->addSpacing(2);
  stack->addWidget(headline, 0, Qt::AlignHCenter);
  stack->addWidget(explanation, 0, Qt::AlignHCenter);
  stack->addLayout(buttons);
  stack->addSpacing(4);
  stack->addWidget(footnote, 0, Qt::AlignHCenter);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(40, 40, 40, 40);
  column->addStretch(1);
  column->addLayout(stack);
  column->addStretch(1);

  connect(chooseFiles_, &QPushButton::clicked, this, &EmptyReviewView::chooseFiles);
  connect(chooseFolder_, &QPushButton::clicked, this, &EmptyReviewView::chooseFolder);
}

void EmptyReviewView::chooseFiles() {
  const QStringList paths = dialogs_.chooseDocuments(window());
  if (!paths.isEmpty()) model_.propose(paths);
}

void EmptyReviewView::chooseFolder() {
  if (const std::optional<QString> folder = dialogs_.chooseDocumentFolder(window())) {
    // The folder goes over as a one-item list; its contents are not read here.
    model_.propose({*folder});
  }
}

void EmptyReviewView::filesDropped(const QStringList& paths) { model_.propose(paths); }

void EmptyReviewView::paintEvent(QPaintEvent*) {
  const TavroPalette palette = Theme::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (isTargeted()) painter.fillRect(rect(), palette.accentTint);
  // The outline keeps its outer edge 16 in from the view at both widths: at 2 the box is inset by
  // 17 with radius 8, at 1.5 by 16.75 with radius 8.25.
  const qreal width = isTargeted() ? 2 : 1.5;
  // Stroked inside the outline: the path is inset by half the line.
  const QRectF box = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset)
                         .adjusted(width / 2, width / 2, -width / 2, -width / 2);
  // Flat caps keep the dashes at their set length, 5 on and 4 off: at width 2 the pattern is 2.5
  // and 2 widths. Square caps would lengthen each dash by a line width and eat into the gap.
  QPen pen(isTargeted() ? palette.accent : palette.rule, width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
  // Qt counts dashes in line widths.
  pen.setDashPattern({5 / width, 4 / width});
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(box, kRadius - width / 2, kRadius - width / 2);
}

}  // namespace tavro::app
