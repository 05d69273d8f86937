// The doctype record sheet: its title, when Apply may run, and the ways it
// closes.
#include <QPointer>
#include <gtest/gtest.h>

#include "section_support.hpp"
#include "ui/design/button.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/editor/doctype_sheet.hpp"
#include "ui/editor/line_numbered_editor.hpp"

namespace tavro::app::test {
namespace {

using RecordEdit = ConfigEditorState::RecordEdit;

// Fixture for one sheet at a time. commits_ gathers the text from each sheet a test opens and
// isn't cleared between them, so a later check also covers the earlier sheets. sheet_ is a
// QPointer because a closed sheet may be destroyed while the test still holds it; it then reads as
// null.
class SheetTest : public SectionTest {
 protected:
  void SetUp() override { place(new QWidget, 700); }

  DoctypeSheet* open(const RecordEdit& edit) {
    sheet_ = new DoctypeSheet(edit, [this](const QString& text) { commits_.append(text); }, root_.get());
    sheet_->open();
    // The simulated keys and focus changes that follow need the sheet to be the active window;
    // processEvents() then lets pending show and focus events arrive before the test goes on.
    QApplication::setActiveWindow(sheet_);
    QCoreApplication::processEvents();
    return sheet_;
  }
  // Replaces the editor's text the way a person would: select all, type.
  void retype(const QString& text) {
    LineNumberedEditor* editor = sheet_->editor();
    editor->setFocus();
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    // Line feeds and tabs go through their own keys. The rest pass through toLatin1(), so text
    // outside Latin-1 can't be typed with this helper.
    for (const QChar c : text) {
      if (c == u'\n') {
        QTest::keyClick(editor, Qt::Key_Return);
      } else if (c == u'\t') {
        QTest::keyClick(editor, Qt::Key_Tab);
      } else {
        QTest::keyClick(editor, c.toLatin1());
      }
    }
  }
  // A hidden sheet and a destroyed one both count as closed; the null test comes first so
  // isVisible() isn't called on a null pointer.
  bool closed() const { return !sheet_ || !sheet_->isVisible(); }

  QPointer<DoctypeSheet> sheet_;
  QStringList commits_;
};

TEST_F(SheetTest, TitlesAndLayout) {
  open(RecordEdit{QUuid::createUuid(), std::nullopt, {}, u"  - name: "_s});
  EXPECT_EQ(sheet_->titleView()->titleView()->text(), u"New doctype"_s);
  EXPECT_EQ(sheet_->windowModality(), Qt::WindowModal);
  EXPECT_GE(sheet_->width(), 570);
  EXPECT_GE(sheet_->editor()->parentWidget()->width(), 530);
  EXPECT_GE(sheet_->editor()->parentWidget()->height(), 260);
  EXPECT_EQ(sheet_->captionView()->text(), u"YAML, indentation included."_s);
  EXPECT_TRUE(sheet_->applyButton()->isDefault());
  EXPECT_EQ(sheet_->editor()->text(), u"  - name: "_s);
  EXPECT_EQ(sheet_->palette().color(QPalette::Window), lightPalette().paper);
  sheet_->reject();

  // Index 0 is a real record, unlike nullopt above, so the title has to switch to the edit form
  // even for the first one.
  open(RecordEdit{QUuid::createUuid(), 0, u"invoice"_s, u"  - name: invoice"_s});
  EXPECT_EQ(sheet_->titleView()->titleView()->text(), u"Edit \u201Cinvoice\u201D"_s);
}

TEST_F(SheetTest, ApplyCommitsTheUntrimmedTextOnceAndCloses) {
  open(RecordEdit{QUuid::createUuid(), std::nullopt, {}, u"  - name: "_s});
  retype(u"  \n\t\n "_s);
  EXPECT_FALSE(sheet_->applyButton()->isEnabled());
  // Neither the button nor Ctrl+Return applies a blank text.
  QTest::keyClick(sheet_->editor(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(commits_.isEmpty());
  EXPECT_FALSE(closed());

  retype(u"  - name: x\n\n"_s);
  ASSERT_TRUE(sheet_->applyButton()->isEnabled());
  QTest::mouseClick(sheet_->applyButton(), Qt::LeftButton);
  // One entry in the list also shows that the blank attempts above added nothing, and both
  // trailing line feeds must still be there.
  EXPECT_EQ(commits_, QStringList{u"  - name: x\n\n"_s});
  EXPECT_TRUE(closed());
}

TEST_F(SheetTest, CtrlReturnAppliesAndReturnBreaksALine) {
  open(RecordEdit{QUuid::createUuid(), std::nullopt, {}, u"  - name: "_s});
  LineNumberedEditor* editor = sheet_->editor();
  editor->setFocus();
  // The caret has to stand after the trailing space, so that typing x gives "  - name: x".
  editor->moveCursor(QTextCursor::End);
  QTest::keyClick(editor, 'x');
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(editor->text(), u"  - name: x\n"_s);
  EXPECT_FALSE(closed());
  QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(commits_, QStringList{u"  - name: x\n"_s});
  EXPECT_TRUE(closed());
}

TEST_F(SheetTest, CancelAndEscapeNeverCommit) {
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancel");
    open(RecordEdit{QUuid::createUuid(), 1, u"invoice"_s, u"  - name: invoice"_s});
    // Changes the text first, so that closing has an edit to discard.
    QTest::keyClick(sheet_->editor(), 'x');
    if (escape) {
      QTest::keyClick(sheet_->editor(), Qt::Key_Escape);
    } else {
      QTest::mouseClick(sheet_->cancelButton(), Qt::LeftButton);
    }
    EXPECT_TRUE(closed());
    EXPECT_TRUE(commits_.isEmpty());
  }
  // A closed sheet goes.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The pointer clears only once the deferred delete has been delivered, hence the explicit send
  // before this check.
  EXPECT_TRUE(sheet_.isNull());
}

}  // namespace
}  // namespace tavro::app::test
