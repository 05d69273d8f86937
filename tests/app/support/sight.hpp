// What a person would see wrong on a shown window, checked rather than
// looked at: text cut off by its box (a wrapped text lower than its lines,
// a button's label cut short), and widgets that a layout placed over each
// other or past their parent's edge.
#pragma once

#include <QStringList>

#include "app/configfile/qstring_print.hpp"

class QWidget;

namespace tavro::app::test {

// Each flaw of `window` (shown and laid out) as a line naming the widget and
// its text; empty when a person would see none.
QStringList flaws(QWidget* window);

}  // namespace tavro::app::test
