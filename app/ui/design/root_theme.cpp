#include "ui/design/root_theme.hpp"

#include <QWidget>

#include "core/preferences/preferences.hpp"
#include "ui/design/system_scheme.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

RootTheme::RootTheme(QWidget* root, Preferences& prefs, SystemScheme& scheme)
    : QObject(root), root_(root), prefs_(prefs), scheme_(scheme) {
  connect(&prefs_, &Preferences::changed, this, [this](const QString& key) {
    if (key == kAppearanceKey || key == kAccentKey || key == kDensityKey) refresh();
  });
  connect(&scheme_, &SystemScheme::changed, this, [this] { refresh(); });
  Theme::apply(root_, palette());
}

TavroAppearance RootTheme::appearance() const { return prefs_.appearance(); }

TavroPalette RootTheme::palette() const {
  return tavroTheme(prefs_.appearance(), prefs_.accent(), prefs_.density(), scheme_.isDark());
}

void RootTheme::refresh() {
  const TavroPalette p = palette();
  Theme::apply(root_, p);
  Q_EMIT applied(p);
}

}  // namespace tavro::app
