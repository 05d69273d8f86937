/*
 * Lets a person name a doctype by typing it or by taking one from a list that follows the given
 * source. The field's text is the single truth: clicks and arrow keys only write into it, and its
 * textChanged handler then marks the matching row and tells listeners. Beside it, typed_ remembers
 * the search text, so arrow keys can walk the matches while the field shows a full name; stepping_
 * tells the two kinds of change apart. setSource() rebuilds the rows and decides which part shows
 * under the field.
 */
#include "ui/review/doctype_picker.hpp"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "core/review/triage.hpp"
#include "core/review/triage_texts.hpp"
#include "ui/design/accessible.hpp"
#include "ui/design/button.hpp"
#include "ui/design/field.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app {

namespace texts = triage_texts;

namespace {

// The most height the rows may take in the list; the frame adds 2 for its outline.
constexpr int kListMost = 172;
constexpr qreal kRowPadX = 9;
constexpr qreal kRowPadY = 5;
constexpr qreal kRowGap = 8;
constexpr qreal kCheckCell = 10;

// Measuring and painting both take their fonts from these functions. If the two used different
// fonts, sizeHint() would no longer fit the drawn text.
QFont nameFont() { return TavroFonts::monoFont(11); }
QFont categoryFont() { return TavroFonts::sansFont(10); }
QFont checkFont() { return TavroFonts::monoFont(10.5); }

// The list's `paper` ground and its outline, drawn around the scroll area.
class ListFrame : public QWidget {
 public:
  ListFrame() = default;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TavroPalette p = Theme::of(this);
    const auto corners = paint::Corners::all(6);
    paint::fill(painter, paint::rounded(QRectF(rect()), corners), p.paper);
    paint::strokeInside(painter, QRectF(rect()), corners, 1, p.rule);
  }
};

}  // namespace

// --- SuggestionRow ------------------------------------------------------------------

SuggestionRow::SuggestionRow(const DoctypeSpec& spec, QWidget* parent) : QAbstractButton(parent), spec_(spec) {
  setText(spec.name);
  setAccessibleName(spec.name);
  // The fixed vertical policy holds a row at its sizeHint() height, which setSource() adds up to
  // size the list.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The field is the picker's one stop and its arrows walk the rows: a row
  // of its own would put a stop per doctype between the field and the next
  // one, and a Space meant for a later field would pick on one unseen.
  setFocusPolicy(Qt::NoFocus);
}

void SuggestionRow::setPicked(bool picked) {
  // markPicked() calls this on every row at each change of text; leaving early limits repainting
  // to rows whose state changed.
  if (picked_ == picked) return;
  picked_ = picked;
  update();
}

QSize SuggestionRow::sizeHint() const {
  const qreal line = std::max(oneLine(spec_.name, nameFont()).size().height(),
                              oneLine(QStringLiteral("X"), categoryFont()).size().height());
  return {120, int(std::ceil(line + 2 * kRowPadY))};
}

void SuggestionRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const TavroPalette p = Theme::of(this);
  const QRectF r(rect());
  if (picked_) painter.fillRect(r, p.accentTint);
  painter.fillRect(QRectF(r.left(), r.bottom(), r.width(), 1), p.rule2);
  // Centres each text by its own height, since name, category and check use different fonts: a
  // block 14 high in a row of 25 starts at 5.5.
  const auto centred = [&](const TextBlock& block, qreal x, const QColor& colour) {
    block.draw(painter, {x, (r.height() - block.size().height()) / 2}, colour);
  };
  const qreal checkLeft = r.right() + 1 - kRowPadX - kCheckCell;
  if (picked_) {
    const TextBlock check = oneLine(texts::kCheck.toString(), checkFont());
    centred(check, checkLeft + (kCheckCell - check.size().width()) / 2, p.accent);
  }
  // Space is handed out from right to left, and the name gets what is left. With checkLeft at 280
  // and a category 60 wide, the category spans 212 to 272 and the name must end by 204, so it is
  // elided at 195 from its start at 9. The check's cell is kept free in unpicked rows too, so
  // picking does not shift the texts.
  qreal nameRight = checkLeft - kRowGap;
  if (spec_.category && !spec_.category->isEmpty()) {
    const TextBlock category = oneLine(*spec_.category, categoryFont());
    const qreal left = nameRight - category.size().width();
    centred(category, left, p.ink3);
    nameRight = left - kRowGap;
  }
  const QString name = elidedLine(spec_.name, nameFont(), nameRight - kRowPadX, Qt::ElideRight);
  centred(oneLine(name, nameFont()), kRowPadX, picked_ ? p.accent : p.ink);
}

// --- Spinner ---------------------------------------------------------------------------

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleRole(this, QAccessible::Animation);
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(Theme::of(this).ink3, 1.6);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the negative start turns the
  // arc clockwise. At step 3 it starts at -90 degrees, and it always spans 270. The inset of 1.5
  // keeps the 1.6 wide pen inside the widget.
  painter.drawArc(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), -step_ * 30 * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent* event) {
  // A second show event must not start another timer, as the first one's id would be lost and it
  // could not be stopped.
  if (!timer_) timer_ = startTimer(80);
  QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event) {
  // Stopping while hidden saves needless wake-ups, and setting the id to 0 lets the next show
  // start a timer again. step_ is kept, so the arc goes on from where it stood.
  if (timer_) killTimer(std::exchange(timer_, 0));
  QWidget::hideEvent(event);
}

void Spinner::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_) return QWidget::timerEvent(event);
  // Twelve steps of 30 degrees close the circle, so going from 11 back to 0 shows no jump; at 80
  // ms each, a turn takes about a second.
  step_ = (step_ + 1) % 12;
  update();
}

// --- DoctypePicker ------------------------------------------------------------------------

DoctypePicker::DoctypePicker(QWidget* parent)
    : QWidget(parent),
      reload_(new TavroButton(texts::kReload.toString(), TavroButton::Kind::link)),
      field_(new TavroField(true, &TavroPalette::paper)),
      listFrame_(new ListFrame()),
      listArea_(new QScrollArea()),
      listBody_(new QWidget()),
      listRows_(new QVBoxLayout(listBody_)),
      empty_(new WrapText(texts::kNoDoctypes.toString(), TavroFonts::sansFont(10.5), &TavroPalette::ink3)),
      reason_(new WrapText(QString(), TavroFonts::sansFont(10.5), &TavroPalette::ochre)),
      loading_(new QWidget()),
      caveat_(new WrapText(QString(), TavroFonts::sansFont(10), &TavroPalette::ink3)) {
  reload_->setLinkSize(10.5);
  // In a dialog, an auto-default button can be pressed by Return in a line edit, which would
  // reload the list while someone types a name.
  reload_->setAutoDefault(false);
  field_->setPlaceholderText(texts::kPickPlaceholder.toString());
  field_->setAccessibleName(texts::kDoctype.toString());
  field_->installEventFilter(this);
  caveat_->setLineSpacing(1.5);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(0, 0, 0, 0);
  header->addWidget(new MicroLabel(texts::kDoctype.toString(), 8.5), 0, Qt::AlignVCenter);
  header->addStretch(1);
  header->addWidget(reload_, 0, Qt::AlignVCenter);

  listRows_->setContentsMargins(0, 0, 0, 0);
  listRows_->setSpacing(0);
  // The stretch stays the last item, and rows are inserted before it, so they gather at the top.
  listRows_->addStretch(1);
  listBody_->setAutoFillBackground(false);
  listArea_->setWidget(listBody_);
  listArea_->setWidgetResizable(true);
  listArea_->setFrameShape(QFrame::NoFrame);
  listArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  listArea_->viewport()->setAutoFillBackground(false);
  // Its rows are the stops; Tab to one scrolls it into view.
  listArea_->setFocusPolicy(Qt::NoFocus);
  auto* frame = new QVBoxLayout(listFrame_);
  // Leaves the frame's 1-px outline uncovered by the scroll area; setSource() counts these two
  // pixels in the height.
  frame->setContentsMargins(1, 1, 1, 1);
  frame->addWidget(listArea_);

  auto* loadingRow = new QHBoxLayout(loading_);
  loadingRow->setContentsMargins(0, 0, 0, 0);
  loadingRow->setSpacing(6);
  loadingRow->addWidget(new Spinner(), 0, Qt::AlignVCenter);
  loadingRow->addWidget(new WrapText(texts::kLoading.toString(), TavroFonts::sansFont(10.5), &TavroPalette::ink2), 1,
                        Qt::AlignVCenter);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(7);
  column->addLayout(header);
  column->addWidget(field_);
  for (QWidget* part : {listFrame_, static_cast<QWidget*>(empty_), static_cast<QWidget*>(reason_), loading_, static_cast<QWidget*>(caveat_)}) {
    column->addWidget(part);
  }

  connect(reload_, &QAbstractButton::clicked, this, &DoctypePicker::reloadRequested);
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Text written by step() is skipped here, so typed_ keeps the search. Rows are marked before
    // the signal goes out, so listeners find them matching the new text.
    if (!stepping_) {
      typed_ = text;
      showFirstMatch();
    }
    markPicked();
    Q_EMIT textChanged(text);
  });
  // shown_ is still false, so even a source equal to the default one is laid out and every part
  // gets its visibility set.
  setSource({});
}

QString DoctypePicker::text() const { return field_->text(); }

void DoctypePicker::setSource(const AppModel::DoctypeSource& source) {
  using Kind = AppModel::DoctypeSource::Kind;
  // An unchanged source keeps the rows and the scroll position as they are.
  if (shown_ && source == source_) return;
  shown_ = true;
  source_ = source;
  // rows_ is emptied before the old rows are deleted, so it holds no dangling pointers, and its
  // size can serve as the insert position from 0 again.
  for (SuggestionRow* row : std::exchange(rows_, {})) delete row;
  const QList<DoctypeSpec> specs = triage::suggestions(source);
  for (const DoctypeSpec& spec : specs) {
    auto* row = new SuggestionRow(spec);
    connect(row, &QAbstractButton::clicked, this, [this, name = spec.name] {
      // Setting the text stores the name in typed_ through textChanged, so the clearing has to
      // come after it; the other way round, the arrows would be limited to names containing this
      // one.
      field_->setText(name);
      // A picked row is a choice, not a search: the arrows walk every row.
      typed_.clear();
    });
    listRows_->insertWidget(int(rows_.size()), row);
    rows_.append(row);
  }
  // Starts at 2 for the outline. Five rows of 25 give 127; ten would give 252 and are capped at
  // 174, beyond which the list scrolls.
  int height = 2;
  for (SuggestionRow* row : rows_) height += row->sizeHint().height();
  listFrame_->setFixedHeight(std::min(height, kListMost + 2));
  // New rows start unpicked, while the field may already hold one of their names.
  markPicked();

  // The kinds are split so that one part shows at a time: list or empty text, reason, or loading
  // row. The caveat is independent and can join any of them.
  const bool listed = source.kind == Kind::catalog || source.kind == Kind::inUse;
  listFrame_->setVisible(listed && !rows_.isEmpty());
  empty_->setVisible(listed && rows_.isEmpty());
  reason_->setText(source.reason);
  reason_->setVisible(source.kind == Kind::unavailable);
  loading_->setVisible(source.kind == Kind::unloaded || source.kind == Kind::loading);
  const QString caveat = triage::caveat(source);
  caveat_->setText(caveat);
  caveat_->setVisible(!caveat.isEmpty());
}

QWidget* DoctypePicker::shownPart() const {
  for (QWidget* part : {listFrame_, static_cast<QWidget*>(empty_), static_cast<QWidget*>(reason_), loading_}) {
    // isHidden() looks at the part's own state, so the answer also holds while the picker's window
    // is not on screen, when isVisible() would be false for all.
    if (!part->isHidden()) return part;
  }
  return nullptr;
}

bool DoctypePicker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool down = key->key() == Qt::Key_Down, up = key->key() == Qt::Key_Up;
    // Arrows with a modifier go on to the field. A plain one is consumed even when step() finds
    // nothing to do.
    if ((down || up) && key->modifiers() == Qt::NoModifier) {
      step(down ? 1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

QList<qsizetype> DoctypePicker::walkable() const {
  QList<DoctypeSpec> specs;
  for (const SuggestionRow* row : rows_) specs.append(row->spec());
  // Filters by typed_ and not by the field: after "inv" the arrows can go from "invoice" to
  // "inventory", whereas the field's "invoice" would leave just itself. The indexes point into
  // rows_, and callers expect at least one when there are rows.
  return triage::walkable(typed_, specs);
}

void DoctypePicker::showFirstMatch() {
  if (rows_.isEmpty() || typed_.trimmed().isEmpty()) return;
  listArea_->ensureWidgetVisible(rows_[walkable().first()], 0, 0);
}

void DoctypePicker::step(int by) {
  if (rows_.isEmpty() || listFrame_->isHidden()) return;
  const QList<qsizetype> walk = walkable();
  const auto picked = std::find_if(walk.begin(), walk.end(), [this](qsizetype i) { return rows_[i]->isPicked(); });
  qsizetype at;
  // A picked row outside the walk counts as none, so Down enters at the first match and Up at the
  // last.
  if (picked == walk.end()) {
    at = by > 0 ? 0 : walk.size() - 1;
  } else {
    // Stops at the ends without wrapping: in a walk of rows 0 and 2, Down on row 2 goes from
    // position 1 to 2 and is clamped back to 1.
    at = std::clamp<qsizetype>((picked - walk.begin()) + by, 0, walk.size() - 1);
  }
  SuggestionRow* row = rows_[walk[at]];
  listArea_->ensureWidgetVisible(row, 0, 0);
  // The field's text changing is what a screen reader speaks.
  if (field_->text() != row->spec().name) {
    // setText() emits textChanged before it returns, so the flag covers exactly that handler run.
    stepping_ = true;
    field_->setText(row->spec().name);
    stepping_ = false;
  }
}

void DoctypePicker::markPicked() {
  const QString typed = field_->text();
  // Typing a full name marks its row just as a click does, because the mark depends on the text
  // alone.
  for (SuggestionRow* row : rows_) row->setPicked(triage::isPicked(typed, row->spec()));
}

}  // namespace tavro::app
