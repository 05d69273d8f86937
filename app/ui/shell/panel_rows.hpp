// The tray panel's small pieces:
//
//   PanelRow       a count row: a 5-px dot, the label (sans 12.5 `ink`), a
//                  flexible gap, the sub-label (sans 10 `ink3`) and the value
//                  (mono 14 medium in the tint, at least 38 wide, trailing;
//                  "—" without one), 10 apart, padded 8 × 9. Clickable only
//                  when asked (the Lint row); then the whole row takes clicks.
//   FooterAction   a footer button: its symbol ("arrow.clockwise",
//                  "gearshape", "power", painted) and 4 apart its title, in
//                  the link style (sans `size` medium in the tint)
//   DocumentCount  "18 docs" of a vault's facts (mono 9.5 `ink3`), following
//                  them; nothing while the count is unknown
#pragma once

#include <optional>

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>

#include "core/vaults/vault_facts.hpp"
#include "ui/design/tint.hpp"
#include "ui/design/wrap_text.hpp"

class QFocusEvent;

namespace tavro::app {

// Whether focus came from the keyboard (Tab, Backtab, a shortcut): only then
// a control shows its focus ring.
bool isKeyboardFocus(const QFocusEvent* event);

class PanelRow : public QAbstractButton {
  Q_OBJECT

 public:
  PanelRow(Tint dot, const QString& label, QWidget* parent = nullptr);

  void setDot(Tint dot);
  void setLabel(const QString& label);
  void setSub(const QString& sub);
  void setValue(std::optional<qint64> value);
  void setTint(Tint tint);
  // A row that opens something when clicked.
  void setClickable(bool clickable);

  const QString& label() const { return label_; }
  const QString& sub() const { return sub_; }
  // As shown: the count, or "—".
  QString valueText() const;
  QColor dotColour() const;
  QColor valueColour() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void changed();

  bool keyboardFocus_ = false;
  Tint dot_;
  QString label_;
  QString sub_;
  std::optional<qint64> value_;
  Tint tint_ = &TavroPalette::ink;
};

class FooterAction : public QPushButton {
  Q_OBJECT

 public:
  FooterAction(const QString& symbol, const QString& title, QWidget* parent = nullptr);

  const QString& symbol() const { return symbol_; }
  void setTint(Tint tint);
  void setSize(qreal size);
  QColor textColour() const;

  // Paints `symbol` into `rect` with strokes in `colour`.
  static void paintSymbol(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& colour);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  QFont titleFont() const;
  qreal symbolSize() const;

  QString symbol_;
  Tint tint_ = &TavroPalette::accent;
  qreal size_ = 11.5;
};

class DocumentCount : public WrapText {
  Q_OBJECT

 public:
  explicit DocumentCount(VaultFacts* facts = nullptr, QWidget* parent = nullptr);

  VaultFacts* facts() const { return facts_; }
  // Follows `facts` (none: shows nothing).
  void setFacts(VaultFacts* facts);

 protected:
  bool event(QEvent* event) override;

 private:
  void refresh();

  QPointer<VaultFacts> facts_;
};

}  // namespace tavro::app
