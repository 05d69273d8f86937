// The Vaults screen as a person sees it: the index wide and narrow, light and
// dark, compact and roomy, a vault still being asked, and an opened card,
// each with no text cut off and no card over another; pictures of each at
// $TAVRO_SHOTS.
#include <QTest>
#include <gtest/gtest.h>

#include "app/support/sight.hpp"
#include "app/ui/vaults/vaults_view_support.hpp"

namespace tavro::app {
namespace {

using test::FakeVault;
using test::VaultsWorld;
using test::waitUntil;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

const QString kDemo = u"/home/anna/vaults/demo"_s;
const QString kHousehold = u"/home/anna/Documents/Household papers/vault.yaml"_s;
const QString kNowhere = u"/tmp/nowhere"_s;

QList<FakeVault> shownVaults() {
  return {{.path = "", .name = "demo", .lint = {"warning", "info"}},
          {.path = kDemo, .name = "demo", .lint = {"warning", "warning", "info"}},
          {.path = kHousehold,
           .name = "Household",
           .authored = true,
           .documents = 12345,
           .lint = {"error", "warning"},
           .doctypes = 17,
           .counts = {{"ok", 7}, {"warn", 0}, {"fail", 2}}},
          {.path = kNowhere,
           .missing = u"no vault.yaml found at /tmp/nowhere; run `tavro init` to create a vault, or pass "
                      u"--vault <path to vault.yaml>"_s}};
}

// Every card settled, then the screen in each look and size a person may
// give it.
TEST(VaultsShots, Index) {
  const auto light = [](TavroDensity d) { return TavroPalette::light(TavroAccent::indigo, d); };
  const TavroPalette dark = TavroPalette::dark(TavroAccent::indigo, TavroDensity::standard);
  const struct {
    QString name;
    QSize size;
    TavroPalette palette;
  } looks[] = {
      {u"vaults-index-light"_s, {1100, 800}, light(TavroDensity::standard)},
      {u"vaults-index-dark"_s, {1100, 800}, dark},
      {u"vaults-index-compact"_s, {1100, 800}, light(TavroDensity::compact)},
      {u"vaults-index-roomy"_s, {1100, 800}, light(TavroDensity::roomy)},
      {u"vaults-index-narrow-light"_s, {400, 1420}, light(TavroDensity::standard)},
      {u"vaults-index-narrow-dark"_s, {400, 1420}, dark},
  };
  VaultsWorld world(shownVaults(), kDemo);
  world.view(looks[0].size.width(), looks[0].size.height(), looks[0].palette);
  world.window()->show();
  ASSERT_TRUE(waitUntil([&] { return world.settled(); }, 60s));
  for (const auto& look : looks) {
    SCOPED_TRACE(look.name.toStdString());
    Theme::apply(world.window(), look.palette);
    world.window()->resize(look.size);
    QCoreApplication::processEvents();
    test::shoot(world.window(), look.name);
    EXPECT_EQ(test::flaws(world.window()), QStringList());
  }
}

TEST(VaultsShots, AskingAndOpened) {
  QList<FakeVault> vaults = shownVaults();
  vaults[2].waits = u"lint"_s;
  VaultsWorld world(vaults, kDemo);
  VaultsView& view = world.view(1100, 500);
  world.window()->show();
  // Every vault answered but the household, which is asked for its lint.
  ASSERT_TRUE(waitUntil(
      [&] {
        int settled = 0;
        for (const VaultFacts* f : world.registry().cards()) settled += f->settled();
        const VaultFacts* household = world.registry().byPath().value(kHousehold);
        return settled == 3 && household && household->documents();
      },
      60s));
  EXPECT_EQ(world.card(kHousehold)->look().stateText, u"asking tavro\u2026"_s);
  test::shoot(world.window(), u"vaults-asking"_s);
  EXPECT_EQ(test::flaws(world.window()), QStringList());

  view.open(kHousehold);
  QCoreApplication::processEvents();
  test::shoot(world.window(), u"vaults-opened"_s);
  EXPECT_EQ(test::flaws(world.window()), QStringList());
  world.release();
  EXPECT_TRUE(waitUntil([&] { return world.settled(); }, 60s));
}

}  // namespace
}  // namespace tavro::app
