/*
 * Builds the column of screen rows above a footer about the found binary, and keeps both in step
 * with the app model. A row's click leaves as Sidebar::selected; the highlight moves in
 * setSelected, which the owner calls in answer. Changes to the batch, dashboard, lint or vault
 * cards lead to refreshRows, which gives each row a dot and count worked out from one set of
 * facts, and startupChanged leads to refreshFooter. Colours travel as palette roles and are looked
 * up in the theme when needed.
 */
#include "ui/shell/main_sidebar.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include "core/vaults/vaults_registry.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/shell/shell_texts.hpp"

namespace tavro::app {

namespace {

// Sidebar::row() indexes rows_ by int(tab), so this order has to match the values of MainTab; a
// tab put in elsewhere would make row() return a neighbour.
constexpr MainTab kTabs[] = {MainTab::review, MainTab::triage, MainTab::lint, MainTab::vaults};

}  // namespace

QColor TavroPalette::*roleOf(FrameTint tint) {
  switch (tint) {
    case FrameTint::ink3: return &TavroPalette::ink3;
    case FrameTint::green: return &TavroPalette::green;
    case FrameTint::ochre: return &TavroPalette::ochre;
    case FrameTint::red: return &TavroPalette::red;
    case FrameTint::accent: return &TavroPalette::accent;
  }
  // Reached for a value outside the enumerators; the switch has no default, so a compiler can
  // still point out an enumerator left without a case.
  return &TavroPalette::ink3;
}

QColor colourOf(FrameTint tint, const TavroPalette& palette) { return palette.*roleOf(tint); }

// --- One row ----------------------------------------------------------------------

NavRow::NavRow(MainTab tab, QWidget* parent) : SidebarRow(rawValue(tab), 8, parent), tab_(tab) {}

void NavRow::setMarks(FrameTint dot, std::optional<qint64> count) {
  if (dot_ == dot && count_ == count) return;
  dot_ = dot;
  count_ = count;
  // Tests whether there is a count, not its value: 0 is written as "0", while no count takes the
  // note away.
  if (count) {
    setNote(Note{QString::number(*count), TavroFonts::monoFont(11), true});
  } else {
    setNote(std::nullopt);
  }
  update();
}

QColor NavRow::dotColour() const { return colourOf(dot_, Theme::of(this)); }

// --- The sidebar --------------------------------------------------------------------

Sidebar::Sidebar(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      footer_(new QWidget()),
      path_(new WrapText(QString(), TavroFonts::monoFont(10), &TavroPalette::ink2)),
      via_(new WrapText(QString(), TavroFonts::sansFont(10.5), &TavroPalette::ink3)) {
  setFixedWidth(kWidth);

  auto* label = new QWidget();
  auto* labelBox = new QVBoxLayout(label);
  labelBox->setContentsMargins(8, 4, 8, 8);
  labelBox->addWidget(new MicroLabel(texts::kThisBatch, 8.5));

  path_->setLineSpacing(1.5);
  path_->setSelectable(true);
  auto* footerBox = new QVBoxLayout(footer_);
  footerBox->setContentsMargins(8, 0, 8, 2);
  footerBox->setSpacing(5);
  footerBox->addWidget(new Rule({true}));
  footerBox->addSpacing(5);
  footerBox->addWidget(new MicroLabel(texts::kBinary, 8.5));
  footerBox->addWidget(path_);
  footerBox->addWidget(via_);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 12, 10, 12);
  column->setSpacing(2);
  column->addWidget(label);
  for (MainTab tab : kTabs) {
    auto* row = new NavRow(tab);
    rows_.append(row);
    column->addWidget(row);
    // `tab` is captured by value, as the loop variable is gone by the time of a click.
    connect(row, &QAbstractButton::clicked, this, [this, tab] { Q_EMIT selected(tab); });
  }
  column->addSpacerItem(new QSpacerItem(0, 12, QSizePolicy::Minimum, QSizePolicy::Expanding));
  column->addWidget(footer_);

  for (auto signal : {&AppModel::batchChanged, &AppModel::dashboardChanged, &AppModel::lintChanged}) {
    connect(&model_, signal, this, &Sidebar::refreshRows);
  }
  connect(&model_.vaults(), &VaultsRegistry::cardsChanged, this, &Sidebar::refreshRows);
  connect(&model_, &AppModel::startupChanged, this, &Sidebar::refreshFooter);
  setSelected(MainTab::review);
  // The signals report later changes, so the first state is filled in by hand.
  refreshRows();
  refreshFooter();
}

void Sidebar::setSelected(MainTab tab) {
  for (NavRow* row : std::as_const(rows_)) row->setSelected(row->tab() == tab);
}

void Sidebar::refreshRows() {
  const MainFrame::SidebarFacts facts = MainFrame::SidebarFacts::of(model_);
  for (NavRow* row : std::as_const(rows_)) {
    row->setMarks(MainFrame::dot(row->tab(), facts), MainFrame::count(row->tab(), facts));
  }
}

void Sidebar::refreshFooter() {
  const std::optional<ResolvedBinary>& binary = model_.binary();
  footer_->setHidden(!binary);
  // The old texts stay in the hidden footer and are replaced once there is a binary again.
  if (!binary) return;
  path_->setText(binary->path);
  via_->setText(texts::kFoundVia + ResolvedBinary::describedAs(binary->source));
}

void Sidebar::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), Theme::of(this).sunk);
}

}  // namespace tavro::app
