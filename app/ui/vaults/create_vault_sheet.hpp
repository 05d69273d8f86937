// CreateVaultSheet (a ClassifySheet frame: window-modal over the window that
// opens it, 580 wide, padded 20, as tall as its content): a new vault made
// with `tavro init` once the person confirms, then a report of what landed.
//
//   form     title; "Choose a folder…" and the folder (or a hint); once a
//            folder is chosen: the name row, the demo switch (its warning
//            twice while on), "will run" with the exact init line, what init
//            writes, what Settings › Classification adds; then "Create the
//            vault" ("Creating…" while running) and "Cancel" (Escape)
//   report   title and detail; the failure of init; one ochre block per
//            warning; for a new vault the facts init reported and what
//            became of the classification defaults; "Done" (Return)
//
// Return never creates the vault: no form button is a default. The sheet
// runs nothing itself; its VaultCreator does, and outlives the sheet until
// its run is over (the app model holds it), so closing the sheet during a
// run still remembers and lists the new vault. The defaults are read from
// the preferences when the vault is created.
#pragma once

#include <QList>
#include <QPointer>
#include <functional>

#include "core/vaults/vault_creator.hpp"
#include "ui/classify/classify_sheet.hpp"

class QVBoxLayout;

namespace tavro::app {

class AppModel;
class FactRow;
class PlatformServices;
class ProblemBlock;
class SettingsToggle;
class SheetTitle;
class TavroButton;
class TavroField;
class WellBlock;
class WillRunBlock;
class WrapText;

class CreateVaultSheet : public ClassifySheet {
  Q_OBJECT

 public:
  static constexpr int kWidth = 580;

  // `onDone` runs once, when the sheet goes (Cancel, Done, Escape or any
  // other close).
  CreateVaultSheet(AppModel& model, PlatformServices& services, std::function<void()> onDone,
                   QWidget* parent = nullptr);
  ~CreateVaultSheet() override;

  VaultCreator& creator() const { return *creator_; }
  // Asks for the folder and adopts it; a cancelled chooser changes nothing.
  void chooseFolder();

  // --- Parts, as shown ----------------------------------------------------------------

  SheetTitle* titleView() const { return title_; }
  TavroButton* folderButton() const { return folderButton_; }
  WrapText* folderView() const { return folder_; }
  WrapText* hintView() const { return hint_; }
  // The name row, the demo switch, "will run" and the two wells: shown once a
  // folder is chosen.
  QWidget* details() const { return details_; }
  TavroField* nameField() const { return nameField_; }
  SettingsToggle* demoToggle() const { return demo_; }
  WrapText* demoWarning() const { return demoWarning_; }
  WillRunBlock* willRun() const { return willRun_; }
  WrapText* defaultsText() const { return defaultsText_; }
  WrapText* defaultsPreview() const { return defaultsPreview_; }
  TavroButton* confirmButton() const { return confirm_; }
  TavroButton* cancelButton() const { return cancel_; }
  // The form, hidden once the report shows.
  QWidget* form() const { return form_; }
  // The report; none until the outcome is published.
  QWidget* report() const { return report_; }
  SheetTitle* reportTitle() const { return reportTitle_; }
  const QList<ProblemBlock*>& problems() const { return problems_; }
  const QList<FactRow*>& facts() const { return facts_; }
  TavroButton* doneButton() const { return done_; }

 private:
  QWidget* makeForm();
  QWidget* makeReport(const VaultCreator::Outcome& outcome);
  QWidget* defaultsReport(const VaultCreator::DefaultsOutcome& defaults);
  void showRoot();
  void showDemo();
  void showDefaults();
  void showRunning();
  void showOutcome();

  AppModel& model_;
  PlatformServices& services_;
  QPointer<VaultCreator> creator_;

  SheetTitle* title_ = nullptr;
  TavroButton* folderButton_ = nullptr;
  WrapText* folder_ = nullptr;
  WrapText* hint_ = nullptr;
  QWidget* details_ = nullptr;
  TavroField* nameField_ = nullptr;
  SettingsToggle* demo_ = nullptr;
  WrapText* demoWarning_ = nullptr;
  WillRunBlock* willRun_ = nullptr;
  WrapText* defaultsText_ = nullptr;
  WrapText* defaultsPreview_ = nullptr;
  TavroButton* confirm_ = nullptr;
  TavroButton* cancel_ = nullptr;
  QWidget* form_ = nullptr;
  QWidget* report_ = nullptr;
  SheetTitle* reportTitle_ = nullptr;
  QList<ProblemBlock*> problems_;
  QList<FactRow*> facts_;
  TavroButton* done_ = nullptr;
};

}  // namespace tavro::app
