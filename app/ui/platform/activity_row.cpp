/*
 * Mirrors the model's running activity in a row of widgets. Each activityChanged signal leads to
 * refresh(), which reads the model's optional afresh and either hides the row or rewrites its
 * texts, while a click on the cancel button goes straight to the model. The foot frames such a row
 * with a rule and padding and follows the same signal on its own, because hiding the row alone
 * would leave that frame standing.
 */
#include "ui/platform/activity_row.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/shell/app_model.hpp"
#include "ui/design/button.hpp"
#include "ui/design/command_line.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/progress_track.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/platform/platform_texts.hpp"

namespace tavro::app {

ActivityRow::ActivityRow(AppModel& model, Command command, QWidget* parent)
    : QWidget(parent),
      model_(model),
      commandShown_(command),
      title_(new WrapText(QString(), TavroFonts::sansFont(12.5, QFont::DemiBold))),
      cancel_(new TavroButton(texts::kCancel, TavroButton::Kind::secondary)),
      track_(new ProgressTrack()),
      command_(new CommandLine(10, &TavroPalette::ink2)),
      detail_(new WrapText(QString(), TavroFonts::sansFont(11), &TavroPalette::ink3)) {
  detail_->setLineSpacing(1.5);

  // The child widgets are made without a parent. They become children of this row, and so are
  // deleted with it, once they are in `column`, directly or through `heading`.
  auto* heading = new QHBoxLayout();
  heading->setSpacing(10);
  heading->addWidget(title_, 1, Qt::AlignVCenter);
  heading->addWidget(cancel_, 0, Qt::AlignVCenter);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(9);
  column->addLayout(heading);
  column->addWidget(track_);
  column->addWidget(command_);
  column->addWidget(detail_);

  connect(cancel_, &QPushButton::clicked, &model_, &AppModel::cancel);
  connect(&model_, &AppModel::activityChanged, this, &ActivityRow::refresh);
  // An action may already be running when the row is made, and no signal would announce it.
  refresh();
}

void ActivityRow::refresh() {
  const std::optional<AppModel::Activity>& activity = model_.activity();
  if (!activity) {
    hide();
    return;
  }
  // A row without a parent yet is not a window of its own.
  if (!isWindow()) show();
  title_->setText(activity->title);
  // A filing of hundreds of files runs a line longer than any screen: it is
  // cut in the middle, whole in its tooltip and its copy.
  command_->setCommand(activity->command.value_or(QString()), true);
  const bool shown = commandShown_ == Command::shown;
  command_->setVisible(shown && activity->command.has_value());
  // Setting an empty string also clears the command an earlier activity left in the tooltip.
  title_->setToolTip(shown ? QString() : activity->command.value_or(QString()));
  detail_->setText(activity->detail.value_or(QString()));
  detail_->setVisible(activity->detail.has_value());
}

bool ActivityRow::event(QEvent* event) {
  // refresh() skips show() while the row has no parent, so a row built first and laid out later,
  // as in ActivityFoot, needs this second call to appear.
  if (event->type() == QEvent::ParentChange) refresh();
  return QWidget::event(event);
}

void ActivityRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::of(this).sunk);
  painter.drawRoundedRect(QRectF(rect()), 7, 7);
}

// --- The foot -------------------------------------------------------------------------

ActivityFoot::ActivityFoot(AppModel& model, QWidget* parent)
    : FilledArea(&TavroPalette::surf, parent), row_(new ActivityRow(model)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new Rule({true}));
  // With the row's own 12 the contents sit 24 from the foot's left and right edges.
  auto* padded = new QVBoxLayout();
  padded->setContentsMargins(12, 12, 12, 12);
  padded->addWidget(row_);
  column->addLayout(padded);
  connect(&model, &AppModel::activityChanged, this, [this, &model] { setHidden(!model.activity()); });
  setHidden(!model.activity());
}

}  // namespace tavro::app
