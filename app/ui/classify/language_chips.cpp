/*
 * Turns a list of tags into a wrapping row of chips with one entry field at the end, and turns
 * presses and Return into proposals for a new list. setValues() stores the list and fits the chips
 * to it by index, so chip i shows value i. A press and Return both work out a changed copy of that
 * stored list and emit it; the chips themselves change only when setValues() is called again.
 */
#include "ui/classify/language_chips.hpp"

#include <QPainter>
#include <cmath>

#include "core/classify/classify_controls.hpp"
#include "ui/classify/classify_view_texts.hpp"
#include "ui/design/accessible.hpp"
#include "ui/design/field.hpp"
#include "ui/design/flow_layout.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

namespace texts = classify_view_texts;

namespace {

constexpr int kPadX = 8, kPadY = 3, kGap = 5;
constexpr int kEntryWidth = 92;
const QString kCross = QStringLiteral("\u00d7");

QFont chipFont() { return TavroFonts::monoFont(10.5); }

// One tag and its "×"; the whole rounded rectangle takes the press.
class LanguageChip : public QAbstractButton {
 public:
  explicit LanguageChip(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(this, QAccessible::Button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

  void showTag(const QString& tag) {
    setText(tag);
    setAccessibleName(texts::kRemoveLanguage.arg(tag));
    updateGeometry();
    update();
  }

  // Text widths are fractional, so the sum is rounded up before the padding is added: 20.3 for the
  // tag, 5 for the gap and 6.1 for the cross give 31.4, rounded to 32, and 16 more make 48.
  QSize sizeHint() const override {
    const QSizeF tag = oneLine(text(), chipFont()).size();
    const QSizeF cross = oneLine(kCross, chipFont()).size();
    return {int(std::ceil(tag.width() + kGap + cross.width())) + 2 * kPadX,
            int(std::ceil(std::max(tag.height(), cross.height()))) + 2 * kPadY};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const TavroPalette palette = Theme::of(this);
    const QRectF box(rect());
    paint::fill(painter, paint::rounded(box, paint::Corners::all(4)), palette.sunk);
    const TextBlock tag = oneLine(text(), chipFont());
    const TextBlock cross = oneLine(kCross, chipFont());
    const auto top = [&](const TextBlock& b) { return (box.height() - b.size().height()) / 2; };
    tag.draw(painter, {qreal(kPadX), top(tag)}, palette.ink);
    cross.draw(painter, {kPadX + tag.size().width() + kGap, top(cross)}, palette.ink3);
  }
};

}  // namespace

LanguageChips::LanguageChips(const QStringList& values, QWidget* parent)
    : QWidget(parent), flow_(new FlowLayout(5, 6, this)), entry_(new TavroField(true)) {
  entry_->setFixedWidth(kEntryWidth);
  entry_->setPlaceholderText(texts::kAddLanguage.toString());
  entry_->setAccessibleName(texts::kAddLanguageName.toString());
  entry_->setAccessibleDescription(texts::kAddLanguageHelp.toString());
  entry_->setToolTip(texts::kAddLanguageHelp.toString());
  connect(entry_, &QLineEdit::returnPressed, this, &LanguageChips::submit);
  flow_->addWidget(entry_);
  setValues(values);
}

void LanguageChips::setValues(const QStringList& values) {
  values_ = values;
  if (chips_.size() != values_.size()) {
    // The entry field leaves the layout (not its parent) while chips come
    // and go, and is added back last.
    delete flow_->takeAt(flow_->indexOf(entry_));
    // Surplus chips leave from the end, whichever tag was removed: dropping the first of three
    // tags deletes the third chip, and the loop below relabels the other two.
    while (chips_.size() > values_.size()) {
      QAbstractButton* gone = chips_.takeLast();
      flow_->removeWidget(gone);
      gone->hide();
      // Later: the press being handled may be this chip's.
      gone->deleteLater();
    }
    while (chips_.size() < values_.size()) {
      auto* chip = new LanguageChip(this);
      // The tag is read at the press, not captured here, since setValues() can relabel a chip
      // after it was made.
      connect(chip, &QAbstractButton::clicked, this, [this, chip] { remove(chip->text()); });
      flow_->addWidget(chip);
      chip->show();
      chips_.append(chip);
    }
    flow_->addWidget(entry_);
  }
  // Runs for an unchanged count too, as the tags may differ. The cast holds because chips_
  // receives nothing but LanguageChip objects.
  for (int i = 0; i < chips_.size(); ++i) static_cast<LanguageChip*>(chips_[i])->showTag(values_[i]);
  flow_->invalidate();
  updateGeometry();
}

void LanguageChips::remove(const QString& tag) { Q_EMIT changed(removingLanguage(values_, tag)); }

void LanguageChips::submit() {
  const std::optional<QStringList> next = addingLanguage(values_, entry_->text());
  if (!next) return;
  // The new list is a value of its own, so a receiver may call setValues() during the signal.
  Q_EMIT changed(*next);
  entry_->clear();
}

}  // namespace tavro::app
