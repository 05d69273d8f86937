// Resolving a confidential document of a demo vault for send, as a person
// does it: File ▸ "Resolve a Document for Send…", the confirmation sheet,
// "Resolve for send", then the result sheet with the document's path; with
// the tree's tavro and the whole app.
#include <QDirIterator>
#include <QTest>
#include <gtest/gtest.h>

#include "app/support/demo_vault.hpp"
#include "app/support/fake_dialogs.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"
#include "ui/design/button.hpp"
#include "ui/design/labels.hpp"
#include "ui/review/confidential_confirmation_view.hpp"
#include "ui/shell/app_menus.hpp"
#include "ui/shell/main_window.hpp"
#include "ui/shell/presenters.hpp"
#include "ui/shell/tavro_app.hpp"

namespace tavro::app {
namespace {

using namespace std::chrono_literals;
using ResolveOnDemoVault = test::DemoVaultTest;

TEST_F(ResolveOnDemoVault, AConfidentialDocumentIsConfirmedThenResolved) {
  // The demo's tax return is tagged confidential (and its folder name holds a space).
  QString taxReturn;
  for (QDirIterator it(root(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    if (path.contains("/Tax-Return_") && path.endsWith(".pdf")) taxReturn = path;
  }
  ASSERT_FALSE(taxReturn.isEmpty());
  ASSERT_TRUE(Preferences().setText("vaultPath", root()));
  test::ScopedEnv bin("TAVRO_BIN", TAVRO_BINARY);

  auto dialogs = std::make_unique<test::FakeDialogs>();
  test::FakeDialogs& asked = *dialogs;
  TavroApp app(std::move(dialogs));
  app.showMainWindow();
  AppModel& model = app.model();
  const auto idle = [&] {
    return test::waitUntil(
        [&] { return model.startsRunning() == 0 && !model.isBusy() && model.runsInFlight() == 0; }, 120s);
  };
  ASSERT_TRUE(idle());
  ASSERT_FALSE(model.startupProblem()) << model.startupProblem()->toStdString();

  asked.document = taxReturn;
  app.menus()->resolveAction()->trigger();
  // The chooser opens in the vault's root, where the documents are.
  EXPECT_EQ(asked.documentStartedIn, root());
  SheetPresenter& sheets = *app.mainWindow().sheets();
  ASSERT_TRUE(test::waitUntil([&] { return sheets.confirmation() != nullptr || model.alert(); }, 120s));
  ASSERT_FALSE(model.alert()) << model.alert()->message.toStdString();
  auto* confirmation = qobject_cast<ConfidentialConfirmationView*>(sheets.confirmation());
  ASSERT_NE(confirmation, nullptr);
  EXPECT_TRUE(confirmation->isVisible());
  EXPECT_TRUE(confirmation->tagChips().size() >= 1);
  EXPECT_EQ(confirmation->commandView()->text(),
            TavroCLI::displayCommand({"--vault", root(), "resolve", "--for-send", "--confirm", "--json", "--",
                                      taxReturn},
                                     0));

  confirmation->confirmButton()->click();
  ASSERT_TRUE(test::waitUntil([&] { return sheets.result() != nullptr || model.alert(); }, 120s));
  ASSERT_FALSE(model.alert()) << model.alert()->message.toStdString();
  auto* result = qobject_cast<ResolvedForSendView*>(sheets.result());
  ASSERT_NE(result, nullptr);
  ASSERT_NE(result->pathView(), nullptr);
  EXPECT_EQ(result->pathView()->textView()->text(), taxReturn);
  ASSERT_NE(result->auditView(), nullptr);
  result->doneButton()->click();
  EXPECT_FALSE(model.resolvedForSend());
  ASSERT_TRUE(idle());
  app.shutDown();
}

}  // namespace
}  // namespace tavro::app
