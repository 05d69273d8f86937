/*
 * Checks the push button in its four kinds, first by the values it reports for opacity, colours
 * and size, and then by the pixels it paints and the clicks it accepts. The colour tests put the
 * button on a page from test::page, which supplies the palette; the page is kept in `root` because
 * it owns the button that the raw pointer refers to. The label rectangle links painting and
 * clicking: it bounds the pixels searched for text and also the area in which a link reacts. The
 * last test only lays out pictures of the kinds and states.
 */
#include "ui/design/button.hpp"

#include <QDialog>
#include <QGridLayout>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

#include "app/ui/design/design_support.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/text_block.hpp"

namespace tavro::app {
namespace {

using Kind = TavroButton::Kind;
using test::hex;
using test::near;

// Runs all 4 x 3 x 2 = 24 combinations of kind, way of being disabled and pressed state. Being
// disabled wins over being pressed: a primary button held down gives 0.82, but 0.4 once it or its
// parent is disabled. A pressed secondary button stays at 1 because its fill changes instead.
TEST(TavroButton, Opacity) {
  struct Case {
    Kind kind;
    qreal pressed;
  } cases[] = {{Kind::primary, 0.82}, {Kind::secondary, 1}, {Kind::link, 0.6}, {Kind::ink, 0.82}};
  // Qt also disables the children of a disabled parent, so the button has to go by its effective
  // state and not by its own setting alone.
  enum class Off { no, self, parent };
  for (const Case& c : cases) {
    for (Off off : {Off::no, Off::self, Off::parent}) {
      for (bool down : {false, true}) {
        // Declared before the button so that it is destroyed after it. The other way round, the
        // parent would try to delete a child that lives on the stack.
        QWidget parent;
        TavroButton button(QStringLiteral("Approve"), c.kind, &parent);
        if (off == Off::self) button.setEnabled(false);
        if (off == Off::parent) parent.setEnabled(false);
        // setDown() takes effect on a disabled button as well, which is what makes the combined
        // state reachable here.
        button.setDown(down);
        const qreal expected = off != Off::no ? 0.4 : down ? c.pressed : 1.0;
        EXPECT_DOUBLE_EQ(button.currentOpacity(), expected)
            << "kind " << int(c.kind) << " off " << int(off) << " down " << down;
        // The static function must give the same answer as the widget when handed the effective
        // enabled state.
        EXPECT_DOUBLE_EQ(TavroButton::opacity(c.kind, off == Off::no, down), expected);
      }
    }
  }
}

TEST(TavroButton, SecondaryColours) {
  for (bool dark : {false, true}) {
    const TavroPalette p = test::paletteFor(dark);
    // Set by the builder below and valid only while the page in `root` is alive.
    TavroButton* button = nullptr;
    auto root = test::page(dark, 200, [&](QVBoxLayout* column) {
      button = new TavroButton(QStringLiteral("Cancel"), Kind::secondary);
      column->addWidget(button);
    });
    EXPECT_EQ(button->textColour(), p.ink);
    // Quiet takes the text from ink to ink2. The fill stays transparent until the button is
    // pressed.
    button->setQuiet(true);
    EXPECT_EQ(button->textColour(), p.ink2);
    EXPECT_EQ(button->borderColour(), p.rule);
    EXPECT_EQ(button->fillColour(), QColor(Qt::transparent));
    button->setDown(true);
    EXPECT_EQ(button->fillColour(), p.sunk);
    // Released again because the pixel check at the end expects the page to show through the
    // middle.
    button->setDown(false);
    // A tint takes text and border; quiet then changes nothing.
    for (bool quiet : {true, false}) {
      button->setQuiet(quiet);
      // The tint names a palette member rather than a fixed colour, so the same call gives the
      // light red in the first round and the dark red in the second.
      button->setTint(&TavroPalette::red);
      EXPECT_EQ(button->textColour(), p.red);
      EXPECT_EQ(button->borderColour(), p.red);
    }
    // Painted: the border inside the edge, the middle clear.
    const QImage image = button->grab().toImage();
    const int mid = image.height() / 2;
    // Half height keeps clear of the rounded corners. Column 0 is the border, and column 3 lies
    // between the border and the text, where the paper of the page must show.
    EXPECT_TRUE(near(image.pixelColor(0, mid), p.red)) << hex(image.pixelColor(0, mid));
    EXPECT_TRUE(near(image.pixelColor(3, mid), p.paper));
  }
}

TEST(TavroButton, DarkPrimaryIsOnAccentOnTheDarkAccent) {
  const TavroPalette p = test::darkPalette();
  TavroButton* button = nullptr;
  auto root = test::page(true, 200, [&](QVBoxLayout* column) {
    button = new TavroButton(QStringLiteral("Approve all"), Kind::primary);
    column->addWidget(button);
  });
  EXPECT_EQ(button->fillColour(), p.accent);
  // Pins the exact colour, so a change to the dark palette shows up here and not only as a shift
  // in the pixels.
  EXPECT_EQ(p.onAccent, QColor(0x14, 0x13, 0x1A));
  const QImage image = button->grab().toImage();
  // Four pixels in is past the edge but still left of the label, so only the fill is seen.
  EXPECT_TRUE(near(image.pixelColor(4, image.height() / 2), p.accent));
  // Every label pixel lies between the accent and onAccent; the darkest is
  // near onAccent.
  const QRect label = button->labelRect();
  const QColor darkest = test::farthestFrom(image, p.accent, label);
  // Thin smoothed strokes may never reach the full text colour. It is enough that the pixel
  // farthest from the accent has covered more than two thirds of the way to onAccent.
  EXPECT_LT(test::distance(darkest, p.onAccent), test::distance(p.accent, p.onAccent) / 3) << hex(darkest);
  for (int y = label.top(); y <= label.bottom(); ++y) {
    for (int x = label.left(); x <= label.right(); ++x) {
      // No pixel of the label may be lighter than the accent, which light text would cause at
      // once. The 2 leaves room for rounding.
      ASSERT_LE(image.pixelColor(x, y).lightness(), p.accent.lightness() + 2) << x << "," << y;
    }
  }
  // The ink button: ink fill, paper text.
  button->setKind(Kind::ink);
  EXPECT_EQ(button->fillColour(), p.ink);
  EXPECT_EQ(button->textColour(), p.paper);
}

TEST(TavroButton, HitAreas) {
  TavroButton* secondary = nullptr;
  TavroButton* link = nullptr;
  auto root = test::page(false, 300, [&](QVBoxLayout* column) {
    secondary = new TavroButton(QStringLiteral("Show in Folder"), Kind::secondary);
    link = new TavroButton(QStringLiteral("Add a person"), Kind::link);
    link->setLinkSize(11);
    // Wider and taller than its label, so there is room around it.
    link->setFixedSize(link->sizeHint() + QSize(20, 10));
    column->addWidget(secondary);
    column->addWidget(link);
  });
  // The spies count clicked() signals, so a press that the button refuses leaves the number
  // unchanged.
  QSignalSpy secondaryClicks(secondary, &QAbstractButton::clicked);
  // The clear middle between border and text fires; the corner outside the
  // rounded shape does not.
  QTest::mouseClick(secondary, Qt::LeftButton, {}, QPoint(5, secondary->height() / 2));
  EXPECT_EQ(secondaryClicks.count(), 1);
  // (QTest takes QPoint(0, 0) for "the centre".)
  QTest::mouseClick(secondary, Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(secondaryClicks.count(), 1);

  QSignalSpy linkClicks(link, &QAbstractButton::clicked);
  const QRect label = link->labelRect();
  // A link asks for no padding: its size hint is just the label. The room around it comes only
  // from the larger fixed size set above.
  EXPECT_EQ(label.size(), link->sizeHint());
  QTest::mouseClick(link, Qt::LeftButton, {}, label.center());
  EXPECT_EQ(linkClicks.count(), 1);
  // right() and bottom() are the last pixels inside, so each point is the second pixel beyond one
  // edge. The points still fall on the widget, which receives the clicks and has to turn them
  // down.
  for (QPoint outside : {QPoint(label.right() + 2, label.center().y()), QPoint(label.left() - 2, label.center().y()),
                         QPoint(label.center().x(), label.top() - 2), QPoint(label.center().x(), label.bottom() + 2)}) {
    QTest::mouseClick(link, Qt::LeftButton, {}, outside);
  }
  EXPECT_EQ(linkClicks.count(), 1);
}

// In button texts Qt reads a single "&" as a shortcut mark and "&&" as one real ampersand, so the
// size has to be worked out from the text with one.
TEST(TavroButton, DialogKeepsItsDefaultButtonAndMnemonicsShowOneAmpersand) {
  QDialog dialog;
  auto* layout = new QHBoxLayout(&dialog);
  auto* cancel = new TavroButton(QStringLiteral("Cancel"), Kind::secondary);
  auto* ok = new TavroButton(QStringLiteral("Privacy && audit"), Kind::primary);
  layout->addWidget(cancel);
  layout->addWidget(ok);
  // Cancel comes first in the layout, so the test also shows that Return goes to the button made
  // default and not to the first one.
  ok->setDefault(true);
  QSignalSpy accepted(&dialog, &QDialog::accepted);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  dialog.show();
  QTest::keyClick(&dialog, Qt::Key_Return);
  EXPECT_EQ(accepted.count(), 1);
  // The label measures as "Privacy & audit".
  const QSizeF label = oneLine(QStringLiteral("Privacy & audit"), TavroFonts::sansFont(11.5, QFont::DemiBold)).size();
  // The padding adds 28 to the width and 12 to the height of the label, and fractions are rounded
  // up so the text is never squeezed.
  EXPECT_EQ(ok->sizeHint(), QSize(int(std::ceil(label.width() + 28)), int(std::ceil(label.height() + 12))));
  // A font set on the button replaces the kind's.
  const QSize before = ok->sizeHint();
  // 20 is well above the 11.5 used for this kind, so a size hint that ignored the new font would
  // fail the check below.
  ok->setFont(TavroFonts::sansFont(20));
  EXPECT_GT(ok->sizeHint().height(), before.height());
}

TEST(TavroButton, Screenshots) {
  test::shootBoth("design-buttons", 520, [](QVBoxLayout* column, bool) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(12);
    const QStringList states = {"normal", "pressed", "disabled"};
    // The headings start in column 1, as column 0 holds the names of the rows.
    for (int s = 0; s < states.size(); ++s) grid->addWidget(new MicroLabel(states[s], 8), 0, s + 1);
    struct Row {
      const char* name;
      Kind kind;
      const char* text;
    } rows[] = {{"primary", Kind::primary, "Approve 4"},
                {"secondary", Kind::secondary, "Show in Folder"},
                {"link", Kind::link, "Add a person"},
                {"ink", Kind::ink, "File all"}};
    int r = 1;
    for (const Row& row : rows) {
      grid->addWidget(new MicroLabel(row.name, 8), r, 0, Qt::AlignVCenter);
      // The index follows the order of `states`: 0 is normal, 1 is pressed and 2 is disabled.
      for (int s = 0; s < 3; ++s) {
        auto* b = new TavroButton(row.text, row.kind);
        b->setDown(s == 1);
        b->setEnabled(s != 2);
        grid->addWidget(b, r, s + 1, Qt::AlignLeft);
      }
      ++r;
    }
    // After four rows r stands at 5, so the extra rows land below the table of kinds. Their cells
    // do not follow the state headings, except that the pressed tint sits in the last column.
    grid->addWidget(new MicroLabel(QStringLiteral("quiet, tint"), 8), r, 0, Qt::AlignVCenter);
    auto* quiet = new TavroButton(QStringLiteral("Cancel"), Kind::secondary);
    quiet->setQuiet(true);
    grid->addWidget(quiet, r, 1, Qt::AlignLeft);
    auto* tinted = new TavroButton(QStringLiteral("Remove"), Kind::secondary);
    tinted->setTint(&TavroPalette::red);
    grid->addWidget(tinted, r, 2, Qt::AlignLeft);
    auto* tintedDown = new TavroButton(QStringLiteral("Remove"), Kind::secondary);
    tintedDown->setTint(&TavroPalette::red);
    tintedDown->setDown(true);
    grid->addWidget(tintedDown, r, 3, Qt::AlignLeft);
    ++r;
    grid->addWidget(new MicroLabel(QStringLiteral("link tint"), 8), r, 0, Qt::AlignVCenter);
    auto* redLink = new TavroButton(QStringLiteral("Discard changes"), Kind::link);
    redLink->setTint(&TavroPalette::red);
    redLink->setLinkSize(11);
    grid->addWidget(redLink, r, 1, Qt::AlignLeft);
    // The empty column 4 takes up the spare width and keeps the others close together on the left.
    grid->setColumnStretch(4, 1);
    column->addLayout(grid);
  });
}

}  // namespace
}  // namespace tavro::app
