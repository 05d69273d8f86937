// The correction sheet (570 wide, 14 apart): moves one document of the batch
// somewhere else at once, outside the approval, after showing the command.
//
//   title       "Correct the destination"
//   source      the file name (sans 12.5), the full path (mono 10 `ink3`,
//               cut in the middle, two lines at most)
//   destination "Destination", a one-line mono field on `surf` framed in
//               `accent`, opening with the proposed destination relative to
//               the vault root, all of it selected so that typing replaces
//               it; a note on what tavro does with the path; in `red`, why
//               the typed path is refused (a file where a folder must be)
//   preview     "will run" and the command line, while the text holds more
//               than white space and line breaks
//   pointer     a doctype that is wrong belongs on Triage
//   buttons     "Cancel" (Escape) and "Move it there", enabled while the
//               text holds more than spaces and tabs and is not refused
//
// "Move it there" hands the text as typed to
// AppModel::applyCorrectedDestination and closes the sheet; the model trims
// it and runs `move --yes -- SOURCE DESTINATION`, the argument list the
// preview shows. Neither button takes Return.
#pragma once

#include "core/cli/ingest_payload.hpp"
#include "ui/design/field.hpp"
#include "ui/review/review_sheet.hpp"

namespace tavro::app {

class AppModel;
class MiddleElidedText;
class TavroButton;
class WillRunBlock;
class WrapText;

// The destination field: one line of mono 11.5 on `surf`, outlined in
// `accent`.
class DestinationEditor : public TavroField {
  Q_OBJECT

 public:
  explicit DestinationEditor(QWidget* parent = nullptr);
  // The text exactly as typed.
  QString rawText() const { return text(); }
  // Shows `text` wholly selected with the caret at its start, so that its
  // first characters are in view and typing replaces it.
  void present(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class CorrectDestinationView : public ReviewSheet {
  Q_OBJECT

 public:
  static constexpr int kWidth = 570;

  CorrectDestinationView(AppModel& model, const Proposal& proposal, QWidget* parent = nullptr);

  const Proposal& proposal() const { return proposal_; }
  DestinationEditor* editor() const { return editor_; }
  WrapText* nameView() const { return name_; }
  MiddleElidedText* pathView() const { return path_; }
  // Hidden while there is no command.
  WillRunBlock* willRunBlock() const { return willRun_; }
  // The previewed command line; none while the block is hidden.
  const std::optional<QString>& command() const { return command_; }
  // Why the typed destination is refused; hidden while it is not.
  WrapText* refusalView() const { return refusal_; }
  TavroButton* cancelButton() const { return cancel_; }
  TavroButton* moveButton() const { return move_; }

 private:
  void follow();
  void moveThere();

  AppModel& model_;
  Proposal proposal_;
  WrapText* name_;
  MiddleElidedText* path_;
  DestinationEditor* editor_;
  WrapText* refusal_;
  WillRunBlock* willRun_;
  std::optional<QString> command_;
  TavroButton* cancel_;
  TavroButton* move_;
};

}  // namespace tavro::app
