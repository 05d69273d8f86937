// Small pieces the Classification tab's sections share: margin-free rows
// and columns, showing a child only when that changes anything, and the
// explanatory note under a control.
#pragma once

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/design/fonts.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app::section_parts {

inline QVBoxLayout* column(QWidget* owner, int spacing, const QMargins& margins = {}) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(margins);
  layout->setSpacing(spacing);
  return layout;
}

inline QHBoxLayout* line(QWidget* owner, int spacing, const QMargins& margins = {}) {
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(margins);
  layout->setSpacing(spacing);
  return layout;
}

// Leaves a widget alone when it already is as asked, so no layout is redone.
inline void setShown(QWidget* widget, bool shown) {
  if (widget->isHidden() == shown) widget->setVisible(shown);
}

// A note under a control: sans 10.5, line spacing 1.5, at most 460 wide.
inline WrapText* note(const QString& text, Tint tint) {
  auto* out = new WrapText(text, TavroFonts::sansFont(10.5), tint);
  out->setLineSpacing(1.5);
  out->setMaximumTextWidth(460);
  return out;
}

}  // namespace tavro::app::section_parts
