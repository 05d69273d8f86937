// FlowLayout: children side by side at their size hints, left to right; a
// new row starts when the next child would not fit the width (a child that
// fits exactly stays). Rows are left-aligned and stacked `lineSpacing`
// apart, each child centred in its row's height. A child wider than the
// width stands alone in its row at full width; nothing is shrunk.
#pragma once

#include <QLayout>
#include <QList>
#include <optional>

namespace tavro::app {

struct FlowArrangement {
  // Widest row (no more than the width) by the rows' heights and gaps.
  QSize size;
  // Each child's frame, from the top left of the bounds.
  QList<QRect> frames;
};

// Arranges children of `sizes` for `width`; without one, all in one row.
FlowArrangement arrange(const QList<QSize>& sizes, std::optional<int> width, int spacing, int lineSpacing);

class FlowLayout : public QLayout {
 public:
  FlowLayout(int spacing, int lineSpacing, QWidget* parent = nullptr);
  ~FlowLayout() override;

  int lineSpacing() const { return lineSpacing_; }

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Shown children and their size hints.
  QList<QLayoutItem*> shown() const;
  FlowArrangement arrangeFor(std::optional<int> width) const;

  QList<QLayoutItem*> items_;
  int lineSpacing_;
};

}  // namespace tavro::app
