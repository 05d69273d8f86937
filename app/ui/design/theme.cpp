/*
 * Stores a palette on a widget and lets everything below it find that palette by walking up the
 * parents. apply() sets it on a root, then tells each widget under it to measure and paint again.
 * A widget with no palette on itself or above it gets a shared default.
 */
#include "ui/design/theme.hpp"

#include <QCoreApplication>
#include <QLayout>
#include <QVariant>
#include <QWidget>

namespace tavro::app {

namespace {

// A dynamic property, so any QWidget can hold a palette without a special base class.
constexpr const char* kHeldProperty = "tavroPalette";

const TavroPalette& defaultPalette() {
  static const TavroPalette p = TavroPalette::light(TavroAccent::indigo, TavroDensity::standard);
  return p;
}

}  // namespace

std::optional<TavroPalette> Theme::held(const QWidget* w) {
  if (!w) return std::nullopt;
  const QVariant v = w->property(kHeldProperty);
  // An invalid variant means the property was never set, which tells "none held" from a stored
  // palette.
  if (!v.isValid()) return std::nullopt;
  return v.value<TavroPalette>();
}

TavroPalette Theme::of(const QWidget* w) {
  // The nearest holder wins, so a subtree can carry a palette other than its window's.
  for (; w; w = w->parentWidget()) {
    if (auto p = held(w)) return *p;
  }
  return defaultPalette();
}

QEvent::Type Theme::changeEvent() {
  // Registered once, on first use, since each registration would hand out a new type.
  static const auto type = QEvent::Type(QEvent::registerEventType());
  return type;
}

QPalette Theme::qpalette(const TavroPalette& p) {
  // The two-colour constructor derives the bevel roles (Light, Dark, Shadow,
  // Midlight) that Fusion draws frames with.
  QPalette q(p.surf, p.paper);
  q.setColor(QPalette::Window, p.paper);
  q.setColor(QPalette::WindowText, p.ink);
  q.setColor(QPalette::Base, p.surf);
  q.setColor(QPalette::AlternateBase, p.sunk);
  q.setColor(QPalette::Text, p.ink);
  q.setColor(QPalette::PlaceholderText, p.ink3);
  q.setColor(QPalette::Button, p.surf);
  q.setColor(QPalette::ButtonText, p.ink);
  q.setColor(QPalette::BrightText, p.onAccent);
  q.setColor(QPalette::Highlight, p.accent);
  q.setColor(QPalette::HighlightedText, p.onAccent);
  q.setColor(QPalette::Link, p.accent);
  q.setColor(QPalette::LinkVisited, p.accent);
  q.setColor(QPalette::ToolTipBase, p.surf);
  q.setColor(QPalette::ToolTipText, p.ink);
  q.setColor(QPalette::Mid, p.rule);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    q.setColor(QPalette::Disabled, role, p.ink3);
  }
  q.setColor(QPalette::Disabled, QPalette::Highlight, p.ink3);
  // Mark every role as set, derived ones included.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
      const auto role = QPalette::ColorRole(r);
      if (role == QPalette::NoRole) continue;
      // Writing a brush back looks idle but marks the role as set, so the widget does not take it
      // from its parent or the application.
      q.setBrush(group, role, q.brush(group, role));
    }
  }
  return q;
}

void Theme::apply(QWidget* root, const TavroPalette& palette) {
  if (!root) return;
  // A root that holds nothing never equals a palette, so the first apply() always goes through.
  if (held(root) == palette) return;
  // Set before the events go out, so a handler calling of() finds the new palette.
  root->setProperty(kHeldProperty, QVariant::fromValue(palette));
  root->setPalette(qpalette(palette));
  root->setAutoFillBackground(true);
  QList<QWidget*> under = root->findChildren<QWidget*>();
  under.prepend(root);
  // The events are delivered at once while this list holds plain pointers, so a handler must not
  // delete widgets under `root`.
  for (QWidget* w : under) {
    QEvent e(changeEvent());
    QCoreApplication::sendEvent(w, &e);
    // Size hints may depend on the palette, so geometry and layouts are refreshed as well as the
    // pixels.
    w->updateGeometry();
    if (QLayout* l = w->layout()) l->invalidate();
    w->update();
  }
}

}  // namespace tavro::app
