/*
 * Each hairline stretches along its length and stays fixed across it, so layouts cannot thicken
 * it; assistive tools meet both as separators.
 */
#include "ui/design/rules.hpp"

namespace tavro::app {

Rule::Rule(const RuleLook& look, QWidget* parent) : Painted(look, parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleRole(this, QAccessible::Separator);
}

VRule::VRule(const RuleLook& look, QWidget* parent) : Painted(look, parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  setAccessibleRole(this, QAccessible::Separator);
}

}  // namespace tavro::app
