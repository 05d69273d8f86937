/*
 * Shows the vault cards or one vault's page in a stacked widget under a breadcrumb. The registry's
 * cardsChanged runs relist, which matches cards to facts, refills the grid and ends in
 * showSurface; open and back change opened_ and go through the same showSurface, which picks the
 * page or the index and updates the breadcrumb. The stack follows whether the registry lists
 * opened_, while the breadcrumb follows opened_ itself. Import and creation go out through
 * callbacks that hold the view weakly, since they may answer after it is gone.
 */
#include "ui/vaults/vaults_view.hpp"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/vaults/vault_card.hpp"
#include "ui/design/baseline_row.hpp"
#include "ui/design/button.hpp"
#include "ui/design/flow_layout.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/middle_elided_text.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/vaults/vault_cards_texts.hpp"

namespace tavro::app {

namespace texts = vault_cards_texts;

namespace {

// kEdge insets both the breadcrumb and the index, which keeps their left edges in line. kHeaderGap
// is the header's gap in its layouts and also in the widths resizeEvent adds up, so the two stay
// in step.
constexpr int kEdge = 22, kCrumbHeight = 34, kCrumbGap = 7, kHeaderGap = 12;
// The least width the command note keeps beside the count.
constexpr int kNoteRoom = 180;

// The "Each vault is a folder with its own vault.yaml, …" row: three texts 4 apart,
// centred on each other. Where the row is short the flag and the tail go to
// a second line together, so no line starts with the comma.
class CommandNote : public QWidget, public Baselined {
 public:
  CommandNote()
      : lead_(new WrapText(texts::kCommandNoteLead, TavroFonts::sansFont(11.5), &TavroPalette::ink2)),
        flag_(new WrapText(texts::kCommandNoteFlag, TavroFonts::monoFont(11), &TavroPalette::ink2)),
        tail_(new WrapText(texts::kCommandNoteTail, TavroFonts::sansFont(11.5), &TavroPalette::ink2)) {
    // The flag and the tail share one widget, so the flow layout can only move them to the next
    // line as a pair.
    auto* rest = new QWidget;
    auto* restRow = new QHBoxLayout(rest);
    restRow->setContentsMargins(0, 0, 0, 0);
    restRow->setSpacing(kNoteGap);
    restRow->addWidget(flag_, 0, Qt::AlignVCenter);
    restRow->addWidget(tail_, 0, Qt::AlignVCenter);
    auto* flow = new FlowLayout(kNoteGap, 2, this);
    flow->addWidget(lead_);
    flow->addWidget(rest);
  }
  qreal firstBaseline() const override {
    // The lead opens the first line, centred in its height.
    const int line = std::max({lead_->sizeHint().height(), flag_->sizeHint().height(), tail_->sizeHint().height()});
    return (line - lead_->sizeHint().height()) / 2 + lead_->firstBaseline();
  }

 private:
  static constexpr int kNoteGap = 4;
  WrapText* lead_;
  WrapText* flag_;
  WrapText* tail_;
};

// The header's buttons, 12 apart, on the baseline of their labels.
class ButtonRow : public QWidget, public Baselined {
 public:
  explicit ButtonRow(const QList<TavroButton*>& buttons) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kHeaderGap);
    for (TavroButton* b : buttons) row->addWidget(b, 0, Qt::AlignVCenter);
    // The row keeps to its size hint, the width IndexHeader counts on when it picks a shape.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  qreal firstBaseline() const override {
    // Every label is centred in its button, and the buttons in the row.
    const TextBlock label = oneLine(texts::kRefresh, TavroFonts::sansFont(11.5, QFont::Medium));
    return (sizeHint().height() - label.size().height()) / 2 + label.firstBaseline();
  }
};

// The count, the command note and the buttons on one baseline; where the
// row is short the buttons take a row of their own, and where it is shorter
// still the note does too.
class IndexHeader : public QWidget {
 public:
  IndexHeader(WrapText* count, ButtonRow* buttons) : count_(count), note_(new CommandNote), buttons_(buttons) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kHeaderGap);
    top_ = new BaselineRow;
    top_->setSpacing(kHeaderGap);
    top_->addWidget(count, BaselineRow::Width::natural);
    column->addLayout(top_);
    arrange(Shape::row);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // With a count 200 wide and buttons 300 wide, the note needs 200 + 12 + 180 = 392 and the
    // buttons 392 + 12 + 300 = 704. At 704 all share one row, from 392 to 703 the buttons go
    // below, and under 392 the note does too.
    const int withNote = count_->sizeHint().width() + kHeaderGap + kNoteRoom;
    const int withButtons = withNote + kHeaderGap + buttons_->sizeHint().width();
    arrange(width() >= withButtons ? Shape::row : width() >= withNote ? Shape::buttonsBelow : Shape::stacked);
  }

 private:
  enum class Shape { row, buttonsBelow, stacked };

  void arrange(Shape shape) {
    if (shape == shape_) return;
    shape_ = shape;
    auto* column = static_cast<QVBoxLayout*>(layout());
    // Both widgets leave both layouts first, whichever held them; removing one that is not there
    // does nothing. They are then added note first, so when stacked the note stands above the
    // buttons, and both stand below top_, which stays the column's first entry.
    for (QWidget* w : std::initializer_list<QWidget*>{note_, buttons_}) {
      top_->removeWidget(w);
      column->removeWidget(w);
    }
    if (shape == Shape::stacked) {
      column->addWidget(note_);
    } else {
      top_->addWidget(note_, BaselineRow::Width::fill);
    }
    if (shape == Shape::row) {
      top_->addWidget(buttons_, BaselineRow::Width::fixed);
    } else {
      column->addWidget(buttons_, 0, Qt::AlignLeft);
    }
  }

  WrapText* count_;
  CommandNote* note_;
  ButtonRow* buttons_;
  BaselineRow* top_;
  // Empty until the first arrange, so the constructor's call is not taken for an unchanged shape
  // and does place the widgets.
  std::optional<Shape> shape_;
};

}  // namespace

VaultsView::VaultsView(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      crumbText_(new WrapText(texts::kVaults, TavroFonts::sansFont(12, QFont::DemiBold))),
      crumbLink_(new TavroButton(texts::kVaults, TavroButton::Kind::link)),
      crumbSlash_(new WrapText(texts::kCrumbSeparator, TavroFonts::sansFont(11), &TavroPalette::ink3)),
      crumbTitle_(new MiddleElidedText({}, TavroFonts::sansFont(12, QFont::DemiBold), 1)),
      surface_(new QStackedWidget),
      index_(new QScrollArea) {
  setObjectName(QStringLiteral("vaults-view"));
  crumbLink_->setLinkSize(12);
  crumbLink_->setTint(Tint(&TavroPalette::accent));
  connect(crumbLink_, &QAbstractButton::clicked, this, &VaultsView::back);

  auto* crumb = new QWidget;
  crumb->setFixedHeight(kCrumbHeight);
  auto* crumbRow = new QHBoxLayout(crumb);
  crumbRow->setContentsMargins(kEdge, 0, kEdge, 0);
  crumbRow->setSpacing(kCrumbGap);
  // All four parts stay in the row for good and showCrumb only toggles them; a hidden widget takes
  // no room, so text and link start at the same place.
  for (QWidget* w : std::initializer_list<QWidget*>{crumbText_, crumbLink_, crumbSlash_, crumbTitle_}) {
    crumbRow->addWidget(w, 0, Qt::AlignVCenter);
  }
  crumbRow->addStretch(1);

  index_->setFrameShape(QFrame::NoFrame);
  index_->setWidgetResizable(true);
  index_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  index_->setWidget(makeIndex());
  index_->viewport()->setAutoFillBackground(false);
  // Must come after setWidget, which turns the widget's background filling on.
  index_->widget()->setAutoFillBackground(false);
  surface_->addWidget(index_);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(crumb);
  column->addWidget(new Rule({.strong = true}));
  column->addWidget(surface_, 1);

  connect(&registry(), &VaultsRegistry::cardsChanged, this, &VaultsView::relist);
  // The outline moves even while the view is hidden; the sync can wait then, as showEvent does one
  // at the next visit.
  connect(&model_, &AppModel::vaultPathChanged, this, [this] {
    markActive();
    if (isVisible()) registry().sync();
  });
  // These three use the column, grid, buttons and add card that makeIndex creates, so they cannot
  // run before it.
  applyDensity();
  enableAdding();
  relist();
}

QWidget* VaultsView::makeIndex() {
  auto* index = new QWidget;
  indexColumn_ = new QVBoxLayout(index);
  indexColumn_->setContentsMargins(kEdge, kEdge, kEdge, kEdge);

  count_ = new WrapText({}, TavroFonts::tracked(TavroFonts::sansFont(18, QFont::DemiBold), -0.27));
  refresh_ = new TavroButton(texts::kRefresh, TavroButton::Kind::secondary);
  refresh_->setToolTip(texts::kRefreshHelp);
  import_ = new TavroButton(texts::kImport, TavroButton::Kind::secondary);
  create_ = new TavroButton(texts::kCreate, TavroButton::Kind::primary);
  connect(refresh_, &QAbstractButton::clicked, this, [this] {
    registry().refresh(true);
    // The window's own editor and name of the vault in use are not the
    // registry's: a file changed on disk reaches them here too.
    model_.configEditor().reloadIfStale();
    model_.refreshVaultIdentity();
  });
  connect(import_, &QAbstractButton::clicked, this, &VaultsView::importVault);
  connect(create_, &QAbstractButton::clicked, this, &VaultsView::create);
  indexColumn_->addWidget(new IndexHeader(count_, new ButtonRow({refresh_, import_, create_})));

  gridHolder_ = new QWidget;
  // Given the holder as parent, the grid becomes its layout, and the cards become the holder's
  // children. The 14 only lasts until applyDensity sets the spacing.
  grid_ = new VaultsGrid(cardHeight, 14, gridHolder_);
  addCard_ = new AddVaultCard;
  connect(addCard_->importButton(), &QAbstractButton::clicked, this, &VaultsView::importVault);
  connect(addCard_->createButton(), &QAbstractButton::clicked, this, &VaultsView::create);
  indexColumn_->addWidget(gridHolder_);

  indexColumn_->addWidget(new RuledNote(texts::kSourcesNote, 484, texts::kSourcesHeading), 0, Qt::AlignLeft);
  indexColumn_->addStretch(1);
  return index;
}

// Cards are matched by the identity of their facts. If cards A and B are shown and the registry
// now lists B and C, B's card is kept and refreshed, C gets a new one and A's is deleted. A card
// whose facts are gone is not kept.
void VaultsView::relist() {
  QHash<VaultFacts*, VaultCard*> kept;
  for (VaultCard* card : std::as_const(cards_)) {
    if (card->facts()) kept.insert(card->facts(), card);
  }
  QList<VaultCard*> cards;
  for (VaultFacts* facts : registry().cards()) {
    VaultCard* card = kept.take(facts);
    if (!card) {
      card = new VaultCard(*facts, false);
      // The click handler holds its own copy of the path, so it does not reach into the facts
      // later.
      const QString path = facts->path();
      connect(card, &QAbstractButton::clicked, this, [this, path] { open(path); });
    } else {
      // Listed again: the vault.yaml may have gained or lost its name.
      card->refresh();
    }
    cards.append(card);
  }
  // Compared before cards_ is replaced, while it still holds the old list. deleteLater leaves the
  // card alive until control is back in the event loop, so code still running in it is not cut
  // off.
  for (VaultCard* gone : std::as_const(cards_)) {
    if (!cards.contains(gone)) gone->deleteLater();
  }
  cards_ = std::move(cards);
  QList<QWidget*> items(cards_.begin(), cards_.end());
  items.append(addCard_);
  grid_->setWidgets(items);
  for (QWidget* w : std::as_const(items)) w->show();

  for (VaultFacts* facts : registry().cards()) {
    // relist runs over the same facts again and again; without UniqueConnection each pass would
    // add another showCount per signal. The check works for member functions, not for lambdas.
    connect(facts, &VaultFacts::probeChanged, this, &VaultsView::showCount, Qt::UniqueConnection);
  }
  showCount();
  markActive();
  // The opened vault may have just left the registry or come back to it, so the surface is chosen
  // again after each listing.
  showSurface();
}

void VaultsView::showCount() {
  QList<VaultCardFacts> cards;
  for (const VaultFacts* facts : registry().cards()) cards.append(VaultCardFacts::of(*facts));
  count_->setText(countedTitle(vaultsNamed(cards)));
}

// When no card has the current path, every card with facts loses its outline.
void VaultsView::markActive() {
  const QString current = model_.vaultPath();
  for (VaultCard* card : std::as_const(cards_)) {
    if (card->facts()) card->setActive(card->facts()->path() == current);
  }
}

void VaultsView::open(const QString& path) {
  opened_ = path;
  showFile_ = true;
  // A new page for every open, even of the vault already shown.
  delete page_;
  showSurface();
  Q_EMIT openedChanged();
}

void VaultsView::back() {
  // Without an opened vault nothing changes, so openedChanged is not emitted.
  if (!opened_) return;
  opened_.reset();
  showSurface();
  Q_EMIT openedChanged();
}

QString VaultsView::openedLabel() const {
  if (!opened_) return {};
  const VaultFacts* facts = registry().byPath().value(*opened_);
  return facts ? vaultTitle(*facts) : QString();
}

void VaultsView::showCrumb() {
  const bool onPage = opened_.has_value();
  crumbText_->setVisible(!onPage);
  crumbLink_->setVisible(onPage);
  crumbSlash_->setVisible(onPage);
  crumbTitle_->setVisible(onPage);
  crumbTitle_->setText(openedLabel());
}

// Brings the stack in line with opened_, and may be called at any time: the page is kept as long
// as its facts object is the same one. A vault listed again under a new facts object gets a new
// page.
void VaultsView::showSurface() {
  VaultFacts* facts = opened_ ? registry().byPath().value(*opened_) : nullptr;
  if (page_ && pageFacts_ != facts) delete page_;
  // Dropped on every call, so repeated calls do not pile up connections and a vault no longer
  // shown stops updating the breadcrumb. Disconnecting an empty connection does nothing.
  for (const QMetaObject::Connection& c : titleWatch_) disconnect(c);
  if (facts) {
    if (!page_) {
      page_ = pageMaker_ ? pageMaker_(*facts, *this) : new QWidget;
      pageFacts_ = facts;
      surface_->addWidget(page_);
    }
    // The breadcrumb follows the opened vault's title as its facts arrive.
    titleWatch_[0] = connect(facts, &VaultFacts::probeChanged, this, &VaultsView::showCrumb);
    titleWatch_[1] = connect(facts, &VaultFacts::probingChanged, this, &VaultsView::showCrumb);
    surface_->setCurrentWidget(page_);
  } else {
    surface_->setCurrentWidget(index_);
  }
  showCrumb();
}

void VaultsView::importVault() {
  if (!importer_) return;
  importer_(this, [view = QPointer(this)](const QString&) {
    if (!view) return;
    // The new card stands first among the remembered vaults and is asked at once.
    view->registry().sync();
    view->registry().refresh(false);
  });
}

void VaultsView::create() {
  if (!creator_ || creating_) return;
  // Set before the creator is called: should it call done at once, the false still lands after the
  // true. Until done is called, further calls to create return early.
  setCreating(true);
  creator_(this, [view = QPointer(this)] {
    if (view) view->setCreating(false);
  });
}

void VaultsView::setCreating(bool creating) {
  // Emits on real changes only, so a done called twice gives one signal.
  if (creating == creating_) return;
  creating_ = creating;
  Q_EMIT creatingChanged(creating);
}

void VaultsView::setImporter(Importer importer) {
  importer_ = std::move(importer);
  enableAdding();
}

void VaultsView::setCreator(Creator creator) {
  creator_ = std::move(creator);
  enableAdding();
}

// Used the next time a page is made; a page already on show stays as it is.
void VaultsView::setPageMaker(PageMaker maker) { pageMaker_ = std::move(maker); }

// Each action has two buttons, one in the header and one on the add card, and both follow whether
// its callback is set. Passing an empty function disables them again.
void VaultsView::enableAdding() {
  for (TavroButton* b : {import_, addCard_->importButton()}) b->setEnabled(bool(importer_));
  for (TavroButton* b : {create_, addCard_->createButton()}) b->setEnabled(bool(creator_));
}

// Spacing feeds into the column count as well: at a width of 928 a gap of 14 gives three columns,
// but 18 gives 946 / 318, so two.
void VaultsView::applyDensity() {
  const TavroPalette palette = Theme::of(this);
  indexColumn_->setSpacing(palette.scale(14, 22, 30));
  grid_->setSpacing(palette.scale(10, 14, 18));
}

bool VaultsView::event(QEvent* event) {
  // The event still goes on to QWidget, which needs to see every event.
  if (event->type() == Theme::changeEvent()) applyDensity();
  return QWidget::event(event);
}

void VaultsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window coming back from the task bar is no new visit.
  if (event->spontaneous()) return;
  registry().sync();
  // Every visit counts afresh: a document deleted by hand writes no manifest.
  registry().recount();
}

}  // namespace tavro::app
