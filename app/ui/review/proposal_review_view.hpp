// The Review tab: the current batch to look over, tick and approve; else the
// result of the last filing; else the empty drop target. It owns only view
// state (the ledger's filter, search and selected row); every change is an
// AppModel call.
//
// The batch page, top to bottom: the title with the summary sentence and the
// "filter rows" field, the four filter pills; after a filing of the batch
// that ended without its answer, an ochre note saying what it had moved and
// how it is finished or taken back (its tooltip names what moved); the ledger beside the detail
// pane (318 wide, on `surf`: the selected proposal explained, see
// proposal_detail_view.hpp); the approval bar (on `surf`): "will run" and
// the filing command while something is ticked, then "Select all fileable",
// "Select none", the ticked count, "Discard batch" and "Approve N and file"
// (Ctrl+Return or Ctrl+Enter; disabled while nothing is ticked or an action
// runs). No button is a default button, so Return never approves.
//
// "Correct destination…" (the pane's button or the row menu) opens the
// correction sheet over the window (correct_destination_view.hpp).
#pragma once

#include <tuple>

#include <QList>
#include <QPointer>
#include <QWidget>

#include "core/review/ledger.hpp"
#include "ui/design/command_line.hpp"
#include "ui/review/correct_destination_view.hpp"

class QMenu;
class QStackedWidget;

namespace tavro::app {

class AppModel;
class Dialogs;
class EmptyReviewView;
class FileRevealer;
class FilterPill;
class LedgerView;
class ProposalDetailView;
class ResultSummaryView;
class RuledNote;
class ScreenTitle;
class TavroButton;
class TavroField;
class WrapText;

class ReviewBatchView : public QWidget {
  Q_OBJECT

 public:
  ReviewBatchView(AppModel& model, LedgerModel& ledger, FileRevealer& revealer, QWidget* parent = nullptr);

  ScreenTitle* title() const { return title_; }
  TavroField* searchField() const { return search_; }
  // The note of an interrupted filing; its parent shows only while there is one.
  RuledNote* interruptedNote() const { return interrupted_; }
  // Which vault the batch was read for, while another is in use.
  RuledNote* otherVaultNote() const { return otherVault_; }
  const QList<FilterPill*>& pills() const { return pills_; }
  LedgerView* ledgerView() const { return ledgerView_; }
  QWidget* detailPane() const { return detail_; }
  WrapText* detailPlaceholder() const { return placeholder_; }
  ProposalDetailView* detailView() const { return detailView_; }
  QWidget* willRunRow() const { return willRun_; }
  CommandLine* commandLine() const { return command_; }
  TavroButton* selectAllButton() const { return selectAll_; }
  TavroButton* selectNoneButton() const { return selectNone_; }
  WrapText* countView() const { return count_; }
  TavroButton* discardButton() const { return discard_; }
  TavroButton* approveButton() const { return approve_; }

  // The context menu of the row of proposal `index` (the caller owns it);
  // null when the batch has no such proposal.
  QMenu* rowMenu(qint64 index);

 Q_SIGNALS:
  // "Correct destination…" on a row: the sheet that corrects it opens.
  void correctionRequested(const Proposal& proposal);

 private:
  void refresh();
  void approveByKey();

  AppModel& model_;
  LedgerModel& ledger_;
  FileRevealer& revealer_;
  ScreenTitle* title_;
  TavroField* search_;
  QList<FilterPill*> pills_;
  RuledNote* interrupted_;
  RuledNote* otherVault_;  // the batch was read for another vault than the one in use
  LedgerView* ledgerView_;
  QWidget* detail_;
  WrapText* placeholder_;
  QWidget* placeholderPage_;
  ProposalDetailView* detailView_;
  // The batch time and index of the proposal the pane shows, the name
  // filing the ticks gives it when that differs, and what a copy says of
  // its original as the ticks stand when that differs.
  std::optional<std::tuple<QDateTime, qint64, std::optional<QString>, std::optional<QString>>> shown_;
  QWidget* willRun_;
  CommandLine* command_;
  TavroButton* selectAll_;
  TavroButton* selectNone_;
  WrapText* count_;
  TavroButton* discard_;
  TavroButton* approve_;
};

class ProposalReviewView : public QWidget {
  Q_OBJECT

 public:
  // `dialogs` and `revealer` must outlive the view.
  ProposalReviewView(AppModel& model, Dialogs& dialogs, FileRevealer& revealer, QWidget* parent = nullptr);

  LedgerModel& ledger() { return *ledger_; }
  ReviewBatchView* batchView() const { return batch_; }
  ResultSummaryView* resultView() const { return result_; }
  EmptyReviewView* emptyView() const { return empty_; }
  // The page on show: the batch, the result or the empty view.
  QWidget* currentPage() const;
  // The correction sheet while it is open.
  CorrectDestinationView* correctionSheet() const { return correction_; }
  // Opens the correction sheet for `proposal` over this view's window.
  void correct(const Proposal& proposal);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void follow();

  AppModel& model_;
  LedgerModel* ledger_;
  QStackedWidget* pages_;
  ReviewBatchView* batch_;
  ResultSummaryView* result_;
  EmptyReviewView* empty_;
  QPointer<CorrectDestinationView> correction_;
};

}  // namespace tavro::app
