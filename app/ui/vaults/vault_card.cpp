/*
 * Draws and lays out the cards of the Vaults screen. In a vault card every change runs one way: a
 * signal from the facts reaches refresh(), which derives a new look, apply() hands it to the child
 * widgets, and place() sets their geometry from the sizes the new texts need. paintEvent() then
 * draws only the ground, wash, hairline and border, taking the footer's position from what place()
 * last set. The small painted parts pair a measure() with a paint(), and the two must agree on
 * fonts and gaps. The add card leaves its arrangement to Qt layouts instead.
 */
#include "ui/vaults/vault_card.hpp"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/middle_elided_text.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/vaults/vault_cards_texts.hpp"

namespace tavro::app {

namespace texts = vault_cards_texts;

namespace {

// Content insets and spacings of a vault card.
constexpr int kInsetX = 15, kInsetTop = 14, kContentGap = 9, kIdentityGap = 6, kMarkGap = 10, kTitleGap = 7;
constexpr int kStatGap = 18, kStateGap = 7, kDot = 5;
constexpr int kFooterInsetY = 8, kFooterGap = 8, kFooterSpacer = 6;

// measure() and paint() both take their fonts from these helpers, so the space reserved always
// matches the text drawn.
QFont valueFont() { return TavroFonts::monoFont(15, QFont::Medium); }
QFont keyFont() { return TavroFonts::sansFont(9.5); }
QFont pillFont() { return TavroFonts::monoFont(9.5); }

// For the marks whose spoken() text is empty.
void graphic(QWidget* w) { setAccessibleRole(w, QAccessible::Graphic); }

// A child that only shows: clicks and tooltips fall through to the card.
template <class W>
W* shown(W* w) {
  w->setAttribute(Qt::WA_TransparentForMouseEvents);
  return w;
}

}  // namespace

// The result points to a palette member, not a colour, so a tint kept by a widget is resolved
// against whichever palette is current when it paints. There is no default case, so a compiler
// that checks switches can report a tone added later; `sunk` leaves the switch and shares the
// final return.
Tint tintOf(CardTone tone) {
  switch (tone) {
    case CardTone::ink: return &TavroPalette::ink;
    case CardTone::ink2: return &TavroPalette::ink2;
    case CardTone::ink3: return &TavroPalette::ink3;
    case CardTone::rule: return &TavroPalette::rule;
    case CardTone::accent: return &TavroPalette::accent;
    case CardTone::accentTint: return &TavroPalette::accentTint;
    case CardTone::ochre: return &TavroPalette::ochre;
    case CardTone::ochreTint: return &TavroPalette::ochreTint;
    case CardTone::green: return &TavroPalette::green;
    case CardTone::greenTint: return &TavroPalette::greenTint;
    case CardTone::red: return &TavroPalette::red;
    case CardTone::sunk: break;
  }
  return &TavroPalette::sunk;
}

// --- Painted parts ------------------------------------------------------------------

void VaultMark::paint(QPainter& painter, const QRectF& rect, const VaultMarkLook& look, const TavroPalette& palette) {
  const QColor tint = look.tint.in(palette);
  // The frame takes its size from measure(), not from `rect`, so the mark stays 26 × 32 at the top
  // left even in a larger widget.
  const QRectF frame(rect.topLeft(), measure(look));
  paint::strokeInside(painter, frame, paint::Corners::all(2), 1.5, tint);
  for (const Bar& bar : kBars) {
    // Each bar starts 5 from the left and stops its own inset short of the right: the first is 26
    // - 5 - 5 = 16 long, the second 12, the third 14.
    const QRectF line(frame.left() + 5, frame.top() + bar.top, frame.width() - 5 - bar.trailingInset, 1.5);
    QPainterPath path;
    path.addRect(line);
    paint::fill(painter, path, faded(tint, bar.opacity));
  }
}

VaultMark::VaultMark(const VaultMarkLook& look, QWidget* parent) : Painted(look, parent) { graphic(this); }

QSizeF StatColumn::measure(const StatColumnLook& look) {
  const QSizeF value = oneLine(look.value, valueFont()).size();
  const QSizeF key = oneLine(look.key, keyFont()).size();
  // The 2 between value and key is repeated in paint(); change both together.
  return {std::max(value.width(), key.width()), value.height() + 2 + key.height()};
}

void StatColumn::paint(QPainter& painter, const QRectF& rect, const StatColumnLook& look,
                       const TavroPalette& palette) {
  const TextBlock value = oneLine(look.value, valueFont());
  value.draw(painter, rect.topLeft(), look.tint.in(palette));
  oneLine(look.key, keyFont()).draw(painter, rect.topLeft() + QPointF(0, value.size().height() + 2), palette.ink3);
}

QSizeF NamePill::measure(const NamePillLook& look) {
  // 6 on each side and 1 above and below; paint() starts the text at the same 6.
  return oneLine(look.text, pillFont()).size() + QSizeF(12, 2);
}

void NamePill::paint(QPainter& painter, const QRectF& rect, const NamePillLook& look, const TavroPalette& palette) {
  paint::fill(painter, paint::rounded(rect, paint::Corners::all(4)), look.background.in(palette));
  const TextBlock text = oneLine(look.text, pillFont());
  text.draw(painter, {rect.left() + 6, rect.top() + (rect.height() - text.size().height()) / 2},
            look.foreground.in(palette));
}

void GearGlyph::paint(QPainter& painter, const QRectF& rect, const GlyphLook& look, const TavroPalette& palette) {
  constexpr int kTeeth = 8;
  constexpr qreal kOuter = 6.1, kRoot = 4.7, kHole = 2.0, kStroke = 1.3;
  const QPointF centre = rect.center();
  const auto at = [&](qreal radius, qreal degrees) {
    const qreal a = degrees * std::numbers::pi / 180;
    return centre + QPointF(radius * std::cos(a), radius * std::sin(a));
  };
  QPolygonF outline;
  for (int k = 0; k < kTeeth; ++k) {
    const qreal mid = k * 360.0 / kTeeth;
    // Four points make a tooth: up from the root, across the tip, back down. For k = 1 the middle
    // is 45°, so they lie at 30°, 36°, 54° and 60°; the next tooth starts at 75°, and the line
    // between forms the valley.
    outline << at(kRoot, mid - 15) << at(kOuter, mid - 9) << at(kOuter, mid + 9) << at(kRoot, mid + 15);
  }
  outline << outline.first();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(look.tint.in(palette), kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPolygon(outline);
  painter.drawEllipse(centre, kHole, kHole);
  painter.restore();
}

GearGlyph::GearGlyph(const GlyphLook& look, QWidget* parent) : Painted(look, parent) { graphic(this); }

void FolderPlusGlyph::paint(QPainter& painter, const QRectF& rect, const GlyphLook& look,
                            const TavroPalette& palette) {
  constexpr qreal kStroke = 1.1;
  const QPointF o = rect.topLeft();
  // The folder: a tab on the left of its top edge, rounded corners.
  QPainterPath folder;
  // The outline runs clockwise from the lower left: up the side, over the tab, along the top, down
  // the right and back along the bottom to this point.
  folder.moveTo(o + QPointF(1.5, 16.5));
  folder.lineTo(o + QPointF(1.5, 3.5));
  folder.quadTo(o + QPointF(1.5, 2), o + QPointF(3, 2));
  folder.lineTo(o + QPointF(8.5, 2));
  folder.lineTo(o + QPointF(10.5, 4.5));
  folder.lineTo(o + QPointF(20, 4.5));
  folder.quadTo(o + QPointF(21.5, 4.5), o + QPointF(21.5, 6));
  folder.lineTo(o + QPointF(21.5, 18));
  folder.lineTo(o + QPointF(3, 18));
  folder.quadTo(o + QPointF(1.5, 18), o + QPointF(1.5, 16.5));
  // A second subpath, so that no line joins it to the outline: the crease across the folder's
  // front.
  folder.moveTo(o + QPointF(1.5, 7));
  folder.lineTo(o + QPointF(21.5, 7));
  // The badge sits over the folder's lower right corner, clear of its lines.
  const QPointF badge = o + QPointF(21, 15);
  QPainterPath clear;
  clear.addRect(QRectF(o, measure(look)).adjusted(-2, -2, 2, 2));
  QPainterPath hole;
  hole.addEllipse(badge, 5.5, 5.5);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QPen pen(look.tint.in(palette), kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.setClipPath(clear.subtracted(hole));
  painter.drawPath(folder);
  // The plus lies wholly inside the hole, so it would vanish if clipping were still on. restore()
  // brings back the caller's own clip.
  painter.setClipping(false);
  painter.drawLine(badge + QPointF(-3.5, 0), badge + QPointF(3.5, 0));
  painter.drawLine(badge + QPointF(0, -3.5), badge + QPointF(0, 3.5));
  painter.restore();
}

FolderPlusGlyph::FolderPlusGlyph(const GlyphLook& look, QWidget* parent) : Painted(look, parent) { graphic(this); }

// --- The vault card -------------------------------------------------------------------

VaultCard::VaultCard(VaultFacts& facts, bool active, QWidget* parent)
    : QAbstractButton(parent),
      facts_(&facts),
      active_(active),
      content_(shown(new QWidget(this))),
      footerRow_(shown(new QWidget(this))),
      mark_(new VaultMark({}, content_)),
      title_(new WrapText({}, TavroFonts::tracked(TavroFonts::sansFont(14.5, QFont::DemiBold), -0.145),
                          &TavroPalette::ink, content_)),
      pill_(new NamePill({}, content_)),
      path_(new MiddleElidedText({}, TavroFonts::monoFont(10), 2, &TavroPalette::ink2, content_)),
      stateDot_(new StatusDot({&TavroPalette::ink3, kDot}, content_)),
      state_(new WrapText({}, TavroFonts::sansFont(10.5), &TavroPalette::ink2, content_)),
      footer_(new WrapText({}, TavroFonts::sansFont(10.5), &TavroPalette::ink3, footerRow_)),
      gear_(new GearGlyph({}, footerRow_)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(kHeight);
  setCursor(Qt::PointingHandCursor);
  // The card cannot grow, so long texts are held to these line counts.
  title_->setMaximumLines(1);
  state_->setMaximumLines(2);
  footer_->setMaximumLines(1);
  // The columns are made once and reused; apply() hides those without a stat. A look with more
  // than three stats would show just the first three.
  for (int i = 0; i < 3; ++i) stats_.append(new StatColumn({}, content_));
  // Whichever signal arrives, the whole look is derived again, so no change needs handling of its
  // own. With `this` as the receiver, the connections end when the card is destroyed.
  for (const auto changed : {&VaultFacts::probeChanged, &VaultFacts::doctorChanged, &VaultFacts::documentsChanged,
                             &VaultFacts::lintChanged, &VaultFacts::catalogChanged, &VaultFacts::probingChanged,
                             &VaultFacts::settledChanged}) {
    connect(&facts, changed, this, &VaultCard::refresh);
  }
  // Must stay last: apply() writes to every child and to the stat columns made above.
  refresh();
}

void VaultCard::setActive(bool active) {
  // Setting the same value again costs no new derivation or repaint.
  if (active == active_) return;
  active_ = active;
  refresh();
}

void VaultCard::refresh() {
  // Once the facts are deleted the card keeps showing its last look, and setActive() changes the
  // flag but not the picture.
  if (!facts_) return;
  look_ = vaultCardLook(VaultCardFacts::of(*facts_), active_, facts_->nameIsAuthored());
  apply();
}

// Hands `look_` to the children. place() has to follow the texts, since it reads their new size
// hints, and update() repaints the border and wash, which belong to the card and not to a child.
void VaultCard::apply() {
  mark_->setTint(tintOf(look_.markTint));
  title_->setText(look_.title);
  title_->setTint(tintOf(look_.titleTone));
  pill_->setLook({look_.pill.text, tintOf(look_.pill.foreground), tintOf(look_.pill.background)});
  path_->setText(look_.pathLine);
  for (qsizetype i = 0; i < stats_.size(); ++i) {
    // Stats fill the columns from the left, so hidden columns are always the last ones; place()
    // relies on this.
    const bool has = i < look_.stats.size();
    if (has) {
      const VaultCardStat& s = look_.stats.at(i);
      stats_[i]->setStat(s.value, s.key, tintOf(s.tone));
    }
    stats_[i]->setVisible(has);
  }
  stateDot_->setTint(tintOf(look_.stateTint));
  state_->setText(look_.stateText);
  state_->setTint(tintOf(look_.stateTextTone));
  footer_->setText(look_.footerNote);
  gear_->setTint(tintOf(look_.gearTint));
  setToolTip(look_.tooltip);
  setAccessibleName(look_.title);
  // State "ready" and note "Checks: 7 fine" are spoken as "ready. Checks: 7 fine".
  setAccessibleDescription(look_.stateText + QStringLiteral(". ") + look_.footerNote);
  place();
  update();
}

// Repeats the footer sum of place() using the note's present width, so it is meaningful only after
// place() has run. With a note and gear both 13 high it gives 188 - (8 + 13 + 8) = 159.
int VaultCard::footerTop() const {
  const int note = footer_->heightForWidth(std::max(1, footer_->width()));
  return kHeight - (kFooterInsetY + std::max(note, gear_->sizeHint().height()) + kFooterInsetY);
}

// The gear's geometry is relative to the footer row, hence the shift into card coordinates.
QRect VaultCard::gearRect() const { return gear_->geometry().translated(footerRow_->pos()); }

// Lays out by hand, the footer first, because its height decides how much is left for the content.
// Widths are floored at 0, so a card narrower than its insets yields empty parts, not negative
// ones.
void VaultCard::place() {
  const int w = width();
  const int inner = std::max(0, w - 2 * kInsetX);

  // The footer: the note, a gap that gives way, the gear at the trailing edge.
  const QSize gear = gear_->sizeHint();
  // In a card 300 wide with a gear of 13, the note may take 270 - 13 - 16 - 6 = 235. A shorter
  // note keeps its natural width.
  const int noteRoom = std::max(0, inner - gear.width() - 2 * kFooterGap - kFooterSpacer);
  const int noteWidth = std::min(noteRoom, footer_->sizeHint().width());
  const int noteHeight = footer_->heightForWidth(std::max(1, noteWidth));
  const int footerHeight = 2 * kFooterInsetY + std::max(noteHeight, gear.height());
  footerRow_->setGeometry(0, kHeight - footerHeight, w, footerHeight);
  footer_->setGeometry(kInsetX, (footerHeight - noteHeight) / 2, noteWidth, noteHeight);
  gear_->setGeometry(w - kInsetX - gear.width(), (footerHeight - gear.height()) / 2, gear.width(), gear.height());

  // The content, pinned to the top; what does not fit above the rule is cut.
  content_->setGeometry(0, 0, w, kHeight - footerHeight - 1);
  // The content ends one pixel above the footer row, leaving that row free for the hairline of
  // paintEvent(). From here `y` walks down the content, whose origin is also the card's.
  int y = kInsetTop;
  const QSize mark = mark_->sizeHint();
  mark_->setGeometry(kInsetX, y, mark.width(), mark.height());
  const int textLeft = kInsetX + mark.width() + kMarkGap;
  const int textRoom = std::max(0, w - kInsetX - textLeft);
  const QSize pill = pill_->sizeHint();
  // The title gives way so that the pill stays whole. At width 300 the text starts at 51 and has
  // 234; with a pill of 40 the title gets at most 234 - 7 - 40 = 187, and the pill ends at 285, on
  // the right inset.
  const int titleWidth = std::clamp(title_->sizeHint().width(), 0, std::max(0, textRoom - kTitleGap - pill.width()));
  const int titleHeight = title_->heightForWidth(std::max(1, titleWidth));
  const int row = std::max(titleHeight, pill.height());
  title_->setGeometry(textLeft, y + (row - titleHeight) / 2, titleWidth, titleHeight);
  pill_->setGeometry(textLeft + titleWidth + kTitleGap, y + (row - pill.height()) / 2, pill.width(), pill.height());
  // Mark and title start at the same top, so the taller of them sets where the path begins.
  y += std::max(mark.height(), row) + kIdentityGap;

  const int pathHeight = path_->heightForWidth(inner);
  path_->setGeometry(kInsetX, y, inner, pathHeight);
  y += pathHeight + kContentGap;

  // Without stats the path is followed directly by the state line, with no gap kept for the
  // missing row.
  if (!look_.stats.isEmpty()) {
    int x = kInsetX, tallest = 0;
    for (StatColumn* column : std::as_const(stats_)) {
      const QSize size = column->sizeHint();
      column->setGeometry(x, y, size.width(), size.height());
      // Columns are as wide as their texts, not on a grid: after a first column 55 wide the second
      // starts at 15 + 55 + 18 = 88.
      x += size.width() + kStatGap;
      tallest = std::max(tallest, size.height());
    }
    y += tallest + kContentGap;
  }

  const int stateWidth = std::max(1, inner - kDot - kStateGap);
  const int stateHeight = state_->heightForWidth(stateWidth);
  const int stateRow = std::max(kDot, stateHeight);
  // The dot is centred on the whole text, even when it has two lines: beside a text 26 high it
  // sits (26 - 5) / 2 = 10 down.
  stateDot_->setGeometry(kInsetX, y + (stateRow - kDot) / 2, kDot, kDot);
  state_->setGeometry(kInsetX + kDot + kStateGap, y + (stateRow - stateHeight) / 2, stateWidth, stateHeight);
}

void VaultCard::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  // A new width changes only the geometry; the look does not depend on it.
  place();
}

bool VaultCard::hitButton(const QPoint& pos) const {
  // The button's press test: the corners outside the rounded shape do not count as the card.
  return paint::hits(paint::rounded(QRectF(rect()), paint::Corners::all(kRadius)), pos);
}

bool VaultCard::event(QEvent* event) {
  // The gear has a tooltip of its own, though clicks on it reach the card.
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (gearRect().contains(help->pos())) {
      // Giving the gear's rectangle lets Qt hide the tip once the pointer leaves it. Returning
      // true keeps the base class from showing the card's own tooltip instead.
      QToolTip::showText(help->globalPos(), texts::kGearHelp, this, gearRect());
      return true;
    }
  }
  return QAbstractButton::event(event);
}

void VaultCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Looked up at each paint, so a repaint after a theme change needs no other step.
  const TavroPalette palette = Theme::of(this);
  const QRectF frame(rect());
  const QPainterPath shape = paint::rounded(frame, paint::Corners::all(kRadius));
  paint::fill(painter, shape, palette.surf);
  const int footer = footerRow_->y();
  if (look_.footerWash) {
    QPainterPath wash;
    wash.addRect(QRectF(0, footer, frame.width(), frame.height() - footer));
    // Cutting the wash with the card's shape keeps its bottom corners rounded.
    paint::fill(painter, shape.intersected(wash), tintOf(*look_.footerWash).in(palette));
  }
  painter.fillRect(QRectF(0, footer - 1, frame.width(), 1), palette.rule2);
  // Drawn last, so that neither the wash nor the hairline covers the border at the edges.
  paint::strokeInside(painter, frame, paint::Corners::all(kRadius), 1, tintOf(look_.border).in(palette));
}

// --- The add card ----------------------------------------------------------------------

namespace {

// A button over its note, 3 apart, centred.
QWidget* action(const QString& title, const QString& note, TavroButton::Kind kind, TavroButton** button) {
  // Made without a parent; the layout that receives the block takes it over. The button goes out
  // through `button`, so the card can keep a pointer to it.
  auto* block = new QWidget;
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);
  *button = new TavroButton(title, kind);
  column->addWidget(*button, 0, Qt::AlignHCenter);
  auto* text = new WrapText(note, TavroFonts::sansFont(9.5), &TavroPalette::ink3);
  text->setTextAlignment(Qt::AlignHCenter);
  text->setLineSpacing(1.5);
  column->addWidget(text);
  return block;
}

}  // namespace

AddVaultCard::AddVaultCard(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(VaultCard::kHeight);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(8);
  // Equal stretches above and below keep the glyph and both actions centred in the fixed height.
  column->addStretch(1);
  column->addWidget(new FolderPlusGlyph({&TavroPalette::ink3}), 0, Qt::AlignHCenter);
  auto* actions = new QVBoxLayout;
  actions->setSpacing(7);
  // action() also sets `import_` and `create_`. No click is connected here; the buttons are
  // reached through importButton() and createButton().
  actions->addWidget(action(texts::kImport, texts::kImportNote, TavroButton::Kind::secondary, &import_));
  actions->addWidget(action(texts::kCreate, texts::kCreateNote, TavroButton::Kind::primary, &create_));
  column->addLayout(actions);
  column->addStretch(1);
}

// Only the outline is drawn, so whatever lies behind the card shows through it.
void AddVaultCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint::strokeDashedInside(painter, QRectF(rect()), paint::Corners::all(VaultCard::kRadius), 1.5,
                            Theme::of(this).rule, 4, 3);
}

}  // namespace tavro::app
