// The tray panel's block while tavro finds no vault: the failure text
// (AppModel::vaultProblem) and "Choose vault…", which stores the chosen file
// or folder as vaultPath unchecked, as chosen (the model then asks tavro
// again), and "Quit".
#pragma once

#include <QWidget>

namespace tavro::app {

class AppModel;
class Dialogs;
class MonoBlock;
class TavroButton;

class NoVaultView : public QWidget {
  Q_OBJECT

 public:
  // `dialogs` asks for the vault; it must outlive the view.
  NoVaultView(AppModel& model, Dialogs& dialogs, QWidget* parent = nullptr);

  MonoBlock* messageBlock() const { return message_; }
  TavroButton* chooseButton() const { return choose_; }
  TavroButton* quitButton() const { return quit_; }

  // Asks for a vault; a cancelled choice changes nothing.
  void chooseVault();

 private:
  void refresh();

  AppModel& model_;
  Dialogs& dialogs_;
  MonoBlock* message_;
  TavroButton* choose_;
  TavroButton* quit_;
};

}  // namespace tavro::app
