// The vault.yaml pane over an editing state: its three middle states, the
// marks and badge as the draft moves away from the saved text, and "Open".
#include <QTextBlock>
#include <gtest/gtest.h>

#include "app/support/fake_platform_services.hpp"
#include "page_support.hpp"
#include "ui/design/button.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/vaults/vault_file_pane.hpp"

namespace tavro::app::test {
namespace {

// Puts a VaultFilePane over the shared editor_ and checks what it lists, marks and paints. load()
// sets the saved text that later drafts are compared with, edit() swaps the whole draft, and
// setStatus() or setLoadError() moves the state without touching the text. The pane is not told of
// these changes directly; it has to pick them up from editor_. Colours are checked by sampling a
// picture of the page at places worked out from the visible rows, so a picture must be taken after
// the state it shows is set.
class FilePaneTest : public VaultPageTest {
 protected:
  VaultFilePane* makePane(bool dark = false) {
    auto* pane = place(new VaultFilePane(editor_, services_, [this] { ++hidden_; }), 560, dark);
    // A fixed height keeps the number of rows in view independent of the text, which matters for
    // the test that scrolls to a line.
    pane->setFixedHeight(420);
    fit();
    return pane;
  }
  // Replaces the draft's text.
  void edit(const QString& text) {
    // The new document keeps the path of the old one, so only the text differs from what was
    // loaded.
    editor_.mutate([text](const ConfigDocument& d) { return std::optional(ConfigDocument(text, d.path())); });
  }

  FakePlatformServices services_;
  int hidden_ = 0;
};

TEST_F(FilePaneTest, ReadingThenListedThenOpened) {
  auto* pane = makePane();
  EXPECT_EQ(pane->middle(), pane->reading());
  EXPECT_EQ(pane->reading()->look().text, u"reading vault.yaml"_s);
  EXPECT_EQ(pane->titleView()->text(), u"VAULT.YAML \u00B7 DRAFT"_s);
  EXPECT_FALSE(pane->openButton()->isEnabled());
  // Goes past the disabled button to show that the method opens nothing without a loaded vault.
  pane->openFile();
  EXPECT_TRUE(services_.opened.isEmpty());

  load(kInitVault);
  EXPECT_EQ(pane->middle(), pane->listing());
  // The folder is a temporary one whose name varies, so the expected title is built from it.
  const QString folder = QFileInfo(dir_.path()).fileName().toUpper();
  EXPECT_EQ(pane->titleView()->text(), folder + u"/VAULT.YAML \u00B7 DRAFT"_s);
  EXPECT_TRUE(pane->openButton()->isEnabled());
  EXPECT_EQ(pane->openButton()->toolTip(), u"Open vault.yaml in your own editor. tavro reads the same file."_s);
  QTest::mouseClick(pane->openButton(), Qt::LeftButton, {}, pane->openButton()->labelRect().center());
  // Exactly one entry also confirms that the earlier call to openFile() left nothing behind.
  ASSERT_EQ(services_.opened.size(), 1);
  EXPECT_EQ(services_.opened[0], vaultFile());

  QTest::mouseClick(pane->hideButton(), Qt::LeftButton, {}, pane->hideButton()->labelRect().center());
  EXPECT_EQ(hidden_, 1);
}

TEST_F(FilePaneTest, AnUnreadableFileNamesItsError) {
  auto* pane = makePane();
  editor_.setLoadError(u"vault.yaml is not UTF-8 text"_s);
  EXPECT_EQ(pane->middle(), pane->problem());
  EXPECT_EQ(pane->problem()->labelView()->text(), u"VAULT.YAML COULD NOT BE READ"_s);
  EXPECT_EQ(pane->problem()->detailView()->text(), u"vault.yaml is not UTF-8 text"_s);
  EXPECT_FALSE(pane->openButton()->isEnabled());
}

TEST_F(FilePaneTest, MarksFollowTheDraft) {
  load(u"a: 1\nb: 2\n# note\nc: 3\n"_s);
  auto* pane = makePane();
  FileListing* listing = pane->listing();
  EXPECT_FALSE(pane->badge()->isVisible());
  EXPECT_TRUE(listing->marked().isEmpty());

  // Drafts are compared with the loaded text, not with the step before, and marked holds
  // zero-based lines of the draft. Deleting or swapping lines marks nothing, since the lines left
  // all exist in the saved text. With "b: 2" twice, the saved text accounts for one, so the
  // second, at index 2, is marked. A trailing space makes "b: 2 " a different line.
  const struct {
    const char* what;
    QString draft;
    QList<qsizetype> marked;
    QString badge;
  } steps[] = {
      {"deleted", u"a: 1\nc: 3\n"_s, {}, {}},
      {"swapped", u"b: 2\na: 1\n# note\nc: 3\n"_s, {}, {}},
      {"trailing space", u"a: 1\nb: 2 \n# note\nc: 3\n"_s, {1}, u"1 line changed"_s},
      {"copy above", u"a: 1\nb: 2\nb: 2\n# note\nc: 3\n"_s, {2}, u"1 line changed"_s},
      {"two", u"a: 1\nb: 5\n# note\nc: 6\n"_s, {1, 3}, u"2 lines changed"_s},
      {"restored", u"a: 1\nb: 2\n# note\nc: 3\n"_s, {}, {}},
  };
  for (const auto& s : steps) {
    edit(s.draft);
    EXPECT_EQ(listing->marked(), s.marked) << s.what;
    EXPECT_EQ(pane->badge()->isVisible(), !s.badge.isEmpty()) << s.what;
    // The badge text must be emptied too when the badge hides, so no old count is left in it.
    EXPECT_EQ(pane->badge()->look().text, s.badge) << s.what;
  }

  // Two marked rows: tinted across the pane, gutter included; the comment
  // line in ink3.
  edit(u"a: 1\nb: 5\n# note\nc: 6\n"_s);
  const QImage image = shootPage(u"vault-file-pane-marks"_s);
  const TavroPalette palette = Theme::of(pane);
  const QList<FileListing::Row> rows = listing->visibleRows();
  ASSERT_EQ(rows.size(), 4);
  // Rows meet, each as high as a line and its padding.
  for (int i = 1; i < 4; ++i) {
    EXPECT_NEAR(rows[i].frame.top(), rows[i - 1].frame.bottom(), 0.5);
    EXPECT_NEAR(rows[i].frame.height(), rows[0].frame.height(), 0.5);
  }
  EXPECT_NEAR(rows[0].frame.top(), 10, 0.5);
  for (const FileListing::Row& row : rows) {
    // Samples 4 pixels in from the right edge, where these short lines have no letters, so the
    // colour read is the ground and not the text.
    const QPoint inViewport(listing->viewport()->width() - 4, int(row.frame.center().y()));
    const QPoint atText = listing->viewport()->mapTo(root_.get(), inViewport);
    // The row's height position is reused for the gutter, which therefore has to line up with the
    // viewport vertically.
    const QPoint atGutter = listing->gutter()->mapTo(root_.get(), QPoint(2, int(row.frame.center().y())));
    // The tint is blended over the sunk ground before comparing; an unmarked row should show that
    // ground alone.
    const QColor expected = row.marked ? palette.ochreTint : palette.sunk;
    EXPECT_TRUE(near(image.pixelColor(atText), blend(expected, palette.sunk))) << row.index;
    EXPECT_TRUE(near(image.pixelColor(atGutter), blend(expected, palette.sunk))) << row.index;
  }
  const QTextBlock comment = listing->document()->findBlockByNumber(2);
  EXPECT_EQ(comment.charFormat().foreground().color(), palette.ink3);
  EXPECT_EQ(listing->document()->findBlockByNumber(1).charFormat().foreground().color(), palette.ink);
}

// The line a failed check points at is marked in red with "!", and brought
// into view; the mark goes with the problem.
TEST_F(FilePaneTest, TheProblemsLineIsMarkedAndShown) {
  QString text;
  // arg() fills both places with the same number, giving 60 distinct lines from "k0: 0" to "k59:
  // 59".
  for (int i = 0; i < 60; ++i) text += u"k%1: %1\n"_s.arg(i);
  load(text);
  using Status = ConfigEditorState::Status;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    // Clears the problem left by the first pass, so the second pane also sees it arrive after
    // being built.
    editor_.setStatus(Status::unsaved());
    auto* pane = makePane(dark);
    FileListing* listing = pane->listing();
    editor_.setStatus(Status::problem(u"Line 51: wrong"_s, 50));
    EXPECT_EQ(listing->problemLine(), 50);
    const QImage image = shootPage(dark ? u"vault-file-pane-problem-dark"_s : u"vault-file-pane-problem-light"_s);
    const TavroPalette palette = Theme::of(pane);
    QList<qsizetype> shown, flagged;
    for (const FileListing::Row& row : listing->visibleRows()) {
      shown.append(row.index);
      if (!row.problem) continue;
      flagged.append(row.index);
      const QPoint atText = listing->viewport()->mapTo(
          root_.get(), QPoint(listing->viewport()->width() - 4, int(row.frame.center().y())));
      EXPECT_TRUE(near(image.pixelColor(atText), blend(palette.redTint, palette.sunk)));
    }
    // Brought into view, not left at the edge.
    EXPECT_TRUE(shown.contains(45) && shown.contains(55)) << shown.first() << " " << shown.last();
    // Just one of the visible rows may carry the mark, and it must be the one asked for.
    EXPECT_EQ(flagged, QList<qsizetype>{50});
  }
  // Another state, or a line the draft does not have: no mark.
  FileListing* listing = static_cast<VaultFilePane*>(root_->findChild<VaultFilePane*>())->listing();
  editor_.setStatus(Status::unsaved());
  EXPECT_EQ(listing->problemLine(), std::nullopt);
  // The draft has 60 lines, so 600 lies past its end; the status is still a problem but names no
  // line to mark.
  editor_.setStatus(Status::problem(u"far"_s, 600));
  EXPECT_EQ(listing->problemLine(), std::nullopt);
}

TEST_F(FilePaneTest, TheListingTakesThePaletteOfTheWindowItJoins) {
  load(u"a: 1\n# note\n"_s);
  auto* pane = new VaultFilePane(editor_, services_, {});
  // Forces the listing to take its styling while no window is there to supply a palette. If it
  // kept those first colours, the dark checks below would fail.
  pane->listing()->ensurePolished();  // built before it has a window
  place(pane, 560, true);
  const TavroPalette dark = Theme::of(pane);
  ASSERT_TRUE(dark.isDark);
  EXPECT_EQ(pane->listing()->palette().color(QPalette::Base), dark.sunk);
  EXPECT_EQ(pane->listing()->document()->firstBlock().charFormat().foreground().color(), dark.ink);
  // The last block is the comment although the text ends in a newline, since that newline adds no
  // empty block.
  EXPECT_EQ(pane->listing()->document()->lastBlock().charFormat().foreground().color(), dark.ink3);
}

TEST_F(FilePaneTest, WindowsLineEndingsListWithoutCarriageReturns) {
  // Has a blank line between two others and a line ending at the very end: the first must be kept
  // as a line, the second must not add a fifth.
  load(u"a: 1\r\n\r\n# note\r\nb: 2\r\n"_s);
  auto* pane = makePane();
  EXPECT_EQ(pane->listing()->lines(), (QStringList{u"a: 1"_s, u""_s, u"# note"_s, u"b: 2"_s}));
  EXPECT_FALSE(pane->listing()->toPlainText().contains(u'\r'));
  EXPECT_EQ(pane->listing()->document()->blockCount(), 4);
  // The empty line has a row of its own, as high as its neighbours' lines.
  const QList<FileListing::Row> rows = pane->listing()->visibleRows();
  ASSERT_EQ(rows.size(), 4);
  // An empty row has no letters to give it height, so it is compared with the row after it, within
  // one pixel.
  EXPECT_NEAR(rows[1].frame.height(), rows[2].frame.height(), 1);
}

}  // namespace
}  // namespace tavro::app::test
