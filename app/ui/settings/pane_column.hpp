// The body of a settings pane: its blocks in one leading-aligned column,
// 14, 22 or 30 apart as the density is compact, standard or roomy.
#pragma once

#include <QVBoxLayout>
#include <QWidget>

namespace tavro::app {

class PaneColumn : public QWidget {
  Q_OBJECT

 public:
  explicit PaneColumn(QWidget* parent = nullptr);

  void addBlock(QWidget* block);
  QVBoxLayout* blocks() const { return blocks_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void followDensity();

  QVBoxLayout* blocks_;
};

}  // namespace tavro::app
