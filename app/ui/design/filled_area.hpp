// FilledArea: a plain area painted in one palette role (panes on `surf`,
// pages on `paper`), for the caller's layout to fill.
#pragma once

#include <QPainter>
#include <QWidget>

#include "ui/design/theme.hpp"

namespace tavro::app {

class FilledArea : public QWidget {
 public:
  explicit FilledArea(QColor TavroPalette::*role, QWidget* parent = nullptr) : QWidget(parent), role_(role) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::of(this).*role_); }

 private:
  QColor TavroPalette::*role_;
};

}  // namespace tavro::app
