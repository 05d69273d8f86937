/*
 * Supplies the parts of the editor's tables: titled frames, a rounded box for rows, cells that
 * edit one field, and small painted buttons. A cell hands typed text to its binding and then shows
 * what the binding reads back, unless that would disturb the typing. The cells of a table share
 * one CellFocus, which holds the position of the focused cell or nothing; a cell writes it when
 * focus comes or goes and obeys it when others change it. Colours are looked up from the theme
 * root at each paint.
 */
#include "ui/editor/table_widgets.hpp"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHashFunctions>
#include <QPainter>
#include <cmath>

#include "ui/design/accessible.hpp"
#include "ui/design/baseline_row.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/stacks.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/editor/editor_texts.hpp"

namespace tavro::app {

namespace {

using stacks::column;

// The small allowance absorbs rounding noise: 20.0004 gives 20 and not 21, while 20.2 still gives
// 21.
int ceil(qreal v) { return int(std::ceil(v - 0.001)); }

}  // namespace

size_t qHash(const PersonField& field, size_t seed) noexcept {
  // The two cells of a row differ only in `tag`, so it takes part in the hash along with the row.
  return qHashMulti(seed, field.row, field.tag);
}

void CellFocus::setValue(std::optional<PersonField> value) {
  // Ends the round trip between value and focus: a change makes a cell take focus, its
  // focusInEvent() writes the same value again, and this stops there.
  if (value_ == value) return;
  value_ = value;
  Q_EMIT changed();
}

// --- GutterSection -------------------------------------------------------------

GutterSection::GutterSection(const QString& title, const QString& note,
                             std::optional<SettingScope> scope, QWidget* content, QWidget* parent)
    : QWidget(parent),
      gutter_(new QWidget),
      title_(new MicroLabel(title, 8.5)),
      note_(new WrapText(note, TavroFonts::sansFont(10.5), &TavroPalette::ink3)),
      content_(content) {
  gutter_->setFixedWidth(kGutterWidth);
  QVBoxLayout* side = column(gutter_, 5);
  side->addWidget(title_);
  side->addWidget(note_);
  note_->setLineSpacing(2.5);
  if (scope) {
    scope_ = new ScopeBadge(*scope);
    side->addWidget(scope_, 0, Qt::AlignLeft);
  }
  side->addStretch(1);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(20);
  row->addWidget(gutter_, 0, Qt::AlignTop);
  row->addWidget(content_, 1, Qt::AlignTop);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// --- InlineSection -------------------------------------------------------------

InlineSection::InlineSection(const QString& title, const QString& note, int spacing,
                             QWidget* content, QWidget* parent)
    : QWidget(parent),
      title_(new MicroLabel(title, 8.5)),
      note_(new WrapText(note, TavroFonts::sansFont(10.5), &TavroPalette::ink3)),
      content_(content) {
  auto* heading = new QWidget;
  auto* line = new BaselineRow(heading);
  line->setSpacing(9);
  line->addWidget(title_);
  line->addWidget(note_);

  QVBoxLayout* layout = column(this, spacing);
  layout->addWidget(heading);
  layout->addWidget(content_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// --- TableBox --------------------------------------------------------------------

namespace {

// Shared by the box's background and fillRow(), so a filled row follows the same curve as the box
// under it.
QPainterPath boxShape(const QRectF& rect, qreal radius) {
  return paint::rounded(rect, paint::Corners::all(radius));
}

// The border, over the rows.
class BoxBorder : public QWidget {
 public:
  explicit BoxBorder(QWidget* parent) : QWidget(parent) {
    // It lies over all the rows, and would otherwise take their clicks and hovers.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The cast is unchecked, so the parent has to be a TableBox.
    const qreal radius = static_cast<const TableBox*>(parentWidget())->radius();
    paint::strokeInside(painter, QRectF(rect()), paint::Corners::all(radius), 1, Theme::of(this).rule);
  }
};

}  // namespace

TableBox::TableBox(QWidget* parent, qreal radius) : QWidget(parent), radius_(radius) {
  auto* content = new QWidget(this);
  rows_ = column(content, 0);
  QVBoxLayout* layout = column(this, 0);
  layout->addWidget(content);
  border_ = new BoxBorder(this);  // made last, so it stays above the content
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Takes a row out at once but deletes it later. The call can come from a click on a mark inside
// that very row, and deleting it here would destroy the sender while its signal is still running.
void TableBox::dropRow(QWidget* row) {
  rows_->removeWidget(row);
  row->hide();
  row->deleteLater();
}

void TableBox::fillRow(QPainter& painter, const QWidget* row, const QColor& colour) {
  const QWidget* box = row->parentWidget();
  while (box && !qobject_cast<const TableBox*>(box)) box = box->parentWidget();
  QPainterPath shape;
  shape.addRect(QRectF(row->rect()));
  if (box) {
    const qreal radius = static_cast<const TableBox*>(box)->radius();
    // The box's outline is moved into the row's coordinates: for a row 30 px down, it shifts up by
    // 30. Only a row that touches a rounded corner loses anything; a row outside a box is filled
    // as a plain rectangle.
    shape = shape.intersected(boxShape(QRectF(box->rect()), radius).translated(-row->mapTo(box, QPoint())));
  }
  paint::fill(painter, shape, colour);
}

void TableBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint::fill(painter, boxShape(QRectF(rect()), radius_), Theme::of(this).surf);
}

void TableBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  border_->setGeometry(rect());
  // The border is outside the layout, so its size is set by hand, and raising it keeps it above
  // the content.
  border_->raise();
}

// --- CompactButton ---------------------------------------------------------------

namespace {

constexpr qreal kCompactRadius = 6;
QFont compactFont() { return TavroFonts::sansFont(12); }

}  // namespace

CompactButton::CompactButton(const QString& mark, const QString& help, QWidget* parent)
    : QAbstractButton(parent) {
  setText(mark);
  setToolTip(help);
  setAccessibleName(help);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor CompactButton::markColour() const {
  const TavroPalette p = Theme::of(this);
  return isEnabled() ? p.ink : p.ink3;
}

QSize CompactButton::sizeHint() const {
  const QSizeF label = oneLine(text(), compactFont()).size();
  // Leaves 10 px on each side of the label and 3 px above and below.
  return {ceil(label.width() + 20), ceil(label.height() + 6)};
}

void CompactButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF shape(rect());
  paint::strokeInside(painter, shape, paint::Corners::all(kCompactRadius), 1, Theme::of(this).rule);
  const TextBlock label = oneLine(text(), compactFont());
  label.draw(painter,
             {(width() - label.size().width()) / 2, (height() - label.size().height()) / 2},
             markColour());
}

bool CompactButton::hitButton(const QPoint& pos) const {
  // A click in the square corner outside the rounded border does not count.
  return paint::hits(paint::rounded(QRectF(rect()), paint::Corners::all(kCompactRadius)), pos);
}

// --- CellField ---------------------------------------------------------------------

namespace {

constexpr qreal kCellRadius = 4;
constexpr int kCellPadX = 5, kCellPadY = 2;
// QLineEdit keeps 2 px of its own between its margins and the text.
constexpr int kLineEditInnerX = 2;

}  // namespace

CellField::CellField(const QString& prompt, bool mono, CellFocus* focus, PersonField id,
                     CellBinding binding, QWidget* parent)
    : QLineEdit(parent), focus_(focus), id_(id), binding_(std::move(binding)) {
  setFrame(false);
  // The line edit adds its own 2 px at each side, so a margin of 3 puts the text 5 px in.
  setTextMargins(kCellPadX - kLineEditInnerX, kCellPadY, kCellPadX - kLineEditInnerX, kCellPadY);
  setPlaceholderText(prompt);
  setFont(mono ? TavroFonts::monoFont(11) : TavroFonts::sansFont(12));
  // The fill is ours; text and prompt take ink and ink3 from the root.
  QPalette q = palette();
  q.setColor(QPalette::Base, Qt::transparent);
  setPalette(q);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // textEdited, never textChanged: only a person's edits reach the draft.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& typed) {
    if (binding_.set) binding_.set(typed);
    // Read back after the write, so a draft that refused or altered the text shows through at
    // once. The field has focus here, so text that is merely stored in another form is left as
    // typed.
    if (binding_.get) showDraftValue(binding_.get());
  });
  if (focus_) connect(focus_, &CellFocus::changed, this, &CellField::followFocusValue);
}

// False without a shared CellFocus, and false while that holds nothing.
bool CellField::holdsFocusValue() const { return focus_ && focus_->value() == id_; }

QColor CellField::fillColour() const {
  return hovering_ || holdsFocusValue() ? Theme::of(this).sunk : QColor(Qt::transparent);
}

QColor CellField::borderColour() const {
  return holdsFocusValue() ? Theme::of(this).rule : QColor(Qt::transparent);
}

// Shows the draft's value without disturbing a person at work. setText() moves the caret to the
// end and clears undo, so it is skipped when the text is equal or, in the focused cell, when the
// typed text would be stored as this value. If storing trims, a typed "Ann " stays as it is while
// the draft holds "Ann"; a draft that says "Bob" replaces it.
void CellField::showDraftValue(const QString& value) {
  if (text() == value) return;
  if (hasFocus()) {
    const QString kept = binding_.stored ? binding_.stored(text()) : text();
    if (kept == value) return;
  }
  setText(value);
}

QSize CellField::sizeHint() const {
  const QSize base = QLineEdit::sizeHint();
  const qreal line = oneLine(QStringLiteral("Xg"), font()).size().height();
  // Takes the taller of two measures of a line, so neither the laid-out text nor the font's own
  // height is cut; a 16 px line gives a 20 px cell.
  return {base.width(), ceil(std::max<qreal>(line, fontMetrics().height())) + 2 * kCellPadY};
}

QSize CellField::minimumSizeHint() const {
  // The height is the hint's own, so a tight layout can narrow the cell but not squash its line.
  return {QLineEdit::minimumSizeHint().width(), sizeHint().height()};
}

void CellField::paintEvent(QPaintEvent* event) {
  {
    // Scoped so that it ends before QLineEdit paints: a widget can have only one active painter at
    // a time. The Base colour is transparent, so this fill stays visible under the text.
    QPainter painter(this);
    const QRectF shape(rect());
    const auto corners = paint::Corners::all(kCellRadius);
    paint::fill(painter, paint::rounded(shape, corners), fillColour());
    paint::strokeInside(painter, shape, corners, 1, borderColour());
  }
  QLineEdit::paintEvent(event);
}

void CellField::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Tells the other cells, which repaint without the border. This cell hears it too but has focus
  // already, so it does not ask for it again.
  if (focus_) focus_->setValue(id_);
  update();
}

void CellField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Focus that moves to another cell of the table is that cell's to write.
  const auto* next = qobject_cast<const CellField*>(QApplication::focusWidget());
  // The next cell already has focus at this point. Writing an empty value now would reach its
  // followFocusValue(), which would give the focus up again.
  const bool toAnotherCell = next && next != this && next->focus_ == focus_;
  if (focus_ && !toAnotherCell && holdsFocusValue()) focus_->setValue(std::nullopt);
  // Focus is gone, so nothing protects the typed text any more and the cell settles on the form
  // the draft holds.
  if (binding_.get) showDraftValue(binding_.get());
  update();
}

// Brings keyboard focus in line with the shared value. If it names this cell, the cell takes
// focus; if it is empty, a focused cell lets go. If it names another cell nothing is given up
// here, since that cell takes focus itself. The repaint comes in each case, as fill and border
// depend on the value.
void CellField::followFocusValue() {
  if (holdsFocusValue()) {
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
  } else if (hasFocus() && focus_ && !focus_->value()) {
    clearFocus();
  }
  update();
}

void CellField::enterEvent(QEnterEvent* event) {
  QLineEdit::enterEvent(event);
  hovering_ = true;
  update();
}

void CellField::leaveEvent(QEvent* event) {
  QLineEdit::leaveEvent(event);
  hovering_ = false;
  update();
}

// --- RemoveMark ----------------------------------------------------------------------

namespace {

QFont removeMarkFont() { return TavroFonts::sansFont(11); }

}  // namespace

RemoveMark::RemoveMark(const QString& help, QWidget* parent) : QAbstractButton(parent) {
  setText(editor_texts::kRemoveMark);
  setHelp(help);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RemoveMark::setHelp(const QString& help) {
  // A row sets its help at each draft change, mostly to the same words, so an unchanged text ends
  // here.
  if (toolTip() == help) return;
  setToolTip(help);
  setAccessibleName(help);
}

QColor RemoveMark::markColour() const {
  const TavroPalette p = Theme::of(this);
  return hovering_ ? p.ink : p.ink3;
}

// The mark sits at the right edge, centred in height. A button held wider than its mark leaves the
// rest empty: a 7 px mark in 22 px starts at x = 15. Painting and clicks both use this rectangle,
// so they cannot drift apart.
QRect RemoveMark::markRect() const {
  const QSizeF s = oneLine(text(), removeMarkFont()).size();
  const QSize size(ceil(s.width()), ceil(s.height()));
  return QRect(QPoint(width() - size.width(), (height() - size.height()) / 2), size);
}

QSize RemoveMark::sizeHint() const {
  const QSizeF s = oneLine(text(), removeMarkFont()).size();
  return {ceil(s.width()), ceil(s.height())};
}

void RemoveMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  oneLine(text(), removeMarkFont()).draw(painter, markRect().topLeft(), markColour());
}

// Narrower than the hover, which lights the mark anywhere over the widget: a click in the empty
// space to its left removes nothing.
bool RemoveMark::hitButton(const QPoint& pos) const { return markRect().contains(pos); }

void RemoveMark::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  hovering_ = true;
  update();
}

void RemoveMark::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hovering_ = false;
  update();
}

}  // namespace tavro::app
