/*
 * Shows the documents awaiting a classification, or those left alone, and lets the user act on the
 * ticked ones. Everything on screen is derived from AppModel and from two pieces of local state:
 * the ticks and which of the two lists is on show. Model signals lead to follow(), which rebuilds
 * rows, counts and pages; edits and ticks lead to the lighter refreshPane(), which updates the
 * side pane. Actions write to the model, and a preview held by the model is opened as a sheet by
 * followPreview() while the view is visible.
 */
#include "ui/review/triage_view.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/review/review_screen.hpp"
#include "core/review/triage_texts.hpp"
#include "core/shell/app_model.hpp"
#include "ui/design/button.hpp"
#include "ui/design/field.hpp"
#include "ui/design/filled_area.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/segmented_choice.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/review/doctype_picker.hpp"
#include "ui/review/human_classification_preview.hpp"
#include "ui/review/triage_table.hpp"
#include "ui/platform/file_revealer.hpp"

namespace tavro::app {

namespace texts = triage_texts;

namespace {

constexpr int kPaneWidth = 318;
constexpr int kPanePadding = 16;

TavroButton* button(const QString& text, TavroButton::Kind kind) {
  auto* b = new TavroButton(text, kind);
  b->setAutoDefault(false);
  return b;
}

WrapText* wrapped(const QString& text, const QFont& font, Tint tint, qreal lineSpacing = 0) {
  auto* view = new WrapText(text, font, tint);
  view->setLineSpacing(lineSpacing);
  return view;
}

// A vertical scroll area for a pane's column, its ground left to the pane.
QScrollArea* paneScroll(QWidget* content) {
  auto* scroll = new QScrollArea();
  scroll->setWidget(content);
  // The content takes the viewport's width, so its text wraps; with the horizontal bar off,
  // anything wider could not be reached.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  // Must come after setWidget(), which turns the content's background filling on.
  content->setAutoFillBackground(false);
  // The pane's controls are the stops; Tab to one scrolls it into view.
  scroll->setFocusPolicy(Qt::NoFocus);
  return scroll;
}

// `set` is taken by value, so the subtraction works on a copy and the caller's set is untouched:
// {1, 2, 3} without {2} gives {1, 3}, with the first set still whole.
QSet<qint64> without(QSet<qint64> set, const QSet<qint64>& gone) { return set.subtract(gone); }

}  // namespace

// --- TriageEmptyView --------------------------------------------------------------------

TriageEmptyView::TriageEmptyView(QWidget* parent)
    : QWidget(parent),
      title_(new WrapText(texts::kEmptyTitle.toString(), TavroFonts::sansFont(17, QFont::DemiBold))),
      text_(new WrapText(texts::kEmptyText.toString(), TavroFonts::sansFont(12.5), &TavroPalette::ink2)) {
  setObjectName(QStringLiteral("triage-empty"));
  for (WrapText* text : {title_, text_}) text->setTextAlignment(Qt::AlignHCenter);
  text_->setMaximumTextWidth(440);
  text_->setMaximumWidth(440);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(40, 40, 40, 40);
  column->setSpacing(12);
  column->addStretch(1);
  column->addWidget(title_, 0, Qt::AlignHCenter);
  column->addWidget(text_, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

// --- TriageView ------------------------------------------------------------------------------

TriageView::TriageView(AppModel& model, FileRevealer& revealer, QWidget* parent)
    : QWidget(parent),
      model_(model),
      revealer_(revealer),
      pages_(new QStackedWidget()),
      empty_(new TriageEmptyView()),
      content_(new QWidget()),
      title_(new ScreenTitle(texts::kTitle.toString(), QString())),
      choice_(new SegmentedChoice({}, SegmentedChoice::Size::header)),
      otherVault_(new RuledNote({}, 900)),
      body_(new QStackedWidget()),
      nothing_(new WrapText(QString(), TavroFonts::sansFont(12.5), &TavroPalette::ink2)),
      main_(new QWidget()),
      table_(new TriageTable(rows_)),
      pane_(new FilledArea(&TavroPalette::surf)),
      summary_(wrapped(QString(), TavroFonts::tracked(TavroFonts::sansFont(14.5, QFont::DemiBold), -0.14),
                       &TavroPalette::ink)),
      picker_(new DoctypePicker()),
      owner_(new TavroField(false, &TavroPalette::paper)),
      identifier_(new TavroField(false, &TavroPalette::paper)),
      year_(new TavroField(false, &TavroPalette::paper)),
      command_(new MonoBlock(QString(), 9.5, &TavroPalette::ink2)),
      preview_(button(QString(), TavroButton::Kind::primary)),
      leave_(button(QString(), TavroButton::Kind::secondary)),
      putBack_(button(QString(), TavroButton::Kind::secondary)) {
  setObjectName(QStringLiteral("triage"));

  nothing_->setTextAlignment(Qt::AlignHCenter);
  auto* nothingPage = new QWidget();
  auto* nothingColumn = new QVBoxLayout(nothingPage);
  nothingColumn->addStretch(1);
  nothingColumn->addWidget(nothing_);
  nothingColumn->addStretch(1);

  pane_->setFixedWidth(kPaneWidth);
  // Creates assignmentScroll_ as well, which followDensity() dereferences at the end of this
  // constructor.
  assignment_ = makeAssignment();
  explainerScroll_ = paneScroll(makeExplainer());
  auto* paneColumn = new QVBoxLayout(pane_);
  paneColumn->setContentsMargins(0, 0, 0, 0);
  paneColumn->setSpacing(0);
  // Both halves share one column, and refreshPane() shows exactly one of them at a time.
  paneColumn->addWidget(assignment_);
  paneColumn->addWidget(explainerScroll_);

  auto* row = new QHBoxLayout(main_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(table_, 1);
  row->addWidget(new VRule({true}));
  row->addWidget(pane_);
  // Has to be added first: follow() finds this page as widget 0 of the stack.
  body_->addWidget(nothingPage);
  body_->addWidget(main_);

  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(makeHeader());
  column->addWidget(new Rule({true}));
  column->addWidget(body_, 1);

  pages_->addWidget(empty_);
  pages_->addWidget(content_);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(pages_);

  TriageList* list = table_->list();
  connect(list, &TriageList::rowPressed, this, &TriageView::toggle);
  connect(list, &TriageList::rowMenuRequested, this, [this](qint64 index, const QPoint& global) {
    if (QMenu* menu = rowMenu(index)) {
      // The menu is a child of this view, so without this each request would leave another one
      // behind until the view goes. popup() returns at once, which rules out deleting it here.
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->popup(global);
    }
  });
  connect(choice_, &SegmentedChoice::pressed, this, [this](const QVariant& value) { setShowLeftAlone(value.toBool()); });
  connect(picker_, &DoctypePicker::textChanged, this, &TriageView::refreshPane);
  connect(picker_, &DoctypePicker::reloadRequested, this, [this] {
    // The held source is dropped before loading again, whereas showEvent() asks for a load and
    // leaves the held one in place.
    model_.setDoctypeSource({});
    model_.loadDoctypes();
  });
  for (TavroField* field : {owner_, identifier_, year_}) {
    connect(field, &QLineEdit::textChanged, this, &TriageView::refreshPane);
  }
  connect(preview_, &QAbstractButton::clicked, this, &TriageView::previewTicked);
  connect(leave_, &QAbstractButton::clicked, this, [this] { leaveAlone(ticked_); });
  connect(putBack_, &QAbstractButton::clicked, this, [this] { putBack(ticked_); });
  connect(&model_, &AppModel::batchChanged, this, &TriageView::follow);
  // The vault in use changing, or its title becoming known.
  connect(&model_, &AppModel::vaultPathChanged, this, &TriageView::follow);
  connect(&model_, &AppModel::identityChanged, this, &TriageView::follow);
  // A classification typed for one filing never rides along on the next.
  connect(&model_, &AppModel::humanClassificationFiled, this, [this] {
    // Clearing a field that has text emits textChanged, so the command line and the buttons follow
    // without a further call.
    for (TavroField* field : {picker_->field(), owner_, identifier_, year_}) field->clear();
  });
  // Whether the model is busy affects just the preview button, so the rows need no rebuilding.
  connect(&model_, &AppModel::activityChanged, this, &TriageView::refreshPane);
  connect(&model_, &AppModel::doctypeSourceChanged, this, [this] { picker_->setSource(model_.doctypeSource()); });
  // The connections report later changes only; the state the model already has is fetched here and
  // by the two calls below.
  picker_->setSource(model_.doctypeSource());
  follow();
  followDensity();
}

QWidget* TriageView::makeHeader() {
  auto* header = new QWidget();
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(18, 14, 18, 12);
  column->setSpacing(10);
  auto* row = new QHBoxLayout();
  row->setSpacing(10);
  row->addWidget(title_, 1, Qt::AlignTop);
  row->addWidget(choice_, 0, Qt::AlignTop);
  column->addLayout(row);
  otherVault_->setTint(Tint(&TavroPalette::ochre));
  otherVault_->setWash(Tint(&TavroPalette::ochreTint));
  // Its text and visibility are set in follow(), which the constructor calls before the view is
  // first shown.
  column->addWidget(otherVault_);
  return header;
}

QWidget* TriageView::makeAssignment() {
  auto* upper = new QWidget();
  auto* stack = new QVBoxLayout(upper);
  stack->setContentsMargins(kPanePadding, kPanePadding, kPanePadding, kPanePadding);
  auto* summary = new QVBoxLayout();
  summary->setSpacing(5);
  summary->addWidget(summary_);
  summary->addWidget(wrapped(texts::kOneDoctype.toString(), TavroFonts::sansFont(11.5), &TavroPalette::ink2, 2));
  stack->addLayout(summary);
  stack->addWidget(picker_);

  auto* optional = new QVBoxLayout();
  optional->setSpacing(8);
  optional->addWidget(new MicroLabel(texts::kOptional.toString(), 8.5));
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(9);
  grid->setVerticalSpacing(7);
  grid->setColumnStretch(1, 1);
  const std::tuple<QStringView, TavroField*, QStringView> fields[] = {
      {texts::kOwner, owner_, texts::kOwnerPlaceholder},
      {texts::kIdentifier, identifier_, texts::kIdentifierPlaceholder},
      {texts::kYear, year_, texts::kYearPlaceholder}};
  // The grid row is the entry's place in `fields`, so reordering the array reorders the form.
  int line = 0;
  for (const auto& [label, field, placeholder] : fields) {
    auto* name = new WrapText(label.toString(), TavroFonts::sansFont(11.5), &TavroPalette::ink2);
    name->setTextAlignment(Qt::AlignRight);
    name->setFixedWidth(66);
    field->setPlaceholderText(placeholder.toString());
    field->setAccessibleName(label.toString());
    grid->addWidget(name, line, 0, Qt::AlignVCenter);
    grid->addWidget(field, line, 1);
    ++line;
  }
  optional->addLayout(grid);
  stack->addLayout(optional);
  stack->addStretch(1);
  // Only the form scrolls. The footer is added below it, so the command and the buttons stay in
  // sight in a low window.
  assignmentScroll_ = paneScroll(upper);

  auto* footer = new QWidget();
  auto* footerColumn = new QVBoxLayout(footer);
  footerColumn->setContentsMargins(kPanePadding, kPanePadding, kPanePadding, kPanePadding);
  footerColumn->setSpacing(9);
  footerColumn->addWidget(command_);
  // One above the other: side by side, half the pane cut a doctype's name short.
  auto* buttons = new QVBoxLayout();
  buttons->setSpacing(8);
  for (TavroButton* b : {preview_, leave_}) {
    // The labels include the doctype, whose length is open. Ignoring the width hint makes the
    // buttons fill the pane and keeps a long name from demanding more than its fixed width.
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    buttons->addWidget(b);
  }
  footerColumn->addLayout(buttons);
  footerColumn->addWidget(wrapped(texts::kFooterNote.toString(), TavroFonts::sansFont(10), &TavroPalette::ink3, 1.5));

  auto* assignment = new QWidget();
  auto* column = new QVBoxLayout(assignment);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(assignmentScroll_, 1);
  column->addWidget(new Rule({true}));
  column->addWidget(footer);
  return assignment;
}

QWidget* TriageView::makeExplainer() {
  explainer_ = new QWidget();
  auto* column = new QVBoxLayout(explainer_);
  column->setContentsMargins(kPanePadding, kPanePadding, kPanePadding, kPanePadding);
  column->setSpacing(7);
  column->addWidget(wrapped(texts::kLeftAloneTitle.toString(), TavroFonts::sansFont(14.5, QFont::DemiBold),
                            &TavroPalette::ink));
  column->addWidget(wrapped(texts::kLeftAloneText.toString(), TavroFonts::sansFont(11.5), &TavroPalette::ink2, 2));
  // Its label and enabled state come from refreshPane(), like those of the footer's buttons.
  column->addWidget(putBack_, 0, Qt::AlignLeft);
  column->addStretch(1);
  return explainer_;
}

// --- State --------------------------------------------------------------------------------

void TriageView::toggle(qint64 index) {
  QSet<qint64> ticked = ticked_;
  // remove() reports whether the index was there, so one call both tests and unticks. From {3, 5},
  // toggling 5 gives {3} and toggling 7 gives {3, 5, 7}.
  if (!ticked.remove(index)) ticked.insert(index);
  setTicked(ticked);
}

void TriageView::setShowLeftAlone(bool leftAlone) {
  if (showLeftAlone_ == leftAlone) return;
  showLeftAlone_ = leftAlone;
  // Ticks belong to the list they were made in. They are dropped before the other list is loaded,
  // so its buttons cannot act on rows no longer on show.
  setTicked({});
  follow();
}

void TriageView::setTicked(const QSet<qint64>& ticked) {
  // The one place that assigns ticked_. Going through here keeps the rows' copy of the ticks and
  // the pane's labels in step with it.
  ticked_ = ticked;
  rows_.setTicked(ticked_);
  refreshPane();
}

QStringList TriageView::selectedPaths() const { return triage::selectedPaths(model_.batch(), ticked_); }

QWidget* TriageView::currentPage() const { return pages_->currentWidget(); }

QMenu* TriageView::rowMenu(qint64 index) {
  const int position = rows_.positionOf(index);
  // A negative position means the document is not in the list on show, and the caller then opens
  // no menu.
  if (position < 0) return nullptr;
  // Copied, since the rows may be replaced while the menu is open; the actions capture values
  // rather than a reference into the rows.
  const QString source = rows_.proposal(position).source;
  auto* menu = new QMenu(this);
  if (showLeftAlone_) {
    menu->addAction(texts::kPutBack.toString(), this, [this, index] { putBack({index}); });
  } else {
    menu->addAction(texts::kLeaveUnclassified.toString(), this, [this, index] { leaveAlone({index}); });
  }
  menu->addAction(texts::kShowInFolder.toString(), this, [this, source] { revealer_.reveal(source); });
  return menu;
}

void TriageView::leaveAlone(const QSet<qint64>& indices) {
  if (indices.isEmpty()) return;
  const QSet<qint64> leaving = indices;  // `indices` may be the ticks themselves
  // If the model signals this change at once, follow() runs inside the call and may rewrite
  // ticked_. The steps below therefore use the copy.
  model_.setTriageLeftAlone(model_.triageLeftAlone() + leaving);
  // A document left alone also leaves the batch's selection, so it does not stay chosen there.
  if (const auto& batch = model_.batch()) model_.setBatchSelection(without(batch->selection, leaving));
  // Only the documents concerned lose their tick: with {2, 4} ticked, leaving 4 alone from its row
  // menu keeps {2}.
  setTicked(without(ticked_, leaving));
}

void TriageView::putBack(const QSet<qint64>& indices) {
  if (indices.isEmpty()) return;
  // Copied for the same reason as in leaveAlone(): the button passes ticked_ itself.
  const QSet<qint64> back = indices;
  // The batch's selection is not touched, so a document that leaveAlone() took out of it does not
  // return to it here.
  model_.setTriageLeftAlone(without(model_.triageLeftAlone(), back));
  setTicked(without(ticked_, back));
}

void TriageView::previewTicked() {
  // Covers callers other than the button, and relies on the state refreshPane() last set instead
  // of repeating its conditions.
  if (!preview_->isEnabled()) return;
  // Nothing is opened from here; followPreview() shows the sheet once the model holds a preview.
  model_.previewHumanClassification(ticked_, triage::classification(picker_->text(), owner_->text(),
                                                                     identifier_->text(), year_->text()));
}

// --- Following the model ----------------------------------------------------------------------

void TriageView::follow() {
  // A full resynchronisation that can be repeated at any time: it reads the model afresh and
  // assumes nothing about which signal led to it.
  const auto& batch = model_.batch();
  // There is no early return without a batch: the rows, ticks and counts behind the empty page are
  // brought up to date too.
  pages_->setCurrentWidget(batch ? content_ : empty_);
  const QList<ProposalRef> shown = triage::rowsOnShow(model_, showLeftAlone_);
  const QList<qint64> indices = triage::indicesOf(shown);
  rows_.setRows(shown, batch ? std::optional(batch->analysedAt) : std::nullopt);
  // Ticks are pruned only when the documents on show, or their order, changed. The new rows are
  // set first, so the ticks are applied to the list they belong to.
  if (indices != shownIndices_) {
    shownIndices_ = indices;
    setTicked(triage::pruneTicks(ticked_, indices));
  }
  // Counted from the model and not from `shown`, so the subtitle and the first segment give the
  // pending number even while the left alone list is on show.
  const qsizetype pending = model_.triageRows().size();
  title_->setSubtitle(triage::subtitle(pending));
  const std::optional<review::OtherVaultNote> elsewhere = review::otherVaultNote(model_);
  otherVault_->setVisible(elsewhere.has_value());
  if (elsewhere) {
    otherVault_->setHeading(elsewhere->heading);
    otherVault_->setText(elsewhere->text);
  }
  // The values are what a press hands to setShowLeftAlone(): false for pending, true for left
  // alone.
  const QList<SegmentedChoice::Option> options{{false, triage::pendingOption(pending)},
                                               {true, triage::leftAloneOption(model_.triageLeftAlone().size())}};
  QStringList labels, shownLabels;
  for (const auto& o : options) labels.append(o.label);
  for (QWidget* segment : choice_->segments()) shownLabels.append(static_cast<QAbstractButton*>(segment)->text());
  // The labels are compared with what the segments show now, and equal ones leave the segments as
  // they are. The choice starts without options, so the first pass always fills it.
  if (labels != shownLabels) choice_->setOptions(options);
  // Set after the options, since the value has to match one of them.
  choice_->setSelection(showLeftAlone_);
  nothing_->setText((showLeftAlone_ ? texts::kNothingLeftAlone : texts::kNothingPending).toString());
  body_->setCurrentWidget(shown.isEmpty() ? body_->widget(0) : main_);
  // Needed even though setTicked() refreshes as well: that call is skipped when the indices are
  // unchanged, while the paths or the busy state may differ.
  refreshPane();
  followPreview();
}

void TriageView::refreshPane() {
  assignment_->setVisible(!showLeftAlone_);
  explainerScroll_->setVisible(showLeftAlone_);
  // Both halves of the pane are updated whichever is visible, so switching lists shows no stale
  // count.
  const qsizetype n = ticked_.size();
  const QString doctype = picker_->text();
  summary_->setText(triage::selectionTitle(n));
  command_->setText(
      triage::triageCommand(selectedPaths(), doctype, owner_->text(), identifier_->text(), year_->text()));
  preview_->setText(triage::previewLabel(doctype));
  preview_->setEnabled(triage::previewEnabled(n, doctype, model_.isBusy()));
  leave_->setText(triage::leaveLabel(n));
  leave_->setEnabled(n > 0);
  putBack_->setText(triage::putBackLabel(n));
  putBack_->setEnabled(n > 0);
}

void TriageView::followPreview() {
  const auto& preview = model_.triagePreview();
  if (!preview) {
    // The model has dropped its preview, so a sheet still open for it is dismissed.
    if (sheet_ && sheet_->isVisible()) sheet_->reject();
    return;
  }
  // A hidden view opens nothing; showEvent() calls again later. A sheet already showing this
  // preview stays as it is, so repeated calls do no harm: with 7 on show, a held 7 returns here
  // and a held 8 goes on to replace it.
  if (!isVisible() || (sheet_ && sheet_->isVisible() && sheet_->preview().id == preview->id)) return;
  if (sheet_) {
    // Another preview replaces the one on show; the model already holds it.
    sheet_->blockSignals(true);
    sheet_->close();
    // Deferred, because this code may be running in a call that began in the sheet itself.
    sheet_->deleteLater();
  }
  sheet_ = new HumanClassificationPreview(model_, *preview, this);
  // open() does not wait for an answer, so follow() and showEvent() return while the sheet is up.
  sheet_->open();
}

void TriageView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_.loadDoctypes();
  // Picks up a preview that arrived while the view was hidden. Qt already counts the widget as
  // visible during its show event, so the check in followPreview() passes.
  followPreview();
}

bool TriageView::event(QEvent* event) {
  if (event->type() == Theme::changeEvent()) followDensity();
  return QWidget::event(event);
}

void TriageView::followDensity() {
  // This is the form's outer column from makeAssignment(), reached through the scroll area that
  // owns its widget. Only its spacing follows the density; the spacings inside its groups are
  // fixed.
  if (auto* stack = qobject_cast<QVBoxLayout*>(assignmentScroll_->widget()->layout())) {
    stack->setSpacing(Theme::of(this).scale(14, 22, 30));
  }
}

}  // namespace tavro::app
