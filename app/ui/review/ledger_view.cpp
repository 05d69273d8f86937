/*
 * Shows proposals as a table: a list painted by a delegate under a separate header row.
 * LedgerList::measure works out the column metrics from the viewport width and the largest row
 * number, then passes them to the delegate directly and to the header by signal; painting,
 * tooltips and tick hits use the same metrics, so they agree on where a cell is. The selection
 * belongs to LedgerModel: clicks and keyboard moves only emit rowPressed, and followSelected
 * brings the list's current row in line when the model reports a change.
 */
#include "ui/review/ledger_view.hpp"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/review/copies.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/row_actions.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/tick_box.hpp"
#include "ui/review/review_view_texts.hpp"

namespace tavro::app {

namespace texts = review_view_texts;

namespace {

constexpr qreal kCaptionSize = 8.5;
// bandHeight adds these paddings and paintBand takes them off again, so both must use the same
// values.
constexpr qreal kBandTop = 7;
constexpr qreal kBandBottom = 5;
constexpr qreal kBandGap = 8;
constexpr qreal kNotePadding = 24;

// These helpers keep measuring and painting on the same fonts. The number column, for example, is
// sized with numberFont() in measure and drawn with it in paintRow; two different fonts there
// could cut digits off.
QFont numberFont() { return TavroFonts::monoFont(10.5); }
QFont sourceFont(bool selected) { return TavroFonts::sansFont(12, selected ? QFont::DemiBold : QFont::Normal); }
QFont destinationFont() { return TavroFonts::monoFont(10.5); }
QFont doctypeFont() { return TavroFonts::sansFont(11); }
QFont tierFont() { return TavroFonts::monoFont(10); }
QFont bandCountFont() { return TavroFonts::monoFont(10); }
QFont bandNoteFont() { return TavroFonts::sansFont(10.5); }
QFont noteFont() { return TavroFonts::sansFont(12); }

// One line of text in `area`, cut to fit, vertically centred.
void drawLine(QPainter& painter, const QRectF& area, const QString& text, const QFont& font,
              const QColor& colour, Qt::TextElideMode mode) {
  // A narrow cell can end up with no room once its padding is taken off: 8 wide less 10 gives -2,
  // and nothing is drawn.
  if (text.isEmpty() || area.width() <= 0) return;
  const TextBlock block = oneLine(elidedLine(text, font, area.width(), mode), font);
  block.draw(painter, {area.left(), area.top() + (area.height() - block.size().height()) / 2}, colour);
}

// The cell's rectangle without its trailing padding.
QRectF textArea(const QRectF& line, const LedgerMetrics& metrics, LedgerCell cell, qreal trailing) {
  return ledger::cellRect(line, metrics, cell).adjusted(0, 0, -trailing, 0);
}

qreal bandHeight() {
  // Measured on sample strings, so all bands share one height whatever their own text. If the
  // tallest sample is 12.3, the band is 7 + 13 + 5 = 25 high.
  const qreal text = std::max({MicroLabel::block(QStringLiteral("X"), kCaptionSize).size().height(),
                               oneLine(QStringLiteral("0"), bandCountFont()).size().height(),
                               oneLine(QStringLiteral("Xg"), bandNoteFont()).size().height()});
  return kBandTop + std::ceil(text) + kBandBottom;
}

}  // namespace

Tint bandTint(BandTint tint) {
  switch (tint) {
    case BandTint::green: return &TavroPalette::green;
    case BandTint::ochre: return &TavroPalette::ochre;
    // Leaves the switch for the return below, which also covers a value outside the enum.
    case BandTint::ink3: break;
  }
  return &TavroPalette::ink3;
}

// --- LedgerHeaderRow ------------------------------------------------------------------

LedgerHeaderRow::LedgerHeaderRow(QWidget* parent) : QWidget(parent) {
  // The width hint is ignored so that a line wider than the window does not force the window
  // wider; the list scrolls sideways instead.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void LedgerHeaderRow::setMetrics(const LedgerMetrics& metrics) {
  // A repaint is enough: the height depends on the theme's density, not on the metrics, and the
  // width hint is ignored.
  metrics_ = metrics;
  update();
}

void LedgerHeaderRow::setOffset(int offset) {
  if (offset_ == offset) return;
  offset_ = offset;
  update();
}

QSize LedgerHeaderRow::sizeHint() const {
  return {int(std::ceil(metrics_.lineWidth())), int(LedgerMetrics::headerHeight(Theme::of(this).density))};
}

QSize LedgerHeaderRow::minimumSizeHint() const { return {0, sizeHint().height()}; }

bool LedgerHeaderRow::event(QEvent* event) {
  // Its height follows the density of the theme it sits in.
  if (event->type() == Theme::changeEvent() || event->type() == QEvent::ParentChange) updateGeometry();
  return QWidget::event(event);
}

void LedgerHeaderRow::paintEvent(QPaintEvent*) {
  const TavroPalette palette = Theme::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The whole line is shifted left by the scroll offset, then cut into cells as in the delegate.
  // At offset 30, a caption that starts at 200 in the line is painted at 170, above its scrolled
  // column.
  const QRectF line(-offset_, 0, metrics_.lineWidth(), height());
  const std::pair<LedgerCell, QString> captions[] = {
      {LedgerCell::number, texts::kColumnNumber},           {LedgerCell::source, texts::kColumnSource},
      {LedgerCell::destination, texts::kColumnDestination}, {LedgerCell::doctype, texts::kColumnDoctype},
      {LedgerCell::confidence, texts::kColumnConfidence},   {LedgerCell::tier, texts::kColumnTier}};
  for (const auto& [cell, caption] : captions) {
    const QRectF area = ledger::cellRect(line, metrics_, cell);
    const TextBlock block = MicroLabel::block(caption, kCaptionSize);
    block.draw(painter, {area.left(), area.top() + (area.height() - block.size().height()) / 2},
               palette.ink3);
  }
}

// --- LedgerDelegate -----------------------------------------------------------------------

LedgerDelegate::LedgerDelegate(const LedgerModel& model, QObject* parent)
    : QAbstractItemDelegate(parent), model_(model) {}

QSize LedgerDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int width = int(std::ceil(metrics_.lineWidth()));
  switch (LedgerModel::Kind(index.data(LedgerModel::kKindRole).toInt())) {
    case LedgerModel::Kind::row:
      return {width, int(LedgerMetrics::rowHeight(Theme::of(option.widget).density))};
    case LedgerModel::Kind::band:
      return {width, int(bandHeight())};
    case LedgerModel::Kind::note: break;
  }
  // The note wraps to the visible width, not to the line width, so it can be read without
  // scrolling sideways. The cast is unchecked: a widget passed in the option has to be a
  // QListView.
  const int noteWidth = option.widget ? static_cast<const QListView*>(option.widget)->viewport()->width()
                                      : width;
  TextBlock note(model_.note(), {noteFont()});
  // A viewport of 40 would leave 40 - 48 = -8, so the layout width is held at 1 or more.
  note.layout(std::max<qreal>(1, noteWidth - 2 * kNotePadding));
  return {noteWidth, int(std::ceil(note.size().height() + 2 * kNotePadding))};
}

void LedgerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  // The view uses one painter for many items, so the hint and pens set here must not carry over to
  // the next one.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // The line is looked up by row number, so the index has to come from the same model the delegate
  // was built with; LedgerList passes one model to both.
  const LedgerModel::Line& line = model_.line(index.row());
  switch (line.kind) {
    case LedgerModel::Kind::band:
      paintBand(*painter, option, model_.bands().at(line.band));
      break;
    case LedgerModel::Kind::row:
      // Relies on the model having a proposal for a line of kind row. Bands and the note do not
      // reach this call.
      paintRow(*painter, option, *model_.proposal(index.row()));
      break;
    case LedgerModel::Kind::note: {
      TextBlock note(model_.note(), {noteFont()});
      // Font, padding and minimum width have to match sizeHint, which reserved the height for this
      // text.
      note.layout(std::max<qreal>(1, option.rect.width() - 2 * kNotePadding));
      note.draw(*painter, QPointF(option.rect.topLeft()) + QPointF(kNotePadding, kNotePadding),
                Theme::of(option.widget).ink3);
      break;
    }
  }
  painter->restore();
}

void LedgerDelegate::paintBand(QPainter& painter, const QStyleOptionViewItem& option, const Band& band) const {
  const TavroPalette palette = Theme::of(option.widget);
  const QRectF r(option.rect);
  painter.fillRect(r, palette.sunk);
  painter.fillRect(QRectF(r.left(), r.bottom() + 1 - 1, r.width(), 1), palette.rule2);
  const QRectF content = r.adjusted(LedgerMetrics::kPadding, kBandTop, -LedgerMetrics::kPadding, -kBandBottom);
  // Centres each block on the band's content box, so texts of different heights share one middle
  // line.
  const auto centred = [&](const TextBlock& block, qreal x) {
    return QPointF(x, content.top() + (content.height() - block.size().height()) / 2);
  };
  qreal x = content.left();
  const TextBlock label = MicroLabel::block(band.label, kCaptionSize);
  label.draw(painter, centred(label, x), bandTint(band.tint).in(palette));
  x += label.size().width() + kBandGap;
  const TextBlock count = oneLine(ledger::shownCount(band.rows.size()), bandCountFont());
  count.draw(painter, centred(count, x), palette.ink3);
  x += count.size().width() + kBandGap;
  const TextBlock note = oneLine(band.note, bandNoteFont());
  // The note is set against the right edge but never closer than the gap to x. With x at 120, the
  // right edge at 400 and a note 100 wide, it starts at 300 and the rule fills 120 to 292. A note
  // 300 wide starts at 128, leaves no room for a rule and runs past the right edge.
  const qreal noteLeft = std::max(x + kBandGap, content.right() - note.size().width());
  if (noteLeft - kBandGap > x) {
    painter.fillRect(QRectF(x, std::round(content.center().y()), noteLeft - kBandGap - x, 1), palette.rule2);
  }
  note.draw(painter, centred(note, noteLeft), palette.ink3);
}

void LedgerDelegate::paintRow(QPainter& painter, const QStyleOptionViewItem& option, const Proposal& p) const {
  const TavroPalette palette = Theme::of(option.widget);
  const QRectF r(option.rect);
  // With nothing selected the optional is empty and equals no index. The match is by proposal, not
  // by row, so one shown in two bands is highlighted in both.
  const bool selected = model_.selected() == p.index;
  if (selected) {
    painter.fillRect(r, palette.accentTint);
    painter.fillRect(QRectF(r.left(), r.top(), 2, r.height()), palette.accent);
  }
  painter.fillRect(QRectF(r.left(), r.bottom(), r.width(), 1), palette.rule2);

  // Copies get no box. A skipped proposal gets one with the last flag false, in line with the
  // click and action handlers, which emit no tick for it.
  if (!review::isCopy(p)) paintTickBox(painter, ledger::tickBox(r, metrics_), palette, model_.isTicked(p.index), !p.skip);

  drawLine(painter, textArea(r, metrics_, LedgerCell::number, 0), QString::number(p.index), numberFont(),
           palette.ink3, Qt::ElideRight);
  // Cut in the middle, which keeps the start of the name and its extension in view.
  drawLine(painter, textArea(r, metrics_, LedgerCell::source, 10), p.sourceName(), sourceFont(selected),
           palette.ink, Qt::ElideMiddle);
  // Cut on the left, so the end of the destination is what stays readable.
  drawLine(painter, textArea(r, metrics_, LedgerCell::destination, 10), model_.destinationText(p),
           destinationFont(), p.skip ? palette.ink3 : palette.ink2, Qt::ElideLeft);
  drawLine(painter, textArea(r, metrics_, LedgerCell::doctype, 8), ledger::doctypeText(p), doctypeFont(),
           p.skip ? palette.ochre : palette.ink, Qt::ElideRight);
  const ConfidenceBarLook bar{p.confidence, ledger::confidenceLabel(p)};
  const QRectF confidence = ledger::cellRect(r, metrics_, LedgerCell::confidence);
  // The bar keeps its natural size unless the cell is narrower: a bar 70 wide in a cell of 60 is
  // painted 60 wide.
  const QSizeF barSize = ConfidenceBar::measure(bar);
  ConfidenceBar::paint(painter,
                       QRectF(confidence.left(), confidence.top() + (confidence.height() - barSize.height()) / 2,
                              std::min(barSize.width(), confidence.width()), barSize.height()),
                       bar, palette);
  drawLine(painter, textArea(r, metrics_, LedgerCell::tier, 0), p.classifier, tierFont(), palette.ink3,
           Qt::ElideRight);
}

// --- LedgerList ---------------------------------------------------------------------------------

LedgerList::LedgerList(LedgerModel& model, QWidget* parent)
    : RowList(parent), model_(model), delegate_(new LedgerDelegate(model, this)) {
  // Must come before followSelected, which uses the selection model that setModel creates.
  setModel(&model_);
  setItemDelegate(delegate_);
  // Makes the scroll bar count pixels, which is the unit LedgerHeaderRow::setOffset needs to shift
  // its captions.
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setMouseTracking(false);
  setAccessibleName(texts::kProposalsName);
  // The point is in viewport coordinates, hence the mapping through viewport(). A request over a
  // band, the note or empty space emits nothing.
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
    if (const Proposal* p = proposalAt(point)) Q_EMIT rowMenuRequested(p->index, viewport()->mapToGlobal(point));
  });
  // Follows the same rule as a click on the tick box: a skipped proposal cannot be ticked.
  connect(RowActions::install(this), &RowActions::actionRequested, this, [this](const QModelIndex& index) {
    const Proposal* p = model_.proposal(index.row());
    if (p && !p->skip) Q_EMIT tickPressed(p->index);
  });
  connect(&model_, &LedgerModel::stateChanged, this, &LedgerList::followSelected);
  connect(&model_, &QAbstractItemModel::modelReset, this, &LedgerList::followSelected);
  // A batch of another size may number its rows with more digits.
  connect(&model_, &QAbstractItemModel::modelReset, this, &LedgerList::measure);
  followSelected();
  measure();
}

void LedgerList::followSelected() {
  const std::optional<qint64>& selected = model_.selected();
  const QList<int> positions = selected ? model_.positionsOf(*selected) : QList<int>();
  // A proposal shown in two bands stays current where it is.
  if (positions.contains(currentIndex().row())) return;
  // If the selected proposal sits at rows 2 and 9, a current row of 9 has already been kept above;
  // from any other row the list goes to 2. With no position, the invalid index clears the current
  // row.
  const QModelIndex target = positions.isEmpty() ? QModelIndex() : model_.index(positions.first());
  // NoUpdate leaves Qt's own selection alone, since the highlight is painted from the model. A
  // move to a new row still runs currentChanged, which emits rowPressed for the proposal already
  // selected.
  selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
}

void LedgerList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  RowList::currentChanged(current, previous);
  // This is how keyboard moves select a proposal. Clearing the current row emits nothing.
  if (const Proposal* p = current.isValid() ? model_.proposal(current.row()) : nullptr) Q_EMIT rowPressed(p->index);
}

QModelIndex LedgerList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // Band headers and the note are passed over: the current row is always a
  // proposal.
  const QModelIndex current = currentIndex();
  // The base class picks a line without regard to its kind; the loops below move on to a proposal.
  // With a band at 0, proposals at 1 and 2, a band at 3 and a proposal at 4, Down from 2 lands on
  // 3 and goes on to 4. Up from 1 lands on 0, finds nothing above and comes back to 1.
  QModelIndex next = RowList::moveCursor(action, modifiers);
  if (!next.isValid()) return current;
  // End counts as backward because it lands on the last line: if that is no proposal, the nearest
  // one lies above it.
  const bool back = action == MoveUp || action == MovePageUp || action == MoveEnd || action == MovePrevious ||
                    action == MoveLeft;
  for (int row = next.row(); row >= 0 && row < model_.rowCount(); row += back ? -1 : 1) {
    if (model_.proposal(row)) return model_.index(row);
  }
  // Nothing past a header at either end: go the other way from there.
  for (int row = next.row(); row >= 0 && row < model_.rowCount(); row += back ? 1 : -1) {
    if (model_.proposal(row)) return model_.index(row);
  }
  // Reached when the list holds no proposal at all.
  return current;
}

QItemSelectionModel::SelectionFlags LedgerList::selectionCommand(const QModelIndex& index, const QEvent* event) const {
  Q_UNUSED(index);
  return rowActionCommand(event);
}

void LedgerList::measure() {
  const qreal number = QFontMetricsF(numberFont()).horizontalAdvance(QString::number(model_.largestIndex()));
  const LedgerMetrics metrics = LedgerMetrics::of(viewport()->width(), number);
  // Unchanged metrics stop here, so a reset that alters no column costs no new layout and sends no
  // signal.
  if (metrics == metrics_) return;
  metrics_ = metrics;
  // The delegate is updated before the layout is scheduled, because its sizeHint takes the line
  // width from these metrics.
  delegate_->setMetrics(metrics_);
  scheduleDelayedItemsLayout();
  Q_EMIT metricsChanged(metrics_);
}

QString LedgerList::tooltipAt(const QPoint& point) const {
  const Proposal* p = proposalAt(point);
  // Without a proposal the cell stays empty, so p is read below only when it is not null.
  // visualRect already includes scrolling, so the point can be compared with it directly.
  const std::optional<LedgerCell> cell =
      p ? ledger::cellAt(QRectF(visualRect(indexAt(point))), metrics_, QPointF(point)) : std::nullopt;
  // The painted destination may be cut, so its tooltip gives the text in full. A missing or empty
  // one falls through to the general tooltip.
  if (cell == LedgerCell::destination && p->dest && !p->dest->isEmpty()) return model_.destinationText(*p);
  return cell ? ledger::tooltip(*p, *cell) : QString();
}

const Proposal* LedgerList::proposalAt(const QPoint& point) const {
  const QModelIndex i = indexAt(point);
  return i.isValid() ? model_.proposal(i.row()) : nullptr;
}

void LedgerList::mousePressEvent(QMouseEvent* event) {
  // Other buttons are swallowed here, so a right click neither selects nor ticks; the menu comes
  // through its own signal.
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  const QPoint point = event->position().toPoint();
  if (const Proposal* p = proposalAt(point)) {
    // The index and the tick test are taken before anything is emitted, since a handler may change
    // the model and leave p pointing at nothing valid.
    const qint64 index = p->index;
    const bool onTick = !p->skip && ledger::hitsTick(QRectF(visualRect(indexAt(point))), metrics_, event->position());
    // The pressed row, its tick box included, becomes the keyboard's current
    // row and the selected one: Space then acts on the row just clicked.
    selectionModel()->setCurrentIndex(indexAt(point), QItemSelectionModel::NoUpdate);
    // Needed when the clicked row is already current, as currentChanged does not run then. A click
    // on another row emits rowPressed twice with the same index, so handlers have to accept a
    // repeat.
    Q_EMIT rowPressed(index);
    if (onTick) Q_EMIT tickPressed(index);
  }
  event->accept();
}

// --- LedgerView -------------------------------------------------------------------------------------

LedgerView::LedgerView(LedgerModel& model, QWidget* parent)
    : QWidget(parent), header_(new LedgerHeaderRow()), list_(new LedgerList(model)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(header_);
  column->addWidget(new Rule({true}));
  column->addWidget(list_, 1);
  // The list measured itself in its constructor, before the connection below existed, so the first
  // metrics are copied by hand.
  header_->setMetrics(list_->metrics());
  connect(list_, &LedgerList::metricsChanged, header_, &LedgerHeaderRow::setMetrics);
  // The header sits outside the scrolling list, so it follows sideways scrolling only through this
  // signal.
  connect(list_->horizontalScrollBar(), &QScrollBar::valueChanged, header_, &LedgerHeaderRow::setOffset);
}

}  // namespace tavro::app
