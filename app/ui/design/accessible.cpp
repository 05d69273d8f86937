#include "ui/design/accessible.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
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
  QString text(QAccessible::Text t) const override {
    QString text = QAccessibleWidget::text(t);
    if (auto* button = qobject_cast<QAbstractButton*>(widget()); button && t == QAccessible::Name && text.isEmpty()) {
      text = QString(button->text()).remove(u'&');
    }
    return text;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const QVariant selected = widget()->property(kSelectedProperty);
    if (selected.isValid()) {
      s.selectable = true;
      s.selected = selected.toBool();
    }
    // A radio button says whether it is the one chosen.
    if (auto* button = qobject_cast<QAbstractButton*>(widget());
        button && role() == QAccessible::RadioButton && button->isCheckable()) {
      s.checkable = true;
      s.checked = button->isChecked();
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

// An item view as Qt announces it, except that a child asked for by an
// index past its rows is none. A screen reader holds the rows by the
// indices it read, and the desktop bridge tells it nothing when a batch is
// replaced: it asks for rows that are gone, which Qt answers with a warning
// per row. Everything else is Qt's own interface, made for the view once and
// reached only through this one.
class BoundedItemView : public QAccessibleInterface {
 public:
  explicit BoundedItemView(QAccessibleInterface* own) : own_(QAccessible::uniqueId(own)) {}
  ~BoundedItemView() override { QAccessible::deleteAccessibleInterface(own_); }

  bool isValid() const override { return own() && own()->isValid(); }
  QObject* object() const override { return own() ? own()->object() : nullptr; }
  QWindow* window() const override { return own() ? own()->window() : nullptr; }
  QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    return own() ? own()->relations(match) : QList<std::pair<QAccessibleInterface*, QAccessible::Relation>>();
  }
  QAccessibleInterface* focusChild() const override { return own() ? own()->focusChild() : nullptr; }
  QAccessibleInterface* childAt(int x, int y) const override { return own() ? own()->childAt(x, y) : nullptr; }
  QAccessibleInterface* parent() const override { return own() ? own()->parent() : nullptr; }
  QAccessibleInterface* child(int index) const override {
    if (!own() || index < 0 || index >= own()->childCount()) return nullptr;
    return own()->child(index);
  }
  int childCount() const override { return own() ? own()->childCount() : 0; }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!own() || !child || !isRow(child->role())) return -1;
    return own()->indexOfChild(child);
  }
  QString text(QAccessible::Text t) const override { return own() ? own()->text(t) : QString(); }
  void setText(QAccessible::Text t, const QString& text) override {
    if (own()) own()->setText(t, text);
  }
  QRect rect() const override { return own() ? own()->rect() : QRect(); }
  QAccessible::Role role() const override { return own() ? own()->role() : QAccessible::NoRole; }
  QAccessible::State state() const override {
    if (own()) return own()->state();
    QAccessible::State s;
    s.invalid = true;
    return s;
  }
  QColor foregroundColor() const override { return own() ? own()->foregroundColor() : QColor(); }
  QColor backgroundColor() const override { return own() ? own()->backgroundColor() : QColor(); }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return own() ? own()->interface_cast(type) : nullptr;
  }

 private:
  // By id: at the end the registry may drop Qt's interface before this one.
  QAccessibleInterface* own() const { return QAccessible::accessibleInterface(own_); }
  // The children Qt counts for a view. Its viewport and scroll bars have the
  // view as their parent widget too, and a reader asking where one of them
  // sits (a bar shown as a long batch lands) is not one of Qt's rows: Qt
  // answers none as well, with a warning each time.
  static bool isRow(QAccessible::Role role) {
    switch (role) {
      case QAccessible::Cell:
      case QAccessible::ListItem:
      case QAccessible::TreeItem:
      case QAccessible::Row:
      case QAccessible::ColumnHeader:
      case QAccessible::RowHeader:
      case QAccessible::Pane: return true;
      default: return false;
    }
  }

  QAccessible::Id own_;
};

bool makingOwnInterface = false;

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
  if (!widget || makingOwnInterface) return nullptr;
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
  if (qobject_cast<QAbstractItemView*>(widget) && className == QLatin1StringView(object->metaObject()->className())) {
    // Qt's own interface for the view, asked for with this factory out of
    // the way; it stays registered under an id of its own.
    makingOwnInterface = true;
    QAccessibleInterface* own = QAccessible::queryAccessibleInterface(widget);
    makingOwnInterface = false;
    return own ? new BoundedItemView(own) : nullptr;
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

void followInTabOrder(QWidget* anchor, QWidget* content) {
  QList<QWidget*> stops;
  for (QWidget* w = content->nextInFocusChain(); w != content && content->isAncestorOf(w); w = w->nextInFocusChain()) {
    if (w->focusPolicy() & Qt::TabFocus) stops.append(w);
  }
  // Stops the chain left elsewhere (a part moved in from another window).
  for (QWidget* w : content->findChildren<QWidget*>()) {
    if ((w->focusPolicy() & Qt::TabFocus) && !stops.contains(w)) stops.append(w);
  }
  QWidget* previous = anchor;
  for (QWidget* stop : stops) {
    QWidget::setTabOrder(previous, stop);
    previous = stop;
  }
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
