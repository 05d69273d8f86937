// ClassificationSaveBar: the bar at the foot of a vault's page, beneath every
// tab, that tells whether the vault's vault.yaml draft has unsaved changes and
// offers "Revert" and "Save to vault.yaml".
//
//   ==========================================================  strong rule
//   ● unsaved — nothing is written until you save   [Revert] [Save to vault.yaml]
//
// The bar keeps nothing of its own: the status line follows the editor's
// status (red text for a problem or a stale file, at most two lines), and both
// buttons follow one rule, something to save and no save running. Save is the
// editor's checked write; once it has written, the app model's dashboard is
// refreshed before the editor stops working.
//
//   auto* bar = new ClassificationSaveBar(model, editor, page);
#pragma once

#include <QPointer>
#include <QWidget>

namespace tavro::app {

class AppModel;
class ConfigEditorState;
class StatusLine;
class TavroButton;
class WrapText;

class ClassificationSaveBar : public QWidget {
  Q_OBJECT

 public:
  ClassificationSaveBar(AppModel& model, ConfigEditorState& state, QWidget* parent = nullptr);

  // The status line as shown: the plain text, the dotted line or the red
  // text; one of them is visible.
  WrapText* plainView() const { return plain_; }
  StatusLine* statusView() const { return status_; }
  WrapText* problemView() const { return problem_; }
  TavroButton* revertButton() const { return revert_; }
  TavroButton* saveButton() const { return save_; }
  // Whether "Save to vault.yaml" may write at all; the page turns it off
  // while its editor holds another vault's file ("Revert" stays).
  void setMayWrite(bool mayWrite);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  AppModel& model_;
  QPointer<ConfigEditorState> state_;
  WrapText* plain_;
  StatusLine* status_;
  WrapText* problem_;
  TavroButton* revert_;
  TavroButton* save_;
  QWidget* bar_;
  bool mayWrite_ = true;
};

}  // namespace tavro::app
