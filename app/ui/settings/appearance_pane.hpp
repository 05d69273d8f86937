// Settings › Appearance: the mode (three cards with fixed light and dark
// previews), the accent (three swatches in the colours of the palette in
// effect) and the density. A click stores the preference at once; every
// window's theme root follows it, this pane included, and the pane redraws
// its marks, its mode note and its swatches from the palette it then holds.
#pragma once

#include <QAbstractButton>
#include <QList>

#include "core/preferences/look.hpp"
#include "ui/settings/pane_column.hpp"

namespace tavro::app {

class Preferences;
class SegmentedChoice;
class SettingsBlock;
class RuledNote;

// One mode card, 126 wide: a 52-high preview of two colours split by a
// faint divider, a hairline, and the caption with its selection dot. To a
// screen reader it is a radio button, checked while selected; a press only
// asks for it, the pane answers with setSelected().
class ModeCard : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kWidth = 126;
  static constexpr int kPreviewHeight = 52;

  explicit ModeCard(TavroAppearance mode, QWidget* parent = nullptr);

  TavroAppearance mode() const { return mode_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  // The preview's two colours; they never follow the chosen accent or density.
  std::pair<QColor, QColor> previewColours() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override {}

 private:
  TavroAppearance mode_;
  bool selected_ = false;
};

// One accent swatch: a 14-px circle in the accent's colour for the palette
// in effect and its name, in a capsule outline. A radio button to a screen
// reader, as the mode cards are.
class AccentSwatch : public QAbstractButton {
  Q_OBJECT

 public:
  explicit AccentSwatch(TavroAccent accent, QWidget* parent = nullptr);

  TavroAccent accent() const { return accent_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  // The circle's colour in this swatch's palette.
  QColor circleColour() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override {}

 private:
  QFont nameFont() const;

  TavroAccent accent_;
  bool selected_ = false;
};

class AppearancePane : public PaneColumn {
  Q_OBJECT

 public:
  explicit AppearancePane(Preferences& prefs, QWidget* parent = nullptr);

  // The note under "Mode", for the stored mode and the scheme in effect.
  QString modeNote() const;
  SettingsBlock* modeBlock() const { return mode_; }
  ModeCard* modeCard(TavroAppearance mode) const { return cards_.at(int(mode)); }
  // The radio groups of the cards and of the swatches.
  QWidget* modeChoice() const { return modeChoice_; }
  QWidget* accentChoice() const { return accentChoice_; }
  AccentSwatch* swatch(TavroAccent accent) const { return swatches_.at(int(accent)); }
  SegmentedChoice* densityChoice() const { return density_; }
  RuledNote* iconNote() const { return iconNote_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void refresh();

  Preferences& prefs_;
  SettingsBlock* mode_;
  QList<ModeCard*> cards_;
  QList<AccentSwatch*> swatches_;
  QWidget* modeChoice_ = nullptr;
  QWidget* accentChoice_ = nullptr;
  SegmentedChoice* density_;
  RuledNote* iconNote_;
};

}  // namespace tavro::app
