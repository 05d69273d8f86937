#include "ui/design/chrome.hpp"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "ui/design/theme.hpp"

namespace tavro::app {

namespace {

int passes = 0;

// The accent a held palette was made with (its accent colour tells).
TavroAccent accentOf(const TavroPalette& p) {
  for (TavroAccent a : kAllAccents) {
    if (p.accent == (p.isDark ? darkValue(a) : lightValue(a))) return a;
  }
  return TavroAccent::indigo;
}

void style(QWidget* window, bool dark) {
  const auto held = Theme::held(window);
  if (held && held->isDark == dark) return;
  const TavroAccent accent = held ? accentOf(*held) : TavroAccent::indigo;
  const TavroDensity density = held ? held->density : TavroDensity::standard;
  Theme::apply(window, dark ? TavroPalette::dark(accent, density) : TavroPalette::light(accent, density));
}

}  // namespace

bool WindowChrome::qualifies(const QWidget* window) {
  if (!window || !window->isWindow()) return false;
  if (window->objectName().contains(QLatin1String("tavro-main"))) return true;
  const Qt::WindowType type = window->windowType();
  if (type != Qt::Window && type != Qt::Dialog) return false;
  if (window->windowFlags().testFlag(Qt::FramelessWindowHint)) return false;
  if (type == Qt::Dialog && window->windowModality() == Qt::WindowModal) return false;
  return true;
}

void WindowChrome::apply(bool dark, int retries) {
  ++passes;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qualifies(w)) style(w, dark);
  }
  if (retries >= 1) {
    QTimer::singleShot(200, Qt::PreciseTimer, qApp, [dark, retries] { apply(dark, retries - 1); });
  }
}

void WindowChrome::applyAppAppearance(TavroAppearance appearance, bool systemIsDark) {
  const TavroPalette p = tavroTheme(appearance, TavroAccent::indigo, TavroDensity::standard, systemIsDark);
  QApplication::setPalette(Theme::qpalette(p));
}

int WindowChrome::passesRun() { return passes; }

}  // namespace tavro::app
