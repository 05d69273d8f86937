// What the Review screen shows for a batch, decided from the batch and the
// screen's filter and search: the rows kept, the bands they fall in, the
// pill counts and notes, the subtitle and the command approval runs.
//
// Counts (pills, band notes, the subtitle) always cover the whole batch,
// whatever the filter and search keep.
#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QString>

#include "core/cli/ingest_payload.hpp"
#include "core/shell/app_model.hpp"

namespace tavro::app {

// Which rows the ledger shows; its raw value is the pill's label.
enum class RowFilter { all, fileable, unclassified, skipped };
inline constexpr RowFilter kAllRowFilters[] = {RowFilter::all, RowFilter::fileable,
                                               RowFilter::unclassified, RowFilter::skipped};
// "All", "Fileable", "Unclassified", "Skipped".
QString rawValue(RowFilter filter);

// The palette role a band's caption is drawn in.
enum class BandTint { green, ochre, ink3 };

// One group of ledger rows, named by its label.
struct Band {
  QString label;
  BandTint tint = BandTint::ink3;
  QString note;
  QList<ProposalRef> rows;  // in batch order
};

namespace review {

// The search as it applies: spaces, tabs and other space separators (not
// line breaks) trimmed at both ends, lower-cased. Empty: no search.
QString searchKey(const QString& search);

// The proposals the filter keeps whose file name, destination, doctype or
// category holds the search (searchKey), in payload order, each held in the
// payload's own list.
QList<ProposalRef> filtered(const IngestPayload& payload, RowFilter filter, const QString& search);

// The four bands of these rows, each only when it has rows: "will file"
// (not skipped), "could not say" (unclassified, skipped or not), "could not
// read" (skipped and not unclassified) and "already has" (copies, in no
// other band). A proposal can sit in the first two. Notes count the whole
// payload.
QList<Band> bands(const IngestPayload& payload, const QList<ProposalRef>& rows);

// The proposals of the whole payload that the filter keeps.
qsizetype count(RowFilter filter, const IngestPayload& payload);

// "u unclassified — p% of the batch", p = u/n in whole percent, halves
// rounded up; below one proposal "u unclassified".
QString percentNote(qsizetype unclassified, qsizetype proposals);

// What the ledger says when no band has rows: the search's miss (quoting
// the search as typed) while a search applies, else the filter's own note.
QString emptyFilterNote(RowFilter filter, const QString& search);

// "4 proposals from 1 path · nothing has moved"; after a filing that ended
// without its answer "… · 2 moved before the filing was interrupted".
// `changing`: the app is changing the vault now, so something may be moving.
QString summarySentence(const AppModel::ProposalBatch& batch, bool changing = false);

// What the screen says above the ledger after a filing of the batch ended
// without its answer: how many it had moved (which left the list), then,
// while tavro's lint (`lint`) still names its batch unfinished, the Lint
// screen's button that finishes it and the rollback that takes its moves
// back; once finished, that it was. The tooltip names what moved.
struct InterruptedNote {
  QString heading;
  QString text;
  QString moved;  // "from → to", one a line
  bool operator==(const InterruptedNote&) const = default;
};
std::optional<InterruptedNote> interruptedNote(const AppModel::ProposalBatch& batch,
                                               const std::optional<LintPayload>& lint);

// What Review and Triage say of a batch read for another vault than the
// one in use now (chosen since): which one, and that it is filed only there;
// none while the batch is the vault's in use.
struct OtherVaultNote {
  QString heading;
  QString text;
  bool operator==(const OtherVaultNote&) const = default;
};
std::optional<OtherVaultNote> otherVaultNote(const AppModel& model);

// The source files of the ticked proposals, in payload order: what approval
// files.
QStringList tickedSources(const AppModel::ProposalBatch& batch);
// The filing command approval runs, as people read it: the ticked sources
// with --select 1,…,k (the argument list of AppModel::approveSelected), four
// or more sources collapsed into one marker. None while nothing is ticked.
std::optional<QString> approveCommand(const AppModel::ProposalBatch& batch);
// Whether that command is shown whole, to be selected: fewer than 4 sources.
bool approveCommandSelectable(const AppModel::ProposalBatch& batch);

// Where the filing will put the ticked proposals whose name differs from
// the one proposed, by index. Filing names the ticked documents afresh, in
// batch order: a name held only by a document left out is free again, so a
// modified name ("…_2") may fall back to a lower one. Names are taken from
// the batch itself (the conventional name tavro quoted in its reason, and
// the modified names it gave), never made up.
QHash<qint64, QString> destinationsByTicks(const AppModel::ProposalBatch& batch);

// What a copy of another file of the batch says as the ticks stand: where
// its original goes and its reason naming that place.
struct CopyByTicks {
  QString dest;
  QString reason;
  bool operator==(const CopyByTicks&) const = default;
};
// The copies of other files of the batch whose destination or reason the
// ticks change, by index: each names the name its original takes
// (`byTicks`, from destinationsByTicks), or, while its original is not
// ticked, says so. A reason not in tavro's form is left as it stands.
QHash<qint64, CopyByTicks> copiesByTicks(const AppModel::ProposalBatch& batch,
                                         const QHash<qint64, QString>& byTicks);
// The proposal as the ticks stand: a copy with the destination and reason
// of copiesByTicks, any other unchanged.
Proposal asTicked(const Proposal& proposal, const QHash<qint64, CopyByTicks>& copies);

// "2 of 2 fileable selected".
QString selectionCount(const AppModel::ProposalBatch& batch);
// "Approve 2 and file".
QString approveLabel(const AppModel::ProposalBatch& batch);

}  // namespace review

}  // namespace tavro::app
