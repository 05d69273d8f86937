#include "ui/vaults/lint_view.hpp"

#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/shell/app_model.hpp"
#include "ui/design/baseline_row.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/painted.hpp"
#include "ui/design/rules.hpp"
#include "ui/vaults/lint_list.hpp"
#include "ui/vaults/vaults_texts.hpp"

namespace tavro::app {

namespace texts = vaults_texts;

namespace {

// A header button that sits on the title's baseline.
class HeaderButton : public TavroButton, public Baselined {
 public:
  using TavroButton::TavroButton;
  qreal firstBaseline() const override { return labelBaseline(); }
};

// The clean mark: a 15 circle of `greenTint` with a 2 `green` border inside
// its edge.
struct CleanMarkLook {};

class CleanMark : public Painted<CleanMark, CleanMarkLook> {
 public:
  static constexpr qreal kSize = 15;
  static QSizeF measure(const CleanMarkLook&) { return {kSize, kSize}; }
  static void paint(QPainter& painter, const QRectF& rect, const CleanMarkLook&, const TavroPalette& palette) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(rect.left() + (rect.width() - kSize) / 2, rect.top() + (rect.height() - kSize) / 2, kSize,
                        kSize);
    paint::fill(painter, paint::capsule(circle), palette.greenTint);
    paint::strokeCapsuleInside(painter, circle, 2, palette.green);
  }
  static QString spoken(const CleanMarkLook&) { return {}; }

  CleanMark() : Painted({}, nullptr) { setAccessibleRole(this, QAccessible::Graphic); }
};

// A centred column of `spacing` in the middle of the space it is given.
QVBoxLayout* centredColumn(QWidget* page, int spacing) {
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(spacing);
  column->addStretch(1);
  return column;
}

WrapText* centredText(const QString& text, const QFont& font, Tint tint) {
  auto* view = new WrapText(text, font, tint);
  view->setTextAlignment(Qt::AlignHCenter);
  return view;
}

}  // namespace

LintView::LintView(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      title_(new ScreenTitle(texts::kLintTitle)),
      rerun_(new HeaderButton(texts::kRerun, TavroButton::Kind::secondary)),
      fix_(new HeaderButton({}, TavroButton::Kind::primary)),
      interrupted_(new RuledNote({}, 640)),
      states_(new QStackedWidget),
      run_(new TavroButton(texts::kRunLint, TavroButton::Kind::primary)),
      lastRun_(new WrapText({}, TavroFonts::monoFont(10), &TavroPalette::ink3)),
      list_(new LintList(rows_)) {
  auto* screen = new QVBoxLayout(this);
  screen->setContentsMargins(0, 0, 0, 0);
  screen->setSpacing(0);

  auto* header = new QWidget;
  auto* row = new BaselineRow(header);
  row->setContentsMargins(18, 14, 18, 12);
  row->setSpacing(12);
  row->addWidget(title_, BaselineRow::Width::fill);
  // Re-run keeps the trailing place whether the repair is offered or not:
  // the repair, which changes the vault, never comes up where Re-run was,
  // and its place is kept while hidden, so the row's height and baseline
  // (and Re-run with them) never shift.
  QSizePolicy fixPolicy = fix_->sizePolicy();
  fixPolicy.setRetainSizeWhenHidden(true);
  fix_->setSizePolicy(fixPolicy);
  row->addWidget(fix_, BaselineRow::Width::fixed);
  row->addWidget(rerun_, BaselineRow::Width::fixed);
  screen->addWidget(header);
  screen->addWidget(new Rule(RuleLook{true}));
  auto* note = new QWidget;
  auto* noteColumn = new QVBoxLayout(note);
  noteColumn->setContentsMargins(18, 12, 18, 12);
  interrupted_->setTint(Tint(&TavroPalette::ochre));
  interrupted_->setWash(Tint(&TavroPalette::ochreTint));
  noteColumn->addWidget(interrupted_);
  screen->addWidget(note);
  screen->addWidget(states_, 1);

  // In LintState order.
  auto* notRun = new QWidget;
  QVBoxLayout* prompt = centredColumn(notRun, 12);
  prompt->addWidget(centredText(texts::kNotRunPrompt, TavroFonts::sansFont(17, QFont::DemiBold), &TavroPalette::ink),
                    0, Qt::AlignHCenter);
  prompt->addWidget(run_, 0, Qt::AlignHCenter);
  prompt->addStretch(1);
  states_->addWidget(notRun);

  auto* clean = new QWidget;
  QVBoxLayout* mark = centredColumn(clean, 9);
  mark->addWidget(new CleanMark, 0, Qt::AlignHCenter);
  cleanHeading_ = centredText(cleanHeading(std::nullopt),
                              TavroFonts::tracked(TavroFonts::sansFont(17, QFont::DemiBold), -0.17), &TavroPalette::ink);
  mark->addWidget(cleanHeading_, 0, Qt::AlignHCenter);
  cleanDetail_ = centredText(cleanDetail(std::nullopt), TavroFonts::sansFont(11.5), &TavroPalette::ink2);
  mark->addWidget(cleanDetail_, 0, Qt::AlignHCenter);
  mark->addSpacing(4);
  lastRun_->setTextAlignment(Qt::AlignHCenter);
  mark->addWidget(lastRun_, 0, Qt::AlignHCenter);
  mark->addStretch(1);
  states_->addWidget(clean);

  states_->addWidget(list_);

  for (QPushButton* run : {static_cast<QPushButton*>(rerun_), static_cast<QPushButton*>(run_)}) {
    connect(run, &QPushButton::clicked, &model_, [model = &model_] { model->refreshLint(); });
  }
  connect(fix_, &QPushButton::clicked, &model_, &AppModel::applyLintFixes);
  connect(&model_, &AppModel::lintChanged, this, &LintView::showAnswer);
  connect(&model_, &AppModel::vaultPathChanged, this, [this] {
    showAnswer();
    if (isVisible()) runIfNone();
  });
  connect(&model_, &AppModel::activityChanged, this, &LintView::showActivity);
  showAnswer();
  showActivity();
}

// The list goes before the rows it shows.
LintView::~LintView() { delete states_; }

void LintView::showAnswer() {
  shown_ = shownLint(model_.lintDetail(), model_.lintDetailVault(), model_.vaultPath());
  state_ = lintState(shown_);
  title_->setSubtitle(lintSubtitle(shown_));
  fix_->setVisible(offersFix(shown_));
  if (shown_) fix_->setText(fixButtonLabel(*shown_));
  const std::optional<InterruptedNote> interrupted = interruptedNote(shown_);
  interrupted_->parentWidget()->setVisible(interrupted.has_value());
  if (interrupted) {
    interrupted_->setHeading(interrupted->heading);
    interrupted_->setText(interrupted->text);
    interrupted_->setToolTip(interrupted->details);
  }
  cleanHeading_->setText(cleanHeading(shown_));
  cleanDetail_->setText(cleanDetail(shown_));
  lastRun_->setText(lastRunLine(model_.lintRanAt()));
  rows_.setPayload(state_ == LintState::findings ? shown_ : std::nullopt);
  states_->setCurrentIndex(int(state_));
}

void LintView::showActivity() {
  const bool idle = !model_.isBusy();
  rerun_->setEnabled(idle);
  fix_->setEnabled(idle);
  if (runWaits_ && idle && isVisible()) runIfNone();
}

void LintView::runIfNone() {
  runWaits_ = false;
  if (state_ != LintState::notRun) return;
  // Merely showing the screen must neither stop the action under way nor meet
  // the refusal of a run while the vault is being changed: the run waits.
  if (model_.isBusy()) {
    runWaits_ = true;
    return;
  }
  model_.refreshLint(AppModel::Afresh::no);
}

void LintView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shown again by the window system (a window restored) is not a new visit.
  if (event->spontaneous()) return;
  rows_.collapseAll();
  runIfNone();
}

}  // namespace tavro::app
