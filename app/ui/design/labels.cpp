/*
 * Text components built on WrapText, which does the wrapping and drawing of their text. The
 * setters pass text, font and tint on to those child labels, with an empty optional tint choosing
 * the component's default role. Boxes and hairlines are painted by the component itself, from the
 * palette of the current theme at each paint, while layout margins keep the text clear of them.
 */
#include "ui/design/labels.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/design/fonts.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

// Tracking grows with the size: 9 px gives 1.17 px, which tracked() rounds to 75/64.
QFont MicroLabel::fontFor(qreal size) { return TavroFonts::tracked(TavroFonts::microFont(size), size * 0.13); }

TextBlock MicroLabel::block(const QString& text, qreal size) { return oneLine(text.toUpper(), fontFor(size)); }

MicroLabel::MicroLabel(const QString& text, qreal size, std::optional<Tint> tint, QWidget* parent)
    : WrapText(parent) {
  setSize(size);
  setTint(tint);
  setText(text);
}

// The base class must be named here and in setTint: an unqualified call would find this same
// method and recurse without end.
void MicroLabel::setText(const QString& text) { WrapText::setText(text.toUpper()); }
void MicroLabel::setSize(qreal size) { setFont(fontFor(size)); }
void MicroLabel::setTint(std::optional<Tint> tint) { WrapText::setTint(tint.value_or(&TavroPalette::ink3)); }

MonoBlock::MonoBlock(const QString& text, qreal size, std::optional<Tint> tint, QWidget* parent)
    : QWidget(parent), text_(new WrapText) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(9, 9, 9, 9);
  // Adding the text to the layout makes it a child of this widget, which then deletes it.
  layout->addWidget(text_);
  text_->setLineSpacing(2);
  text_->setSelectable(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setSize(size);
  setTint(tint);
  setText(text);
}

void MonoBlock::setText(const QString& text) { text_->setText(text); }
void MonoBlock::setSize(qreal size) { text_->setFont(TavroFonts::monoFont(size)); }
void MonoBlock::setTint(std::optional<Tint> tint) { text_->setTint(tint.value_or(&TavroPalette::ink)); }

void MonoBlock::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TavroPalette palette = Theme::of(this);
  const QRectF box(rect());
  // The ground goes first so that the border stays visible on top of it.
  paint::fill(painter, paint::rounded(box, paint::Corners::all(6)), palette.sunk);
  paint::strokeInside(painter, box, paint::Corners::all(6), 1, palette.rule2);
}

FactRow::FactRow(const QString& key, const QString& value, bool dotted, bool monoKey, QWidget* parent)
    : QWidget(parent), key_(new WrapText), value_(new WrapText), dotted_(dotted), monoKey_(monoKey) {
  auto* row = new BaselineRow(this, BaselineRow::Align::top);
  row->setSpacing(12);
  row->addWidget(key_);
  // The spacer has the row's spacing on both sides: 12 + 8 + 12 = 32 between key and value.
  row->addSpacing(8);
  row->addWidget(value_, BaselineRow::Width::fill);
  value_->setTextAlignment(Qt::AlignRight);
  value_->setSelectable(true);
  key_->setText(key);
  value_->setText(value);
  // Fonts, key tint and margins are set nowhere else, and this needs the row installed, since it
  // reaches it through layout().
  restyle();
}

void FactRow::setKey(const QString& key) { key_->setText(key); }
void FactRow::setValue(const QString& value) { value_->setText(value); }

void FactRow::setDotted(bool dotted) {
  dotted_ = dotted;
  restyle();
}

void FactRow::setMonoKey(bool monoKey) {
  monoKey_ = monoKey;
  restyle();
}

// Derives the whole look from the two flags, so either setter can call it in any order. The fonts
// trade places with monoKey_: one side is mono and the other sans.
void FactRow::restyle() {
  key_->setFont(monoKey_ ? TavroFonts::monoFont(10.5) : TavroFonts::sansFont(11));
  key_->setTint(monoKey_ ? &TavroPalette::ink2 : &TavroPalette::ink3);
  value_->setFont(monoKey_ ? TavroFonts::sansFont(11.5) : TavroFonts::monoFont(10.5));
  const int pad = dotted_ ? 3 : 0;
  layout()->setContentsMargins(0, pad, 0, pad);
  update();
}

void FactRow::paintEvent(QPaintEvent*) {
  if (!dotted_) return;
  QPainter painter(this);
  // The hairline takes the last pixel row, inside the 3-px bottom padding: at height 20 it covers
  // y 19 to 20.
  painter.fillRect(QRectF(0, height() - 1, width(), 1), Theme::of(this).rule2);
}

ScreenTitle::ScreenTitle(const QString& title, const std::optional<QString>& subtitle, QWidget* parent)
    : QWidget(parent),
      title_(new WrapText(title, TavroFonts::tracked(TavroFonts::sansFont(17, QFont::DemiBold), -0.17))),
      subtitle_(new WrapText({}, TavroFonts::sansFont(12), &TavroPalette::ink2)) {
  auto* row = new BaselineRow(this);
  row->setSpacing(10);
  row->addWidget(title_, BaselineRow::Width::fixed);
  row->addWidget(subtitle_);
  subtitle_->setMaximumLines(2);
  setSubtitle(subtitle);
}

void ScreenTitle::setTitle(const QString& title) { title_->setText(title); }

// No subtitle hides the label; an empty string leaves it shown but blank.
void ScreenTitle::setSubtitle(const std::optional<QString>& subtitle) {
  subtitle_->setText(subtitle.value_or(QString()));
  subtitle_->setVisible(subtitle.has_value());
}

// The title's own baseline counts from its top, so its offset in this widget is added; the result
// holds once the row has been laid out.
qreal ScreenTitle::firstBaseline() const { return title_->geometry().top() + title_->firstBaseline(); }

}  // namespace tavro::app
