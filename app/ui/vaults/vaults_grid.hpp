// The Vaults screen's grid: as many equal columns as fit at least
// kMinColumn wide, `spacing` apart, filled row by row with items of one
// fixed height (height-for-width).
#pragma once

#include <QLayout>
#include <QList>

namespace tavro::app {

class VaultsGrid : public QLayout {
 public:
  static constexpr int kMinColumn = 300;

  // max(1, ⌊(width + spacing) / (kMinColumn + spacing)⌋).
  static int columns(int width, int spacing);

  VaultsGrid(int rowHeight, int spacing, QWidget* parent = nullptr);
  ~VaultsGrid() override;

  // The items become `widgets`, in this order; widgets no longer listed stay
  // where they are, the caller deletes them.
  void setWidgets(const QList<QWidget*>& widgets);

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;

 private:
  int heightFor(int columns) const;

  QList<QLayoutItem*> items_;
  int rowHeight_;
};

}  // namespace tavro::app
