// Text components.
//
//   MicroLabel   `text` upper-cased in the micro font at `size`, letters
//                `size` × 0.13 apart, in `tint` (else `ink3`); wraps
//   MonoBlock    selectable mono `size` text (line spacing 2) in `tint`
//                (else `ink`), padded 9 in a `sunk` box with a 1-px `rule2`
//                border (radius 6), across the offered width
//   FactRow      key and value, top-aligned: key, a gap of at least 32, the
//                value (selectable, wrapping, its lines trailing-aligned).
//                monoKey: key mono 10.5 `ink2`, value sans 11.5; else key
//                sans 11 `ink3`, value mono 10.5; value `ink`. dotted: 3 px
//                above and below, and a `rule2` hairline along the bottom
//   ScreenTitle  `title` (sans 17 semibold, tracking -0.17, `ink`) and, 10
//                apart on its baseline, `subtitle` (sans 12 `ink2`, at most
//                two lines)
#pragma once

#include <optional>

#include "ui/design/tint.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app {

class MicroLabel : public WrapText {
  Q_OBJECT

 public:
  static QFont fontFor(qreal size);
  // The label as a delegate draws it (upper-cased, one line).
  static TextBlock block(const QString& text, qreal size);

  explicit MicroLabel(const QString& text = {}, qreal size = 9, std::optional<Tint> tint = {},
                      QWidget* parent = nullptr);
  void setText(const QString& text);
  void setSize(qreal size);
  void setTint(std::optional<Tint> tint);
};

class MonoBlock : public QWidget {
  Q_OBJECT

 public:
  explicit MonoBlock(const QString& text = {}, qreal size = 11, std::optional<Tint> tint = {},
                     QWidget* parent = nullptr);
  void setText(const QString& text);
  void setSize(qreal size);
  void setTint(std::optional<Tint> tint);
  WrapText* textView() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  WrapText* text_;
};

class FactRow : public QWidget {
  Q_OBJECT

 public:
  explicit FactRow(const QString& key = {}, const QString& value = {}, bool dotted = false, bool monoKey = false,
                   QWidget* parent = nullptr);
  void setKey(const QString& key);
  void setValue(const QString& value);
  void setDotted(bool dotted);
  void setMonoKey(bool monoKey);
  WrapText* keyView() const { return key_; }
  WrapText* valueView() const { return value_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void restyle();

  WrapText* key_;
  WrapText* value_;
  bool dotted_ = false;
  bool monoKey_ = false;
};

class ScreenTitle : public QWidget, public Baselined {
  Q_OBJECT

 public:
  explicit ScreenTitle(const QString& title = {}, const std::optional<QString>& subtitle = {},
                       QWidget* parent = nullptr);
  void setTitle(const QString& title);
  void setSubtitle(const std::optional<QString>& subtitle);
  WrapText* titleView() const { return title_; }
  WrapText* subtitleView() const { return subtitle_; }
  qreal firstBaseline() const override;

 private:
  WrapText* title_;
  WrapText* subtitle_;
};

}  // namespace tavro::app
