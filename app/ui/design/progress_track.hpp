// ProgressTrack: a 4-px capsule track (`rule2`) as wide as offered, with an
// `accent` fill. With a fraction, the fill covers that share of the width
// (clamped to 0…1; NaN: none). Without one, a segment 0.28 of the width
// glides between the leading edge and the far end (offset 0 to 0.72 of the
// width), easing in and out over 1.1 s each way, for as long as the track
// is shown; hiding it stops the animation.
#pragma once

#include <QWidget>
#include <optional>

class QVariantAnimation;

namespace tavro::app {

class ProgressTrack : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 4;
  static constexpr int kLegMs = 1100;

  // The fill's left edge and width for a track `width` wide: the fraction's
  // share, or the segment at `travel` (0 leading edge, 1 far end).
  struct Span {
    qreal left, width;
  };
  static Span span(std::optional<double> fraction, qreal travel, qreal width);
  // How far the segment has travelled `elapsedMs` after it set off.
  static qreal travelAt(qint64 elapsedMs);

  explicit ProgressTrack(std::optional<double> fraction = {}, QWidget* parent = nullptr);

  void setFraction(std::optional<double> fraction);
  // Holds the segment at `travel` (screenshots, tests); none lets it move.
  void freezeAt(std::optional<qreal> travel);
  bool isAnimating() const;
  Span currentSpan() const;

  QSize sizeHint() const override { return {120, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void run();

  std::optional<double> fraction_;
  std::optional<qreal> frozen_;
  qreal travel_ = 0;
  QVariantAnimation* animation_;
};

}  // namespace tavro::app
