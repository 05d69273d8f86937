/*
 * Paints a list of moved documents and turns presses, Space, a row's accessible action and menu
 * choices into signals that carry a move's destination. One static geometry function places a
 * row's texts and buttons: the delegate paints by it, the press handler tests hits by it and the
 * row height is read from it, so the three agree as long as they use the same padding. The buttons
 * are drawn, not widgets, so "enabled" is a flag on the list that painting, pressing and the menu
 * read.
 */
#include "ui/review/moves_list.hpp"

#include <QAbstractItemDelegate>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "core/shell/app_model.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/row_actions.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"
#include "ui/review/review_view_texts.hpp"

namespace tavro::app {

namespace texts = review_view_texts;

namespace {

constexpr qreal kSide = 18;
constexpr qreal kGap = 3;
constexpr qreal kButtonGap = 8;
constexpr qreal kButtonTop = 3;
constexpr QSizeF kButtonPadding{11, 5};
constexpr qreal kButtonRadius = 6;

QFont nameFont() { return TavroFonts::sansFont(12, QFont::Medium); }
QFont destinationFont() { return TavroFonts::monoFont(10); }
QFont buttonFont() { return TavroFonts::sansFont(11.5, QFont::Medium); }

// Measured on fixed letters, not on a move's own text, so a row is as high for one name as for
// another.
qreal lineHeight(const QFont& font) { return oneLine(QStringLiteral("Xg"), font).size().height(); }

// The label's size plus the padding on both sides, rounded up to whole pixels: a text of 60.2 × 14
// gives 82.2 × 24, so 83 × 24.
QSizeF buttonSize(const QString& label) {
  const QSizeF text = oneLine(label, buttonFont()).size();
  return {std::ceil(text.width() + 2 * kButtonPadding.width()), std::ceil(text.height() + 2 * kButtonPadding.height())};
}

class MovesDelegate : public QAbstractItemDelegate {
 public:
  explicit MovesDelegate(MovesList& list) : QAbstractItemDelegate(&list), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {0, MovesList::rowHeight(list_.padding())};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const TavroPalette palette = Theme::of(option.widget);
    const MoveRecord& move = list_.moves().move(index.row());
    const QRectF r(option.rect);
    const MovesList::Geometry g = MovesList::geometry(r, list_.padding());
    painter->save();
    // The tint follows the focused current row, not the selection, which a press leaves as it was.
    if (option.state & QStyle::State_HasFocus) painter->fillRect(r, palette.accentTint);
    painter->fillRect(QRectF(r.left(), r.bottom(), r.width(), 1), palette.rule2);
    oneLine(elidedLine(lastPathComponent(move.from), nameFont(), g.name.width(), Qt::ElideMiddle), nameFont())
        .draw(*painter, g.name.topLeft(), palette.ink);
    oneLine(elidedLine(texts::kArrow + move.to, destinationFont(), g.destination.width(), Qt::ElideMiddle),
            destinationFont())
        .draw(*painter, g.destination.topLeft(), palette.ink2);
    button(*painter, g.resolve, texts::kResolveForSend, palette, list_.resolveEnabled());
    button(*painter, g.show, texts::kShowInFolder, palette, true);
    painter->restore();
  }

 private:
  // A quiet secondary button, as TavroButton paints one.
  static void button(QPainter& painter, const QRectF& shape, const QString& label, const TavroPalette& palette,
                     bool enabled) {
    painter.save();
    painter.setOpacity(TavroButton::opacity(TavroButton::Kind::secondary, enabled, false));
    paint::strokeInside(painter, shape, paint::Corners::all(kButtonRadius), 1, palette.rule);
    const TextBlock text = oneLine(label, buttonFont());
    text.draw(painter,
              {shape.left() + (shape.width() - text.size().width()) / 2,
               shape.top() + (shape.height() - text.size().height()) / 2},
              palette.ink2);
    painter.restore();
  }

  MovesList& list_;
};

}  // namespace

// Reads only the row's left, top and width, since its height is what rowHeight derives from the
// result. A row 400 wide leaves 364 for the texts; one narrower than 36 leaves 0, while the
// buttons keep their labels' size.
MovesList::Geometry MovesList::geometry(const QRectF& row, int padding) {
  Geometry g;
  const qreal width = std::max<qreal>(0, row.width() - 2 * kSide);
  qreal y = row.top() + padding;
  g.name = QRectF(row.left() + kSide, y, width, lineHeight(nameFont()));
  y += g.name.height() + kGap;
  g.destination = QRectF(row.left() + kSide, y, width, lineHeight(destinationFont()));
  y += g.destination.height() + kGap + kButtonTop;
  g.resolve = QRectF(QPointF(row.left() + kSide, y), buttonSize(texts::kResolveForSend));
  g.show = QRectF(QPointF(g.resolve.right() + kButtonGap, y), buttonSize(texts::kShowInFolder));
  return g;
}

int MovesList::rowHeight(int padding) {
  // With the top at 0, the buttons' bottom is the height so far, and the padding is added once
  // more below. The 400 is arbitrary, as no part's height depends on the width.
  const Geometry g = geometry(QRectF(0, 0, 400, 0), padding);
  return int(std::ceil(g.resolve.bottom() + padding));
}

MovesList::MovesList(FiledMoves& moves, QWidget* parent) : RowList(parent), moves_(moves) {
  setModel(&moves_);
  setItemDelegate(new MovesDelegate(*this));
  // Holds because rowHeight takes nothing from the move itself; rows of differing heights would
  // need this off.
  setUniformItemSizes(true);
  setAccessibleName(texts::kMovesName);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Space and a row's accessible action do what the safe button does.
  connect(RowActions::install(this), &RowActions::actionRequested, this, [this](const QModelIndex& index) {
    if (index.isValid()) Q_EMIT showRequested(moves_.move(index.row()).to);
  });
  connect(this, &QWidget::customContextMenuRequested, this, &MovesList::menuAt);
}

int MovesList::padding() const { return Theme::of(this).scale(6, 9, 14); }

void MovesList::setResolveEnabled(bool enabled) {
  if (resolveEnabled_ == enabled) return;
  resolveEnabled_ = enabled;
  // The button's opacity is worked out while painting, so a repaint is enough; no size changes.
  viewport()->update();
}

QString MovesList::tooltipAt(const QPoint& point) const {
  const QModelIndex i = indexAt(point);
  return i.isValid() ? moves_.move(i.row()).to : QString();
}

void MovesList::mousePressEvent(QMouseEvent* event) {
  const QModelIndex i = indexAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || !i.isValid()) {
    event->accept();
    return;
  }
  // Makes the pressed row the one Space acts on, without touching the selection.
  selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
  const Geometry g = geometry(QRectF(visualRect(i)), padding());
  const QString& to = moves_.move(i.row()).to;
  // In a row starting at 0, a resolve button 83 wide ends at 101 and the other starts at 109, so a
  // press between them only moves the current row.
  if (g.resolve.contains(event->position()) && resolveEnabled_) Q_EMIT resolveRequested(to);
  if (g.show.contains(event->position())) Q_EMIT showRequested(to);
  event->accept();
}

void MovesList::menuAt(const QPoint& point) {
  // A point off the rows falls back to the current row, and the menu then opens at that row's
  // centre.
  const QModelIndex i = indexAt(point).isValid() ? indexAt(point) : currentIndex();
  if (!i.isValid()) return;
  // Copied, because popup returns at once and the entries run later, when the model may have
  // changed.
  const QString to = moves_.move(i.row()).to;
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* resolve = menu->addAction(texts::kResolveForSend, this, [this, to] { Q_EMIT resolveRequested(to); });
  resolve->setEnabled(resolveEnabled_);
  menu->addAction(texts::kShowInFolder, this, [this, to] { Q_EMIT showRequested(to); });
  menu->addAction(texts::kCopyDestination, this, [to] { QGuiApplication::clipboard()->setText(to); });
  menu->popup(viewport()->mapToGlobal(indexAt(point).isValid() ? point : visualRect(i).center()));
}

}  // namespace tavro::app
