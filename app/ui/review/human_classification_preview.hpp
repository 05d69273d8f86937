// HumanClassificationPreview: the window-modal sheet (660 × 560, on `paper`)
// showing what filing would do under a person's classification. Header
// (padded 16, 8 apart): "You said these are “X”" (sans 15 semibold), the
// provenance note, the re-read's warnings (sans 11 `ochre`). A strong rule,
// then a scroll area (padded 16, 12 apart): "Will be filed" (`green`) with a
// ProposedRow each, "Still skipped" (`ochre`) with a declined notice each
// (name and reason), each only when it has proposals, then "The command"
// and the filing command (mono 10). A strong rule, then the footer (padded
// 16): "Cancel" (Escape) and "File N document(s)", disabled with nothing
// fileable or while an action runs. Neither button is a default button.
//
// Cancel clears the model's preview; File asks the model to file it and
// closes at once, without waiting for tavro. The sheet runs nothing itself.
#pragma once

#include <QDialog>
#include <QList>

#include "core/shell/app_model.hpp"

namespace tavro::app {

class MicroLabel;
class MonoBlock;
class TavroButton;
class WrapText;

// One document that will be filed: its name (sans 12 medium), destination
// (mono 10 `ink2`, selectable), the chips (doctype, category, "classifier:
// …"), tavro's doctype and year reasons (sans 11 `ink2`) and its warnings
// (sans 10.5 `ochre`); padded 10 below, a `rule2` hairline along the bottom.
class ProposedRow : public QWidget {
  Q_OBJECT

 public:
  explicit ProposedRow(const Proposal& proposal, QWidget* parent = nullptr);
  const Proposal& proposal() const { return proposal_; }
  // The chips' texts, in order.
  const QStringList& chipTexts() const { return chipTexts_; }
  // Why it is filed under its year; null when tavro gave no reason.
  WrapText* yearReasonView() const { return yearReason_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Proposal proposal_;
  QStringList chipTexts_;
  WrapText* yearReason_ = nullptr;
};

class HumanClassificationPreview : public QDialog {
  Q_OBJECT

 public:
  // The sheet for `preview`, over `parent`'s window and themed like it.
  // Deletes itself once closed.
  HumanClassificationPreview(AppModel& model, const AppModel::TriagePreview& preview, QWidget* parent);

  const AppModel::TriagePreview& preview() const { return preview_; }
  WrapText* headlineView() const { return headline_; }
  const QList<WrapText*>& warningViews() const { return warnings_; }
  MicroLabel* fileableLabel() const { return fileableLabel_; }
  const QList<ProposedRow*>& proposedRows() const { return proposed_; }
  MicroLabel* skippedLabel() const { return skippedLabel_; }
  // The still-skipped notices' reason texts, in order.
  const QList<WrapText*>& skippedReasons() const { return skippedReasons_; }
  MonoBlock* commandView() const { return command_; }
  TavroButton* cancelButton() const { return cancel_; }
  TavroButton* fileButton() const { return file_; }

  // Clears the model's preview and closes.
  void cancel();
  // Has the model file the preview, then closes.
  void file();

 protected:
  bool event(QEvent* event) override;

 private:
  void followParentTheme();
  void followActivity();

  AppModel& model_;
  AppModel::TriagePreview preview_;
  WrapText* headline_;
  QList<WrapText*> warnings_;
  MicroLabel* fileableLabel_ = nullptr;
  QList<ProposedRow*> proposed_;
  MicroLabel* skippedLabel_ = nullptr;
  QList<WrapText*> skippedReasons_;
  MonoBlock* command_;
  TavroButton* cancel_;
  TavroButton* file_;
};

}  // namespace tavro::app
