// A vault's page on the Vaults screen over a fake tavro: where the file pane
// sits, which tabs and buttons it offers, forgetting, the window's shared
// editor, and "Use this vault" and "Show in Folder".
#include "ui/vaults/vault_detail.hpp"

#include <QGraphicsDropShadowEffect>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QApplication>
#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

#include "app/configfile/qstring_print.hpp"
#include "app/ui/vaults/vault_detail_support.hpp"
#include "core/vaults/vault_detail_texts.hpp"
#include "ui/classify/classification_save_bar.hpp"
#include "ui/design/button.hpp"
#include "ui/design/middle_elided_text.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/editor/doctype_sheet.hpp"
#include "ui/classify/apply_defaults_sheet.hpp"
#include "ui/classify/classification_pane.hpp"
#include "ui/classify/readiness_sheets.hpp"
#include "ui/editor/people_section.hpp"
#include "ui/editor/vocabulary_section.hpp"
#include "ui/vaults/editing.hpp"
#include "ui/vaults/vault_doctypes_tab.hpp"
#include "ui/vaults/vault_overview.hpp"
#include "ui/vaults/page_header_parts.hpp"
#include "ui/vaults/vault_file_pane.hpp"
#include "ui/vaults/vault_name_heading.hpp"

namespace tavro::app {
namespace {

using test::FakeModelCLI;
using test::FakeVault;
using test::PageWorld;
using test::kA;
using test::waitUntil;
using Tab = vault_detail::Tab;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace texts = vault_detail_texts;

const QString kB = u"/v/b"_s;
const QString kC = u"/v/c"_s;

// Asks whether the widget is hidden within its window, by itself or by a parent, and not whether
// the window is on screen. Null counts as not shown, so parts that a page may lack can be passed
// directly.
bool shown(const QWidget* w) { return w && w->isVisibleTo(w->window()); }

// Keeps the page's order, so comparing the result checks both which tabs are offered and how they
// are arranged.
QStringList pillTexts(const VaultDetail& page) {
  QStringList out;
  for (const TabPill* pill : page.pills()) out.append(pill->text());
  return out;
}

// Gives the first selected pill's text, or an empty string when none is selected. It would not
// notice a second selected pill.
QString selectedPill(const VaultDetail& page) {
  for (const TabPill* pill : page.pills()) {
    if (pill->isSelected()) return pill->text();
  }
  return {};
}

// Call this only for a path the registry holds and after its probe has answered, since neither the
// facts nor the probe is checked before use.
QString configOf(PageWorld& world, const QString& path) {
  return world.registry().byPath().value(path)->probe()->identity.configPath;
}

// Flattens each check to "name:detail", so two reports can be compared in order and a mismatch
// prints readably. Other fields of a check take no part in the comparison.
QStringList namesOf(const QList<DoctorCheck>& checks) {
  QStringList out;
  for (const DoctorCheck& check : checks) out.append(check.name + u":"_s + check.detail);
  return out;
}

// The cast to a reference throws std::bad_cast if the model runs on anything but the fake, so a
// wrong setup fails here and not at a later call.
FakeModelCLI& modelCli(PageWorld& world) { return dynamic_cast<FakeModelCLI&>(world.model().cli()); }

TEST(VaultPage, EachTabStartsAtItsTop) {
  PageWorld world({{.path = "", .name = "demo"}, {.path = kA, .name = "A"}});
  // The window is only 420 high so that the tabs are taller than the space they scroll in.
  VaultDetail& page = world.open(kA, 1280, 420);
  ASSERT_TRUE(waitUntil([&] { return page.editor()->draft().has_value(); }, 30s));
  auto* scroll = page.form()->findChild<QScrollArea*>(u"tabScroll"_s);
  ASSERT_NE(scroll, nullptr);
  // Each pass leaves the tab scrolled to its end, so the next one starts from a moved scroll bar.
  // Overview comes round again to show that it does not return to the bottom position it was left
  // in.
  for (Tab tab : {Tab::overview, Tab::classification, Tab::overview}) {
    SCOPED_TRACE(vault_detail::label(tab).toStdString());
    page.setTab(tab);
    world.settleLayout();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    // Without room to scroll, the zero checked above would hold for a tab that fits and prove
    // nothing.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  }
}

TEST(VaultPage, TheDocumentCountFollowsFilingsMadeElsewhere) {
  PageWorld world({{.path = "", .name = "demo"}, {.path = kA, .name = "A", .rooted = true}});
  world.open(kA);
  VaultFacts* facts = world.registry().byPath().value(kA);
  ASSERT_NE(facts, nullptr);
  ASSERT_EQ(facts->documents(), 18);
  // A filing from the terminal: the first makes the manifests folder, the
  // next writes into it.
  const QString manifests = world.rootOf(kA) + u"/manifests"_s;
  ASSERT_TRUE(QDir().mkpath(manifests));
  // The first file takes the count from 18 to 19 and the second from 19 to 20. The second changes
  // only the manifests folder and not the root, so it shows that a folder made after the page
  // opened is followed too.
  for (const QString& name : {u"1.csv"_s, u"2.csv"_s}) {
    QFile manifest(manifests + u'/' + name);
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.close();
    const qint64 expected = name == u"1.csv"_s ? 19 : 20;
    // A count that is absent never equals the expected number, so the wait simply goes on, and a
    // failure then prints -1.
    EXPECT_TRUE(waitUntil([&] { return facts->documents() == expected && !facts->probing(); }, 10s))
        << facts->documents().value_or(-1);
  }
  // Reading the facts leaves a probe file in the root: counting again for it
  // would never end.
  QFile probe(world.rootOf(kA) + u"/.tavro-doctor-probe"_s);
  ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
  probe.close();
  // That nothing happens cannot be waited for, so a fixed pause gives a needless recount time to
  // start before the count and the probing flag are checked.
  QTest::qWait(800);
  EXPECT_EQ(facts->documents(), 20);
  EXPECT_FALSE(facts->probing());
}

TEST(VaultPage, ThePaneSitsBesideFromTheSplitWidthAndOverTheFormBelowIt) {
  PageWorld world({{.path = "", .name = "demo"}, {.path = kA, .name = "A"}});
  VaultDetail& page = world.open(kA, 1280);
  ASSERT_TRUE(waitUntil([&] { return page.editor()->draft().has_value(); }, 30s));
  // The widths 1001 and 1000 sit on either side of the change, so an off-by-one in the comparison
  // shows. The second 1001 checks the way back from over to beside, where the shadow has to be
  // removed again.
  struct Case {
    int width;
    bool beside;
    QString help;
  } cases[] = {{1280, true, texts::kFileHelp}, {1001, true, texts::kFileHelp},
               {1000, false, texts::kFileHelpNarrow}, {1001, true, texts::kFileHelp}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    world.window()->resize(c.width, 820);
    world.settleLayout();
    EXPECT_EQ(page.measuredWidth(), c.width);
    EXPECT_EQ(page.paneBeside(), c.beside);
    EXPECT_EQ(page.paneOver(), !c.beside);
    EXPECT_EQ(page.fileToggle()->toolTip(), c.help);
    ASSERT_TRUE(shown(page.paneHolder()));
    const QRect pane = page.paneHolder()->geometry();
    EXPECT_EQ(pane.width(), vault_detail::kPaneWidth + 1);
    // QRect::right() is the last column inside the rectangle, so a pane flush with the edge of a
    // 1280 wide window ends at 1279.
    EXPECT_EQ(pane.right(), c.width - 1);
    // The cast gives null both for no effect and for an effect of another kind, so the beside case
    // only rules out a drop shadow.
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(page.paneHolder()->graphicsEffect());
    if (c.beside) {
      EXPECT_EQ(shadow, nullptr);
      EXPECT_GE(page.form()->width(), vault_detail::kFormMinimum);
      EXPECT_LE(page.form()->geometry().right(), pane.left());
    } else {
      ASSERT_NE(shadow, nullptr);
      EXPECT_EQ(shadow->blurRadius(), 12);
      // The negative x offset throws the shadow to the left, onto the form that the pane covers.
      // The opacity below gets a tolerance because QColor does not keep it as an exact
      // floating-point value.
      EXPECT_EQ(shadow->offset(), QPointF(-4, 0));
      EXPECT_NEAR(shadow->color().alphaF(), 0.16, 0.001);
      // Over the form: the form keeps the whole width.
      EXPECT_EQ(page.form()->width(), c.width);
    }
  }

  // "Hide" in the pane and the toggle flip the screen's flag.
  page.filePane()->hideButton()->click();
  world.settleLayout();
  EXPECT_FALSE(world.view().showFile());
  EXPECT_FALSE(shown(page.paneHolder()));
  EXPECT_EQ(page.fileToggle()->text(), texts::kShowFile);
  page.fileToggle()->click();
  world.settleLayout();
  EXPECT_TRUE(world.view().showFile());
  EXPECT_TRUE(shown(page.paneHolder()));
  EXPECT_EQ(page.fileToggle()->text(), texts::kHideFile);
}

TEST(VaultPage, AMissingVaultGetsOverviewOnlyWithoutPaneToggleOrSaveBar) {
  PageWorld world({{.path = "", .name = "demo"}, {.path = kA, .missing = u"no vault.yaml found at /v/a"_s}});
  // By default `open` waits for the facts to settle, so the probe's "missing" answer is already in
  // when the page is checked.
  VaultDetail& page = world.open(kA, 1280);
  world.settleLayout();
  EXPECT_EQ(pillTexts(page), QStringList{u"Overview"_s});
  EXPECT_FALSE(shown(page.fileToggle()));
  EXPECT_FALSE(shown(page.paneHolder()));
  EXPECT_FALSE(shown(page.saveBar()));
  EXPECT_FALSE(shown(page.heading()->pencil()));
  EXPECT_TRUE(shown(page.missingBlock()));
  EXPECT_TRUE(page.missingBlock()->detailView()->text().startsWith(u"no vault.yaml found at /v/a"_s));
  EXPECT_EQ(page.badge()->look().text, texts::kUnavailable);
  EXPECT_FALSE(shown(page.useButton()));
  // Shown in its folder by the path as remembered; it can still be forgotten.
  page.revealButton()->click();
  EXPECT_EQ(world.services.revealed, QStringList{kA});
  EXPECT_TRUE(shown(page.forgetButton()));
}

TEST(VaultPage, TabsShrinkToOverviewWhenTheProbeTurnsMissing) {
  PageWorld world({{.path = "", .name = "demo"},
                   {.path = kA, .missing = u"gone"_s, .waits = u"doctor"_s}});
  // The doctor run is held until `release`, so the facts cannot settle yet. Passing false for
  // `settle` keeps `open` from waiting for them in vain.
  VaultDetail& page = world.open(kA, 1280, 820, test::lightPalette(), false);
  world.settleLayout();
  // Not answered yet: editable, with every tab, the toggle, the save bar and
  // "Use this vault".
  EXPECT_EQ(pillTexts(page),
            (QStringList{u"Overview"_s, u"People & tags"_s, u"Doctypes"_s, u"Classification"_s}));
  EXPECT_TRUE(shown(page.fileToggle()));
  EXPECT_TRUE(shown(page.saveBar()));
  EXPECT_TRUE(shown(page.useButton()));
  EXPECT_EQ(page.pathLineView()->text(), kA);
  // The last tab is chosen on purpose, because it is one of those about to disappear. The page
  // must then move to Overview and not keep a tab that no longer has a pill.
  page.pills()[3]->click();
  EXPECT_EQ(page.tab(), VaultDetail::Tab::classification);
  EXPECT_EQ(selectedPill(page), u"Classification"_s);

  world.release();
  ASSERT_TRUE(waitUntil([&] { return page.pageFacts().missing(); }, 30s));
  EXPECT_EQ(pillTexts(page), QStringList{u"Overview"_s});
  EXPECT_EQ(page.tab(), VaultDetail::Tab::overview);
  EXPECT_EQ(selectedPill(page), u"Overview"_s);
  EXPECT_FALSE(shown(page.saveBar()));
}

TEST(VaultPage, TheEntryThatLetsTavroDecideIsInUseWithNothingToEditOrForget) {
  // No current vault is given to the world, so the window's choice is the empty path. That is the
  // entry opened here, which is why its badge says "In use".
  PageWorld world({{.path = "", .name = "demo"}, {.path = kA, .name = "A"}});
  VaultDetail& page = world.open(u""_s);
  world.settleLayout();
  EXPECT_EQ(page.badge()->look().text, u"In use"_s);
  EXPECT_TRUE(shown(page.badge()));
  EXPECT_EQ(page.pathLineView()->text(), u"the vault tavro finds by itself"_s);
  EXPECT_EQ(pillTexts(page), QStringList{u"Overview"_s});
  EXPECT_FALSE(shown(page.revealButton()));
  EXPECT_FALSE(shown(page.forgetButton()));
  EXPECT_FALSE(shown(page.fileToggle()));
  EXPECT_FALSE(shown(page.useButton()));
}

TEST(VaultPage, ForgettingTheVaultInUseClearsTheChoiceAndEveryCopyOfThePath) {
  PageWorld world({{.path = "", .name = "demo"}, {.path = kA, .name = "A"}, {.path = kB, .name = "B"},
                   {.path = kC, .name = "C"}},
                  kA);
  // The list holds /v/a twice, on either side of /v/b. Removing only the first copy would leave
  // /v/b, /v/a and /v/c, where the test expects /v/b and /v/c in their old order.
  ASSERT_TRUE(world.prefs().setText(u"recentVaults"_s, u"/v/a\n/v/b\n/v/a\n/v/c"_s));
  VaultDetail& page = world.open(kA);

  // "Keep it" changes nothing.
  page.forgetButton()->click();
  ASSERT_NE(page.forgetBox(), nullptr);
  page.forgetBox()->reject();
  QCoreApplication::processEvents();
  EXPECT_EQ(world.prefs().text(u"recentVaults"_s), u"/v/a\n/v/b\n/v/a\n/v/c"_s);
  EXPECT_TRUE(world.view().opened().has_value());

  page.forgetButton()->click();
  // The box is fetched again because the one from the first click was rejected.
  QMessageBox* box = page.forgetBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), u"Forget this vault?"_s);
  EXPECT_TRUE(box->informativeText().startsWith(u"Tavro keeps a list of vaults"_s));
  EXPECT_TRUE(box->informativeText().endsWith(
      u"\n\nThis window is showing this vault, so it falls back to \u201CLet tavro decide\u201D \u2014 "
      u"the vault tavro finds by itself \u2014 rather than staying pointed at a path the list no longer has."_s));
  // The buttons are found by their text, since QMessageBox arranges them by role and platform and
  // their position says nothing reliable. The loop also checks that Escape means "Keep it", so
  // closing the box that way cannot forget a vault.
  QAbstractButton* forgetIt = nullptr;
  for (QAbstractButton* b : box->buttons()) {
    if (b->text() == u"Forget it"_s) forgetIt = b;
    if (b->text() == u"Keep it"_s) {
      EXPECT_EQ(box->escapeButton(), b);
    }
  }
  ASSERT_NE(forgetIt, nullptr);
  EXPECT_EQ(box->buttonRole(forgetIt), QMessageBox::DestructiveRole);
  forgetIt->click();

  // Forgetting closes the page, so `page` and `box` must not be used from here on. The remaining
  // checks go through the world.
  ASSERT_TRUE(waitUntil([&] { return !world.view().opened().has_value(); }, 5s));
  EXPECT_EQ(world.prefs().text(u"recentVaults"_s), u"/v/b\n/v/c"_s);
  // An empty path is the choice that lets tavro decide, as the box's text announced.
  EXPECT_EQ(world.model().vaultPath(), u""_s);
  // The vault a terminal's `tavro use` saved stays saved.
  EXPECT_FALSE(modelCli(world).methods().contains(u"use"_s));
  EXPECT_TRUE(shown(world.view().crumbText()));
  EXPECT_EQ(world.view().crumbText()->text(), u"Vaults"_s);
  EXPECT_EQ(world.view().page(), nullptr);
  // The folder itself is untouched.
  EXPECT_FALSE(world.registry().byPath().contains(kA));
}

TEST(VaultPage, TheSharedEditorKeepsAnotherVaultsUnsavedEditsAndNamesThem) {
  PageWorld world({{.path = "", .name = "demo"}, {.path = kA, .name = "A"}, {.path = kB, .name = "B"}}, kB);
  ConfigEditorState& shared = world.model().configEditor();
  // Settle the cards first, so the probe has found B's file.
  world.view(1280, 820);
  world.window()->show();
  ASSERT_TRUE(waitUntil([&] { return world.settled(); }, 60s));
  const QString aYaml = configOf(world, kA);
  const QString bYaml = configOf(world, kB);
  // Saved and draft differ by the name line, which makes the editor dirty. Both carry A's file
  // while the window points at B, and that is the conflict this test is about.
  shared.setSaved(ConfigDocument(u"version: 1\n"_s, aYaml));
  shared.setDraft(ConfigDocument(u"name: A2\nversion: 1\n"_s, aYaml));
  ASSERT_TRUE(shared.isDirty());

  // Calls are counted before the page opens, so the unchanged number below shows that B's file was
  // not asked for while A's edits were still unsaved.
  const qsizetype before = modelCli(world).count(u"vaultIdentity"_s);
  VaultDetail& page = world.open(kB);
  world.settleLayout();
  EXPECT_EQ(page.editor(), &shared);
  EXPECT_EQ(modelCli(world).count(u"vaultIdentity"_s), before);
  ASSERT_TRUE(shown(page.strandedBlock()));
  // Compared in lower case, so the label's capitals do not matter here.
  EXPECT_EQ(page.strandedBlock()->labelView()->text().toLower(), u"the editor below is showing another file"_s);
  EXPECT_EQ(page.strandedBlock()->detailView()->text(),
            u"There are unsaved edits to "_s + aYaml +
                u", made before the window was pointed at this vault. They have not been thrown away. Save "
                u"or revert them and come back, and this tab will read this vault's file."_s);

  // Reverted: B's file is read at once.
  shared.revert();
  // `open` gives the index of a call still waiting for its answer, or -1 when there is none. The
  // test answers that call by hand with B's path, and the shared editor can then load B's file.
  ASSERT_TRUE(waitUntil([&] { return modelCli(world).open(u"vaultIdentity"_s) >= 0; }, 5s));
  modelCli(world).answer(modelCli(world).open(u"vaultIdentity"_s),
                         VaultIdentity{bYaml, u"B"_s});
  ASSERT_TRUE(waitUntil([&] { return shared.saved().has_value(); }, 5s));
  EXPECT_EQ(shared.saved()->path(), bYaml);
  world.settleLayout();
  EXPECT_FALSE(shown(page.strandedBlock()));
  // No identity call is left waiting, so the count taken next cannot hide an unfinished read.
  EXPECT_EQ(modelCli(world).open(u"vaultIdentity"_s), -1);

  // Already holding B's saved file: nothing is read again.
  const qsizetype now = modelCli(world).count(u"vaultIdentity"_s);
  // Going back closes the page, so the earlier `page` reference is not used after this. The shared
  // editor belongs to the model and still holds B's file when the vault is opened again.
  world.view().back();
  world.view().open(kB);
  world.settleLayout();
  EXPECT_EQ(modelCli(world).count(u"vaultIdentity"_s), now);
}

TEST(VaultPage, UseThisVaultPointsTheWindowAndShowInFolderRevealsTheFoundFile) {
  PageWorld world({{.path = "", .name = "demo"}, {.path = kA, .name = "A"}, {.path = kB, .name = "B"}}, kA);
  VaultDetail& page = world.open(kB);
  // The page's own editor has read B's file, and its facts were counted
  // afresh as it came on screen.
  ASSERT_TRUE(waitUntil([&] { return page.editor()->draft().has_value(); }, 30s));
  ASSERT_TRUE(waitUntil([&] { return world.settled(); }, 30s));
  world.settleLayout();
  // The runs are counted only after the editor has loaded and the facts have settled, so any
  // growth later on would come from the button.
  const qsizetype runs = world.tavro().runs().size();
  EXPECT_TRUE(world.card(kA)->isActive());
  ASSERT_TRUE(shown(page.useButton()));
  EXPECT_EQ(page.useButton()->toolTip(), u"Point the whole window at this vault."_s);
  page.useButton()->click();
  world.settleLayout();
  EXPECT_EQ(world.model().vaultPath(), kB);
  EXPECT_TRUE(world.card(kB)->isActive());
  EXPECT_FALSE(world.card(kA)->isActive());
  EXPECT_EQ(page.badge()->look().text, u"In use"_s);
  EXPECT_FALSE(shown(page.useButton()));
  // The page now edits through the window's shared editor.
  EXPECT_EQ(page.editor(), &world.model().configEditor());
  // No facts were asked again.
  EXPECT_EQ(world.tavro().runs().size(), runs);

  page.revealButton()->click();
  // A vault whose file was found is revealed by that file's path and not by the remembered /v/b.
  // Revealing must not open anything either, hence the empty list below.
  EXPECT_EQ(world.services.revealed, QStringList{configOf(world, kB)});
  EXPECT_TRUE(world.services.opened.isEmpty());
}

TEST(VaultPage, EachTabShowsItsViewOverThePagesEditorAndFacts) {
  PageWorld world({{.path = "", .name = "demo"}, {.path = kA, .name = "A", .authored = true}});
  VaultDetail& page = world.open(kA);
  ASSERT_TRUE(waitUntil([&] { return page.editor()->draft().has_value(); }, 30s));
  EXPECT_NE(qobject_cast<VaultOverview*>(page.tabView()), nullptr);
  page.pills()[1]->click();
  // This tab's view is a container holding two sections, so they are looked up as children, while
  // the other tabs are checked by the type of the view itself.
  EXPECT_NE(page.tabView()->findChild<VaultPeopleSection*>(), nullptr);
  EXPECT_NE(page.tabView()->findChild<VaultVocabularySection*>(), nullptr);
  page.pills()[2]->click();
  EXPECT_NE(qobject_cast<VaultDoctypesTab*>(page.tabView()), nullptr);
  page.pills()[3]->click();
  // The same pane is read before and after the reload, so a new report has to reach the existing
  // widget without the tab being built again.
  auto* classification = qobject_cast<ClassificationPane*>(page.tabView());
  ASSERT_NE(classification, nullptr);
  EXPECT_EQ(namesOf(classification->checks()), namesOf(world.registry().byPath().value(kA)->doctor()->checks));
  // A new report reaches the tab; "Re-check" asks the facts again.
  VaultFacts& facts = *world.registry().byPath().value(kA);
  const qsizetype runs = world.tavro().runs().size();
  facts.load(true);
  // Facts that settled earlier may still say so during a reload, so the end of probing is awaited
  // as well before the new report is compared.
  ASSERT_TRUE(waitUntil([&] { return facts.settled() && !facts.probing(); }, 30s));
  EXPECT_GT(world.tavro().runs().size(), runs);
  EXPECT_EQ(namesOf(classification->checks()), namesOf(facts.doctor()->checks));
  // The save bar sits beneath every tab.
  EXPECT_TRUE(shown(page.saveBar()));
}

// Tab goes as the eye does: the header's buttons, the four tabs beneath
// them, then the tab's own controls and the vault.yaml file beside them.
TEST(VaultPage, TabReachesTheTabsBeforeWhatTheyShow) {
  PageWorld world({{.path = "", .name = "demo"}, {.path = kA, .name = "A", .authored = true}});
  VaultDetail& page = world.open(kA);
  ASSERT_TRUE(waitUntil([&] { return page.editor()->draft().has_value(); }, 30s));
  world.settleLayout();
  // Tab skips hidden widgets, so the file pane has to be on screen for the walk to be able to
  // reach it.
  if (!shown(page.filePane())) page.fileToggle()->click();
  world.settleLayout();
  ASSERT_TRUE(shown(page.filePane()));
  ASSERT_EQ(page.pills().size(), 4);
  // QApplication::focusWidget() reports a widget only within the active window, so the window is
  // activated before focus is set.
  QApplication::setActiveWindow(page.window());
  page.backButton()->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), page.backButton());
  // Where each Tab lands: a tab by its name, else the part of the page.
  QStringList reached;
  for (int i = 0; i < 30; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* at = QApplication::focusWidget();
    ASSERT_NE(at, nullptr);
    QString where = u"other"_s;
    // The later checks win. A pill lying inside the form would be recorded as "form" and so break
    // the expected order.
    for (const TabPill* pill : page.pills()) {
      if (at == pill) where = pill->text();
    }
    if (page.form()->isAncestorOf(at)) where = u"form"_s;
    if (page.filePane()->isAncestorOf(at)) where = u"file"_s;
    // Consecutive stops in the same part are kept once, so three controls of the form in a row add
    // a single "form". The order can then be compared without knowing how many controls each part
    // has.
    if (reached.isEmpty() || reached.last() != where) reached.append(where);
  }
  const qsizetype firstTab = reached.indexOf(u"Overview"_s);
  // An index of -1 means the thirty presses never reached the first tab, and it must not be passed
  // on to `mid` and `first`.
  ASSERT_GE(firstTab, 0) << reached.join(u", "_s).toStdString();
  EXPECT_EQ(reached.mid(firstTab, 5),
            (QStringList{u"Overview"_s, u"People & tags"_s, u"Doctypes"_s, u"Classification"_s, u"form"_s}))
      << reached.join(u", "_s).toStdString();
  EXPECT_FALSE(reached.first(firstTab).contains(u"form"_s)) << reached.join(u", "_s).toStdString();
  EXPECT_FALSE(reached.first(firstTab).contains(u"file"_s)) << reached.join(u", "_s).toStdString();
  // Choosing another tab keeps the order: its pill was not made anew.
  page.pills()[2]->click();
  world.settleLayout();
  // Qt puts a new widget at the end of the focus chain, so a pill made anew would no longer lead
  // to its neighbour on Tab.
  page.pills()[2]->setFocus();
  QTest::keyClick(page.pills()[2], Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), page.pills()[3]);
}

// The four tabs are a tab list to a screen reader, the one showing selected
// (and told when that changes), and the arrows move along them.
TEST(VaultPage, TheTabsAreATabListThatSaysWhichOneShows) {
  PageWorld world({{.path = "", .name = "demo"}, {.path = kA, .name = "A", .authored = true}});
  VaultDetail& page = world.open(kA);
  ASSERT_TRUE(waitUntil([&] { return page.editor()->draft().has_value(); }, 30s));
  world.settleLayout();
  ASSERT_EQ(page.pills().size(), 4);
  // The list is the pills' common parent widget, so the pills must stay its direct children for
  // the lookups below to find them.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(page.pills()[0]->parentWidget());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::PageTabList);
  EXPECT_EQ(list->text(QAccessible::Name), u"Sections of this vault's page"_s);
  // Returns the names of the tabs that report themselves selected, and on every call also checks
  // each pill's role and its place in the list. Because it returns them all, two selected tabs
  // would fail the comparison as surely as none.
  const auto selected = [&] {
    QStringList out;
    for (TabPill* pill : page.pills()) {
      QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(pill);
      EXPECT_EQ(tab->role(), QAccessible::PageTab);
      EXPECT_EQ(list->indexOfChild(tab) >= 0, true);
      if (tab->state().selected) out.append(tab->text(QAccessible::Name));
    }
    return out;
  };
  EXPECT_EQ(selected(), QStringList{u"Overview"_s});
  page.pills()[3]->click();
  EXPECT_EQ(selected(), QStringList{u"Classification"_s});
  QApplication::setActiveWindow(page.window());
  page.pills()[3]->setFocus();
  // An arrow moves both the focus and the choice. Left on the fourth pill shows the third,
  // Doctypes, and the first Right below returns to the fourth.
  QTest::keyClick(page.pills()[3], Qt::Key_Left);
  EXPECT_EQ(page.tab(), Tab::doctypes);
  EXPECT_EQ(QApplication::focusWidget(), page.pills()[2]);
  EXPECT_EQ(selected(), QStringList{u"Doctypes"_s});
  QTest::keyClick(page.pills()[2], Qt::Key_Right);
  QTest::keyClick(page.pills()[3], Qt::Key_Right);  // past the last: stays
  EXPECT_EQ(page.tab(), Tab::classification);
  EXPECT_EQ(selected(), QStringList{u"Classification"_s});
}

TEST(VaultPage, APageWhoseFactsAreDroppedGoesBack) {
  PageWorld world({{.path = "", .name = "demo"}, {.path = kA, .name = "A"}});
  world.open(kA);
  // An emptied list followed by a sync makes the registry drop A's facts while the page over them
  // is still open. The page has to leave by itself, as nobody presses back.
  RecentVaults::save(world.prefs(), {});
  world.registry().sync();
  ASSERT_TRUE(waitUntil([&] { return world.view().page() == nullptr; }, 5s));
  // Flushing the deferred deletes here makes the closed page's teardown run while the world still
  // exists, so a late use of the dropped facts would show inside this test.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace tavro::app
