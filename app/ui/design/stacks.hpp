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

}  // namespace tavro::app::stacks
