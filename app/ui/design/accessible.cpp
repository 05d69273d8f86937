#include "ui/design/accessible.hpp"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

namespace tavro::app {

namespace {

constexpr const char* kRoleProperty = "tavroAccessibleRole";
constexpr const char* kSelectedProperty = "tavroAccessibleSelected";

// A widget announced with a role of its own. Qt makes a widget's interface
// at the first accessibility event sent for it, often inside its
// constructor, and keeps it for the widget's life: the role is read from the
// widget each time, so a role given later (a row made clickable) still
// holds. A button announced as a button, a tab or a radio button still acts
// as one: a screen reader can press it, and a tab says whether it is the one
// selected.
class RoleWidget : public QAccessibleWidget {
 public:
  explicit RoleWidget(QWidget* widget) : QAccessibleWidget(widget) {}
  QAccessible::Role role() const override { return QAccessible::Role(widget()->property(kRoleProperty).toInt()); }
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
    if (!pressable()) return QAccessibleWidget::actionNames();
    return widget()->isEnabled() ? QStringList{pressAction()} : QStringList();
  }
  void doAction(const QString& action) override {
    if (QAbstractButton* button = pressable(); button && action == pressAction()) {
      if (button->isEnabled()) button->click();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  QAbstractButton* pressable() const {
    const QAccessible::Role r = role();
    return r == QAccessible::Button || r == QAccessible::PageTab || r == QAccessible::RadioButton
               ? qobject_cast<QAbstractButton*>(widget())
               : nullptr;
  }
};

// A painted switch (a checkable button of our own). Qt's interface for a
// checkable button toggles it without a click, so what listens to clicks
// (the login switch writing its autostart entry) never hears it: here
// the toggle is the click.
class SwitchWidget : public QAccessibleWidget {
 public:
  explicit SwitchWidget(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::CheckBox) {}
  QString text(QAccessible::Text t) const override {
    QString text = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && text.isEmpty()) text = QString(button()->text()).remove(u'&');
    return text;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = button()->isChecked();
    return s;
  }
  QStringList actionNames() const override {
    return button()->isEnabled() ? QStringList{toggleAction()} : QStringList();
  }
  void doAction(const QString& action) override {
    if (action == toggleAction() || action == pressAction()) {
      if (button()->isEnabled()) button()->click();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A checkable button painted by the app, not one of Qt's own.
bool isPaintedSwitch(QWidget* widget) {
  auto* button = qobject_cast<QAbstractButton*>(widget);
  return button && button->isCheckable() && !qobject_cast<QPushButton*>(widget) &&
         !qobject_cast<QToolButton*>(widget) && !qobject_cast<QCheckBox*>(widget) &&
         !qobject_cast<QRadioButton*>(widget);
}

// Asked for each class of an object from the most derived up, before Qt's
// own factory is asked for the same class.
QAccessibleInterface* factory(const QString& className, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  if (widget->property(kRoleProperty).isValid()) return new RoleWidget(widget);
  if (isPaintedSwitch(widget)) return new SwitchWidget(static_cast<QAbstractButton*>(widget));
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
