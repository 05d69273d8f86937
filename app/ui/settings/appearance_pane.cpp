/*
 * Draws and runs the settings for light or dark mode, accent and density. The cards and swatches
 * paint themselves and hold little more than a selected flag; the stored preferences decide what
 * that flag is. A click goes to a Preferences setter, whose change signal reaches refresh(), and
 * that pushes the stored values back into the cards, the swatches and the density choice. The
 * click handlers mark nothing themselves, so the marks show what Preferences holds. A theme change
 * runs the same refresh, since the mode note depends on the palette in effect.
 */
#include "ui/settings/appearance_pane.hpp"

#include <cmath>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "core/preferences/preferences.hpp"
#include "core/settings/settings_texts.hpp"
#include "core/settings/settings_window.hpp"
#include "ui/design/accessible.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/segmented_choice.hpp"
#include "ui/design/settings_blocks.hpp"
#include "ui/design/stacks.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

namespace texts = settings_texts;

namespace {

// Width of the outline pen on cards and swatches. Half of it, 0.75, is the inset that keeps the
// stroke inside the widget.
constexpr qreal kBorder = 1.5;
constexpr qreal kCaptionPaddingX = 9, kCaptionPaddingY = 7, kCaptionGap = 6, kDot = 5;
constexpr qreal kCircle = 14, kSwatchGap = 8, kLeading = 8, kTrailing = 11, kSwatchPaddingY = 5;

// The previews' palettes: indigo at standard density, whatever is chosen.
const TavroPalette& lightSurfaces() {
  // Built on the first call and then shared by the cards, so a repaint does not build the palette
  // again.
  static const TavroPalette p = TavroPalette::light(TavroAccent::indigo, TavroDensity::standard);
  return p;
}
const TavroPalette& darkSurfaces() {
  static const TavroPalette p = TavroPalette::dark(TavroAccent::indigo, TavroDensity::standard);
  return p;
}

// The system case leaves the switch for the last return, so a value outside the enum still gets a
// caption. With no default label, a compiler can warn when a new mode is not handled.
QString caption(TavroAppearance mode) {
  switch (mode) {
    case TavroAppearance::light: return texts::kLight.toString();
    case TavroAppearance::dark: return texts::kDark.toString();
    case TavroAppearance::system: break;
  }
  return texts::kFollowSystem.toString();
}

QString name(TavroAccent accent) {
  switch (accent) {
    case TavroAccent::teal: return texts::kTeal.toString();
    case TavroAccent::terracotta: return texts::kTerracotta.toString();
    case TavroAccent::indigo: break;
  }
  return texts::kIndigo.toString();
}

// Shared by measuring and painting, for cards and swatches alike. The weight follows the
// selection, so the width of a text does too.
QFont captionFont(bool selected) { return TavroFonts::sansFont(11.5, selected ? QFont::DemiBold : QFont::Normal); }

}  // namespace

// --- Mode card -----------------------------------------------------------------------

ModeCard::ModeCard(TavroAppearance mode, QWidget* parent) : QAbstractButton(parent), mode_(mode) {
  // Before anything a screen reader may hear of it: its interface is made
  // then, and kept.
  setAccessibleRole(this, QAccessible::RadioButton);
  // The button's text is what sizeHint() measures and paintEvent() draws. The accessible name is
  // copied from it, so the text must be set first.
  setText(caption(mode));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(text());
  // Checkable so that a screen reader can be told the state. Since nextCheckState() does nothing,
  // a press emits clicked() and leaves the state to setSelected().
  setCheckable(true);
}

// Every refresh calls this on each card, and the early return spares the unchanged ones a repaint.
// Painting reads selected_ and accessibility the checked state, so the two must change together.
void ModeCard::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  setChecked(selected);
  update();
}

std::pair<QColor, QColor> ModeCard::previewColours() const {
  switch (mode_) {
    case TavroAppearance::light: return {lightSurfaces().paper, lightSurfaces().sunk};
    case TavroAppearance::dark: return {darkSurfaces().paper, darkSurfaces().surf};
    case TavroAppearance::system: break;
  }
  // Following the system shows both schemes, light paper on the left and dark paper on the right.
  return {lightSurfaces().paper, darkSurfaces().paper};
}

QSize ModeCard::sizeHint() const {
  // Both weights measured, so selecting a card never changes its height.
  const qreal captionHeight = oneLine(text(), captionFont(true)).size().height();
  // A caption 14.2 high gives 52 + 1 + 14 + 14.2 = 81.2, rounded up to 82 so that the text keeps
  // its full room.
  return {kWidth, int(std::ceil(kPreviewHeight + 1 + 2 * kCaptionPaddingY + captionHeight))};
}

void ModeCard::paintEvent(QPaintEvent*) {
  const TavroPalette palette = Theme::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  QPainterPath shape;
  shape.addRoundedRect(box, 8, 8);
  // Rounds the corners of the square fills below. It is lifted before the outline is drawn, so the
  // clip's edge does not trim the stroke.
  painter.setClipPath(shape);
  painter.fillRect(box, palette.surf);

  const auto [left, right] = previewColours();
  // The divider's pixel is taken off before halving: at 126 wide each side gets 62.5 and the
  // divider runs from 62.5 to 63.5.
  const qreal half = (box.width() - 1) / 2;
  painter.fillRect(QRectF(0, 0, half, kPreviewHeight), left);
  painter.fillRect(QRectF(half, 0, 1, kPreviewHeight), QColor(120, 120, 120, int(std::lround(0.25 * 255))));
  painter.fillRect(QRectF(half + 1, 0, box.width() - half - 1, kPreviewHeight), right);
  painter.fillRect(QRectF(0, kPreviewHeight, box.width(), 1), palette.rule2);

  const TextBlock label = oneLine(text(), captionFont(selected_));
  // Centre of the strip below the preview and its hairline: for a card 81 high, 53 + 28 / 2 = 67.
  const qreal middle = kPreviewHeight + 1 + (box.height() - kPreviewHeight - 1) / 2;
  if (selected_) {
    StatusDot::paint(painter, QRectF(kCaptionPaddingX, middle - kDot / 2, kDot, kDot), {palette.accent, kDot},
                     palette);
  }
  // The caption starts at 9 + 5 + 6 = 20 whether or not the dot is drawn, so it does not move
  // sideways on selection.
  label.draw(painter, {kCaptionPaddingX + kDot + kCaptionGap, middle - label.size().height() / 2}, palette.ink);

  painter.setClipping(false);
  painter.setPen(QPen(selected_ ? palette.accent : palette.rule, kBorder));
  painter.setBrush(Qt::NoBrush);
  // A pen is centred on its path, so the path moves in by half the pen width and the radius drops
  // from 8 to 7.25 to keep the outer corner.
  const QRectF inside = box.adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2);
  painter.drawRoundedRect(inside, 8 - kBorder / 2, 8 - kBorder / 2);
  if (hasFocus()) {
    painter.setPen(QPen(palette.accent, 1, Qt::DotLine));
    painter.drawRoundedRect(inside.adjusted(2, 2, -2, -2), 6, 6);
  }
}

// --- Accent swatch -------------------------------------------------------------------

AccentSwatch::AccentSwatch(TavroAccent accent, QWidget* parent) : QAbstractButton(parent), accent_(accent) {
  // Before anything a screen reader may hear of it: its interface is made
  // then, and kept.
  setAccessibleRole(this, QAccessible::RadioButton);
  setText(name(accent));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(text());
  setCheckable(true);
}

void AccentSwatch::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  setChecked(selected);
  // Unlike a card, a swatch takes its width from the current weight of its name, so the layout has
  // to ask sizeHint() again or a name turned semibold may not fit.
  updateGeometry();
  update();
}

// Looked up from the theme at each call and not cached, so a repaint is enough to follow a switch
// between light and dark.
QColor AccentSwatch::circleColour() const {
  return Theme::of(this).isDark ? darkValue(accent_) : lightValue(accent_);
}

QFont AccentSwatch::nameFont() const { return captionFont(selected_); }

QSize AccentSwatch::sizeHint() const {
  const QSizeF label = oneLine(text(), nameFont()).size();
  // The taller of circle and name sets the height: a name 12 high still gives 14 + 10 = 24. For
  // the width, a name of 33.4 gives 8 + 14 + 8 + 33.4 + 11 = 74.4, so 75.
  const qreal height = std::max(kCircle, label.height()) + 2 * kSwatchPaddingY;
  return {int(std::ceil(kLeading + kCircle + kSwatchGap + label.width() + kTrailing)), int(std::ceil(height))};
}

// The event still goes on to the base class, which handles the ordinary button input.
bool AccentSwatch::event(QEvent* event) {
  if (event->type() == Theme::changeEvent()) update();
  return QAbstractButton::event(event);
}

void AccentSwatch::paintEvent(QPaintEvent*) {
  const TavroPalette palette = Theme::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  const qreal middle = box.height() / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(circleColour());
  painter.drawEllipse(QRectF(kLeading, middle - kCircle / 2, kCircle, kCircle));
  const TextBlock label = oneLine(text(), nameFont());
  label.draw(painter, {kLeading + kCircle + kSwatchGap, middle - label.size().height() / 2}, palette.ink);
  painter.setPen(QPen(selected_ ? palette.accent : palette.rule, kBorder));
  painter.setBrush(Qt::NoBrush);
  const QRectF inside = box.adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2);
  // A radius of half the height makes the ends semicircles: a swatch 24 high leaves 22.5 inside
  // the inset, so 11.25. The focus ring lies 2 further in and takes 9.25 to stay concentric.
  painter.drawRoundedRect(inside, inside.height() / 2, inside.height() / 2);
  if (hasFocus()) {
    painter.setPen(QPen(palette.accent, 1, Qt::DotLine));
    painter.drawRoundedRect(inside.adjusted(2, 2, -2, -2), inside.height() / 2 - 2, inside.height() / 2 - 2);
  }
}

// --- The pane ------------------------------------------------------------------------

AppearancePane::AppearancePane(Preferences& prefs, QWidget* parent)
    : PaneColumn(parent),
      prefs_(prefs),
      mode_(new SettingsBlock(texts::kModeBlock.toString(), SettingScope::appPreference(), false, QString())),
      density_(new SegmentedChoice({{rawValue(TavroDensity::compact), texts::kCompact.toString()},
                                    {rawValue(TavroDensity::standard), texts::kDefault.toString()},
                                    {rawValue(TavroDensity::roomy), texts::kRoomy.toString()}},
                                   SegmentedChoice::Size::block)),
      iconNote_(new RuledNote(texts::kIconNote.toString(), 440)) {
  addBlock(new PaneTitle(texts::kAppearanceTitle.toString(), texts::kAppearanceSubtitle.toString()));
  density_->setAccessibleName(texts::kDensityBlock.toString());

  auto* cards = new QWidget();
  modeChoice_ = cards;
  setAccessibleRole(cards, QAccessible::Grouping);
  cards->setAccessibleName(texts::kModeBlock.toString());
  auto* cardRow = stacks::line(cards, 10);
  // modeCard() indexes cards_ by the enum's number, so kAllAppearances has to list the modes in
  // enum order.
  for (TavroAppearance mode : kAllAppearances) {
    auto* card = new ModeCard(mode);
    // The mode is captured by value, because the loop variable is gone by the time of a click.
    connect(card, &QAbstractButton::clicked, this, [this, mode] { (void)prefs_.setAppearance(mode); });
    cards_.append(card);
    cardRow->addWidget(card);
  }
  cardRow->addStretch(1);
  mode_->addWidget(cards);
  addBlock(mode_);

  auto* swatches = new QWidget();
  accentChoice_ = swatches;
  setAccessibleRole(swatches, QAccessible::Grouping);
  swatches->setAccessibleName(texts::kAccentBlock.toString());
  auto* swatchRow = stacks::line(swatches, 9);
  // The order matters here as well: swatch() finds an accent by its enum number.
  for (TavroAccent accent : kAllAccents) {
    auto* swatch = new AccentSwatch(accent);
    connect(swatch, &QAbstractButton::clicked, this, [this, accent] { (void)prefs_.setAccent(accent); });
    swatches_.append(swatch);
    swatchRow->addWidget(swatch);
  }
  swatchRow->addStretch(1);
  auto* accentBlock = new SettingsBlock(texts::kAccentBlock.toString(), SettingScope::appPreference(), false,
                                        texts::kAccentNote.toString(), true);
  accentBlock->addWidget(swatches);
  addBlock(accentBlock);

  auto* densityBlock = new SettingsBlock(texts::kDensityBlock.toString(), SettingScope::appPreference(), false,
                                         texts::kDensityNote.toString(), true);
  densityBlock->addWidget(density_);
  // The choice deals in raw strings, so the pressed value is turned back into a density here;
  // refresh() goes the other way with rawValue().
  connect(density_, &SegmentedChoice::pressed, this,
          [this](const QVariant& value) { (void)prefs_.setDensity(densityFromRaw(value.toString())); });
  addBlock(densityBlock);

  iconNote_->setTint(&TavroPalette::green);
  addBlock(iconNote_);

  connect(&prefs_, &Preferences::changed, this, [this](const QString& key) {
    if (key == kAppearanceKey || key == kAccentKey || key == kDensityKey) refresh();
  });
  // Comes last because it walks cards_ and swatches_, which are filled above; it sets the first
  // marks and the first mode note.
  refresh();
}

// The free function is called by its qualified name because this member of the same name would
// hide it.
QString AppearancePane::modeNote() const {
  // Following the system, the palette in effect is the system's scheme.
  return tavro::app::modeNote(prefs_.appearance(), Theme::of(this).isDark);
}

// A new parent can bring another theme with it, so ParentChange refreshes as well.
bool AppearancePane::event(QEvent* event) {
  if (event->type() == Theme::changeEvent() || event->type() == QEvent::ParentChange) refresh();
  return PaneColumn::event(event);
}

// setSelected() emits no clicked(), so marking a card or swatch does not store the preference
// again.
void AppearancePane::refresh() {
  mode_->setNote(modeNote());
  for (ModeCard* card : cards_) card->setSelected(card->mode() == prefs_.appearance());
  for (AccentSwatch* swatch : swatches_) swatch->setSelected(swatch->accent() == prefs_.accent());
  density_->setSelection(rawValue(prefs_.density()));
}

}  // namespace tavro::app
