/*
 * Checks the small marks of the design kit in two ways: by asking their static functions and
 * getters for geometry, colours and text, and by laying them out on a test page, grabbing them to
 * an image and reading single pixels. A test's page callback creates the widgets and stores raw
 * pointers, and the checks use those pointers after the page has been built, while the returned
 * root is still in scope. Translucent palette colours are blended over the paper before they are
 * compared, since a grabbed pixel shows the mixed result. The last test builds a sheet of marks
 * for screenshots and asserts nothing itself.
 */
#include <QAccessible>
#include <QHBoxLayout>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "app/ui/design/design_support.hpp"
#include "ui/design/chips.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/status_marks.hpp"

namespace tavro::app {
namespace {

using test::blend;
using test::hex;
using test::near;

// The thresholds include their lower end: 0.85 is green while 0.849 is accent, and 0.6 is accent
// while 0.59 is ochre. The width is the confidence times a 30 px track, so 0.85 gives 25.5. Input
// above 1 is held at the full 30, while zero, negative and NaN input give a transparent fill of
// width 0.
TEST(ConfidenceBar, FillColourAndWidth) {
  for (bool dark : {false, true}) {
    const TavroPalette p = test::paletteFor(dark);
    struct Case {
      double confidence;
      QColor colour;
      qreal width;
    } cases[] = {
        {0.85, p.green, 25.5},       {0.849, p.accent, 30 * 0.849}, {0.6, p.accent, 18},
        {0.59, p.ochre, 30 * 0.59},  {0, Qt::transparent, 0},       {1.2, p.green, 30},
        {-0.3, Qt::transparent, 0},  {std::numeric_limits<double>::quiet_NaN(), Qt::transparent, 0},
    };
    for (const Case& c : cases) {
      const ConfidenceBar::Fill f = ConfidenceBar::fill(c.confidence, p);
      EXPECT_EQ(f.colour, c.colour) << c.confidence << " dark " << dark;
      // The small tolerance absorbs floating-point rounding in products such as 30 * 0.849, which
      // need not come out bit for bit the same.
      EXPECT_NEAR(f.width, c.width, 1e-9) << c.confidence;
    }
  }
}

// Ties the computed fill to what is drawn. NaN stands for a missing confidence and must leave a
// bare track, not a bar of some arbitrary length.
TEST(ConfidenceBar, PaintsTrackAndFill) {
  const TavroPalette p = test::lightPalette();
  ConfidenceBar* high = nullptr;
  ConfidenceBar* none = nullptr;
  auto root = test::page(false, 200, [&](QVBoxLayout* column) {
    high = new ConfidenceBar({0.85, QStringLiteral("85%")});
    none = new ConfidenceBar({std::numeric_limits<double>::quiet_NaN(), QStringLiteral("–")});
    column->addWidget(high);
    column->addWidget(none);
  });
  const int mid = high->height() / 2;
  // Grabbed pixels are addressed with widget coordinates, which match as long as the device pixel
  // ratio is 1.
  const QImage image = high->grab().toImage();
  // At 0.85 the fill ends at 25.5 px, so columns 12 and 24 are inside it and column 27 is on the
  // remaining track. Columns 25 and 26 are left out because the end of the fill is too close to
  // them.
  EXPECT_TRUE(near(image.pixelColor(12, mid), p.green)) << hex(image.pixelColor(12, mid));
  EXPECT_TRUE(near(image.pixelColor(24, mid), p.green));
  EXPECT_TRUE(near(image.pixelColor(27, mid), blend(p.rule2, p.paper)));
  const QImage empty = none->grab().toImage();
  EXPECT_TRUE(near(empty.pixelColor(12, mid), blend(p.rule2, p.paper))) << hex(empty.pixelColor(12, mid));
  // The hint has to be larger than the 30 px track, which leaves at least 6 px for the text and
  // its gap.
  EXPECT_GE(high->sizeHint().width(), 36);
}

// Collapsed, the triangle points right, with its base at x 2.5 and its tip at x 8.5. Expanded, it
// points down, and its corners are the collapsed ones with x and y swapped. The order of the
// points matters too, because QPolygonF compares them in sequence.
TEST(Triangles, Corners) {
  EXPECT_EQ(DisclosureTriangle::corners(10, false), QPolygonF({{2.5, 0}, {2.5, 10}, {8.5, 5}}));
  EXPECT_EQ(DisclosureTriangle::corners(10, true), QPolygonF({{0, 2.5}, {10, 2.5}, {5, 8.5}}));
  EXPECT_EQ(WarningTriangle::corners(12), QPolygonF({{6, 0}, {12, 12}, {0, 12}}));

  // Painted in their tint: the collapsed triangle's middle, not its top left.
  const TavroPalette p = test::lightPalette();
  DisclosureTriangle* t = nullptr;
  auto root = test::page(false, 100, [&](QVBoxLayout* column) {
    // Doubling the 10 px corners above puts the base at x 5 and the tip at x 17, level with y 10.
    // Pixel (8, 10) is then well inside the shape, and (2, 2) is on the paper to the left of the
    // base.
    t = new DisclosureTriangle({20, false, &TavroPalette::red});
    column->addWidget(t);
  });
  const QImage image = t->grab().toImage();
  EXPECT_EQ(t->size(), QSize(20, 20));
  EXPECT_TRUE(near(image.pixelColor(8, 10), p.red)) << hex(image.pixelColor(8, 10));
  EXPECT_TRUE(near(image.pixelColor(2, 2), p.paper));
}

// The label is given in lower case, and text() must return it already in capitals. The expected
// spacing of 1.17 px is 0.13 of the 9 px size; the nearest step QFont can hold is 75/64, or
// 1.171875, which is inside the tolerance of half a step.
TEST(MicroLabel, UpperCaseTrackedInInk3) {
  for (bool dark : {false, true}) {
    const TavroPalette p = test::paletteFor(dark);
    MicroLabel* label = nullptr;
    auto root = test::page(dark, 200, [&](QVBoxLayout* column) {
      label = new MicroLabel(QStringLiteral("vault"), 9);
      column->addWidget(label);
    });
    EXPECT_EQ(label->text(), QStringLiteral("VAULT"));
    EXPECT_EQ(QFontInfo(label->font()).family(), QStringLiteral("Martian Mono"));
    EXPECT_DOUBLE_EQ(TavroFonts::pixelSize(label->font()), 9);
    // QFont holds spacing in 1/64 px.
    EXPECT_NEAR(label->font().letterSpacing(), 1.17, 1.0 / 128);
    EXPECT_EQ(label->font().letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_EQ(label->shownColour(), p.ink3);
    // No pixel is farther from the paper than ink3 (ink would be).
    const QColor inkiest = test::farthestFrom(label->grab().toImage(), p.paper);
    // The margin of 2 allows for rounding in the painted colour. The lower bound on the next line
    // keeps a label that painted nothing from passing, and asks for just half the distance because
    // thin antialiased strokes may not reach the full ink.
    EXPECT_LE(test::distance(inkiest, p.paper), test::distance(p.ink3, p.paper) + 2) << hex(inkiest);
    EXPECT_GE(test::distance(inkiest, p.paper), test::distance(p.ink3, p.paper) / 2) << hex(inkiest);
    // A tint set after construction has to replace the default ink3 in what the label reports.
    label->setTint(&TavroPalette::accent);
    EXPECT_EQ(label->shownColour(), p.accent);
  }
}

// The wash flag decides whether a tint counts. Without it the chip has ink2 text and a transparent
// fill; with it the tint colours the text and, at low opacity, the fill.
TEST(TagChip, WashedAndPlain) {
  for (bool dark : {false, true}) {
    const TavroPalette p = test::paletteFor(dark);
    // Not washed: the tint is ignored.
    EXPECT_EQ(TagChip::colours({QStringLiteral("tax"), &TavroPalette::red, false}, p),
              std::make_pair(p.ink2, QColor(Qt::transparent)));
    // A washed chip without a tint of its own falls back to the accent.
    const auto [text, fill] = TagChip::colours({QStringLiteral("tax"), std::nullopt, true}, p);
    EXPECT_EQ(text, p.accent);
    // QColor::rgb() leaves the alpha out, so this compares the hue alone and the opacity is
    // checked separately on the next line.
    EXPECT_EQ(fill.rgb(), p.accent.rgb());
    EXPECT_NEAR(fill.alphaF(), 0.14, 0.005);

    TagChip* plain = nullptr;
    TagChip* washed = nullptr;
    auto root = test::page(dark, 200, [&](QVBoxLayout* column) {
      plain = new TagChip({QStringLiteral("tax"), &TavroPalette::red, false});
      washed = new TagChip({QStringLiteral("tax"), std::nullopt, true});
      column->addWidget(plain);
      column->addWidget(washed);
    });
    // Both chips hold the same text, so the middle row of one serves for the other as well.
    const int mid = plain->height() / 2;
    const QImage a = plain->grab().toImage();
    // Column 0 is the outline and column 3 is inside the 7 px side padding, before the text
    // starts, so no glyph can disturb either sample.
    EXPECT_TRUE(near(a.pixelColor(0, mid), blend(p.rule, p.paper))) << hex(a.pixelColor(0, mid));
    EXPECT_TRUE(near(a.pixelColor(3, mid), p.paper));
    const QImage b = washed->grab().toImage();
    // Edge and interior must show the same wash: a border drawn on top would darken column 0.
    EXPECT_TRUE(near(b.pixelColor(0, mid), blend(fill, p.paper))) << hex(b.pixelColor(0, mid));
    EXPECT_TRUE(near(b.pixelColor(3, mid), blend(fill, p.paper)));
    // Padding 7 × 2 around mono 10.
    EXPECT_EQ(plain->sizeHint().height(), int(std::ceil(oneLine("tax", TavroFonts::monoFont(10)).size().height() + 4)));
  }
}

// An outlined chip has a one-pixel border with the surface showing through, and a filled chip has
// a fill that runs right to its edge. The filled look carries two palette members, the text colour
// first and the fill second.
TEST(Chip, OutlinedShowsTheSurfaceFilledHasNoBorder) {
  const TavroPalette p = test::lightPalette();
  Chip* outlined = nullptr;
  Chip* filled = nullptr;
  auto root = test::page(false, 200, [&](QVBoxLayout* column) {
    outlined = new Chip({QStringLiteral("invoice")});
    filled = new Chip({QStringLiteral("invoice"), ChipLook::Filled{&TavroPalette::red, &TavroPalette::redTint}});
    column->addWidget(outlined);
    column->addWidget(filled);
  });
  const QImage a = outlined->grab().toImage();
  // The samples are taken at mid-width because the ends of the capsule are round; there the top
  // edge is flat, and rows 0 and 1 are above the text.
  const int mid = a.width() / 2;
  EXPECT_TRUE(near(a.pixelColor(mid, 0), blend(p.rule, p.paper))) << hex(a.pixelColor(mid, 0));
  EXPECT_TRUE(near(a.pixelColor(mid, 1), p.paper));
  const QImage b = filled->grab().toImage();
  // The capsule's flat top edge is fill, no darker border.
  EXPECT_TRUE(near(b.pixelColor(b.width() / 2, 0), blend(p.redTint, p.paper))) << hex(b.pixelColor(b.width() / 2, 0));
  // Assistive technology has to read the chip as plain text named by its content. The pointer is
  // asserted before use because the query returns null when a widget has no interface.
  QAccessibleInterface* access = QAccessible::queryAccessibleInterface(filled);
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->role(), QAccessible::StaticText);
  EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("invoice"));
}

TEST(StatusLine, DotAndTextTakeTheTintInEitherMode) {
  for (bool dark : {false, true}) {
    const TavroPalette p = test::paletteFor(dark);
    StatusLine* line = nullptr;
    auto root = test::page(dark, 300, [&](QVBoxLayout* column) {
      // The tint here is a fixed QColor and not a palette member, so the same colour is expected
      // in light and dark while the paper behind it changes.
      line = new StatusLine({QColor(0xC0, 0x10, 0x10), QStringLiteral("Ollama is not running"), 24});
      column->addWidget(line);
    });
    const QImage image = line->grab().toImage();
    EXPECT_TRUE(near(image.pixelColor(2, image.height() / 2), QColor(0xC0, 0x10, 0x10)));
    // The search starts at x 11 to leave the dot out; otherwise the dot alone would satisfy the
    // check and the text could have another colour. The tolerance is wider because antialiased
    // strokes may fall short of the pure tint.
    EXPECT_TRUE(near(test::farthestFrom(image, p.paper, QRect(11, 0, image.width() - 11, image.height())),
                     QColor(0xC0, 0x10, 0x10), 40));
  }
}

// A path too long for a 340 px row must wrap in the value column, while the key stays on one line
// beside the value's first line. Values can be selected for copying and keys cannot.
TEST(FactRow, LongValueWrapsTrailingWithTheKeyAtTheTop) {
  FactRow* row = nullptr;
  auto root = test::page(false, 340, [&](QVBoxLayout* column) {
    row = new FactRow(QStringLiteral("destination"),
                      QStringLiteral("Insurance/2024/2024-03-01 Household insurance policy renewal letter.pdf"), true);
    column->addWidget(row);
  });
  WrapText* key = row->keyView();
  WrapText* value = row->valueView();
  EXPECT_GT(value->lineCount(), 1);
  EXPECT_EQ(key->lineCount(), 1);
  EXPECT_EQ(key->geometry().top(), 3);
  EXPECT_EQ(value->geometry().top(), 3);
  // QRect::right() is the last column inside the rectangle, so the extra 1 turns the difference
  // into the count of free pixels between key and value. The same convention makes width() - 1 the
  // flush right edge on the next line.
  EXPECT_GE(value->geometry().left() - key->geometry().right() - 1, 32);
  EXPECT_EQ(value->geometry().right(), row->width() - 1);
  EXPECT_TRUE(value->isSelectable());
  EXPECT_FALSE(key->isSelectable());
  // Every line ends at the right edge.
  const TavroPalette p = test::lightPalette();
  const QImage image = value->grab().toImage();
  // The image is cut into equal bands, one per text line, and each band is scanned for its
  // rightmost inked column.
  const qreal pitch = qreal(image.height()) / value->lineCount();
  for (int line = 0; line < value->lineCount(); ++line) {
    // Starting at -1 makes a band without ink fail the check below.
    int right = -1;
    for (int y = int(line * pitch); y < int((line + 1) * pitch); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        // The threshold skips faint antialiasing, which would otherwise count as ink.
        if (test::distance(image.pixelColor(x, y), p.paper) > 60) right = std::max(right, x);
      }
    }
    // The last column is width - 1, so up to three blank columns are accepted after a line, which
    // leaves room for a glyph's side bearing.
    EXPECT_GE(right, image.width() - 4) << "line " << line;
  }
  // Dotted: a rule2 hairline along the bottom.
  const QImage whole = row->grab().toImage();
  EXPECT_TRUE(near(whole.pixelColor(5, whole.height() - 1), blend(p.rule2, p.paper)));
}

// A subtitle that needs more than two lines at this width is cut at two. Without a subtitle, its
// view is hidden and adds nothing to the height of the title.
TEST(ScreenTitle, SubtitleSharesTheBaselineAndStopsAtTwoLines) {
  ScreenTitle* title = nullptr;
  ScreenTitle* alone = nullptr;
  auto root = test::page(false, 460, [&](QVBoxLayout* column) {
    title = new ScreenTitle(QStringLiteral("Review"),
                            QStringLiteral("Twelve documents from the inbox, proposed by the rules engine with the "
                                           "household conventions; tick the ones to file and approve them together "
                                           "when every destination looks right to you."));
    alone = new ScreenTitle(QStringLiteral("Vaults"));
    column->addWidget(title);
    column->addWidget(alone);
  });
  WrapText* sub = title->subtitleView();
  EXPECT_EQ(sub->lineCount(), 2);
  EXPECT_TRUE(sub->isCut());
  // The view gets exactly the height that its two lines need, so a cut subtitle leaves no gap
  // below it.
  EXPECT_EQ(sub->height(), sub->heightForWidth(sub->width()));
  // Adds the view's offset in the title to the baseline inside the view, giving two values in the
  // same coordinates. They may differ by 1 because widgets are placed on whole pixels.
  const auto baseline = [](WrapText* w) { return w->geometry().top() + w->firstBaseline(); };
  EXPECT_NEAR(baseline(title->titleView()), baseline(sub), 1);
  // Ten free pixels separate title and subtitle; the 1 is there because right() is inclusive.
  EXPECT_EQ(sub->geometry().left(), title->titleView()->geometry().right() + 1 + 10);
  EXPECT_FALSE(alone->subtitleView()->isVisible());
  EXPECT_EQ(alone->height(), alone->titleView()->height());
}

// The rows below centre their widgets vertically, which stops the layout from stretching them, so
// a vertical rule needs a height of its own. The widget is returned so that the call fits inside a
// row's list.
QWidget* tall(QWidget* rule) {
  rule->setFixedHeight(18);
  return rule;
}

// Builds one sheet with the marks in their variants and hands it to the helper that shoots it in
// both modes. A new variant needs a place here to show up in the pictures.
TEST(Marks, Screenshots) {
  test::shootBoth("design-marks", 560, [](QVBoxLayout* column, bool) {
    // Puts the widgets side by side at their own width; the stretch at the end takes the spare
    // room, so they stay packed to the left.
    auto row = [column](std::initializer_list<QWidget*> widgets) {
      auto* line = new QHBoxLayout;
      line->setSpacing(12);
      for (QWidget* w : widgets) line->addWidget(w, 0, Qt::AlignVCenter);
      line->addStretch(1);
      column->addLayout(line);
    };
    column->addWidget(new ScreenTitle(QStringLiteral("Review"),
                                      QStringLiteral("Twelve proposals from ~/Inbox, classified by the rules engine. "
                                                     "Tick the ones to file; nothing moves until you approve.")));
    column->addWidget(new Rule({true}));
    row({new MicroLabel(QStringLiteral("vault"), 9), new MicroLabel(QStringLiteral("proposed tags"), 8.5),
         new MicroLabel(QStringLiteral("declined"), 8, &TavroPalette::red)});
    column->addWidget(new MonoBlock(QStringLiteral("tavro ingest --propose-only ~/Inbox/scan-0042.pdf --json\n"
                                                   "tavro rollback 20240301-101500"),
                                    10.5));
    row({new Chip({QStringLiteral("outlined")}), new Chip({QStringLiteral("mono outlined"), std::nullopt, true, 10}),
         new Chip({QStringLiteral("filled"), ChipLook::Filled{&TavroPalette::onAccent, &TavroPalette::accent}}),
         new Chip({QStringLiteral("confidential"), ChipLook::Filled{&TavroPalette::red, &TavroPalette::redTint}})});
    // Four ways to a chip colour: plain, washed with the fallback accent, washed with a given
    // tint, and a tint that has no effect because the wash is off.
    row({new TagChip({QStringLiteral("alex")}), new TagChip({QStringLiteral("fy-2024"), std::nullopt, true}),
         new TagChip({QStringLiteral("insurance"), &TavroPalette::green, true}),
         new TagChip({QStringLiteral("ignored tint"), &TavroPalette::red, false})});
    row({new StatusDot({&TavroPalette::green, 6}), new StatusDot({&TavroPalette::ochre, 8}),
         new StatusDot({&TavroPalette::red, 10}),
         new StatusLine({&TavroPalette::green, QStringLiteral("Ollama is running"), 11}),
         new StatusLine({&TavroPalette::red, QStringLiteral("model missing"), 11})});
    // One bar for each outcome of the thresholds: 0.9 is green, 0.7 accent, 0.3 ochre, and 0
    // leaves the track empty.
    row({new ConfidenceBar({0.9, QStringLiteral("0.90")}), new ConfidenceBar({0.7, QStringLiteral("0.70")}),
         new ConfidenceBar({0.3, QStringLiteral("0.30")}), new ConfidenceBar({0, QStringLiteral("0.00")})});
    row({new WarningTriangle({12, &TavroPalette::ochre}), new WarningTriangle({16, &TavroPalette::red}),
         new DisclosureTriangle({10, false, &TavroPalette::ink3}),
         new DisclosureTriangle({10, true, &TavroPalette::ink3}),
         new DisclosureTriangle({14, true, &TavroPalette::accent}), tall(new VRule({false})),
         tall(new VRule({true})), new MicroLabel(QStringLiteral("v-rules"), 8)});
    column->addWidget(new Rule({false}));
    column->addWidget(new FactRow(QStringLiteral("doctype"), QStringLiteral("insurance-policy"), true));
    column->addWidget(new FactRow(QStringLiteral("destination"),
                                  QStringLiteral("Household/Insurance/2024/2024-03-01 Household insurance policy "
                                                 "renewal letter.pdf"),
                                  true));
    column->addWidget(new FactRow(QStringLiteral("engine"), QStringLiteral("rules · 0.91"), false, true));
  });
}

}  // namespace
}  // namespace tavro::app
