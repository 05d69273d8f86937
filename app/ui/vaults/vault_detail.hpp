// VaultDetail: one vault's page inside the Vaults screen, made for the facts
// of the card that was opened.
//
//   [←]  Household ✎                [Hide the file] [Show in Folder] [Forget this vault] [Use this vault]
//        /home/ada/Household/vault.yaml
//   (tavro cannot read this vault / the editor below is showing another file)
//   (Overview) (People & tags) (Doctypes) (Classification)
//   ==========================================================================  strong rule
//   the selected tab, in the Editing frame   | vault.yaml pane (440), beside
//                                            | from 1,001 wide, else over the
//                                            | form's trailing edge, shadowed
//   ==========================================================================
//   save bar (only while the vault is editable)
//
// Every decision is vault_detail's in core; the page places what it says and
// follows the facts, the app model's vault and the editor. It edits through
// the registry's editor for its path: the window's shared editor for the
// vault in use, which it has read this vault's file whenever that loses no
// unsaved edits (each time the page comes on screen and when the found
// vault.yaml changes). What changes on disk reaches the page through its
// facts and editor: the app model follows the vault in use and the registry
// every other one. Each time the page comes on screen its facts are asked
// again, so its counts are fresh. Facts and editors are held weakly: when a
// sync drops them, the page goes back to the index.
//
//   auto* page = new VaultDetail(model, facts, services, {showFile, setShowFile, back});
#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include "core/vaults/vault_detail.hpp"

class QMessageBox;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;
class QVariantAnimation;

namespace tavro::app {

class AppModel;
class ClassificationPane;
class ClassificationSaveBar;
class ConfigEditorState;
class Editing;
class MiddleElidedText;
class PlatformServices;
class ProblemBlock;
class StateBadge;
class TabPill;
class TavroButton;
class VaultFacts;
class VaultFileMistakeBlock;
class VaultFilePane;
class VaultNameHeading;
class VaultsView;

class VaultDetail : public QWidget {
  Q_OBJECT

 public:
  using Tab = vault_detail::Tab;

  // What the Vaults screen lends the page: its showFile flag and the way
  // back to the cards.
  struct Host {
    std::function<bool()> showFile;
    std::function<void(bool)> setShowFile;
    std::function<void()> back;
  };

  VaultDetail(AppModel& model, VaultFacts& facts, PlatformServices& services, Host host,
              QWidget* parent = nullptr);
  ~VaultDetail() override;

  // What the page stands on now.
  VaultPageFacts pageFacts() const;
  // The registry's editor for this path, asked afresh.
  ConfigEditorState* editor() const;
  Tab tab() const { return tab_; }
  void setTab(Tab tab);
  // The last measured width; 0 before the first.
  int measuredWidth() const { return width_; }
  bool paneBeside() const;
  bool paneOver() const;

  // --- Parts, as shown --------------------------------------------------------------

  TavroButton* backButton() const { return back_; }
  VaultNameHeading* heading() const { return heading_; }
  MiddleElidedText* pathLineView() const { return pathLine_; }
  ProblemBlock* missingBlock() const { return missing_; }
  // In place of missingBlock while the vault.yaml holds a mistake.
  VaultFileMistakeBlock* mistakeBlock() const { return mistake_; }
  ProblemBlock* strandedBlock() const { return stranded_; }
  const QList<TabPill*>& pills() const { return pills_; }
  TavroButton* fileToggle() const { return fileToggle_; }
  TavroButton* revealButton() const { return reveal_; }
  TavroButton* forgetButton() const { return forget_; }
  StateBadge* badge() const { return badge_; }
  TavroButton* useButton() const { return use_; }
  Editing* form() const;
  // The selected tab's view.
  QWidget* tabView() const;
  // The pane and its rule, beside or over the form; null when not shown.
  QWidget* paneHolder() const;
  VaultFilePane* filePane() const;
  ClassificationSaveBar* saveBar() const;
  // The forget confirmation while it is open.
  QMessageBox* forgetBox() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* makeHeader();
  // The editor-bound parts again, when the registry hands out another editor.
  void followEditor();
  void buildWork();
  void showTab();
  void refresh();
  void refreshPills();
  // Puts the pills in the Tab order where they stand: after the header's
  // buttons, before the form.
  void followHeaderInTabOrder();
  // Shows the tab `by` places from `from` (the arrows on a tab), focused.
  void stepTab(Tab from, int by);
  void placePane(bool animated);
  void layOverlay();
  // Whether the shared editor was asked to read this vault's file.
  bool adoptSharedDraft();
  void confirmForget();
  void leave();

  AppModel& model_;
  QPointer<VaultFacts> facts_;
  PlatformServices& services_;
  Host host_;
  Tab tab_ = Tab::overview;
  int width_ = 0;
  std::optional<QString> foundConfig_;
  // The vault.yaml the shared editor was last asked to read here.
  std::optional<QString> adoptedFor_;
  QPointer<ConfigEditorState> editor_;
  bool leaving_ = false;

  QVBoxLayout* column_;
  TavroButton* back_;
  VaultNameHeading* heading_ = nullptr;
  MiddleElidedText* pathLine_;
  ProblemBlock* missing_;
  VaultFileMistakeBlock* mistake_;
  ProblemBlock* stranded_;
  QHBoxLayout* pillRow_ = nullptr;  // on the tab list's own widget
  QList<TabPill*> pills_;
  QList<Tab> pillTabs_;
  TavroButton* fileToggle_;
  TavroButton* reveal_;
  TavroButton* forget_;
  StateBadge* badge_;
  TavroButton* use_;

  QWidget* work_;
  QHBoxLayout* workRow_;
  QPointer<Editing> editing_;
  QVBoxLayout* tabColumn_ = nullptr;
  QPointer<QWidget> tabView_;
  QPointer<QWidget> paneHolder_;
  QPointer<VaultFilePane> pane_;
  QPointer<ClassificationSaveBar> saveBar_;
  QPointer<QMessageBox> forgetBox_;
  QVariantAnimation* slide_;
  bool paneWasShown_ = false;
  bool paneWasOver_ = false;
};

// Gives `view` its vault pages: each opened card shows a VaultDetail over the
// view's showFile flag and its way back; `services` outlives the view.
void enableVaultPages(VaultsView& view, PlatformServices& services);

}  // namespace tavro::app
