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
#include "ui/review/not_filed_list.hpp"
#include "ui/review/review_view_texts.hpp"
#include "ui/platform/file_revealer.hpp"

namespace tavro::app {

namespace texts = review_view_texts;

namespace {

TavroButton* quietButton(const QString& text) {
  auto* button = new TavroButton(text, TavroButton::Kind::secondary);
  button->setQuiet(true);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

// --- MoveRow --------------------------------------------------------------------------

MoveRow::MoveRow(const MoveRecord& move, QWidget* parent)
    : QWidget(parent),
      move_(move),
      column_(new QVBoxLayout(this)),
      name_(new WrapText(lastPathComponent(move.from), TavroFonts::sansFont(12, QFont::Medium))),
      destination_(new WrapText(texts::kArrow + move.to, TavroFonts::monoFont(10), &TavroPalette::ink2)),
      resolve_(quietButton(texts::kResolveForSend)),
      show_(quietButton(texts::kShowInFolder)) {
  destination_->setLineSpacing(2);
  destination_->setSelectable(true);
  resolve_->setToolTip(texts::kResolveForSendTip);
  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(0, 3, 0, 0);
  buttons->setSpacing(8);
  buttons->addWidget(resolve_);
  buttons->addWidget(show_);
  buttons->addStretch(1);
  column_->setSpacing(3);
  column_->addWidget(name_);
  column_->addWidget(destination_);
  column_->addLayout(buttons);
  followDensity();
}

void MoveRow::followDensity() {
  const int space = Theme::of(this).scale(6, 9, 14);
  column_->setContentsMargins(18, space, 18, space);
}

bool MoveRow::event(QEvent* event) {
  if (event->type() == Theme::changeEvent() || event->type() == QEvent::ParentChange) followDensity();
  return QWidget::event(event);
}

void MoveRow::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(QRect(0, height() - 1, width(), 1), Theme::of(this).rule2);
}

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
      moves_(new QVBoxLayout()),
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
  warningsColumn_->addWidget(new MicroLabel(texts::kWarningsLabel, 8.5, Tint(&TavroPalette::ochre)));
  warningsBlock_->setObjectName(QStringLiteral("warnings"));
  warningsBlock_->setVisible(false);
  header->addWidget(warningsBlock_);

  auto* list = new QWidget();
  auto* listColumn = new QVBoxLayout(list);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(0);
  moves_->setSpacing(0);
  listColumn->addWidget(notFiled_);
  listColumn->addLayout(moves_);
  listColumn->addStretch(1);
  scroll_->setWidget(list);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  list->setAutoFillBackground(false);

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
  column->addWidget(scroll_, 1);
  column->addWidget(new Rule({true}));
  column->addWidget(footer);

  connect(reviewMore_, &QPushButton::clicked, &model_, &AppModel::discardBatch);
  connect(copy_, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(rollback_->textView()->text()); });
  connect(&model_, &AppModel::activityChanged, this, &ResultSummaryView::followActivity);
}

void ResultSummaryView::setPayload(const IngestPayload& payload) {
  heading_->setText(review::resultHeading(payload));
  heading_->setTint(review::resultFiled(payload) ? &TavroPalette::green : &TavroPalette::ochre);
  headline_->setText(review::resultHeadline(payload));
  const std::optional<QString> left =
      review::leftBehind(payload, model_.lastNotFiled(), model_.lastGone(), model_.triageRows().size());
  leftBehind_->setText(left.value_or(QString()));
  leftBehind_->setVisible(left.has_value());

  for (MoveRow* row : rows_) delete row;
  rows_.clear();
  for (const MoveRecord& move : payload.filed) {
    auto* row = new MoveRow(move);
    connect(row->resolveButton(), &QPushButton::clicked, this,
            [this, to = move.to] { model_.requestResolveForSend(to); });
    connect(row->showButton(), &QPushButton::clicked, this, [this, to = move.to] { revealer_.reveal(to); });
    moves_->addWidget(row);
    rows_.append(row);
  }

  notFiled_->setProposals(model_.lastNotFiled(), model_.lastGone());

  const std::optional<QString> rollback = review::rollbackCommand(payload, model_.earlierManifests());
  rollback_->setText(rollback.value_or(QString()));
  for (QWidget* w : std::initializer_list<QWidget*>{reversible_, rollback_, manifestNote_, copy_}) {
    w->setVisible(rollback.has_value());
  }
  followActivity();
}

void ResultSummaryView::setWarnings(const QStringList& warnings) {
  qDeleteAll(warnings_);
  warnings_.clear();
  for (const QString& warning : warnings) {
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
  for (MoveRow* row : rows_) row->resolveButton()->setEnabled(!model_.isBusy());
}

}  // namespace tavro::app
