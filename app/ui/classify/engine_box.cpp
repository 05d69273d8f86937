/*
 * Provides the framed engine box, the grid of labelled rows inside it and the field that shows one
 * value. A grid row sets its label and control on a common baseline, which the field works out in
 * firstBaseline(), and passes the label on to the field as its accessible name. The field holds
 * both a line editor and a wrapping text; setValue() writes to both, and restyle() shows the one
 * that fits editable_ and sends focus to it. Typing leaves the field through the edited signal,
 * while values set by code do not raise it.
 */
#include "ui/classify/engine_box.hpp"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "ui/classify/classify_view_texts.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

namespace texts = classify_view_texts;

namespace {

constexpr int kPadX = 9, kPadY = 6;
// QLineEdit keeps 2 px of its own between its edge and the text.
constexpr int kEditorInset = 2;

QFont fieldFont() { return TavroFonts::monoFont(11); }

// The widget's whole rectangle filled with a palette role, rounded, with a
// 1-px `rule` border inside its edge.
void paintBox(QWidget* widget, qreal radius, Tint::Role fill) {
  QPainter painter(widget);
  // The fill is a pointer to a palette member, resolved at each paint, so the box takes the
  // colours of the theme in force. The border is drawn after the fill, or the fill would cover it.
  const TavroPalette palette = Theme::of(widget);
  const QRectF box(widget->rect());
  paint::fill(painter, paint::rounded(box, paint::Corners::all(radius)), palette.*fill);
  paint::strokeInside(painter, box, paint::Corners::all(radius), 1, palette.rule);
}

}  // namespace

// EngineBox

EngineBox::EngineBox(const QString& title, const QString& note, QWidget* parent)
    : QWidget(parent),
      column_(new QVBoxLayout(this)),
      title_(new MicroLabel({}, 8.5)),
      note_(new WrapText({}, TavroFonts::sansFont(10.5), &TavroPalette::ink3)) {
  column_->setContentsMargins(14, 14, 14, 14);
  column_->setSpacing(12);
  auto* header = new QWidget;
  auto* row = new BaselineRow(header);
  row->setSpacing(9);
  row->addWidget(title_, BaselineRow::Width::fixed);
  row->addWidget(note_, BaselineRow::Width::natural);
  // Left alignment keeps the header at its own width instead of stretching it across the box.
  column_->addWidget(header, 0, Qt::AlignLeft);
  setMaximumWidth(560);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setTitle(title);
  setNote(note);
}

void EngineBox::setTitle(const QString& title) { title_->setText(title); }
void EngineBox::setNote(const QString& note) { note_->setText(note); }
void EngineBox::addWidget(QWidget* content) { column_->addWidget(content); }

void EngineBox::paintEvent(QPaintEvent*) { paintBox(this, 8, &TavroPalette::surf); }

// EngineFieldGrid

EngineFieldGrid::EngineFieldGrid(QWidget* parent) : QWidget(parent) {
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(10);
}

void EngineFieldGrid::addRow(EngineFieldLabel* label, QWidget* control) {
  auto* line = new QWidget;
  auto* row = new BaselineRow(line);
  row->setSpacing(14);
  row->addWidget(label, BaselineRow::Width::fixed);
  row->addWidget(control, BaselineRow::Width::fill);
  // Controls of other types are added without a name, so they need an accessible name from their
  // maker.
  if (auto* field = qobject_cast<EngineValueField*>(control)) field->setAccessibleLabel(label->text());
  layout()->addWidget(line);
}

void EngineFieldGrid::addRow(const QString& label, QWidget* control) {
  addRow(new EngineFieldLabel(label), control);
}

// EngineFieldLabel

EngineFieldLabel::EngineFieldLabel(const QString& text, QWidget* parent)
    : WrapText(text, TavroFonts::sansFont(11.5), &TavroPalette::ink2, parent) {
  // One width for every label, with the text set to the right, makes the controls of all rows
  // start at the same x and sit next to their labels.
  setFixedWidth(kWidth);
  setTextAlignment(Qt::AlignRight);
}

// EngineValueField

EngineValueField::EngineValueField(const QString& value, bool editable, const QString& prompt,
                                   const std::optional<QString>& help, QWidget* parent)
    : QWidget(parent),
      editable_(editable),
      editor_(new QLineEdit(this)),
      shown_(new WrapText({}, fieldFont(), &TavroPalette::ink2, this)) {
  editor_->setFrame(false);
  editor_->setFont(fieldFont());
  editor_->setAttribute(Qt::WA_MacShowFocusRect, false);
  // The box is ours; the text (ink) and placeholder (ink3) come from the
  // root's palette.
  QPalette q = editor_->palette();
  // A transparent base lets the rounded box painted by this widget show through the editor.
  q.setColor(QPalette::Base, Qt::transparent);
  editor_->setPalette(q);
  // QLineEdit emits textEdited for the user's changes but not for setText(). That keeps an owner
  // that stores on edited and answers with setValue() out of a loop.
  connect(editor_, &QLineEdit::textEdited, this, &EngineValueField::edited);
  shown_->setSelectable(true);

  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The height depends on the width when the field is read-only, since its text then wraps.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setMaximumWidth(kMaxWidth);
  setPrompt(prompt);
  setHelp(help);
  setValue(value);
  // Called directly because editable_ already holds its value, so setEditable() would return early
  // and leave both children in their default state.
  restyle();
}

QString EngineValueField::value() const { return editor_->text(); }

void EngineValueField::setValue(const QString& value) {
  // QLineEdit::setText() moves the caret to the end and drops the selection and undo history, so
  // an unchanged value is not set again.
  if (editor_->text() != value) editor_->setText(value);
  shown_->setText(value);
  updateGeometry();
}

void EngineValueField::setEditable(bool editable) {
  if (editable == editable_) return;
  editable_ = editable;
  restyle();
}

void EngineValueField::setPrompt(const QString& prompt) {
  prompt_ = prompt;
  editor_->setPlaceholderText(prompt);
  nameForReaders();
}

void EngineValueField::setHelp(const std::optional<QString>& help) {
  help_ = help;
  setToolTip(help.value_or(QString()));
  editor_->setAccessibleDescription(help.value_or(QString()));
  shown_->setAccessibleDescription(help.value_or(QString()));
  nameForReaders();
}

void EngineValueField::setAccessibleLabel(const QString& label) {
  label_ = label;
  nameForReaders();
}

void EngineValueField::nameForReaders() {
  // The label wins, then the help, then the prompt. All three setters call this, so they can be
  // called in any order.
  const QString name = label_ ? *label_ : help_ ? *help_ : prompt_;
  editor_->setAccessibleName(name);
}

QColor EngineValueField::textColour() const {
  const TavroPalette palette = Theme::of(this);
  return editable_ ? palette.ink : palette.ink2;
}

void EngineValueField::restyle() {
  editor_->setVisible(editable_);
  shown_->setVisible(!editable_);
  setFocusProxy(editable_ ? static_cast<QWidget*>(editor_) : shown_);
  updateGeometry();
  // Places the children now, since a switch of mode need not change the widget's size and so may
  // bring no resize event. The handler ignores its argument, so null will do.
  resizeEvent(nullptr);
  update();
}

int EngineValueField::lineHeight() const {
  const qreal text = oneLine(QStringLiteral("Xg"), fieldFont()).size().height();
  // Takes the larger of two measures of a line and rounds up: 13.4 against 13 gives 14, so neither
  // the editor nor the text is cut.
  return int(std::ceil(std::max<qreal>(text, QFontMetrics(fieldFont()).height())));
}

QSize EngineValueField::sizeHint() const { return {kMaxWidth, heightForWidth(kMaxWidth)}; }

QSize EngineValueField::minimumSizeHint() const { return {2 * kPadX + 40, lineHeight() + 2 * kPadY}; }

int EngineValueField::heightForWidth(int width) const {
  int inner = lineHeight();
  // An editable field is one line high at any width. A read-only one of width 200 wraps its text
  // at 200 - 18 = 182 and grows with it, but never below one line.
  if (!editable_) inner = std::max(inner, shown_->heightForWidth(width - 2 * kPadX));
  return inner + 2 * kPadY;
}

qreal EngineValueField::firstBaseline() const {
  if (!editable_) return kPadY + shown_->firstBaseline();
  const QFontMetrics metrics(editor_->font());
  // Assumes the editor centres its line vertically. With an editor 16 high and a font 14 high of
  // ascent 11, the baseline is at 6 + 1 + 11 = 18 from the field's top.
  return kPadY + (editor_->height() - metrics.height()) / 2.0 + metrics.ascent();
}

void EngineValueField::resizeEvent(QResizeEvent*) {
  // The editor starts 2 px further left and is 4 px wider, to make up for its own inset: at width
  // 200 it runs from 7 for 186, the text from 9 for 182, and both draw their first letter at 9.
  editor_->setGeometry(kPadX - kEditorInset, kPadY, width() - 2 * (kPadX - kEditorInset), lineHeight());
  shown_->setGeometry(kPadX, kPadY, width() - 2 * kPadX, height() - 2 * kPadY);
}

void EngineValueField::paintEvent(QPaintEvent*) { paintBox(this, 6, &TavroPalette::paper); }

// LoopbackNotice

LoopbackNotice::LoopbackNotice(QWidget* parent) : RuledNote(texts::kLoopbackNotice.toString(), 454, {}, parent) {
  setTint(&TavroPalette::ochre);
  setWash(&TavroPalette::ochreTint);
}

}  // namespace tavro::app
