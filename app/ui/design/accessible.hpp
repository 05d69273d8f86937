// Accessible roles for painted widgets. A plain QWidget is announced as a
// "client" area; a component that shows text or acts as a control says what
// it is, and its accessible name is its visible text (else its help text).
// A scroll area is announced as a plain widget (see accessible.cpp).
#pragma once

#include <QAccessible>

class QWidget;

namespace tavro::app {

// Installs the app's accessible interfaces; before any window is shown.
// The functions below install them too.
void installAccessibleInterfaces();
// Announces `widget` with `role`, also after a screen reader asked for it
// (a later call changes the role). A button announced as a button or a tab
// keeps its press action.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);
// Tells a screen reader whether `widget` (a tab, a list entry) is the
// selected one.
void setAccessibleSelected(QWidget* widget, bool selected);
// Puts the Tab stops inside `content` right after `anchor`, in their order.
// Widgets given a parent once the window is put together (rows made when an
// answer lands, a pane rebuilt for each selection) otherwise come after every
// other control of the window.
void followInTabOrder(QWidget* anchor, QWidget* content);

}  // namespace tavro::app
