// Layouts without margins (unless given), the way most components stack
// their parts.
#pragma once

#include <QHBoxLayout>
#include <QMargins>
#include <QVBoxLayout>

namespace tavro::app::stacks {

// A column on `owner`, its items `spacing` apart.
inline QVBoxLayout* column(QWidget* owner, int spacing, const QMargins& margins = {}) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(margins);
  layout->setSpacing(spacing);
  return layout;
}

// A row on `owner`, its items `spacing` apart.
inline QHBoxLayout* line(QWidget* owner, int spacing, const QMargins& margins = {}) {
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(margins);
  layout->setSpacing(spacing);
  return layout;
}

// A row for a parent layout, its items `spacing` apart.
inline QHBoxLayout* row(int spacing) { return line(nullptr, spacing); }

// A column for a parent row holding `mark` `top` below the row's top and
// nothing beneath: a mark that sits beside the first line of a text.
inline QVBoxLayout* lowered(QWidget* mark, int top) {
  auto* layout = new QVBoxLayout();
  layout->setContentsMargins(0, top, 0, 0);
  layout->addWidget(mark);
  layout->addStretch(1);
  return layout;
}

}  // namespace tavro::app::stacks
