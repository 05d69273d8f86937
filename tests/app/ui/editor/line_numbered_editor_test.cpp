// The line-numbered editor: numbering, the text binding, colours and the
// cost of numbering a long text.
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <iostream>
#include <gtest/gtest.h>

#include "section_support.hpp"
#include "ui/design/fonts.hpp"
#include "ui/editor/line_numbered_editor.hpp"

namespace tavro::app::test {
namespace {

QList<int> numbers(const LineNumberedEditor* editor) {
  QList<int> out;
  for (const auto& n : editor->visibleNumbers()) out.append(n.number);
  return out;
}

class EditorWidgetTest : public SectionTest {
 protected:
  LineNumberedEditor* make(int width = 400, int height = 200, bool dark = false) {
    editor_ = new LineNumberedEditor;
    editor_->setFixedSize(width, height);
    return place(editor_, width + 40, dark);
  }
  LineNumberedEditor* editor_ = nullptr;
};

TEST_F(EditorWidgetTest, EveryBlockHasOneNumberOnItsFirstLine) {
  make();
  const struct {
    QString text;
    QList<int> numbers;
  } cases[] = {
      {u""_s, {1}}, {u"a\n"_s, {1, 2}}, {u"a\r\nb"_s, {1, 2}}, {u"a\n\nb\n"_s, {1, 2, 3, 4}},
      // A line separator breaks a line inside its block: no number of its own.
      {u"a\u2028b"_s, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    editor_->setText(c.text);
    EXPECT_EQ(numbers(editor_), c.numbers);
  }

  // Each number sits on its block's first line, 8 px inside the gutter.
  editor_->setText(u"first\nsecond\nthird"_s);
  const auto shown = editor_->visibleNumbers();
  ASSERT_EQ(shown.size(), 3);
  EXPECT_EQ(editor_->ruler()->width(), 32);
  for (qsizetype i = 0; i < shown.size(); ++i) {
    QTextCursor at(editor_->document()->findBlockByNumber(int(i)));
    const QRect line = editor_->cursorRect(at);
    const qreal lineTop = line.top() + editor_->viewport()->y() - editor_->ruler()->y();
    EXPECT_NEAR(shown[i].frame.top(), lineTop, 2) << i;
    EXPECT_DOUBLE_EQ(shown[i].frame.right(), 24);
  }
  // The text starts 6 px into the viewport and 7 below the editor's top.
  QTextCursor start(editor_->document());
  EXPECT_EQ(editor_->viewport()->x(), 32);
  EXPECT_NEAR(editor_->cursorRect(start).left(), 6, 1);
  EXPECT_NEAR(editor_->cursorRect(start).top() + editor_->viewport()->y(), 7, 1);
}

TEST_F(EditorWidgetTest, AWrappedLineKeepsItsNumberWhenScrolledIntoIt) {
  make(200, 320);
  QString text = QString(300, u'x');
  for (int i = 2; i <= 20; ++i) text += u"\nline %1"_s.arg(i);
  editor_->setText(text);
  QCoreApplication::processEvents();
  const QTextBlock first = editor_->document()->firstBlock();
  ASSERT_GT(first.layout()->lineCount(), 2);
  EXPECT_EQ(numbers(editor_).mid(0, 2), (QList<int>{1, 2}));

  // Scrolled to the long line's second fragment: the first number is its
  // own, drawn at its first fragment above the top edge.
  editor_->verticalScrollBar()->setValue(1);
  QCoreApplication::processEvents();
  ASSERT_EQ(editor_->cursorForPosition(QPoint(0, 0)).blockNumber(), 0);
  const auto shown = editor_->visibleNumbers();
  ASSERT_GE(shown.size(), 2);
  EXPECT_EQ(shown[0].number, 1);
  EXPECT_LT(shown[0].frame.top(), 0);
  EXPECT_EQ(shown[1].number, 2);
}

TEST_F(EditorWidgetTest, TheBindingHearsEachEditAndIsNotWrittenBack) {
  make();
  QSignalSpy edits(editor_, &LineNumberedEditor::textEdited);
  editor_->setText(u"a\u00A0b\u2028c\nd"_s);
  EXPECT_EQ(edits.count(), 0);
  editor_->setFocus();
  editor_->moveCursor(QTextCursor::End);
  QTest::keyClick(editor_, 'x');
  ASSERT_EQ(edits.count(), 1);
  // NBSP and the line separator survive an edit elsewhere.
  EXPECT_EQ(edits[0][0].toString(), u"a\u00A0b\u2028c\ndx"_s);
  EXPECT_EQ(editor_->text(), u"a\u00A0b\u2028c\ndx"_s);

  // The binding's value coming back changes nothing: caret and undo stay.
  const int caret = editor_->textCursor().position();
  editor_->setText(edits[0][0].toString());
  EXPECT_EQ(editor_->textCursor().position(), caret);
  EXPECT_TRUE(editor_->document()->isUndoAvailable());
  editor_->setText(u"a\r\nb"_s);
  editor_->setText(u"a\r\nb"_s);  // shows as "a\nb": no second reset
  EXPECT_EQ(editor_->text(), u"a\nb"_s);
  editor_->moveCursor(QTextCursor::End);
  editor_->setText(u"a\nb"_s);
  EXPECT_EQ(editor_->textCursor().position(), 3);

  // A text from outside replaces it and renumbers.
  editor_->setText(u"one\ntwo\nthree"_s);
  EXPECT_EQ(numbers(editor_), (QList<int>{1, 2, 3}));
  EXPECT_FALSE(editor_->document()->isUndoAvailable());
  EXPECT_EQ(edits.count(), 1);
}

TEST_F(EditorWidgetTest, ShiftReturnBreaksTheLineWithALineFeed) {
  make();
  editor_->setText(u"  - name: a"_s);
  editor_->setFocus();
  editor_->moveCursor(QTextCursor::End);
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(editor_, key, Qt::ShiftModifier);
    QTest::keyClicks(editor_, u"x"_s);
  }
  EXPECT_EQ(editor_->text(), u"  - name: a\nx\nx"_s);
  EXPECT_EQ(numbers(editor_), (QList<int>{1, 2, 3}));
}

TEST_F(EditorWidgetTest, ColoursFollowTheThemeAndTheCaretIsAccent) {
  make();
  editor_->setText(u"  - name: invoice"_s);
  const auto check = [&](const TavroPalette& p) {
    EXPECT_EQ(editor_->palette().color(QPalette::Text), p.ink);
    EXPECT_EQ(editor_->palette().color(QPalette::Base), p.surf);
    EXPECT_EQ(editor_->caretColour(), p.accent);
    EXPECT_EQ(editor_->ruler()->gutterColour(), p.sunk);
    EXPECT_EQ(editor_->ruler()->numberColour(), p.ink3);
    EXPECT_EQ(TavroFonts::pixelSize(editor_->font()), 11);
    const QImage image = editor_->grab().toImage();
    EXPECT_TRUE(near(image.pixelColor(4, image.height() - 4), p.sunk));
    EXPECT_TRUE(near(image.pixelColor(image.width() - 4, image.height() - 4), p.surf));
    // The caret: an accent column where the cursor stands.
    if (editor_->isCaretShown()) {
      const QRect caret = editor_->cursorRect();
      const QPoint at = editor_->viewport()->mapTo(editor_, QPoint(caret.left(), caret.center().y()));
      EXPECT_TRUE(near(image.pixelColor(at), p.accent, 8)) << hex(image.pixelColor(at));
    }
  };
  editor_->setFocus();
  editor_->moveCursor(QTextCursor::End);
  ASSERT_TRUE(editor_->isCaretShown());
  check(lightPalette());
  Theme::apply(root_.get(), darkPalette());
  QCoreApplication::processEvents();
  ASSERT_TRUE(editor_->isCaretShown());
  check(darkPalette());
}

// A 10,000-line text: the gutter keeps its width, and scrolling repaints it
// from the visible blocks only. Prints the slowest repaint for the record.
TEST_F(EditorWidgetTest, TenThousandLines) {
  make(400, 300);
  QStringList lines;
  for (int i = 1; i <= 10000; ++i) lines.append(u"    keywords: line %1"_s.arg(i));
  editor_->setText(lines.join(u'\n'));
  QCoreApplication::processEvents();
  QScrollBar* bar = editor_->verticalScrollBar();
  QElapsedTimer clock;
  qint64 slowest = 0;
  for (int step : {2500, 5000, 7500, bar->maximum()}) {
    bar->setValue(step);
    clock.start();
    editor_->ruler()->repaint();
    slowest = std::max(slowest, clock.nsecsElapsed() / 1000);
  }
  EXPECT_EQ(editor_->ruler()->width(), 32);
  const auto shown = editor_->visibleNumbers();
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_EQ(shown.last().number, 10000);
  EXPECT_LT(shown.size(), 40);
  // Five digits reach past the gutter's left edge, which cuts them.
  EXPECT_LT(shown.last().frame.left(), 0);
  std::cout << "[ figures  ] gutter repaint at 10,000 lines: " << slowest << " us\n";
  RecordProperty("gutter_repaint_10000_lines_us", int(slowest));
}

}  // namespace
}  // namespace tavro::app::test
