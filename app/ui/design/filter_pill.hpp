// FilterPill: a capsule button showing a label (sans 11.5 medium) and, 6
// after it, a count (mono 10.5 at 0.75 opacity, printed like "%lld"),
// padded 11 × 3. Selected: `onAccent` text on `accent` with an `accent`
// outline; otherwise `ink2` text, clear, with a `rule` outline. The whole
// capsule takes clicks; a press runs the action (and emits clicked()). No
// hover or focus look of its own.
#pragma once

#include <QAbstractButton>
#include <functional>

namespace tavro::app {

class FilterPill : public QAbstractButton {
  Q_OBJECT

 public:
  static QString countText(qint64 count) { return QString::number(count); }

  explicit FilterPill(const QString& label = {}, qint64 count = 0, bool selected = false,
                      std::function<void()> action = {}, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  void setCount(qint64 count);
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  void setAction(std::function<void()> action);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  void changed();

  qint64 count_ = 0;
  bool selected_ = false;
  std::function<void()> action_;
};

}  // namespace tavro::app
