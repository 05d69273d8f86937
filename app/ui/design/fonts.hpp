// The app's three font roles, from the families bundled as :/fonts.
//
//   sansFont   running text and titles      Instrument Sans (regular, medium, semibold;
//                                            light falls back to regular: no light cut)
//   monoFont   paths, commands, keys, figures  IBM Plex Mono (regular, medium, semibold)
//   microFont  small upper-case labels       Martian Mono, always semibold
//
// Sizes are logical pixels (the design's points) and may be fractional, as
// the design gives them (sansFont(10.5)). The font keeps the exact request,
// but Qt loads font engines at whole pixel sizes: a standard Qt widget draws
// it at the nearest whole pixel (halves round up). Text set by the design
// toolkit (TextBlock, WrapText and every painted component) honours the
// fraction: it lays the text out at a multiple of the size and paints it
// scaled down. Hinting is off, so glyph shapes and advances scale linearly.
// Letter spacing (tracked) is absolute, in logical pixels. A role whose family was not registered uses the system
// font (sans) or the system fixed-pitch font (mono, micro) at the same size
// and weight. Every text the app shows is set through one of these roles.
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <optional>

namespace tavro::app {

// Registers font files for this process and remembers which family serves
// each role. Only the first registerFolder() does anything.
class FontRegistry {
 public:
  // Registers every direct entry of `folder` whose extension is "ttf" in any
  // letter case (sorted by name), and keeps the first family beginning with
  // "Instrument Sans", "IBM Plex Mono" or "Martian Mono" as the sans, mono or
  // micro family. A missing or unreadable folder, or a file that does not
  // load, registers nothing and reports nothing.
  void registerFolder(const QString& folder);

  const std::optional<QString>& sansFamily() const { return sans_; }
  const std::optional<QString>& monoFamily() const { return mono_; }
  const std::optional<QString>& microFamily() const { return micro_; }
  // The application-font ids of the files registered, in order.
  const QList<int>& fontIds() const { return ids_; }

  QFont sansFont(qreal px, QFont::Weight weight = QFont::Normal) const;
  QFont monoFont(qreal px, QFont::Weight weight = QFont::Normal) const;
  QFont microFont(qreal px) const;

 private:
  bool registered_ = false;
  std::optional<QString> sans_, mono_, micro_;
  QList<int> ids_;
};

namespace TavroFonts {

// The registry behind the role functions below.
FontRegistry& shared();

// Registers the bundled fonts (:/fonts) once per process; later calls do
// nothing. The app calls it before it builds any window. (The design names it
// `register`, which C++ reserves.)
void registerFonts();

QFont sansFont(qreal px, QFont::Weight weight = QFont::Normal);
QFont monoFont(qreal px, QFont::Weight weight = QFont::Normal);
QFont microFont(qreal px);

// `font` at `px` logical pixels; the one place sizes are converted.
QFont sized(QFont font, qreal px);
// The logical pixel size `font` asks for (fraction kept).
qreal pixelSize(const QFont& font);
// `font` with `px` logical pixels added between letters (negative tightens).
QFont tracked(QFont font, qreal px);

}  // namespace TavroFonts

}  // namespace tavro::app
