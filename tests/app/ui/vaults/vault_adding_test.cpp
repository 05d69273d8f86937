// The Vaults screen's import and create actions over scripted choosers: an
// imported path is remembered and asked about at once, a new vault's card
// appears once its run is over.
#include "ui/vaults/vault_adding.hpp"

#include <QTest>
#include <gtest/gtest.h>

#include "app/support/fake_platform_services.hpp"
#include "app/ui/vaults/vaults_view_support.hpp"
#include "ui/design/button.hpp"
#include "ui/vaults/create_vault_sheet.hpp"

namespace tavro::app {
namespace {

using test::FakeModelCLI;
using test::FakeVault;
using test::VaultsWorld;
using test::waitUntil;
using namespace std::chrono_literals;

// Paths in the order the view holds its cards. A card without facts gives "?" because the empty
// string is already a real path here, that of the first card, so a missing vault can't pass for
// it.
QStringList cardPaths(const VaultsView& view) {
  QStringList out;
  for (const VaultCard* card : view.cards()) out.append(card->facts() ? card->facts()->path() : "?");
  return out;
}

TEST(VaultAdding, AnImportedPathIsRememberedAndAskedAboutAtOnce) {
  VaultsWorld world({{.path = "", .name = "chosen"}, {.path = "/v/family", .name = "Family"}});
  test::FakePlatformServices services;
  VaultsView& view = world.view();
  enableVaultAdding(view, services);
  world.window()->show();
  ASSERT_TRUE(waitUntil([&] { return world.settled(); }, 60s));
  EXPECT_TRUE(view.importButton()->isEnabled());
  EXPECT_TRUE(view.addCard()->importButton()->isEnabled());

  // Cancelled: the list stays byte for byte.
  const QByteArray before = world.prefs().text("recentVaults")->toUtf8();
  // Nothing has been queued in the fake dialogs yet, so this click counts as a cancelled choice.
  // The count of one request below shows the chooser was really reached, and that the list did not
  // stay the same merely because the button did nothing.
  view.importButton()->click();
  EXPECT_EQ(world.prefs().text("recentVaults")->toUtf8(), before);
  ASSERT_EQ(services.fakeDialogs.asked.size(), 1);
  EXPECT_EQ(services.fakeDialogs.asked[0].parent, world.window());

  services.fakeDialogs.filesOrFolders.append("/tmp/nov");
  view.addCard()->importButton()->click();
  // The newest import goes to the front of the remembered list. The cards follow that order after
  // the empty path, and both are checked before any waiting, so the click itself must update them.
  EXPECT_EQ(RecentVaults::load(world.prefs()), (QStringList{"/tmp/nov", "/v/family"}));
  EXPECT_EQ(cardPaths(view), (QStringList{"", "/tmp/nov", "/v/family"}));
  ASSERT_TRUE(waitUntil([&] { return world.settled(); }, 60s));
  // The world was given no vault at /tmp/nov, so its card settles as unavailable yet stays listed.
  EXPECT_EQ(world.card("/tmp/nov")->look().title, "Unavailable");
}

TEST(VaultAdding, CreateOpensTheSheetAndTheNewCardAppearsReady) {
  VaultsWorld world({{.path = "", .name = "chosen"}, {.path = "/v/new", .name = "New"}});
  // Not remembered yet: only the run will remember it.
  RecentVaults::save(world.prefs(), {});
  test::FakePlatformServices services;
  VaultsView& view = world.view();
  enableVaultAdding(view, services);
  world.window()->show();
  ASSERT_TRUE(waitUntil([&] { return world.settled(); }, 60s));
  EXPECT_EQ(cardPaths(view), QStringList{""});

  view.createButton()->click();
  EXPECT_TRUE(view.creating());
  auto* sheet = world.window()->findChild<CreateVaultSheet*>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isVisible());
  // Cancel ends the presentation; the add card opens a fresh one.
  sheet->cancelButton()->click();
  EXPECT_FALSE(view.creating());
  // The cancelled sheet may outlive the click that ended it. Without this wait the next findChild
  // could return the old sheet instead of the fresh one.
  ASSERT_TRUE(waitUntil([&] { return world.window()->findChild<CreateVaultSheet*>() == nullptr; }));

  view.addCard()->createButton()->click();
  sheet = world.window()->findChild<CreateVaultSheet*>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->creator().root().isEmpty());
  // The folder has to be queued before the click, since the fake chooser answers from this list.
  services.fakeDialogs.folders.append("/v/new");
  sheet->folderButton()->click();
  sheet->confirmButton()->click();
  auto& fake = static_cast<FakeModelCLI&>(world.model().cli());
  // An index of the pending call, negative when there is none; the run stays unfinished until it
  // is answered below.
  const qsizetype init = fake.open("initVault");
  ASSERT_GE(init, 0);
  InitPayload created;
  created.vault = "/v/new/vault.yaml";
  created.name = "new";
  fake.answer(init, FakeModelCLI::envelope(created));
  ASSERT_TRUE(waitUntil([&] { return sheet->report() != nullptr; }, 10s));
  // The payload names the file, /v/new/vault.yaml, while the card goes by its folder, /v/new.
  EXPECT_EQ(cardPaths(view), (QStringList{"", "/v/new"}));
  ASSERT_TRUE(waitUntil([&] { return world.settled(); }, 60s));
  // A vault created here becomes the one in use.
  EXPECT_EQ(world.card("/v/new")->look().stateText, "in use \u2014 this window is showing it");
  sheet->doneButton()->click();
  EXPECT_FALSE(view.creating());
}

}  // namespace
}  // namespace tavro::app
