#include "ui/classify/ruled_list.hpp"

#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/design/paint.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

namespace {

// A parent layout asks for the height at its own width, not at the list's
// capped one, and a layout on a widget answers for it: answered at the full
// width, wrapped rows would get too few lines and be cut.
class CappedColumn : public QVBoxLayout {
 public:
  using QVBoxLayout::QVBoxLayout;
  int heightForWidth(int width) const override {
    return QVBoxLayout::heightForWidth(std::min(width, parentWidget()->maximumWidth()));
  }
  int minimumHeightForWidth(int width) const override {
    return QVBoxLayout::minimumHeightForWidth(std::min(width, parentWidget()->maximumWidth()));
  }
};

}  // namespace

RuledList::RuledList(QWidget* parent) : QWidget(parent), rows_(new CappedColumn(this)) {
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  setMaximumWidth(kMaxWidth);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void RuledList::addRow(QWidget* row) { rows_->addWidget(row); }

QList<QWidget*> RuledList::shownRows() const {
  QList<QWidget*> out;
  for (int i = 0; i < rows_->count(); ++i) {
    QWidget* row = rows_->itemAt(i)->widget();
    if (row && !row->isHidden()) out.append(row);
  }
  return out;
}

bool RuledList::isRuled(const QWidget* row) const {
  const QList<QWidget*> shown = shownRows();
  return !shown.isEmpty() && shown.last() != row && shown.contains(row);
}

void RuledList::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const TavroPalette palette = Theme::of(this);
  const QRectF outline(rect());
  const auto corners = paint::Corners::all(kRadius);
  painter.setClipPath(paint::rounded(outline, corners));
  painter.fillRect(outline, palette.surf);
  const QList<QWidget*> shown = shownRows();
  for (const QWidget* row : shown) {
    paintRow(painter, row, palette);
    if (row != shown.last()) {
      const QRect frame = row->geometry();
      Rule::paint(painter, QRectF(0, frame.bottom(), width(), 1), {}, palette);
    }
  }
  painter.setClipping(false);
  paint::strokeInside(painter, outline, corners, 1, palette.rule);
}

}  // namespace tavro::app
