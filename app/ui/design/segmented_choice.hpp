// SegmentedChoice: a row of text segments in one rounded outline; the
// segments whose value equals the selection are filled (`onAccent` on
// `accent`), the others are `ink` on clear. Segments are as wide as their
// padded labels, separated by 1-px `rule` lines, inside a 1-px `rule`
// border; the control keeps its natural size.
//
// The caller owns the selection: a press reports the segment's value
// (pressed(), also for the segment already selected) and the caller answers
// with setSelection(). Segments are buttons, so Tab reaches them and Space
// presses them; to a screen reader they are one radio group (the control,
// named by the caller) of radio buttons named by their labels, the selected
// one checked.
//
//   size     font             padding   radius
//   header   sans 11 medium   11 × 4    6
//   block    sans 11.5 medium 14 × 6    7
//   row      mono 11          13 × 5    7
#pragma once

#include <QFont>
#include <QList>
#include <QVariant>
#include <QWidget>

namespace tavro::app {

class SegmentedChoice : public QWidget {
  Q_OBJECT

 public:
  enum class Size { header, block, row };
  struct Metrics {
    QFont font;
    int paddingX, paddingY;
    qreal radius;
  };
  static Metrics metrics(Size size);

  struct Option {
    QVariant value;
    QString label;
    // What a screen reader calls the option when its label is a bare value
    // ("auto", "true"); empty: the label.
    QString accessibleName = {};
  };

  explicit SegmentedChoice(const QList<Option>& options = {}, Size size = Size::block, QWidget* parent = nullptr);

  void setOptions(const QList<Option>& options);
  void setSize(Size size);
  void setSelection(const QVariant& value);
  const QVariant& selection() const { return selection_; }

  // Whether the segment at `index` is drawn selected.
  bool isFilled(int index) const;
  // The segment buttons, left to right.
  QList<QWidget*> segments() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 Q_SIGNALS:
  void pressed(const QVariant& value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void place();
  QList<int> widths() const;

  QList<Option> options_;
  Size size_;
  QVariant selection_;
  QList<QWidget*> segments_;
};

}  // namespace tavro::app
