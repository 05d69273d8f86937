// What a person reads while a vault's vault.yaml holds a mistake: the
// vault is whole, its file has to be put right. An ochre-washed box:
//
//   VAULT.YAML HAS A MISTAKE AT LINE 21
//   tavro cannot read this vault until that is put right. Open vault.yaml …
//   /home/ada/Household/vault.yaml
//   [Open vault.yaml]  Show what tavro says
//   (tavro's own words, shown by the link)
//
// "Open vault.yaml" shows only when the block is given a way to open it.
#pragma once

#include <functional>

#include <QWidget>

#include "core/vaults/vault_file_mistake.hpp"

namespace tavro::app {

class MicroLabel;
class MonoBlock;
class TavroButton;
class WrapText;

class VaultFileMistakeBlock : public QWidget {
  Q_OBJECT

 public:
  explicit VaultFileMistakeBlock(QWidget* parent = nullptr);

  void setMistake(const VaultFileMistake& mistake);
  // How "Open vault.yaml" opens the file; none hides the button.
  void setOpener(std::function<void(const QString&)> open);

  MicroLabel* headlineView() const { return headline_; }
  WrapText* remedyView() const { return remedy_; }
  WrapText* fileView() const { return file_; }
  TavroButton* openButton() const { return open_; }
  TavroButton* wordsToggle() const { return toggle_; }
  MonoBlock* wordsView() const { return words_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showWords(bool shown);

  VaultFileMistake mistake_;
  std::function<void(const QString&)> opener_;
  MicroLabel* headline_;
  WrapText* remedy_;
  WrapText* file_;
  TavroButton* open_;
  TavroButton* toggle_;
  MonoBlock* words_;
};

}  // namespace tavro::app
