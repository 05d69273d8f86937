/*
 * Builds the batch page and the widget that switches between that page, the filing result and the
 * empty page. User actions go out as calls on the model or the ledger, and their change signals
 * lead back to `refresh` and `follow`, which read the state afresh, so the widgets decide little
 * themselves. `refresh` also remembers what the detail pane was last given and leaves the pane
 * alone while that stays the same. Without a batch it returns at once, and `follow` puts another
 * page in front of the old content.
 */
#include "ui/review/proposal_review_view.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/review/copies.hpp"
#include "core/review/result_summary.hpp"
#include "core/review/review_screen.hpp"
#include "core/shell/app_model.hpp"
#include "ui/design/filled_area.hpp"
#include "ui/design/button.hpp"
#include "ui/design/field.hpp"
#include "ui/design/filter_pill.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/review/correct_destination_view.hpp"
#include "ui/review/empty_review_view.hpp"
#include "ui/review/ledger_view.hpp"
#include "ui/review/proposal_detail_view.hpp"
#include "ui/review/result_summary_view.hpp"
#include "ui/review/review_view_texts.hpp"
#include "ui/platform/file_revealer.hpp"

namespace tavro::app {

namespace texts = review_view_texts;

namespace {

constexpr int kDetailWidth = 318;

// The button comes back without a parent; the layout it is added to hands it to the page later.
// Auto-default is switched off because Qt lets Return press such a button inside a dialog.
TavroButton* button(const QString& text, TavroButton::Kind kind, bool quiet = false) {
  auto* b = new TavroButton(text, kind);
  b->setQuiet(quiet);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// --- ReviewBatchView -------------------------------------------------------------------

ReviewBatchView::ReviewBatchView(AppModel& model, LedgerModel& ledger, FileRevealer& revealer, QWidget* parent)
    : QWidget(parent),
      model_(model),
      ledger_(ledger),
      revealer_(revealer),
      title_(new ScreenTitle(texts::kTitle, QString())),
      search_(new TavroField()),
      interrupted_(new RuledNote({}, 900)),
      otherVault_(new RuledNote({}, 900)),
      ledgerView_(new LedgerView(ledger)),
      detail_(new FilledArea(&TavroPalette::surf)),
      placeholder_(new WrapText(texts::kSelectARow, TavroFonts::sansFont(12), &TavroPalette::ink3)),
      placeholderPage_(new QWidget()),
      detailView_(new ProposalDetailView(revealer)),
      willRun_(new QWidget()),
      command_(new CommandLine()),
      selectAll_(button(texts::kSelectAllFileable, TavroButton::Kind::secondary)),
      selectNone_(button(texts::kSelectNone, TavroButton::Kind::secondary)),
      count_(new WrapText(QString(), TavroFonts::monoFont(11), &TavroPalette::ink2)),
      discard_(button(texts::kDiscardBatch, TavroButton::Kind::secondary, true)),
      approve_(button(QString(), TavroButton::Kind::primary)) {
  setObjectName(QStringLiteral("review-batch"));
  search_->setPlaceholderText(texts::kFilterRows);
  search_->setFixedWidth(150);
  search_->setAccessibleName(texts::kFilterRows);

  // Header: the title and the search, then the pills.
  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(10);
  titleRow->addWidget(title_, 1, Qt::AlignTop);
  titleRow->addWidget(search_, 0, Qt::AlignTop);
  auto* pillRow = new QHBoxLayout();
  pillRow->setSpacing(6);
  // The pills are appended in the order of `kAllRowFilters`, and `refresh` pairs the two lists by
  // position, so both loops must keep that order. The zero count and unselected state last only
  // until `refresh` runs at the end of the constructor. A click only sets the ledger's filter; the
  // pill is marked when the ledger's change signal comes back.
  for (RowFilter filter : kAllRowFilters) {
    auto* pill = new FilterPill(rawValue(filter), 0, false, [this, filter] { ledger_.setFilter(filter); });
    pills_.append(pill);
    pillRow->addWidget(pill, 0, Qt::AlignVCenter);
  }
  pillRow->addStretch(1);
  auto* header = new QVBoxLayout();
  header->setContentsMargins(18, 14, 18, 12);
  header->setSpacing(10);
  header->addLayout(titleRow);
  header->addLayout(pillRow);
  // What a filing that ended without its answer had moved, above the rows
  // it left.
  auto* note = new QWidget;
  // The note sits in a widget of its own so that its top margin goes away with it: `refresh` hides
  // this parent, not the note.
  auto* noteColumn = new QVBoxLayout(note);
  noteColumn->setContentsMargins(0, 2, 0, 0);
  interrupted_->setTint(Tint(&TavroPalette::ochre));
  interrupted_->setWash(Tint(&TavroPalette::ochreTint));
  noteColumn->addWidget(interrupted_);
  header->addWidget(note);
  otherVault_->setTint(Tint(&TavroPalette::ochre));
  otherVault_->setWash(Tint(&TavroPalette::ochreTint));
  header->addWidget(otherVault_);

  // The ledger beside the detail pane.
  detail_->setFixedWidth(kDetailWidth);
  placeholder_->setTextAlignment(Qt::AlignHCenter);
  auto* placeholderColumn = new QVBoxLayout(placeholderPage_);
  placeholderColumn->setContentsMargins(20, 20, 20, 20);
  placeholderColumn->addStretch(1);
  placeholderColumn->addWidget(placeholder_);
  placeholderColumn->addStretch(1);
  auto* detailColumn = new QVBoxLayout(detail_);
  detailColumn->setContentsMargins(0, 0, 0, 0);
  detailColumn->setSpacing(0);
  // The placeholder page and the detail view share one column, and `refresh` shows exactly one of
  // them at a time.
  detailColumn->addWidget(placeholderPage_);
  detailColumn->addWidget(detailView_);
  auto* body = new QHBoxLayout();
  body->setSpacing(0);
  // Only the ledger has a stretch factor, so it takes the width the window gains while the pane
  // keeps its fixed width.
  body->addWidget(ledgerView_, 1);
  body->addWidget(new VRule({true}));
  body->addWidget(detail_);

  // The approval bar.
  auto* bar = new FilledArea(&TavroPalette::surf);
  auto* willRunRow = new QHBoxLayout(willRun_);
  willRunRow->setContentsMargins(14, 9, 14, 0);
  willRunRow->setSpacing(9);
  willRunRow->addWidget(new MicroLabel(texts::kWillRun, 8), 0, Qt::AlignVCenter);
  willRunRow->addWidget(command_, 1, Qt::AlignVCenter);
  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(14, 10, 14, 10);
  buttons->setSpacing(9);
  buttons->addWidget(selectAll_, 0, Qt::AlignVCenter);
  buttons->addWidget(selectNone_, 0, Qt::AlignVCenter);
  buttons->addSpacing(4);
  buttons->addWidget(count_, 0, Qt::AlignVCenter);
  buttons->addStretch(1);
  buttons->addWidget(discard_, 0, Qt::AlignVCenter);
  buttons->addWidget(approve_, 0, Qt::AlignVCenter);
  auto* barColumn = new QVBoxLayout(bar);
  barColumn->setContentsMargins(0, 0, 0, 0);
  barColumn->setSpacing(0);
  barColumn->addWidget(willRun_);
  barColumn->addLayout(buttons);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(header);
  column->addWidget(new Rule({true}));
  column->addLayout(body, 1);
  column->addWidget(new Rule({true}));
  column->addWidget(bar);

  LedgerList* list = ledgerView_->list();
  // A tick and a press on the row are separate matters: the tick goes to the model and changes
  // what will be filed, the press goes to the ledger and changes which proposal is explained.
  connect(list, &LedgerList::tickPressed, &model_, &AppModel::toggle);
  connect(list, &LedgerList::rowPressed, this, [this](qint64 index) { ledger_.setSelected(index); });
  connect(list, &LedgerList::rowMenuRequested, this, [this](qint64 index, const QPoint& global) {
    if (QMenu* menu = rowMenu(index)) {
      // popup() returns at once, so the menu cannot be deleted here. Without this attribute each
      // menu would stay a child of the page until the page itself goes.
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->popup(global);
    }
  });
  connect(detailView_, &ProposalDetailView::correctRequested, this, &ReviewBatchView::correctionRequested);
  connect(search_, &QLineEdit::textChanged, &ledger_, &LedgerModel::setSearch);
  connect(selectAll_, &QPushButton::clicked, &model_, &AppModel::selectAllFileable);
  // clicked carries a bool, not a selection, so a lambda passes the empty one.
  connect(selectNone_, &QPushButton::clicked, this, [this] { model_.setBatchSelection({}); });
  connect(discard_, &QPushButton::clicked, &model_, &AppModel::discardBatch);
  connect(approve_, &QPushButton::clicked, &model_, &AppModel::approveSelected);
  // Qt has separate key codes for the main Return key and the keypad's Enter, so each needs its
  // own shortcut.
  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &ReviewBatchView::approveByKey);
  }
  // Everything `refresh` reads can change from several sides: a running action, for one, changes
  // only whether approving is enabled. Each signal therefore leads to the same full refresh, which
  // has to stay cheap and free of side effects on the model.
  connect(&model_, &AppModel::batchChanged, this, &ReviewBatchView::refresh);
  connect(&model_, &AppModel::activityChanged, this, &ReviewBatchView::refresh);
  connect(&model_, &AppModel::vaultPathChanged, this, &ReviewBatchView::refresh);
  connect(&model_, &AppModel::identityChanged, this, &ReviewBatchView::refresh);
  // Whether the interrupted filing is still unfinished is the latest lint's.
  connect(&model_, &AppModel::dashboardChanged, this, &ReviewBatchView::refresh);
  connect(&ledger_, &LedgerModel::stateChanged, this, &ReviewBatchView::refresh);
  refresh();
}

// The shortcut reaches across the window, so the key counts only while the button could be pressed
// by hand, that is shown and enabled. Going through click() keeps key and mouse on one path to the
// model.
void ReviewBatchView::approveByKey() {
  if (approve_->isEnabled() && approve_->isVisible()) approve_->click();
}

// Looks the proposal up by its `index` value, not by its position in the list, since the two need
// not agree.
QMenu* ReviewBatchView::rowMenu(qint64 index) {
  const auto& batch = model_.batch();
  if (!batch) return nullptr;
  const Proposal* found = nullptr;
  for (const Proposal& p : batch->payload.proposals) {
    if (p.index == index) found = &p;
  }
  if (!found) return nullptr;
  auto* menu = new QMenu(this);
  // A copy has nowhere to go but onto what is filed.
  if (!review::isCopy(*found)) {
    // `found` points into the batch, which may change while the menu is open, so the actions
    // capture copies of the proposal and of its source instead of the pointer.
    menu->addAction(texts::kCorrectDestination, this,
                    [this, proposal = *found] { Q_EMIT correctionRequested(proposal); });
  }
  menu->addAction(texts::kShowSourceInFolder, this,
                  [this, source = found->source] { revealer_.reveal(source); });
  return menu;
}

// Brings every widget of the page in line with the batch, the ledger and the model. It may run at
// any time and any number of times; only the detail pane is guarded against being set again.
void ReviewBatchView::refresh() {
  const auto& batch = model_.batch();
  if (!batch) return;
  const IngestPayload& payload = batch->payload;
  title_->setSubtitle(review::summarySentence(*batch, model_.isChangingVault()));
  const std::optional<review::InterruptedNote> note = review::interruptedNote(*batch, model_.lintSummary());
  interrupted_->parentWidget()->setVisible(note.has_value());
  if (note) {
    interrupted_->setHeading(note->heading);
    interrupted_->setText(note->text);
    interrupted_->setToolTip(note->moved);
  }
  const std::optional<review::OtherVaultNote> elsewhere = review::otherVaultNote(model_);
  otherVault_->setVisible(elsewhere.has_value());
  if (elsewhere) {
    otherVault_->setHeading(elsewhere->heading);
    otherVault_->setText(elsewhere->text);
  }
  for (qsizetype i = 0; i < pills_.size(); ++i) {
    const RowFilter filter = kAllRowFilters[i];
    pills_[i]->setCount(review::count(filter, payload));
    pills_[i]->setSelected(ledger_.filter() == filter);
  }
  // Without a command the row is hidden and the line emptied, so no earlier command lingers in it.
  const std::optional<QString> command = review::approveCommand(*batch);
  willRun_->setVisible(command.has_value());
  command_->setCommand(command.value_or(QString()), review::approveCommandSelectable(*batch));
  count_->setText(review::selectionCount(*batch));
  approve_->setText(review::approveLabel(*batch));
  approve_->setEnabled(!batch->selection.isEmpty() && !model_.isBusy());

  // With no row selected the predicate is false for each proposal, so the search ends at end() and
  // the placeholder shows. The same happens when the selected index is not in this batch.
  const std::optional<qint64> selected = ledger_.selected();
  const auto found = std::find_if(payload.proposals.begin(), payload.proposals.end(),
                                  [&](const Proposal& p) { return selected && p.index == *selected; });
  const bool shown = found != payload.proposals.end();
  // A tick changes the batch but not what the pane says, unless it changes
  // the name this proposal is filed under, or what a copy says of its
  // original.
  std::optional<QString> filedAs;
  std::optional<QString> copySays;
  Proposal asTicked;
  if (shown) {
    // `filedAs` stays empty unless the ticks give this proposal an entry in the map. The same map
    // feeds the lookup of copies, so both answers rest on one reading of the ticks.
    const QHash<qint64, QString> byTicks = review::destinationsByTicks(*batch);
    if (const auto it = byTicks.constFind(found->index); it != byTicks.cend()) filedAs = *it;
    asTicked = review::asTicked(*found, review::copiesByTicks(*batch, byTicks));
    if (asTicked.skipReason != found->skipReason) copySays = asTicked.skipReason;
  }
  // An empty `shown_` differs from any tuple, so the first proposal is always set. Say proposal 4
  // is shown with both optionals empty: ticking row 7 without effect on it gives an equal tuple
  // and the pane is left alone, but if the tick gives 4 another name, `filedAs` gains a value and
  // the pane is set again. The batch time tells apart two batches that use the same index.
  if (shown && shown_ != std::tuple(batch->analysedAt, found->index, filedAs, copySays)) {
    detailView_->setProposal(asTicked, payload.guidanceFor(*found), filedAs);
    shown_ = std::tuple(batch->analysedAt, found->index, filedAs, copySays);
  }
  // `shown_` is kept while the placeholder is up, so selecting the same row again just reveals the
  // pane with its content still in place.
  placeholderPage_->setVisible(!shown);
  detailView_->setVisible(shown);
}

// --- ProposalReviewView ------------------------------------------------------------------

ProposalReviewView::ProposalReviewView(AppModel& model, Dialogs& dialogs, FileRevealer& revealer,
                                       QWidget* parent)
    : QWidget(parent),
      model_(model),
      ledger_(new LedgerModel(model, this)),
      pages_(new QStackedWidget()),
      batch_(new ReviewBatchView(model, *ledger_, revealer)),
      result_(new ResultSummaryView(model, revealer)),
      empty_(new EmptyReviewView(model, dialogs)) {
  setObjectName(QStringLiteral("review"));
  pages_->addWidget(batch_);
  pages_->addWidget(result_);
  pages_->addWidget(empty_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(pages_);
  // The batch page connected to this signal in its own constructor, which ran earlier, and Qt
  // calls slots in the order of connection. It has therefore refreshed by the time `follow` turns
  // to it.
  connect(&model_, &AppModel::batchChanged, this, &ProposalReviewView::follow);
  connect(batch_, &ReviewBatchView::correctionRequested, this, &ProposalReviewView::correct);
  follow();
}

// One sheet at a time: a request made while one is open is ignored.
void ProposalReviewView::correct(const Proposal& proposal) {
  if (correction_) return;
  correction_ = new CorrectDestinationView(model_, proposal, window());
  // Closing deletes the sheet, which sets the QPointer back to null. Without this the check above
  // would refuse every later correction.
  correction_->setAttribute(Qt::WA_DeleteOnClose);
  correction_->open();
}

QWidget* ProposalReviewView::currentPage() const { return pages_->currentWidget(); }

void ProposalReviewView::showEvent(QShowEvent* event) {
  // Runs each time the page is shown, so the detail pane has a proposal to explain when the user
  // has not picked one.
  ledger_->selectFirstIfNone();
  QWidget::showEvent(event);
}

// Picks the page from the batch and the last result. A batch not yet approved wins over an older
// result; an approved one gives way only if there is a result, and otherwise stays on show. With
// no batch, the result shows if there is one, else the empty page.
void ProposalReviewView::follow() {
  // After an approval the batch keeps only what was not filed, for Triage;
  // Review shows the filing.
  if (model_.batch() && !(model_.batch()->approved && model_.lastIngestResult())) {
    pages_->setCurrentWidget(batch_);
  } else if (const auto& result = model_.lastIngestResult()) {
    // The result page is filled before it is turned to, and again on each batch change that ends
    // here, so its setters must replace their content and not add to it.
    result_->setPayload(*result);
    result_->setWarnings(review::unsaidWarnings(model_.lastIngestWarnings(), model_.lastNotFiled()));
    pages_->setCurrentWidget(result_);
  } else {
    pages_->setCurrentWidget(empty_);
  }
}

}  // namespace tavro::app
