// The main window's sidebar: one row per screen with its status dot and
// count (MainFrame::dot and count), and a footer naming the tavro that was
// found and how. 212 wide, on `sunk`.
#pragma once

#include <optional>

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include "core/shell/app_model.hpp"
#include "core/shell/main_frame.hpp"
#include "ui/design/palette.hpp"

namespace tavro::app {

class WrapText;

// One sidebar row: a button that selects its screen. The whole rounded row
// takes the click; its vertical padding follows the density (6, 9, 14).
class NavRow : public QAbstractButton {
  Q_OBJECT

 public:
  explicit NavRow(MainTab tab, QWidget* parent = nullptr);

  MainTab tab() const { return tab_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  FrameTint dot() const { return dot_; }
  std::optional<qint64> count() const { return count_; }
  void setMarks(FrameTint dot, std::optional<qint64> count);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont titleFont() const;
  int padding() const;

  MainTab tab_;
  bool selected_ = false;
  FrameTint dot_ = FrameTint::ink3;
  std::optional<qint64> count_;
  bool keyboardFocus_ = false;  // the ring shows only for focus by keyboard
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
