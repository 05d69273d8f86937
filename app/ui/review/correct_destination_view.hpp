// The correction sheet (570 wide, 14 apart): moves one document of the batch
// somewhere else at once, outside the approval, after showing the command.
//
//   title       "Correct the destination"
//   source      the file name (sans 12.5), the full path (mono 10 `ink3`,
//               cut in the middle, two lines at most)
//   destination "Destination", a mono field on `surf` framed in `accent`
//               that grows from 2 to 4 lines, opening with the proposed
//               destination; a note on what tavro does with the path
//   preview     "will run" and the command line, while the text holds more
//               than white space and line breaks
//   pointer     a doctype that is wrong belongs on Triage
//   buttons     "Cancel" (Escape) and "Move it there", enabled while the
//               text holds more than spaces and tabs
//
// "Move it there" hands the text as typed to
// AppModel::applyCorrectedDestination and closes the sheet; the model trims
// it and runs `move --yes -- SOURCE DESTINATION`, the argument list the
// preview shows. Neither button takes Return.
#pragma once

#include <QPlainTextEdit>

#include "core/cli/ingest_payload.hpp"
#include "ui/review/review_sheet.hpp"

namespace tavro::app {

class AppModel;
class MiddleElidedText;
class TavroButton;
class WillRunBlock;
class WrapText;

// The destination field: mono 11.5 on a transparent page, as tall as its
// wrapped lines, from 2 to 4 (then it scrolls). Tab moves the focus.
class DestinationEditor : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit DestinationEditor(QWidget* parent = nullptr);
  // The text exactly as typed: no space is rewritten, a line break is "\n".
  QString rawText() const;
  // The wrapped lines shown without scrolling.
  int shownLines() const;

 private:
  void grow();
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
  WillRunBlock* willRun_;
  std::optional<QString> command_;
  TavroButton* cancel_;
  TavroButton* move_;
};

}  // namespace tavro::app
