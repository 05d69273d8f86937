// ConfidenceTrack: the 220 × 14 drag track of the minimum confidence.
//
//   track  a 4-px `rule2` capsule across the width, centred vertically
//   fill   with a value v: a 4-px `accent` capsule v × 220 wide from the
//          leading end
//   knob   with a value: a 14-px `paper` circle inside a 1.5-px `accent`
//          ring, centred on the fill's end, but held inside the track so
//          that it is never cut at either end
//
// A value outside 0…1 (from a hand-edited file) is drawn clamped; NaN draws
// as no value. A press and every move of a drag report trackValue(x) of the
// pointer (`changed`, 0.01…0.99 in hundredths); the track never changes its
// own value: the parent writes it and passes it back with setValue().
#pragma once

#include <QRectF>
#include <QWidget>
#include <optional>

namespace tavro::app {

class ConfidenceTrack : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 220, kHeight = 14;

  // What a value draws: the fill's width and the knob's frame.
  struct Shape {
    qreal fill;
    QRectF knob;
  };
  static std::optional<Shape> shape(std::optional<double> value);

  explicit ConfidenceTrack(std::optional<double> value = {}, QWidget* parent = nullptr);

  const std::optional<double>& value() const { return value_; }
  void setValue(std::optional<double> value);

  QSize sizeHint() const override { return {kWidth, kHeight}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 Q_SIGNALS:
  void changed(double value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  std::optional<double> value_;
};

}  // namespace tavro::app
