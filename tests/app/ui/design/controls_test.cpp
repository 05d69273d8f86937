/*
 * Builds the design controls on shown, themed pages and checks them in two ways: tables of inputs
 * run through their static functions, and pixels of grabbed images compared with palette colours.
 * Each page is held by a local `root`, which owns the widgets, so the raw pointers filled in by
 * the page callbacks are usable only while it lives. Colour checks allow a small tolerance, and
 * translucent palette colours are first blended onto the paper. The last test makes no checks of
 * its own and lays the controls out for light and dark screenshots.
 */
#include <QAccessible>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "app/ui/design/design_support.hpp"
#include "ui/design/drop_glyph.hpp"
#include "ui/design/field.hpp"
#include "ui/design/filter_pill.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/progress_track.hpp"
#include "ui/design/segmented_choice.hpp"
#include "ui/design/text_block.hpp"

namespace tavro::app {
namespace {

using Size = SegmentedChoice::Size;
using test::blend;
using test::hex;
using test::near;

// The three labels differ in length, so a width check fails if the segments are simply made equal.
// The string values are what `setSelection` is matched against.
QList<SegmentedChoice::Option> threeOptions() {
  return {{QStringLiteral("light"), QStringLiteral("Light")},
          {QStringLiteral("dark"), QStringLiteral("Dark")},
          {QStringLiteral("system"), QStringLiteral("Match System")}};
}

// Rounds up after adding the padding on both sides, so each segment gets whole pixels: a 30.2 px
// label with 14 px padding gives 58.2, hence 59.
int paddedWidth(const QString& label, Size size) {
  const SegmentedChoice::Metrics m = SegmentedChoice::metrics(size);
  return int(std::ceil(oneLine(label, m.font).size().width() + 2 * m.paddingX));
}

TEST(SegmentedChoice, SizesAndWidths) {
  struct Case {
    Size size;
    const char* family;
    qreal px;
    QFont::Weight weight;
    int padX, padY;
    qreal radius;
  } cases[] = {{Size::header, "Instrument Sans", 11, QFont::Medium, 11, 4, 6},
               {Size::block, "Instrument Sans", 11.5, QFont::Medium, 14, 6, 7},
               {Size::row, "IBM Plex Mono", 11, QFont::Normal, 13, 5, 7}};
  for (const Case& c : cases) {
    const SegmentedChoice::Metrics m = SegmentedChoice::metrics(c.size);
    // QFontInfo reports the font that was really matched, so a missing bundled family fails here,
    // while the weight below is only the one requested.
    EXPECT_EQ(QFontInfo(m.font).family(), QString::fromLatin1(c.family));
    EXPECT_DOUBLE_EQ(TavroFonts::pixelSize(m.font), c.px);
    EXPECT_EQ(m.font.weight(), c.weight);
    EXPECT_EQ(m.paddingX, c.padX);
    EXPECT_EQ(m.paddingY, c.padY);
    EXPECT_EQ(m.radius, c.radius);

    // Three options: their padded labels and two 1-px separators.
    SegmentedChoice three(threeOptions(), c.size);
    // Every segment is rounded up before the sum. Rounding the total once could come out a pixel
    // or two smaller and disagree with the control.
    EXPECT_EQ(three.sizeHint().width(), paddedWidth("Light", c.size) + paddedWidth("Dark", c.size) +
                                            paddedWidth("Match System", c.size) + 2);
    EXPECT_EQ(three.sizeHint().height(), int(std::ceil(oneLine("Light", m.font).size().height() + 2 * c.padY)));
    // One option: no separator.
    SegmentedChoice one({{1, QStringLiteral("Only")}}, c.size);
    EXPECT_EQ(one.sizeHint().width(), paddedWidth("Only", c.size));
  }
}

// The control never changes its own selection: a press only emits the value, and the fill moves
// when the caller calls `setSelection`. Presses by mouse, key and accessibility action are all
// held to that.
TEST(SegmentedChoice, FillFollowsTheCallersSelection) {
  const TavroPalette p = test::lightPalette();
  SegmentedChoice* choice = nullptr;
  auto root = test::page(false, 400, [&](QVBoxLayout* column) {
    choice = new SegmentedChoice(
        {{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}, {1, QStringLiteral("Also one")}}, Size::block);
    // Left alignment keeps the control at its size hint. Without it the column would stretch it to
    // 360 px, the 400 px page less two 20 px margins.
    column->addWidget(choice, 0, Qt::AlignLeft);
  });
  EXPECT_EQ(choice->size(), choice->sizeHint());
  // Grabs anew on every call, so each check sees the painting that follows the latest selection or
  // press.
  const auto filledPixels = [&] {
    const QImage image = choice->grab().toImage();
    QList<bool> out;
    for (QWidget* segment : choice->segments()) {
      // A spot inside the segment's padding, clear of its label.
      out.append(near(image.pixelColor(segment->geometry().left() + 4, image.height() / 2), p.accent));
    }
    return out;
  };
  // Nothing holds the selection: nothing is filled.
  choice->setSelection(7);
  EXPECT_EQ(filledPixels(), QList<bool>({false, false, false}));
  // Two options share the value: both are filled.
  choice->setSelection(1);
  EXPECT_EQ(filledPixels(), QList<bool>({true, false, true}));
  EXPECT_TRUE(choice->isFilled(0));
  EXPECT_FALSE(choice->isFilled(1));

  // A press reports the value; the control waits for the caller.
  QSignalSpy pressed(choice, &SegmentedChoice::pressed);
  QWidget* two = choice->segments()[1];
  QTest::mouseClick(two, Qt::LeftButton, {}, QPoint(2, 2));
  ASSERT_EQ(pressed.count(), 1);
  EXPECT_EQ(pressed.at(0).at(0), QVariant(2));
  // Nobody has answered the signal with `setSelection`, so the value 1 is still selected and this
  // segment stays empty.
  EXPECT_FALSE(choice->isFilled(1));
  // Pressing the selected segment reports its value again.
  QTest::mouseClick(choice->segments()[0], Qt::LeftButton, {}, QPoint(2, 2));
  // The spy is not cleared between steps, so counts and indices run on: two mouse clicks, then the
  // Space key, then the accessibility action as the fourth entry.
  ASSERT_EQ(pressed.count(), 2);
  EXPECT_EQ(pressed.at(1).at(0), QVariant(1));
  EXPECT_EQ(filledPixels(), QList<bool>({true, false, true}));
  // Space on a focused segment presses it too.
  two->setFocus();
  QTest::keyClick(two, Qt::Key_Space);
  EXPECT_EQ(pressed.count(), 3);
  QAccessibleInterface* access = QAccessible::queryAccessibleInterface(two);
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("Two"));
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(choice->segments()[0])->state().checked);
  // Through the accessibility interface, each action it offers is a press;
  // the selection still waits for the caller.
  QAccessibleActionInterface* actions = access->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_FALSE(actions->actionNames().isEmpty());
  actions->doAction(actions->actionNames().first());
  // The accessibility action may deliver its press only once events run, so this spins the event
  // loop for up to a second instead of checking at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return pressed.count() == 4; }, 1000));
  EXPECT_EQ(pressed.at(3).at(0), QVariant(2));
  EXPECT_FALSE(access->state().checked);
  EXPECT_EQ(filledPixels(), QList<bool>({true, false, true}));

  // The separators are 1-px rule lines between the segments.
  const QImage image = choice->grab().toImage();
  // The separator is the single pixel column just left of the second segment: if that segment
  // starts at x = 60, the line is at 59.
  const int gap = choice->segments()[1]->geometry().left() - 1;
  EXPECT_TRUE(near(image.pixelColor(gap, image.height() / 2), blend(p.rule, p.paper)))
      << hex(image.pixelColor(gap, image.height() / 2));
}

// Counts print as plain digits with no grouping. The cases cover a negative number and one beyond
// the 32-bit range.
TEST(FilterPill, CountsClicksAndColours) {
  EXPECT_EQ(FilterPill::countText(0), QStringLiteral("0"));
  EXPECT_EQ(FilterPill::countText(-3), QStringLiteral("-3"));
  EXPECT_EQ(FilterPill::countText(9000000000LL), QStringLiteral("9000000000"));

  const TavroPalette dark = test::darkPalette();
  // Declared before `root`, so the counter outlives the pill whose callback holds a reference to
  // it.
  int ran = 0;
  FilterPill* pill = nullptr;
  FilterPill* selected = nullptr;
  auto root = test::page(true, 300, [&](QVBoxLayout* column) {
    pill = new FilterPill(QStringLiteral("Declined"), -3, false, [&ran] { ++ran; });
    selected = new FilterPill(QStringLiteral("All"), 12, true);
    column->addWidget(pill, 0, Qt::AlignLeft);
    column->addWidget(selected, 0, Qt::AlignLeft);
  });
  EXPECT_EQ(pill->accessibleName(), QStringLiteral("Declined -3"));
  // Between the label and the count, inside the clear capsule.
  const qreal label = oneLine(QStringLiteral("Declined"), TavroFonts::sansFont(11.5, QFont::Medium)).size().width();
  const QPoint middle(int(11 + label + 3), pill->height() / 2);
  EXPECT_TRUE(near(pill->grab().toImage().pixelColor(middle), dark.paper));
  // The pixel here has the page's colour, yet the click counts: the hit area is the whole capsule,
  // not just its text.
  QTest::mouseClick(pill, Qt::LeftButton, {}, middle);
  EXPECT_EQ(ran, 1);
  // Outside the capsule, in the widget's corner: nothing.
  QTest::mouseClick(pill, Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(ran, 1);

  // Selected in dark: dark onAccent on the dark accent.
  const QImage image = selected->grab().toImage();
  // One pixel below the top edge, at the middle, lies above the text and shows the bare fill.
  EXPECT_TRUE(near(image.pixelColor(image.width() / 2, 1), dark.accent));
  // The inset area leaves out the rounded ends, where page pixels could be farther from the accent
  // than the text is.
  const QColor darkest = test::farthestFrom(image, dark.accent, QRect(8, 2, image.width() - 16, image.height() - 4));
  // Thin antialiased strokes may never reach the full text colour, so coming close is enough: with
  // 150 between accent and onAccent, the strongest pixel must be less than 50 away from onAccent.
  EXPECT_LT(test::distance(darkest, dark.onAccent), test::distance(dark.accent, dark.onAccent) / 3) << hex(darkest);
}

TEST(TavroField, OutlineCornersFontAndPlaceholder) {
  const TavroPalette p = test::lightPalette();
  TavroField* field = nullptr;
  TavroField* mono = nullptr;
  auto root = test::page(false, 300, [&](QVBoxLayout* column) {
    // The fill is chosen by a pointer to a palette member, so it can be looked up in whichever
    // palette applies. The field below names none and gets `surf`.
    field = new TavroField(false, &TavroPalette::sunk);
    field->setPlaceholderText(QStringLiteral("Search"));
    mono = new TavroField(true);
    column->addWidget(field);
    column->addWidget(mono);
  });
  EXPECT_EQ(QFontInfo(mono->font()).family(), QStringLiteral("IBM Plex Mono"));
  EXPECT_DOUBLE_EQ(TavroFonts::pixelSize(mono->font()), 11.5);
  EXPECT_EQ(QFontInfo(field->font()).family(), QStringLiteral("Instrument Sans"));
  EXPECT_EQ(mono->backgroundColour(), p.surf);
  EXPECT_EQ(field->backgroundColour(), p.sunk);
  EXPECT_EQ(field->palette().color(QPalette::PlaceholderText), p.ink3);
  EXPECT_EQ(field->palette().color(QPalette::Text), p.ink);

  // Runs once without and once with focus, which pins the outline to the same edge colour in both
  // states.
  const auto check = [&](const char* when) {
    const QImage image = field->grab().toImage();
    const int w = image.width(), h = image.height();
    SCOPED_TRACE(when);
    EXPECT_TRUE(near(image.pixelColor(w / 2, 0), p.edge)) << hex(image.pixelColor(w / 2, 0));
    EXPECT_TRUE(near(image.pixelColor(0, h / 2), p.edge));
    EXPECT_TRUE(near(image.pixelColor(w - 3, h / 2), p.sunk));
    // Rounded 6: the very corner shows the page.
    EXPECT_TRUE(near(image.pixelColor(0, 0), p.paper)) << hex(image.pixelColor(0, 0));
    if (field->hasFocus()) return;  // (the caret is ink)
    // The placeholder is ink3: nothing is farther from the fill.
    const QColor inkiest = test::farthestFrom(image, p.sunk, QRect(4, 3, w / 2, h - 6));
    EXPECT_LE(test::distance(inkiest, p.sunk), test::distance(p.ink3, p.sunk) + 3) << hex(inkiest);
    // The lower bound proves that the placeholder is painted at all. If ink3 is 100 away from the
    // fill, the strongest pixel must lie between 51 and 103 away.
    EXPECT_GT(test::distance(inkiest, p.sunk), test::distance(p.ink3, p.sunk) / 2) << hex(inkiest);
  };
  check("unfocused");
  field->setFocus();
  // Lets the focus change and any repaint it causes be handled before the second grab.
  QCoreApplication::processEvents();
  check("focused");
  EXPECT_EQ(field->height(), field->sizeHint().height());
}

TEST(TavroField, TextFollowsTheRootItEndsUpIn) {
  // Built inside a block that joins a dark root only later.
  TavroField* field = nullptr;
  auto root = test::page(true, 300, [&](QVBoxLayout* column) {
    auto* block = new QWidget;
    // The block has no parent yet, so no dark palette can be found from here. `addWidget(block)`
    // then moves it under the themed root, and the field has to take its colours from there
    // instead of keeping those it was built with.
    field = new TavroField(false, {}, block);
    column->addWidget(block);
  });
  EXPECT_EQ(field->palette().color(QPalette::Text), test::darkPalette().ink);
  EXPECT_EQ(field->palette().color(QPalette::PlaceholderText), test::darkPalette().ink3);
  EXPECT_EQ(field->backgroundColour(), test::darkPalette().surf);
}

// Covers the pure geometry first, then when the animation runs, then the painted result.
TEST(ProgressTrack, FillSegmentAndLifecycle) {
  struct Case {
    std::optional<double> fraction;
    qreal width;
  } cases[] = {{0.5, 100}, {-0.2, 0}, {1.7, 200}, {0.0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    // A fraction is clamped to 0 to 1 and multiplied by the track width: 0.5 of 200 is 100, and
    // 1.7 fills all 200. NaN counts as empty.
    const ProgressTrack::Span s = ProgressTrack::span(c.fraction, 0, 200);
    EXPECT_EQ(s.left, 0);
    EXPECT_NEAR(s.width, c.width, 1e-9) << c.fraction.value_or(-1);
  }
  // The segment is 0.28 W and never leaves the track: sampled every 5 ms
  // over 2.5 s it reaches both ends and stays between.
  qreal least = 1, most = 0;
  for (qint64 ms = 0; ms <= 2500; ms += 5) {
    // Without a fraction, the travel value places the segment. It is 0.28 × 200 = 56 px wide,
    // which leaves 200 - 56 = 144 px for its left edge to move in.
    const ProgressTrack::Span s = ProgressTrack::span(std::nullopt, ProgressTrack::travelAt(ms), 200);
    EXPECT_NEAR(s.width, 56, 1e-9);
    EXPECT_GE(s.left, 0) << ms;
    EXPECT_LE(s.left, 144 + 1e-9) << ms;
    least = std::min(least, s.left);
    most = std::max(most, s.left);
  }
  EXPECT_LT(least, 0.5);
  EXPECT_GT(most, 143.5);
  EXPECT_DOUBLE_EQ(ProgressTrack::travelAt(0), 0);
  // The travel goes out in 1100 ms and is back at 0 after 2200 ms, so the 2500 ms sampled above
  // cover more than one full round.
  EXPECT_NEAR(ProgressTrack::travelAt(1100), 1, 1e-9);
  EXPECT_NEAR(ProgressTrack::travelAt(550), 0.5, 1e-6);
  EXPECT_NEAR(ProgressTrack::travelAt(2200), 0, 1e-9);

  const TavroPalette p = test::lightPalette();
  ProgressTrack* moving = nullptr;
  ProgressTrack* half = nullptr;
  auto root = test::page(false, 240, [&](QVBoxLayout* column) {
    moving = new ProgressTrack;
    half = new ProgressTrack(0.5);
    column->addWidget(moving);
    column->addWidget(half);
  });
  // Only a track without a fraction animates, and only while it is visible. Hiding an ancestor
  // must stop it just as hiding the track itself does.
  EXPECT_TRUE(moving->isAnimating());
  EXPECT_FALSE(half->isAnimating());
  moving->hide();
  EXPECT_FALSE(moving->isAnimating());
  moving->show();
  EXPECT_TRUE(moving->isAnimating());
  root->hide();
  EXPECT_FALSE(moving->isAnimating());
  root->show();
  // Comes after the root is shown again, so it is freezing, not being hidden, that stops the
  // animation here.
  moving->freezeAt(1);
  EXPECT_FALSE(moving->isAnimating());
  // At travel 1 the left edge sits at 1 - 0.28 = 0.72 of the width, so the segment ends flush with
  // the track.
  EXPECT_NEAR(moving->currentSpan().left, 0.72 * moving->width(), 1e-9);

  const QImage image = half->grab().toImage();
  EXPECT_EQ(image.height(), 4);
  // At half full, a quarter of the way along is inside the fill and three quarters is on the bare
  // track; in a 200 px track that is x = 50 and x = 150.
  EXPECT_TRUE(near(image.pixelColor(image.width() / 4, 2), p.accent));
  EXPECT_TRUE(near(image.pixelColor(3 * image.width() / 4, 2), blend(p.rule2, p.paper)));

  // 4 px tall whatever the parent offers.
  QWidget tall;
  auto* layout = new QVBoxLayout(&tall);
  auto* track = new ProgressTrack(0.3);
  layout->addWidget(track);
  tall.resize(200, 60);
  tall.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(track->height(), 4);
}

TEST(DropGlyph, InkThreeUnlessTinted) {
  for (bool dark : {false, true}) {
    const TavroPalette p = test::paletteFor(dark);
    DropGlyph* plain = nullptr;
    DropGlyph* accent = nullptr;
    auto root = test::page(dark, 200, [&](QVBoxLayout* column) {
      plain = new DropGlyph({48});
      accent = new DropGlyph({48, &TavroPalette::accent});
      column->addWidget(plain);
      column->addWidget(accent);
    });
    EXPECT_EQ(plain->size(), QSize(48, 48));
    // Antialiased edge pixels are mixtures of paper and glyph colour, so the farthest one shows
    // the glyph at full strength. A blank widget would yield the paper colour and fail.
    const QColor a = test::farthestFrom(plain->grab().toImage(), p.paper);
    EXPECT_TRUE(near(a, p.ink3)) << hex(a);
    const QColor b = test::farthestFrom(accent->grab().toImage(), p.paper);
    EXPECT_TRUE(near(b, p.accent)) << hex(b);
  }
}

TEST(Controls, Screenshots) {
  // Called once per mode on a new page, so every widget is created afresh each time.
  test::shootBoth("design-controls", 560, [](QVBoxLayout* column, bool) {
    // Places widgets in a row at their natural sizes; the closing stretch takes up the spare width
    // so they stay at the left.
    auto line = [column](std::initializer_list<QWidget*> widgets, int spacing = 10) {
      auto* row = new QHBoxLayout;
      row->setSpacing(spacing);
      for (QWidget* w : widgets) row->addWidget(w, 0, Qt::AlignVCenter);
      row->addStretch(1);
      column->addLayout(row);
    };
    const QList<std::pair<Size, const char*>> sizes = {
        {Size::header, "header"}, {Size::block, "block"}, {Size::row, "row"}};
    for (const auto& [size, name] : sizes) {
      auto* choice = new SegmentedChoice(
          size == Size::row ? QList<SegmentedChoice::Option>{{"rules", "rules"}, {"ollama", "ollama"}, {"mlx", "mlx"}}
                            : threeOptions(),
          size);
      // The value has to equal one of the options chosen above, or no segment would appear filled.
      choice->setSelection(size == Size::row ? QVariant("ollama") : QVariant("light"));
      line({new MicroLabel(name, 8), choice});
    }
    line({new FilterPill(QStringLiteral("All"), 12, true), new FilterPill(QStringLiteral("Ready"), 9),
          new FilterPill(QStringLiteral("Needs a look"), 2), new FilterPill(QStringLiteral("Declined"), 0)},
         6);
    auto* search = new TavroField;
    search->setPlaceholderText(QStringLiteral("Filter by name, doctype or tag"));
    column->addWidget(search);
    auto* mono = new TavroField(true, &TavroPalette::paper);
    mono->setText(QStringLiteral("Insurance/2024/"));
    column->addWidget(mono);
    line({new DropGlyph({28}), new DropGlyph({28, &TavroPalette::accent}), new DropGlyph({48}),
          new DropGlyph({48, &TavroPalette::accent})},
         18);
    column->addWidget(new MicroLabel(QStringLiteral("0.5, leading end, far end"), 8));
    column->addWidget(new ProgressTrack(0.5));
    for (qreal travel : {0.0, 1.0}) {
      auto* track = new ProgressTrack;
      // Freezing makes the shot independent of how long the page has been on screen.
      track->freezeAt(travel);
      column->addWidget(track);
    }
  });
}

}  // namespace
}  // namespace tavro::app
