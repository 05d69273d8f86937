// The Vaults screen over a fake tavro: what showing, Refresh, a change of the
// window's vault and opening a card ask and show.
#include <QSignalSpy>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include "app/configfile/qstring_print.hpp"
#include "app/support/follow_support.hpp"
#include "app/ui/vaults/vaults_view_support.hpp"
#include "ui/design/button.hpp"
#include "ui/design/middle_elided_text.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app {
namespace {

using test::FakeVault;
using test::VaultsWorld;
using test::waitUntil;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

QList<FakeVault> threeVaults() {
  return {{.path = "", .name = "chosen"},
          {.path = "/v/family", .name = "Family", .authored = true},
          {.path = "/v/demo", .name = "demo"}};
}

bool anyProbing(VaultsRegistry& registry) {
  for (const VaultFacts* f : registry.cards()) {
    if (f->probing()) return true;
  }
  return false;
}

TEST(VaultsView, EachShowingCountsEveryCardAfreshAndRefreshAsksEverything) {
  VaultsWorld world(threeVaults());
  VaultsView& view = world.view();
  EXPECT_TRUE(view.cards().isEmpty());
  EXPECT_TRUE(world.tavro().runs().isEmpty());

  world.window()->show();
  ASSERT_EQ(view.cards().size(), 3);
  // Before any answer, each card says it was not asked or is being asked.
  for (VaultCard* card : view.cards()) {
    EXPECT_TRUE(card->look().stateText == "asking tavro\u2026" || card->look().stateText == "not asked yet")
        << card->look().stateText.toStdString();
  }
  ASSERT_TRUE(waitUntil([&] { return world.settled(); }, 60s));
  const qsizetype firstVisit = world.tavro().runs().size();
  // Four questions each: the doctor's report also names the vault.
  EXPECT_EQ(firstVisit, 3 * 4);
  EXPECT_EQ(world.card("/v/demo")->look().stateText, "ready");
  EXPECT_EQ(world.card("/v/demo")->statColumns()[0]->look().value, "18");

  // Hidden and shown again once all are settled: every card is counted
  // afresh (a document deleted by hand leaves no trace to follow), its
  // answers and state on show meanwhile.
  world.window()->hide();
  world.window()->show();
  EXPECT_TRUE(anyProbing(world.registry()));
  EXPECT_EQ(world.card("/v/demo")->look().stateText, "ready");
  EXPECT_EQ(world.card("/v/demo")->statColumns()[0]->look().value, "18");
  ASSERT_TRUE(waitUntil([&] { return !anyProbing(world.registry()) && world.settled(); }, 60s));
  EXPECT_EQ(world.tavro().runs().size(), 2 * firstVisit);

  // Refresh asks every card again.
  QTest::mouseClick(view.refreshButton(), Qt::LeftButton);
  EXPECT_TRUE(anyProbing(world.registry()));
  ASSERT_TRUE(waitUntil([&] { return world.settled(); }, 60s));
  EXPECT_EQ(world.tavro().runs().size(), 3 * firstVisit);
}

TEST(VaultsView, TheCardsFollowFilingsMadeElsewhereAsThePageDoes) {
  test::ScopedSettleDelay settle;
  // The vault in use is followed by the app model; the other by the registry.
  VaultsWorld world({{.path = "", .name = "demo"},
                     {.path = "/v/a", .name = "A", .rooted = true},
                     {.path = "/v/b", .name = "B", .rooted = true}},
                    "/v/a");
  world.view();
  world.window()->show();
  ASSERT_TRUE(waitUntil([&] { return world.settled(); }, 60s));
  const QString manifests = world.rootOf("/v/b") + "/manifests";
  for (const QString& name : {u"1.csv"_s, u"2.csv"_s}) {
    ASSERT_TRUE(QDir().mkpath(manifests));
    QFile manifest(manifests + u'/' + name);
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.close();
    const QString expected = name == u"1.csv"_s ? "19" : "20";
    EXPECT_TRUE(waitUntil([&] { return world.card("/v/b")->statColumns()[0]->look().value == expected; }, 10s))
        << world.card("/v/b")->statColumns()[0]->look().value.toStdString();
  }
  EXPECT_EQ(world.card("/v/a")->statColumns()[0]->look().value, "18");
}

TEST(VaultsView, HeaderCountsTheRememberedVaults) {
  const QStringList expected{"0 vaults on this computer", "1 vault on this computer", "2 vaults on this computer"};
  for (int n = 0; n < 3; ++n) {
    QList<FakeVault> vaults{{.path = ""}};
    for (int i = 0; i < n; ++i) vaults.append({.path = QStringLiteral("/v/%1").arg(i)});
    VaultsWorld world(vaults);
    VaultsView& view = world.view();
    world.registry().sync();
    EXPECT_EQ(view.countView()->text(), expected[n]);
    // The "Let tavro decide" card first, the add card last.
    ASSERT_EQ(view.cards().size(), n + 1);
    EXPECT_EQ(view.cards().first()->look().title, "Let tavro decide");
  }
}

TEST(VaultsView, TheVaultChosenAtFirstLaunchIsCountedAndListed) {
  VaultsWorld world({{.path = ""}, {.path = "/v/first", .name = "First"}}, "/v/first");
  // Chosen in the first-launch window: in use, and never remembered.
  RecentVaults::save(world.prefs(), {});
  VaultsView& view = world.view(1366, 768);
  world.window()->show();
  ASSERT_TRUE(waitUntil([&] { return world.settled(); }, 60s));
  // It, and the other vault tavro finds by itself.
  EXPECT_EQ(view.countView()->text(), "2 vaults on this computer");
  ASSERT_NE(world.card("/v/first"), nullptr);
  EXPECT_TRUE(world.card("/v/first")->isActive());
  EXPECT_EQ(world.card("/v/first")->look().title, "First");
}

TEST(VaultsView, AChangeOfTheWindowsVaultRelistsWithoutAskingAndMovesTheOutline) {
  VaultsWorld world(threeVaults(), "/v/family");
  VaultsView& view = world.view();
  world.window()->show();
  ASSERT_TRUE(waitUntil([&] { return world.settled(); }, 60s));
  EXPECT_TRUE(world.card("/v/family")->isActive());
  EXPECT_FALSE(world.card("/v/demo")->isActive());
  const qsizetype runs = world.tavro().runs().size();

  QSignalSpy relisted(&world.registry(), &VaultsRegistry::cardsChanged);
  VaultCard* demo = world.card("/v/demo");
  world.model().setVaultPath("/v/demo");
  EXPECT_EQ(relisted.size(), 1);
  EXPECT_EQ(world.card("/v/demo"), demo);  // the same card, kept
  EXPECT_TRUE(demo->isActive());
  EXPECT_FALSE(world.card("/v/family")->isActive());
  EXPECT_EQ(demo->look().stateText, "in use \u2014 this window is showing it");

  // The outline is painted in the accent on the new card only.
  const TavroPalette palette = test::lightPalette();
  const QImage active = demo->grab().toImage();
  const QImage other = world.card("/v/family")->grab().toImage();
  EXPECT_TRUE(test::near(active.pixelColor(active.width() / 2, 0), palette.accent, 12))
      << test::hex(active.pixelColor(active.width() / 2, 0));
  EXPECT_FALSE(test::near(other.pixelColor(other.width() / 2, 0), palette.accent, 12));
  QTest::qWait(200);
  EXPECT_EQ(world.tavro().runs().size(), runs);
  (void)view;
}

TEST(VaultsView, TheGearOpensTheVaultsPageAndTheLinkReturns) {
  const QString longName = QStringLiteral("Household papers of the family ").repeated(6) + "end";
  VaultsWorld world({{.path = ""}, {.path = "/v/long", .name = longName}});
  VaultsView& view = world.view(700, 600);
  world.window()->show();
  ASSERT_TRUE(waitUntil([&] { return world.settled(); }, 60s));
  QSignalSpy openedChanged(&view, &VaultsView::openedChanged);

  VaultCard* card = world.card("/v/long");
  EXPECT_FALSE(view.crumbLink()->isVisible());
  EXPECT_TRUE(view.crumbText()->isVisible());
  QTest::mouseClick(card, Qt::LeftButton, {}, card->gearRect().center());
  EXPECT_EQ(view.opened(), "/v/long");
  EXPECT_EQ(openedChanged.size(), 1);
  EXPECT_TRUE(view.showFile());
  EXPECT_TRUE(view.crumbLink()->isVisible());
  EXPECT_FALSE(view.crumbText()->isVisible());
  EXPECT_FALSE(view.index()->isVisible());
  ASSERT_TRUE(view.page());
  EXPECT_TRUE(view.page()->isVisible());
  EXPECT_EQ(view.openedLabel(), longName);
  // Too long for the bar: shortened in the middle, once laid out.
  QCoreApplication::processEvents();
  const QString shown = view.crumbTitle()->shownText();
  EXPECT_TRUE(shown.startsWith("Household papers")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("family end")) << shown.toStdString();
  EXPECT_TRUE(shown.contains(u'\u2026'));

  view.setShowFile(false);
  QTest::mouseClick(view.crumbLink(), Qt::LeftButton, {}, view.crumbLink()->labelRect().center());
  EXPECT_EQ(view.opened(), std::nullopt);
  EXPECT_TRUE(view.index()->isVisible());
  EXPECT_TRUE(view.crumbText()->isVisible());
  EXPECT_FALSE(view.showFile());  // kept while on the index

  // Opened again anywhere on the card: the file pane is back.
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 20));
  EXPECT_EQ(view.opened(), "/v/long");
  EXPECT_TRUE(view.showFile());
}

TEST(VaultsView, APageWhosePathLeftTheListGivesWayToTheIndex) {
  VaultsWorld world({{.path = ""}, {.path = "/v/a", .name = "A"}, {.path = "/v/b", .name = "B"}});
  VaultsView& view = world.view();
  world.registry().sync();
  view.open("/v/a");
  EXPECT_EQ(view.crumbTitle()->text(), "not asked yet");
  RecentVaults::forget(world.prefs(), "/v/a");
  world.registry().sync();
  EXPECT_EQ(view.opened(), "/v/a");
  EXPECT_EQ(view.page(), nullptr);
  EXPECT_EQ(view.crumbTitle()->text(), "");
  EXPECT_EQ(view.cards().size(), 2);
}

TEST(VaultsView, ImportAndCreateWaitForTheirSheets) {
  VaultsWorld world({{.path = ""}});
  VaultsView& view = world.view();
  world.registry().sync();
  for (TavroButton* b : {view.importButton(), view.createButton(), view.addCard()->importButton(),
                         view.addCard()->createButton()}) {
    EXPECT_FALSE(b->isEnabled());
  }

  // An import remembers its choice; the screen lists and asks it at once.
  view.setImporter([&](QWidget*, std::function<void(const QString&)> imported) {
    RecentVaults::remember(world.prefs(), "/v/new");
    imported("/v/new");
  });
  EXPECT_TRUE(view.addCard()->importButton()->isEnabled());
  QTest::mouseClick(view.addCard()->importButton(), Qt::LeftButton);
  ASSERT_EQ(view.cards().size(), 2);
  EXPECT_EQ(view.cards()[1]->facts()->path(), "/v/new");
  EXPECT_TRUE(view.cards()[1]->facts()->probing());
  ASSERT_TRUE(waitUntil([&] { return world.settled(); }, 60s));
  EXPECT_EQ(view.cards()[1]->look().title, "Unavailable");

  std::function<void()> done;
  view.setCreator([&](QWidget*, std::function<void()> d) { done = std::move(d); });
  QSignalSpy creating(&view, &VaultsView::creatingChanged);
  QTest::mouseClick(view.createButton(), Qt::LeftButton);
  EXPECT_TRUE(view.creating());
  QTest::mouseClick(view.addCard()->createButton(), Qt::LeftButton);  // one sheet at a time
  ASSERT_TRUE(done);
  done();
  EXPECT_FALSE(view.creating());
  EXPECT_EQ(creating.size(), 2);
}

}  // namespace
}  // namespace tavro::app
