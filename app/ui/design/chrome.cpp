#include "ui/design/chrome.hpp"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "ui/design/theme.hpp"

namespace tavro::app {

namespace {

int passes = 0;
// Each call of apply() starts a series of passes; a newer series ends the
// retries of older ones, so a late pass of the old look never undoes the new.
quint64 series = 0;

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

void runPass(bool dark, int retries, quint64 ofSeries) {
  if (ofSeries != series) return;
  ++passes;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (WindowChrome::qualifies(w)) style(w, dark);
  }
  if (retries >= 1) {
    QTimer::singleShot(200, Qt::PreciseTimer, qApp, [=] { runPass(dark, retries - 1, ofSeries); });
  }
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

void WindowChrome::apply(bool dark, int retries) { runPass(dark, retries, ++series); }

void WindowChrome::applyAppAppearance(TavroAppearance appearance, bool systemIsDark) {
  const TavroPalette p = tavroTheme(appearance, TavroAccent::indigo, TavroDensity::standard, systemIsDark);
  QApplication::setPalette(Theme::qpalette(p));
}

int WindowChrome::passesRun() { return passes; }

}  // namespace tavro::app
