// The two resolve-for-send sheets, 470 wide, on `paper`.
//
// ConfidentialConfirmationView (14 apart), for a gated answer:
//   heading   "Confirmation required" in `ochre`
//   notice    the document's path (mono 11.5), "This document is <reason>."
//             and one chip per tag ("confidential" washed in `ochre`, the
//             others plain)
//   well      the audit-log sentence and the command line confirming runs
//   footnote  there is no timer and no remembered choice; then tavro's
//             message, when it gave one
//   buttons   "Don't resolve" (ink, Escape) and "Resolve for send" (outlined
//             in `ochre`). Neither is a default: Return confirms nothing.
// "Resolve for send" accepts the dialog, anything else rejects it; the
// presenter then confirms or declines through the model.
//
// ResolvedForSendView (12 apart), for a resolved answer:
//   heading   "Resolved for send" in `green`
//   with a path: the path, "This resolution was recorded in the vault's
//   audit log." when confirmed, then "Copy path", "Show in Folder" and
//   "Done", the default (Return)
//   without: "tavro reported success but returned no path." in `red` and a
//   "Done" that Return does not press
#pragma once

#include <QList>

#include "core/cli/move_resolve_payload.hpp"
#include "ui/review/review_sheet.hpp"

namespace tavro::app {

class FileRevealer;
class MonoBlock;
class TagChip;
class TavroButton;
class WrapText;

class ConfidentialConfirmationView : public ReviewSheet {
  Q_OBJECT

 public:
  static constexpr int kWidth = 470;

  // `command` is the line that confirming runs.
  ConfidentialConfirmationView(const ResolvePayload& payload, const QString& command, QWidget* parent = nullptr);

  const ResolvePayload& payload() const { return payload_; }
  WrapText* pathView() const { return path_; }
  WrapText* reasonView() const { return reason_; }  // none without a reason
  const QList<TagChip*>& tagChips() const { return tags_; }
  WrapText* commandView() const { return command_; }
  WrapText* footnoteView() const { return footnote_; }
  WrapText* messageView() const { return message_; }  // none without a message
  TavroButton* declineButton() const { return decline_; }
  TavroButton* confirmButton() const { return confirm_; }

 private:
  ResolvePayload payload_;
  WrapText* path_;
  WrapText* reason_ = nullptr;
  QList<TagChip*> tags_;
  WrapText* command_;
  WrapText* footnote_;
  WrapText* message_ = nullptr;
  TavroButton* decline_;
  TavroButton* confirm_;
};

class ResolvedForSendView : public ReviewSheet {
  Q_OBJECT

 public:
  static constexpr int kWidth = 470;

  // `revealer` must outlive the sheet.
  ResolvedForSendView(const ResolvePayload& payload, FileRevealer& revealer, QWidget* parent = nullptr);

  const ResolvePayload& payload() const { return payload_; }
  MonoBlock* pathView() const { return path_; }          // none without a path
  WrapText* auditView() const { return audit_; }         // none unless confirmed
  WrapText* noPathView() const { return noPath_; }       // none with a path
  TavroButton* copyButton() const { return copy_; }      // none without a path
  TavroButton* revealButton() const { return reveal_; }  // none without a path
  TavroButton* doneButton() const { return done_; }

 private:
  ResolvePayload payload_;
  MonoBlock* path_ = nullptr;
  WrapText* audit_ = nullptr;
  WrapText* noPath_ = nullptr;
  TavroButton* copy_ = nullptr;
  TavroButton* reveal_ = nullptr;
  TavroButton* done_;
};

}  // namespace tavro::app
