// The Review ledger as a list: its column widths, where each cell of a row
// sits (what a click or a hover lands on), and one flat list model of band
// headers and proposal rows that a single painting delegate draws.
#pragma once

#include <optional>

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>

#include "core/preferences/look.hpp"
#include "core/review/review_screen.hpp"

namespace tavro::app {

// The seven column widths, shared by the header row and every row.
struct LedgerMetrics {
  static constexpr qreal kPadding = 14;  // left and right of every line
  static constexpr qreal kMinimumFlexible = 220;

  qreal tick = 26;
  qreal number = 26;
  qreal doctype = 96;
  qreal confidence = 80;
  qreal tier = 48;
  qreal source = kMinimumFlexible * 5 / 12;
  qreal destination = kMinimumFlexible * 7 / 12;

  // For a ledger `width` wide whose widest row number is `numberText` wide:
  // the number column that number and a gap of kNumberGap (never less than
  // 26), then the flexible width max(220, width − the rest), five twelfths
  // to the source and seven to the destination.
  static constexpr qreal kNumberGap = 8;
  static LedgerMetrics of(qreal width, qreal numberText = 0);
  bool operator==(const LedgerMetrics&) const = default;
  // A line's full width, padding included (never less than 524).
  qreal lineWidth() const;

  // The header row's height and a row's least height.
  static qreal headerHeight(TavroDensity density) { return byDensity<qreal>(density, 24, 26, 30); }
  static qreal rowHeight(TavroDensity density) { return byDensity<qreal>(density, 24, 30, 38); }
};

// A row's cells, in the order they are shown.
enum class LedgerCell { tick, number, source, destination, doctype, confidence, tier };
inline constexpr LedgerCell kLedgerCells[] = {LedgerCell::tick,    LedgerCell::number,
                                              LedgerCell::source,  LedgerCell::destination,
                                              LedgerCell::doctype, LedgerCell::confidence,
                                              LedgerCell::tier};

namespace ledger {

// The cell's rectangle in a line (a row or the header row) at `line`.
QRectF cellRect(const QRectF& line, const LedgerMetrics& metrics, LedgerCell cell);
// The cell under `point`, none in the padding.
std::optional<LedgerCell> cellAt(const QRectF& line, const LedgerMetrics& metrics, const QPointF& point);
// The tick box: kTickSize square at the tick cell's leading edge, centred
// vertically.
inline constexpr qreal kTickSize = 14;
QRectF tickBox(const QRectF& row, const LedgerMetrics& metrics);
// Whether a click at `point` lands on the tick box (3 px of slack around it).
bool hitsTick(const QRectF& row, const LedgerMetrics& metrics, const QPointF& point);
// What hovering a cell shows; empty: nothing.
QString tooltip(const Proposal& proposal, LedgerCell cell);

// What the cells show as text.
QString destinationText(const Proposal& proposal);
QString doctypeText(const Proposal& proposal);
QString confidenceLabel(const Proposal& proposal);
QString shownCount(qsizetype rows);

}  // namespace ledger

// The ledger's lines for the current batch, filter and search: for each band
// its header, then its rows (a proposal can appear in two bands); with no
// band, one note line. The model follows the app model's batch: a changed
// selection updates exactly the rows of the proposals whose tick changed
// (dataChanged, never a reset); anything else about the batch, the filter or
// the search builds the lines anew.
//
// It also holds the screen's `selected` proposal index: a new batch (another
// analysedAt), or the batch going away, selects its first proposal (or none).
class LedgerModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum class Kind { band, row, note };
  // The kind of a line (an int of Kind).
  static constexpr int kKindRole = Qt::UserRole + 1;

  struct Line {
    Kind kind = Kind::note;
    qsizetype band = -1;  // band and row: the band's position in bands()
    qsizetype row = -1;   // row: the proposal's position in the band
  };

  explicit LedgerModel(AppModel& model, QObject* parent = nullptr);

  RowFilter filter() const { return filter_; }
  void setFilter(RowFilter filter);
  const QString& search() const { return search_; }
  void setSearch(const QString& search);
  const std::optional<qint64>& selected() const { return selected_; }
  void setSelected(std::optional<qint64> index);
  // Selects the batch's first proposal when nothing is selected.
  void selectFirstIfNone();

  const QList<Band>& bands() const { return bands_; }
  const Line& line(int position) const { return lines_.at(position); }
  // The proposal of a row line; null for a band or the note.
  const Proposal* proposal(int position) const;
  bool isTicked(qint64 index) const { return selection_.contains(index); }
  // The largest proposal number shown (0 without proposals).
  qint64 largestIndex() const;
  // The line positions showing the proposal (one or two).
  QList<int> positionsOf(qint64 index) const { return positions_.value(index); }
  // What the destination cell shows: where filing the ticks puts the
  // proposal (review::destinationsByTicks) or a copy's original
  // (review::copiesByTicks), else ledger::destinationText.
  QString destinationText(const Proposal& proposal) const;
  // The note while no band has rows.
  const QString& note() const { return note_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  // Display and accessible text, the tick (CheckStateRole), kKindRole.
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 Q_SIGNALS:
  // The filter, the search or the selected proposal changed.
  void stateChanged();

 private:
  void follow();
  void rebuild();
  void rowsChanged(qint64 index, const QList<int>& roles);

  AppModel& model_;
  RowFilter filter_ = RowFilter::all;
  QString search_;
  std::optional<qint64> selected_;

  // What the lines were built from: the batch's time and proposal indices,
  // and its selection.
  std::optional<QDateTime> analysedAt_;
  QList<qint64> indices_;
  QSet<qint64> selection_;
  QHash<qint64, QString> byTicks_;  // destinationText's names for that selection

  QList<Band> bands_;
  QList<Line> lines_;
  QHash<qint64, QList<int>> positions_;
  QString note_;
};

}  // namespace tavro::app
