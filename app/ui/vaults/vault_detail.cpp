/*
 * Lays out one vault's page and keeps it in step with four sources: the vault's facts, the model's
 * vault in use, the window's shared editor and the host's showFile flag. Their signals mostly end
 * in refresh(), which rereads them all through pageFacts() and sets the header, tabs, save bar and
 * file pane from the answer. The parts bound to an editor are built by buildWork() and built again
 * when the registry hands out another editor. The pane is handled by placePane(), which puts it in
 * the row or floats it over the form, and by one animation that slides it. Work that may destroy
 * the page is put off to the event loop.
 */
#include "ui/vaults/vault_detail.hpp"

#include <algorithm>

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/cli/question_cache.hpp"
#include "core/configedit/config_editor_state.hpp"
#include "core/preferences/recent_vaults.hpp"
#include "core/shell/app_model.hpp"
#include "core/vaults/vault_detail_texts.hpp"
#include "core/vaults/vault_facts.hpp"
#include "core/vaults/vaults_registry.hpp"
#include "ui/classify/classification_pane.hpp"
#include "ui/classify/apply_defaults_sheet.hpp"
#include "ui/classify/classification_save_bar.hpp"
#include "ui/classify/readiness_sheets.hpp"
#include "ui/design/accessible.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/middle_elided_text.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/theme.hpp"
#include "ui/editor/doctype_sheet.hpp"
#include "ui/editor/people_section.hpp"
#include "ui/editor/vocabulary_section.hpp"
#include "ui/platform/platform_services.hpp"
#include "ui/vaults/editing.hpp"
#include "ui/vaults/page_header_parts.hpp"
#include "ui/vaults/page_layout.hpp"
#include "ui/vaults/vault_doctypes_tab.hpp"
#include "ui/vaults/vault_file_mistake_block.hpp"
#include "ui/vaults/vault_file_pane.hpp"
#include "ui/vaults/vault_name_heading.hpp"
#include "ui/vaults/vault_overview.hpp"
#include "ui/vaults/vaults_view.hpp"

namespace tavro::app {

using namespace Qt::StringLiterals;
namespace texts = vault_detail_texts;

namespace {

constexpr int kSlideMs = 180;
// The pane and the rule before it.
constexpr int kHolderWidth = vault_detail::kPaneWidth + 1;

// People & tags: the people and vocabulary sections once a draft is there;
// before, why there is nothing to edit, or that the file is being read.
class PeopleTab : public QWidget {
 public:
  // Both signals report later changes, so the constructor calls refresh() itself to show the state
  // the editor is already in.
  explicit PeopleTab(ConfigEditorState& state) : state_(&state), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    followSectionSpacing(this, column_);
    connect(&state, &ConfigEditorState::draftChanged, this, &PeopleTab::refresh);
    connect(&state, &ConfigEditorState::loadErrorChanged, this, &PeopleTab::refresh);
    refresh();
  }

 private:
  // Shows one of three states: a draft, a load error without a draft, or neither, which counts as
  // still reading. Each state's widgets are made the first time they are needed and afterwards
  // only shown or hidden.
  void refresh() {
    // The editor is held weakly and may be gone by the time a signal or call arrives.
    if (!state_) return;
    const bool hasDraft = state_->draft().has_value();
    // people_ stands for both sections, as they are made together. They stay when the draft goes
    // away, so a draft that comes back finds the same widgets.
    if (hasDraft && !people_) {
      people_ = new VaultPeopleSection(*state_);
      vocabulary_ = new VaultVocabularySection(*state_);
      column_->addWidget(people_);
      column_->addWidget(vocabulary_);
    }
    if (people_) {
      people_->setVisible(hasDraft);
      vocabulary_->setVisible(hasDraft);
    }
    // An error counts only without a draft: if a later load fails while a draft is held, the
    // sections stay and no problem block appears.
    const bool failed = !hasDraft && state_->loadError();
    if (failed && !problem_) {
      problem_ = new ProblemBlock(texts::kNoFileToEdit);
      column_->addWidget(problem_);
    }
    if (problem_) {
      problem_->setVisible(failed);
      if (failed) problem_->setDetail(*state_->loadError());
    }
    const bool reading = !hasDraft && !failed;
    if (reading && !reading_) {
      reading_ = new StateHeading({texts::kReadingFile, &TavroPalette::ink3, 7, 9});
      column_->addWidget(reading_, 0, Qt::AlignLeft);
    }
    if (reading_) reading_->setVisible(reading);
  }

  QPointer<ConfigEditorState> state_;
  QVBoxLayout* column_;
  QWidget* people_ = nullptr;
  QWidget* vocabulary_ = nullptr;
  ProblemBlock* problem_ = nullptr;
  StateHeading* reading_ = nullptr;
};

}  // namespace

// The order of the body matters. editor_ is set before makeHeader(), which binds the heading to
// it, and the slide is set up before refresh(), which can start it. In the initialiser list work_
// must stay declared ahead of workRow_, which is built on it.
VaultDetail::VaultDetail(AppModel& model, VaultFacts& facts, PlatformServices& services, Host host,
                         QWidget* parent)
    : QWidget(parent),
      model_(model),
      facts_(&facts),
      services_(services),
      host_(std::move(host)),
      column_(new QVBoxLayout(this)),
      back_(new TavroButton(texts::kBack, TavroButton::Kind::secondary)),
      pathLine_(new MiddleElidedText({}, TavroFonts::monoFont(10.5), 1, &TavroPalette::ink2)),
      missing_(new ProblemBlock(texts::kCannotRead)),
      mistake_(new VaultFileMistakeBlock),
      stranded_(new ProblemBlock(texts::kStrandedLabel, {}, &TavroPalette::ochre, &TavroPalette::ochreTint)),
      fileToggle_(new TavroButton({}, TavroButton::Kind::secondary)),
      reveal_(new TavroButton(texts::kShowInFolder, TavroButton::Kind::secondary)),
      forget_(new TavroButton(texts::kForget, TavroButton::Kind::secondary)),
      badge_(new StateBadge),
      use_(new TavroButton(texts::kUse, TavroButton::Kind::primary)),
      work_(new QWidget),
      workRow_(new QHBoxLayout(work_)),
      slide_(new QVariantAnimation(this)) {
  setObjectName(u"vaultPage"_s);
  // The form's least width holds only while the pane sits beside it, which
  // the page's own width decides: it must not hold the window open that wide.
  setMinimumWidth(1);
  // Kept as the value to compare with, so that the probeChanged handler can tell a newly found
  // vault.yaml from another probe with the same result.
  foundConfig_ = vault_detail::foundConfigPath(pageFacts());
  editor_ = editor();

  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  column_->addWidget(makeHeader());
  column_->addWidget(new Rule({.strong = true}));
  column_->addWidget(work_, 1);
  workRow_->setContentsMargins(0, 0, 0, 0);
  workRow_->setSpacing(0);
  // A floating pane is in no layout, so nothing else would refit it when the work area changes
  // size.
  work_->installEventFilter(this);

  slide_->setDuration(kSlideMs);
  slide_->setEasingCurve(QEasingCurve::InOutQuad);
  // The value is how much of the holder shows. A floating holder keeps its width and moves: in a
  // work area 900 wide with 100 shown, its left edge is at 800. A holder in the row changes width
  // instead, and the form takes what is left.
  connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    if (!paneHolder_) return;
    const int shown = value.toInt();
    if (paneWasOver_) {
      paneHolder_->move(work_->width() - shown, 0);
    } else {
      paneHolder_->setFixedWidth(shown);
    }
  });
  // An end value of 0 marks a closing slide, and the holder is hidden only here so that it stays
  // visible on its way out. Stopping the slide early does not emit finished, so placePane() has to
  // deal with that case itself.
  connect(slide_, &QVariantAnimation::finished, this, [this] {
    if (paneHolder_ && slide_->endValue().toInt() == 0) paneHolder_->hide();
  });

  buildWork();

  // Each probe refreshes the page, but the shared editor is asked to read only when the path found
  // has changed.
  connect(&facts, &VaultFacts::probeChanged, this, [this] {
    const auto found = vault_detail::foundConfigPath(pageFacts());
    const bool changed = found != foundConfig_;
    foundConfig_ = found;
    refresh();
    if (changed) adoptSharedDraft();
  });
  connect(&facts, &VaultFacts::probingChanged, this, &VaultDetail::refresh);
  // Dropped by a sync: nothing is left to show.
  connect(&facts, &QObject::destroyed, this, &VaultDetail::leave);
  // Facts can be marked dropped while the object still exists, so this check is needed beside the
  // destroyed signal.
  connect(&model.vaults(), &VaultsRegistry::cardsChanged, this, [this] {
    if (!facts_ || facts_->isDropped()) leave();
  });
  // The page's vault may now be the one in use, whose editor is the
  // window's shared one: it reads this vault's file unless that would lose
  // unsaved edits.
  connect(&model, &AppModel::vaultPathChanged, this, [this] {
    // The parts are bound to the new editor first, so they are listening when the load starts. The
    // refresh comes last because buildWork() leaves the pane hidden and the new save bar unset.
    followEditor();
    adoptSharedDraft();
    refresh();
  });
  // The shared editor is followed even while this page edits through another one, because
  // refresh() derives both the right to write and the stranded draft notice from it.
  ConfigEditorState& shared = model.configEditor();
  for (auto signal : {&ConfigEditorState::savedChanged, &ConfigEditorState::draftChanged,
                      &ConfigEditorState::loadErrorChanged}) {
    connect(&shared, signal, this, &VaultDetail::refresh);
  }
  // Edits of another file saved or reverted meanwhile: this vault's file is
  // read at once, once per file found.
  connect(&shared, &ConfigEditorState::draftChanged, this, [this] {
    // A load can itself change the draft and bring control back here. adoptedFor_ then equals the
    // path found, which ends the round.
    const auto found = vault_detail::foundConfigPath(pageFacts());
    // Not while a load is under way (nothing saved yet).
    if (found && adoptedFor_ != found && model_.configEditor().saved()) adoptSharedDraft();
  });
  refresh();
}

VaultDetail::~VaultDetail() = default;

Editing* VaultDetail::form() const { return editing_; }
QWidget* VaultDetail::tabView() const { return tabView_; }
QWidget* VaultDetail::paneHolder() const { return paneHolder_; }
VaultFilePane* VaultDetail::filePane() const { return pane_; }
ClassificationSaveBar* VaultDetail::saveBar() const { return saveBar_; }
QMessageBox* VaultDetail::forgetBox() const { return forgetBox_; }

// Put together afresh on each call, so no copy can go stale. Without facts it is a default value,
// and callers must cope with an empty path and no probe.
VaultPageFacts VaultDetail::pageFacts() const {
  if (!facts_) return {};
  return {facts_->path(), model_.vaultPath(), facts_->probe()};
}

// Null once the facts are gone or dropped, so the registry is not asked for an editor on behalf of
// a dropped vault.
ConfigEditorState* VaultDetail::editor() const {
  if (!facts_ || facts_->isDropped()) return nullptr;
  return &model_.vaults().editor(facts_->path(), model_);
}

// Both answers rest on width_, which is 0 until the first resize event, so they mean little before
// then.
bool VaultDetail::paneBeside() const { return vault_detail::paneSplit(pageFacts(), host_.showFile(), width_); }
bool VaultDetail::paneOver() const { return vault_detail::paneOverlay(pageFacts(), host_.showFile(), width_); }

QWidget* VaultDetail::makeHeader() {
  auto* header = new QWidget;
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(22, 16, 22, 14);
  column->setSpacing(11);

  auto* top = new QHBoxLayout;
  top->setSpacing(0);
  back_->setObjectName(u"back"_s);
  back_->setFont(TavroFonts::monoFont(11));
  back_->setQuiet(true);
  back_->setToolTip(texts::kBackHelp);
  back_->setAccessibleName(texts::kBackHelp);
  connect(back_, &QPushButton::clicked, this, [this] { host_.back(); });
  top->addWidget(back_, 0, Qt::AlignTop);

  // The name's hover highlight reaches 6 beyond its text, which lines up
  // with the path below.
  top->addSpacing(11 - 6);
  auto* names = new QVBoxLayout;
  names->setSpacing(4);
  names->setContentsMargins(0, 0, 0, 0);
  // The heading needs an editor by reference even when this vault has none; the shared one fills
  // in. buildWork() rebinds the heading whenever there is an editor.
  ConfigEditorState* state = editor_ ? editor_.data() : &model_.configEditor();
  heading_ = new VaultNameHeading(*state, *facts_, vault_detail::editable(pageFacts()), services_);
  names->addWidget(heading_);
  pathLine_->setObjectName(u"pathLine"_s);
  auto* pathRow = new QHBoxLayout;
  pathRow->setContentsMargins(6, 0, 0, 0);
  pathRow->addWidget(pathLine_);
  names->addLayout(pathRow);
  top->addLayout(names, 1);
  // 11 on each side of a flexible space of at least 8.
  top->addSpacing(11 + 8 + 11);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  fileToggle_->setObjectName(u"fileToggle"_s);
  reveal_->setObjectName(u"reveal"_s);
  forget_->setObjectName(u"forget"_s);
  forget_->setQuiet(true);
  forget_->setToolTip(texts::kForgetHelp);
  badge_->setObjectName(u"stateBadge"_s);
  use_->setObjectName(u"use"_s);
  use_->setToolTip(texts::kUseHelp);
  for (QWidget* w : std::initializer_list<QWidget*>{fileToggle_, reveal_, forget_, badge_, use_}) {
    buttons->addWidget(w, 0, Qt::AlignVCenter);
  }
  top->addLayout(buttons);
  connect(fileToggle_, &QPushButton::clicked, this, [this] {
    // The host's flag comes without a change signal, so whoever sets it from this page must
    // refresh afterwards.
    host_.setShowFile(!host_.showFile());
    refresh();
  });
  connect(reveal_, &QPushButton::clicked, this,
          [this] { services_.revealFile(vault_detail::revealTarget(pageFacts())); });
  connect(forget_, &QPushButton::clicked, this, &VaultDetail::confirmForget);
  // Nothing on the page is changed here; the vaultPathChanged handler swaps the editor and
  // refreshes.
  connect(use_, &QPushButton::clicked, this, [this] {
    if (facts_) model_.setVaultPath(facts_->path());
  });
  column->addLayout(top);

  missing_->setObjectName(u"missing"_s);
  mistake_->setOpener([services = &services_](const QString& file) { services->openFile(file); });
  column->addWidget(mistake_);
  stranded_->setObjectName(u"stranded"_s);
  column->addWidget(missing_);
  column->addWidget(stranded_);

  // The tabs are a tab list to a screen reader, the one showing selected.
  auto* tabList = new QWidget;
  tabList->setObjectName(u"tabList"_s);
  setAccessibleRole(tabList, QAccessible::PageTabList);
  tabList->setAccessibleName(vault_detail_texts::kTabListName);
  pillRow_ = new QHBoxLayout(tabList);
  pillRow_->setContentsMargins(0, 0, 0, 0);
  pillRow_->setSpacing(5);
  // The stretch stays last and holds the pills to the left; refreshPills() inserts them ahead of
  // it.
  pillRow_->addStretch(1);
  column->addWidget(tabList);
  return header;
}

// With the same editor nothing is rebuilt, so the open tab and its scroll position survive a
// change of vault that does not concern this page.
void VaultDetail::followEditor() {
  ConfigEditorState* now = editor();
  if (now == editor_) return;
  editor_ = now;
  buildWork();
}

// Deletes the editor-bound parts and makes them again for editor_. The members are weak pointers,
// so they turn null on deletion and the first call deletes nothing. It leaves the pane hidden and
// the save bar unset, so a refresh() must follow, as it does after both the constructor's call and
// followEditor().
void VaultDetail::buildWork() {
  delete editing_;
  delete paneHolder_;
  delete saveBar_;
  tabView_ = nullptr;
  // With no editor the work area stays empty while the header remains.
  if (!editor_) return;
  ConfigEditorState& state = *editor_;
  // The heading belongs to the header and outlives a rebuild, so it is pointed at the new editor
  // instead of being made again.
  heading_->setState(state);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(u"tabScroll"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* content = new QWidget;
  tabColumn_ = new QVBoxLayout(content);
  tabColumn_->setContentsMargins(22, 22, 22, 22);
  followSectionSpacing(content, tabColumn_);
  // Takes up the spare height below the tab's view, which showTab() inserts above it at index 0.
  tabColumn_->addStretch(1);
  scroll->setWidget(content);
  editing_ = new Editing(state, scroll, model_);
  workRow_->insertWidget(0, editing_, 1);

  // A child of work_ but not yet in its row: placePane() decides whether it joins the layout or
  // floats.
  auto* holder = new QWidget(work_);
  holder->setObjectName(u"paneHolder"_s);
  auto* holderRow = new QHBoxLayout(holder);
  holderRow->setContentsMargins(0, 0, 0, 0);
  holderRow->setSpacing(0);
  auto* rule = new VRule({.strong = true});
  rule->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  holderRow->addWidget(rule);
  pane_ = new VaultFilePane(state, services_, [this] {
    host_.setShowFile(false);
    refresh();
  });
  holderRow->addWidget(pane_, 0, Qt::AlignLeft);
  holderRow->addStretch(0);
  holder->setFixedWidth(kHolderWidth);
  holder->setAutoFillBackground(false);
  holder->hide();
  paneHolder_ = holder;
  // The new holder is hidden, so the memory of the old one is cleared. Otherwise placePane() would
  // see no change and leave the pane closed while showFile is on.
  paneWasShown_ = false;

  saveBar_ = new ClassificationSaveBar(model_, state);
  column_->addWidget(saveBar_);
  showTab();
}

// Asks keptTab() first, so a tab this vault does not offer is not shown as such. Choosing the tab
// already on screen does nothing, which keeps its view and scroll position.
void VaultDetail::setTab(Tab tab) {
  const Tab kept = vault_detail::keptTab(pageFacts(), tab);
  if (kept == tab_ && tabView_) return;
  tab_ = kept;
  showTab();
  refreshPills();
}

// Deletes the old tab's view and builds the new one from scratch. Whatever should outlast a change
// of tab has to live in the editor or the facts, not in the view.
void VaultDetail::showTab() {
  if (!editor_ || !tabColumn_) return;
  delete tabView_;
  ConfigEditorState& state = *editor_;
  QWidget* view = nullptr;
  switch (tab_) {
    case Tab::overview:
      view = new VaultOverview(*facts_, state);
      break;
    case Tab::people:
      view = new PeopleTab(state);
      break;
    case Tab::doctypes:
      view = new VaultDoctypesTab(*facts_, state);
      break;
    case Tab::classification: {
      QPointer<VaultFacts> facts = facts_;
      auto* pane = new ClassificationPane(model_, state, facts_->doctor(), [this, facts] {
        if (!facts) return;
        // Checked again by a person: what this computer has may have changed.
        model_.questions().forget(facts->path(), {QStringLiteral("doctor")});
        facts->load(true);
      });
      // The pane is the connection's context, so the connection ends with it when another tab
      // replaces it.
      connect(facts_, &VaultFacts::doctorChanged, pane, [pane, facts] {
        if (facts) pane->setReport(facts->doctor());
      });
      view = pane;
      break;
    }
  }
  view->setObjectName(u"tabView"_s);
  tabColumn_->insertWidget(0, view);
  tabView_ = view;
  // Each tab starts at its top, whatever the last one was scrolled to.
  if (auto* scroll = editing_ ? editing_->findChild<QScrollArea*>(u"tabScroll"_s) : nullptr) {
    scroll->verticalScrollBar()->setValue(0);
    scroll->horizontalScrollBar()->setValue(0);
    // A reader names the area Tab stops on by the tab it shows.
    scroll->setAccessibleName(vault_detail::label(tab_));
  }
}

// Sets everything from the current facts without relying on what was shown before, so it can be
// called from any signal, any number of times. It stops once the page is leaving.
void VaultDetail::refresh() {
  if (!facts_ || leaving_) return;
  const VaultPageFacts page = pageFacts();
  const bool editable = vault_detail::editable(page);
  const bool showFile = host_.showFile();

  // Nothing the page offers writes while its editor holds another file.
  const bool mayWrite = vault_detail::writesHere(page, SharedEditorFacts::of(model_.configEditor()));
  heading_->setRenamable(editable && mayWrite);
  // Disabling the frame disables the whole form inside it, whichever tab is showing.
  if (editing_) editing_->setEnabled(mayWrite);
  pathLine_->setText(vault_detail::pathLine(page));
  // A vault.yaml with a mistake is no missing vault: it says what to put right.
  const std::optional<VaultFileMistake> mistake =
      page.missing() ? page.probe->mistake : std::nullopt;
  // At most one of the two blocks shows: a mistake in the file takes the place of the general
  // reason.
  missing_->setVisible(page.missing() && !mistake);
  if (page.missing()) missing_->setDetail(page.probe->reason);
  mistake_->setVisible(mistake.has_value());
  if (mistake) mistake_->setMistake(*mistake);
  const auto strandedPath =
      vault_detail::strandedDraftPath(page, SharedEditorFacts::of(model_.configEditor()));
  stranded_->setVisible(strandedPath.has_value());
  if (strandedPath) stranded_->setDetail(vault_detail::strandedDetail(*strandedPath));

  fileToggle_->setVisible(editable);
  fileToggle_->setText(showFile ? texts::kHideFile : texts::kShowFile);
  fileToggle_->setTint(showFile ? std::optional<Tint>(&TavroPalette::accent) : std::nullopt);
  fileToggle_->setToolTip(vault_detail::fileToggleHelp(width_));
  reveal_->setVisible(!page.path.isEmpty());
  forget_->setVisible(!page.path.isEmpty());
  const auto control = vault_detail::stateControl(page);
  // The badge and the button share one place: the button when the vault can be put to use, the
  // badge for every other state.
  badge_->setVisible(control != vault_detail::StateControl::use);
  use_->setVisible(control == vault_detail::StateControl::use);
  if (control == vault_detail::StateControl::inUse) {
    badge_->setLook({texts::kInUse, &TavroPalette::green, &TavroPalette::greenTint});
  } else if (control == vault_detail::StateControl::unavailable) {
    badge_->setLook({texts::kUnavailable, &TavroPalette::ink3, &TavroPalette::sunk});
  }

  if (saveBar_) {
    saveBar_->setVisible(editable);
    saveBar_->setMayWrite(mayWrite);
  }
  refreshPills();
  // A change of facts can take away the tab being shown. The page then falls back to the overview,
  // and setTab() marks its pill.
  if (vault_detail::keptTab(page, tab_) != tab_) setTab(Tab::overview);
  placePane(true);
}

// Rebuilds the pills only when the list of tabs differs, and otherwise just moves the selection. A
// pill's click leads back here through setTab(), so rebuilding each time would delete the pill
// that is still sending its signal.
void VaultDetail::refreshPills() {
  const QList<Tab> tabs = vault_detail::tabs(pageFacts());
  if (tabs != pillTabs_) {
    qDeleteAll(pills_);
    pills_.clear();
    pillTabs_ = tabs;
    for (Tab tab : tabs) {
      auto* pill = new TabPill(vault_detail::label(tab));
      connect(pill, &QAbstractButton::clicked, this, [this, tab] { setTab(tab); });
      connect(pill, &TabPill::stepped, this, [this, tab](int by) { stepTab(tab, by); });
      // The count before the append is the next free place: the first pill goes to 0, the second
      // to 1, each ahead of the stretch.
      pillRow_->insertWidget(pills_.size(), pill);
      pills_.append(pill);
    }
    // New widgets join the end of the focus chain, so the order is set again after each rebuild.
    followHeaderInTabOrder();
  }
  for (qsizetype i = 0; i < pills_.size(); ++i) pills_[i]->setSelected(pillTabs_[i] == tab_);
}

// Stops at both ends without wrapping: from the first tab, a step of -1 gives -1 and is ignored,
// and so is a step past the last. The focus moves along, so the next arrow press starts from the
// new tab.
void VaultDetail::stepTab(Tab from, int by) {
  const qsizetype at = pillTabs_.indexOf(from);
  const qsizetype to = at + by;
  if (at < 0 || to < 0 || to >= pills_.size()) return;
  setTab(pillTabs_[to]);
  pills_[to]->setFocus(Qt::TabFocusReason);
}

void VaultDetail::followHeaderInTabOrder() {
  // Made after the form, the pills would be reached only after everything
  // below them: they go right after the header's last stop above them.
  QWidget* tabList = pillRow_ ? pillRow_->parentWidget() : nullptr;
  QWidget* header = tabList ? tabList->parentWidget() : nullptr;
  if (!header || pills_.isEmpty()) return;
  QWidget* anchor = nullptr;
  // The focus chain is a ring through the whole window, so the walk ends on coming back to the
  // header, and widgets outside the header are passed over. The last match wins, which gives the
  // final Tab stop.
  for (QWidget* w = header->nextInFocusChain(); w != header; w = w->nextInFocusChain()) {
    if (!header->isAncestorOf(w)) continue;
    const bool pill = std::ranges::any_of(pills_, [w](const TabPill* p) { return p == w; });
    if ((w->focusPolicy() & Qt::TabFocus) && !pill) anchor = w;
  }
  if (!anchor) return;
  for (TabPill* pill : std::as_const(pills_)) {
    // Each pill becomes the anchor for the next, so the chain runs anchor, first pill, second pill
    // and so on.
    QWidget::setTabOrder(anchor, pill);
    anchor = pill;
  }
}

// Compares where the pane should be with where it was last put and acts on the difference. toggled
// means it opens or closes; moved means it stays open but changes between row and overlay. Only a
// toggle slides; a move takes effect at once.
void VaultDetail::placePane(bool animated) {
  if (!paneHolder_) return;
  const bool beside = paneBeside();
  const bool over = paneOver();
  const bool shown = beside || over;
  const bool moved = shown && paneWasShown_ && over != paneWasOver_;
  const bool toggled = shown != paneWasShown_;

  // The least width applies only while the two share the row; under a floating pane the form may
  // shrink freely.
  if (editing_) editing_->setMinimumWidth(beside ? vault_detail::kFormMinimum : 0);
  // The last condition catches a pane that should be closed yet is still visible with no slide
  // running to hide it.
  if (toggled || moved || (!shown && paneHolder_->isVisible() && slide_->state() != QAbstractAnimation::Running)) {
    slide_->stop();
    // Beside the form it takes its place in the row; over it, it floats. A
    // pane on its way out stays where it was until its slide has ended.
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(paneHolder_->graphicsEffect());
    if (shown && !over) {
      // A holder already in the row must not be added a second time.
      if (workRow_->indexOf(paneHolder_) < 0) workRow_->addWidget(paneHolder_);
      paneHolder_->setGraphicsEffect(nullptr);
    } else if (shown && over) {
      // Taken out of the layout, the holder stays a child of work_ and can be placed by hand.
      workRow_->removeWidget(paneHolder_);
      if (!shadow) {
        shadow = new QGraphicsDropShadowEffect;
        shadow->setBlurRadius(12);
        shadow->setOffset(-4, 0);
        paneHolder_->setGraphicsEffect(shadow);
      }
    }
    const bool wasOver = paneWasOver_;
    // A closing pane keeps its old mode, because the slide reads paneWasOver_ to choose between
    // moving the holder and narrowing it.
    paneWasOver_ = shown ? over : wasOver;
    paneWasShown_ = shown;
    if (shown) {
      paneHolder_->setFixedWidth(kHolderWidth);
      // Must come after the two flags are set and the slide is stopped, since layOverlay() returns
      // early otherwise. The holder is thus in place before it is shown.
      layOverlay();
      paneHolder_->show();
      paneHolder_->raise();
    }
    if (animated && toggled && isVisible()) {
      slide_->setStartValue(shown ? 0 : kHolderWidth);
      slide_->setEndValue(shown ? kHolderWidth : 0);
      slide_->start();
    } else if (!shown) {
      // A pane that closes without a slide gets no finished signal, so it is hidden here.
      paneHolder_->hide();
    }
  }
  // Looked up again because setGraphicsEffect() above may have deleted the old shadow or installed
  // a new one. The colour is set on every pass, which is how a change of theme reaches it.
  if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(paneHolder_->graphicsEffect())) {
    QColor black(Qt::black);
    black.setAlphaF(Theme::of(this).isDark ? 0.5 : 0.16);
    shadow->setColor(black);
  }
  layOverlay();
}

// Fits the floating holder to the trailing edge and full height of the work area. It leaves a
// running slide alone, as both would set the position.
void VaultDetail::layOverlay() {
  if (!paneHolder_ || !paneWasOver_ || !paneWasShown_) return;
  if (slide_->state() == QAbstractAnimation::Running) return;
  paneHolder_->setGeometry(work_->width() - kHolderWidth, 0, kHolderWidth, work_->height());
  paneHolder_->raise();
}

// Asks the shared editor to load when vault_detail's rule allows it. The result says that a load
// was requested, not that it succeeded.
bool VaultDetail::adoptSharedDraft() {
  const VaultPageFacts page = pageFacts();
  ConfigEditorState& shared = model_.configEditor();
  if (!vault_detail::adoptSharedDraft(page, SharedEditorFacts::of(shared))) return false;
  // Noted before the load, so that a draftChanged sent during it finds the path already marked.
  adoptedFor_ = vault_detail::foundConfigPath(page);
  shared.load(model_.cli());
  return true;
}

void VaultDetail::confirmForget() {
  // The weak pointer clears when the box is deleted on closing, so at most one confirmation is
  // open at a time.
  if (!facts_ || forgetBox_) return;
  const VaultPageFacts page = pageFacts();
  // As a desktop alert reads: the title in bold, the message below it.
  auto* box = new QMessageBox(QMessageBox::NoIcon, texts::kForgetTitle, texts::kForgetTitle,
                              QMessageBox::NoButton, this);
  box->setObjectName(u"forgetBox"_s);
  box->setInformativeText(vault_detail::forgetWarning(page));
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  Theme::apply(box, Theme::of(this));
  QAbstractButton* forgetIt = box->addButton(texts::kForgetIt, QMessageBox::DestructiveRole);
  QAbstractButton* keep = box->addButton(texts::kKeepIt, QMessageBox::RejectRole);
  // Escape and Enter both keep the vault; forgetting takes a deliberate choice of the other
  // button.
  box->setEscapeButton(keep);
  box->setDefaultButton(qobject_cast<QPushButton*>(keep));
  forgetBox_ = box;
  connect(box, &QMessageBox::buttonClicked, this, [this, forgetIt, path = page.path](QAbstractButton* clicked) {
    if (clicked != forgetIt || path.isEmpty()) return;
    // The sync below may take this page away, so the rest runs from the
    // event loop on what it captured, never on the page.
    AppModel* model = &model_;
    const std::function<void()> back = host_.back;
    // The model is the timer's context, so the steps still run if the page has been deleted by
    // then.
    QTimer::singleShot(0, model, [model, path, back] {
      // The vault in use is let go and the recent entry removed before the sync, so the registry
      // syncs against the final state.
      if (path == model->vaultPath()) model->setVaultPath(QString());
      RecentVaults::forget(model->prefs(), path);
      model->vaults().sync();
      if (back) back();
    });
  });
  box->open();
}

// One drop can be reported by several signals; the flag lets the first through and also silences
// refresh(). The way back is copied into the timer, as calling it may delete the page, and a page
// deleted earlier cancels the timer.
void VaultDetail::leave() {
  if (leaving_) return;
  leaving_ = true;
  // Not from inside the signal that dropped the facts.
  QTimer::singleShot(0, this, [back = host_.back] {
    if (back) back();
  });
}

void VaultDetail::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A file changed on disk since it was read here is read again, wherever
  // no unsaved edits hold it; the counts are asked afresh.
  if (!adoptSharedDraft() && editor_) editor_->reloadIfStale();
  // A spontaneous show comes from the window system, such as a window being restored. The file is
  // still checked above, but the facts are not asked again.
  if (!event->spontaneous() && facts_) {
    model_.questions().visited(facts_->path());
    facts_->load(true);
  }
}

void VaultDetail::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The layout depends on width alone; changes in height reach a floating pane through the event
  // filter.
  if (event->size().width() == width_) return;
  width_ = event->size().width();
  fileToggle_->setToolTip(vault_detail::fileToggleHelp(width_));
  // Needs the new width_, which decides between row and overlay. No slide here, so the pane keeps
  // up with the window being dragged.
  placePane(false);
}

// Only watches: every event is passed on to the base class, so work_ still handles its own.
bool VaultDetail::eventFilter(QObject* watched, QEvent* event) {
  if (watched == work_ && event->type() == QEvent::Resize) layOverlay();
  if (event->type() == Theme::changeEvent()) placePane(false);
  return QWidget::eventFilter(watched, event);
}

void enableVaultPages(VaultsView& view, PlatformServices& services) {
  view.setPageMaker([&services](VaultFacts& facts, VaultsView& host) -> QWidget* {
    // The page may call the host from the event loop after the view has gone, so each function
    // checks the weak pointer. Without a view, showFile reads as false and the other two do
    // nothing.
    QPointer<VaultsView> guard(&host);
    return new VaultDetail(host.model(), facts, services,
                           {[guard] { return guard && guard->showFile(); },
                            [guard](bool show) {
                              if (guard) guard->setShowFile(show);
                            },
                            [guard] {
                              if (guard) guard->back();
                            }});
  });
}

}  // namespace tavro::app
