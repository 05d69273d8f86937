#include "ui/design/accessible.hpp"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace tavro::app {

namespace {

constexpr const char* kRoleProperty = "tavroAccessibleRole";
constexpr const char* kSelectedProperty = "tavroAccessibleSelected";

// A painted button announced with a role of its own still acts as a
// button: a screen reader can press it, and a tab says whether it is the
// one selected.
class PaintedButton : public QAccessibleWidget {
 public:
  PaintedButton(QAbstractButton* button, QAccessible::Role role) : QAccessibleWidget(button, role) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const QVariant selected = widget()->property(kSelectedProperty);
    if (selected.isValid()) {
      s.selectable = true;
      s.selected = selected.toBool();
    }
    return s;
  }
  QStringList actionNames() const override {
    return widget()->isEnabled() ? QStringList{pressAction()} : QStringList();
  }
  void doAction(const QString& action) override {
    if (action == pressAction() && widget()->isEnabled()) {
      static_cast<QAbstractButton*>(widget())->click();
      return;
    }
    QAccessibleWidget::doAction(action);
  }
};

// Asked for each class of an object from the most derived up, before Qt's
// own factory is asked for the same class.
QAccessibleInterface* factory(const QString& className, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  const QVariant role = widget->property(kRoleProperty);
  if (role.isValid()) {
    const auto r = QAccessible::Role(role.toInt());
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (button && (r == QAccessible::Button || r == QAccessible::PageTab)) return new PaintedButton(button, r);
    return new QAccessibleWidget(widget, r);
  }
  // Qt's interface for a scroll area counts a scroll bar as a child only
  // while it shows and reads a child by index without a bound. When a bar
  // hides (rows replaced, a page grown shorter), an index a screen reader
  // took a moment earlier points past the list and the app follows a stray
  // pointer. A scroll area is a plain widget to a reader: its children are
  // its child widgets, hidden bars included, and an index out of range
  // reads nothing.
  if (className == u"QScrollArea" || className == u"QAbstractScrollArea") {
    return new QAccessibleWidget(widget, QAccessible::Client);
  }
  return nullptr;
}

}  // namespace

void installAccessibleInterfaces() {
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  Q_UNUSED(installed);
}

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
  installAccessibleInterfaces();
  widget->setProperty(kRoleProperty, int(role));
}

void setAccessibleSelected(QWidget* widget, bool selected) {
  installAccessibleInterfaces();
  const QVariant was = widget->property(kSelectedProperty);
  widget->setProperty(kSelectedProperty, selected);
  if (was.isValid() && was.toBool() == selected) return;
  if (QAccessible::isActive()) {
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
  }
}

}  // namespace tavro::app
