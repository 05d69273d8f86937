/*
 * Draws a vault's title and swaps it for a line edit while it is being renamed. Two stacked pages
 * hold the label with its pencil and the boxed field; refresh() sets both from headingFacts() and
 * the editing and hovering flags, so code that changes a flag calls it afterwards. begin()
 * captures the editing state and opens the field, and either commit() or abandon() closes it.
 * Return, lost focus, a hidden box, an outside press and destruction can all ask for a commit,
 * sometimes for the same edit, and clearing `editing_` early lets only the first one through.
 */
#include "ui/vaults/vault_name_heading.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QTextEdit>
#include <QTimer>

#include "core/configedit/config_editor_state.hpp"
#include "core/vaults/vault_detail_texts.hpp"
#include "core/vaults/vault_facts.hpp"
#include "core/vaults/vaults_registry.hpp"
#include "ui/design/accessible.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

using namespace Qt::StringLiterals;
namespace texts = vault_detail_texts;

namespace {

QFont nameFont() { return TavroFonts::tracked(TavroFonts::sansFont(20, QFont::DemiBold), -0.3); }

// The highlight reaches this far beyond the text, inside the widget.
constexpr int kPadX = 6;
// The field's box takes the same two paddings as its layout margins, so both pages of the stack
// keep equal room around the name.
constexpr int kPadY = 2;

// The name as drawn, with the hover highlight behind it; a double-click on
// it begins renaming.
class NameText : public QWidget {
 public:
  // May be left unset; a double-click then does nothing.
  std::function<void()> onDoubleClick;

  NameText() {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleRole(this, QAccessible::StaticText);
  }

  // refresh() calls this on every signal and hover change, so equal values return before any
  // relayout or repaint. The accessible name is the full text even when the drawn one is cut.
  void set(const QString& text, bool quoting, bool highlight) {
    if (text == text_ && quoting == quoting_ && highlight == highlight_) return;
    text_ = text;
    quoting_ = quoting;
    highlight_ = highlight;
    setAccessibleName(text);
    updateGeometry();
    update();
  }
  const QString& text() const { return text_; }
  bool quoting() const { return quoting_; }

  // Rounds up so a fractional width does not cut the last letter: an advance of 83.2 gives 84 + 12
  // = 96.
  QSize sizeHint() const override {
    const QFontMetricsF m(nameFont());
    return {int(std::ceil(m.horizontalAdvance(text_))) + 2 * kPadX, int(std::ceil(m.height())) + 2 * kPadY};
  }
  // 52 px wide whatever the name, so a long name can shrink and end in an ellipsis instead of
  // forcing the page wider.
  QSize minimumSizeHint() const override { return {2 * kPadX + 40, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TavroPalette p = Theme::of(this);
    if (highlight_) paint::fill(painter, paint::rounded(QRectF(rect()), paint::Corners::all(5)), p.sunk);
    painter.setFont(nameFont());
    painter.setPen(quoting_ ? p.ink2 : p.ink);
    const QRect inner = rect().adjusted(kPadX, kPadY, -kPadX, -kPadY);
    const QString shown = QFontMetrics(nameFont()).elidedText(text_, Qt::ElideRight, inner.width());
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, shown);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && onDoubleClick) onDoubleClick();
  }

 private:
  QString text_;
  bool quoting_ = false;
  bool highlight_ = false;
};

// The pencil that begins renaming: `ink2` under the pointer, else `ink3`.
class PencilButton : public QAbstractButton {
 public:
  PencilButton() {
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(texts::kRenameButton);
    setAccessibleName(texts::kRenameButton);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  void setHot(bool hot) {
    if (hot_ == hot) return;
    hot_ = hot;
    update();
  }
  QSize sizeHint() const override { return {17, 17}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TavroPalette p = Theme::of(this);
    const QColor colour = hot_ ? p.ink2 : p.ink3;
    // An 11-px pencil inside 3 px of padding: a slanted body and its point.
    painter.translate(width() / 2.0, height() / 2.0);
    // The shape is drawn upright around the origin, from -5.5 to 5.5, with its point down; the
    // turn makes it point to the lower left.
    painter.rotate(45);
    QPen pen(colour, 1.3);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(-1.8, -5.5, 3.6, 8));
    QPainterPath tip;
    tip.moveTo(-1.8, 2.5);
    tip.lineTo(0, 5.5);
    tip.lineTo(1.8, 2.5);
    painter.drawPath(tip);
    painter.drawLine(QPointF(-1.8, -3.8), QPointF(1.8, -3.8));
  }

 private:
  bool hot_ = false;
};

// The field's surround: `surf`, outlined in `accent`, radius 5.
class FieldBox : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TavroPalette p = Theme::of(this);
    paint::fill(painter, paint::rounded(QRectF(rect()), paint::Corners::all(5)), p.surf);
    paint::strokeInside(painter, QRectF(rect()), paint::Corners::all(5), 1, p.accent);
  }
};

// A press on one of these keeps the field open: they take text.
bool isTextView(const QWidget* hit) {
  // Looks at the pressed widget and its direct parent only. A press inside a QTextEdit hits the
  // viewport, fails the first test and matches on the parent. A null `hit` gives false.
  for (const QWidget* w = hit; w; w = w->parentWidget()) {
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w)) {
      return true;
    }
    // A text edit's viewport is its child; anything further up is not.
    if (w != hit) break;
  }
  return false;
}

}  // namespace

VaultNameHeading::VaultNameHeading(ConfigEditorState& state, VaultFacts& facts, bool renamable,
                                   PlatformServices& services, QWidget* parent)
    : QWidget(parent),
      state_(&state),
      facts_(&facts),
      renamable_(renamable),
      services_(services),
      stack_(new QStackedLayout(this)),
      row_(new QWidget),
      label_(new NameText),
      pencil_(new PencilButton),
      box_(new FieldBox),
      field_(new QLineEdit) {
  setObjectName(u"nameHeading"_s);
  field_->setObjectName(u"nameField"_s);
  field_->setFrame(false);
  field_->setFont(nameFont());
  field_->setMaximumWidth(380);
  field_->setToolTip(texts::kNameFieldHelp);
  field_->setAccessibleName(texts::kRenameButton);
  // FieldBox already draws the outline and the background, so the native focus ring is turned off
  // and the field's own base is made transparent.
  field_->setAttribute(Qt::WA_MacShowFocusRect, false);
  QPalette fieldPalette = field_->palette();
  fieldPalette.setColor(QPalette::Base, Qt::transparent);
  field_->setPalette(fieldPalette);
  // These filters feed eventFilter(): the field for Escape and lost focus, the box for being
  // hidden, and the row further down for hovering.
  field_->installEventFilter(this);
  box_->installEventFilter(this);

  auto* boxRow = new QHBoxLayout(box_);
  boxRow->setContentsMargins(kPadX, kPadY, kPadX, kPadY);
  boxRow->addWidget(field_);
  box_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

  auto* row = new QHBoxLayout(row_);
  row->setContentsMargins(0, 0, 0, 0);
  // The label already ends in 6 px of its own padding, so 1 px more puts the pencil 7 px from the
  // text.
  row->setSpacing(7 - kPadX);
  row->addWidget(label_, 0, Qt::AlignVCenter);
  row->addWidget(pencil_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  row_->installEventFilter(this);
  // Without this attribute Qt sends the row no hover events.
  row_->setAttribute(Qt::WA_Hover);

  // A stacked layout stretches its page to the full width; the holder takes that stretch so the
  // box can stay as narrow as its hint.
  auto* boxHolder = new QWidget;
  auto* holderRow = new QHBoxLayout(boxHolder);
  holderRow->setContentsMargins(0, 0, 0, 0);
  holderRow->addWidget(box_);
  holderRow->addStretch(1);

  stack_->setContentsMargins(0, 0, 0, 0);
  // The order matters: refresh() selects index 0 for the label row and 1 for the field.
  stack_->addWidget(row_);
  stack_->addWidget(boxHolder);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  static_cast<NameText*>(label_)->onDoubleClick = [this] { begin(); };
  connect(static_cast<PencilButton*>(pencil_), &QAbstractButton::clicked, this, &VaultNameHeading::begin);
  connect(field_, &QLineEdit::returnPressed, this, &VaultNameHeading::commit);

  watch();
  refresh();
}

// The child widgets still exist here, since QWidget's destructor deletes them after this body, so
// commit() can read the field and refresh the label.
VaultNameHeading::~VaultNameHeading() {
  // The field goes with the heading: an open edit still lands.
  if (editing_ && !abandoning_) commit();
  stopWatching();
}

// Leaves `target_` alone: an edit open during the switch still commits to the state it began with,
// while the label already follows the new one.
void VaultNameHeading::setState(ConfigEditorState& state) {
  if (state_ == &state) return;
  state_ = &state;
  watch();
  refresh();
}

void VaultNameHeading::setRenamable(bool renamable) {
  if (renamable_ == renamable) return;
  renamable_ = renamable;
  refresh();
}

// Both pointers are weak. With the editing state gone, the facts carry just the title, and with
// the vault facts gone too that title is empty.
NameHeadingFacts VaultNameHeading::headingFacts() const {
  const QString title = facts_ ? vaultTitle(*facts_) : QString();
  if (!state_) return NameHeadingFacts{renamable_, false, std::nullopt, std::nullopt, title};
  return NameHeadingFacts::of(*state_, renamable_, title);
}

// Drops the old connections first, so a replaced state no longer triggers refresh() and a kept one
// does not trigger it twice.
void VaultNameHeading::watch() {
  for (const auto& c : watches_) disconnect(c);
  watches_.clear();
  if (state_) {
    for (auto signal : {&ConfigEditorState::draftChanged, &ConfigEditorState::fallbackNameChanged}) {
      watches_.append(connect(state_.data(), signal, this, &VaultNameHeading::refresh));
    }
  }
  if (facts_) {
    for (auto signal : {&VaultFacts::probeChanged, &VaultFacts::probingChanged}) {
      watches_.append(connect(facts_.data(), signal, this, &VaultNameHeading::refresh));
    }
  }
}

// Never touches the field's text, so a draft change that arrives during an edit does not overwrite
// what was typed.
void VaultNameHeading::refresh() {
  const NameHeadingFacts facts = headingFacts();
  static_cast<NameText*>(label_)->set(name_heading::display(facts), name_heading::quotingFallback(facts),
                                      hovering_ && facts.renamable);
  static_cast<PencilButton*>(pencil_)->setHot(hovering_);
  pencil_->setVisible(facts.renamable);
  row_->setToolTip(name_heading::helpText(facts));
  label_->setToolTip(row_->toolTip());
  label_->setAccessibleDescription(facts.nameReadOnly ? row_->toolTip() : QString());
  field_->setPlaceholderText(name_heading::placeholder(facts));
  stack_->setCurrentIndex(editing_ ? 1 : 0);
}

void VaultNameHeading::setHovering(bool hovering) {
  if (hovering_ == hovering) return;
  hovering_ = hovering;
  refresh();
}

// Does nothing without a loaded draft, as there would be no name to edit. A draft with no `name`
// opens an empty field, which shows the placeholder.
void VaultNameHeading::begin() {
  if (!headingFacts().renamable || !state_ || !state_->draft()) return;
  field_->setText(state_->draft()->scalar(u"name").value_or(QString()));
  abandoning_ = false;
  target_ = state_;
  editing_ = true;
  // Brings the field's page to the front before the focus call, as a hidden widget cannot take
  // focus at once.
  refresh();
  field_->setFocus(Qt::OtherFocusReason);
  // Puts the cursor after the last letter with nothing selected, so typing adds to the name
  // instead of replacing it.
  field_->end(false);
  watchForClicksOutside();
}

// `editing_` is cleared before refresh() because switching pages hides the box and can take focus
// from the field, and both events lead back here. With Return, the nested calls find the flag
// false and leave, so setName() runs once. It comes last, when the heading is already closed and
// any refresh it sets off sees the final flags.
void VaultNameHeading::commit() {
  if (!editing_) return;
  stopWatching();
  const QPointer<ConfigEditorState> target = std::exchange(target_, nullptr);
  editing_ = false;
  const QString text = field_->text();
  refresh();
  if (target) target->setName(text);
}

// Sets the flags before refresh() for the same reason as commit(): the hide and focus events it
// causes must not save the text. `abandoning_` stays set until the next begin().
void VaultNameHeading::abandon() {
  stopWatching();
  abandoning_ = true;
  editing_ = false;
  target_ = nullptr;
  refresh();
}

// Removes any earlier monitor first, so at most one is held.
void VaultNameHeading::watchForClicksOutside() {
  stopWatching();
  clickMonitor_ = services_.addLeftClickMonitor([self = QPointer(this)](QWidget* hit) {
    if (!self || isTextView(hit)) return;
    // Later, so the field is not taken away inside its own event; the press
    // itself still reaches what was clicked.
    QTimer::singleShot(0, self, [self] {
      if (self) self->commit();
    });
  });
}

// Also reached with no monitor added, for instance when a heading that was never edited is
// destroyed.
void VaultNameHeading::stopWatching() { clickMonitor_.remove(); }

// Only an Escape that closes an edit is swallowed, so it does not also act on a surrounding
// widget; everything else passes on. A spontaneous hide comes from the window system, such as
// minimising the window, and leaves the edit open.
bool VaultNameHeading::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      if (editing_) {
        abandon();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      if (editing_ && !abandoning_) commit();
    }
  } else if (watched == box_) {
    // The field leaving the screen (another tab, another page) commits.
    if (event->type() == QEvent::Hide && !event->spontaneous() && editing_ && !abandoning_) commit();
  } else if (watched == row_) {
    // Hover and enter events can both arrive for one movement; setHovering() ignores the repeat.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::Enter) setHovering(true);
    if (event->type() == QEvent::HoverLeave || event->type() == QEvent::Leave) setHovering(false);
  }
  return QWidget::eventFilter(watched, event);
}

// The label asks for its font at each paint and needs just a new size, whereas the field stores
// its font and must be given it again.
bool VaultNameHeading::event(QEvent* event) {
  if (event->type() == Theme::changeEvent()) {
    label_->updateGeometry();
    field_->setFont(nameFont());
  }
  return QWidget::event(event);
}

}  // namespace tavro::app
