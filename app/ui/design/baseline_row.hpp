// BaselineRow: a row layout that aligns its children on their first text
// baseline (or on their tops), for titles beside subtitles, numbered rows and
// key-value rows. A child that is not Baselined counts its bottom edge as its
// baseline.
//
// Widths: a `fixed` child keeps its size hint; a `natural` child takes its
// size hint, and when the row is too short the natural children shrink in
// proportion to it (not below their minimum), wrapping if they can; `fill`
// children share what is left over. Children with height-for-width get their
// height for the width they were given. Children are placed from the left;
// the row does not stretch them beyond these widths.
#pragma once

#include <QLayout>
#include <QList>

namespace tavro::app {

// A widget that knows where its first line of text sits.
class Baselined {
 public:
  virtual ~Baselined() = default;
  // Distance from the widget's top to its first baseline.
  virtual qreal firstBaseline() const = 0;
};

class BaselineRow : public QLayout {
 public:
  enum class Align { firstBaseline, top };
  enum class Width { natural, fixed, fill };

  explicit BaselineRow(QWidget* parent = nullptr, Align align = Align::firstBaseline);
  ~BaselineRow() override;

  void addWidget(QWidget* widget, Width width = Width::natural);
  // A fixed gap (on top of the spacing on each side of it).
  void addSpacing(int px);

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;
  void invalidate() override;

 private:
  struct Entry {
    QLayoutItem* item;
    Width width;
  };
  struct Placed {
    QList<QRect> frames;  // per entry, relative to the contents' top left
    int height = 0;
  };
  Placed place(int width) const;
  int naturalWidth() const;

  QList<Entry> entries_;
  Align align_;
  mutable int cachedWidth_ = -1;
  mutable int cachedHeight_ = 0;
};

}  // namespace tavro::app
