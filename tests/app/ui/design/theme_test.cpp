/*
 * Checks how a theme applied to one widget reaches those under it: Theme::apply() makes the widget
 * a root, Theme::of() finds the palette that holds for a widget, and a root inside another keeps
 * its own. The theme is carried in two forms, as a QPalette for stock Qt widgets and as a change
 * event for those that read the full palette. The Probe counts these events to show when they
 * arrive.
 */
#include "ui/design/theme.hpp"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/support/shots.hpp"

namespace tavro::app {
namespace {

// Counts theme change events.
class Probe : public QWidget {
 public:
  using QWidget::QWidget;
  // The tests set this back to 0 to count from a chosen moment.
  int changes = 0;

 protected:
  bool event(QEvent* e) override {
    // Only counts; the event still goes on to QWidget, so its usual handling is kept.
    if (e->type() == Theme::changeEvent()) ++changes;
    return QWidget::event(e);
  }
};

TEST(Theme, WidgetOutsideAnyRootGetsTheDefault) {
  QWidget alone;
  QLabel child(&alone);
  EXPECT_EQ(Theme::of(&child), TavroPalette::light(TavroAccent::indigo, TavroDensity::standard));
  EXPECT_EQ(Theme::of(nullptr), TavroPalette::light(TavroAccent::indigo, TavroDensity::standard));
  // Asking for a theme gives the default but does not turn the widget into a root.
  EXPECT_FALSE(Theme::held(&alone));
}

TEST(Theme, LightAndDarkRootsSideBySide) {
  // A light window holding a dark preview, as the Appearance pane does.
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  auto* lightLabel = new QLabel(QStringLiteral("Light"));
  auto* preview = new QWidget;
  auto* darkLabel = new QLabel(QStringLiteral("Dark"), preview);
  layout->addWidget(lightLabel);
  layout->addWidget(preview);
  const TavroPalette light = TavroPalette::light(TavroAccent::teal, TavroDensity::roomy);
  const TavroPalette dark = TavroPalette::dark(TavroAccent::indigo, TavroDensity::compact);
  Theme::apply(&window, light);
  Theme::apply(preview, dark);

  EXPECT_EQ(Theme::of(lightLabel), light);
  EXPECT_EQ(Theme::of(darkLabel), dark);
  EXPECT_EQ(lightLabel->palette().color(QPalette::WindowText), light.ink);
  EXPECT_EQ(darkLabel->palette().color(QPalette::WindowText), dark.ink);

  // Re-applying the window's theme leaves the preview's own palette alone.
  Theme::apply(&window, TavroPalette::light(TavroAccent::terracotta, TavroDensity::roomy));
  // A palette set on the window spreads to its children in Qt, so a root within it has to hold its
  // own against that.
  EXPECT_EQ(darkLabel->palette().color(QPalette::Window), dark.paper);

  window.resize(240, 80);
  const QImage shot = test::shoot(&window, QStringLiteral("theme-scopes"));
  // The window has gone from teal to terracotta by now. The comparison with the first palette
  // still holds because the paper does not depend on the accent.
  EXPECT_EQ(shot.pixelColor(4, 4), light.paper);
  EXPECT_EQ(shot.pixelColor(preview->geometry().center()), dark.paper);
}

TEST(Theme, QPaletteRoles) {
  for (const TavroPalette& p : {TavroPalette::light(TavroAccent::teal, TavroDensity::standard),
                                TavroPalette::dark(TavroAccent::terracotta, TavroDensity::standard)}) {
    const QPalette q = Theme::qpalette(p);
    struct Role {
      QPalette::ColorRole role;
      QColor colour;
    } roles[] = {
        {QPalette::Window, p.paper},        {QPalette::Base, p.surf},
        {QPalette::Text, p.ink},            {QPalette::PlaceholderText, p.ink3},
        {QPalette::Highlight, p.accent},    {QPalette::HighlightedText, p.onAccent},
        {QPalette::Mid, p.rule},            {QPalette::WindowText, p.ink},
    };
    for (const Role& r : roles) {
      EXPECT_EQ(q.color(QPalette::Active, r.role), r.colour) << int(r.role) << " dark " << p.isDark;
    }
    // Disabled text takes the same ink as a placeholder.
    EXPECT_EQ(q.color(QPalette::Disabled, QPalette::Text), p.ink3);
  }
}

TEST(Theme, DarkRootKeepsItsRolesUnderALightApplicationPalette) {
  // The application palette is shared by the whole process, so it is kept here and put back at the
  // end for the tests that follow.
  const QPalette before = QApplication::palette();
  QApplication::setPalette(Theme::qpalette(TavroPalette::light(TavroAccent::indigo, TavroDensity::standard)));
  QWidget root;
  QWidget child(&root);
  const TavroPalette dark = TavroPalette::dark(TavroAccent::indigo, TavroDensity::standard);
  Theme::apply(&root, dark);
  const QPalette expected = Theme::qpalette(dark);
  // Qt fills a role that a widget's palette leaves unset from the application's palette. Going
  // through the whole range finds a role the theme forgot, which would show up light inside the
  // dark root.
  for (int r = 0; r < QPalette::NColorRoles; ++r) {
    // NoRole lies within the range but stands for no colour.
    if (r == QPalette::NoRole) continue;
    EXPECT_EQ(child.palette().color(QPalette::ColorRole(r)), expected.color(QPalette::ColorRole(r))) << r;
  }
  QApplication::setPalette(before);
}

TEST(Theme, ChangeReachesEveryWidgetUnderTheRoot) {
  Probe root;
  auto* layout = new QVBoxLayout(&root);
  auto* a = new Probe;
  auto* b = new Probe;
  // A grandchild outside the layout, to show that the event goes deeper than the root's direct
  // children.
  auto* inner = new Probe(b);
  layout->addWidget(a);
  layout->addWidget(b);
  Theme::apply(&root, TavroPalette::light(TavroAccent::indigo, TavroDensity::standard));
  // The first apply() has already been counted, so the counts start afresh.
  for (Probe* p : {&root, a, b, inner}) p->changes = 0;

  // Density alone: the QPalette stays the same, the change event still comes.
  const QPalette qBefore = root.palette();
  Theme::apply(&root, TavroPalette::light(TavroAccent::indigo, TavroDensity::roomy));
  // Density has no place in a QPalette, so Qt's own palette change would not announce it; widgets
  // that size themselves by density rely on the theme's event.
  EXPECT_EQ(root.palette(), qBefore);
  for (Probe* p : {&root, a, b, inner}) EXPECT_EQ(p->changes, 1);
  EXPECT_EQ(Theme::of(inner).density, TavroDensity::roomy);

  // The same palette again is no change.
  Theme::apply(&root, TavroPalette::light(TavroAccent::indigo, TavroDensity::roomy));
  // Still 1 from the density change: a palette equal to the current one sends no event.
  for (Probe* p : {&root, a, b, inner}) EXPECT_EQ(p->changes, 1);
}

}  // namespace
}  // namespace tavro::app
