// The one running action (AppModel::activity): its title and "Cancel", a
// moving track, the command line (one line, cut in the middle; only where
// `Command::shown`, else in the title's tooltip) and the detail, padded 12 on
// a `sunk` rounded box. Hidden, taking no space, while nothing runs; its track moves
// only while shown. Its parents add their own padding and background.
#pragma once

#include "ui/design/filled_area.hpp"

namespace tavro::app {

class AppModel;
class CommandLine;
class ProgressTrack;
class TavroButton;
class WrapText;

class ActivityRow : public QWidget {
  Q_OBJECT

 public:
  // The tray says what runs in words alone: its row keeps the command line
  // to the title's tooltip.
  enum class Command { shown, inToolTip };
  explicit ActivityRow(AppModel& model, Command command = Command::shown, QWidget* parent = nullptr);

  WrapText* titleView() const { return title_; }
  TavroButton* cancelButton() const { return cancel_; }
  ProgressTrack* track() const { return track_; }
  CommandLine* commandView() const { return command_; }
  WrapText* detailView() const { return detail_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  AppModel& model_;
  Command commandShown_;
  WrapText* title_;
  TavroButton* cancel_;
  ProgressTrack* track_;
  CommandLine* command_;
  WrapText* detail_;
};

// The activity row at the foot of a window's column: a strong rule over the
// row padded 12, on `surf`; hidden, taking no space, while nothing runs.
class ActivityFoot : public FilledArea {
  Q_OBJECT

 public:
  explicit ActivityFoot(AppModel& model, QWidget* parent = nullptr);

  ActivityRow* row() const { return row_; }

 private:
  ActivityRow* row_;
};

}  // namespace tavro::app
