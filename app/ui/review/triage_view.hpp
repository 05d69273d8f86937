// The Triage tab: the documents of the current batch that tavro declined,
// to say what they are or to leave alone. Without a batch it is the empty
// state. Otherwise: the header (the title with "N files tavro declined. …"
// and the "Pending N" / "Left alone N" choice; switching empties the ticks),
// a strong rule, then the table beside the right-hand pane (318 wide, on
// `surf`), or the nothing-pending sentence when the list on show is empty.
//
// The pane is the assignment (what the ticked rows are: the doctype picker,
// owner, identifier and year, the command a preview runs, "Preview as …"
// and "Leave N alone") for the Pending list, or the left-alone explainer
// with "Put N back in triage" for the Left alone list. Neither field nor
// button takes Return. The preview sheet is shown while the model holds a
// preview. The screen owns only its ticks, fields and list switch; every
// lasting change is the model's. Showing it loads the doctype suggestions.
#pragma once

#include <QPointer>
#include <QSet>
#include <QWidget>

#include "core/review/triage.hpp"
#include "ui/review/human_classification_preview.hpp"

class QMenu;
class QScrollArea;
class QStackedWidget;

namespace tavro::app {

class AppModel;
class DoctypePicker;
class FileRevealer;
class MonoBlock;
class RuledNote;
class ScreenTitle;
class SegmentedChoice;
class TavroButton;
class TavroField;
class TriageTable;
class WrapText;

class TriageEmptyView : public QWidget {
  Q_OBJECT

 public:
  explicit TriageEmptyView(QWidget* parent = nullptr);
  WrapText* titleView() const { return title_; }
  WrapText* textView() const { return text_; }

 private:
  WrapText* title_;
  WrapText* text_;
};

class TriageView : public QWidget {
  Q_OBJECT

 public:
  // `revealer` must outlive the view.
  TriageView(AppModel& model, FileRevealer& revealer, QWidget* parent = nullptr);

  // --- The screen's state ----------------------------------------------------------
  const QSet<qint64>& ticked() const { return ticked_; }
  bool showsLeftAlone() const { return showLeftAlone_; }
  // Flips the tick of proposal `index`.
  void toggle(qint64 index);
  // The header's choice; a change empties the ticks.
  void setShowLeftAlone(bool leftAlone);
  // The context menu of the row of proposal `index` (the caller owns it);
  // null when no row shows it.
  QMenu* rowMenu(qint64 index);
  // The sources of the ticked rows, in batch order.
  QStringList selectedPaths() const;

  // --- What it shows ------------------------------------------------------------------
  QWidget* currentPage() const;
  TriageEmptyView* emptyView() const { return empty_; }
  ScreenTitle* title() const { return title_; }
  SegmentedChoice* listChoice() const { return choice_; }
  // Which vault the batch was read for, while another is in use.
  RuledNote* otherVaultNote() const { return otherVault_; }
  WrapText* nothingPendingView() const { return nothing_; }
  TriageTable* table() const { return table_; }
  TriageRowsModel& rows() { return rows_; }
  QWidget* pane() const { return pane_; }
  QWidget* assignment() const { return assignment_; }
  QScrollArea* assignmentScroll() const { return assignmentScroll_; }
  WrapText* summaryTitle() const { return summary_; }
  DoctypePicker* picker() const { return picker_; }
  TavroField* ownerField() const { return owner_; }
  TavroField* identifierField() const { return identifier_; }
  TavroField* yearField() const { return year_; }
  MonoBlock* commandView() const { return command_; }
  TavroButton* previewButton() const { return preview_; }
  TavroButton* leaveButton() const { return leave_; }
  QWidget* explainer() const { return explainer_; }
  TavroButton* putBackButton() const { return putBack_; }
  // The preview sheet on show, if any.
  HumanClassificationPreview* sheet() const { return sheet_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QWidget* makeHeader();
  QWidget* makeAssignment();
  QWidget* makeExplainer();
  void follow();
  void refreshPane();
  void followPreview();
  void setTicked(const QSet<qint64>& ticked);
  void leaveAlone(const QSet<qint64>& indices);
  void putBack(const QSet<qint64>& indices);
  void previewTicked();
  void followDensity();

  AppModel& model_;
  FileRevealer& revealer_;
  TriageRowsModel rows_;
  QSet<qint64> ticked_;
  bool showLeftAlone_ = false;
  QList<qint64> shownIndices_;

  QStackedWidget* pages_;
  TriageEmptyView* empty_;
  QWidget* content_;
  ScreenTitle* title_;
  SegmentedChoice* choice_;
  RuledNote* otherVault_;  // the batch was read for another vault than the one in use
  QStackedWidget* body_;
  WrapText* nothing_;
  QWidget* main_;
  TriageTable* table_;
  QWidget* pane_;
  QWidget* assignment_;
  QScrollArea* assignmentScroll_;
  WrapText* summary_;
  DoctypePicker* picker_;
  TavroField* owner_;
  TavroField* identifier_;
  TavroField* year_;
  MonoBlock* command_;
  TavroButton* preview_;
  TavroButton* leave_;
  QScrollArea* explainerScroll_;
  QWidget* explainer_;
  TavroButton* putBack_;
  QPointer<HumanClassificationPreview> sheet_;
};

}  // namespace tavro::app
