/*
 * Shows a list of texts as wrapping chips and collects edits to it without applying them. Return
 * in the add field or a click on a chip's "×" has taglist work out the new list, which goes to
 * `onChange_`; `items_` and the chips change in setItems() alone, when the owner hands a list
 * back. The add chip and add field both stay in the flow, and open() and close() swap which one is
 * visible. The duplicate state depends on the typed text and `items_`, so refreshDuplicate() runs
 * when either changes.
 */
#include "ui/editor/tag_field.hpp"

#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "core/configedit/section_edits.hpp"
#include "ui/design/accessible.hpp"
#include "ui/design/flow_layout.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/editor/editor_texts.hpp"

namespace tavro::app {

namespace texts = editor_texts;

namespace {

constexpr qreal kRadius = 4;
constexpr qreal kPadX = 8, kPadY = 3;
constexpr int kGap = 5;
constexpr int kAddFieldWidth = 96;

QFont chipFont() { return TavroFonts::monoFont(10.5); }
QFont removeFont() { return TavroFonts::monoFont(10); }

// Rounds up to whole pixels but forgives 0.001, so that floating-point noise does not cost a
// pixel: 20.0004 gives 20, 20.2 gives 21.
int ceil(qreal v) { return int(std::ceil(v - 0.001)); }

// Every chip, the add chip and the add field share this height, so the flow
// keeps their texts on one baseline.
int chipHeight() { return ceil(oneLine(QStringLiteral("Xg"), chipFont()).size().height() + 2 * kPadY); }

// The 1-px border dashed 2.5 on, 2.5 off, inside a radius-4 rectangle.
void dashedBorder(QPainter& painter, const QRectF& rect, const QColor& colour) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour, 1);
  // Dash lengths count in pen widths, so 2.5 means 2.5 px because the pen is 1 wide; a thicker pen
  // would stretch the dashes.
  pen.setDashPattern({2.5, 2.5});
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // A stroke straddles its path. Moving the path in by half a pixel keeps the whole 1-px line
  // inside the widget, and taking the same half off the radius (4 to 3.5) keeps the outer edge at
  // radius 4.
  painter.drawPath(paint::rounded(rect.adjusted(0.5, 0.5, -0.5, -0.5),
                                  paint::Corners::all(kRadius - 0.5)));
  painter.restore();
}

// The chip's "×": its colour follows the chip's hover.
class ChipRemoveButton : public QAbstractButton {
 public:
  ChipRemoveButton(const QString& entry, RemovableChip* chip) : QAbstractButton(chip), chip_(chip) {
    setText(texts::kRemoveMark);
    const QString help = texts::kRemoveEntry.arg(entry);
    setToolTip(help);
    setAccessibleName(help);
  }

  QSize sizeHint() const override {
    const QSizeF s = oneLine(text(), removeFont()).size();
    return {ceil(s.width()), ceil(s.height())};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const TavroPalette p = Theme::of(this);
    const TextBlock mark = oneLine(text(), removeFont());
    mark.draw(painter, {(width() - mark.size().width()) / 2, (height() - mark.size().height()) / 2},
              chip_->isHovering() ? p.ink : p.ink3);
  }

 private:
  RemovableChip* chip_;
};

class AddChip : public QAbstractButton {
 public:
  explicit AddChip(const QString& prompt) {
    setText(texts::kAddChip);
    setToolTip(prompt);
    setAccessibleName(texts::kAddChipName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

  QSize sizeHint() const override {
    return {ceil(oneLine(text(), chipFont()).size().width() + 2 * kPadX), chipHeight()};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const TavroPalette p = Theme::of(this);
    dashedBorder(painter, QRectF(rect()), p.rule);
    const TextBlock label = oneLine(text(), chipFont());
    label.draw(painter, {kPadX, (height() - label.size().height()) / 2}, p.ink3);
  }
};

class AddField : public QLineEdit {
 public:
  AddField(TagField* owner, std::function<void()> escaped)
      : owner_(owner), escaped_(std::move(escaped)) {
    setFrame(false);
    setFont(chipFont());
    // QLineEdit keeps 2 px of its own beside the text and 1 above and below.
    setTextMargins(int(kPadX) - 2, 0, int(kPadX) - 2, 0);
    setPlaceholderText(texts::kTagPlaceholder);
    setAccessibleName(texts::kAddChipName);
    setFixedSize(kAddFieldWidth, chipHeight());
    // The base class paints after the dashed border; an opaque background would cover the dashes.
    QPalette q = palette();
    q.setColor(QPalette::Base, Qt::transparent);
    setPalette(q);
  }

 protected:
  // Plain Escape is used up here, so it does not travel on to a parent that may close on it; with
  // a modifier held it takes the normal route.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
      escaped_();
      event->accept();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }

  void paintEvent(QPaintEvent* event) override {
    {
      // The inner scope ends this painter before the base class opens its own; two painters may
      // not be active on one widget at once.
      QPainter painter(this);
      dashedBorder(painter, QRectF(rect()), owner_->addFieldBorder());
    }
    QLineEdit::paintEvent(event);
  }

 private:
  TagField* owner_;
  std::function<void()> escaped_;
};

}  // namespace

// --- RemovableChip ---------------------------------------------------------------

RemovableChip::RemovableChip(const QString& text, std::function<void()> remove, QWidget* parent)
    : QWidget(parent), text_(text), remove_(new ChipRemoveButton(text, this)) {
  connect(remove_, &QAbstractButton::clicked, this, [remove = std::move(remove)] { remove(); });
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleRole(this, QAccessible::ListItem);
  setAccessibleName(text);
}

QColor RemovableChip::fillColour() const {
  const TavroPalette p = Theme::of(this);
  return hovering_ ? p.rule2 : p.sunk;
}

qreal RemovableChip::firstBaseline() const {
  const TextBlock label = oneLine(text_, chipFont());
  return (height() - label.size().height()) / 2 + label.firstBaseline();
}

// The parts from left to right: 8 + text + 5 + "×" + 8. A text 31.2 wide with a 7-px mark makes
// 59.2, rounded up to 60.
QSize RemovableChip::sizeHint() const {
  const qreal text = oneLine(text_, chipFont()).size().width();
  return {ceil(kPadX + text + kGap + remove_->sizeHint().width() + kPadX), chipHeight()};
}

void RemovableChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint::fill(painter, paint::rounded(QRectF(rect()), paint::Corners::all(kRadius)), fillColour());
  const TextBlock label = oneLine(text_, chipFont());
  label.draw(painter, {kPadX, (height() - label.size().height()) / 2}, Theme::of(this).ink);
}

void RemovableChip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the "×"; it is placed by the same sum as in sizeHint(). With a text 31.2
  // wide it starts at 8 + 31.2 + 5 = 44.2, rounded to 44.
  const QSize mark = remove_->sizeHint();
  const qreal text = oneLine(text_, chipFont()).size().width();
  remove_->setGeometry(int(std::lround(kPadX + text + kGap)), (height() - mark.height()) / 2,
                       mark.width(), mark.height());
}

// Moving from the chip onto its "×" sends the chip no leave event, as the button is its child, so
// the hover colours hold there.
void RemovableChip::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  hovering_ = true;
  update();
  remove_->update();
}

void RemovableChip::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hovering_ = false;
  update();
  remove_->update();
}

// --- TagField --------------------------------------------------------------------

TagField::TagField(const QStringList& items, const QString& prompt, OnChange onChange,
                   QWidget* parent)
    : QWidget(parent),
      onChange_(std::move(onChange)),
      flow_(new QWidget),
      addChip_(new AddChip(prompt)),
      notice_(new WrapText(texts::kAlreadyListed, TavroFonts::sansFont(10), &TavroPalette::ochre)) {
  addField_ = new AddField(this, [this] { close(); });
  new FlowLayout(kGap, kGap, flow_);
  addChip_->setParent(flow_);
  addField_->setParent(flow_);
  // An explicit hide lasts until show() is called, so these two stay hidden when the TagField
  // itself is shown.
  addField_->hide();
  notice_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kGap);
  layout->addWidget(flow_);
  layout->addWidget(notice_);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);

  connect(addChip_, &QAbstractButton::clicked, this, &TagField::open);
  connect(addField_, &QLineEdit::returnPressed, this, &TagField::add);
  connect(addField_, &QLineEdit::textChanged, this, &TagField::refreshDuplicate);
  setItems(items);
  // setItems() returns early for an empty list, before it lays anything out; without this call
  // such a field would have no add chip in its flow.
  relayout();
}

void TagField::setListName(const QString& name) {
  addChip_->setAccessibleName(texts::kAddChipTo.arg(name));
  addField_->setAccessibleName(texts::kAddFieldFor.arg(name));
  addField_->setAccessibleDescription(addChip_->toolTip());
}

QColor TagField::addFieldBorder() const {
  const TavroPalette p = Theme::of(this);
  return duplicate_ ? p.ochre : p.accent;
}

// Reuses chips by text and occurrence. Going from a, b, a to a, a, c keeps both a chips in order,
// creates one for c and drops b's. The typed text is left alone, so typing can go on across an
// update.
void TagField::setItems(const QStringList& items) {
  if (items == items_ && chips_.size() == items.size()) return;
  // Each chip stands for the n-th occurrence of its text.
  QHash<QString, QList<RemovableChip*>> kept;
  for (RemovableChip* chip : chips_) kept[chip->text()].append(chip);
  QList<RemovableChip*> next;
  for (const QString& item : items) {
    QList<RemovableChip*>& same = kept[item];
    if (!same.isEmpty()) {
      next.append(same.takeFirst());
      continue;
    }
    auto* chip = new RemovableChip(item, [this, item] { remove(item); }, flow_);
    next.append(chip);
  }
  for (const QList<RemovableChip*>& gone : std::as_const(kept)) {
    for (RemovableChip* chip : gone) {
      flow_->layout()->removeWidget(chip);
      chip->hide();
      // Its "×" may be what is being clicked now.
      chip->deleteLater();
    }
  }
  const bool reordered = next != chips_;
  items_ = items;
  chips_ = next;
  if (reordered) relayout();
  for (RemovableChip* chip : chips_) chip->show();
  refreshDuplicate();
}

void TagField::relayout() {
  // takeAt() hands over the layout item, and deleting that leaves its widget alive as a child of
  // the flow.
  QLayout* layout = flow_->layout();
  while (QLayoutItem* item = layout->takeAt(0)) delete item;
  for (RemovableChip* chip : chips_) layout->addWidget(chip);
  layout->addWidget(addChip_);
  layout->addWidget(addField_);
  layout->invalidate();
  updateGeometry();
}

qreal TagField::firstBaseline() const {
  const TextBlock label = oneLine(QStringLiteral("Xg"), chipFont());
  return (chipHeight() - label.size().height()) / 2 + label.firstBaseline();
}

void TagField::open() {
  adding_ = true;
  addChip_->hide();
  addField_->show();
  addField_->setFocus(Qt::OtherFocusReason);
}

void TagField::close() {
  // Clearing any text emits textChanged, which runs refreshDuplicate() and takes down the notice
  // with it.
  addField_->clear();
  adding_ = false;
  addField_->hide();
  addChip_->show();
}

void TagField::add() {
  const auto next = taglist::adding(items_, addField_->text());
  if (!next) {
    close();
    return;
  }
  // Clears before reporting: if the callback calls setItems() at once, the text just added would
  // otherwise count as a duplicate of itself and bring up the notice. `next` already holds the new
  // list.
  addField_->clear();
  if (onChange_) onChange_(*next);
  addField_->setFocus(Qt::OtherFocusReason);
}

void TagField::remove(const QString& entry) {
  if (onChange_) onChange_(taglist::removing(items_, entry));
}

void TagField::refreshDuplicate() {
  const bool duplicate = taglist::isDuplicate(addField_->text(), items_);
  // Stops here while the state is unchanged, so ordinary typing neither toggles the notice nor
  // asks for a new border.
  if (duplicate == duplicate_) return;
  duplicate_ = duplicate;
  notice_->setVisible(duplicate_);
  addField_->update();
}

}  // namespace tavro::app
