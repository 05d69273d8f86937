#include "ui/design/fonts.hpp"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace tavro::app {

namespace {

QFont bundled(const QString& family, QFont::Weight weight) {
  QFont f;
  f.setFamilies({family});
  f.setStyleHint(QFont::AnyStyle, QFont::PreferMatch);
  // No light cut is shipped; ask for regular rather than let matching guess.
  f.setWeight(weight < QFont::Normal ? QFont::Normal : weight);
  return f;
}

QFont fixedFallback(QFont::Weight weight) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setStyleHint(QFont::Monospace);
  f.setFixedPitch(true);
  f.setWeight(weight);
  return f;
}

}  // namespace

void FontRegistry::registerFolder(const QString& folder) {
  if (registered_) return;
  registered_ = true;
  const QDir dir(folder);
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
  for (const QFileInfo& entry : entries) {
    if (entry.suffix().toLower() != QLatin1String("ttf")) continue;
    const int id = QFontDatabase::addApplicationFont(entry.filePath());
    if (id < 0) continue;
    ids_.append(id);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) continue;
    const QString& family = families.front();
    if (!sans_ && family.startsWith(QLatin1String("Instrument Sans"))) sans_ = family;
    if (!mono_ && family.startsWith(QLatin1String("IBM Plex Mono"))) mono_ = family;
    if (!micro_ && family.startsWith(QLatin1String("Martian Mono"))) micro_ = family;
  }
}

QFont FontRegistry::sansFont(qreal px, QFont::Weight weight) const {
  if (sans_) return TavroFonts::sized(bundled(*sans_, weight), px);
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  f.setWeight(weight);
  return TavroFonts::sized(f, px);
}

QFont FontRegistry::monoFont(qreal px, QFont::Weight weight) const {
  if (mono_) return TavroFonts::sized(bundled(*mono_, weight), px);
  return TavroFonts::sized(fixedFallback(weight), px);
}

QFont FontRegistry::microFont(qreal px) const {
  if (micro_) return TavroFonts::sized(bundled(*micro_, QFont::DemiBold), px);
  return TavroFonts::sized(fixedFallback(QFont::DemiBold), px);
}

namespace TavroFonts {

FontRegistry& shared() {
  static FontRegistry registry;
  return registry;
}

void registerFonts() { shared().registerFolder(QStringLiteral(":/fonts")); }

QFont sansFont(qreal px, QFont::Weight weight) { return shared().sansFont(px, weight); }
QFont monoFont(qreal px, QFont::Weight weight) { return shared().monoFont(px, weight); }
QFont microFont(qreal px) { return shared().microFont(px); }

namespace {

qreal logicalDpi() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->logicalDotsPerInchY();
  return 96;
}

}  // namespace

QFont sized(QFont font, qreal px) {
  // QFont takes fractional sizes only in points, which it turns back into
  // pixels with the screen's logical DPI.
  font.setPointSizeF(px * 72.0 / logicalDpi());
  // Hinting snaps stems and advances to whole pixels, which would undo the
  // fraction the toolkit keeps (and differs between sizes of one text).
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

qreal pixelSize(const QFont& font) {
  if (font.pixelSize() > 0) return font.pixelSize();
  return font.pointSizeF() * logicalDpi() / 72.0;
}

QFont tracked(QFont font, qreal px) {
  // QFont keeps spacing in 1/64 px and truncates; round to the nearest step.
  font.setLetterSpacing(QFont::AbsoluteSpacing, std::round(px * 64) / 64);
  return font;
}

}  // namespace TavroFonts

}  // namespace tavro::app
