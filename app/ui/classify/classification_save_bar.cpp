/*
 * Turns the state of the vault.yaml editor into one visible status line and two buttons, and
 * passes clicks back to that editor. Four of the editor's signals lead to refresh(), which works
 * the whole bar out again from status(), isDirty() and isWorking(). The bar's one piece of its own
 * state is mayWrite_, set from outside through setMayWrite(). The editor is held through a
 * QPointer, so once it is destroyed refresh() and both buttons do nothing; the app model is a
 * plain reference and has to outlive the bar.
 */
#include "ui/classify/classification_save_bar.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/configedit/config_editor_state.hpp"
#include "core/shell/app_model.hpp"
#include "core/vaults/vault_detail.hpp"
#include "core/vaults/vault_detail_texts.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app {

using namespace Qt::StringLiterals;
namespace texts = vault_detail_texts;

namespace {

Tint tintOf(save_bar::LineTint tint) {
  switch (tint) {
    case save_bar::LineTint::ink3:
      return &TavroPalette::ink3;
    case save_bar::LineTint::ochre:
      return &TavroPalette::ochre;
    case save_bar::LineTint::green:
      return &TavroPalette::green;
    case save_bar::LineTint::red:
      return &TavroPalette::red;
  }
  // The switch has no default, so a compiler can warn when an enumerator is added; this return
  // covers values outside the enum.
  return &TavroPalette::ink3;
}

// The bar's own row, on `surf`.
class BarRow : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::of(this).surf);
  }
};

}  // namespace

ClassificationSaveBar::ClassificationSaveBar(AppModel& model, ConfigEditorState& state, QWidget* parent)
    : QWidget(parent),
      model_(model),
      state_(&state),
      plain_(new WrapText(texts::kNoUnsavedChanges, TavroFonts::sansFont(11), &TavroPalette::ink3)),
      status_(new StatusLine({&TavroPalette::ink3, {}, 11})),
      problem_(new WrapText({}, TavroFonts::sansFont(11), &TavroPalette::red)),
      revert_(new TavroButton(texts::kRevert, TavroButton::Kind::secondary)),
      save_(new TavroButton(texts::kSave, TavroButton::Kind::primary)),
      bar_(new BarRow) {
  setObjectName(u"saveBar"_s);
  revert_->setObjectName(u"revert"_s);
  save_->setObjectName(u"save"_s);
  problem_->setMaximumLines(2);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new Rule({.strong = true}));
  column->addWidget(bar_);

  auto* row = new QHBoxLayout(bar_);
  row->setContentsMargins(16, 10, 16, 10);
  row->setSpacing(10);
  row->addWidget(plain_, 0, Qt::AlignVCenter);
  row->addWidget(status_, 0, Qt::AlignVCenter);
  // The red text takes the room the buttons leave, so long texts wrap.
  row->addWidget(problem_, 1, Qt::AlignVCenter);
  // Takes the spare room while the red text is hidden, keeping the buttons at the right. With
  // factor 0 it yields to the red text's factor 1.
  row->addStretch(0);
  row->addWidget(revert_, 0, Qt::AlignVCenter);
  row->addWidget(save_, 0, Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  connect(revert_, &QPushButton::clicked, this, [this] {
    if (state_) state_->revert();
  });
  connect(save_, &QPushButton::clicked, this, [this] {
    if (!state_ || !mayWrite_) return;
    // The callback captures the model rather than the bar, so it touches no bar member if the save
    // ends after the bar is gone.
    AppModel* model = &model_;
    state_->save([model](std::function<void()> finished) { model->refreshDashboard(std::move(finished)); });
  });
  for (auto signal : {&ConfigEditorState::statusChanged, &ConfigEditorState::isWorkingChanged,
                      &ConfigEditorState::savedChanged, &ConfigEditorState::draftChanged}) {
    connect(&state, signal, this, &ClassificationSaveBar::refresh);
  }
  refresh();
}

// Fills all three views and shows the one matching the line's kind, so a hidden view holds no old
// text. With changes to save but mayWrite_ false, Revert is enabled and Save is not.
void ClassificationSaveBar::refresh() {
  if (!state_) return;
  const save_bar::Line line = save_bar::line(state_->status());
  plain_->setVisible(line.kind == save_bar::LineKind::plain);
  status_->setVisible(line.kind == save_bar::LineKind::status);
  problem_->setVisible(line.kind == save_bar::LineKind::problem);
  plain_->setText(line.text);
  plain_->setTint(tintOf(line.tint));
  status_->setText(line.text);
  status_->setTint(tintOf(line.tint));
  problem_->setText(line.text);
  problem_->setAccessibleName(line.text);
  const bool enabled = save_bar::enabled(state_->isDirty(), state_->isWorking());
  revert_->setEnabled(enabled);
  save_->setEnabled(enabled && mayWrite_);
}

void ClassificationSaveBar::setMayWrite(bool mayWrite) {
  if (mayWrite_ == mayWrite) return;
  mayWrite_ = mayWrite;
  refresh();
}

void ClassificationSaveBar::paintEvent(QPaintEvent*) {}

}  // namespace tavro::app
