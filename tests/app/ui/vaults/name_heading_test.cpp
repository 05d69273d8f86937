// The vault page's name heading: renaming in place into the draft, leaving it
// alone, naming nothing, commits from a press elsewhere, and a heading that
// may not rename.
#include "ui/vaults/vault_name_heading.hpp"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/configfile/qstring_print.hpp"
#include "app/support/fake_dialogs.hpp"
#include "app/ui/vaults/vault_detail_support.hpp"
#include "core/configedit/config_editor_state.hpp"
#include "core/vaults/vaults_registry.hpp"
#include "ui/design/theme.hpp"
#include "ui/platform/platform_services.hpp"

namespace tavro::app {
namespace {

using test::FakeVault;
using test::PageWorld;
using test::kA;
using test::waitUntil;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;


struct Heading {
  VaultNameHeading& heading;
  ConfigEditorState& editor;
};

// The heading of a page whose vault.yaml has no name of its own; tavro calls
// the vault "family".
Heading open(PageWorld& world) {
  VaultDetail& page = world.open(kA, 1100, 500);
  EXPECT_TRUE(waitUntil([&] { return page.editor()->draft().has_value(); }, 30s));
  return {*page.heading(), *page.editor()};
}

QString labelText(const VaultNameHeading& h) { return h.label()->accessibleName(); }

void doubleClick(QWidget* w) { QTest::mouseDClick(w, Qt::LeftButton, {}, w->rect().center()); }

TEST(NameHeading, ReturnRenamesInTheDraftAndEscapeLeavesItAlone) {
  PageWorld world({{.path = "", .name = "demo"}, {.path = kA, .name = "family"}});
  auto [heading, editor] = open(world);
  EXPECT_EQ(labelText(heading), u"family"_s);
  EXPECT_TRUE(heading.headingFacts().renamable);
  EXPECT_TRUE(name_heading::quotingFallback(heading.headingFacts()));
  EXPECT_EQ(heading.label()->toolTip(),
            u"No name: in vault.yaml, so tavro calls this vault \u201Cfamily\u201D after its folder. "
            u"Double-click to name it."_s);
  EXPECT_TRUE(heading.pencil()->isVisible());

  doubleClick(heading.label());
  ASSERT_TRUE(heading.isEditing());
  EXPECT_TRUE(heading.field()->isVisible());
  EXPECT_TRUE(heading.field()->hasFocus());
  EXPECT_EQ(heading.field()->text(), u""_s);
  EXPECT_EQ(heading.field()->placeholderText(), u"family"_s);
  QTest::keyClicks(heading.field(), u"Household"_s);
  QTest::keyClick(heading.field(), Qt::Key_Return);
  EXPECT_FALSE(heading.isEditing());
  EXPECT_EQ(editor.draft()->scalar(u"name"), u"Household"_s);
  EXPECT_EQ(labelText(heading), u"Household"_s);
  EXPECT_FALSE(name_heading::quotingFallback(heading.headingFacts()));
  EXPECT_EQ(editor.status().kind, ConfigEditorState::Status::Kind::unsaved);

  // Escape: the draft stays; the next edit starts from its name.
  const QString before = editor.draft()->text();
  doubleClick(heading.label());
  ASSERT_TRUE(heading.isEditing());
  EXPECT_EQ(heading.field()->text(), u"Household"_s);
  QTest::keyClicks(heading.field(), u" Papers"_s);
  QTest::keyClick(heading.field(), Qt::Key_Escape);
  EXPECT_FALSE(heading.isEditing());
  QCoreApplication::processEvents();
  EXPECT_EQ(editor.draft()->text(), before);
  doubleClick(heading.label());
  EXPECT_EQ(heading.field()->text(), u"Household"_s);

  // Spaces only: `name:` goes, and the heading quotes the fallback again.
  heading.field()->setText(u"   "_s);
  QTest::keyClick(heading.field(), Qt::Key_Return);
  EXPECT_EQ(editor.draft()->scalar(u"name"), std::nullopt);
  EXPECT_EQ(labelText(heading), u"family"_s);
  EXPECT_TRUE(name_heading::quotingFallback(heading.headingFacts()));
  EXPECT_EQ(heading.label()->toolTip(),
            u"No name: in vault.yaml, so tavro calls this vault \u201Cfamily\u201D after its folder. "
            u"Double-click to name it."_s);
}

TEST(NameHeading, APressOnAnotherControlCommitsAndTheControlStillGetsItsClick) {
  test::FakeDialogs dialogs;
  test::RecordingRevealer revealer;
  DesktopServices services(dialogs, revealer);
  ConfigEditorState editor;
  editor.setSaved(ConfigDocument(u"version: 1\n"_s, u"/v/a/vault.yaml"_s));
  editor.setDraft(ConfigDocument(u"version: 1\n"_s, u"/v/a/vault.yaml"_s));
  VaultFacts facts(kA, defaultVaultCLIFactory());

  QWidget window;
  Theme::apply(&window, test::lightPalette());
  auto* column = new QVBoxLayout(&window);
  auto* heading = new VaultNameHeading(editor, facts, true, services);
  auto* other = new QPushButton(u"Other"_s);
  column->addWidget(heading);
  column->addWidget(other);
  window.resize(600, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QSignalSpy clicked(other, &QPushButton::clicked);

  heading->begin();
  ASSERT_TRUE(heading->isEditing());
  EXPECT_EQ(heading->target(), &editor);
  // A press inside the field keeps editing.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                    heading->field()->mapTo(&window, heading->field()->rect().center()));
  QCoreApplication::processEvents();
  EXPECT_TRUE(heading->isEditing());

  QTest::keyClicks(heading->field(), u"Household"_s);
  // Through the window, as the window system delivers presses.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, other->mapTo(&window, other->rect().center()));
  ASSERT_TRUE(waitUntil([&] { return !heading->isEditing(); }, 2s));
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(editor.draft()->scalar(u"name"), u"Household"_s);
  // One commit: the text went in once.
  EXPECT_EQ(editor.draft()->text().count(u"Household"_s), 1);

  // A press on the window's background, which takes no focus, commits too,
  // once the press has been delivered.
  heading->begin();
  heading->field()->setText(u"Background"_s);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(590, 190));
  ASSERT_TRUE(waitUntil([&] { return !heading->isEditing(); }, 2s));
  EXPECT_EQ(editor.draft()->scalar(u"name"), u"Background"_s);

  // A state that goes away while the field is open gets nothing, and nothing
  // breaks.
  auto gone = std::make_unique<ConfigEditorState>();
  gone->setSaved(ConfigDocument(u"version: 1\n"_s, u"/v/b/vault.yaml"_s));
  gone->setDraft(ConfigDocument(u"version: 1\n"_s, u"/v/b/vault.yaml"_s));
  heading->setState(*gone);
  heading->begin();
  ASSERT_TRUE(heading->isEditing());
  heading->setState(editor);
  gone.reset();
  EXPECT_EQ(heading->target(), nullptr);
  heading->field()->setText(u"Else"_s);
  heading->commit();
  EXPECT_FALSE(heading->isEditing());
  EXPECT_EQ(editor.draft()->scalar(u"name"), u"Background"_s);

  // The field going away commits.
  heading->begin();
  heading->field()->setText(u"Last"_s);
  heading->hide();
  EXPECT_FALSE(heading->isEditing());
  EXPECT_EQ(editor.draft()->scalar(u"name"), u"Last"_s);
}

// A `name:` that runs onto a second line cannot be rewritten: no pencil, no
// field, and the heading says why.
TEST(NameHeading, ANameTheEditorCannotRewriteIsReadOnlyAndSaysWhy) {
  PageWorld world({{.path = "", .name = "demo"}, {.path = kA, .name = "My Vault"}});
  QFile yaml(world.yamlOf(kA));
  ASSERT_TRUE(yaml.open(QIODevice::WriteOnly | QIODevice::Truncate));
  yaml.write("version: 1\nname: My\n  Vault\n");
  yaml.close();
  auto [heading, editor] = open(world);
  EXPECT_FALSE(heading.headingFacts().renamable);
  EXPECT_FALSE(heading.pencil()->isVisible());
  // Shown as tavro reads it.
  EXPECT_EQ(labelText(heading), vaultTitle(*world.registry().byPath().value(kA)));
  const QString why = u"This name is written in vault.yaml in a form the app cannot rewrite (over more than one "
                      u"line), so it is read-only here. Change it in the file itself."_s;
  EXPECT_EQ(heading.label()->toolTip(), why);
  EXPECT_EQ(heading.label()->accessibleDescription(), why);
  doubleClick(heading.label());
  EXPECT_FALSE(heading.isEditing());
  EXPECT_EQ(editor.status().kind, ConfigEditorState::Status::Kind::idle);
}

TEST(NameHeading, AHeadingThatMayNotRenameOffersNothing) {
  PageWorld world({{.path = "", .name = "demo"}, {.path = kA, .missing = u"gone"_s}});
  VaultDetail& page = world.open(kA, 1100, 500);
  VaultNameHeading& heading = *page.heading();
  EXPECT_FALSE(heading.pencil()->isVisible());
  EXPECT_EQ(heading.label()->toolTip(), u""_s);
  EXPECT_EQ(labelText(heading), u"Unavailable"_s);
  doubleClick(heading.label());
  EXPECT_FALSE(heading.isEditing());
  // The pointer over it lights nothing.
  QEvent enter(QEvent::Enter);
  QCoreApplication::sendEvent(heading.label()->parentWidget(), &enter);
  EXPECT_TRUE(heading.isHovering());
  EXPECT_FALSE(name_heading::quotingFallback(heading.headingFacts()));
}

}  // namespace
}  // namespace tavro::app
