// A vault page that changes under it: "Use this vault" on "Let tavro decide"
// when tavro then finds no vault, and a rename made outside the app. The
// page, its breadcrumb and the card all show what tavro answers now.
#include <QFile>
#include <gtest/gtest.h>

#include "app/configfile/qstring_print.hpp"
#include "app/support/fake_model_cli.hpp"
#include "app/support/shots.hpp"
#include "app/ui/vaults/vault_detail_support.hpp"
#include "ui/design/button.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/middle_elided_text.hpp"
#include "ui/design/notices.hpp"
#include "ui/vaults/page_header_parts.hpp"
#include "ui/vaults/vault_card.hpp"
#include "ui/vaults/vault_name_heading.hpp"
#include "ui/vaults/vault_overview.hpp"

namespace tavro::app {
namespace {

using test::PageWorld;
using test::kA;
using test::waitUntil;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// As tavro's doctor says it, with its remedy.
const QString kNoVault =
    u"no vault.yaml found at the current directory or any parent; run `tavro init` to create a vault, or pass "
    u"--vault <path to vault.yaml>"_s;
// How the app says it: once, with what a person does here.
const QString kNoVaultSaid = u"tavro has no vault chosen yet; create a vault, or choose the vault.yaml of one you already have"_s;

bool shows(QWidget* w) { return w->isVisibleTo(w->window()); }

TEST(PageRereads, UsingLetTavroDecideShowsWhatTavroNowResolves) {
  PageWorld world({{.path = "", .name = "demo", .goneReason = kNoVault}, {.path = kA, .name = "family"}}, kA);
  VaultDetail& page = world.open(u""_s);
  ASSERT_TRUE(shows(page.useButton()));
  auto* overview = qobject_cast<VaultOverview*>(page.tabView());
  ASSERT_TRUE(overview);
  EXPECT_EQ(overview->tile(0)->valueView()->text(), u"18"_s);

  // Meanwhile tavro has come to find no vault (a terminal cleared its
  // choice); choosing it asks again, and clears nothing itself.
  world.vanish(u""_s);
  page.useButton()->click();
  auto* fake = dynamic_cast<test::FakeModelCLI*>(&world.model().cli());
  ASSERT_TRUE(fake);
  VaultFacts& decide = *world.registry().byPath().value(QString());
  ASSERT_TRUE(waitUntil([&] { return decide.probe() && !decide.probe()->isFound() && !decide.probing(); }, 30s));
  EXPECT_FALSE(fake->methods().contains(u"use"_s));

  // Not "In use" over last answer's vault: unavailable, and why.
  EXPECT_FALSE(shows(page.useButton()));
  ASSERT_TRUE(shows(page.badge()));
  EXPECT_EQ(page.badge()->look().text, u"Unavailable"_s);
  ASSERT_TRUE(shows(page.missingBlock()));
  EXPECT_TRUE(page.missingBlock()->detailView()->text().startsWith(kNoVaultSaid))
      << page.missingBlock()->detailView()->text().toStdString();
  overview = qobject_cast<VaultOverview*>(page.tabView());
  ASSERT_TRUE(overview);
  EXPECT_EQ(overview->tile(0)->valueView()->text(), u"\u2014"_s);
  // No "vault: ok" of the vault it resolved to before.
  for (const DoctorCheck& check : decide.doctor() ? decide.doctor()->checks : QList<DoctorCheck>()) {
    if (check.name == u"vault"_s) {
      EXPECT_EQ(check.status, u"fail"_s);
    }
  }
  world.view().back();
  VaultCard* card = world.card(u""_s);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->look().stateText, kNoVaultSaid);
  world.view().open(u""_s);
  world.settleLayout();
  test::shoot(world.window(), "page-let-tavro-decide-no-vault");
}

TEST(PageRereads, ARenameMadeOutsideReachesHeadingBreadcrumbAndCard) {
  PageWorld world({{.path = "", .name = "demo"}, {.path = kA, .name = "family", .authored = true}});
  VaultDetail& page = world.open(kA);
  ASSERT_TRUE(waitUntil([&] { return page.editor()->draft().has_value(); }, 30s));
  const auto names = [&] {
    return QStringList{page.heading()->label()->accessibleName(), world.view().crumbTitle()->text(),
                       world.card(kA)->look().title};
  };
  EXPECT_EQ(names(), QStringList({u"family"_s, u"family"_s, u"family"_s}));

  QFile yaml(world.yamlOf(kA));
  ASSERT_TRUE(yaml.open(QIODevice::WriteOnly | QIODevice::Truncate));
  yaml.write("name: Household Papers\nversion: 1\n");
  yaml.close();
  // The page read again, as when it is shown again.
  page.hide();
  page.show();
  ASSERT_TRUE(waitUntil([&] { return names().count(u"Household Papers"_s) == 3; }, 30s)) << names().join(u" | ").toStdString();
  world.settleLayout();
  test::shoot(world.window(), "page-renamed-outside");
}

TEST(PageRereads, TheOpenPageNoticesARenameOnDiskWithoutBeingShownAgain) {
  PageWorld world({{.path = "", .name = "demo"}, {.path = kA, .name = "family", .authored = true}});
  VaultDetail& page = world.open(kA, 1366, 768);
  ASSERT_TRUE(waitUntil([&] { return page.editor()->draft().has_value(); }, 30s));
  const auto names = [&] {
    return QStringList{page.heading()->label()->accessibleName(), world.view().crumbTitle()->text(),
                       world.card(kA)->look().title};
  };
  EXPECT_EQ(names(), QStringList({u"family"_s, u"family"_s, u"family"_s}));

  QFile yaml(world.yamlOf(kA));
  ASSERT_TRUE(yaml.open(QIODevice::WriteOnly | QIODevice::Truncate));
  yaml.write("name: Household Papers\nversion: 1\n");
  yaml.close();
  ASSERT_TRUE(waitUntil([&] { return names().count(u"Household Papers"_s) == 3; }, 30s))
      << names().join(u" | ").toStdString();
}

TEST(PageRereads, ARenameOnDiskOfTheVaultInUseReachesTheWindowsName) {
  PageWorld world({{.path = "", .name = "demo"}, {.path = kA, .name = "family", .authored = true}}, kA);
  auto* fake = dynamic_cast<test::FakeModelCLI*>(&world.model().cli());
  ASSERT_TRUE(fake);
  const QString file = world.yamlOf(kA);
  // tavro's identity of the vault in use, for the window and its editor,
  // as the file reads now.
  QString onDisk = u"family"_s;
  const auto answerIdentities = [&] {
    for (qsizetype i; (i = fake->open(u"vaultIdentity"_s)) >= 0;) fake->answer(i, VaultIdentity{file, onDisk});
  };
  world.model().refreshVaultIdentity();
  VaultDetail& page = world.open(kA, 1366, 768);
  ASSERT_TRUE(waitUntil([&] {
    answerIdentities();
    return page.editor()->draft().has_value() && world.model().vaultName() == u"family"_s;
  }, 30s));
  const auto names = [&] {
    return QStringList{page.heading()->label()->accessibleName(), world.card(kA)->look().title,
                       world.model().vaultName().value_or(QString())};
  };

  QFile yaml(file);
  ASSERT_TRUE(yaml.open(QIODevice::WriteOnly | QIODevice::Truncate));
  yaml.write("name: Household Papers\nversion: 1\n");
  yaml.close();
  onDisk = u"Household Papers"_s;
  ASSERT_TRUE(waitUntil([&] {
    answerIdentities();
    return names().count(u"Household Papers"_s) == 3;
  }, 30s)) << names().join(u" | ").toStdString();
}

}  // namespace
}  // namespace tavro::app
