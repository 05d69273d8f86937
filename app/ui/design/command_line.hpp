// CommandLine: one line of mono text (`size`, in `tint`) cut in the middle
// to its width; selectable when the whole text is meant to be copied, and
// then its context menu and Ctrl+C (with nothing or everything selected)
// copy the whole text, not the cut one. Its tooltip is the whole text while
// it is cut, its accessible name always.
#pragma once

#include <QLabel>

#include "ui/design/tint.hpp"

namespace tavro::app {

class CommandLine : public QLabel {
  Q_OBJECT

 public:
  explicit CommandLine(qreal size = 10.5, Tint tint = &TavroPalette::ink2, QWidget* parent = nullptr);
  void setCommand(const QString& command, bool selectable);
  const QString& command() const { return command_; }
  bool isSelectable() const { return selectable_; }

  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void cut();

  Tint tint_;
  QString command_;
  bool selectable_ = false;
};

}  // namespace tavro::app
