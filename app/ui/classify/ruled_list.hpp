// RuledList: rows stacked with no spacing on `surf`, clipped to a rounded
// rectangle (radius 8) with a 1-px `rule` border drawn inside it, and a 1-px
// `rule2` line along the bottom of every shown row but the last; at most 560
// wide. A subclass paints behind each row (paintRow) before the lines.
#pragma once

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace tavro::app {

struct TavroPalette;

class RuledList : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxWidth = 560;
  static constexpr qreal kRadius = 8;

  explicit RuledList(QWidget* parent = nullptr);
  // Adds a row under the others.
  void addRow(QWidget* row);
  // The shown rows, top to bottom.
  QList<QWidget*> shownRows() const;
  // Whether a line is drawn under `row`: every shown row but the last.
  bool isRuled(const QWidget* row) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  virtual void paintRow(QPainter&, const QWidget*, const TavroPalette&) {}

 private:
  QVBoxLayout* rows_;
};

}  // namespace tavro::app
