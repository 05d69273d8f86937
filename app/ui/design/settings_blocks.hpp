// The vocabulary of the settings panes.
//
//   SettingScope    where a setting is stored: under a key of the vault's
//                   vault.yaml, or in this computer's preferences
//   Badge           one line of mono 9.5, padded 6 × 1, in a rounded
//                   rectangle (radius 4): the look of the two badges below
//                   and of a toggle's tag
//   NewBadge        "new", `ochre` on `ochreTint`
//   ScopeBadge      vault file: the key as given, `ochre` on `ochreTint`;
//                   app preference: "this computer · applies now" in `ink3`,
//                   no fill, a 1-px `rule` border
//   SettingsBlock   a column 9 apart: a `rule2` hairline when ruled; the
//                   title row (micro label 8.5, then the new badge and the
//                   scope badge, 7 apart); the caller's content; the note
//                   (sans 11 `ink2`, line spacing 2, at most 460 wide)
//   PaneTitle       title (sans 17 semibold, tracking -0.17, `ink`) and, 4
//                   below, the subtitle (sans 11.5 `ink2`, line spacing 2)
//   FactNotice      on `sunk` (trailing corners radius 8) a 2-px bar (tint,
//                   else `green`) and the caller's content, 11 beside it,
//                   stacked 4 apart, padded 11 above and below, 13 trailing
//   SettingsToggle  a 30 × 18 switch, then 12 apart the label (sans 12.5
//                   medium) with an optional tag 7 after it, and 3 below the
//                   help (sans 11 `ink2`, line spacing 2, at most 430 wide).
//                   Only the switch takes clicks (and Space when focused);
//                   on: `accent` track, knob at the trailing end; off: `rule`
//                   track, knob at the leading end
#pragma once

#include <QAbstractButton>
#include <QHBoxLayout>
#include <optional>

#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/painted.hpp"
#include "ui/design/tint.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app {

struct SettingScope {
  enum class Kind { vaultFile, appPreference };
  Kind kind;
  QString key;  // vaultFile only

  static SettingScope vaultFile(const QString& key) { return {Kind::vaultFile, key}; }
  static SettingScope appPreference() { return {Kind::appPreference, {}}; }
};

struct BadgeLook {
  QString text;
  Tint ink = &TavroPalette::ochre;
  std::optional<Tint> fill = &TavroPalette::ochreTint;
  std::optional<Tint> border;

  static BadgeLook forNew();
  static BadgeLook forScope(const SettingScope& scope);
};

class Badge : public Painted<Badge, BadgeLook> {
 public:
  static QSizeF measure(const BadgeLook& look);
  static void paint(QPainter& painter, const QRectF& rect, const BadgeLook& look, const TavroPalette& palette);
  static QString spoken(const BadgeLook& look) { return look.text; }

  explicit Badge(const BadgeLook& look = {}, QWidget* parent = nullptr) : Painted(look, parent) {}
};

class NewBadge : public Badge {
 public:
  explicit NewBadge(QWidget* parent = nullptr) : Badge(BadgeLook::forNew(), parent) {}
};

class ScopeBadge : public Badge {
 public:
  explicit ScopeBadge(const SettingScope& scope, QWidget* parent = nullptr)
      : Badge(BadgeLook::forScope(scope), parent) {}
  void setScope(const SettingScope& scope) { setLook(BadgeLook::forScope(scope)); }
};

class SettingsBlock : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsBlock(const QString& title = {}, std::optional<SettingScope> scope = {}, bool isNew = false,
                         const std::optional<QString>& note = {}, bool ruled = false, QWidget* parent = nullptr);
  void setTitle(const QString& title);
  void setScope(std::optional<SettingScope> scope);
  void setNew(bool isNew);
  void setNote(const std::optional<QString>& note);
  void setRuled(bool ruled);
  void addWidget(QWidget* content);
  QVBoxLayout* contentLayout() const { return content_; }

  MicroLabel* titleView() const { return title_; }
  NewBadge* newBadge() const { return new_; }
  ScopeBadge* scopeBadge() const { return scope_; }
  WrapText* noteView() const { return note_; }
  QWidget* ruleView() const { return rule_; }

 private:
  QWidget* rule_;
  MicroLabel* title_;
  NewBadge* new_;
  ScopeBadge* scope_;
  QVBoxLayout* content_;
  WrapText* note_;
};

class PaneTitle : public QWidget {
  Q_OBJECT

 public:
  explicit PaneTitle(const QString& title = {}, const QString& subtitle = {}, QWidget* parent = nullptr);
  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  WrapText* titleView() const { return title_; }
  WrapText* subtitleView() const { return subtitle_; }

 private:
  WrapText* title_;
  WrapText* subtitle_;
};

class FactNotice : public ContentBlock {
  Q_OBJECT

 public:
  explicit FactNotice(std::optional<Tint> tint = {}, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The toggle's switch: a checkable button 30 × 18 whose capsule takes clicks.
// On: an `accent` track and a `paper` knob; off: a `rule` track outlined in
// `edge` and an `edge` knob.
class ToggleSwitch : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr QSize kSize{30, 18};
  // The knob's frame when on or off.
  static QRectF knob(bool on);

  explicit ToggleSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return kSize; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
};

class SettingsToggle : public QWidget {
  Q_OBJECT

 public:
  struct Tag {
    QString text;
    Tint tint;
    Tint wash;
  };

  explicit SettingsToggle(bool isOn = false, const QString& label = {}, const QString& help = {},
                          std::optional<Tag> tag = {}, QWidget* parent = nullptr);
  bool isOn() const { return switch_->isChecked(); }
  // Shows `on` without emitting toggled().
  void setOn(bool on);
  void setLabel(const QString& label);
  void setHelp(const QString& help);
  void setTag(std::optional<Tag> tag);

  ToggleSwitch* switchView() const { return switch_; }
  WrapText* labelView() const { return label_; }
  Badge* tagView() const { return tag_; }
  WrapText* helpView() const { return help_; }

 Q_SIGNALS:
  // A click (or Space) on the switch flipped the value.
  void toggled(bool on);

 private:
  ToggleSwitch* switch_;
  WrapText* label_;
  Badge* tag_;
  WrapText* help_;
};

}  // namespace tavro::app
