// The create-vault sheet: the form before anything runs, the report of each
// outcome, a run that outlives its sheet, and vault import; with screenshots
// of the form and the reports, light and dark.
#include "ui/vaults/create_vault_sheet.hpp"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "app/support/fake_model_cli.hpp"
#include "app/support/fake_platform_services.hpp"
#include "app/support/shots.hpp"
#include "app/ui/design/design_support.hpp"
#include "app/vaults/scripted_vaults.hpp"
#include "core/preferences/preferences.hpp"
#include "core/preferences/recent_vaults.hpp"
#include "core/shell/app_model.hpp"
#include "core/vaults/vaults_registry.hpp"
#include "ui/design/button.hpp"
#include "ui/design/field.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/settings_blocks.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/platform/dialogs.hpp"
#include "ui/vaults/vault_import.hpp"

namespace tavro::app {
namespace {

using namespace std::chrono_literals;
using test::FakeModelCLI;
using test::waitUntil;

// Every text shown under `root`, in widget order.
QStringList shownTexts(const QWidget* root) {
  QStringList out;
  // The search goes through all levels below the root. isVisibleTo() asks whether a text would
  // show if the root did, so the root itself may be hidden, while a text inside a hidden block is
  // left out.
  for (const WrapText* text : root->findChildren<WrapText*>()) {
    if (text->isVisibleTo(root) && !text->text().isEmpty()) out.append(text->text());
  }
  return out;
}

// What a successful init answers. The demo form differs only in its flag and its 12 documents;
// tests that need an init that met an existing vault set `existing` themselves.
InitPayload newVault(bool demo = false) {
  InitPayload created;
  created.vault = "/home/ada/Taxes/vault.yaml";
  created.name = "Taxes";
  created.created = QStringList{"Company", "Financial", "Identity", "Insurance", "Legal",
                                "Medical", "Personal", "Property", "Travel", "Utilities",
                                "Vehicles"};
  created.demo = demo;
  created.documents = demo ? 12 : 0;
  return created;
}

// Runs the real sheet over a model whose command line, vault probes and dialogs are scripted. The
// sheet deletes itself on closing, so it is held by a QPointer that turns null, and the count of
// its done callback is kept here, where it can still be read afterwards.
class CreateSheetTest : public testing::Test {
 protected:
  CreateSheetTest() {
    auto cli = std::make_unique<FakeModelCLI>();
    // The model takes the fake over, so this pointer is good only as long as model_ lives.
    fake_ = cli.get();
    model_ = std::make_unique<AppModel>(prefs_, std::move(cli), vaults_.factory());
  }
  ~CreateSheetTest() override {
    // The sheet goes before the window it stands on and the model it works with; deleting a null
    // pointer is harmless when it has already closed. Deferred deletions are then run while the
    // preferences and the scripted vaults still exist.
    delete sheet_.data();
    window_.reset();
    model_.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // A sheet over a themed window, shown as the Vaults screen opens it.
  CreateVaultSheet& open(bool dark = false) {
    // Tests that loop call this once per round, so the last sheet and window go and the count
    // starts again at 0. A reference from an earlier call must not be used after this.
    delete sheet_.data();
    window_ = test::page(dark, 760, [](QVBoxLayout*) {});
    dones_ = 0;
    sheet_ = new CreateVaultSheet(*model_, services_, [this] { ++dones_; }, window_.get());
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->present();
    return *sheet_;
  }
  // Confirms and answers init with `payload` (or fails it with `error`).
  void runWith(const std::optional<InitPayload>& payload, QStringList warnings = {},
               std::optional<TavroCLIError> error = {}) {
    sheet_->confirmButton()->click();
    // The call is open as soon as the click returns, so it is looked up without waiting.
    const qsizetype i = fake_->open("initVault");
    ASSERT_GE(i, 0);
    // An error wins over a payload. Without an error the payload must be set, because it is
    // dereferenced unchecked below.
    if (error) {
      fake_->fail(i, *error);
    } else {
      fake_->answer(i, FakeModelCLI::envelope(*payload, std::move(warnings)));
    }
    // The report appears only after the answer has been worked through, so callers can read it at
    // once when this returns.
    ASSERT_TRUE(waitUntil([&] { return sheet_->report() != nullptr; }, 10s));
  }
  void chooseFolder(const QString& path) {
    // Queued before the click, because the sheet asks for the folder during it. A click with
    // nothing queued counts as a cancelled chooser.
    services_.fakeDialogs.folders.append(path);
    sheet_->folderButton()->click();
  }

  // The order of these members matters: the preferences and scripted vaults are made before the
  // model that is built from them, and the services before any sheet that uses them.
  QTemporaryDir dir_;
  Preferences prefs_{dir_.filePath("app.conf")};
  test::ScriptedVaults vaults_;
  FakeModelCLI* fake_ = nullptr;
  std::unique_ptr<AppModel> model_;
  test::FakePlatformServices services_;
  std::unique_ptr<QWidget> window_;
  QPointer<CreateVaultSheet> sheet_;
  int dones_ = 0;
};

TEST_F(CreateSheetTest, WithoutAFolderOnlyTheTitleTheFolderButtonTheHintAndTwoButtonsShow) {
  CreateVaultSheet& sheet = open();
  EXPECT_EQ(sheet.width(), 580);
  EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
  // The whole list is compared, in order, so one further text in the empty form fails this as
  // well.
  EXPECT_EQ(shownTexts(sheet.form()),
            (QStringList{"Create a vault",
                         "tavro init makes a vault.yaml and eleven category folders in a folder you "
                         "choose. Nothing runs until you confirm it here.",
                         "Pick the folder the vault will live in. Nothing runs until you confirm."}));
  EXPECT_EQ(sheet.folderButton()->text(), "Choose a folder\u2026");
  // It opens on its first question, which a screen reader names.
  EXPECT_EQ(sheet.focusWidget(), sheet.folderButton());
  EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet.focusWidget())->text(QAccessible::Name),
            "Choose a folder\u2026");
  EXPECT_FALSE(sheet.details()->isVisible());
  EXPECT_FALSE(sheet.confirmButton()->isEnabled());
  EXPECT_TRUE(sheet.cancelButton()->isEnabled());
  // Qt's dialogs press a default or auto-default button on Return, so no visible button of the
  // form may be either; otherwise Return in the name field could start a run.
  for (QPushButton* button : sheet.findChildren<QPushButton*>()) {
    if (button->isVisible()) {
      EXPECT_FALSE(button->isDefault() || button->autoDefault()) << button->text().toStdString();
    }
  }

  // A cancelled chooser changes nothing; it asked with the sheet's texts.
  sheet.folderButton()->click();
  ASSERT_EQ(services_.fakeDialogs.asked.size(), 1);
  EXPECT_EQ(services_.fakeDialogs.asked[0].chooser, "folder");
  EXPECT_EQ(services_.fakeDialogs.asked[0].message, "Choose the folder the new vault will live in");
  EXPECT_EQ(services_.fakeDialogs.asked[0].prompt, "Use this folder");
  EXPECT_TRUE(sheet.creator().root().isEmpty());

  // Escape closes the sheet through Cancel, once.
  QTest::keyClick(&sheet, Qt::Key_Escape);
  // From here only the fixture's own count and the fake are read, since the closed sheet is on its
  // way to being deleted.
  EXPECT_EQ(dones_, 1);
  EXPECT_EQ(fake_->count("initVault"), 0);
}

TEST_F(CreateSheetTest, AFolderFillsTheFormAndReturnCreatesNothing) {
  CreateVaultSheet& sheet = open();
  const int formHeight = sheet.height();
  sheet.nameField()->setText("ignored");
  chooseFolder("/tmp/a b");
  EXPECT_TRUE(sheet.details()->isVisible());
  EXPECT_GT(sheet.height(), formHeight);
  EXPECT_EQ(sheet.folderButton()->text(), "Choose a different folder\u2026");
  EXPECT_EQ(sheet.folderView()->text(), "/tmp/a b");
  EXPECT_FALSE(sheet.hintView()->isVisible());
  // The name is taken from the last part of the path, so /tmp/a b gives "a b" and the text typed
  // before is lost.
  EXPECT_EQ(sheet.nameField()->text(), "a b");
  EXPECT_TRUE(sheet.confirmButton()->isEnabled());

  // Typing follows into the line; spaces alone drop the name.
  sheet.nameField()->clear();
  QTest::keyClicks(sheet.nameField(), "My Vault");
  // A value with a space is put in single quotes; /tmp/Taxes and Taxes further down stand bare.
  EXPECT_EQ(sheet.willRun()->commandView()->text(),
            "tavro init --root '/tmp/a b' --name 'My Vault' --json");
  sheet.nameField()->clear();
  QTest::keyClicks(sheet.nameField(), "   ");
  EXPECT_EQ(sheet.willRun()->commandView()->text(), "tavro init --root '/tmp/a b' --json");

  // Return in the name field starts nothing and keeps the sheet.
  QTest::keyClick(sheet.nameField(), Qt::Key_Return);
  // Gives anything the key may have queued a chance to run before the counts are read.
  QCoreApplication::processEvents();
  EXPECT_EQ(fake_->count("initVault"), 0);
  EXPECT_EQ(dones_, 0);
  EXPECT_TRUE(sheet.isVisible());

  // Another folder replaces the typed name.
  chooseFolder("/tmp/Taxes");
  EXPECT_EQ(sheet.nameField()->text(), "Taxes");

  // The demo warning stands once while the switch is on.
  const QString warning =
      "tavro will write synthetic documents into this folder and file them. It is how to try the "
      "app on nothing real \u2014 and it is not what you want on a folder of your own. The "
      "documents are invented, not yours, and removing them afterwards is your job.";
  EXPECT_EQ(shownTexts(&sheet).count(warning), 0);
  EXPECT_EQ(sheet.demoToggle()->helpView()->text(), "For trying the app. Off, the vault is created empty.");
  sheet.demoToggle()->switchView()->click();
  EXPECT_TRUE(sheet.creator().demo());
  // The count is compared with 1, not merely with more than 0, so a warning shown twice would fail
  // too.
  EXPECT_EQ(shownTexts(&sheet).count(warning), 1);
  EXPECT_EQ(sheet.demoToggle()->helpView()->text(), "For trying the app on invented documents.");
  EXPECT_EQ(sheet.willRun()->commandView()->text(),
            "tavro init --root /tmp/Taxes --name Taxes --demo --json");
  sheet.demoToggle()->switchView()->click();
  EXPECT_EQ(shownTexts(&sheet).count(warning), 0);
}

TEST_F(CreateSheetTest, TheFullFormFitsItsScreenWithItsButtonsInSight) {
  // Stored defaults, a chosen folder and the demo warning together open every optional block this
  // test knows of, for a tall form.
  ASSERT_TRUE(prefs_.setText("defaultClassifyEngine", "rules"));
  ASSERT_TRUE(prefs_.setText("defaultOCRVisionLanguages", "de, en"));
  CreateVaultSheet& sheet = open();
  chooseFolder("/home/ada/Taxes");
  sheet.demoToggle()->switchView()->click();
  // Lets the layout settle after the blocks have opened; the sizes are measured below.
  QCoreApplication::processEvents();
  const QRect area = window_->screen()->availableGeometry();
  // The sheet leaves 48 px of the usable height free: with 720 available it may be at most 672
  // high.
  const int room = area.height() - 48;
  auto* body = sheet.findChild<QScrollArea*>("sheetBody");
  ASSERT_NE(body, nullptr);
  // On a screen shorter than the whole form (a laptop's: ctest runs this at
  // 1280 × 720 and 1366 × 768) the body scrolls; else the sheet is the
  // form's height.
  if (body->verticalScrollBar()->maximum() > 0) {
    EXPECT_EQ(sheet.height(), room);
  } else {
    EXPECT_LT(sheet.height(), room);
  }
  // It grew when the folder was chosen, and stays on the screen.
  EXPECT_TRUE(area.contains(sheet.frameGeometry())) << sheet.frameGeometry().bottom() << " of " << area.bottom();
  for (QWidget* button : {static_cast<QWidget*>(sheet.confirmButton()), static_cast<QWidget*>(sheet.cancelButton())}) {
    // The position is worked out in the sheet's own coordinates, because a button pushed past the
    // sheet's edge would still report itself visible.
    const QRect at(button->mapTo(&sheet, QPoint(0, 0)), button->size());
    EXPECT_TRUE(sheet.rect().contains(at)) << at.y() << " " << at.height() << " in " << sheet.height();
    EXPECT_TRUE(button->isVisible());
  }
}

TEST_F(CreateSheetTest, TheDefaultsBlockFollowsWhatIsStored) {
  CreateVaultSheet& sheet = open();
  chooseFolder("/tmp/Taxes");
  const QString none =
      "Nothing is set there, so nothing more is written: the new vault uses tavro's standard settings.";
  EXPECT_EQ(sheet.defaultsText()->text(), none);
  EXPECT_FALSE(sheet.defaultsPreview()->isVisible());
  // A list of nothing but commas and blanks counts as nothing stored. The sheet stays open through
  // these changes, and its text follows each one at once.
  ASSERT_TRUE(prefs_.setText("defaultOCRVisionLanguages", " , ,"));
  EXPECT_EQ(sheet.defaultsText()->text(), none);
  ASSERT_TRUE(prefs_.setText("defaultClassifyEngine", "rules"));
  EXPECT_TRUE(sheet.defaultsText()->text().startsWith("These are added to the new vault.yaml once it is made"));
  // What the sheet says is for the person creating a vault, not notes on the
  // program's flags and blocks.
  for (const QString& text : shownTexts(&sheet)) {
    for (const QString word : {"--force", "CLI", "classify: nor", "spliced", "tavro init writes"})
      EXPECT_FALSE(text.contains(word)) << text.toStdString();
  }
  EXPECT_TRUE(sheet.defaultsPreview()->isVisible());
  // The whole preview is compared: the empty language list adds no block of its own next to the
  // engine.
  EXPECT_EQ(sheet.defaultsPreview()->text(), "classify:\n  engine: rules");
}

TEST_F(CreateSheetTest, EachOutcomeHasItsReport) {
  const QString nothingChanged = "Nothing on your disk was changed by this.";
  // One way a run can end, with either a payload or an error to answer, and what the report must
  // then show. `facts` is the number of fact rows, 0 where no vault was made.
  struct Case {
    std::string name;
    std::optional<InitPayload> payload;
    QStringList warnings;
    std::optional<TavroCLIError> error;
    QString title, detail;
    QStringList problems;  // labels, upper-cased as shown
    int facts;
  };
  // Here init succeeds but reports a vault that was already there, which the sheet must tell as
  // "No vault was created", with each warning in a block of its own.
  InitPayload existing = newVault();
  existing.existing = true;
  // A run stopped by the timeout may have left files behind, so its detail must not claim that
  // nothing was changed, as the plain failure does.
  const QList<Case> cases{
      {"failed", {}, {}, TavroCLIError::commandFailed("root is not writable", {}, 1),
       "No vault was created", nothingChanged, {"TAVRO INIT"}, 0},
      {"stopped", {}, {}, TavroCLIError::timedOut(300, {"init"}, CommandKind::mutation),
       "No vault was created",
       "tavro init was stopped before it finished; the folder may hold part of what it writes.",
       {"TAVRO INIT"}, 0},
      {"existing", existing, {"a warning", "another"}, {}, "No vault was created", nothingChanged,
       {"TAVRO INIT \u00B7 WARNING", "TAVRO INIT \u00B7 WARNING"}, 0},
      {"created", newVault(), {}, {}, "The vault was created",
       "tavro wrote it. Below is what landed, step by step.", {}, 3},
      {"demo", newVault(true), {}, {}, "The vault was created",
       "tavro wrote it. Below is what landed, step by step.", {}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateVaultSheet& sheet = open();
    chooseFolder("/home/ada/Taxes");
    runWith(c.payload, c.warnings, c.error);
    EXPECT_FALSE(sheet.form()->isVisible());
    EXPECT_EQ(sheet.reportTitle()->titleView()->text(), c.title);
    EXPECT_EQ(sheet.reportTitle()->detailView()->text(), c.detail);
    QStringList labels;
    for (ProblemBlock* block : sheet.problems()) labels.append(block->labelView()->text());
    EXPECT_EQ(labels, c.problems);
    EXPECT_EQ(sheet.facts().size(), c.facts);
    EXPECT_TRUE(sheet.doneButton()->isVisible());
    EXPECT_TRUE(sheet.doneButton()->isDefault());
    if (c.error) {
      EXPECT_EQ(sheet.problems()[0]->detailView()->text(), c.error->description());
    }
    // Cases with facts have 3 or 4 rows, so index 2, the list of folders, is there. No defaults
    // are stored in this test, hence the block that says so.
    if (c.facts) {
      EXPECT_EQ(sheet.facts()[2]->valueView()->text(),
                "Company, Financial, Identity, Insurance, Legal, Medical, Personal, Property, "
                "Travel, Utilities, Vehicles");
      EXPECT_NE(sheet.findChild<QWidget*>("defaultsNothingStored"), nullptr);
    }
    // The fourth row belongs to the demo alone and holds the 12 documents from newVault(true).
    if (c.facts == 4) {
      EXPECT_EQ(sheet.facts()[3]->valueView()->text(), "12");
    }
    // Done, by Return.
    QTest::keyClick(&sheet, Qt::Key_Return);
    // Exactly 1 in every round, since open() sets the count back to 0.
    EXPECT_EQ(dones_, 1);
  }
}

TEST_F(CreateSheetTest, ARunOutlivesItsSheet) {
  CreateVaultSheet& sheet = open();
  chooseFolder("/home/ada/Late");
  sheet.confirmButton()->click();
  EXPECT_EQ(sheet.confirmButton()->text(), "Creating\u2026");
  EXPECT_FALSE(sheet.confirmButton()->isEnabled());
  // Taken while the sheet still exists, as the creator can't be reached through it later. The
  // pointer turns null when the creator is deleted.
  QPointer<VaultCreator> creator(&sheet.creator());
  // Cancel during a run closes the sheet but leaves init going, which the still unanswered call
  // below relies on.
  sheet.cancelButton()->click();
  EXPECT_EQ(dones_, 1);
  // Deletion on close comes through the event loop, so it is waited for; after this the `sheet`
  // reference is dead, while the creator has to be alive.
  ASSERT_TRUE(waitUntil([&] { return sheet_.isNull(); }));
  ASSERT_FALSE(creator.isNull());

  InitPayload created = newVault();
  created.vault = "/home/ada/Late/vault.yaml";
  fake_->answer(fake_->open("initVault"), FakeModelCLI::envelope(created));
  // With the sheet gone, the creator takes the answer itself, records the vault and is then
  // deleted, so its end marks the work as done.
  ASSERT_TRUE(waitUntil([&] { return creator.isNull(); }));
  // The folder is remembered, not the file: /home/ada/Late/vault.yaml is stored as /home/ada/Late.
  EXPECT_EQ(RecentVaults::load(prefs_), QStringList{"/home/ada/Late"});
  EXPECT_TRUE(model_->vaults().byPath().contains("/home/ada/Late"));
}

TEST_F(CreateSheetTest, ImportRemembersWhatIsChosenAndNothingWhenCancelled) {
  ASSERT_TRUE(prefs_.setText("recentVaults", "/a\n/b"));
  const QByteArray before = prefs_.text("recentVaults")->toUtf8();
  // Nothing is queued, so the chooser is cancelled: the result is empty and the stored list stays
  // the same to the byte.
  EXPECT_FALSE(VaultImport::choose(services_.fakeDialogs, prefs_, nullptr));
  EXPECT_EQ(prefs_.text("recentVaults")->toUtf8(), before);
  ASSERT_EQ(services_.fakeDialogs.asked.size(), 1);
  EXPECT_EQ(services_.fakeDialogs.asked[0].chooser, "fileOrFolder");
  EXPECT_EQ(services_.fakeDialogs.asked[0].message, "Choose a vault.yaml, or the folder containing one");
  EXPECT_EQ(services_.fakeDialogs.asked[0].prompt, "Import");

  services_.fakeDialogs.filesOrFolders.append("/tmp/notes.txt");
  EXPECT_EQ(VaultImport::choose(services_.fakeDialogs, prefs_, nullptr), "/tmp/notes.txt");
  // The path is remembered just as chosen, whatever the file is called, and goes ahead of the
  // older entries.
  EXPECT_EQ(RecentVaults::load(prefs_), (QStringList{"/tmp/notes.txt", "/a", "/b"}));
}

// The desktop's own folder chooser, with the rest scripted.
struct RealChooser : test::FakePlatformServices {
  FileDialogs real;
  Dialogs& dialogs() override { return real; }
};

// A screen reader presses the sheet's buttons while its folder chooser is
// open over it (its actions reach a window a modal dialog blocks): the sheet
// creates nothing and does not close under the chooser, and all is as
// before once the chooser is gone. Then Tab follows the form down the
// screen from the folder button.
TEST_F(CreateSheetTest, NothingUnderItsOwnFolderChooserActsOrClosesTheSheet) {
  RealChooser services;
  // Built by hand instead of through open(), which would give the sheet the scripted dialogs.
  window_ = test::page(false, 760, [](QVBoxLayout*) {});
  sheet_ = new CreateVaultSheet(*model_, services, [this] { ++dones_; }, window_.get());
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  sheet_->present();
  // Set on the creator directly, without a chooser. With a folder in place the confirm button is
  // enabled, so pressing it under the chooser would start a run if nothing held it back.
  sheet_->creator().adoptFolder(dir_.filePath("Taxes"));
  ASSERT_TRUE(sheet_->confirmButton()->isEnabled());
  // Presses by way of the accessibility interface, as a screen reader does. An assertion that
  // fails in here leaves only this function, and the test goes on.
  const auto press = [](QWidget* button) {
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(access, nullptr);
    ASSERT_NE(access->actionInterface(), nullptr);
    access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  };
  bool asked = false;
  // Never left waiting: whatever is open goes after a while.
  QTimer::singleShot(20s, [] {
    if (QWidget* open = QApplication::activeModalWidget()) open->close();
  });
  // Set up before the click, because the chooser runs an event loop of its own and the click
  // returns only once it has closed. The timer fires inside that loop.
  QTimer::singleShot(0, [&] {
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // If another kind of dialog is open, this returns with `asked` still false; the 20 s timer
    // then closes the dialog and the test fails after the click.
    ASSERT_NE(chooser, nullptr);
    asked = true;
    press(sheet_->confirmButton());
    // A press through accessibility may take effect a moment later, so the check waits before it
    // concludes that nothing happened.
    QTest::qWait(300);
    EXPECT_EQ(fake_->count("initVault"), 0);
    press(sheet_->cancelButton());
    QTest::qWait(300);
    // A sheet that had closed would be deleted here at the latest, which the null check then
    // shows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(sheet_.isNull());
    EXPECT_TRUE(sheet_->isVisible());
    EXPECT_EQ(dones_, 0);
    chooser->reject();
  });
  sheet_->folderButton()->click();
  ASSERT_TRUE(asked);
  ASSERT_FALSE(sheet_.isNull());
  EXPECT_EQ(sheet_->creator().root(), dir_.filePath("Taxes"));

  // Tab in the order on screen: from the folder button straight to the
  // name (the path the button chose is no stop of its own), then the
  // switch, and the buttons last.
  QApplication::setActiveWindow(sheet_);
  sheet_->folderButton()->setFocus(Qt::TabFocusReason);
  QList<QWidget*> reached;
  // Twelve steps at most, so a Cancel button that Tab never reaches ends in a failed comparison
  // and not in an endless round.
  for (int n = 0; n < 12 && !reached.contains(sheet_->cancelButton()); ++n) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    reached.append(QApplication::focusWidget());
  }
  ASSERT_FALSE(reached.isEmpty());
  EXPECT_EQ(reached.first(), sheet_->nameField());
  QList<QWidget*> controls;
  for (QWidget* at : reached) {
    // Other stops on the way are passed over; only the order of these four is compared. The name
    // field was checked above as the very first stop.
    if (at == sheet_->nameField() || at == sheet_->demoToggle()->switchView() || at == sheet_->confirmButton() ||
        at == sheet_->cancelButton()) {
      controls.append(at);
    }
  }
  EXPECT_EQ(controls, (QList<QWidget*>{sheet_->nameField(), sheet_->demoToggle()->switchView(),
                                       sheet_->confirmButton(), sheet_->cancelButton()}));

  // Without the chooser, Cancel closes the sheet.
  press(sheet_->cancelButton());
  EXPECT_TRUE(waitUntil([&] { return dones_ == 1; }, 2s));
}

// The form with a folder, stored defaults and the demo switch on; and three
// reports.
TEST_F(CreateSheetTest, Screenshots) {
  ASSERT_TRUE(prefs_.setText("defaultClassifyEngine", "rules"));
  ASSERT_TRUE(prefs_.setText("defaultClassifyMinConfidence", "0.7"));
  ASSERT_TRUE(prefs_.setText("defaultOCRVisionLanguages", "de, en"));
  InitPayload existing = newVault();
  existing.existing = true;
  for (bool dark : {false, true}) {
    const QString mode = dark ? "-dark" : "-light";
    CreateVaultSheet& form = open(dark);
    chooseFolder("/home/ada/Taxes");
    form.demoToggle()->switchView()->click();
    test::shoot(&form, "create-form" + mode);

    // A file the defaults can land in.
    const QString root = dir_.filePath(dark ? "dark" : "light");
    // Each mode has a folder of its own, so the dark round starts from a file without the defaults
    // that the light round added.
    ASSERT_TRUE(QDir().mkpath(root));
    QFile file(root + "/vault.yaml");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("version: 1\nname: Taxes\n") > 0);
    // Closed before the run, so that the two lines are on the disk when the defaults are added.
    file.close();
    open(dark);
    chooseFolder(root);
    runWith(newVault(true));
    ASSERT_NE(sheet_->findChild<QWidget*>("defaultsWritten"), nullptr);
    test::shoot(sheet_, "create-report-created" + mode);

    open(dark);
    chooseFolder("/home/ada/Taxes");
    runWith(existing, {"the folder holds files tavro did not make"});
    test::shoot(sheet_, "create-report-existing" + mode);

    open(dark);
    chooseFolder("/home/ada/Taxes");
    // The new file is never read: the defaults step runs out of time.
    sheet_->creator().setSettleSeconds(0);
    // An empty result stands for a tavro that gives no answer; with a settling time of 0 the
    // defaults step gives up without a long wait.
    vaults_.answer = [](const QString&, const QString&) { return std::optional<CommandOutput>(); };
    runWith(newVault());
    ASSERT_NE(sheet_->findChild<QWidget*>("defaultsFailed"), nullptr);
    EXPECT_TRUE(shownTexts(sheet_).contains("tavro did not answer about the new vault's file in time."));
    test::shoot(sheet_, "create-report-defaults-failed" + mode);
    // The good answers are put back because vaults_ serves both rounds; the dark round's created
    // report needs them.
    vaults_.answer = [](const QString& path, const QString& question) {
      return std::optional(test::ScriptedVaults::good(path, question));
    };
  }
}

}  // namespace
}  // namespace tavro::app
