// TavroField: the app's text field, a QLineEdit on a rounded rectangle
// (radius 6) filled with `background` (default `surf`) and outlined 1 px in
// `edge` whatever its state (the caret shows focus). Text `ink` in mono or
// sans 11.5, padded 8 × 5; the placeholder is `ink3`.
//
// Qt's line edit draws its font at whole pixels, so 11.5 shows at 12.
#pragma once

#include <QLineEdit>
#include <optional>

#include "ui/design/tint.hpp"

namespace tavro::app {

class TavroField : public QLineEdit {
  Q_OBJECT

 public:
  explicit TavroField(bool mono = false, std::optional<Tint> background = {}, QWidget* parent = nullptr);

  void setMono(bool mono);
  bool isMono() const { return mono_; }
  void setBackground(std::optional<Tint> background);
  QColor backgroundColour() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool mono_ = false;
  std::optional<Tint> background_;
};

}  // namespace tavro::app
