/*
 * Turns the batch's proposals and the screen's state into the rows, sentences and button states
 * the Triage screen shows. Proposals are picked out as ProposalRef rows. Ticks and the left-alone
 * set are kept as proposal indices, not row positions, so they survive a change of list.
 * reasonText feeds the shared reason, the reason cell and the accessible text, which keeps their
 * wording in step. The rows model takes rows through setRows and ticks through setTicked, and
 * neither call alters what the other stored, so stale ticks have to be dropped with pruneTicks by
 * the caller.
 */
#include "core/review/triage.hpp"

#include <QHash>

#include <algorithm>

#include "core/cli/command.hpp"
#include "core/cli/tavro_cli.hpp"
#include "core/review/proposal_detail.hpp"
#include "core/review/triage_texts.hpp"

namespace tavro::app {

namespace texts = triage_texts;

// Width 800 leaves 628 after the fixed 172, so the file gets 235.5 and the reason 392.5. Width 300
// would leave 128, so the floor of 220 applies (82.5 and 137.5) and the columns together come to
// 392, wider than the table.
TriageColumns TriageColumns::of(qreal width) {
  const qreal flexible = std::max(kMinimumFlexible, width - kFixed);
  return {flexible * 3 / 8, flexible * 5 / 8};
}

namespace triage {

namespace {

// Both texts must hold %1. Zero takes the plural, as in "0 files".
QString counted(QStringView one, QStringView many, qsizetype n) {
  return (n == 1 ? one : many).arg(QString::number(n));
}

}  // namespace

QString reasonText(const Proposal& proposal) {
  // An empty skip reason counts as none here, so a row's reason cell is not left blank by it.
  if (proposal.skipReason && !proposal.skipReason->isEmpty()) return review::inAppWords(*proposal.skipReason);
  return (proposal.isUnclassified() ? texts::kUnclassifiedReason : texts::kNoReason).toString();
}

std::optional<QString> sharedReason(const QList<ProposalRef>& rows) {
  // QHash has no stable iteration order, so this list remembers the order in which reasons were
  // first met. The tie rule depends on it.
  QStringList order;
  QHash<QString, qsizetype> counts;
  for (const ProposalRef& row : rows) {
    const QString reason = reasonText(*row);
    if (!counts.contains(reason)) order.append(reason);
    ++counts[reason];
  }
  std::optional<QString> best;
  // Starting at 1 with a strict comparison means a reason needs two rows to win, and a later one
  // must beat the leader, not equal it. Reasons A, B, B, A give two each, and A wins because it
  // came first.
  qsizetype most = 1;
  for (const QString& reason : std::as_const(order)) {
    if (counts.value(reason) > most) {
      most = counts.value(reason);
      best = reason;
    }
  }
  return best;
}

QString sharedReasonLine(const QString& reason) { return texts::kSharedReason.arg(reason); }

QString asReadText(const Proposal& proposal) {
  return proposal.doctype.isEmpty() ? texts::kNoDoctype.toString() : proposal.doctype;
}

// Trailing slashes are dropped first, so "/a/b/" gives "/a" just as "/a/b" does. "/a" and "/" both
// give "/", and a bare "a.pdf" or an empty source gives an empty string.
QString folderOf(const QString& source) {
  qsizetype end = source.size();
  while (end > 1 && source.at(end - 1) == u'/') --end;
  const qsizetype slash = QStringView(source).first(end).lastIndexOf(u'/');
  if (slash < 0) return {};
  return slash == 0 ? QStringLiteral("/") : source.first(slash);
}

QList<ProposalRef> leftAloneRows(const std::optional<AppModel::ProposalBatch>& batch, const QSet<qint64>& leftAlone) {
  QList<ProposalRef> out;
  if (!batch) return out;
  const QList<Proposal>& proposals = batch->payload.proposals;
  for (qsizetype i = 0; i < proposals.size(); ++i) {
    // The set is asked for the proposal's own index, while the ref is built from its place i in
    // the list. The two numbers need not agree.
    if (leftAlone.contains(proposals.at(i).index)) out.append({proposals, i});
  }
  return out;
}

QList<ProposalRef> rowsOnShow(const AppModel& model, bool showLeftAlone) {
  return showLeftAlone ? leftAloneRows(model.batch(), model.triageLeftAlone()) : model.triageRows();
}

QList<qint64> indicesOf(const QList<ProposalRef>& rows) {
  QList<qint64> out;
  out.reserve(rows.size());
  for (const ProposalRef& p : rows) out.append(p->index);
  return out;
}

QSet<qint64> pruneTicks(const QSet<qint64>& ticked, const QList<qint64>& shown) {
  QSet<qint64> out;
  for (qint64 index : shown) {
    if (ticked.contains(index)) out.insert(index);
  }
  return out;
}

QString subtitle(qsizetype pending) {
  return counted(texts::kDeclinedOne, texts::kDeclinedMany, pending) + texts::kBothAnswers.toString();
}

QString pendingOption(qsizetype pending) { return texts::kPending.arg(QString::number(pending)); }
QString leftAloneOption(qsizetype leftAlone) { return texts::kLeftAlone.arg(QString::number(leftAlone)); }
QString putBackLabel(qsizetype ticked) { return texts::kPutBackN.arg(QString::number(ticked)); }

// Looks through the whole batch, not the rows on show, so a tick whose row is hidden still adds
// its path. Prune the ticks first.
QStringList selectedPaths(const std::optional<AppModel::ProposalBatch>& batch, const QSet<qint64>& ticked) {
  QStringList out;
  if (!batch) return out;
  for (const Proposal& p : batch->payload.proposals) {
    if (ticked.contains(p.index)) out.append(p.source);
  }
  return out;
}

HumanClassification classification(const QString& doctype, const QString& owner, const QString& identifier,
                                   const QString& year) {
  return HumanClassification(doctype.trimmed(), std::optional<QString>(owner), identifier, year);
}

QString triageCommand(const QStringList& paths, const QString& doctype, const QString& owner,
                      const QString& identifier, const QString& year) {
  const QString name = doctype.trimmed();
  const HumanClassification shown(name.isEmpty() ? texts::kNamePlaceholder.toString() : name,
                                  std::optional<QString>(owner), identifier, year);
  // The placeholder went in as an ordinary doctype, so it comes back quoted like any other
  // argument and is unquoted below.
  QString line = TavroCLI::displayCommand(TavroCLI::proposeIngestArguments(paths, shown), paths.size());
  if (name.isEmpty()) {
    // The placeholder stands for a word to type, not an argument to quote;
    // it always follows the fixed start of the line.
    const QString start = QStringLiteral("tavro ingest --set-doctype ");
    const QString quoted = shellQuote(texts::kNamePlaceholder.toString());
    // Looks only at the spot right after the fixed start, so the same text inside a path or an
    // owner stays quoted. sliced needs the line to be at least as long as that start.
    if (QStringView(line).sliced(start.size()).startsWith(quoted)) {
      line.replace(start.size(), quoted.size(), texts::kNamePlaceholder.toString());
    }
  }
  return line;
}

QString selectionTitle(qsizetype ticked) {
  // Handled before counted, which would say "0 files selected".
  if (ticked == 0) return texts::kSelectFiles.toString();
  return counted(texts::kSelectedOne, texts::kSelectedMany, ticked);
}

QString previewLabel(const QString& doctype) {
  const QString name = doctype.trimmed();
  return texts::kPreviewAs.arg(name.isEmpty() ? texts::kEllipsis.toString() : name);
}

bool previewEnabled(qsizetype ticked, const QString& doctype, bool busy) {
  return ticked > 0 && !doctype.trimmed().isEmpty() && !busy;
}

QString leaveLabel(qsizetype ticked) { return texts::kLeaveN.arg(QString::number(ticked)); }

QString caveat(const AppModel::DoctypeSource& source) {
  using Kind = AppModel::DoctypeSource::Kind;
  // Without a default, a compiler that checks enum switches can point out a kind added later.
  switch (source.kind) {
    case Kind::catalog: return texts::kCaveatCatalog.toString();
    case Kind::inUse: return texts::kCaveatInUse.toString();
    case Kind::unavailable: return texts::kCaveatUnavailable.toString();
    case Kind::unloaded:
    case Kind::loading: break;
  }
  return {};
}

QList<DoctypeSpec> suggestions(const AppModel::DoctypeSource& source) {
  using Kind = AppModel::DoctypeSource::Kind;
  if (source.kind == Kind::catalog) return source.catalog;
  QList<DoctypeSpec> out;
  if (source.kind != Kind::inUse) return out;
  for (const QString& name : source.inUse) out.append(DoctypeSpec{.name = name});
  return out;
}

// Returns positions in specs, not names. Typing "in" over invoice, receipt, insurance gives 0 and
// 2; "zzz" gives 0, 1 and 2. The result is empty only when specs is.
QList<qsizetype> walkable(const QString& typed, const QList<DoctypeSpec>& specs) {
  const QString wanted = typed.trimmed();
  QList<qsizetype> all, matching;
  for (qsizetype i = 0; i < specs.size(); ++i) {
    all.append(i);
    if (!wanted.isEmpty() && specs.at(i).name.contains(wanted, Qt::CaseInsensitive)) matching.append(i);
  }
  return matching.isEmpty() ? all : matching;
}

QString previewHeadline(const QString& doctype) { return texts::kYouSaid.arg(doctype); }

QList<DoctypeSpec> readCatalog(const AppModel::DoctypeSource& source) {
  return source.kind == AppModel::DoctypeSource::Kind::catalog ? source.catalog : QList<DoctypeSpec>();
}

QStringList previewWarnings(const QStringList& warnings, const AppModel::DoctypeSource& source) {
  const QList<DoctypeSpec> catalog = readCatalog(source);
  QStringList out;
  for (const QString& warning : warnings) {
    // One line out for each warning, in the same order. value_or evaluates its argument first, so
    // inAppWords runs even when a teaching note is found.
    out.append(review::teachingNote(warning, catalog).value_or(review::inAppWords(warning)));
  }
  return out;
}

QString stillSkippedReason(const Proposal& proposal) {
  return proposal.skipReason ? review::inAppWords(*proposal.skipReason) : texts::kNoReason.toString();
}

std::optional<QString> yearReason(const Proposal& proposal) {
  if (proposal.why.year.detail.isEmpty()) return std::nullopt;
  return review::inAppWords(proposal.why.year.detail);
}

QString fileLabel(qsizetype fileable) { return counted(texts::kFileOne, texts::kFileMany, fileable); }

bool fileEnabled(qsizetype fileable, bool busy) { return fileable > 0 && !busy; }

}  // namespace triage

// --- TriageRowsModel ---------------------------------------------------------------

bool TriageRowsModel::setRows(const QList<ProposalRef>& rows, const std::optional<QDateTime>& analysedAt) {
  QList<qint64> indices = triage::indicesOf(rows);
  // Another batch may number its proposals the same way, so equal indices alone do not prove equal
  // rows; the analysis time settles it. When both match, the stored rows stay, even if the
  // caller's refs are new.
  if (indices == indices_ && analysedAt == analysedAt_) return false;
  beginResetModel();
  rows_ = rows;
  indices_ = std::move(indices);
  analysedAt_ = analysedAt;
  // Reads rows_, so it must follow that assignment, and it stays inside the reset so that views do
  // not ask for reasons between the old rows and the new.
  sharedReason_ = triage::sharedReason(rows_);
  endResetModel();
  return true;
}

void TriageRowsModel::setTicked(const QSet<qint64>& ticked) {
  if (ticked == ticked_) return;
  // The ticks that differ in either direction: going from {1, 2} to {2, 3} gives {1, 3}, and row 2
  // is not repainted.
  const QSet<qint64> changed = (ticked_ - ticked) + (ticked - ticked_);
  // Stored before the signals go out, because a view may call data() while handling dataChanged. A
  // tick without a row is kept but signals nothing.
  ticked_ = ticked;
  for (qint64 index : changed) {
    const int position = positionOf(index);
    if (position >= 0) Q_EMIT dataChanged(this->index(position), this->index(position), {Qt::CheckStateRole});
  }
}

QString TriageRowsModel::shownReason(const Proposal& proposal) const {
  const QString reason = triage::reasonText(proposal);
  // An empty optional equals no string, so without a shared reason each row shows its own.
  return reason == sharedReason_ ? texts::kAsAbove.toString() : reason;
}

int TriageRowsModel::positionOf(qint64 index) const { return int(indices_.indexOf(index)); }

// A flat list: a valid parent is a row, and rows have no children.
int TriageRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant TriageRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Proposal& p = *rows_.at(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      // Gives the full reason even where the cell says "as above", since a row read aloud alone
      // has nothing above it. The three-argument arg fills the places in one pass, so a "%2"
      // inside a file name is left as it is.
      return QStringLiteral("%1 %2 \u2014 %3").arg(QString::number(p.index), p.sourceName(), triage::reasonText(p));
    case Qt::CheckStateRole:
      return ticked_.contains(p.index) ? Qt::Checked : Qt::Unchecked;
    default: break;
  }
  return {};
}

}  // namespace tavro::app
