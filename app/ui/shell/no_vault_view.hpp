// The block while tavro finds no vault, in the tray panel and the main
// window: the failure text (AppModel::vaultProblem) and "Choose vault…",
// which stores the chosen file or folder as vaultPath unchecked, as chosen
// (the model then asks tavro again), "Create a vault…" where the window
// can create one, and "Quit". While the vault's vault.yaml holds a mistake
// the vault is there and whole: the block says what is wrong with the file
// and what to do instead (VaultFileMistakeBlock), offering neither to choose
// nor to create a vault. A vault whose folder cannot be reached (a share that
// dropped) is said so, with "Try again" in place of "Create a vault…".
#pragma once

#include <functional>

#include <QWidget>

namespace tavro::app {

class AppModel;
class Dialogs;
class MonoBlock;
class StateHeading;
class TavroButton;
class VaultFileMistakeBlock;
class WrapText;

class NoVaultView : public QWidget {
  Q_OBJECT

 public:
  // `dialogs` asks for the vault; it must outlive the view.
  NoVaultView(AppModel& model, Dialogs& dialogs, QWidget* parent = nullptr);

  StateHeading* heading() const { return heading_; }
  WrapText* explanation() const { return notFound_; }
  MonoBlock* messageBlock() const { return message_; }
  TavroButton* chooseButton() const { return choose_; }
  TavroButton* quitButton() const { return quit_; }
  TavroButton* createButton() const { return create_; }
  TavroButton* tryAgainButton() const { return tryAgain_; }
  VaultFileMistakeBlock* mistakeBlock() const { return mistake_; }

  // Shows "Create a vault…", which calls `create`.
  void offerCreation(std::function<void()> create);
  // How a vault.yaml with a mistake is opened ("Open vault.yaml").
  void offerOpening(std::function<void(const QString&)> open);

  // Asks for a vault; a cancelled choice changes nothing.
  void chooseVault();

 private:
  void refresh();

  AppModel& model_;
  Dialogs& dialogs_;
  StateHeading* heading_;
  WrapText* notFound_;
  MonoBlock* message_;
  VaultFileMistakeBlock* mistake_;
  TavroButton* choose_;
  TavroButton* quit_;
  TavroButton* create_;
  TavroButton* tryAgain_;
  std::function<void()> onCreate_;
};

}  // namespace tavro::app
