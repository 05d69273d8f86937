/*
 * Builds the page shown when tavro cannot be used: a fixed heading, advice and two buttons, with a
 * changing part in between. The constructor lays out the fixed part once and puts details_ into
 * the column empty; refresh then clears and refills it from what MainFrame::startupContent makes
 * of the model's problem and search. Try again does not touch the page itself: it restarts the
 * model, whose startupChanged leads back to refresh.
 */
#include "ui/shell/startup_problem_view.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/shell/app_model.hpp"
#include "core/shell/main_frame.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/shell/shell_texts.hpp"
#include "ui/shell/termination.hpp"

namespace tavro::app {

StartupProblemView::StartupProblemView(AppModel& model, bool compact, QWidget* parent)
    : QWidget(parent),
      model_(model),
      compact_(compact),
      headline_(new WrapText(texts::kCannotReachHeadline,
                             TavroFonts::tracked(TavroFonts::sansFont(compact ? 14 : 19, QFont::DemiBold),
                                                 -0.19))),
      details_(new QVBoxLayout()),
      advice_(new WrapText(texts::kInstallAdvice, TavroFonts::sansFont(12.5))),
      tryAgain_(new TavroButton(texts::kTryAgain, TavroButton::Kind::primary)),
      quit_(new TavroButton(texts::kQuit, TavroButton::Kind::secondary)) {
  headline_->setLineSpacing(2);
  auto* sentence = new WrapText(texts::kNoLogicOfItsOwn, TavroFonts::sansFont(12.5), &TavroPalette::ink2);
  sentence->setLineSpacing(2);

  auto* heading = new QVBoxLayout();
  heading->setSpacing(7);
  heading->addWidget(new StateHeading({texts::kCannotReach, &TavroPalette::red, 7, 9}), 0, Qt::AlignLeft);
  heading->addWidget(headline_);
  heading->addWidget(sentence);

  quit_->setQuiet(true);
  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(0, 2, 0, 0);
  buttons->setSpacing(9);
  buttons->addWidget(tryAgain_);
  buttons->addStretch(1);
  buttons->addWidget(quit_);

  const int spacing = compact ? 12 : 18;
  // The same gap as the column's, 12 or 18, so the changing blocks stand as far apart as the fixed
  // ones.
  details_->setSpacing(spacing);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  column->addLayout(heading);
  column->addLayout(details_);
  column->addWidget(advice_);
  column->addLayout(buttons);
  column->addStretch(1);

  // Each press starts one more start-up; only the latest applies.
  connect(tryAgain_, &QPushButton::clicked, this, [this] {
    // Forgotten before the start, so that the start does not go by the binary remembered so far.
    model_.cli().forgetBinary();
    model_.start();
  });
  connect(quit_, &QPushButton::clicked, this, [] { requestQuit(); });
  connect(&model_, &AppModel::startupChanged, this, &StartupProblemView::refresh);
  refresh();
}

void StartupProblemView::refresh() {
  // Deleted now: a deleteLater from inside a show event, before the event
  // loop runs, would keep the old blocks on screen until the app quits.
  while (QLayoutItem* item = details_->takeAt(0)) {
    // The looked-in list is a nested layout. Deleting a layout leaves the widgets it places alive,
    // since they are children of this view, so they are deleted one by one first. The spacing in
    // the list has no widget, and deleting null does nothing.
    if (QLayout* l = item->layout()) {
      while (QLayoutItem* inner = l->takeAt(0)) {
        delete inner->widget();
        delete inner;
      }
    }
    delete item->widget();
    delete item;
  }
  // The accessors hand these pointers out, and the blocks they pointed to have just been deleted.
  environment_ = nullptr;
  problem_ = nullptr;
  rows_.clear();

  const MainFrame::StartupContent content = MainFrame::startupContent(
      model_.startupProblem().value_or(QString()), model_.startupSearch(), compact_);
  if (content.environmentProblem) {
    environment_ = new ProblemBlock(texts::kTavroBinUnusable, *content.environmentProblem);
    details_->addWidget(environment_);
  }
  if (!content.lookedIn.isEmpty()) {
    auto* list = new QVBoxLayout();
    list->setSpacing(0);
    list->addWidget(new MicroLabel(texts::kLookedIn, 8.5));
    list->addSpacing(7);
    for (const MainFrame::StartupContent::Row& row : content.lookedIn) {
      rows_.append(new EnumeratedRow(row.number, row.path, row.note));
      list->addWidget(rows_.last());
    }
    // Joining details_ makes this view the parent of the label and the rows.
    details_->addLayout(list);
  }
  // An empty text counts as none, so no blank block appears.
  if (content.problemText && !content.problemText->isEmpty()) {
    problem_ = new MonoBlock(*content.problemText, 10);
    details_->addWidget(problem_);
  }
}

}  // namespace tavro::app
