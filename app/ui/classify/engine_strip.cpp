/*
 * Shows a row of engine choices with an explanatory footnote, splitting the work between painting
 * and input. One row widget paints all the cells from the strip's options, while invisible buttons
 * laid over it supply the pointer, keyboard and screen reader behaviour. Each button knows just
 * its index and calls back into the strip, which looks up the option, runs its action or updates
 * the footnote. The option list is the shared state: it must be stored before cells are sized,
 * placed or painted, which is why setOptions() assigns it first.
 */
#include "ui/classify/engine_strip.hpp"

#include <QEnterEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "ui/classify/classify_view_texts.hpp"
#include "ui/design/accessible.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app {

namespace {

constexpr int kPadX = 12, kPadY = 5;
constexpr qreal kRadius = 7;
constexpr qreal kFootnoteWidth = 480;

QFont labelFont() { return TavroFonts::monoFont(11); }

// Rounding up keeps fractional text from being cut off: a label of 30.2 × 13.4 gives 31 + 24 = 55
// by 14 + 10 = 24. The row's size hint and placeCells() both measure through this function, so
// they agree.
QSize cellSize(const QString& label) {
  const QSizeF text = oneLine(label, labelFont()).size();
  return {int(std::ceil(text.width())) + 2 * kPadX, int(std::ceil(text.height())) + 2 * kPadY};
}

// The row paints every cell; the cells only take the pointer.
class StripRow : public QWidget {
 public:
  // Only the pointer is stored, because the strip is still under construction when it creates its
  // row.
  StripRow(const EngineStrip* strip, QWidget* parent) : QWidget(parent), strip_(strip) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

  QSize sizeHint() const override {
    int width = 0, height = 0;
    for (const EngineStrip::Option& o : strip_->options()) {
      const QSize s = cellSize(o.label);
      width += s.width();
      height = std::max(height, s.height());
    }
    // One pixel for each line between cells: widths of 55, 60 and 48 make 163 + 2 = 165. The clamp
    // keeps an empty strip at 0 instead of -1.
    width += std::max<int>(0, int(strip_->options().size()) - 1);
    return {width, height};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TavroPalette palette = Theme::of(this);
    const QRectF outline(rect());
    // The clip rounds the outer corners of the first and last fills, which are plain rectangles.
    painter.setClipPath(paint::rounded(outline, paint::Corners::all(kRadius)));
    const QList<QAbstractButton*> cells = strip_->cells();
    for (int i = 0; i < cells.size() && i < strip_->options().size(); ++i) {
      const EngineStrip::Option& option = strip_->options()[i];
      const QRectF frame(cells[i]->geometry());
      const EngineStrip::CellColours c = EngineStrip::colours(option, palette);
      painter.fillRect(frame, c.fill);
      // The line goes into the one-pixel gap that placeCells() leaves before each cell but the
      // first.
      if (i > 0) VRule::paint(painter, QRectF(frame.left() - 1, 0, 1, height()), {true}, palette);
      const TextBlock label = oneLine(option.label, labelFont());
      label.draw(painter,
                 {frame.left() + (frame.width() - label.size().width()) / 2,
                  frame.top() + (frame.height() - label.size().height()) / 2},
                 c.label);
    }
    // The border is drawn last and unclipped, so it lies whole over the edges of the fills.
    painter.setClipping(false);
    paint::strokeInside(painter, outline, paint::Corners::all(kRadius), 1, palette.rule);
  }

 private:
  const EngineStrip* strip_;
};

}  // namespace

// A cell: takes presses over its whole rectangle and tells the strip when
// the pointer enters or leaves it.
class EngineStripCell : public QAbstractButton {
 public:
  // The index is fixed for the cell's lifetime. That holds because setOptions() adds and removes
  // cells only at the end of the list.
  EngineStripCell(EngineStrip* strip, int index, QWidget* parent)
      : QAbstractButton(parent), strip_(strip), index_(index) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(this, QAccessible::RadioButton);
    setCheckable(true);
    connect(this, &QAbstractButton::clicked, strip, [strip, index] { strip->pressed(index); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {}
  // Checked shows the option selected; only the parent's answer changes it.
  void nextCheckState() override {}
  // Enter and leave also reach a disabled cell, which is how a refused engine gets its footnote.
  void enterEvent(QEnterEvent* event) override {
    strip_->entered(index_);
    QAbstractButton::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    strip_->left(index_);
    QAbstractButton::leaveEvent(event);
  }

 private:
  EngineStrip* strip_;
  int index_;
};

EngineStrip::CellColours EngineStrip::colours(const Option& option, const TavroPalette& palette) {
  // Selection is tested first, so an option that is both selected and refused is painted as
  // selected, though its cell is still disabled.
  if (option.selected) return {palette.onAccent, palette.accent};
  if (option.isRefused()) return {palette.ink3, palette.sunk};
  return {palette.ink2, Qt::transparent};
}

EngineStrip::EngineStrip(const QList<Option>& options, QWidget* parent)
    : QWidget(parent),
      row_(new StripRow(this, this)),
      footnote_(new WrapText({}, TavroFonts::sansFont(10.5), &TavroPalette::ink3)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(row_, 0, Qt::AlignLeft);
  column->addWidget(footnote_);
  setAccessibleRole(row_, QAccessible::Grouping);
  row_->setAccessibleName(classify_view_texts::kEngineLabel.toString());
  footnote_->setLineSpacing(1.5);
  footnote_->setMaximumTextWidth(kFootnoteWidth);
  // Comes last because it needs both the row and the footnote.
  setOptions(options);
}

QList<QAbstractButton*> EngineStrip::cells() const { return cells_; }

void EngineStrip::setOptions(const QList<Option>& options) {
  options_ = options;
  // Cells are kept, so a choice that sets new options from within a press
  // never deletes the cell being pressed.
  while (cells_.size() > options_.size()) {
    QAbstractButton* gone = cells_.takeLast();
    // deleteLater() waits for the event loop, so the cell is hidden at once to stop it taking the
    // pointer meanwhile.
    gone->hide();
    gone->deleteLater();
  }
  while (cells_.size() < options_.size()) {
    auto* cell = new EngineStripCell(this, int(cells_.size()), row_);
    // A child added to a parent that is already visible stays hidden until it is shown.
    cell->show();
    cells_.append(cell);
  }
  for (int i = 0; i < cells_.size(); ++i) {
    const Option& o = options_[i];
    cells_[i]->setText(o.label);
    cells_[i]->setAccessibleName(o.label);
    cells_[i]->setToolTip(o.tooltip());
    cells_[i]->setAccessibleDescription(o.tooltip());
    cells_[i]->setChecked(o.selected);
    cells_[i]->setEnabled(!o.isRefused());
  }
  placeCells();
  // The row has a fixed size policy, so the layout must be told that its hint changed. The repaint
  // is asked of the row, since the cells paint nothing.
  row_->updateGeometry();
  row_->update();
  // The option under the pointer may have become refused, or stopped being so, without the pointer
  // moving.
  refreshFootnote();
}

void EngineStrip::placeCells() {
  const int height = row_->sizeHint().height();
  int x = 0;
  for (int i = 0; i < cells_.size(); ++i) {
    const int width = cellSize(options_[i].label).width();
    cells_[i]->setGeometry(x, 0, width, height);
    // The extra pixel is the gap for the dividing line: after a first cell 55 wide, the second
    // starts at 56 and the line is drawn at 55.
    x += width + 1;
  }
}

void EngineStrip::entered(int index) {
  if (index >= options_.size()) return;
  // The id is remembered rather than the index, so it still means the same engine if new options
  // come in another order.
  hovered_ = options_[index].id;
  refreshFootnote();
}

void EngineStrip::left(int index) {
  if (index >= options_.size()) return;
  // The helper gets both the remembered id and the one being left, so it can tell whether the
  // leave concerns the current cell.
  hovered_ = hoveredAfterLeave(hovered_, options_[index].id);
  refreshFootnote();
}

void EngineStrip::pressed(int index) {
  if (index >= options_.size() || options_[index].isRefused()) return;
  // A copy: the action may hand the strip new options.
  const std::function<void()> choose = options_[index].choose;
  // An option without an action is simply ignored. The selection is not touched here; it changes
  // when new options are set.
  if (choose) choose();
}

void EngineStrip::refreshFootnote() {
  const std::optional<StripFootnote> note = stripFootnote(options_, hovered_);
  footnote_->setVisible(note.has_value());
  if (!note) return;
  footnote_->setText(note->text);
  footnote_->setTint(note->warning ? &TavroPalette::ochre : &TavroPalette::ink3);
}

}  // namespace tavro::app
