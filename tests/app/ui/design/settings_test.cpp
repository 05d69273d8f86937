/*
 * Builds the settings widgets on a themed page of a given width and checks them in two ways: by
 * the text and geometry their child views report, and by pixels read from a grab. The widgets are
 * made inside the callback given to test::page and kept as raw pointers, so the returned root has
 * to stay in scope while they are used. Tints and rules are compared after blending over the paper
 * colour, as they appear on screen. The last case asserts nothing itself and only composes a pane
 * for pictures.
 */
#include "ui/design/settings_blocks.hpp"

#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

#include "app/ui/design/design_support.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/field.hpp"
#include "ui/design/segmented_choice.hpp"
#include "ui/design/text_block.hpp"

namespace tavro::app {
namespace {

using test::blend;
using test::hex;
using test::near;

TEST(ScopeBadge, VaultFileAndAppPreference) {
  const TavroPalette p = test::lightPalette();
  ScopeBadge* file = nullptr;
  ScopeBadge* app = nullptr;
  ScopeBadge* empty = nullptr;
  NewBadge* fresh = nullptr;
  // The callback fills the four pointers by reference and has run by the time page() returns, so
  // the checks below can use them at once.
  auto root = test::page(false, 300, [&](QVBoxLayout* column) {
    file = new ScopeBadge(SettingScope::vaultFile(QStringLiteral("doctypes")));
    app = new ScopeBadge(SettingScope::appPreference());
    empty = new ScopeBadge(SettingScope::vaultFile(QString()));
    fresh = new NewBadge;
    // The casts give the braced list one element type; pointers to two different badge classes
    // would not deduce one.
    for (QWidget* w : {static_cast<QWidget*>(file), static_cast<QWidget*>(app), static_cast<QWidget*>(empty),
                       static_cast<QWidget*>(fresh)}) {
      // The left alignment leaves each badge at its own size. Without it the column could stretch
      // a badge across the page, and the size checks at the end would no longer measure the badge
      // itself.
      column->addWidget(w, 0, Qt::AlignLeft);
    }
  });
  // The key as given, ochre on ochreTint.
  EXPECT_EQ(file->look().text, QStringLiteral("doctypes"));
  // The look names its ink without fixing a colour; in(p) resolves it against a palette, so one
  // look serves any theme.
  EXPECT_EQ(file->look().ink.in(p), p.ochre);
  const QImage a = file->grab().toImage();
  // The middle of the top row lies in the 1 px padding above the glyphs and away from the corners,
  // so the pixel shows the fill alone.
  EXPECT_TRUE(near(a.pixelColor(a.width() / 2, 0), blend(p.ochreTint, p.paper))) << hex(a.pixelColor(a.width() / 2, 0));
  // The text colour is found as the pixel least like the fill. The rectangle is drawn in by 4 at
  // the sides and 1 at top and bottom, or paper showing at the badge's edge could win instead.
  // Small antialiased strokes seldom reach the full ink, hence the wide tolerance of 40.
  const QColor text = test::farthestFrom(a, blend(p.ochreTint, p.paper), a.rect().adjusted(4, 1, -4, -1));
  EXPECT_LT(test::distance(text, p.ochre), 40) << hex(text);

  // This computer: ink3, a rule border, no fill.
  EXPECT_EQ(app->look().text, QStringLiteral("this computer \u00B7 applies now"));
  EXPECT_EQ(app->accessibleName(), QStringLiteral("this computer \u00B7 applies now"));
  const QImage b = app->grab().toImage();
  EXPECT_TRUE(near(b.pixelColor(b.width() / 2, 0), blend(p.rule, p.paper))) << hex(b.pixelColor(b.width() / 2, 0));
  // Three pixels in, at half height, is past the border and still ahead of the text, so paper
  // there means that the badge has no fill.
  EXPECT_TRUE(near(b.pixelColor(3, b.height() / 2), p.paper));
  const QColor inkiest = test::farthestFrom(b, p.paper, b.rect().adjusted(3, 2, -3, -2));
  // Antialiasing only mixes the ink towards the paper, so no pixel may lie farther from paper than
  // ink3 itself; the 3 allows for rounding. A stronger ink would go over this bound.
  EXPECT_LE(test::distance(inkiest, p.paper), test::distance(p.ink3, p.paper) + 3) << hex(inkiest);

  // An empty key: padding and fill only, as tall as any badge.
  EXPECT_EQ(empty->size(), QSize(12, file->height()));
  EXPECT_TRUE(near(empty->grab().toImage().pixelColor(6, empty->height() / 2), blend(p.ochreTint, p.paper)));
  EXPECT_EQ(fresh->look().text, QStringLiteral("new"));
  // Mono 9.5, padded 6 × 1.
  const QSizeF line = oneLine(QStringLiteral("doctypes"), TavroFonts::monoFont(9.5)).size();
  // Padding counts on both sides and the sum is rounded up, so that a fractional line is not
  // clipped: a line of 43.2 × 12.4 gives 55.2 × 14.4, and so a badge of 56 × 15.
  EXPECT_EQ(file->size(), QSize(int(std::ceil(line.width() + 12)), int(std::ceil(line.height() + 2))));
}

TEST(SettingsBlock, TitleRowRuleAndNote) {
  const TavroPalette p = test::lightPalette();
  SettingsBlock* block = nullptr;
  SettingsBlock* bare = nullptr;
  QWidget* content = nullptr;
  auto root = test::page(false, 740, [&](QVBoxLayout* column) {
    // The first flag shows the "new" badge and the last one the rule; the note stands between
    // them. The second block below leaves all of these at their defaults.
    block = new SettingsBlock(QStringLiteral("Custom doctypes"), SettingScope::vaultFile(QStringLiteral("doctypes")),
                              true,
                              QStringLiteral("Each custom doctype names its category and the words that point to "
                                             "it; the rules engine scores documents against them, and tavro doctor "
                                             "checks the list before it is saved."),
                              true);
    content = new SegmentedChoice({{1, QStringLiteral("On")}, {0, QStringLiteral("Off")}});
    block->addWidget(content);
    bare = new SettingsBlock(QStringLiteral("Appearance"));
    bare->addWidget(new WrapText(QStringLiteral("content"), TavroFonts::sansFont(11)));
    column->addWidget(block);
    column->addWidget(bare);
  });
  // Title, "new", scope badge, 7 apart, centred on one line.
  const QRect title = block->titleView()->geometry();
  const QRect fresh = block->newBadge()->geometry();
  const QRect scope = block->scopeBadge()->geometry();
  // The block capitalises the string itself, so text() gives the capitals and not the title as it
  // was passed.
  EXPECT_EQ(block->titleView()->text(), QStringLiteral("CUSTOM DOCTYPES"));
  EXPECT_EQ(block->scopeBadge()->look().text, QStringLiteral("doctypes"));
  // QRect::right() is the last pixel inside, so 1 is added before the gap: a title at 0 that is
  // 100 wide has its right at 99, and the badge starts at 107.
  EXPECT_EQ(fresh.left(), title.right() + 1 + 7);
  EXPECT_EQ(scope.left(), fresh.right() + 1 + 7);
  // Items of odd and even height cannot share an exact centre in whole pixels, hence the tolerance
  // of 1.
  EXPECT_NEAR(fresh.center().y(), title.center().y(), 1);
  // Ruled: a rule2 hairline, and 9 below it the title row.
  EXPECT_EQ(block->ruleView()->geometry(), QRect(0, 0, block->width(), 1));
  // Centring moves the shorter item down, so the row's top is the smaller of the two tops. The
  // rule fills y 0 and 9 free pixels follow, which puts the row at 10.
  EXPECT_EQ(std::min(title.top(), fresh.top()), 1 + 9);
  const QImage image = block->grab().toImage();
  EXPECT_TRUE(near(image.pixelColor(block->width() / 2, 0), blend(p.rule2, p.paper)));
  // The content 9 below the title row, the note 9 below the content.
  EXPECT_EQ(content->geometry().top(), std::max(scope.bottom(), title.bottom()) + 1 + 9);
  WrapText* note = block->noteView();
  EXPECT_EQ(note->geometry().top(), content->geometry().bottom() + 1 + 9);
  // The note wraps at 460 though the block is wider.
  EXPECT_GT(block->width(), 600);
  EXPECT_GT(note->lineCount(), 1);
  // The note's height is that of a 460 px measure, although the block offers it more than 600.
  EXPECT_EQ(note->height(), note->heightForWidth(460));
  // Shows that the note's height does depend on its width; otherwise the equality above would hold
  // for any measure.
  EXPECT_LT(note->heightForWidth(460), note->heightForWidth(300));

  // No scope, not new, no note, not ruled: the micro title and 9 below it the content.
  EXPECT_FALSE(bare->ruleView()->isVisible());
  EXPECT_FALSE(bare->newBadge()->isVisible());
  EXPECT_FALSE(bare->scopeBadge()->isVisible());
  EXPECT_FALSE(bare->noteView()->isVisible());
  EXPECT_EQ(bare->titleView()->geometry().top(), 0);
  // The hidden rule, badges and note must leave no spacing behind: the height is the title, one
  // gap of 9 and the content, with nothing before or after.
  EXPECT_EQ(bare->height(), bare->titleView()->height() + 9 + bare->contentLayout()->itemAt(0)->widget()->height());
}

TEST(SettingsToggle, OnlyTheSwitchFlipsTheValue) {
  const TavroPalette p = test::lightPalette();
  SettingsToggle* toggle = nullptr;
  auto root = test::page(false, 500, [&](QVBoxLayout* column) {
    toggle = new SettingsToggle(false, QStringLiteral("Open at login"),
                                QStringLiteral("Starts Tavro in the tray when you log in, so dropped files are "
                                               "picked up without opening the window first. This help text is long "
                                               "enough to wrap."),
                                SettingsToggle::Tag{QStringLiteral("soon"), &TavroPalette::ochre,
                                                    &TavroPalette::ochreTint});
    column->addWidget(toggle);
  });
  // The spy counts only what is emitted after it is made, so it has to stand before the first
  // click.
  QSignalSpy toggled(toggle, &SettingsToggle::toggled);
  ToggleSwitch* knob = toggle->switchView();
  EXPECT_EQ(knob->size(), QSize(30, 18));
  EXPECT_EQ(knob->geometry().topLeft(), QPoint(0, 1));
  // The label starts after the 30 px switch and a gap of 12, at x 42.
  EXPECT_EQ(toggle->labelView()->geometry().left(), 30 + 12);
  EXPECT_EQ(toggle->tagView()->geometry().left(), toggle->labelView()->geometry().right() + 1 + 7);
  // The switch draws no text of its own, so the help serves as its tooltip and the label as the
  // name a screen reader gives it.
  EXPECT_EQ(knob->toolTip(), toggle->helpView()->text());
  EXPECT_EQ(knob->accessibleName(), QStringLiteral("Open at login"));
  EXPECT_LE(toggle->helpView()->heightForWidth(2000), toggle->helpView()->heightForWidth(430));

  // Off: rule track in an edge outline, edge knob leading.
  QImage image = knob->grab().toImage();
  // Three spots on the 30 × 18 switch: (9, 9) in the middle of the leading knob, (24, 9) on the
  // bare track beyond it, and (15, 0) on the outline at the top.
  EXPECT_TRUE(near(image.pixelColor(9, 9), p.edge)) << hex(image.pixelColor(9, 9));
  EXPECT_TRUE(near(image.pixelColor(24, 9), blend(p.rule, p.paper))) << hex(image.pixelColor(24, 9));
  EXPECT_TRUE(near(image.pixelColor(15, 0), p.edge)) << hex(image.pixelColor(15, 0));

  // The click goes to the switch while the state and the signal are read from the toggle around
  // it, so this also covers the link between the two.
  QTest::mouseClick(knob, Qt::LeftButton, {}, QPoint(15, 9));
  EXPECT_TRUE(toggle->isOn());
  EXPECT_EQ(toggled.count(), 1);
  // On: accent track, knob trailing.
  image = knob->grab().toImage();
  EXPECT_TRUE(near(image.pixelColor(21, 9), p.paper)) << hex(image.pixelColor(21, 9));
  EXPECT_TRUE(near(image.pixelColor(5, 9), p.accent)) << hex(image.pixelColor(5, 9));
  // The knob is 14 wide and stops 2 short of the trailing edge: 30 - 2 - 14 = 14. Its centre is
  // then (21, 9), the pixel read above.
  EXPECT_EQ(ToggleSwitch::knob(true), QRectF(14, 2, 14, 14));

  // The label, the tag and the help do nothing.
  for (QWidget* w : {static_cast<QWidget*>(toggle->labelView()), static_cast<QWidget*>(toggle->tagView()),
                     static_cast<QWidget*>(toggle->helpView())}) {
    // Qt hands a mouse event that a widget ignores on to its parent, so these clicks also show
    // that the row around the three views does not flip the value.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3));
  }
  EXPECT_TRUE(toggle->isOn());
  EXPECT_EQ(toggled.count(), 1);
  // Space on the focused switch flips it; setOn() says nothing.
  knob->setFocus();
  QTest::keyClick(knob, Qt::Key_Space);
  EXPECT_FALSE(toggle->isOn());
  EXPECT_EQ(toggled.count(), 2);
  // The switch is off here, so this is a real change, and the count staying at 2 cannot be put
  // down to an unchanged value.
  toggle->setOn(true);
  EXPECT_TRUE(toggle->isOn());
  EXPECT_EQ(toggled.count(), 2);
}

// The bar's colour is a palette member, green by default and red for the second notice, so it is
// checked under the light and the dark palette alike.
TEST(FactNotice, GreenBarSquareOnItsSide) {
  for (bool dark : {false, true}) {
    const TavroPalette p = test::paletteFor(dark);
    FactNotice* plain = nullptr;
    FactNotice* tinted = nullptr;
    auto root = test::page(dark, 400, [&](QVBoxLayout* column) {
      plain = new FactNotice;
      plain->addWidget(new WrapText(QStringLiteral("Saved to vault.yaml."), TavroFonts::sansFont(11)));
      tinted = new FactNotice(&TavroPalette::red);
      tinted->addWidget(new WrapText(QStringLiteral("Not saved."), TavroFonts::sansFont(11)));
      column->addWidget(plain);
      column->addWidget(tinted);
    });
    const QImage image = plain->grab().toImage();
    const int w = image.width(), h = image.height();
    // The bar reaches the very first and last pixel of the leading edge. A rounded corner there
    // would show paper at (0, 0) and (0, h - 1).
    for (QPoint bar : {QPoint(0, 0), QPoint(1, h / 2), QPoint(0, h - 1)}) {
      EXPECT_TRUE(near(image.pixelColor(bar), p.green)) << bar.x() << "," << bar.y();
    }
    // The bar has ended by x 3, and even in the top row the sunk fill starts right beside it.
    EXPECT_TRUE(near(image.pixelColor(3, 0), p.sunk));
    // The trailing corner is rounded, so its outermost pixel shows the page; halfway down the same
    // column is fill.
    EXPECT_TRUE(near(image.pixelColor(w - 1, 0), p.paper)) << hex(image.pixelColor(w - 1, 0));
    EXPECT_TRUE(near(image.pixelColor(w - 1, h / 2), p.sunk));
    EXPECT_TRUE(near(tinted->grab().toImage().pixelColor(0, 5), p.red));
    // The content's origin is counted from the notice's own corner, so the 13 at the left takes in
    // the bar.
    EXPECT_EQ(plain->contentLayout()->itemAt(0)->widget()->geometry().topLeft(), QPoint(13, 11));
  }
}

// Mixes the states that differ in looks: a block with all its parts, one without the "new" badge
// and the note, a notice with two lines of text, and toggles with and without a tag.
TEST(Settings, Screenshots) {
  test::shootBoth("design-settings", 600, [](QVBoxLayout* column, bool) {
    column->addWidget(new PaneTitle(QStringLiteral("General"),
                                    QStringLiteral("How Tavro starts, what the tray shows, and the vault it opens "
                                                   "first. These settings are kept on this computer.")));
    auto* block = new SettingsBlock(QStringLiteral("Dashboard tag"), SettingScope::appPreference(), true,
                                    QStringLiteral("Documents carrying this tag are counted on the dashboard and in "
                                                   "the tray's tooltip. Leave it empty to count every document."),
                                    true);
    auto* field = new TavroField(true);
    field->setText(QStringLiteral("needs-action"));
    block->addWidget(field);
    column->addWidget(block);
    // The std::nullopt stands for no note; the block is still ruled, which sets it off from the
    // one above.
    auto* vault = new SettingsBlock(QStringLiteral("Custom doctypes"),
                                    SettingScope::vaultFile(QStringLiteral("doctypes")), false, std::nullopt, true);
    vault->addWidget(new WrapText(QStringLiteral("Three custom doctypes."), TavroFonts::sansFont(12)));
    column->addWidget(vault);
    auto* fact = new FactNotice;
    fact->addWidget(new WrapText(QStringLiteral("Saved to vault.yaml"), TavroFonts::sansFont(12, QFont::DemiBold)));
    fact->addWidget(new WrapText(QStringLiteral("tavro doctor passed the new file; the change applies to the next "
                                                "command."),
                                 TavroFonts::sansFont(11), &TavroPalette::ink2));
    column->addWidget(fact);
    column->addWidget(new SettingsToggle(true, QStringLiteral("Show the vault name in the tray"),
                                         QStringLiteral("The tray icon's tooltip names the open vault.")));
    column->addWidget(new SettingsToggle(
        false, QStringLiteral("Open at login"),
        QStringLiteral("Starts Tavro in the tray when you log in, so dropped files are picked up without "
                       "opening the window first."),
        SettingsToggle::Tag{QStringLiteral("soon"), &TavroPalette::ochre, &TavroPalette::ochreTint}));
  });
}

}  // namespace
}  // namespace tavro::app
