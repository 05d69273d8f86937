/*
 * Builds the parts of a settings pane from small text, badge, rule and switch widgets held in
 * layouts. SettingsBlock and SettingsToggle create their parts once, then run their own setters
 * for the first values, so construction and later changes share one path and optional parts are
 * hidden rather than removed. Badges hold tints, not colours, and look them up in the palette when
 * painting. A toggle keeps its state in its switch and passes the switch's toggled signal on,
 * except while setOn is writing.
 */
#include "ui/design/settings_blocks.hpp"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>

#include "ui/design/accessible.hpp"
#include "ui/design/design_texts.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/stacks.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

namespace {

using stacks::column;
using stacks::row;

QFont badgeFont() { return TavroFonts::monoFont(9.5); }

// Shared by FactNotice's left inset and the bar it paints, so the content stays clear of the bar:
// 2 + 11 = 13, equal to the trailing inset.
constexpr qreal kBar = 2;

}  // namespace

// Badges

BadgeLook BadgeLook::forNew() { return {texts::kNewBadge}; }

BadgeLook BadgeLook::forScope(const SettingScope& scope) {
  if (scope.kind == SettingScope::Kind::vaultFile) return {scope.key};
  // The explicit nullopt cancels the default ochre fill of BadgeLook. The vault file case above
  // names only its text and so keeps the default ink and fill, with no border.
  return {texts::kAppPreferenceScope, &TavroPalette::ink3, std::nullopt, &TavroPalette::rule};
}

// Adds the padding of both sides at once: text of 40 × 13 measures 52 × 15. paint() applies no
// padding of its own; it centres the same text in the rectangle, so both must use the same font.
QSizeF Badge::measure(const BadgeLook& look) { return oneLine(look.text, badgeFont()).size() + QSizeF(12, 2); }

void Badge::paint(QPainter& painter, const QRectF& rect, const BadgeLook& look, const TavroPalette& palette) {
  const auto corners = paint::Corners::all(4);
  if (look.fill) paint::fill(painter, paint::rounded(rect, corners), look.fill->in(palette));
  if (look.border) paint::strokeInside(painter, rect, corners, 1, look.border->in(palette));
  const TextBlock text = oneLine(look.text, badgeFont());
  text.draw(painter,
            {rect.left() + (rect.width() - text.size().width()) / 2,
             rect.top() + (rect.height() - text.size().height()) / 2},
            look.ink.in(palette));
}

// SettingsBlock

SettingsBlock::SettingsBlock(const QString& title, std::optional<SettingScope> scope, bool isNew,
                             const std::optional<QString>& note, bool ruled, QWidget* parent)
    : QWidget(parent),
      rule_(new Rule),
      title_(new MicroLabel(title, 8.5)),
      new_(new NewBadge),
      scope_(new ScopeBadge(SettingScope::appPreference())),
      content_(new QVBoxLayout),
      note_(new WrapText({}, TavroFonts::sansFont(11), &TavroPalette::ink2)) {
  QVBoxLayout* layout = column(this, 9);
  QHBoxLayout* titles = row(7);
  titles->addWidget(title_, 0, Qt::AlignVCenter);
  titles->addWidget(new_, 0, Qt::AlignVCenter);
  titles->addWidget(scope_, 0, Qt::AlignVCenter);
  // Takes the spare width, so the badges stay next to the title instead of spreading out.
  titles->addStretch(1);
  content_->setContentsMargins(0, 0, 0, 0);
  content_->setSpacing(9);
  layout->addWidget(rule_);
  // The row was filled before it had an owner; adding it to the column makes this block the parent
  // of its widgets.
  layout->addLayout(titles);
  layout->addLayout(content_);
  layout->addWidget(note_);
  note_->setLineSpacing(2);
  note_->setMaximumTextWidth(460);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The setters come after the layouts have adopted the parts: setVisible(true) on a widget
  // without a parent would open it as a window of its own. They also replace the stand-by scope
  // the badge was constructed with.
  setScope(scope);
  setNew(isNew);
  setNote(note);
  setRuled(ruled);
}

void SettingsBlock::setTitle(const QString& title) { title_->setText(title); }

void SettingsBlock::setScope(std::optional<SettingScope> scope) {
  // Without a scope the badge is only hidden and keeps its last look until the next one arrives.
  if (scope) scope_->setScope(*scope);
  scope_->setVisible(scope.has_value());
}

void SettingsBlock::setNew(bool isNew) { new_->setVisible(isNew); }

void SettingsBlock::setNote(const std::optional<QString>& note) {
  note_->setText(note.value_or(QString()));
  // Visibility follows the optional, not the text: an empty string still counts as a note, and
  // only nullopt takes it out of the column.
  note_->setVisible(note.has_value());
}

void SettingsBlock::setRuled(bool ruled) { rule_->setVisible(ruled); }

void SettingsBlock::addWidget(QWidget* content) { content_->addWidget(content); }

// PaneTitle

PaneTitle::PaneTitle(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent),
      title_(new WrapText(title, TavroFonts::tracked(TavroFonts::sansFont(17, QFont::DemiBold), -0.17))),
      subtitle_(new WrapText(subtitle, TavroFonts::sansFont(11.5), &TavroPalette::ink2)) {
  QVBoxLayout* layout = column(this, 4);
  layout->addWidget(title_);
  layout->addWidget(subtitle_);
  subtitle_->setLineSpacing(2);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void PaneTitle::setTitle(const QString& title) { title_->setText(title); }
void PaneTitle::setSubtitle(const QString& subtitle) { subtitle_->setText(subtitle); }

// FactNotice

FactNotice::FactNotice(std::optional<Tint> tint, QWidget* parent)
    : ContentBlock(tint, {int(kBar) + 11, 11, 13, 11}, 4, parent) {}

void FactNotice::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint::fill(painter, paint::rounded(QRectF(rect()), paint::Corners::trailing(8)), Theme::of(this).sunk);
  // The fill rounds only its trailing corners, so the bar meets a square edge on the left.
  painter.fillRect(QRectF(0, 0, kBar, height()), tint(&TavroPalette::green));
}

// ToggleSwitch

QRectF ToggleSwitch::knob(bool on) { return {on ? kSize.width() - 2.0 - 14 : 2.0, 2, 14, 14}; }

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
  // A screen reader's toggle must be a click (see accessible.cpp).
  installAccessibleInterfaces();
  setCheckable(true);
  setFixedSize(kSize);
  setFocusPolicy(Qt::StrongFocus);
}

bool ToggleSwitch::hitButton(const QPoint& pos) const {
  // The corners of the rectangle outside the capsule refuse the press.
  return paint::hits(paint::capsule(QRectF(rect())), pos);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const TavroPalette palette = Theme::of(this);
  paint::fill(painter, paint::capsule(QRectF(rect())), isChecked() ? palette.accent : palette.rule);
  // Off, the faint track alone would vanish against the page: its outline
  // and its knob carry the switch and where it stands.
  if (!isChecked()) paint::strokeCapsuleInside(painter, QRectF(rect()), 1, palette.edge);
  // With a 30 px switch the knob sits at x = 30 - 2 - 14 = 14 when on and at 2 when off, leaving 2
  // px of track at either end.
  const QRectF knob = ToggleSwitch::knob(isChecked());
  // The knob's shadow, black at 0.3 blurred by 1 px and 1 px lower: a disc
  // one pixel larger, fading out over its outer two pixels.
  const QPointF centre = knob.center() + QPointF(0, 1);
  // 14 / 2 + 1 = 8. The centre lies at y = 10, so the shadow ends at 18, exactly the switch's
  // lower edge.
  const qreal r = knob.width() / 2 + 1;
  QRadialGradient shadow(centre, r);
  shadow.setColorAt(0, QColor(0, 0, 0, 77));
  // (8 - 2) / 8 = 0.75: full strength out to 6 px, then fading to nothing at 8. Alpha 77 is 0.3 of
  // 255, rounded up.
  shadow.setColorAt((r - 2) / r, QColor(0, 0, 0, 77));
  shadow.setColorAt(1, QColor(0, 0, 0, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(shadow);
  painter.drawEllipse(centre, r, r);
  painter.setBrush(isChecked() ? palette.paper : palette.edge);
  painter.drawEllipse(knob);
}

// SettingsToggle

SettingsToggle::SettingsToggle(bool isOn, const QString& label, const QString& help, std::optional<Tag> tag,
                               QWidget* parent)
    : QWidget(parent),
      switch_(new ToggleSwitch),
      label_(new WrapText({}, TavroFonts::sansFont(12.5, QFont::Medium))),
      tag_(new Badge),
      help_(new WrapText({}, TavroFonts::sansFont(11), &TavroPalette::ink2)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* switchColumn = new QVBoxLayout;
  switchColumn->setContentsMargins(0, 1, 0, 0);
  switchColumn->addWidget(switch_);
  // Keeps the switch level with the label when the help wraps and the row grows taller.
  switchColumn->addStretch(1);
  QHBoxLayout* labels = row(7);
  labels->addWidget(label_, 0, Qt::AlignVCenter);
  labels->addWidget(tag_, 0, Qt::AlignVCenter);
  labels->addStretch(1);
  auto* text = new QVBoxLayout;
  text->setContentsMargins(0, 0, 0, 0);
  text->setSpacing(3);
  text->addLayout(labels);
  text->addWidget(help_);
  layout->addLayout(switchColumn);
  layout->addLayout(text, 1);
  help_->setLineSpacing(2);
  help_->setMaximumTextWidth(430);
  // Set before the signal is connected, so the initial state is not passed on as a flip.
  switch_->setChecked(isOn);
  connect(switch_, &QAbstractButton::toggled, this, &SettingsToggle::toggled);
  setLabel(label);
  setHelp(help);
  setTag(tag);
}

void SettingsToggle::setOn(bool on) {
  // Blocks the switch's toggled and with it the forwarded signal, so a caller may write a value
  // back from its own toggled handler without a loop. The switch still repaints.
  const QSignalBlocker quiet(switch_);
  switch_->setChecked(on);
}

void SettingsToggle::setLabel(const QString& label) {
  label_->setText(label);
  // The visible label is a separate widget, so the focusable switch needs the name itself.
  switch_->setAccessibleName(label);
}

void SettingsToggle::setHelp(const QString& help) {
  help_->setText(help);
  switch_->setToolTip(help);
  switch_->setAccessibleDescription(help);
}

void SettingsToggle::setTag(std::optional<Tag> tag) {
  // The wash becomes the badge's fill; the border is left out and stays unset.
  if (tag) tag_->setLook({tag->text, tag->tint, tag->wash});
  tag_->setVisible(tag.has_value());
}

}  // namespace tavro::app
