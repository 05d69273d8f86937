/*
 * Notice blocks, headings and numbered rows that paint their own ground, bar, dot or hairline
 * behind ordinary child labels. A column or row layout places the labels, and its margins reserve
 * the room for the painted parts, so margins and painted coordinates must change together.
 * Optional tints are stored or handed to a label, and an empty one falls back to the block's
 * default role. The state heading differs: it has only static measuring and painting, for callers
 * that draw it themselves.
 */
#include "ui/design/notices.hpp"

#include <QPainter>

#include "ui/design/fonts.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

namespace {

// Building the layout with its owner installs it there, so widgets added later become the owner's
// children.
QVBoxLayout* column(QWidget* owner, const QMargins& margins, int spacing) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(margins);
  layout->setSpacing(spacing);
  return layout;
}

void fullWidth(QWidget* widget) { widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred); }

void dot(QPainter& painter, const QRectF& frame, const QColor& colour) {
  QPainterPath circle;
  circle.addEllipse(frame);
  paint::fill(painter, circle, colour);
}

// Width of the leading bar. It is a whole number, so the int casts in the margins lose nothing.
constexpr qreal kBar = 2;

}  // namespace

// ContentBlock

ContentBlock::ContentBlock(std::optional<Tint> tint, const QMargins& margins, int spacing, QWidget* parent)
    : QWidget(parent), tint_(tint), content_(column(this, margins, spacing)) {
  fullWidth(this);
}

// The tint affects painting only, so a repaint is enough and no layout runs.
void ContentBlock::setTint(std::optional<Tint> tint) {
  tint_ = tint;
  update();
}

void ContentBlock::addWidget(QWidget* content) { content_->addWidget(content); }

// Each subclass passes its own default role. The colour is looked up at the time of the call, so
// it follows the theme in force at that paint.
QColor ContentBlock::tint(Tint::Role fallback) const { return tintOr(tint_, fallback, Theme::of(this)); }

// DeclinedNotice

DeclinedNotice::DeclinedNotice(std::optional<Tint> tint, QWidget* parent)
    : ContentBlock(tint, {int(kBar) + 11, 0, 0, 0}, 7, parent) {}

void DeclinedNotice::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The bar runs the full height in the first 2 px; the left margin of 2 + 11 = 13 keeps the
  // content off it.
  painter.fillRect(QRectF(0, 0, kBar, height()), tint(&TavroPalette::ochre));
}

// RuledNote

RuledNote::RuledNote(const QString& text, qreal width, const std::optional<QString>& heading, QWidget* parent)
    : QWidget(parent),
      heading_(new WrapText({}, TavroFonts::sansFont(12, QFont::DemiBold))),
      text_(new WrapText(text, TavroFonts::sansFont(11), &TavroPalette::ink2)) {
  // Bar, 13 to the dot, the dot, 11 to the text.
  const int leading = int(dotRect().right()) + 11;
  // The dot spans 15 to 21, so the text starts at 21 + 11 = 32.
  QVBoxLayout* layout = column(this, {leading, 12, 13, 12}, 3);
  layout->addWidget(heading_);
  layout->addWidget(text_);
  text_->setLineSpacing(3);
  setWidth(width);
  // Comes after the layout has adopted the heading: showing a widget that still has no parent
  // would open it as a separate window.
  setHeading(heading);
  fullWidth(this);
}

// The 12 repeats the column's top margin and the 7 lowers the dot beside the first line, so the
// dot's top is at 19. A change to that margin must be made here too.
QRectF RuledNote::dotRect() { return {kBar + 13, 12 + 7, 6, 6}; }

void RuledNote::setText(const QString& text) { text_->setText(text); }

// Without a heading the label is hidden, and the column then leaves out its height and the 3-px
// gap, so the text moves up to the top margin. A heading that is present but empty keeps its
// place.
void RuledNote::setHeading(const std::optional<QString>& heading) {
  heading_->setText(heading.value_or(QString()));
  heading_->setVisible(heading.has_value());
}

// Both labels get the same limit, so heading and text wrap at the same edge.
void RuledNote::setWidth(qreal width) {
  heading_->setMaximumTextWidth(width);
  text_->setMaximumTextWidth(width);
}

void RuledNote::setTint(std::optional<Tint> tint) {
  tint_ = tint;
  update();
}

void RuledNote::setWash(std::optional<Tint> wash) {
  wash_ = wash;
  update();
}

void RuledNote::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TavroPalette palette = Theme::of(this);
  const QColor tint = tintOr(tint_, &TavroPalette::accent, palette);
  // The wash covers the whole widget and so must come before the bar and the dot. Only the
  // trailing corners are rounded, which leaves the edge under the bar straight.
  paint::fill(painter, paint::rounded(QRectF(rect()), paint::Corners::trailing(8)),
              tintOr(wash_, &TavroPalette::sunk, palette));
  painter.fillRect(QRectF(0, 0, kBar, height()), tint);
  dot(painter, dotRect(), tint);
}

// StateHeading

QSizeF StateHeading::measure(const StateHeadingLook& look) {
  // Must use the same label block and 8-px gap as paint(), or the drawn heading would not fit the
  // size given. A 6-px dot and a label of 40 × 11 measure 54 × 11.
  const QSizeF label = MicroLabel::block(look.text, look.size).size();
  return {look.dot + 8 + label.width(), std::max(look.dot, label.height())};
}

void StateHeading::paint(QPainter& painter, const QRectF& rect, const StateHeadingLook& look,
                         const TavroPalette& palette) {
  const QColor colour = look.tint.in(palette);
  // Dot and label are each centred in the rectangle's height, so a rectangle taller than measured
  // still lines them up: in 20 px, a 6-px dot starts 7 down.
  dot(painter, QRectF(rect.left(), rect.top() + (rect.height() - look.dot) / 2, look.dot, look.dot), colour);
  const TextBlock label = MicroLabel::block(look.text, look.size);
  label.draw(painter, {rect.left() + look.dot + 8, rect.top() + (rect.height() - label.size().height()) / 2},
             colour);
}

// SheetTitle

SheetTitle::SheetTitle(const QString& title, const std::optional<QString>& detail, QWidget* parent)
    : QWidget(parent),
      title_(new WrapText(title, TavroFonts::tracked(TavroFonts::sansFont(15, QFont::DemiBold), -0.15))),
      detail_(new WrapText({}, TavroFonts::sansFont(11), &TavroPalette::ink2)) {
  // The empty margins are all zero: nothing is painted around the title, so the surroundings
  // decide its inset.
  QVBoxLayout* layout = column(this, {}, 4);
  layout->addWidget(title_);
  layout->addWidget(detail_);
  detail_->setLineSpacing(1.5);
  setDetail(detail);
  fullWidth(this);
}

void SheetTitle::setTitle(const QString& title) { title_->setText(title); }

// As with the note's heading, an absent detail is hidden and takes its gap with it, while an empty
// one stays shown.
void SheetTitle::setDetail(const std::optional<QString>& detail) {
  detail_->setText(detail.value_or(QString()));
  detail_->setVisible(detail.has_value());
}

// WellBlock

WellBlock::WellBlock(std::optional<Tint> tint, QWidget* parent) : ContentBlock(tint, {11, 11, 11, 11}, 5, parent) {}

void WellBlock::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Here the tint is the ground of the whole box, not a bar as in DeclinedNotice.
  paint::fill(painter, paint::rounded(QRectF(rect()), paint::Corners::all(6)), tint(&TavroPalette::sunk));
}

// WillRunBlock

WillRunBlock::WillRunBlock(const QString& command, const QString& label, QWidget* parent)
    : WellBlock({}, parent),
      label_(new MicroLabel(label, 8)),
      command_(new WrapText(command, TavroFonts::monoFont(10))) {
  // The order of adding is the order on screen, label above command, with the block's 5-px spacing
  // between them.
  addWidget(label_);
  addWidget(command_);
  command_->setLineSpacing(2);
  command_->setSelectable(true);
}

void WillRunBlock::setCommand(const QString& command) { command_->setText(command); }
void WillRunBlock::setLabel(const QString& label) { label_->setText(label); }

// PointerNote

namespace {
// The 11 is the inset from the left; the 10 repeats the column's top margin, with 5 more to lower
// the dot beside the first line.
constexpr QRectF kPointerDot(11, 10 + 5, 6, 6);
}

PointerNote::PointerNote(const QString& text, QWidget* parent)
    : QWidget(parent), text_(new WrapText(text, TavroFonts::sansFont(11), &TavroPalette::ink2)) {
  // The dot ends at 11 + 6 = 17, so the text starts at 25, on every wrapped line too.
  const int leading = int(kPointerDot.right()) + 8;
  column(this, {leading, 10, 11, 10}, 0)->addWidget(text_);
  text_->setLineSpacing(2);
  fullWidth(this);
}

void PointerNote::setText(const QString& text) { text_->setText(text); }

void PointerNote::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TavroPalette palette = Theme::of(this);
  paint::fill(painter, paint::rounded(QRectF(rect()), paint::Corners::all(6)), palette.accentTint);
  dot(painter, kPointerDot, palette.accent);
}

// ProblemBlock

ProblemBlock::ProblemBlock(const QString& label, const QString& detail, std::optional<Tint> tint,
                           std::optional<Tint> wash, QWidget* parent)
    : QWidget(parent),
      wash_(wash),
      label_(new MicroLabel(label, 8.5)),
      detail_(new WrapText(detail, TavroFonts::monoFont(11))) {
  QVBoxLayout* layout = column(this, {14, 12, 14, 12}, 7);
  layout->addWidget(label_);
  layout->addWidget(detail_);
  detail_->setLineSpacing(2);
  detail_->setSelectable(true);
  // Needed even for an empty tint: the label would otherwise keep MicroLabel's own default instead
  // of ochre.
  setTint(tint);
  fullWidth(this);
}

void ProblemBlock::setLabel(const QString& label) { label_->setText(label); }
void ProblemBlock::setDetail(const QString& detail) { detail_->setText(detail); }
// Colours the label alone and is passed straight on, so this block neither stores it nor repaints;
// the ground has its own tint in wash_.
void ProblemBlock::setTint(std::optional<Tint> tint) { label_->setTint(tint.value_or(&TavroPalette::ochre)); }

void ProblemBlock::setWash(std::optional<Tint> wash) {
  wash_ = wash;
  update();
}

void ProblemBlock::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint::fill(painter, paint::rounded(QRectF(rect()), paint::Corners::all(8)),
              tintOr(wash_, &TavroPalette::ochreTint, Theme::of(this)));
}

// EnumeratedRow

EnumeratedRow::EnumeratedRow(qint64 number, const QString& text, const QString& note, QWidget* parent)
    : QWidget(parent),
      number_(new WrapText({}, TavroFonts::monoFont(10), &TavroPalette::ink3)),
      text_(new WrapText(text, TavroFonts::monoFont(11))),
      note_(new WrapText(note, TavroFonts::sansFont(10.5), &TavroPalette::ink3)) {
  auto* row = new BaselineRow(this);
  row->setContentsMargins(0, 6, 0, 6);
  // The 16-px box and the 10-px gap after it, as one column, so a number
  // wider than the box still shows whole and every row's text starts at 26.
  number_->setFixedWidth(16 + 10);
  // Keeps a long number from wrapping and making its row taller.
  number_->setMaximumLines(1);
  row->addWidget(number_, BaselineRow::Width::fixed);
  row->addWidget(text_, BaselineRow::Width::fill);
  row->addSpacing(10);
  row->addWidget(note_);
  text_->setSelectable(true);
  setNumber(number);
  fullWidth(this);
}

// Plain digits without group separators, whatever the locale: 1234 shows as "1234".
void EnumeratedRow::setNumber(qint64 number) { number_->setText(QString::number(number)); }
void EnumeratedRow::setText(const QString& text) { text_->setText(text); }
void EnumeratedRow::setNote(const QString& note) { note_->setText(note); }

void EnumeratedRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The hairline lies along the top, within the 6-px margin, so stacked rows are divided and the
  // first has a line above it as well.
  painter.fillRect(QRectF(0, 0, width(), 1), Theme::of(this).rule2);
}

}  // namespace tavro::app
