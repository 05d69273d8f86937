/*
 * Recomputes a root's palette when a look preference or the system scheme changes, and applies it.
 * Both signals lead to refresh(), which applies the palette, restyles the windows if light and
 * dark swapped, and then emits applied(). `prefs` and `scheme` are kept by reference and must
 * outlive their use here.
 */
#include "ui/design/root_theme.hpp"

#include <utility>

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "core/preferences/preferences.hpp"
#include "ui/design/chrome.hpp"
#include "ui/design/system_scheme.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

RootTheme::RootTheme(QWidget* root, Preferences& prefs, SystemScheme& scheme, Chrome chrome)
    : QObject(root), root_(root), prefs_(prefs), scheme_(scheme), chrome_(chrome) {
  connect(&prefs_, &Preferences::changed, this, [this](const QString& key) {
    if (key == kAppearanceKey || key == kAccentKey || key == kDensityKey) refresh();
  });
  connect(&scheme_, &SystemScheme::changed, this, [this] { refresh(); });
  const TavroPalette p = palette();
  dark_ = p.isDark;
  Theme::apply(root_, p);
  if (chrome_ == Chrome::yes) root_->installEventFilter(this);
}

bool RootTheme::eventFilter(QObject* watched, QEvent* event) {
  // Spontaneous show events come from the window system, such as on restoring a minimised window,
  // and need no restyling.
  if (event->type() == QEvent::Show && !event->spontaneous()) restyleWindows();
  return QObject::eventFilter(watched, event);
}

void RootTheme::restyleWindows() {
  // Runs once control is back in the event loop, and reads the state then, so it uses the latest
  // values. With `this` as context, it is dropped if this object is destroyed first.
  QTimer::singleShot(0, this, [this] {
    WindowChrome::applyAppAppearance(prefs_.appearance(), scheme_.isDark());
    WindowChrome::apply(palette().isDark, 3);
  });
}

TavroAppearance RootTheme::appearance() const { return prefs_.appearance(); }

TavroPalette RootTheme::palette() const {
  return tavroTheme(prefs_.appearance(), prefs_.accent(), prefs_.density(), scheme_.isDark());
}

void RootTheme::refresh() {
  const TavroPalette p = palette();
  Theme::apply(root_, p);
  // An accent, a density or a mode that keeps the scheme leaves the window
  // chrome as it is.
  const bool flipped = std::exchange(dark_, p.isDark) != p.isDark;
  if (chrome_ == Chrome::yes && flipped) restyleWindows();
  Q_EMIT applied(p);
}

}  // namespace tavro::app
