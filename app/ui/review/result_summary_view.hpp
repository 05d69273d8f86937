// What the Review screen shows once a batch was filed: whether anything was
// filed and how much moved, what was left behind, the list of moves (its
// name, where it went, "Resolve for send…" and "Show in Folder": MovesList,
// as long as the filing was), and, with a manifest, the rollback command
// line to copy. The app never runs it.
// "Review more documents" discards the result. Below the header, the
// warnings tavro answered the filing with, one line each in `ochre`.
#pragma once

#include <QList>
#include <QWidget>

#include "core/cli/ingest_payload.hpp"

class QScrollArea;
class QVBoxLayout;

namespace tavro::app {

class AppModel;
class FileRevealer;
class FiledMoves;
class MicroLabel;
class MonoBlock;
class MovesList;
class NotFiledList;
class StateHeading;
class TavroButton;
class WrapText;

class ResultSummaryView : public QWidget {
  Q_OBJECT

 public:
  // `revealer` must outlive the view.
  ResultSummaryView(AppModel& model, FileRevealer& revealer, QWidget* parent = nullptr);

  // Shows `payload` (the model's last filing).
  void setPayload(const IngestPayload& payload);
  // Shows the filing's warnings; none hides the block.
  void setWarnings(const QStringList& warnings);

  StateHeading* heading() const { return heading_; }
  WrapText* headlineView() const { return headline_; }
  WrapText* leftBehindView() const { return leftBehind_; }
  MovesList* movesList() const { return movesList_; }
  NotFiledList* notFiledList() const { return notFiled_; }
  MicroLabel* reversibleLabel() const { return reversible_; }
  MonoBlock* rollbackBlock() const { return rollback_; }
  TavroButton* reviewMoreButton() const { return reviewMore_; }
  TavroButton* copyButton() const { return copy_; }
  // The warnings block and its lines, in tavro's order.
  QWidget* warningsBlock() const { return warningsBlock_; }
  const QList<WrapText*>& warningViews() const { return warnings_; }

 private:
  void followActivity();

  AppModel& model_;
  FileRevealer& revealer_;
  StateHeading* heading_;
  WrapText* headline_;
  WrapText* leftBehind_;
  QWidget* warningsBlock_;
  QVBoxLayout* warningsColumn_;
  QList<WrapText*> warnings_;
  QScrollArea* scroll_;  // the documents not filed
  FiledMoves* moves_;
  MovesList* movesList_;
  NotFiledList* notFiled_;
  MicroLabel* reversible_;
  MonoBlock* rollback_;
  WrapText* manifestNote_;
  TavroButton* reviewMore_;
  TavroButton* copy_;
};

}  // namespace tavro::app
