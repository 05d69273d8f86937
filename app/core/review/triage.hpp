// What the Triage screen shows and runs, decided from the app model's batch
// and the screen's own state (the ticks, the typed fields, the list on
// show): the rows and their reasons, the column widths, the command a
// preview runs, the labels and when the buttons work, the picker's caveat,
// and the classification preview's texts. The rows model beneath the table
// mirrors the rows on show and the ticks, one dataChanged per changed tick.
#pragma once

#include <optional>

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include "core/cli/human_classification.hpp"
#include "core/cli/ingest_payload.hpp"
#include "core/preferences/look.hpp"
#include "core/shell/app_model.hpp"

namespace tavro::app {

// The table's two flexible columns; the fixed ones are the tick and the
// number (26 each) and "As read" (92), inside 14 of padding on each side.
struct TriageColumns {
  static constexpr qreal kPadding = 14;
  static constexpr qreal kTick = 26;
  static constexpr qreal kNumber = 26;
  static constexpr qreal kAsRead = 92;
  static constexpr qreal kFixed = 2 * kPadding + kTick + kNumber + kAsRead;  // 172
  static constexpr qreal kMinimumFlexible = 220;
  static constexpr qreal kCellGap = 12;  // trailing space of the file and reason cells

  qreal file = kMinimumFlexible * 3 / 8;
  qreal reason = kMinimumFlexible * 5 / 8;

  // For a table `width` wide: f = max(220, width − 172), three eighths to
  // the file and five to the reason.
  static TriageColumns of(qreal width);
  bool operator==(const TriageColumns&) const = default;

  // The column header's height and a row's inset above and below.
  static qreal headerHeight(TavroDensity density) { return byDensity<qreal>(density, 24, 26, 30); }
  static qreal rowInset(TavroDensity density) { return byDensity<qreal>(density, 6, 9, 14); }
};

namespace triage {

// The row's "Why it was not filed": a non-empty skip reason, else the
// unclassified sentence for an unclassified proposal, else "tavro gave no
// reason.".
QString reasonText(const Proposal& proposal);
// The reason shared by the most rows, when two or more share it (of equal
// counts, the one met first): said once above the rows instead of in each.
std::optional<QString> sharedReason(const QList<ProposalRef>& rows);
// The sentence above the rows for that reason.
QString sharedReasonLine(const QString& reason);
// The "As read" chip: the doctype, "—" when empty.
QString asReadText(const Proposal& proposal);
// The folder of the source: the path without its last component.
QString folderOf(const QString& source);

// The batch's proposals whose index is in `leftAlone`, in batch order
// (skipped or not), held in the batch's list; empty without a batch.
QList<ProposalRef> leftAloneRows(const std::optional<AppModel::ProposalBatch>& batch, const QSet<qint64>& leftAlone);
// The rows on show: the model's leftAloneRows, else its triageRows.
QList<ProposalRef> rowsOnShow(const AppModel& model, bool showLeftAlone);
QList<qint64> indicesOf(const QList<ProposalRef>& rows);
// The ticks that still have a row on show.
QSet<qint64> pruneTicks(const QSet<qint64>& ticked, const QList<qint64>& shown);

// "3 files tavro did not file. Saying what one is …", counting the pending rows.
QString subtitle(qsizetype pending);
QString pendingOption(qsizetype pending);
QString leftAloneOption(qsizetype leftAlone);
QString putBackLabel(qsizetype ticked);

// The sources of the ticked proposals, in batch order; empty without a batch.
QStringList selectedPaths(const std::optional<AppModel::ProposalBatch>& batch, const QSet<qint64>& ticked);
// The person's classification: the doctype trimmed, the rest trimmed and
// left out when blank.
HumanClassification classification(const QString& doctype, const QString& owner, const QString& identifier,
                                   const QString& year);
// The command a preview runs, as people read it (without --vault and
// --json): "<name>" in place of a blank doctype, four or more paths
// collapsed into one marker.
QString triageCommand(const QStringList& paths, const QString& doctype, const QString& owner,
                      const QString& identifier, const QString& year);
// "Select one or more files", "1 file selected", "3 files selected".
QString selectionTitle(qsizetype ticked);
// "Preview as invoice"; "Preview as …" while the doctype is blank.
QString previewLabel(const QString& doctype);
// Preview works with ticks and a doctype, while nothing runs.
bool previewEnabled(qsizetype ticked, const QString& doctype, bool busy);
QString leaveLabel(qsizetype ticked);

// The picker's sentence under its list; empty while unloaded or loading.
QString caveat(const AppModel::DoctypeSource& source);
// The suggestions: the catalog, or one name-only spec per name in use;
// empty while unloaded, loading or unavailable.
QList<DoctypeSpec> suggestions(const AppModel::DoctypeSource& source);
// A suggestion is the typed one only when the text is its name exactly.
inline bool isPicked(const QString& typed, const DoctypeSpec& spec) { return typed == spec.name; }
// The suggestions Down and Up walk after `typed`: those whose name holds it,
// in any case, in list order; all of them when it is blank or none does, so
// the keys always reach a row.
QList<qsizetype> walkable(const QString& typed, const QList<DoctypeSpec>& specs);

// The preview sheet: its headline, a still-skipped proposal's reason (the
// fallback only when there is none; an empty one stays empty), and the file
// button, disabled with nothing fileable or while an action runs.
QString previewHeadline(const QString& doctype);
// The vault's catalog when tavro gave it, else nothing.
QList<DoctypeSpec> readCatalog(const AppModel::DoctypeSource& source);
// The re-reading's warnings as the preview shows them: tavro's hint that it
// does not learn from the doctype given said as what a person does here
// (by where the doctype comes from in the source's catalog), the rest in
// the app's words.
QStringList previewWarnings(const QStringList& warnings, const AppModel::DoctypeSource& source);
QString stillSkippedReason(const Proposal& proposal);
// Why a proposal that will be filed is filed under its year, as the terminal
// says it beside the year (in the app's words); none when tavro gave no
// reason.
std::optional<QString> yearReason(const Proposal& proposal);
QString fileLabel(qsizetype fileable);
bool fileEnabled(qsizetype fileable, bool busy);

}  // namespace triage

// The table's rows, as the app model's batch and the screen's list choose
// them, and the screen's ticks. Rows are rebuilt (a reset) only when the
// shown indices or the batch change; a tick updates its one row.
class TriageRowsModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;

  // Takes the rows on show for the batch analysed at `analysedAt`; returns
  // whether they changed.
  bool setRows(const QList<ProposalRef>& rows, const std::optional<QDateTime>& analysedAt);
  void setTicked(const QSet<qint64>& ticked);

  const QList<ProposalRef>& rows() const { return rows_; }
  const Proposal& proposal(int position) const { return *rows_.at(position); }
  // triage::sharedReason of the rows.
  const std::optional<QString>& sharedReason() const { return sharedReason_; }
  // What a row's reason cell says: "as above" for the shared reason, else
  // the row's own.
  QString shownReason(const Proposal& proposal) const;
  const QSet<qint64>& ticked() const { return ticked_; }
  bool isTicked(qint64 index) const { return ticked_.contains(index); }
  // The row of proposal `index`, or -1.
  int positionOf(qint64 index) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  // Display and accessible text (the file name and the reason), the tick
  // (CheckStateRole).
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<ProposalRef> rows_;
  QList<qint64> indices_;
  std::optional<QString> sharedReason_;
  std::optional<QDateTime> analysedAt_;
  QSet<qint64> ticked_;
};

}  // namespace tavro::app
