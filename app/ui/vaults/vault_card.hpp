// The cards of the Vaults screen.
//
// VaultCard: what tavro reported about one vault path, at a glance, 188 high:
//
//   +-----------------------------------------------+
//   | [mark]  Title  (pill)                         |  identity: mark, title, name pill,
//   | /path/of/the/vault, two lines, cut in … middle|  and the path line
//   | 18         14        3                        |  stats: documents, doctypes, lint
//   | documents  doctypes  lint                     |
//   | • ready                                       |  state line
//   |-----------------------------------------------|
//   | Checks: 7 fine · 2 failed                   ⚙ |  footer
//   +-----------------------------------------------+
//
// It is one button (radius 10, a 1-px border inside the edge, `accent` when
// it is the window's vault): its labels are transparent to the mouse, so a
// click anywhere, the gear included, clicks it. It derives everything from
// its VaultFacts (vaultCardLook) again whenever they publish a change, and on
// refresh(). Painted marks: VaultMark, the stat columns, the name pill, the
// gear.
//
// AddVaultCard: the dashed card after the last vault, with "Import a vault…"
// and "Create a vault…", each with its note.
#pragma once

#include <QAbstractButton>
#include <QPointer>

#include "core/vaults/vault_card.hpp"
#include "ui/design/painted.hpp"
#include "ui/design/tint.hpp"

namespace tavro::app {

class MiddleElidedText;
class StatusDot;
class TavroButton;
class WrapText;

// The palette role a card derivation names.
Tint tintOf(CardTone tone);

// --- Painted parts ------------------------------------------------------------------

struct VaultMarkLook {
  Tint tint = &TavroPalette::ink2;
};

// 26 × 32: a rounded outline (radius 2, 1.5 wide, inside the edge) with
// three bars fading downwards.
class VaultMark : public Painted<VaultMark, VaultMarkLook> {
 public:
  struct Bar {
    qreal top, trailingInset, opacity;
  };
  static constexpr Bar kBars[] = {{7, 5, 0.6}, {13, 9, 0.45}, {19, 7, 0.3}};

  static QSizeF measure(const VaultMarkLook&) { return {26, 32}; }
  static void paint(QPainter& painter, const QRectF& rect, const VaultMarkLook& look, const TavroPalette& palette);
  static QString spoken(const VaultMarkLook&) { return {}; }

  explicit VaultMark(const VaultMarkLook& look = {}, QWidget* parent = nullptr);
  void setTint(Tint tint) { edit([&](VaultMarkLook& l) { l.tint = tint; }); }
};

struct StatColumnLook {
  QString value;
  QString key;
  Tint tint = &TavroPalette::ink;
};

// The value (mono 15 medium, in the tint) over its key (sans 9.5 `ink3`), 2 apart.
class StatColumn : public Painted<StatColumn, StatColumnLook> {
 public:
  static QSizeF measure(const StatColumnLook& look);
  static void paint(QPainter& painter, const QRectF& rect, const StatColumnLook& look, const TavroPalette& palette);
  static QString spoken(const StatColumnLook& look) { return look.value + u' ' + look.key; }

  explicit StatColumn(const StatColumnLook& look = {}, QWidget* parent = nullptr) : Painted(look, parent) {}
  void setStat(const QString& value, const QString& key, Tint tint) {
    edit([&](StatColumnLook& l) { l = {value, key, tint}; });
  }
};

struct NamePillLook {
  QString text;
  Tint foreground = &TavroPalette::ink3;
  Tint background = &TavroPalette::sunk;
};

// Mono 9.5 text padded 6 × 1 on a rounded rectangle of radius 4.
class NamePill : public Painted<NamePill, NamePillLook> {
 public:
  static QSizeF measure(const NamePillLook& look);
  static void paint(QPainter& painter, const QRectF& rect, const NamePillLook& look, const TavroPalette& palette);
  static QString spoken(const NamePillLook& look) { return look.text; }

  explicit NamePill(const NamePillLook& look = {}, QWidget* parent = nullptr) : Painted(look, parent) {}
};

struct GlyphLook {
  Tint tint = &TavroPalette::ink2;
};

// A gear of eight teeth around a hole, 13 across.
class GearGlyph : public Painted<GearGlyph, GlyphLook> {
 public:
  static QSizeF measure(const GlyphLook&) { return {13, 13}; }
  static void paint(QPainter& painter, const QRectF& rect, const GlyphLook& look, const TavroPalette& palette);
  static QString spoken(const GlyphLook&) { return {}; }

  explicit GearGlyph(const GlyphLook& look = {}, QWidget* parent = nullptr);
  void setTint(Tint tint) { edit([&](GlyphLook& l) { l.tint = tint; }); }
};

// A folder outline with a plus badge, 26 × 20, thin strokes.
class FolderPlusGlyph : public Painted<FolderPlusGlyph, GlyphLook> {
 public:
  static QSizeF measure(const GlyphLook&) { return {26, 20}; }
  static void paint(QPainter& painter, const QRectF& rect, const GlyphLook& look, const TavroPalette& palette);
  static QString spoken(const GlyphLook&) { return {}; }

  explicit FolderPlusGlyph(const GlyphLook& look = {}, QWidget* parent = nullptr);
};

// --- The cards ---------------------------------------------------------------------

class VaultCard : public QAbstractButton {
  Q_OBJECT

 public:
  // Every card's height, the add card's too.
  static constexpr int kHeight = 188;
  static constexpr qreal kRadius = 10;

  VaultCard(VaultFacts& facts, bool active, QWidget* parent = nullptr);

  // None once the registry deleted them.
  VaultFacts* facts() const { return facts_; }
  bool isActive() const { return active_; }
  void setActive(bool active);
  // Derives the look again from the facts (the vault.yaml included).
  void refresh();
  const VaultCardLook& look() const { return look_; }

  // Its parts, as placed.
  VaultMark* mark() const { return mark_; }
  WrapText* titleView() const { return title_; }
  NamePill* pill() const { return pill_; }
  MiddleElidedText* pathView() const { return path_; }
  const QList<StatColumn*>& statColumns() const { return stats_; }
  StatusDot* stateDot() const { return stateDot_; }
  WrapText* stateView() const { return state_; }
  WrapText* footerView() const { return footer_; }
  GearGlyph* gear() const { return gear_; }
  // The gear's frame in the card.
  QRect gearRect() const;
  // Where the footer starts (its rule is the row above).
  int footerTop() const;

  QSize sizeHint() const override { return {300, kHeight}; }
  QSize minimumSizeHint() const override { return {120, kHeight}; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  void apply();
  void place();

  QPointer<VaultFacts> facts_;
  bool active_;
  VaultCardLook look_;
  QWidget* content_;  // clips what overflows the space above the footer
  QWidget* footerRow_;
  VaultMark* mark_;
  WrapText* title_;
  NamePill* pill_;
  MiddleElidedText* path_;
  QList<StatColumn*> stats_;
  StatusDot* stateDot_;
  WrapText* state_;
  WrapText* footer_;
  GearGlyph* gear_;
};

class AddVaultCard : public QWidget {
  Q_OBJECT

 public:
  explicit AddVaultCard(QWidget* parent = nullptr);

  TavroButton* importButton() const { return import_; }
  TavroButton* createButton() const { return create_; }

  QSize sizeHint() const override { return {300, VaultCard::kHeight}; }
  QSize minimumSizeHint() const override { return {120, VaultCard::kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TavroButton* import_;
  TavroButton* create_;
};

}  // namespace tavro::app
