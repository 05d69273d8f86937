/*
 * Translates the look settings between enum cases and stored texts, and settles whether the
 * palette is dark. Reading has no table of its own: it tries the rawValue of each listed case, so
 * both directions share one spelling.
 */
#include "core/preferences/look.hpp"

namespace tavro::app {

// The default case leaves the switch for the final return, so a value outside the enum also gives
// "system". The two overloads below are built the same way.
QString rawValue(TavroAppearance v) {
  switch (v) {
    case TavroAppearance::light: return QStringLiteral("light");
    case TavroAppearance::dark: return QStringLiteral("dark");
    case TavroAppearance::system: break;
  }
  return QStringLiteral("system");
}

QString rawValue(TavroAccent v) {
  switch (v) {
    case TavroAccent::teal: return QStringLiteral("teal");
    case TavroAccent::terracotta: return QStringLiteral("terracotta");
    case TavroAccent::indigo: break;
  }
  return QStringLiteral("indigo");
}

QString rawValue(TavroDensity v) {
  switch (v) {
    case TavroDensity::compact: return QStringLiteral("compact");
    case TavroDensity::roomy: return QStringLiteral("roomy");
    case TavroDensity::standard: break;
  }
  return QStringLiteral("standard");
}

namespace {

// The first match wins: "teal" stops at the second accent, while "Teal" or an empty text falls
// through to the fallback. A case missing from its array can be written but not read back.
template <typename E, size_t N>
E fromRaw(const QString& text, const E (&all)[N], E fallback) {
  for (E e : all) {
    if (rawValue(e) == text) return e;
  }
  return fallback;
}

}  // namespace

TavroAppearance appearanceFromRaw(const QString& text) {
  return fromRaw(text, kAllAppearances, TavroAppearance::system);
}

TavroAccent accentFromRaw(const QString& text) { return fromRaw(text, kAllAccents, TavroAccent::indigo); }

TavroDensity densityFromRaw(const QString& text) {
  return fromRaw(text, kAllDensities, TavroDensity::standard);
}

bool isDark(TavroAppearance appearance, bool systemIsDark) {
  switch (appearance) {
    case TavroAppearance::light: return false;
    case TavroAppearance::dark: return true;
    case TavroAppearance::system: break;
  }
  return systemIsDark;
}

}  // namespace tavro::app
