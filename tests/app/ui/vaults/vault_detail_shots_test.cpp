// A vault's page as a person sees it: the file pane beside and over the form,
// a missing vault, the entry that lets tavro decide, and the heading while
// renaming, light and dark, each with no text cut off and no part laid over
// another; pictures of each at $TAVRO_SHOTS.
#include <QLineEdit>
#include <gtest/gtest.h>

#include "app/support/sight.hpp"
#include "app/ui/vaults/vault_detail_support.hpp"
#include "ui/vaults/vault_name_heading.hpp"

namespace tavro::app {
namespace {

using test::FakeVault;
using test::PageWorld;
using test::waitUntil;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

const QString kFamily = u"/home/anna/vaults/family"_s;
const QString kMissingVault = u"/tmp/nowhere"_s;

QList<FakeVault> vaults() {
  return {{.path = "", .name = "demo"},
          {.path = kFamily, .name = "Family", .authored = true, .lint = {"warning", "info"}},
          {.path = kMissingVault,
           .missing = u"no vault.yaml found at /tmp/nowhere; run `tavro init` to create a vault, or pass "
                      u"--vault <path to vault.yaml>"_s}};
}

TavroPalette palette(bool dark) {
  return dark ? TavroPalette::dark(TavroAccent::indigo, TavroDensity::standard)
              : TavroPalette::light(TavroAccent::indigo, TavroDensity::standard);
}

QString named(const QString& name, bool dark) { return name + (dark ? u"-dark"_s : u"-light"_s); }

TEST(VaultPageShots, Pages) {
  struct Shot {
    QString name;
    QString path;
    int width;
    QString current;
  } shots[] = {
      {u"vault-page-split"_s, kFamily, 1280, u""_s},
      {u"vault-page-overlay"_s, kFamily, 900, u""_s},
      {u"vault-page-missing"_s, kMissingVault, 1100, u""_s},
      {u"vault-page-empty-path"_s, u""_s, 1100, u""_s},
  };
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name.toStdString());
    PageWorld world(vaults(), s.current);
    VaultDetail& page = world.open(s.path, s.width, 820, palette(false));
    if (vault_detail::editable(page.pageFacts())) {
      ASSERT_TRUE(waitUntil([&] { return page.editor()->draft() || page.editor()->loadError(); }, 30s));
      // One edit, so the pane marks a line and the save bar has something to say.
      if (page.editor()->draft()) page.editor()->setName(u"Family papers"_s);
    }
    for (bool dark : {false, true}) {
      SCOPED_TRACE(named(s.name, dark).toStdString());
      Theme::apply(world.window(), palette(dark));
      world.settleLayout();
      test::shoot(world.window(), named(s.name, dark));
      EXPECT_EQ(test::flaws(world.window()), QStringList());
    }
  }
}

TEST(VaultPageShots, HeadingEditing) {
  PageWorld world(vaults());
  VaultDetail& page = world.open(kFamily, 1100, 420, palette(false));
  ASSERT_TRUE(waitUntil([&] { return page.editor()->draft().has_value(); }, 30s));
  page.heading()->begin();
  page.heading()->field()->setText(u"Household"_s);
  for (bool dark : {false, true}) {
    SCOPED_TRACE(named(u"vault-heading-editing"_s, dark).toStdString());
    Theme::apply(world.window(), palette(dark));
    world.settleLayout();
    EXPECT_TRUE(page.heading()->isEditing());
    test::shoot(world.window(), named(u"vault-heading-editing"_s, dark));
    EXPECT_EQ(test::flaws(world.window()), QStringList());
  }
}

}  // namespace
}  // namespace tavro::app
