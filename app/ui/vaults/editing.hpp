// Editing: the frame the vault page puts around its tabs. It draws nothing of
// its own; it presents the two dialogs its editing state drives, whichever
// tab is showing:
//
//   conflict    while `conflict` is set, a window-modal message box "vault.yaml
//               changed on disk" with the save's message and why it happened;
//               "Overwrite with my edits" (overwriteOnDisk, then the
//               dashboard refreshed) and "Discard my edits and reload" in the
//               destructive role, "Keep editing" as the escape button. However
//               it closes, the conflict is cleared; a new conflict while it is
//               open updates it
//   record      while `recordEdit` is set, the DoctypeSheet for it, window-
//               modal in the page's palette; Apply commits the record, and
//               however it closes recordEdit is cleared
//
// The conflict box lists what changed on disk since the file was read. Each
// time the file is read or saved, the fields of the content forget their
// undo history, so undo never goes past the saved value.
//
//   auto* frame = new Editing(editor, tabs, model, page);
#pragma once

#include <functional>

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include "core/configedit/config_editor_state.hpp"

class QAbstractButton;
class QMessageBox;

namespace tavro::app {

class AppModel;
class DoctypeSheet;

class Editing : public QWidget {
  Q_OBJECT

 public:
  // What runs after an overwrite was written: the dashboard refreshed, its
  // `finished` called once that is done.
  using Refresh = ConfigEditorState::AfterSave;

  // Takes `content` as its child.
  Editing(ConfigEditorState& state, QWidget* content, Refresh refresh, QWidget* parent = nullptr);
  // The same, refreshing `model`'s dashboard.
  Editing(ConfigEditorState& state, QWidget* content, AppModel& model, QWidget* parent = nullptr);

  QWidget* content() const { return content_; }
  // The dialogs on show, or null.
  QMessageBox* conflictBox() const { return box_; }
  DoctypeSheet* recordSheet() const { return sheet_; }
  QAbstractButton* overwriteButton() const { return overwrite_; }
  QAbstractButton* discardButton() const { return discard_; }
  QAbstractButton* keepButton() const { return keep_; }

 private:
  void presentConflict();
  void presentRecord();

  ConfigEditorState& state_;
  QWidget* content_;
  Refresh refresh_;
  QPointer<QMessageBox> box_;
  QAbstractButton* overwrite_ = nullptr;
  QAbstractButton* discard_ = nullptr;
  QAbstractButton* keep_ = nullptr;
  QUuid shownConflict_;
  QPointer<DoctypeSheet> sheet_;
  QUuid shownRecord_;
};

}  // namespace tavro::app
