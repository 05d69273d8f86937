/*
 * Draws a table of proposals whose header and rows share one set of column widths. TriageList
 * derives the widths from its viewport, hands them to the delegate and then signals them to the
 * header, so captions stay above their cells. The delegate measures and paints through the same
 * helpers and keeps row heights until the model resets. Presses, Space and context menu requests
 * leave the list as signals carrying a proposal's index, not its row position. TriageTable stacks
 * the pieces and shows a shared reason above them when the model has one.
 */
#include "ui/review/triage_table.hpp"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/review/triage_texts.hpp"
#include "ui/design/chips.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/row_actions.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/tick_box.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app {

namespace texts = triage_texts;

namespace {

constexpr qreal kCaptionSize = 8.5;
constexpr qreal kTickSize = 14;
constexpr qreal kNameGap = 2;
constexpr qreal kReasonSpacing = 2;

QFont numberFont() { return TavroFonts::monoFont(10.5); }
QFont nameFont() { return TavroFonts::sansFont(12, QFont::Medium); }
QFont folderFont() { return TavroFonts::monoFont(9.5); }
QFont reasonFont() { return TavroFonts::sansFont(11.5); }

// sizeHint() measures this look and paint() draws it, so a change here reaches both.
ChipLook asReadChip(const Proposal& p) {
  return {triage::asReadText(p), ChipLook::Filled{&TavroPalette::ochre, &TavroPalette::ochreTint}, false, 10.5};
}

// Used for measuring and for painting, with the same width in both, so the text wraps into as many
// lines as its row was given room for. A width of zero or less, as in a very narrow window, is
// raised to 1.
TextBlock reasonBlock(const QString& reason, qreal width) {
  TextBlock block(reason, TextFormat{reasonFont(), kReasonSpacing});
  block.layout(std::max<qreal>(1, width));
  return block;
}

// The left edges of the cells in a line starting at `left`.
struct Edges {
  qreal tick, number, file, reason, asRead, end;
  // Each edge is built on the one before it, and members are initialised in the order they are
  // declared, so the declaration order above must follow this chain.
  Edges(qreal left, const TriageColumns& c)
      : tick(left + TriageColumns::kPadding),
        number(tick + TriageColumns::kTick),
        file(number + TriageColumns::kNumber),
        reason(file + c.file),
        asRead(reason + c.reason),
        end(asRead + TriageColumns::kAsRead) {}
};

qreal lineWidth(const TriageColumns& c) { return TriageColumns::kFixed + c.file + c.reason; }

qreal nameHeight() {
  // Measured at the first call and kept for the life of the process. That works for every row
  // because the name and the folder are each cut to one line, whatever their length.
  static const qreal height = oneLine(QStringLiteral("Xg"), nameFont()).size().height() + kNameGap +
                              oneLine(QStringLiteral("/g"), folderFont()).size().height();
  return height;
}

}  // namespace

// --- TriageHeaderRow ---------------------------------------------------------------------

TriageHeaderRow::TriageHeaderRow(QWidget* parent) : QWidget(parent) {
  // The width hint is ignored and the layout decides the width; the height stays at what
  // sizeHint() gives.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void TriageHeaderRow::setColumns(const TriageColumns& columns) {
  columns_ = columns;
  update();
}

QSize TriageHeaderRow::sizeHint() const {
  return {int(std::ceil(lineWidth(columns_))), int(TriageColumns::headerHeight(Theme::of(this).density))};
}

// The zero width lets the window become narrower than the columns' total.
QSize TriageHeaderRow::minimumSizeHint() const { return {0, sizeHint().height()}; }

bool TriageHeaderRow::event(QEvent* event) {
  // The height hint depends on the density, so the layout has to ask for it again.
  if (event->type() == Theme::changeEvent() || event->type() == QEvent::ParentChange) updateGeometry();
  return QWidget::event(event);
}

void TriageHeaderRow::paintEvent(QPaintEvent*) {
  const TavroPalette palette = Theme::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The same arithmetic as in the rows, starting at 0, so each caption begins exactly where its
  // cell does.
  const Edges e(0, columns_);
  const std::pair<qreal, QStringView> captions[] = {{e.number, texts::kColumnNumber},
                                                    {e.file, texts::kColumnFile},
                                                    {e.reason, texts::kColumnReason},
                                                    {e.asRead, texts::kColumnAsRead}};
  for (const auto& [left, caption] : captions) {
    const TextBlock block = MicroLabel::block(caption.toString(), kCaptionSize);
    block.draw(painter, {left, (height() - block.size().height()) / 2}, palette.ink3);
  }
}

// --- TriageDelegate ------------------------------------------------------------------------

TriageDelegate::TriageDelegate(const TriageRowsModel& model, QObject* parent)
    : QAbstractItemDelegate(parent), model_(model) {}

QRectF TriageDelegate::tickBox(const QRectF& row, TavroDensity density) const {
  const Edges e(row.left(), columns_);
  // The box sits one pixel below the other cells' top. With an inset of 9, a row at y 100 has its
  // box from 110 to 124, which is why measure() counts kTickSize + 1.
  return {e.tick, row.top() + TriageColumns::rowInset(density) + 1, kTickSize, kTickSize};
}

QRectF TriageDelegate::fileCell(const QRectF& row) const {
  const Edges e(row.left(), columns_);
  // Covers the full column and row height, gap and insets included, so the tooltip also answers
  // beside the text.
  return {e.file, row.top(), columns_.file, row.height()};
}

int TriageDelegate::measure(const Proposal& p, TavroDensity density) const {
  const Kept* kept = heights_.contains(p.index) ? &heights_[p.index] : nullptr;
  // A kept height counts only for the same reason width and density. The text is not compared, so
  // whatever changes a shown reason must also lead to forgetHeights(). Exact comparison of the
  // widths works because the kept one is a plain copy.
  if (kept && kept->width == columns_.reason && kept->density == density) return kept->height;
  ++measured_;
  const qreal reason = reasonBlock(model_.shownReason(p), columns_.reason - TriageColumns::kCellGap).size().height();
  // The tallest cell sets the height, and rounding up keeps its last line from being cut. If the
  // tallest is 31.5 and the inset 9, then 31.5 + 18 = 49.5 becomes 50.
  const qreal content = std::max({nameHeight(), reason, Chip::measure(asReadChip(p)).height(), kTickSize + 1});
  const int height = int(std::ceil(content + 2 * TriageColumns::rowInset(density)));
  // Replaces the row's earlier entry: one width is kept per row, so going back to a former width
  // measures again.
  heights_.insert(p.index, {columns_.reason, density, height});
  return height;
}

QSize TriageDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return {int(std::ceil(lineWidth(columns_))), measure(model_.proposal(index.row()), Theme::of(option.widget).density)};
}

void TriageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const Proposal& p = model_.proposal(index.row());
  const TavroPalette palette = Theme::of(option.widget);
  const QRectF r(option.rect);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const bool ticked = model_.isTicked(p.index);
  if (ticked) {
    painter->fillRect(r, palette.accentTint);
    painter->fillRect(QRectF(r.left(), r.top(), 2, r.height()), palette.accent);
  }
  painter->fillRect(QRectF(r.left(), r.bottom(), r.width(), 1), palette.rule2);

  paintTickBox(*painter, tickBox(r, palette.density), palette, ticked, true);

  const Edges e(r.left(), columns_);
  const qreal top = r.top() + TriageColumns::rowInset(palette.density);
  oneLine(QString::number(p.index), numberFont()).draw(*painter, {e.number, top}, palette.ink3);

  const qreal fileWidth = columns_.file - TriageColumns::kCellGap;
  const TextBlock name = oneLine(elidedLine(p.sourceName(), nameFont(), fileWidth, Qt::ElideMiddle), nameFont());
  name.draw(*painter, {e.file, top}, palette.ink);
  oneLine(elidedLine(triage::folderOf(p.source), folderFont(), fileWidth, Qt::ElideLeft), folderFont())
      .draw(*painter, {e.file, top + name.size().height() + kNameGap}, palette.ink3);

  const QString reason = model_.shownReason(p);
  // A row that shows something other than its own full reason gets the fainter ink.
  reasonBlock(reason, columns_.reason - TriageColumns::kCellGap)
      .draw(*painter, {e.reason, top}, reason == triage::reasonText(p) ? palette.ink2 : palette.ink3);

  const ChipLook chip = asReadChip(p);
  const QSizeF chipSize = Chip::measure(chip);
  // A long chip is held to its column instead of running past the row's end.
  Chip::paint(*painter, QRectF(e.asRead, top, std::min(chipSize.width(), TriageColumns::kAsRead), chipSize.height()),
              chip, palette);
  // The row Space ticks, as the Lint list rings its own.
  if (option.state & QStyle::State_HasFocus) {
    paint::strokeInside(*painter, r.adjusted(2, 1, -2, -2), paint::Corners::all(4), 1.5, palette.accent);
  }
  painter->restore();
}

// --- TriageList -------------------------------------------------------------------------------

TriageList::TriageList(TriageRowsModel& model, QWidget* parent)
    : RowList(parent), model_(model), delegate_(new TriageDelegate(model, this)) {
  setModel(&model_);
  setItemDelegate(delegate_);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // An always visible bar keeps the viewport's width independent of how many rows there are.
  // Otherwise the bar's coming and going would change the columns, then the wrapping, and with it
  // the row heights.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setAccessibleName(texts::kRowsName.toString());
  // Heights are kept by proposal index, and after a reset the same index may stand for another
  // document or show another reason.
  connect(&model_, &QAbstractItemModel::modelReset, delegate_, &TriageDelegate::forgetHeights);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
    if (const Proposal* p = proposalAt(point)) Q_EMIT rowMenuRequested(p->index, viewport()->mapToGlobal(point));
  });
  // A row's accessible action and Space on the current row do what a press does.
  connect(RowActions::install(this), &RowActions::actionRequested, this, [this](const QModelIndex& index) {
    if (index.row() < model_.rowCount()) Q_EMIT rowPressed(model_.proposal(index.row()).index);
  });
  // The first widths are taken here, once the delegate exists. Nobody can be connected to
  // columnsChanged yet, so TriageTable reads columns() itself.
  measure();
}

void TriageList::measure() {
  const TriageColumns columns = TriageColumns::of(viewport()->width());
  // A resize that leaves the columns alone, such as one in height, costs no layout and sends no
  // signal.
  if (columns == columns_) return;
  columns_ = columns;
  // The delegate must have the new widths before the scheduled layout asks it for row heights.
  delegate_->setColumns(columns_);
  scheduleDelayedItemsLayout();
  Q_EMIT columnsChanged(columns_);
}

QString TriageList::tooltipAt(const QPoint& point) const {
  const Proposal* p = proposalAt(point);
  const bool onFile = p && delegate_->fileCell(QRectF(visualRect(indexAt(point)))).contains(QPointF(point));
  // The painted name and folder may both be cut, so the tip gives the uncut path.
  return onFile ? p->source : QString();
}

const Proposal* TriageList::proposalAt(const QPoint& point) const {
  const QModelIndex i = indexAt(point);
  // Null between or below rows. The pointer leads into the model's rows and must not be held
  // across anything that can replace them.
  return i.isValid() ? &model_.proposal(i.row()) : nullptr;
}

QItemSelectionModel::SelectionFlags TriageList::selectionCommand(const QModelIndex& index, const QEvent* event) const {
  Q_UNUSED(index);
  return rowActionCommand(event);
}

void TriageList::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint point = event->position().toPoint();
    if (const Proposal* p = proposalAt(point)) {
      // Copied out first, because a slot reached from the next two calls may change the model and
      // leave `p` dangling.
      const qint64 index = p->index;
      // The pressed row becomes the keyboard's current row.
      selectionModel()->setCurrentIndex(indexAt(point), QItemSelectionModel::NoUpdate);
      Q_EMIT rowPressed(index);
    }
  }
  // Accepted for every button and not passed on, so the base class makes no selection of its own
  // from a press.
  event->accept();
}

// --- TriageTable --------------------------------------------------------------------------------

TriageTable::TriageTable(TriageRowsModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      shared_(new WrapText(QString(), reasonFont(), &TavroPalette::ink2)),
      sharedBlock_(new QWidget()),
      header_(new TriageHeaderRow()),
      list_(new TriageList(model)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  shared_->setObjectName(QStringLiteral("sharedReason"));
  shared_->setLineSpacing(kReasonSpacing);
  auto* block = new QVBoxLayout(sharedBlock_);
  block->setContentsMargins(0, 0, 0, 0);
  block->setSpacing(0);
  auto* line = new QVBoxLayout();
  line->setContentsMargins(int(TriageColumns::kPadding), 9, int(TriageColumns::kPadding), 9);
  line->addWidget(shared_);
  block->addLayout(line);
  // The rule lives inside the block, so hiding the block removes the text, its margins and the
  // rule together.
  block->addWidget(new Rule(RuleLook{}));
  column->addWidget(sharedBlock_);
  column->addWidget(header_);
  column->addWidget(new Rule({true}));
  column->addWidget(list_, 1);
  // The list took its widths in its own constructor, before the connection below existed.
  header_->setColumns(list_->columns());
  connect(list_, &TriageList::columnsChanged, header_, &TriageHeaderRow::setColumns);
  connect(&model_, &QAbstractItemModel::modelReset, this, &TriageTable::followRows);
  // The model may already hold rows, for which no reset will arrive.
  followRows();
}

void TriageTable::followRows() {
  const std::optional<QString>& reason = model_.sharedReason();
  shared_->setText(reason ? triage::sharedReasonLine(*reason) : QString());
  sharedBlock_->setVisible(reason.has_value());
}

}  // namespace tavro::app
