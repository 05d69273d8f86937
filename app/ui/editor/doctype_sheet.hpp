// DoctypeSheet: one entry of the `doctypes:` list edited as its own lines
// of YAML, in a window-modal dialog on `paper` padded 20, items 12 apart:
// the title ("New doctype", or "Edit “label”") with its detail, the
// line-numbered editor (at least 530 × 260, a radius-7 clip with a 1-px
// `rule` border), then "YAML, indentation included." with Cancel and Apply.
//
// It works on a copy of the record's text. Apply (enabled while the text is
// more than spaces, tabs and line breaks; Ctrl+Return, as Return breaks a
// line in the editor) hands the text over untrimmed, once, and closes;
// Cancel and Escape close without a word. The sheet neither reads nor checks
// the YAML. Whoever presents it clears the editing state's recordEdit when
// it closes (finished()):
//
//   auto* sheet = new DoctypeSheet(*editor.recordEdit(),
//       [&](const QString& text) { editor.commitRecord(edit, text); }, page);
//   connect(sheet, &QDialog::finished, [&] { editor.setRecordEdit(std::nullopt); });
//   sheet->open();
#pragma once

#include <QDialog>
#include <functional>

#include "core/configedit/config_editor_state.hpp"

namespace tavro::app {

class LineNumberedEditor;
class SheetTitle;
class TavroButton;
class WrapText;

class DoctypeSheet : public QDialog {
  Q_OBJECT

 public:
  using Commit = std::function<void(const QString& text)>;

  // The sheet for `edit`, themed like `parent`'s window. Deletes itself
  // once closed.
  DoctypeSheet(const ConfigEditorState::RecordEdit& edit, Commit commit, QWidget* parent);

  const ConfigEditorState::RecordEdit& edit() const { return edit_; }
  // The working text.
  QString text() const;

  SheetTitle* titleView() const { return title_; }
  LineNumberedEditor* editor() const { return editor_; }
  WrapText* captionView() const { return caption_; }
  TavroButton* cancelButton() const { return cancel_; }
  TavroButton* applyButton() const { return apply_; }

  // Commits the text and closes, when Apply is enabled.
  void apply();

 protected:
  bool event(QEvent* event) override;

 private:
  void followParentTheme();

  ConfigEditorState::RecordEdit edit_;
  Commit commit_;
  SheetTitle* title_;
  LineNumberedEditor* editor_;
  WrapText* caption_;
  TavroButton* cancel_;
  TavroButton* apply_;
  bool committed_ = false;
};

}  // namespace tavro::app
