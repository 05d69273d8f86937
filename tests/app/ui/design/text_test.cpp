/*
 * Covers text from measuring to placing: TextBlock breaks and draws a string, WrapText shows one
 * as a themed widget that can be selected and copied, and BaselineRow lines such widgets up. A
 * TextBlock is laid out with layout() before its lines, size or shown text are read, and again for
 * another width. Font metrics differ between machines, so the checks mostly compare measurements
 * with one another instead of naming pixel sizes.
 */
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/design/design_support.hpp"
#include "ui/design/baseline_row.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app {
namespace {

// One paragraph without a line break, so that an unbounded layout gives a single line.
const QString kLong = QStringLiteral(
    "A vault keeps every document under its conventional name, in its category's folder, with tags from a "
    "closed vocabulary and a sidecar of the facts read from it.");

TEST(TextBlock, OneLineUnboundedAndWrappedForAWidth) {
  TextBlock block(kLong, TextFormat{TavroFonts::sansFont(11)});
  block.layout();
  EXPECT_EQ(block.lineCount(), 1);
  const qreal natural = block.size().width();
  EXPECT_GT(natural, 400);
  // A line holds at most a third of the text's width, so at least three are needed; breaking
  // between words may add more. The 0.01 below allows for floating-point rounding.
  block.layout(natural / 3);
  EXPECT_GE(block.lineCount(), 3);
  EXPECT_LE(block.size().width(), natural / 3 + 0.01);

  // A line break starts a line; a word wider than the line breaks inside.
  TextBlock lines(QStringLiteral("one\ntwo"), TextFormat{TavroFonts::sansFont(11)});
  lines.layout();
  EXPECT_EQ(lines.lineCount(), 2);
  EXPECT_EQ(lines.shownText(), QStringLiteral("one\ntwo"));
  TextBlock path(QStringLiteral("/Users/someone/Documents/Vault/2024/Insurance/policy-renewal.pdf"),
                 TextFormat{TavroFonts::monoFont(10)});
  // The path has no spaces and is far wider than 120, so it can stay within the width only by
  // breaking inside what counts as a word.
  path.layout(120);
  EXPECT_GT(path.lineCount(), 1);
  EXPECT_LE(path.size().width(), 120.01);
}

TEST(TextBlock, LineSpacingAddsBetweenLinesOnly) {
  TextFormat plain{TavroFonts::sansFont(11)};
  TextFormat spaced = plain;
  spaced.lineSpacing = 3;
  TextBlock a(QStringLiteral("a\nb\nc"), plain), b(QStringLiteral("a\nb\nc"), spaced);
  a.layout();
  b.layout();
  // Three lines have two gaps, so a spacing of 3 adds 6. Spacing after the last line as well would
  // add 9.
  EXPECT_NEAR(b.size().height() - a.size().height(), 2 * 3, 0.01);
  // Spacing put ahead of the first line would lower its baseline, and with it the text in a row
  // aligned by baselines.
  EXPECT_NEAR(a.firstBaseline(), b.firstBaseline(), 0.01);
}

TEST(TextBlock, MaximumLinesCutsTheLastWithAnEllipsis) {
  TextFormat format{TavroFonts::sansFont(12)};
  format.maxLines = 2;
  TextBlock block(kLong, format);
  block.layout(200);
  EXPECT_EQ(block.lineCount(), 2);
  // The line count alone cannot tell a cut: a text that just fills two lines also counts 2.
  EXPECT_TRUE(block.isCut());
  EXPECT_TRUE(block.shownText().endsWith(QChar(0x2026))) << block.shownText().toStdString();
  // The ellipsis is part of the measured line, so the last line has to give up enough characters
  // to make room for it.
  EXPECT_LE(block.size().width(), 200.01);

  // Short enough: nothing is cut.
  TextBlock fits(QStringLiteral("Two words"), format);
  fits.layout(200);
  EXPECT_FALSE(fits.isCut());
  EXPECT_EQ(fits.shownText(), QStringLiteral("Two words"));

  // Unbounded, a second paragraph beyond the limit is cut too.
  format.maxLines = 1;
  TextBlock paragraphs(QStringLiteral("first\nsecond"), format);
  paragraphs.layout();
  // The word "first" has room to spare here. The ellipsis stands for the paragraph that was
  // dropped, not for a lack of width.
  EXPECT_TRUE(paragraphs.isCut());
  EXPECT_EQ(paragraphs.shownText(), QStringLiteral("first") + QChar(0x2026));
}

TEST(TextBlock, TrailingAlignmentEndsEveryLineAtTheRightEdge) {
  TextFormat format{TavroFonts::sansFont(14)};
  format.alignment = Qt::AlignRight;
  TextBlock block(QStringLiteral("a long first line\nshort"), format);
  block.layout(200);
  // int() drops the fraction of the height, so 2 rows are added to keep the last line whole. A new
  // QImage holds undefined pixels, which is why it is filled before drawing.
  QImage image(200, int(block.size().height()) + 2, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  block.draw(painter, {0, 0}, Qt::black);
  // Ends the painting before the pixels are read back.
  painter.end();
  // The rightmost ink of each line lies within 3 px of the edge.
  const int mid = int(block.size().height() / 2);
  // Two lines of one font are equally tall, so half the height splits the picture into one band
  // for each line.
  for (QRect band : {QRect(0, 0, 200, mid), QRect(0, mid, 200, image.height() - mid)}) {
    // Stays at -1 in a band without ink, which then fails the check.
    int right = -1;
    for (int y = band.top(); y <= band.bottom(); ++y) {
      for (int x = 0; x < 200; ++x) {
        // Black on white: a grey below 160 counts as ink, which leaves out the faintest
        // antialiased edges.
        if (qGray(image.pixel(x, y)) < 160) right = std::max(right, x);
      }
    }
    // The last column is 199, and 3 less is 196.
    EXPECT_GE(right, 196) << band.top();
  }
}

TEST(WrapText, HeightForWidthFollowsTheText) {
  WrapText text(kLong, TavroFonts::sansFont(11));
  const QSize hint = text.sizeHint();
  // The hint and heightForWidth() have to agree, or a layout that grants the hinted size would cut
  // the text or leave a gap.
  EXPECT_EQ(text.heightForWidth(hint.width()), hint.height());
  // A third of the width takes at least three times the lines, so the height must come out above
  // twice the hint's.
  EXPECT_GT(text.heightForWidth(hint.width() / 3), 2 * hint.height());
  EXPECT_LT(text.minimumSizeHint().width(), hint.width());

  // A maximum width caps the hint and the lines, whatever room is offered.
  text.setMaximumTextWidth(150);
  EXPECT_LE(text.sizeHint().width(), 150);
  // The lines break at 150 even when 1000 is offered, so the extra room does not lower the height.
  EXPECT_EQ(text.heightForWidth(1000), text.heightForWidth(150));

  // Margins count.
  text.setContentsMargins(5, 7, 5, 7);
  // The side margins take 5 + 5 of the 160 and leave 150, just the maximum text width, so a wider
  // offer changes nothing.
  EXPECT_EQ(text.heightForWidth(160), text.heightForWidth(1000));
  EXPECT_EQ(text.heightForWidth(1000), text.sizeHint().height());

  text.setMaximumTextWidth(0);
  text.setContentsMargins(0, 0, 0, 0);
  text.setMaximumLines(2);
  // Half the hinted width needs two lines or more and a fifth needs five or more; the limit stops
  // both at two, so the heights match.
  EXPECT_EQ(text.heightForWidth(hint.width() / 5), text.heightForWidth(hint.width() / 2));
}

TEST(WrapText, PaintsItsTintFromTheRootPalette) {
  for (bool dark : {false, true}) {
    const TavroPalette p = test::paletteFor(dark);
    WrapText* text = nullptr;
    auto root = test::page(dark, 300, [&](QVBoxLayout* column) {
      // At 30 points the strokes are broad enough to hold pixels of undiluted ink, which allows
      // the narrow tolerance of 6 below. The colour is passed as a palette member and not as a
      // fixed value.
      text = new WrapText(QStringLiteral("Mmmm"), TavroFonts::sansFont(30), &TavroPalette::accent);
      column->addWidget(text);
    });
    EXPECT_EQ(text->shownColour(), p.accent);
    const QImage image = text->grab().toImage();
    EXPECT_TRUE(test::near(test::farthestFrom(image, p.paper), p.accent, 6))
        << test::hex(test::farthestFrom(image, p.paper));
    // A new theme on the root recolours it.
    const TavroPalette other = TavroPalette::light(TavroAccent::terracotta, TavroDensity::standard);
    // The member is looked up again in the root's new palette, so the colour follows without a
    // call on the widget.
    Theme::apply(root.get(), other);
    EXPECT_EQ(text->shownColour(), other.accent);
  }
}

TEST(WrapText, SelectionWithMouseAndKeysAndCopy) {
  WrapText* text = nullptr;
  WrapText* beside = nullptr;
  auto root = test::page(false, 400, [&](QVBoxLayout* column) {
    beside = new WrapText(QStringLiteral("label"), TavroFonts::sansFont(12));
    text = new WrapText(QStringLiteral("tavro ingest --propose-only ~/Inbox"), TavroFonts::monoFont(12));
    column->addWidget(beside);
    column->addWidget(text);
  });
  EXPECT_EQ(text->focusPolicy(), Qt::NoFocus);
  // Not selectable: a drag selects nothing.
  QTest::mousePress(text, Qt::LeftButton, {}, QPoint(1, 5));
  QTest::mouseMove(text, QPoint(text->width() - 2, 5));
  QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(text->width() - 2, 5));
  EXPECT_TRUE(text->selectedText().isEmpty());

  // Being selectable also makes the widget focusable, which the keyboard commands below depend on.
  text->setSelectable(true);
  EXPECT_EQ(text->focusPolicy(), Qt::StrongFocus);
  QTest::mousePress(text, Qt::LeftButton, {}, QPoint(0, 5));
  // The drag runs from the first column to the last and so takes in the whole line.
  QTest::mouseMove(text, QPoint(text->width() - 1, 5));
  QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(text->width() - 1, 5));
  EXPECT_EQ(text->selectedText(), text->text());

  // Keys: select all, copy, then shrink the selection from its end.
  text->setFocus();
  // Clears what the drag selected, so that the copy has to come from the select-all key.
  text->clearSelection();
  QTest::keySequence(text, QKeySequence::SelectAll);
  QTest::keySequence(text, QKeySequence::Copy);
  EXPECT_EQ(QApplication::clipboard()->text(), text->text());
  // The selection's start stays where it is and its end moves back by one word. The slash bounds a
  // word, so only "Inbox" drops out.
  QTest::keySequence(text, QKeySequence::SelectPreviousWord);
  EXPECT_EQ(text->selectedText(), QStringLiteral("tavro ingest --propose-only ~/"));

  // Double click takes a word.
  QTest::mouseDClick(text, Qt::LeftButton, {}, QPoint(3, 5));
  EXPECT_EQ(text->selectedText(), QStringLiteral("tavro"));

  // The label beside it holds no selection of its own.
  EXPECT_TRUE(beside->selectedText().isEmpty());
  // The keys are sent to the label itself, so its empty selection is not due to the focus being
  // elsewhere.
  QTest::keySequence(beside, QKeySequence::SelectAll);
  EXPECT_TRUE(beside->selectedText().isEmpty());
}

TEST(WrapText, AccessibleAsStaticTextNamedByItsText) {
  WrapText text(QStringLiteral("Nothing was changed."), TavroFonts::sansFont(11));
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&text);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::StaticText);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Nothing was changed."));
}

TEST(BaselineRow, AlignsFirstBaselinesAndSharesWidth) {
  QWidget host;
  auto* row = new BaselineRow(&host);
  row->setSpacing(10);
  auto* title = new WrapText(QStringLiteral("Review"), TavroFonts::sansFont(17, QFont::DemiBold));
  auto* sub = new WrapText(kLong, TavroFonts::sansFont(12));
  auto* tail = new WrapText(QStringLiteral("tail"), TavroFonts::monoFont(10));
  row->addWidget(title, BaselineRow::Width::fixed);
  row->addWidget(sub, BaselineRow::Width::fill);
  row->addWidget(tail);
  // The fill child wraps, so the row's height depends on the width and has to be asked for at the
  // same 500 the host gets.
  host.resize(500, row->heightForWidth(500));
  host.show();
  // Lets the pending layout run; the geometries read below are set by it.
  QCoreApplication::processEvents();

  // A widget's baseline is counted from its own top, so the top is added to compare them in the
  // host's coordinates.
  const auto baseline = [](WrapText* w) { return w->geometry().top() + w->firstBaseline(); };
  EXPECT_NEAR(baseline(title), baseline(sub), 1);
  EXPECT_NEAR(baseline(title), baseline(tail), 1);
  // The smaller font has less height above its baseline, so it starts lower to share the title's.
  EXPECT_GT(sub->geometry().top(), title->geometry().top());
  // Fixed and natural keep their hints; fill takes the rest.
  EXPECT_EQ(title->width(), title->sizeHint().width());
  EXPECT_EQ(tail->width(), tail->sizeHint().width());
  EXPECT_EQ(sub->geometry().left(), title->width() + 10);
  // The row fills all 500 px, whose last column is 499.
  EXPECT_EQ(tail->geometry().right(), 499);
  EXPECT_GT(sub->lineCount(), 1);
  // The row is as tall as the offset of the wrapped text plus its lines, with nothing cut or left
  // over.
  EXPECT_EQ(host.height(), sub->geometry().bottom() + 1);

  // Top alignment puts every child at the top.
  QWidget topHost;
  auto* tops = new BaselineRow(&topHost, BaselineRow::Align::top);
  auto* a = new WrapText(QStringLiteral("key"), TavroFonts::sansFont(11));
  auto* b = new WrapText(QStringLiteral("value"), TavroFonts::sansFont(20));
  tops->addWidget(a);
  tops->addWidget(b);
  topHost.resize(300, tops->heightForWidth(300));
  topHost.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(a->geometry().top(), 0);
  EXPECT_EQ(b->geometry().top(), 0);
}

TEST(BaselineRow, NaturalChildrenGiveWayWhenTheRowIsShort) {
  QWidget host;
  auto* row = new BaselineRow(&host);
  auto* a = new WrapText(kLong, TavroFonts::sansFont(11));
  auto* b = new WrapText(kLong + kLong, TavroFonts::sansFont(11));
  row->addWidget(a);
  row->addWidget(b);
  host.resize(400, row->heightForWidth(400));
  host.show();
  QCoreApplication::processEvents();
  EXPECT_LE(a->width() + b->width(), 400);
  // In proportion to their natural widths.
  EXPECT_NEAR(double(b->width()) / a->width(), 2.0, 0.1);
  // The height was asked for before the widths shrank, so it must already count the lines that the
  // shrinking brings.
  EXPECT_EQ(host.height(), std::max(a->height(), b->height()));
}

}  // namespace
}  // namespace tavro::app
