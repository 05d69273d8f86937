/*
 * Keeps a list of options and a list of row buttons matched by index, and turns a click on a row
 * into a call of that option's action. setOptions() fits the number of rows to the options, copies
 * each option into its row and pads the rows; the rows draw no background or ring themselves, so
 * paintRow() does it from each row's geometry and top padding. A click runs through pressed() to
 * the option's choose function, and the lit row changes when new options are set. An accessibility
 * factory, installed with the first list, presents the rows as radio buttons.
 */
#include "ui/classify/default_engine_rows.hpp"

#include <QAccessibleWidget>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/design/accessible.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app {

namespace {

constexpr qreal kRingStroke = 1.5, kDot = 6, kRingDrop = 2;

QFont nameFont(bool selected) { return TavroFonts::monoFont(11.5, selected ? QFont::DemiBold : QFont::Normal); }

}  // namespace

// One row: a button over its whole rectangle; the list paints its fill and
// ring, the two texts are children that let presses through.
class DefaultEngineRow : public QAbstractButton {
 public:
  // The index is captured for the row's whole life. That holds because setOptions() adds and
  // removes rows only at the end, so a surviving row never changes place.
  DefaultEngineRow(DefaultEngineRows* list, int index)
      : QAbstractButton(list),
        name_(new WrapText({}, nameFont(false), &TavroPalette::ink)),
        help_(new WrapText({}, TavroFonts::sansFont(11), &TavroPalette::ink2)) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(DefaultEngineRows::kTextGap);
    column->addWidget(name_);
    column->addWidget(help_);
    help_->setLineSpacing(4);
    connect(this, &QAbstractButton::clicked, list, [list, index] { list->pressed(index); });
  }

  void present(const DefaultEngineRows::Option& option) {
    name_->setText(option.name);
    name_->setFont(nameFont(option.selected));
    help_->setText(option.help);
    setAccessibleName(option.name);
    setAccessibleDescription(option.help);
    if (selected_ != option.selected) {
      selected_ = option.selected;
      // The state object names which flag changed, not its new value. A screen reader then asks
      // RowAccessible::state(), so selected_ has to be assigned before the event goes out.
      if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
      }
    }
  }
  void pad(int vertical) {
    // The left margin is 13 + 13 + 11 = 37, which keeps the texts clear of the ring the list
    // paints there.
    layout()->setContentsMargins(DefaultEngineRows::kPadX + DefaultEngineRows::kRing + DefaultEngineRows::kRingGap,
                                 vertical, DefaultEngineRows::kPadX, vertical);
  }
  int padTop() const { return layout()->contentsMargins().top(); }
  bool isSelected() const { return selected_; }
  WrapText* nameView() const { return name_; }
  WrapText* helpView() const { return help_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }
  QSize sizeHint() const override { return layout()->totalSizeHint(); }

 protected:
  // QAbstractButton leaves paintEvent() pure virtual, so an override is required; an empty one
  // leaves the list's fill and ring visible behind the texts.
  void paintEvent(QPaintEvent*) override {}

 private:
  WrapText* name_;
  WrapText* help_;
  bool selected_ = false;
};

namespace {

// A row as a screen reader sees it: one of the list's radio buttons, that
// can be pressed, checked while its option is lit.
class RowAccessible : public QAccessibleWidget {
 public:
  explicit RowAccessible(DefaultEngineRow* row) : QAccessibleWidget(row, QAccessible::RadioButton) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = row()->isSelected();
    return state;
  }
  QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
  void doAction(const QString& action) override {
    // click() emits clicked like a real press, so a screen reader's press takes the same path to
    // the list's pressed().
    if (action == pressAction()) return row()->click();
    QAccessibleWidget::doAction(action);
  }

 private:
  // Through the widget the interface follows, which Qt holds weakly.
  DefaultEngineRow* row() const { return static_cast<DefaultEngineRow*>(widget()); }
};

QAccessibleInterface* rowFactory(const QString&, QObject* object) {
  // Qt offers objects of other kinds to this factory too, and nullptr leaves them to the next one.
  // The row class has no Q_OBJECT, hence dynamic_cast and not qobject_cast or the class name.
  if (auto* row = dynamic_cast<DefaultEngineRow*>(object)) return new RowAccessible(row);
  return nullptr;
}

}  // namespace

// With a top padding of 9 the frame is 13 × 13 at (13, 11), relative to the row's corner.
QRectF DefaultEngineRows::ringFrame(int padTop) { return {qreal(kPadX), qreal(padTop) + kRingDrop, kRing, kRing}; }

void DefaultEngineRows::ring(QPainter& painter, const QRectF& frame, bool selected, const TavroPalette& palette) {
  // Half the width as corner radius turns the square frame into a circle.
  paint::strokeInside(painter, frame, paint::Corners::all(frame.width() / 2), kRingStroke,
                      selected ? palette.accent : palette.edge);
  if (!selected) return;
  QPainterPath dot;
  dot.addEllipse(QRectF(frame.center() - QPointF(kDot / 2, kDot / 2), QSizeF(kDot, kDot)));
  paint::fill(painter, dot, palette.accent);
}

DefaultEngineRows::DefaultEngineRows(const QList<Option>& options, QWidget* parent) : RuledList(parent) {
  // A static local is initialised once per process, so later lists skip the installation.
  static const bool installed = [] {
    QAccessible::installFactory(rowFactory);
    return true;
  }();
  Q_UNUSED(installed);
  // The rows are one radio group; its name is the caller's to give.
  setAccessibleRole(this, QAccessible::Grouping);
  setOptions(options);
}

void DefaultEngineRows::setOptions(const QList<Option>& options) {
  options_ = options;
  // Rows are kept, so a press that sets new options never deletes the row
  // being pressed.
  while (rows_.size() > options_.size()) {
    // Only trailing rows go, which keeps the other indices valid. The row is hidden at once
    // because deleteLater() waits for the event loop, and that wait also lets a surplus row finish
    // its own click.
    QAbstractButton* gone = rows_.takeLast();
    gone->hide();
    gone->deleteLater();
  }
  while (rows_.size() < options_.size()) {
    auto* row = new DefaultEngineRow(this, int(rows_.size()));
    addRow(row);
    rows_.append(row);
  }
  // Both lists have the same length here, so each row finds its option.
  for (int i = 0; i < rows_.size(); ++i) static_cast<DefaultEngineRow*>(rows_[i])->present(options_[i]);
  // New rows have no padding of their own yet; this gives it to them.
  followDensity();
  update();
}

WrapText* DefaultEngineRows::nameView(int index) const {
  // The index is not checked and must be below the number of rows. The cast holds because
  // setOptions() is the one place that fills rows_, with DefaultEngineRow objects.
  return static_cast<DefaultEngineRow*>(rows_[index])->nameView();
}

WrapText* DefaultEngineRows::helpView(int index) const {
  return static_cast<DefaultEngineRow*>(rows_[index])->helpView();
}

bool DefaultEngineRows::event(QEvent* event) {
  // Polish comes before the first showing, when the window's theme applies.
  if (event->type() == Theme::changeEvent() || event->type() == QEvent::Polish) followDensity();
  return RuledList::event(event);
}

void DefaultEngineRows::followDensity() {
  const int vertical = Theme::of(this).scale(6, 9, 14);
  for (QAbstractButton* row : rows_) static_cast<DefaultEngineRow*>(row)->pad(vertical);
}

void DefaultEngineRows::paintRow(QPainter& painter, const QWidget* row, const TavroPalette& palette) {
  const auto* shown = static_cast<const DefaultEngineRow*>(row);
  const QRectF frame(row->geometry());
  if (shown->isSelected()) painter.fillRect(frame, palette.accentTint);
  // ringFrame() is relative to the row while the painter works in the list's coordinates, hence
  // the shift by the row's top left corner.
  ring(painter, ringFrame(shown->padTop()).translated(frame.topLeft()), shown->isSelected(), palette);
}

void DefaultEngineRows::pressed(int index) {
  // A removed row lives until the event loop deletes it, so its index can lie past the end: after
  // going from four options to three, index 3 stops here.
  if (index >= options_.size()) return;
  // A copy: the action may hand the list new options.
  const std::function<void()> choose = options_[index].choose;
  if (choose) choose();
}

}  // namespace tavro::app
