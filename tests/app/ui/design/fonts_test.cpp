#include "ui/design/fonts.hpp"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QScreen>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

#include "ui/design/text_block.hpp"

namespace tavro::app {
namespace {

std::string str(const QString& s) { return s.toStdString(); }

// Mono-spaced as a reader sees it: narrow and wide letters, figures and
// punctuation all advance alike. (A font's fixed-pitch flag is not that: some
// mono-spaced faces never set it.)
testing::AssertionResult monoSpaced(const QFont& font) {
  const QFontMetricsF metrics(font);
  const qreal em = metrics.horizontalAdvance(QLatin1Char('M'));
  for (QChar c : QStringLiteral("iWl.m0_ ")) {
    const qreal advance = metrics.horizontalAdvance(c);
    if (std::abs(advance - em) > 0.01) {
      return testing::AssertionFailure() << str(QFontInfo(font).family()) << ": '" << char(c.unicode()) << "' advances "
                                         << advance << ", 'M' " << em;
    }
  }
  return testing::AssertionSuccess() << str(QFontInfo(font).family());
}

TEST(Fonts, TheHarnessRunsAtOneLogicalDpi) {
  // Every size below, and every screenshot, assumes 96 logical DPI.
  ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
  EXPECT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96);
}

TEST(Fonts, BundledFamiliesServeTheThreeRoles) {
  const FontRegistry& fonts = TavroFonts::shared();
  EXPECT_EQ(fonts.sansFamily(), QStringLiteral("Instrument Sans"));
  EXPECT_EQ(fonts.monoFamily(), QStringLiteral("IBM Plex Mono"));
  EXPECT_EQ(fonts.microFamily(), QStringLiteral("Martian Mono"));
  // Seven files, each naming its base family first (so weights are styles of
  // one family, not families of their own).
  ASSERT_EQ(fonts.fontIds().size(), 7);
  for (int id : fonts.fontIds()) {
    const QString first = QFontDatabase::applicationFontFamilies(id).value(0);
    EXPECT_TRUE(first == "Instrument Sans" || first == "IBM Plex Mono" || first == "Martian Mono") << str(first);
  }
  // Registering again does nothing.
  TavroFonts::registerFonts();
  EXPECT_EQ(fonts.fontIds().size(), 7);
}

TEST(Fonts, WeightsResolveToRealCuts) {
  struct Case {
    QFont font;
    const char* family;
    const char* style;
  } cases[] = {
      {TavroFonts::sansFont(12), "Instrument Sans", "Regular"},
      {TavroFonts::sansFont(12, QFont::Light), "Instrument Sans", "Regular"},
      {TavroFonts::sansFont(12, QFont::Medium), "Instrument Sans", "Medium"},
      {TavroFonts::sansFont(12, QFont::DemiBold), "Instrument Sans", "SemiBold"},
      {TavroFonts::monoFont(10), "IBM Plex Mono", "Regular"},
      {TavroFonts::monoFont(10, QFont::Medium), "IBM Plex Mono", "Medium"},
      {TavroFonts::monoFont(10, QFont::DemiBold), "IBM Plex Mono", "SemiBold"},
      {TavroFonts::microFont(8), "Martian Mono", "SemiBold"},
  };
  for (const Case& c : cases) {
    const QFontInfo info(c.font);
    EXPECT_EQ(str(info.family()), c.family);
    EXPECT_EQ(str(info.styleName()), c.style) << c.family << " weight " << c.font.weight();
  }
  EXPECT_TRUE(monoSpaced(TavroFonts::monoFont(10)));
  EXPECT_TRUE(monoSpaced(TavroFonts::microFont(8)));
}

// The ink of `text` set in sansFont(px): how much darker than white in all.
double ink(const QString& text, qreal px) {
  TextBlock block(text, TextFormat{TavroFonts::sansFont(px)});
  block.layout();
  QImage image(int(block.size().width()) + 4, int(block.size().height()) + 4, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  block.draw(painter, {2, 2}, Qt::black);
  painter.end();
  double sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) sum += 255 - qGray(image.pixel(x, y));
  }
  return sum;
}

TEST(Fonts, FractionalPixelSizes) {
  // The font keeps the fraction; a plain QFont still loads a whole-pixel
  // engine (what standard widgets draw with).
  for (qreal px : {9.5, 10.5, 11.5, 13.0}) {
    const QFont sans = TavroFonts::sansFont(px);
    EXPECT_DOUBLE_EQ(sans.pointSizeF(), px * 72.0 / 96.0);
    EXPECT_DOUBLE_EQ(TavroFonts::pixelSize(sans), px);
    EXPECT_EQ(sans.hintingPreference(), QFont::PreferNoHinting);
    EXPECT_EQ(QRawFont::fromFont(sans).pixelSize(), qRound(px)) << px;
  }
  // Text set by the toolkit measures at the exact size: widths and line
  // heights scale linearly from a large size, within 0.1 px.
  const QString text = QStringLiteral("Hamburgefonstiv 2024");
  TextBlock big(text, TextFormat{TavroFonts::sansFont(100)});
  big.layout();
  for (qreal px : {8.5, 9.5, 10.5, 11.5}) {
    for (const QFont& font : {TavroFonts::sansFont(px), TavroFonts::monoFont(px)}) {
      TextBlock reference(text, TextFormat{TavroFonts::sized(font, 100)});
      reference.layout();
      TextBlock small(text, TextFormat{font});
      small.layout();
      EXPECT_NEAR(small.size().width(), reference.size().width() * px / 100, 0.1) << px;
      EXPECT_NEAR(small.size().height(), reference.size().height() * px / 100, 0.1) << px;
    }
  }
  // And so does what is painted: 11.5 inks more than 11 and less than 12.
  const double at11 = ink(text, 11), at115 = ink(text, 11.5), at12 = ink(text, 12);
  EXPECT_LT(at11, at115);
  EXPECT_LT(at115, at12);
}

TEST(Fonts, TrackingIsAbsolutePixels) {
  const QFont plain = TavroFonts::microFont(8);
  const QFont wide = TavroFonts::tracked(plain, 0.5);
  EXPECT_EQ(wide.letterSpacingType(), QFont::AbsoluteSpacing);
  const QString text = QStringLiteral("LABELS");
  const qreal grown = QFontMetricsF(wide).horizontalAdvance(text) - QFontMetricsF(plain).horizontalAdvance(text);
  EXPECT_NEAR(grown, 0.5 * text.size(), 0.05);
}

// Unregisters what a test registered from its temporary folder, whose files
// are about to go: later font matching must not pick them.
void forget(const FontRegistry& fonts) {
  for (int id : fonts.fontIds()) QFontDatabase::removeApplicationFont(id);
}

// Copies a bundled font into `dir` as `name`.
void copyFont(const QString& bundled, const QTemporaryDir& dir, const QString& name) {
  ASSERT_TRUE(QFile::copy(":/fonts/" + bundled, dir.filePath(name)));
}

TEST(Fonts, OnlyTtfFilesInTheFolderAreTaken) {
  QTemporaryDir dir;
  copyFont("InstrumentSans_400Regular.ttf", dir, "A.TTF");
  copyFont("IBMPlexMono_400Regular.ttf", dir, "B.otf");
  copyFont("MartianMono_600SemiBold.ttf", dir, "C.ttc");
  ASSERT_TRUE(QDir(dir.path()).mkdir("sub.ttf"));
  FontRegistry fonts;
  fonts.registerFolder(dir.path());
  EXPECT_EQ(fonts.fontIds().size(), 1);
  EXPECT_EQ(fonts.sansFamily(), QStringLiteral("Instrument Sans"));
  EXPECT_FALSE(fonts.monoFamily());
  EXPECT_FALSE(fonts.microFamily());

  // Files added later change nothing: registration happens once.
  copyFont("IBMPlexMono_400Regular.ttf", dir, "D.ttf");
  fonts.registerFolder(dir.path());
  EXPECT_EQ(fonts.fontIds().size(), 1);
  EXPECT_FALSE(fonts.monoFamily());
  forget(fonts);
}

TEST(Fonts, UnreadableFilesAndMissingFoldersFallBack) {
  QTemporaryDir dir;
  QFile junk(dir.filePath("junk.ttf"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a font");
  junk.close();
  for (const QString& folder : {dir.path(), dir.filePath("missing")}) {
    FontRegistry fonts;
    fonts.registerFolder(folder);
    EXPECT_TRUE(fonts.fontIds().isEmpty());
    EXPECT_FALSE(fonts.sansFamily());
    // System fonts at the asked size and weight; mono and micro mono-spaced.
    const QFontInfo sans(fonts.sansFont(12, QFont::DemiBold));
    EXPECT_NE(str(sans.family()), "Instrument Sans");
    EXPECT_EQ(QRawFont::fromFont(fonts.sansFont(13)).pixelSize(), 13);
    EXPECT_TRUE(monoSpaced(fonts.monoFont(12)));
    EXPECT_TRUE(monoSpaced(fonts.monoFont(12, QFont::DemiBold)));
    EXPECT_TRUE(monoSpaced(fonts.microFont(8)));
    EXPECT_EQ(fonts.microFont(8).weight(), QFont::DemiBold);
  }
}

}  // namespace
}  // namespace tavro::app
