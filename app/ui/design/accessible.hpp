// Accessible roles for painted widgets. A plain QWidget is announced as a
// "client" area; a component that shows text or acts as a control says what
// it is, and its accessible name is its visible text (else its help text).
#pragma once

#include <QAccessible>

class QWidget;

namespace tavro::app {

// Announces `widget` with `role` (before any screen reader asked for it).
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

}  // namespace tavro::app
