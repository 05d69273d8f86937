/*
 * Puts one unpainted button over each option's area and draws the whole row itself, so the buttons
 * supply hit areas, focus and accessibility. A press runs from the button's clicked to pressed
 * with the option's value, and the fill moves once the caller answers with setSelection. Buttons
 * and options correspond by index, so new options mean new buttons. Size hint, button geometry and
 * painted labels share one set of metrics and must change together.
 */
#include "ui/design/segmented_choice.hpp"

#include <QAbstractButton>
#include <QPainter>
#include <QScopedValueRollback>
#include <algorithm>
#include <cmath>

#include "ui/design/accessible.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

namespace {

// A segment: takes clicks over its whole rectangle; the control paints it.
class Segment : public QAbstractButton {
 public:
  Segment(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    // One of the choice's options: a reader says "radio button", and which
    // one is chosen, before anything else is asked of it.
    setAccessibleRole(this, QAccessible::RadioButton);
    setText(label);
    setFocusPolicy(Qt::StrongFocus);
    setCheckable(true);
    // A screen reader toggles a checkable button instead of pressing it:
    // that toggle is a press, and the check waits for the caller's answer.
    connect(this, &QAbstractButton::toggled, this, [this] {
      if (quiet_) return;
      // Undoing the toggle would fire toggled again and recurse, so it takes the quiet path;
      // clicked then carries the restored state.
      setCheckedQuietly(!isChecked());
      Q_EMIT clicked(isChecked());
    });
  }

  void setCheckedQuietly(bool checked) {
    // toggled still reaches other listeners; only the handler above ignores it.
    const QScopedValueRollback quiet(quiet_, true);
    setChecked(checked);
  }

 protected:
  void paintEvent(QPaintEvent*) override {}
  // Checked tells a screen reader which segment is selected; only the
  // caller's answer to a press changes it.
  void nextCheckState() override {}

 private:
  bool quiet_ = false;
};

}  // namespace

SegmentedChoice::Metrics SegmentedChoice::metrics(Size size) {
  switch (size) {
    case Size::header: return {TavroFonts::sansFont(11, QFont::Medium), 11, 4, 6};
    case Size::row: return {TavroFonts::monoFont(11), 13, 5, 7};
    case Size::block: break;
  }
  return {TavroFonts::sansFont(11.5, QFont::Medium), 14, 6, 7};
}

SegmentedChoice::SegmentedChoice(const QList<Option>& options, Size size, QWidget* parent)
    : QWidget(parent), options_(options), size_(size) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The options are one radio group; its name is the caller's to give.
  setAccessibleRole(this, QAccessible::Grouping);
  rebuild();
}

void SegmentedChoice::setOptions(const QList<Option>& options) {
  options_ = options;
  rebuild();
}

void SegmentedChoice::setSize(Size size) {
  size_ = size;
  updateGeometry();
  place();
  update();
}

void SegmentedChoice::setSelection(const QVariant& value) {
  selection_ = value;
  for (int i = 0; i < segments_.size(); ++i) static_cast<Segment*>(segments_[i])->setCheckedQuietly(isFilled(i));
  update();
}

bool SegmentedChoice::isFilled(int index) const {
  // An invalid selection, the initial state, fills nothing, not even an option whose own value is
  // invalid. Options with equal values fill together.
  return index >= 0 && index < options_.size() && selection_.isValid() && options_[index].value == selection_;
}

QList<QWidget*> SegmentedChoice::segments() const { return segments_; }

void SegmentedChoice::rebuild() {
  qDeleteAll(segments_);
  segments_.clear();
  for (int i = 0; i < options_.size(); ++i) {
    auto* segment = new Segment(options_[i].label, this);
    if (!options_[i].accessibleName.isEmpty()) segment->setAccessibleName(options_[i].accessibleName);
    segment->setCheckedQuietly(isFilled(i));
    // Capturing the index works because options_ is replaced only in setOptions, which rebuilds
    // the buttons at once.
    connect(segment, &QAbstractButton::clicked, this, [this, i] { Q_EMIT pressed(options_[i].value); });
    // A child added to a parent that is already visible stays hidden until shown.
    segment->show();
    segments_.append(segment);
  }
  updateGeometry();
  place();
  update();
}

QList<int> SegmentedChoice::widths() const {
  const Metrics m = metrics(size_);
  QList<int> out;
  for (const Option& o : options_) {
    // Rounds up so the label keeps its full padding: 30.2 px of text at header size gives 30.2 +
    // 22 = 52.2, hence 53.
    out.append(int(std::ceil(oneLine(o.label, m.font).size().width() + 2 * m.paddingX)));
  }
  return out;
}

QSize SegmentedChoice::sizeHint() const {
  const Metrics m = metrics(size_);
  int width = 0;
  for (int w : widths()) width += w;
  // One pixel per divider: widths 50, 60 and 40 make 150 + 2 = 152. The max keeps an empty list at
  // 0 instead of -1.
  width += std::max<int>(0, int(options_.size()) - 1);
  qreal tallest = 0;
  for (const Option& o : options_) tallest = std::max(tallest, oneLine(o.label, m.font).size().height());
  return {width, int(std::ceil(tallest + 2 * m.paddingY))};
}

void SegmentedChoice::place() {
  const QList<int> w = widths();
  int x = 0;
  for (int i = 0; i < segments_.size(); ++i) {
    segments_[i]->setGeometry(x, 0, w[i], height());
    // Leaves the divider's pixel free: widths 50, 60 and 40 start at 0, 51 and 112.
    x += w[i] + 1;
  }
}

// Segments take the control's full height, so they follow each resize. Other changes call place()
// themselves, as a new hint need not bring a resize.
void SegmentedChoice::resizeEvent(QResizeEvent*) { place(); }

void SegmentedChoice::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const TavroPalette palette = Theme::of(this);
  const Metrics m = metrics(size_);
  const QRectF outline(rect());
  // Trims the square fills of the end segments to the rounded outline; the clip is lifted before
  // the border is stroked over them.
  painter.setClipPath(paint::rounded(outline, paint::Corners::all(m.radius)));
  for (int i = 0; i < segments_.size(); ++i) {
    const QRectF frame(segments_[i]->geometry());
    if (isFilled(i)) painter.fillRect(frame, palette.accent);
    if (i > 0) VRule::paint(painter, QRectF(frame.left() - 1, 0, 1, height()), {true}, palette);
    const TextBlock label = oneLine(options_[i].label, m.font);
    label.draw(painter,
               {frame.left() + (frame.width() - label.size().width()) / 2,
                frame.top() + (frame.height() - label.size().height()) / 2},
               isFilled(i) ? palette.onAccent : palette.ink);
  }
  painter.setClipping(false);
  paint::strokeInside(painter, outline, paint::Corners::all(m.radius), 1, palette.rule);
}

}  // namespace tavro::app
