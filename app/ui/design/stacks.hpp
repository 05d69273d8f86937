// Layouts without margins, the way most components stack their parts.
#pragma once

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tavro::app::stacks {

// A column on `owner`, its items `spacing` apart.
inline QVBoxLayout* column(QWidget* owner, int spacing) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

// A row for a parent layout, its items `spacing` apart.
inline QHBoxLayout* row(int spacing) {
  auto* layout = new QHBoxLayout;
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

}  // namespace tavro::app::stacks
