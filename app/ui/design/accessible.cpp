#include "ui/design/accessible.hpp"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace tavro::app {

namespace {

constexpr const char* kRoleProperty = "tavroAccessibleRole";

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  const QVariant role = widget->property(kRoleProperty);
  if (!role.isValid()) return nullptr;
  return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
}

}  // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
  static const bool installed = [] {
    QAccessible::installFactory(roleFactory);
    return true;
  }();
  Q_UNUSED(installed);
  widget->setProperty(kRoleProperty, int(role));
}

}  // namespace tavro::app
