// The Review screen's right-hand pane: one proposal explained in tavro's own
// words, in a scroll area. Top to bottom, the sections 14, 22 or 30 apart by
// density, padded 16:
//
//   headline     file name (sans 14.5 semibold), full path (mono 10 `ink3`),
//                the chips doctype, category and confidence (size 10.5)
//   skip notice  skipped only: a DeclinedNotice with "tavro proposed no
//                destination", the reason, and with guidance the cause
//                (unless it repeats the reason) and the next step
//   destination  the destination, or "None proposed." in `ink3`; then
//                "Correct destination…" and "Reveal source"
//   why          numbered reasons (detail and source), or "tavro gave no
//                rationale for this one."
//   fields       extracted fields in code-point order of their keys
//   dropped      fields not carried through, each on `ochreTint`
//   tags         before → after, "none" for an empty side; dropped tags
//                struck through on `ochreTint`
//   warnings     in `ochre`
//   provenance   how the document was read
//
// The pane runs nothing and keeps nothing: "Correct destination…" asks the
// screen (correctRequested) and "Reveal source" shows the source in its
// folder. What it says is decided in core/review/proposal_detail.hpp.
#pragma once

#include <optional>

#include <QList>
#include <QScrollArea>

#include "core/cli/ingest_payload.hpp"

class QVBoxLayout;

namespace tavro::app {

class Chip;
class FactRow;
class FileRevealer;
class MonoBlock;
class TagChip;
class TavroButton;
class WrapText;

class ProposalDetailView : public QScrollArea {
  Q_OBJECT

 public:
  // What the pane shows, for tests and screen readers to find.
  struct Parts {
    WrapText* name = nullptr;
    WrapText* path = nullptr;
    QList<Chip*> chips;
    QWidget* skipNotice = nullptr;       // none unless skipped
    WrapText* skipReason = nullptr;      // none without a reason
    WrapText* cause = nullptr;           // none without guidance or when it repeats
    MonoBlock* nextStep = nullptr;       // none without guidance
    MonoBlock* destination = nullptr;
    WrapText* renamed = nullptr;       // none while filing keeps the proposed name
    TavroButton* correct = nullptr;    // none for a copy
    TavroButton* reveal = nullptr;
    QList<WrapText*> whyNumbers;
    QList<WrapText*> whyDetails;
    WrapText* noRationale = nullptr;  // none while there are lines
    QList<FactRow*> fields;
    QList<QWidget*> droppedFields;
    QList<TagChip*> tags;  // the run, the arrow left out
    QList<QWidget*> droppedTags;
    QList<WrapText*> warnings;
    QList<FactRow*> provenance;
  };

  // `revealer` must outlive the pane.
  explicit ProposalDetailView(FileRevealer& revealer, QWidget* parent = nullptr);

  // Shows `proposal` with the guidance tavro gave for its source, and where
  // filing the ticks puts it when that is not the name proposed.
  void setProposal(const Proposal& proposal, const std::optional<Guidance>& guidance,
                   const std::optional<QString>& filedAs = std::nullopt);
  const std::optional<Proposal>& proposal() const { return proposal_; }
  const Parts& parts() const { return parts_; }
  // The space between sections for the current density.
  int sectionSpacing() const;

 Q_SIGNALS:
  // "Correct destination…": the screen opens the correction sheet.
  void correctRequested(const Proposal& proposal);

 protected:
  bool event(QEvent* event) override;

 private:
  QWidget* headline(const Proposal& p);
  QWidget* skipNoticeSection(const Proposal& p, const std::optional<Guidance>& guidance);
  QWidget* destinationSection(const Proposal& p, const std::optional<QString>& filedAs);
  QWidget* whySection(const Proposal& p);
  QWidget* fieldsSection(const Proposal& p);
  QWidget* droppedFieldsSection(const Proposal& p);
  QWidget* tagsSection(const Proposal& p);
  QWidget* warningsSection(const Proposal& p);
  QWidget* provenanceSection(const Proposal& p);

  FileRevealer& revealer_;
  std::optional<Proposal> proposal_;
  QVBoxLayout* column_ = nullptr;
  Parts parts_;
};

}  // namespace tavro::app
