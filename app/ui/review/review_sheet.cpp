/*
 * Strips both buttons of their Return behaviour and appends them, pushed to opposite ends, as the
 * last row of the sheet's column.
 */
#include "ui/review/review_sheet.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro::app {

QPushButton* ReviewSheet::noReturn(QPushButton* button) {
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

void ReviewSheet::addButtons(QPushButton* leaving, QPushButton* acting) {
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(noReturn(leaving), 0, Qt::AlignVCenter);
  buttons->addStretch(1);
  buttons->addWidget(noReturn(acting), 0, Qt::AlignVCenter);
  column()->addLayout(buttons);
  // Only `leaving` is wired here; `acting` gets no slot from this method.
  connect(leaving, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace tavro::app
