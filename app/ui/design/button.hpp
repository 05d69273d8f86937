// TavroButton: the app's push button in one of four kinds. It is a
// QPushButton, so dialogs keep their default and cancel buttons and the
// keyboard works as usual; pressed is isDown(), enabled is isEnabled() (a
// disabled parent disables it). No hover look.
//
//   primary    sans 11.5 semibold `onAccent` on `accent`, padded 14 × 6
//   secondary  sans 11.5 medium, padded 11 × 5, a 1-px border; text and
//              border in the tint, else `ink2` text when quiet (`ink`
//              otherwise) and a `rule` border; `sunk` fill while pressed
//   link       sans `linkSize` medium in the tint (else `accent`), no padding;
//              only the label's rectangle takes clicks
//   ink        sans 12 semibold `paper` on `ink`, padded 14 × 6
//
// Shapes are rounded rectangles of radius 6 filling the widget. Opacity:
// 0.4 when disabled; while pressed 0.82 (primary, ink), 1 (secondary) or
// 0.6 (link); else 1. A font set on the button with setFont() replaces the
// kind's font. "&" marks a mnemonic ("&&" shows one "&").
#pragma once

#include <QPushButton>
#include <optional>

#include "ui/design/tint.hpp"

namespace tavro::app {

class TavroButton : public QPushButton {
  Q_OBJECT

 public:
  enum class Kind { primary, secondary, link, ink };

  static qreal opacity(Kind kind, bool enabled, bool pressed);

  explicit TavroButton(const QString& text = {}, Kind kind = Kind::secondary, QWidget* parent = nullptr);

  Kind kind() const { return kind_; }
  void setKind(Kind kind);
  // Secondary only: `ink2` text when there is no tint.
  void setQuiet(bool quiet);
  // Secondary: text and border; link: text.
  void setTint(std::optional<Tint> tint);
  // Link only: the label's size (default 11.5).
  void setLinkSize(qreal size);

  // What the button paints now, from its kind, state and palette.
  qreal currentOpacity() const;
  QColor textColour() const;
  QColor fillColour() const;    // transparent: none
  QColor borderColour() const;  // transparent: none
  // The label's rectangle within the button.
  QRect labelRect() const;
  // Distance from the button's top to the label's baseline at its natural
  // height, for rows that align on baselines.
  qreal labelBaseline() const;
  // The label as painted: cut at the end with "…" when the button is
  // narrower than it.
  QString shownLabel() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void changeEvent(QEvent* event) override;

 private:
  QFont labelFont() const;
  QSizeF padding() const;
  void changed();

  Kind kind_;
  bool quiet_ = false;
  std::optional<Tint> tint_;
  qreal linkSize_ = 11.5;
};

}  // namespace tavro::app
