/*
 * Works out where each ledger cell sits and turns the app model's batch into one flat list of
 * lines. A batch change arrives in follow(), which compares it with the time, proposal numbers and
 * ticks remembered from last time. If only ticks differ, it reports the affected rows; otherwise
 * rebuild() resets the list, as a new filter or search does. The hash positions_, filled by
 * rebuild(), leads from a proposal number to its lines and is what rowsChanged() relies on.
 */
#include "core/review/ledger.hpp"

#include <algorithm>
#include <cmath>

#include "core/review/copies.hpp"
#include "core/review/review_texts.hpp"

namespace tavro::app {

namespace texts = review_texts;

LedgerMetrics LedgerMetrics::of(qreal width, qreal numberText) {
  LedgerMetrics m;
  // The default 26 holds until the number is wider than 18: a text 30.2 wide gives 31 + 8 = 39.
  m.number = std::max(m.number, std::ceil(numberText) + kNumberGap);
  // The five fixed columns and the padding on both sides.
  const qreal fixed = 2 * kPadding + m.tick + m.number + m.doctype + m.confidence + m.tier;
  // With the default columns the fixed part is 304, so a width of 1000 leaves 696: 290 for the
  // source and 406 for the destination. At a width of 400 the floor of 220 applies and the line
  // comes out at 524, wider than the space given.
  const qreal flexible = std::max(kMinimumFlexible, width - fixed);
  m.source = flexible * 5 / 12;
  m.destination = flexible * 7 / 12;
  return m;
}

qreal LedgerMetrics::lineWidth() const {
  return 2 * kPadding + tick + number + source + destination + doctype + confidence + tier;
}

namespace ledger {

namespace {

qreal widthOf(const LedgerMetrics& m, LedgerCell cell) {
  switch (cell) {
    case LedgerCell::tick: return m.tick;
    case LedgerCell::number: return m.number;
    case LedgerCell::source: return m.source;
    case LedgerCell::destination: return m.destination;
    case LedgerCell::doctype: return m.doctype;
    case LedgerCell::confidence: return m.confidence;
    // The tier shares the return after the switch, so that every path returns a value.
    case LedgerCell::tier: break;
  }
  return m.tier;
}

}  // namespace

// Adds up the widths of the cells before this one. In a line starting at 0 with the default
// widths, the source starts at 14 + 26 + 26 = 66. The order of kLedgerCells therefore decides the
// layout.
QRectF cellRect(const QRectF& line, const LedgerMetrics& metrics, LedgerCell cell) {
  qreal x = line.left() + LedgerMetrics::kPadding;
  for (LedgerCell c : kLedgerCells) {
    if (c == cell) break;
    x += widthOf(metrics, c);
  }
  return {x, line.top(), widthOf(metrics, cell), line.height()};
}

std::optional<LedgerCell> cellAt(const QRectF& line, const LedgerMetrics& metrics, const QPointF& point) {
  for (LedgerCell c : kLedgerCells) {
    const QRectF r = cellRect(line, metrics, c);
    // Left and top edges count as inside, right and bottom edges do not, so a point on the border
    // of two cells belongs to the right-hand one. QRectF::contains would accept it for both.
    if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom()) {
      return c;
    }
  }
  return std::nullopt;
}

QRectF tickBox(const QRectF& row, const LedgerMetrics& metrics) {
  const QRectF cell = cellRect(row, metrics, LedgerCell::tick);
  // In a row 30 high the box starts (30 − 14) / 2 = 8 below the top.
  return {cell.left(), cell.top() + (cell.height() - kTickSize) / 2, kTickSize, kTickSize};
}

bool hitsTick(const QRectF& row, const LedgerMetrics& metrics, const QPointF& point) {
  // The slack reaches 3 px into the line's left padding, so a click there can hit the tick
  // although cellAt() finds no cell.
  return tickBox(row, metrics).adjusted(-3, -3, 3, 3).contains(point);
}

QString tooltip(const Proposal& p, LedgerCell cell) {
  switch (cell) {
    case LedgerCell::tick:
      // A copy has no tick, so there is nothing to explain.
      if (review::isCopy(p)) return {};
      return (p.skip ? texts::kSkippedTickTip : texts::kTickTip).toString();
    case LedgerCell::source: return p.source;
    case LedgerCell::destination: return p.dest.value_or(QString());
    case LedgerCell::tier: return texts::kTierTip.arg(p.classifier, p.ocrEngine);
    case LedgerCell::number:
    case LedgerCell::doctype:
    case LedgerCell::confidence: break;
  }
  return {};
}

QString destinationText(const Proposal& p) {
  // An absent and an empty destination read the same; the optional is dereferenced only once it is
  // known to hold text.
  return p.dest.value_or(QString()).isEmpty() ? texts::kNoDestination.toString() : *p.dest;
}

QString doctypeText(const Proposal& p) { return p.doctype.isEmpty() ? texts::kNone.toString() : p.doctype; }

QString confidenceLabel(const Proposal& p) {
  return p.confidence > 0 ? p.confidencePercent() : texts::kNone.toString();
}

QString shownCount(qsizetype rows) { return texts::kShown.arg(QString::number(rows)); }

}  // namespace ledger

// --- The model ------------------------------------------------------------------

namespace {

// Where the ticks put each proposal whose name differs from the one
// proposed, and where they put the original of each copy in the batch.
QHash<qint64, QString> shownByTicks(const AppModel::ProposalBatch& batch) {
  // The destinations come first because the search for copies takes them as input. A copy's entry
  // then replaces any entry under the same number.
  QHash<qint64, QString> out = review::destinationsByTicks(batch);
  const QHash<qint64, review::CopyByTicks> copies = review::copiesByTicks(batch, out);
  for (auto it = copies.cbegin(); it != copies.cend(); ++it) out.insert(it.key(), it->dest);
  return out;
}

}  // namespace

LedgerModel::LedgerModel(AppModel& model, QObject* parent) : QAbstractListModel(parent), model_(model) {
  connect(&model_, &AppModel::batchChanged, this, &LedgerModel::follow);
  // The signal only tells of later changes, so the batch already present is read here.
  follow();
}

void LedgerModel::setFilter(RowFilter filter) {
  if (filter_ == filter) return;
  filter_ = filter;
  rebuild();
  Q_EMIT stateChanged();
}

void LedgerModel::setSearch(const QString& search) {
  if (search_ == search) return;
  search_ = search;
  rebuild();
  Q_EMIT stateChanged();
}

void LedgerModel::setSelected(std::optional<qint64> index) {
  if (selected_ == index) return;
  // The new value is stored before any signal, so a view that repaints in response already reads
  // it. Both the old and the new row are reported, and an empty role list means that every role
  // may have changed.
  const std::optional<qint64> old = std::exchange(selected_, index);
  if (old) rowsChanged(*old, {});
  if (index) rowsChanged(*index, {});
  Q_EMIT stateChanged();
}

void LedgerModel::selectFirstIfNone() {
  const auto& batch = model_.batch();
  if (selected_ || !batch || batch->payload.proposals.isEmpty()) return;
  // This is the first proposal of the payload, which the filter or search may be hiding.
  setSelected(batch->payload.proposals.first().index);
}

QString LedgerModel::destinationText(const Proposal& proposal) const {
  const auto it = byTicks_.constFind(proposal.index);
  return it != byTicks_.cend() ? *it : ledger::destinationText(proposal);
}

qint64 LedgerModel::largestIndex() const {
  // Looks at the whole batch, including the proposals that the filter or search hides.
  return indices_.isEmpty() ? 0 : *std::max_element(indices_.cbegin(), indices_.cend());
}

const Proposal* LedgerModel::proposal(int position) const {
  const Line& l = lines_.at(position);
  if (l.kind != Kind::row) return nullptr;
  // The pointer is reached through the reference held in bands_, which rebuild() clears, so it
  // should not be kept across a reset.
  return bands_.at(l.band).rows.at(l.row).operator->();
}

void LedgerModel::follow() {
  const auto& batch = model_.batch();
  const std::optional<QDateTime> at = batch ? std::optional(batch->analysedAt) : std::nullopt;
  QList<qint64> indices;
  if (batch) {
    indices.reserve(batch->payload.proposals.size());
    for (const Proposal& p : batch->payload.proposals) indices.append(p.index);
  }
  const QSet<qint64> selection = batch ? batch->selection : QSet<qint64>();
  // Without a batch before and now, both selections are empty, and the return below is taken
  // before the batch is dereferenced.
  if (at == analysedAt_ && indices == indices_) {
    // The same proposals: at most some ticks changed.
    if (selection == selection_) return;
    // Collects the numbers in just one of the two sets: going from {1, 2} to {2, 3} gives {1, 3}.
    QSet<qint64> changed = selection - selection_;
    changed.unite(selection_ - selection);
    selection_ = selection;
    for (qint64 index : changed) rowsChanged(index, {Qt::CheckStateRole});
    // A tick can free or take a name another row falls back to.
    QHash<qint64, QString> byTicks = shownByTicks(*batch);
    QSet<qint64> renamed;
    for (auto it = byTicks.cbegin(); it != byTicks.cend(); ++it) {
      if (byTicks_.value(it.key()) != it.value()) renamed.insert(it.key());
    }
    // The loop above finds new and altered names; this one finds names that are gone, whose rows
    // go back to the proposal's own destination.
    for (auto it = byTicks_.cbegin(); it != byTicks_.cend(); ++it) {
      if (!byTicks.contains(it.key())) renamed.insert(it.key());
    }
    // Has to be replaced before the rows are reported, since data() reads the names from it.
    byTicks_ = std::move(byTicks);
    for (qint64 index : renamed) rowsChanged(index, {Qt::DisplayRole, Qt::AccessibleTextRole});
    return;
  }
  // Must be worked out before analysedAt_ is overwritten. Other proposals under the same time
  // rebuild the lines but keep the selected number.
  const bool fresh = at != analysedAt_;
  analysedAt_ = at;
  indices_ = std::move(indices);
  selection_ = selection;
  byTicks_ = batch ? shownByTicks(*batch) : QHash<qint64, QString>();
  if (fresh) selected_ = indices_.isEmpty() ? std::nullopt : std::optional(indices_.first());
  rebuild();
  if (fresh) Q_EMIT stateChanged();
}

// Every change to the lines happens between the begin and end of the reset, so views never see
// bands_, lines_ and positions_ disagree.
void LedgerModel::rebuild() {
  beginResetModel();
  bands_.clear();
  lines_.clear();
  positions_.clear();
  note_.clear();
  if (const auto& batch = model_.batch()) {
    bands_ = review::bands(batch->payload, review::filtered(batch->payload, filter_, search_));
    for (qsizetype b = 0; b < bands_.size(); ++b) {
      lines_.append({Kind::band, b, -1});
      const QList<ProposalRef>& rows = bands_.at(b).rows;
      for (qsizetype r = 0; r < rows.size(); ++r) {
        positions_[rows.at(r)->index].append(int(lines_.size()));
        lines_.append({Kind::row, b, r});
      }
    }
    // The note needs a batch: without one the list stays empty and so does note_.
    if (bands_.isEmpty()) {
      note_ = review::emptyFilterNote(filter_, search_);
      lines_.append({Kind::note, -1, -1});
    }
  }
  endResetModel();
}

void LedgerModel::rowsChanged(qint64 index, const QList<int>& roles) {
  // A proposal that is filtered out has no positions, so nothing is emitted for it.
  for (int position : positions_.value(index)) {
    const QModelIndex i = this->index(position);
    Q_EMIT dataChanged(i, i, roles);
  }
}

int LedgerModel::rowCount(const QModelIndex& parent) const {
  // A flat list has rows only under the invalid root index.
  return parent.isValid() ? 0 : int(lines_.size());
}

QVariant LedgerModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= lines_.size()) return {};
  const Line& l = lines_.at(index.row());
  if (role == kKindRole) return int(l.kind);
  if (role == Qt::CheckStateRole) {
    const Proposal* p = proposal(index.row());
    // A copy has no tick to report, not even an empty one.
    if (!p || review::isCopy(*p)) return {};
    return selection_.contains(p->index) ? Qt::Checked : Qt::Unchecked;
  }
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  switch (l.kind) {
    case Kind::band: {
      const Band& band = bands_.at(l.band);
      return QStringList{band.label, ledger::shownCount(band.rows.size()), band.note}.join(u", ");
    }
    case Kind::row: {
      const Proposal& p = *proposal(index.row());
      return QStringList{QString::number(p.index), p.sourceName(), destinationText(p),
                         ledger::doctypeText(p), ledger::confidenceLabel(p), p.classifier}
          .join(u", ");
    }
    case Kind::note: break;
  }
  // Only the note line gets here, as the other two kinds return inside the switch.
  return note_;
}

Qt::ItemFlags LedgerModel::flags(const QModelIndex& index) const {
  const Proposal* p = index.isValid() ? proposal(index.row()) : nullptr;
  if (!p) return Qt::ItemIsEnabled;
  // A skipped proposal cannot be ticked, though its tick state may still be reported by data().
  return p->skip ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
}

}  // namespace tavro::app
