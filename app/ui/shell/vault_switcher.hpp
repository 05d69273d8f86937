// The tray panel's vault switcher. Closed, it shows the vault in use (a dot,
// its name, its document count or "unavailable", a disclosure triangle) and
// its path underneath, wrapped and never cut. Clicking the closed row opens
// the list: the remembered vaults, "Let tavro decide" and "Manage vaults…".
//
// It runs no command of its own: on coming on screen it syncs the registry
// (AppModel::vaults), on opening it syncs and asks for the facts of the
// cards not settled yet, and a choice assigns AppModel::vaultPath (also for
// the vault already in use), which starts the model's vault change. Names
// come from the model (the vault in use) and the registry; a vault tavro has
// not read yet goes by its folder (PanelContent decides them).
//
// By keyboard: Space or Return on the closed row opens the list with the
// focus on the vault in use; Up and Down move between the entries and
// "Manage vaults…", Space or Return picks one, Escape closes the list. To a
// screen reader the list is a group of radio buttons, one per vault, named
// as shown, the vault in use checked.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "core/shell/panel_content.hpp"

namespace tavro::app {

class AppModel;
class DisclosureTriangle;
class DocumentCount;
class StatusDot;
class TavroButton;
class VaultFacts;
class VaultsRegistry;
class WindowManager;
class WrapText;

// One entry of the open list; the whole row takes the click. Checked while
// it is the vault in use; a press (a click, Space, Return, a reader's
// action) only reports the pick, the switcher answers it.
class VaultSwitcherRow : public QAbstractButton {
  Q_OBJECT

 public:
  explicit VaultSwitcherRow(const PanelContent::SwitcherEntry& entry, QWidget* parent = nullptr);

  VaultFacts* facts() const { return entry_.facts; }
  bool inUse() const { return entry_.inUse; }
  WrapText* markView() const { return mark_; }
  WrapText* nameView() const { return name_; }
  // The count of documents, once tavro gave it.
  WrapText* countView() const { return count_; }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // The check shows the vault in use; a press never changes it.
  void nextCheckState() override {}

 private:
  void refresh();

  PanelContent::SwitcherEntry entry_;
  bool keyboardFocus_ = false;
  WrapText* mark_;
  WrapText* name_;
  WrapText* count_;
};

class VaultSwitcher : public QWidget {
  Q_OBJECT

 public:
  VaultSwitcher(AppModel& model, WindowManager& windows, QWidget* parent = nullptr);

  bool isOpen() const { return open_; }
  // The closed row's action: toggles the list; opening syncs and loads.
  void toggle();

  QAbstractButton* closedRow() const { return closedRow_; }
  StatusDot* closedDot() const { return dot_; }
  WrapText* currentNameView() const { return name_; }
  // "unavailable" while the vault problem is set.
  WrapText* unavailableView() const { return unavailable_; }
  DocumentCount* currentCount() const { return count_; }
  DisclosureTriangle* disclosure() const { return disclosure_; }
  WrapText* currentPathView() const { return path_; }
  QWidget* list() const { return list_; }
  // The list's entries, in order; empty while closed.
  const QList<VaultSwitcherRow*>& rows() const { return rows_; }
  TavroButton* manageButton() const { return manage_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setOpen(bool open);
  void refresh();
  void rebuildList();
  void pick(const QString& path);
  // Up and Down among the entries and "Manage vaults…"; Escape closes.
  bool moveFocus(QWidget* from, int key);
  // The entry that stands for `path`, or none.
  VaultSwitcherRow* rowFor(const QString& path) const;

  AppModel& model_;
  VaultsRegistry& registry_;
  WindowManager& windows_;
  bool open_ = false;
  QAbstractButton* closedRow_;
  StatusDot* dot_;
  WrapText* name_;
  WrapText* unavailable_;
  DocumentCount* count_;
  DisclosureTriangle* disclosure_;
  WrapText* path_;
  QWidget* list_;
  QList<VaultSwitcherRow*> rows_;
  QList<QWidget*> rules_;
  TavroButton* manage_;
};

}  // namespace tavro::app
