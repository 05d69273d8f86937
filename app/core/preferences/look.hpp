// The three look preferences (appearance, accent, density) as stored texts,
// and the one decision they feed before any colour is chosen: light or dark.
// Headless, so the Settings logic and the tests can use it without a window.
#pragma once

#include <QString>
#include <QStringList>

namespace tavro::app {

// Follow the system's colour scheme, or force light or dark.
enum class TavroAppearance { system, light, dark };
// The accent colour of controls, selections and highlights.
enum class TavroAccent { indigo, teal, terracotta };
// Spacing of rows and panes; screens pick from compact/standard/roomy scales.
enum class TavroDensity { compact, standard, roomy };

// Preference keys, each holding the raw value text of its enum.
inline const QString kAppearanceKey = QStringLiteral("appearance");
inline const QString kAccentKey = QStringLiteral("accent");
inline const QString kDensityKey = QStringLiteral("density");

// The raw value: the case name ("system", "indigo", "compact", ...).
QString rawValue(TavroAppearance v);
QString rawValue(TavroAccent v);
QString rawValue(TavroDensity v);

// A stored text that is not exactly a raw value (case counts: "Dark" is not
// "dark") reads as the default: system, indigo, standard.
TavroAppearance appearanceFromRaw(const QString& text);
TavroAccent accentFromRaw(const QString& text);
TavroDensity densityFromRaw(const QString& text);

// All cases in declaration order.
inline constexpr TavroAppearance kAllAppearances[] = {TavroAppearance::system, TavroAppearance::light,
                                                      TavroAppearance::dark};
inline constexpr TavroAccent kAllAccents[] = {TavroAccent::indigo, TavroAccent::teal, TavroAccent::terracotta};
inline constexpr TavroDensity kAllDensities[] = {TavroDensity::compact, TavroDensity::standard,
                                                 TavroDensity::roomy};

// Whether the palette is dark: forced by light/dark, else the system's scheme.
bool isDark(TavroAppearance appearance, bool systemIsDark);

// One step of a compact/standard/roomy scale (row heights, paddings).
template <typename T>
constexpr T byDensity(TavroDensity d, T compact, T standard, T roomy) {
  switch (d) {
    case TavroDensity::compact: return compact;
    case TavroDensity::roomy: return roomy;
    case TavroDensity::standard: break;
  }
  return standard;
}

}  // namespace tavro::app
