// What the Review screen shows once a batch was filed: whether anything was
// filed and how much moved, what was left behind, a row per move (its name,
// where it went, "Resolve for send…" and "Show in Folder"), and, with a
// manifest, the rollback command line to copy. The app never runs it.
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
class MicroLabel;
class MonoBlock;
class NotFiledList;
class StateHeading;
class TavroButton;
class WrapText;

// One move: the file's name, "→ " and where it went, and its two buttons.
class MoveRow : public QWidget {
  Q_OBJECT

 public:
  MoveRow(const MoveRecord& move, QWidget* parent = nullptr);
  const MoveRecord& move() const { return move_; }
  WrapText* nameView() const { return name_; }
  WrapText* destinationView() const { return destination_; }
  TavroButton* resolveButton() const { return resolve_; }
  TavroButton* showButton() const { return show_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void followDensity();

  MoveRecord move_;
  QVBoxLayout* column_;
  WrapText* name_;
  WrapText* destination_;
  TavroButton* resolve_;
  TavroButton* show_;
};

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
  const QList<MoveRow*>& rows() const { return rows_; }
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
  QScrollArea* scroll_;
  QVBoxLayout* moves_;
  QList<MoveRow*> rows_;
  NotFiledList* notFiled_;
  MicroLabel* reversible_;
  MonoBlock* rollback_;
  WrapText* manifestNote_;
  TavroButton* reviewMore_;
  TavroButton* copy_;
};

}  // namespace tavro::app
