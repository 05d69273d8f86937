/*
 * Lays out the page about the last filing and fills it from the payload it is given together with
 * the model's lists of what was not filed. `setPayload` and `setWarnings` touch separate widgets,
 * and each replaces what an earlier filing left. Parts with nothing to say are hidden, and the
 * rollback command is only shown and copied. Changes of the model's activity affect nothing here
 * but whether moves can be resolved.
 */
#include "ui/review/result_summary_view.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/review/proposal_detail.hpp"
#include "core/review/result_summary.hpp"
#include "core/review/triage.hpp"
#include "core/shell/app_model.hpp"
#include "ui/design/filled_area.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"
#include "core/review/filed_moves.hpp"
#include "ui/review/moves_list.hpp"
#include "ui/review/not_filed_list.hpp"
#include "ui/review/review_view_texts.hpp"
#include "ui/platform/file_revealer.hpp"

namespace tavro::app {

namespace texts = review_view_texts;

// --- ResultSummaryView -------------------------------------------------------------------

ResultSummaryView::ResultSummaryView(AppModel& model, FileRevealer& revealer, QWidget* parent)
    : QWidget(parent),
      model_(model),
      revealer_(revealer),
      heading_(new StateHeading({QString(), &TavroPalette::green, 7, 9})),
      headline_(new WrapText(QString(), TavroFonts::tracked(TavroFonts::sansFont(18, QFont::DemiBold), -0.18))),
      leftBehind_(new WrapText(QString(), TavroFonts::sansFont(11.5), &TavroPalette::ink2)),
      warningsBlock_(new QWidget()),
      warningsColumn_(new QVBoxLayout(warningsBlock_)),
      scroll_(new QScrollArea()),
      moves_(new FiledMoves(this)),
      movesList_(new MovesList(*moves_)),
      notFiled_(new NotFiledList()),
      reversible_(new MicroLabel(texts::kReversible, 8.5)),
      rollback_(new MonoBlock(QString(), 11)),
      manifestNote_(new WrapText(texts::kManifestNote, TavroFonts::sansFont(11), &TavroPalette::ink3)),
      reviewMore_(new TavroButton(texts::kReviewMore, TavroButton::Kind::primary)),
      copy_(new TavroButton(texts::kCopyRollback, TavroButton::Kind::secondary)) {
  setObjectName(QStringLiteral("review-result"));
  manifestNote_->setLineSpacing(1.5);
  reviewMore_->setAutoDefault(false);
  copy_->setAutoDefault(false);

  auto* header = new QVBoxLayout();
  header->setContentsMargins(18, 18, 18, 14);
  header->setSpacing(5);
  header->addWidget(heading_, 0, Qt::AlignLeft);
  header->addWidget(headline_);
  header->addWidget(leftBehind_);
  warningsColumn_->setContentsMargins(0, 6, 0, 0);
  warningsColumn_->setSpacing(4);
  // The label is the column's first item and is not in `warnings_`, so it survives when
  // `setWarnings` deletes the lines below it.
  warningsColumn_->addWidget(new MicroLabel(texts::kWarningsLabel, 8.5, Tint(&TavroPalette::ochre)));
  warningsBlock_->setObjectName(QStringLiteral("warnings"));
  warningsBlock_->setVisible(false);
  header->addWidget(warningsBlock_);

  scroll_->setWidget(notFiled_);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  // QScrollArea::setWidget() turns this property on for its widget, so switching it off has to
  // come after that call.
  notFiled_->setAutoFillBackground(false);

  auto* footer = new FilledArea(&TavroPalette::surf);
  auto* footerColumn = new QVBoxLayout(footer);
  footerColumn->setContentsMargins(18, 14, 18, 14);
  footerColumn->setSpacing(8);
  footerColumn->addWidget(reversible_);
  footerColumn->addWidget(rollback_);
  footerColumn->addWidget(manifestNote_);
  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(0, 2, 0, 0);
  buttons->setSpacing(9);
  buttons->addWidget(reviewMore_);
  buttons->addWidget(copy_);
  buttons->addStretch(1);
  footerColumn->addLayout(buttons);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(header);
  column->addWidget(new Rule({true}));
  // With both lists shown the spare height is shared one to two, so 300 spare pixels give about
  // 100 to the documents not filed and 200 to the moves. When one is hidden the other takes it
  // all.
  column->addWidget(scroll_, 1);
  column->addWidget(movesList_, 2);
  column->addWidget(new Rule({true}));
  column->addWidget(footer);

  connect(reviewMore_, &QPushButton::clicked, &model_, &AppModel::discardBatch);
  // Copies the text from the block itself, so the clipboard gets what the user sees.
  connect(copy_, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(rollback_->textView()->text()); });
  connect(&model_, &AppModel::activityChanged, this, &ResultSummaryView::followActivity);
  connect(movesList_, &MovesList::resolveRequested, &model_, &AppModel::requestResolveForSend);
  connect(movesList_, &MovesList::showRequested, this, [this](const QString& to) { revealer_.reveal(to); });
}

// Part of what is shown comes from the model and not from `payload`, so the two must belong to the
// same filing or the counts and lists would contradict each other.
void ResultSummaryView::setPayload(const IngestPayload& payload) {
  heading_->setText(review::resultHeading(payload));
  heading_->setTint(review::resultFiled(payload) ? &TavroPalette::green : &TavroPalette::ochre);
  headline_->setText(review::resultHeadline(payload));
  const std::optional<QString> left =
      review::leftBehind(payload, model_.lastNotFiled(), model_.lastGone(), model_.triageRows().size());
  leftBehind_->setText(left.value_or(QString()));
  leftBehind_->setVisible(left.has_value());

  moves_->setMoves(payload.filed);
  movesList_->setVisible(!payload.filed.isEmpty());

  notFiled_->setProposals(model_.lastNotFiled(), model_.lastGone());
  // isHidden() reports the list's own flag, whereas isVisible() would also be false while this
  // page is not on show, as when it is filled beforehand. If nothing was filed the moves are
  // hidden, so the area stays even with an empty list to take up the spare height.
  scroll_->setVisible(!notFiled_->isHidden() || payload.filed.isEmpty());

  const std::optional<QString> rollback = review::rollbackCommand(payload, model_.earlierManifests());
  rollback_->setText(rollback.value_or(QString()));
  // The label, command, note and copy button stand or fall together: without a command there is
  // nothing to copy or explain.
  for (QWidget* w : std::initializer_list<QWidget*>{reversible_, rollback_, manifestNote_, copy_}) {
    w->setVisible(rollback.has_value());
  }
  // The constructor only connects this slot, so the first filling also sets the state of the
  // resolve buttons.
  followActivity();
}

void ResultSummaryView::setWarnings(const QStringList& warnings) {
  // Deleting a widget also takes it out of its layout. The list must be cleared right after, as it
  // would otherwise hold dangling pointers.
  qDeleteAll(warnings_);
  warnings_.clear();
  for (const QString& warning : warnings) {
    // A warning that yields a teaching note against the current doctype catalog is shown as that
    // note; any other goes through `inAppWords`.
    const QString said =
        review::teachingNote(warning, triage::readCatalog(model_.doctypeSource())).value_or(review::inAppWords(warning));
    auto* line = new WrapText(said, TavroFonts::sansFont(11.5), &TavroPalette::ochre);
    line->setSelectable(true);
    warningsColumn_->addWidget(line);
    warnings_.append(line);
  }
  warningsBlock_->setVisible(!warnings.isEmpty());
}

void ResultSummaryView::followActivity() {
  movesList_->setResolveEnabled(!model_.isBusy());
}

}  // namespace tavro::app
