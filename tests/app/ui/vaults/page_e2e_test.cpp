// The vault page's blocks over the tavro built in this tree: a demo vault's
// facts and its vault.yaml in a real editing state, the doctypes of a fresh
// vault, a save that meets a file changed on disk, and the screenshots.
#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QMessageBox>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/configfile/qstring_print.hpp"
#include "app/support/demo_vault.hpp"
#include "app/support/fake_platform_services.hpp"
#include "app/support/shots.hpp"
#include "app/ui/design/design_support.hpp"
#include "core/configedit/config_editor_state.hpp"
#include "core/vaults/vault_facts.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/editor/doctype_sheet.hpp"
#include "ui/editor/line_numbered_editor.hpp"
#include "ui/design/button.hpp"
#include "ui/vaults/editing.hpp"
#include "ui/vaults/vault_doctypes_tab.hpp"
#include "ui/vaults/vault_file_pane.hpp"
#include "ui/vaults/vault_overview.hpp"

namespace tavro::app::test {
namespace {

using namespace Qt::StringLiterals;
using Kind = ConfigEditorState::Status::Kind;

// Each CLI gets a resolver whose environment holds nothing but TAVRO_BIN, set to the binary of
// this build. Variables in the tester's own environment therefore play no part in that lookup.
VaultCLIFactory treeFactory() {
  return [](const QString& path) -> std::unique_ptr<VaultCLI> {
    QProcessEnvironment env;
    env.insert("TAVRO_BIN", TAVRO_BINARY);
    return std::make_unique<TavroVaultCLI>(BinaryResolver{env, defaultIsExecutable, std::nullopt}, path);
  };
}

// Holds the facts, the editing state and the page built over them. The page's widgets keep using
// `facts_` and `editor_`, so `root_` is declared last and is destroyed first. Keep that order when
// adding members.
class VaultPageE2ETest : public DemoVaultTest {
 protected:
  // The page goes while the facts and the editor it refers to are still alive. Widgets dropped
  // with `deleteLater` wait for an event, so those events are sent here; otherwise such widgets
  // could outlive what they refer to.
  void TearDown() override {
    root_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The facts of `path` as tavro answers them.
  VaultFacts& loadFacts(const QString& path) {
    // Replaces the facts of an earlier call, so a reference returned before is dangling from here
    // on. The wait uses EXPECT because ASSERT cannot be used in a function that returns a value;
    // after a timeout the caller goes on with unsettled facts.
    facts_ = std::make_unique<VaultFacts>(path, treeFactory());
    facts_->load(true);
    EXPECT_TRUE(waitUntil([this] { return facts_->settled(); }, 120s));
    return *facts_;
  }
  void loadEditor() {
    editor_.setCheckDelay(20ms);
    editor_.load(*cli_);
    // Waits for either outcome, so a failed load ends the wait at once and the next check prints
    // its error instead of running into the timeout. An ASSERT here leaves only this helper; the
    // calling test carries on.
    ASSERT_TRUE(waitUntil([this] { return editor_.draft() || editor_.loadError(); }, 120s));
    ASSERT_TRUE(editor_.draft()) << editor_.loadError()->toStdString();
  }
  bool waitForSettled() {
    return waitUntil([this] { return editor_.status().kind != Kind::checking && !editor_.isWorking(); }, 120s);
  }
  // Gives no bytes when the file cannot be opened, so a comparison with the expected content fails
  // plainly.
  QByteArray fileBytes() const {
    QFile f(vaultFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Someone else writes the file.
  void writeBehind(const QByteArray& bytes) { ASSERT_TRUE(write(vaultFile(), bytes)); }
  // An edit of the draft that tavro accepts.
  void rename(const QString& name) {
    editor_.setName(name);
  }

  template <class W>
  W* place(W* content, int width = 760, bool dark = false) {
    // Assigning `root_` deletes the previous page together with its content, so a pointer returned
    // by an earlier call must not be used after the next one. The page takes ownership of
    // `content`.
    root_ = page(dark, width, [content](QVBoxLayout* column) { column->addWidget(content); });
    QCoreApplication::processEvents();
    // The height follows from the width because texts wrap, and is worked out only after a first
    // round of events has let the layout settle. The floor of 60 keeps a page with little or no
    // height of its own from collapsing.
    root_->resize(width, std::max(60, root_->layout()->totalHeightForWidth(width)));
    QCoreApplication::processEvents();
    return content;
  }

  QTemporaryDir temp_;
  // Built from the path of `temp_`, so it must stay below it: members are initialised in the order
  // they are declared.
  ScopedEnv tmpdir_{"TMPDIR", temp_.path().toUtf8()};
  std::unique_ptr<VaultFacts> facts_;
  ConfigEditorState editor_;
  std::unique_ptr<QWidget> root_;
};

TEST_F(VaultPageE2ETest, ADemoVaultsOverviewAndDoctypes) {
  VaultFacts& facts = loadFacts(root());
  loadEditor();
  for (bool dark : {false, true}) {
    auto* overview = place(new VaultOverview(facts, editor_), 760, dark);
    EXPECT_EQ(overview->tile(1)->valueView()->text(), u"45"_s);
    EXPECT_EQ(overview->vaultChecks()->rowCount(), 4);
    EXPECT_TRUE(overview->vaultRootNote()->isVisible());
    shoot(root_.get(), dark ? u"vault-overview-dark"_s : u"vault-overview-light"_s);

    auto* doctypes = place(new VaultDoctypesTab(facts, editor_), 760, dark);
    EXPECT_EQ(doctypes->rowCount(), 45);
    EXPECT_EQ(doctypes->summaryView()->text(), u"45 resolved \u00B7 1 from this vault \u00B7 44 built in"_s);
    shoot(root_.get(), dark ? u"vault-doctypes-dark"_s : u"vault-doctypes-light"_s);
  }
}

// The demo vault as a sync tool that drops extended attributes brings it to
// a second laptop: this disk keeps tags, but the documents lost theirs, and
// the overview says so from doctor's fields rather than "tags are kept".
TEST_F(VaultPageE2ETest, ALaptopWhoseCopyLostTheTagsSaysSo) {
  const QString copy = home_.path() + u"/synced"_s;
  // Hidden files are asked for by name, since Qt leaves them out otherwise and the copy would lack
  // the vault's dot-files.
  QDirIterator files(root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString from = files.next();
    QFile in(from);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // Keeps each file's place below the root: with a root of /h/demo, /h/demo/a/b.pdf leaves
    // /a/b.pdf, which is put after the copy's path. The remainder must begin with the slash, so
    // the root may not end in one.
    const QString to = copy + from.sliced(root().size());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(to).path()));
    ASSERT_TRUE(write(to, in.readAll()));  // the bytes only: no extended attributes
  }
  VaultFacts& facts = loadFacts(copy);
  for (bool dark : {false, true}) {
    auto* overview = place(new VaultOverview(facts, editor_), 760, dark);
    const CheckGroup* checks = overview->vaultChecks();
    const CheckRow* tags = nullptr;
    // The row is looked up by its name, so the test does not depend on where doctor lists the
    // check. If no row has that name the pointer stays null, and the assertion below stops the
    // test before it is used.
    for (qsizetype i = 0; i < checks->rowCount(); ++i) {
      if (checks->row(i)->nameView()->text() == u"Tags on files") tags = checks->row(i);
    }
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->detailView()->text(),
              u"this disk keeps tags, but 18 documents lost their tags in a copy or a sync; Fix on the Lint screen "
              u"puts them back"_s);
    const TavroPalette palette = Theme::of(overview);
    EXPECT_EQ(tags->dot()->look().tint.in(palette), palette.ochre);
    shoot(root_.get(), dark ? u"vault-overview-tags-lost-dark"_s : u"vault-overview-tags-lost-light"_s);
  }
}

TEST_F(VaultPageE2ETest, AFreshVaultsCatalogIsTheBuiltInOne) {
  const QString fresh = home_.path() + u"/fresh"_s;
  const auto init = cli_->initVault(fresh, u"Fresh"_s, std::nullopt, false);
  ASSERT_TRUE(waitForFinished(init.run(), 120s));
  ASSERT_TRUE(init.result().has_value());
  auto* doctypes = place(new VaultDoctypesTab(loadFacts(fresh), editor_));
  // One fewer than the 45 of the demo vault, which adds a single doctype of its own to the 44
  // built in.
  EXPECT_EQ(doctypes->rowCount(), 44);
  EXPECT_EQ(doctypes->summaryView()->text(), u"44 resolved \u00B7 0 from this vault \u00B7 44 built in"_s);
  EXPECT_FALSE(doctypes->emptyBlock()->isVisible());
  // No draft: nothing to add to, and no records section.
  EXPECT_FALSE(doctypes->addButton()->isEnabled());
}

TEST_F(VaultPageE2ETest, AddingADoctypeCopiesTheLastRecordIntoTheSheet) {
  VaultFacts& facts = loadFacts(root());
  loadEditor();
  int refreshes = 0;
  auto* tab = new VaultDoctypesTab(facts, editor_);
  // The frame is what opens the sheet when the tab asks for one. Its refresh callback counts the
  // calls and reports back at once, so the test can tell whether a refresh was requested.
  auto* frame = place(new Editing(editor_, tab, [&](std::function<void()> done) { ++refreshes, done(); }));
  const QString before = editor_.draft()->text();
  const QString lastRecord = editor_.draft()->records(u"doctypes"_s)->last().text();
  // Makes sure the sample still ends in the expected record, so the comparison with the sheet's
  // text below cannot pass on an empty or unrelated one.
  ASSERT_TRUE(lastRecord.startsWith(u"  - name: warranty-card\n"_s)) << lastRecord.toStdString();

  QTest::mouseClick(tab->addButton(), Qt::LeftButton, {}, tab->addButton()->labelRect().center());
  ASSERT_TRUE(frame->recordSheet());
  EXPECT_EQ(frame->recordSheet()->editor()->text(), lastRecord);
  EXPECT_EQ(frame->recordSheet()->windowModality(), Qt::WindowModal);
  QTest::mouseClick(frame->recordSheet()->cancelButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_FALSE(frame->recordSheet());
  EXPECT_FALSE(editor_.recordEdit());
  EXPECT_EQ(editor_.draft()->text(), before);

  // Opens the sheet by a direct call this time; the click was covered above. The whole copied text
  // is then replaced, so applying must add a second record and leave the first in place.
  tab->addDoctype();
  ASSERT_TRUE(frame->recordSheet());
  frame->recordSheet()->editor()->setText(u"  - name: gym-membership\n    category: personal"_s);
  frame->recordSheet()->apply();
  QCoreApplication::processEvents();
  EXPECT_FALSE(editor_.recordEdit());
  EXPECT_EQ(editor_.draft()->records(u"doctypes"_s)->size(), 2);
  EXPECT_EQ(editor_.draft()->records(u"doctypes"_s)->last().label(), u"gym-membership"_s);
  // Applying the sheet changes the draft only. Nothing was saved, so there is nothing to refresh
  // for.
  EXPECT_EQ(refreshes, 0);
  ASSERT_TRUE(waitForSettled());
}

TEST_F(VaultPageE2ETest, AnEditThatMeetsAChangedFile) {
  loadEditor();
  int refreshes = 0;
  auto* frame = place(new Editing(editor_, new QWidget, [&](std::function<void()> done) {
    ++refreshes;
    done();
  }));
  // Expects the file to differ already from what the editor last read; otherwise the save goes
  // through and no dialog comes. The dialog appears some time after `save()` returns, hence the
  // wait.
  const auto conflictOn = [&](const QString& name) {
    rename(name);
    editor_.save();
    EXPECT_TRUE(waitUntil([&] { return frame->conflictBox() != nullptr; }, 120s));
    EXPECT_TRUE(waitForSettled());
  };

  // Another writer, an edit here, a save: the dialog, nothing written.
  const QByteArray other = fileBytes().replace("name: \"Demo\"", "name: \"Elsewhere\"");
  writeBehind(other);
  conflictOn(u"Mine"_s);
  QMessageBox* box = frame->conflictBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text(), u"vault.yaml changed on disk"_s);
  EXPECT_TRUE(box->informativeText().endsWith(
      u"\n\nSomething else wrote to the file after you opened it here \u2014 your own editor, or tavro "
      u"lint --fix. Your unsaved edits are still here, and the file on disk is still whatever they "
      u"made it."_s));
  EXPECT_EQ(box->buttonRole(frame->overwriteButton()), QMessageBox::DestructiveRole);
  EXPECT_EQ(box->buttonRole(frame->discardButton()), QMessageBox::DestructiveRole);
  // Overwriting loses the other writer's change and discarding loses the edits here, so both are
  // marked destructive and Escape is tied to the one choice that loses neither.
  EXPECT_EQ(box->escapeButton(), frame->keepButton());
  EXPECT_EQ(frame->overwriteButton()->text(), u"Overwrite with my edits"_s);
  EXPECT_EQ(frame->discardButton()->text(), u"Discard my edits and reload"_s);
  EXPECT_EQ(frame->keepButton()->text(), u"Keep editing"_s);
  // What the other writer changed is shown before anyone overwrites it.
  EXPECT_TRUE(box->informativeText().contains(
      u"What changed on disk since the file was read here (+ added, \u2212 removed):\n+ name: \"Elsewhere\"\n"
      u"\u2212 name: \"Demo\"\n\n"_s))
      << box->informativeText().toStdString();
  EXPECT_EQ(fileBytes(), other);
  for (bool dark : {false, true}) {
    Theme::apply(box, paletteFor(dark));
    box->adjustSize();
    shoot(box, dark ? u"vault-conflict-dark"_s : u"vault-conflict-light"_s);
  }

  // Escape: the conflict goes, the draft stays.
  QTest::keyClick(box, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_FALSE(editor_.conflict());
  EXPECT_FALSE(frame->conflictBox());
  // Either way of writing the name is accepted, with quotes or without, as what matters here is
  // that the edit survived.
  EXPECT_TRUE(editor_.draft()->text().contains(u"name: \"Mine\""_s) || editor_.draft()->text().contains(u"name: Mine"_s));

  // Discard: the draft is what the disk holds.
  conflictOn(u"Mine again"_s);
  QTest::mouseClick(frame->discardButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return editor_.draft().has_value(); }, 120s));
  EXPECT_EQ(editor_.draft()->fileText().toUtf8(), other);
  EXPECT_FALSE(editor_.conflict());

  // Overwrite with a draft doctor rejects: nothing written, no refresh.
  const QByteArray third = QByteArray(other).replace("Elsewhere", "Third");
  writeBehind(third);
  conflictOn(u"Mine at last"_s);
  // The draft is broken while the dialog is already open. `version: [` starts a list that is never
  // closed, so the overwrite meets a draft that cannot be parsed.
  editor_.mutate([](const ConfigDocument& d) {
    return std::optional(ConfigDocument(QString(d.text()).replace(u"version: 1"_s, u"version: ["_s), d.path()));
  });
  QTest::mouseClick(frame->overwriteButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_FALSE(frame->conflictBox());
  ASSERT_TRUE(waitForSettled());
  EXPECT_EQ(editor_.status().kind, Kind::problem);
  EXPECT_EQ(fileBytes(), third);
  EXPECT_EQ(refreshes, 0);
  EXPECT_FALSE(frame->conflictBox());

  // Overwrite with a sound draft: written, then the dashboard refreshed.
  editor_.mutate([](const ConfigDocument& d) {
    return std::optional(ConfigDocument(QString(d.text()).replace(u"version: ["_s, u"version: 1"_s), d.path()));
  });
  // The refused overwrite left the file at "Third", which the editor has not read, so an ordinary
  // save of the repaired draft runs into the conflict again.
  editor_.save();
  ASSERT_TRUE(waitUntil([&] { return frame->conflictBox() != nullptr; }, 120s));
  QTest::mouseClick(frame->overwriteButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return refreshes == 1; }, 120s));
  ASSERT_TRUE(waitForSettled());
  EXPECT_TRUE(fileBytes().contains("Mine at last"));
  EXPECT_EQ(editor_.status().kind, Kind::saved);
}

// tavro's own checks of a draft with a doctype mistake, said in a person's
// words on the line it stands on, which the file pane marks.
TEST_F(VaultPageE2ETest, ADoctypeMistakeIsSaidInWordsAndItsLineMarked) {
  loadEditor();
  FakePlatformServices services;
  auto* pane = place(new VaultFilePane(editor_, services, {}));
  // Makes one edit, waits until the check reports a problem and returns a copy of the status,
  // which stays valid after the draft is reverted.
  const auto checked = [&](const QString& from, const QString& to) {
    editor_.mutate([&](const ConfigDocument& d) {
      return std::optional(ConfigDocument(QString(d.text()).replace(from, to), d.path()));
    });
    EXPECT_TRUE(waitUntil([&] { return editor_.status().kind == Kind::problem; }, 120s));
    return editor_.status();
  };
  const QStringList lines = editor_.draft()->lines();
  const qsizetype category = lines.indexOf(u"    category: personal"_s);
  ASSERT_GE(category, 0);
  const ConfigEditorState::Status wrong = checked(u"category: personal"_s, u"category: persnal"_s);
  EXPECT_EQ(wrong.line, category);
  EXPECT_EQ(pane->listing()->problemLine(), category);
  EXPECT_EQ(wrong.text,
            u"Line %1: The doctype \u201Cwarranty-card\u201D files into \u201Cpersnal\u201D, which is not one of "
            u"this vault's categories. Choose one of: personal, company, financial, travel, identity, insurance, "
            u"medical, legal, property, vehicles, utility."_s.arg(category + 1));
  // Takes the first mistake out, so the second check can only report its own. The draft is again
  // the text `lines` was read from, so indexes found in it still hold.
  editor_.revert();

  const qsizetype extract = lines.indexOf(u"    extract:"_s);
  ASSERT_GE(extract, 0);
  // The new pattern stands directly below `extract:`, at index `extract` + 1, which the message
  // gives as `extract` + 2. In it, the first `[` opens a character class running to the next `]`,
  // so both round brackets inside are plain characters and the last `)` has no partner.
  const ConfigEditorState::Status pattern =
      checked(u"    extract:\n"_s, u"    extract:\n      amount: '(?i)total due[: (([0-9.,]+)'\n"_s);
  EXPECT_EQ(pattern.line, extract + 1);
  EXPECT_EQ(pattern.text, u"Line %1: The pattern for \u201Camount\u201D in the doctype \u201Cwarranty-card\u201D "
                          u"cannot be used: its brackets do not pair up: a ) has no ( before it to close."_s
                              .arg(extract + 2));
}

TEST_F(VaultPageE2ETest, TheFilePaneWithTwoChangedLines) {
  loadEditor();
  rename(u"Household"_s);
  // A second edit on a line of its own, beside the rename: two changed lines for the badge to
  // count and the listing to mark. Both are made once, before the loop, so the light and dark
  // panes show the same draft.
  editor_.mutate([](const ConfigDocument& d) {
    return d.settingScalar(QStringList{u"fiscal_year"_s, u"start_month"_s}, u"4", ConfigDocument::Literal::yes);
  });
  FakePlatformServices services;
  for (bool dark : {false, true}) {
    auto* pane = place(new VaultFilePane(editor_, services, [] {}), 460, dark);
    pane->setFixedHeight(680);
    root_->resize(480, 720);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->badge()->look().text, u"2 lines changed"_s);
    EXPECT_EQ(pane->listing()->marked().size(), 2);
    shoot(root_.get(), dark ? u"vault-file-pane-dark"_s : u"vault-file-pane-light"_s);
  }
  // Neither edit is saved, but each sets off a check, which is allowed to end before the fixture
  // is taken down.
  ASSERT_TRUE(waitForSettled());
}

}  // namespace
}  // namespace tavro::app::test
