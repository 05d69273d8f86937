// The Doctypes tab over scripted catalogs, and the editing frame's conflict
// dialog and record sheet over an editing state.
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include "page_support.hpp"
#include "ui/design/button.hpp"
#include "ui/design/notices.hpp"
#include "ui/editor/doctype_records_section.hpp"
#include "ui/editor/doctype_sheet.hpp"
#include "ui/editor/table_widgets.hpp"
#include "ui/vaults/editing.hpp"
#include "ui/vaults/vault_doctypes_tab.hpp"

namespace tavro::app::test {
namespace {

// Scripts the answers a vault gives, loads them as facts and checks what a doctypes tab shows for
// them, then does the same for an Editing frame driven by its state. The tab tests script an
// answer first and build the tab on loaded facts after it, except where a tab has to follow a load
// that starts later. The frame tests set a conflict or a record edit on the shared editor_, look
// for the window that appears, dismiss it and look at the state again. The draft is compared
// before and after, because dismissing a window must not change it.
QJsonObject spec(const char* name, std::optional<const char*> source, std::optional<int> filed) {
  QJsonObject out{{"name", name}, {"category", "personal"}};
  if (source) out.insert("source", *source);
  if (filed) out.insert("filed", *filed);
  return out;
}

TEST_F(VaultPageTest, TheCatalogItsCellsAndSummary) {
  load(kInitVault);
  // The counts do not match the three entries, so the summary line can only pass if it is read
  // from them and not from the number of rows. The entries cover a built-in source, a vault source
  // and no source at all.
  answerWith(u"doctypes"_s, catalogWith({spec("invoice", "built-in", 4), spec("warranty-card", "vault", std::nullopt),
                                         spec("odd", std::nullopt, 0)},
                                        {{"total", 31}, {"vault", 3}, {"built_in", 28}}));
  auto* tab = place(new VaultDoctypesTab(loadFacts(), editor_));
  ASSERT_EQ(tab->rowCount(), 3);
  EXPECT_EQ(tab->summaryView()->text(), u"31 resolved \u00B7 3 from this vault \u00B7 28 built in"_s);
  EXPECT_FALSE(tab->emptyBlock()->isVisible());
  const TavroPalette palette = Theme::of(tab);
  EXPECT_EQ(tab->row(0)->cell(2)->text(), u"4"_s);
  EXPECT_EQ(tab->row(0)->cell(3)->text(), u"built-in"_s);
  EXPECT_EQ(tab->row(0)->cell(3)->shownColour(), palette.ink3);
  EXPECT_EQ(tab->row(1)->cell(3)->text(), u"this vault"_s);
  EXPECT_EQ(tab->row(1)->cell(3)->shownColour(), palette.accent);
  // This entry was built without a filed key, and a missing count has to show as blank, not as 0.
  EXPECT_EQ(tab->row(1)->cell(2)->text(), u""_s);
  EXPECT_EQ(tab->row(2)->cell(3)->text(), u""_s);
  EXPECT_TRUE(tab->records()->isVisible());

  // No total, no line.
  answerWith(u"doctypes"_s, catalogWith({spec("invoice", "built-in", 4)}, {}));
  tab = place(new VaultDoctypesTab(loadFacts(), editor_));
  EXPECT_EQ(tab->rowCount(), 1);
  EXPECT_FALSE(tab->summaryView()->isVisible());
}

TEST_F(VaultPageTest, NoCatalogToShow) {
  load(kInitVault);
  // Never asked.
  auto* tab = place(new VaultDoctypesTab(unaskedFacts(), editor_));
  EXPECT_TRUE(tab->emptyBlock()->isVisible());
  EXPECT_FALSE(tab->table()->isVisible());
  EXPECT_EQ(tab->emptyBlock()->detailView()->text(), u"tavro has not been asked yet."_s);
  EXPECT_TRUE(tab->emptyNote()->isVisible());
  shootPage(u"vault-doctypes-empty"_s);

  // Asking.
  vaults_.answer = [](const QString& path, const QString& question) -> std::optional<CommandOutput> {
    // Returning no output leaves the doctypes question open until the test finishes it by hand,
    // while other questions are answered as usual.
    if (question == u"doctypes") return std::nullopt;
    return ScriptedVaults::good(path, question);
  };
  // The tab stays the same from here to the refusal, so it has to follow the facts as they change.
  facts_->load(true);
  // finish() below needs the index of the open question, so the test waits until the question has
  // been put.
  ASSERT_TRUE(waitUntil([&] { return vaults_.open(facts_->path(), u"doctypes"_s) >= 0; }));
  EXPECT_EQ(tab->emptyBlock()->detailView()->text(), u"asking tavro\u2026"_s);
  // Refused: the refusal, also while the next load runs.
  vaults_.finish(vaults_.open(facts_->path(), u"doctypes"_s),
                 ScriptedVaults::failure(u"doctypes"_s, u"unknown command \"doctypes\""_s));
  ASSERT_TRUE(waitUntil([&] { return facts_->settled(); }));
  // Taken before the next load, so the last check compares with the text of the finished load.
  const QString refusal = *facts_->catalogRefusal();
  EXPECT_EQ(tab->emptyBlock()->detailView()->text(), refusal);
  // The script still withholds the doctypes answer, so this load cannot settle and the tab is seen
  // while probing.
  facts_->load(true);
  EXPECT_TRUE(facts_->probing());
  EXPECT_EQ(tab->emptyBlock()->detailView()->text(), refusal);

  // An empty list is not an empty table.
  answerWith(u"doctypes"_s, catalogWith({}, {{"total", 0}}));
  tab = place(new VaultDoctypesTab(loadFacts(), editor_));
  EXPECT_TRUE(tab->emptyBlock()->isVisible());
  EXPECT_FALSE(tab->table()->isVisible());
  // A total of 0 is present here, yet the summary stays hidden along with the table.
  EXPECT_FALSE(tab->summaryView()->isVisible());
}

TEST_F(VaultPageTest, RowAndHeaderHeightsFollowTheDensity) {
  load(kInitVault);
  const struct {
    TavroDensity density;
    // The two heights agree only at compact; at standard a row is 30 and the header 26, so one
    // cannot stand in for the other.
    int row, header;
  } cases[] = {{TavroDensity::compact, 24, 24}, {TavroDensity::standard, 30, 26}, {TavroDensity::roomy, 38, 30}};
  for (const auto& c : cases) {
    auto* tab = place(new VaultDoctypesTab(loadFacts(), editor_), 600, false, c.density);
    EXPECT_EQ(tab->row(0)->height(), c.row);
    EXPECT_EQ(tab->header()->height(), c.header);
  }
}

TEST_F(VaultPageTest, AddADoctypeStartsFromTheTemplateOrIsDisabled) {
  auto* tab = place(new VaultDoctypesTab(loadFacts(), editor_));
  EXPECT_FALSE(tab->addButton()->isEnabled());
  EXPECT_FALSE(tab->records()->isVisible());
  // Called directly, since a disabled button would not pass a click on. The method itself has to
  // refuse while no vault is loaded.
  tab->addDoctype();
  EXPECT_FALSE(editor_.recordEdit());

  load(kInitVault);
  // The tab was built before the load, so the button and the records section must react to the
  // change in editor_.
  EXPECT_TRUE(tab->addButton()->isEnabled());
  EXPECT_TRUE(tab->records()->isVisible());
  QTest::mouseClick(tab->addButton(), Qt::LeftButton, {}, tab->addButton()->labelRect().center());
  ASSERT_TRUE(editor_.recordEdit());
  EXPECT_EQ(editor_.recordEdit()->text, u"  - name: "_s);
  EXPECT_EQ(editor_.recordEdit()->index, std::nullopt);
}

// --- Editing -------------------------------------------------------------------------

class EditingTest : public VaultPageTest {
 protected:
  // The refresh callback counts its calls and reports done at once, so a refresh never stays
  // pending in these tests.
  Editing* makeFrame(bool dark = false) {
    return place(new Editing(editor_, new QWidget, [this](std::function<void()> done) {
      ++refreshes_;
      done();
    }), 560, dark);
  }
  // A fresh id makes two conflicts distinct even if their messages are equal.
  static ConfigEditorState::Conflict conflict(const QString& message) {
    return {QUuid::createUuid(), message};
  }
  int refreshes_ = 0;
};

TEST_F(EditingTest, TheConflictDialogFollowsTheConflict) {
  load(kInitVault);
  auto* frame = makeFrame();
  EXPECT_FALSE(frame->conflictBox());
  editor_.setConflict(conflict(u"first"_s));
  // Read straight after the state is set, with no event processing between, so the box must open
  // within setConflict().
  QMessageBox* box = frame->conflictBox();
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_TRUE(box->informativeText().startsWith(u"first\n\nSomething else wrote"_s));

  // A new conflict while open: the same box, the new message.
  editor_.setConflict(conflict(u"second"_s));
  // Comparing pointers shows that the box was updated in place; a second box with the right text
  // would fail here.
  EXPECT_EQ(frame->conflictBox(), box);
  EXPECT_TRUE(box->informativeText().startsWith(u"second\n\n"_s));

  // Keep editing: only the conflict goes.
  const QString draft = editor_.draft()->text();
  QTest::mouseClick(frame->keepButton(), Qt::LeftButton);
  // Lets work posted by the click run before the box is expected to be gone.
  QCoreApplication::processEvents();
  EXPECT_FALSE(editor_.conflict());
  EXPECT_FALSE(frame->conflictBox());
  EXPECT_EQ(editor_.draft()->text(), draft);

  // Cleared from elsewhere: the box closes.
  editor_.setConflict(conflict(u"third"_s));
  ASSERT_TRUE(frame->conflictBox());
  editor_.setConflict(std::nullopt);
  QCoreApplication::processEvents();
  EXPECT_FALSE(frame->conflictBox());
  // Neither keeping the draft nor clearing the conflict from outside may ask for a refresh.
  EXPECT_EQ(refreshes_, 0);
}

TEST_F(EditingTest, TheRecordSheetCarriesThePagesPalette) {
  load(kInitVault);
  for (bool dark : {false, true}) {
    auto* frame = makeFrame(dark);
    editor_.setRecordEdit(ConfigEditorState::RecordEdit{QUuid::createUuid(), std::nullopt, {}, u"  - name: x"_s});
    DoctypeSheet* sheet = frame->recordSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The sheet is a window of its own, so it has to be given the palette of the page; running
    // both values rules out a match by default.
    EXPECT_EQ(Theme::held(sheet)->isDark, dark);
    // Escape dismisses it, and the record edit goes with it.
    QTest::keyClick(sheet, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor_.recordEdit());
    EXPECT_FALSE(frame->recordSheet());
  }
  // Checked after both passes: the text typed into a dismissed record never reaches the draft.
  EXPECT_EQ(editor_.draft()->text(), kInitVault);
}

}  // namespace
}  // namespace tavro::app::test
