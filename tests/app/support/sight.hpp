// What a person would see wrong on a shown window, checked rather than
// looked at: text cut off by its box (a wrapped text lower than its lines,
// a button's label cut short), widgets that a layout placed over each other
// or past their parent's edge, and text fainter on what is drawn behind it
// than 3:1, the floor the palette holds for its faintest ink.
#pragma once

#include <QImage>
#include <QStringList>

#include "app/configfile/qstring_print.hpp"

class QWidget;

namespace tavro::app::test {

// Contrast a text needs against the colour it is painted on.
inline constexpr double kLeastTextContrast = 3.0;

// Each flaw of `window` (shown and laid out) as a line naming the widget and
// its text; empty when a person would see none. `picture` is the window as
// grab() draws it; taken here when null.
QStringList flaws(QWidget* window, QImage picture = {});

}  // namespace tavro::app::test
