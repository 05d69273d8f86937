// The Vaults flow over the tavro built in this tree, in a private home: a
// vault created through the sheet, opened, renamed in place, saved from the
// page's bar, and its card named by the file at once.
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

#include "app/configfile/qstring_print.hpp"
#include "app/support/core_support.hpp"
#include "app/support/fake_platform_services.hpp"
#include "app/ui/design/design_support.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"
#include "ui/classify/classification_save_bar.hpp"
#include "ui/design/button.hpp"
#include "ui/design/field.hpp"
#include "ui/editor/doctype_sheet.hpp"
#include "ui/vaults/create_vault_sheet.hpp"
#include "ui/vaults/editing.hpp"
#include "ui/vaults/vault_adding.hpp"
#include "ui/vaults/vault_card.hpp"
#include "ui/vaults/vault_detail.hpp"
#include "ui/vaults/vault_file_pane.hpp"
#include "ui/vaults/vault_name_heading.hpp"
#include "ui/vaults/vaults_view.hpp"

namespace tavro::app::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Kind = ConfigEditorState::Status::Kind;

// Matches on the exact path, skipping a card that has no facts. A null result means no card has
// this path, so the wait after creation tests the pointer before anything reads the card's look.
VaultCard* cardOf(VaultsView& view, const QString& path) {
  for (VaultCard* card : view.cards()) {
    if (card->facts() && card->facts()->path() == path) return card;
  }
  return nullptr;
}

// Both tests are needed, because facts that have settled once may be probing again. An empty
// registry counts as settled, which is why the wait for the new vault also asks for its card.
bool settled(VaultsView& view) {
  for (const VaultFacts* f : view.registry().cards()) {
    if (!f->settled() || f->probing()) return false;
  }
  return true;
}

TEST(VaultsFlowE2E, CreateOpenRenameSaveAndTheCardTakesTheName) {
  PrivateHome home;
  ScopedEnv bin("TAVRO_BIN", QByteArray(TAVRO_BINARY));
  ScopedEnv noVault("TAVRO_VAULT", std::nullopt);
  FakePlatformServices services;
  Preferences prefs(home.path() + u"/app.conf"_s);
  {
    // The inner scope ends the model and the window while the preferences, the services and the
    // home are still alive, and before the deferred deletes are flushed below.
    AppModel model(prefs);
    QWidget window;
    Theme::apply(&window, lightPalette());
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* view = new VaultsView(model);
    column->addWidget(view);
    enableVaultAdding(*view, services);
    enableVaultPages(*view, services);
    window.resize(1280, 860);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return settled(*view); }, 120s));

    // Created through the sheet, the folder from the chooser.
    const QString root = home.path() + u"/Family"_s;
    view->createButton()->click();
    auto* sheet = window.findChild<CreateVaultSheet*>();
    ASSERT_NE(sheet, nullptr);
    // The chooser's answer is queued before the click that asks for a folder.
    services.fakeDialogs.folders.append(root);
    sheet->folderButton()->click();
    sheet->nameField()->setText(u"Family"_s);
    sheet->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->report() != nullptr; }, 120s));
    sheet->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !view->registry().rememberedPaths().isEmpty(); }, 60s));
    // The path is taken from what the registry remembered, not rebuilt from `root`, so the test
    // assumes nothing about how the two relate.
    const QString path = view->registry().rememberedPaths().first();
    ASSERT_TRUE(waitUntil([&] { return cardOf(*view, path) && settled(*view); }, 120s));
    EXPECT_EQ(cardOf(*view, path)->look().title, u"Family"_s);

    // Opened by a click on its card, then renamed in place.
    cardOf(*view, path)->click();
    auto* page = qobject_cast<VaultDetail*>(view->page());
    ASSERT_NE(page, nullptr);
    ConfigEditorState* editor = page->editor();
    // Waiting for either a draft or an error lets a failed load stop the test at the next
    // assertion instead of using up the whole timeout.
    ASSERT_TRUE(waitUntil([&] { return editor->draft() || editor->loadError(); }, 120s));
    ASSERT_TRUE(editor->draft());
    const QString file = page->pageFacts().probe->identity.configPath;
    QTest::mouseDClick(page->heading()->label(), Qt::LeftButton);
    ASSERT_TRUE(page->heading()->isEditing());
    // Selecting everything first makes the typed text replace "Family" rather than join it. Return
    // then puts the name into the draft, and the file is saved only further down.
    page->heading()->field()->selectAll();
    QTest::keyClicks(page->heading()->field(), u"Household"_s);
    QTest::keyClick(page->heading()->field(), Qt::Key_Return);
    EXPECT_EQ(editor->draft()->scalar(u"name"), u"Household"_s);

    // 1280 wide: the pane beside the form, marking the name's line.
    QTest::qWait(250);
    EXPECT_TRUE(page->paneBeside());
    const FileListing* listing = page->filePane()->listing();
    // The search compares whole lines, so an indented or quoted name would give -1, and the
    // assertion then prints the listing.
    const qsizetype line = listing->lines().indexOf(u"name: Household"_s);
    ASSERT_GE(line, 0) << listing->lines().join(u"\n"_s).toStdString();
    EXPECT_EQ(listing->marked(), QList<qsizetype>{line});
    EXPECT_EQ(page->filePane()->badge()->look().text, u"1 line changed"_s);

    // Saved from the bar beneath the tabs.
    page->saveBar()->saveButton()->click();
    // This waits for the end of the save whatever its outcome. The assertion after it tells a
    // saved file from a refused one and prints the status text.
    ASSERT_TRUE(waitUntil([&] { return editor->status().kind != Kind::checking && !editor->isWorking(); }, 120s));
    ASSERT_EQ(editor->status().kind, Kind::saved) << editor->status().text.toStdString();
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    // The name must fill a whole unindented line, either after a line break or at the very start
    // of the file.
    EXPECT_TRUE(text.contains(u"\nname: Household\n"_s) || text.startsWith(u"name: Household\n"_s))
        << text.toStdString();

    // Back, nothing refreshed by hand: the card reads the file's name.
    page->backButton()->click();
    ASSERT_TRUE(waitUntil([&] { return settled(*view) && cardOf(*view, path)->look().title == u"Household"_s; },
                          120s));
    EXPECT_EQ(cardOf(*view, path)->look().pill.text, u"named in vault.yaml"_s);
    // The view goes first, so no widget is left on the model while its remaining runs are
    // cancelled and given up to a minute to end.
    delete view;
    model.cancelAll();
    waitUntil([&] { return model.runsInFlight() == 0; }, 60s);
  }
  // Deferred deletes are sent explicitly because processEvents alone need not deliver them outside
  // a running event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace tavro::app::test
