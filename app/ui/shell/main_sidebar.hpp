// The main window's sidebar: one row per screen with its status dot and
// count (MainFrame::dot and count), and a footer naming the tavro that was
// found and how. 212 wide, on `sunk`.
#pragma once

#include <optional>

#include <QList>
#include <QWidget>

#include "core/shell/app_model.hpp"
#include "core/shell/main_frame.hpp"
#include "ui/design/palette.hpp"
#include "ui/design/sidebar_row.hpp"

namespace tavro::app {

class WrapText;

// One sidebar row: a button that selects its screen, with its dot and, on
// the title's baseline, its count.
class NavRow : public SidebarRow {
  Q_OBJECT

 public:
  explicit NavRow(MainTab tab, QWidget* parent = nullptr);

  MainTab tab() const { return tab_; }
  FrameTint dot() const { return dot_; }
  std::optional<qint64> count() const { return count_; }
  void setMarks(FrameTint dot, std::optional<qint64> count);
  QColor dotColour() const override;

 private:
  MainTab tab_;
  FrameTint dot_ = FrameTint::ink3;
  std::optional<qint64> count_;
};

class Sidebar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 212;

  explicit Sidebar(AppModel& model, QWidget* parent = nullptr);

  NavRow* row(MainTab tab) const { return rows_.at(int(tab)); }
  void setSelected(MainTab tab);
  // The footer; hidden until tavro was found.
  QWidget* footer() const { return footer_; }
  WrapText* binaryPathView() const { return path_; }
  WrapText* foundViaView() const { return via_; }

 Q_SIGNALS:
  void selected(tavro::app::MainTab tab);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refreshRows();
  void refreshFooter();

  AppModel& model_;
  QList<NavRow*> rows_;
  QWidget* footer_;
  WrapText* path_;
  WrapText* via_;
};

// A frame mark's palette role, and its colour in `palette`.
QColor TavroPalette::*roleOf(FrameTint tint);
QColor colourOf(FrameTint tint, const TavroPalette& palette);

}  // namespace tavro::app
