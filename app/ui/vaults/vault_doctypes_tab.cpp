/*
 * Lists the doctypes tavro resolved for a vault in a table, with the vault's own records section
 * beneath it. CatalogRow draws the header as well as the doctype rows, and both use the same
 * column widths, so the columns line up. VaultDoctypesTab stores no catalog: its signals from the
 * facts and the editing state lead to sync(), which reads both again, reuses the row widgets and
 * swaps the table for the empty notice when there is nothing to list. The add link goes the other
 * way, handing a new record to the editing state.
 */
#include "ui/vaults/vault_doctypes_tab.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/vaults/vault_page.hpp"
#include "core/vaults/vault_page_texts.hpp"
#include "ui/design/accessible.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/theme.hpp"
#include "ui/editor/doctype_records_section.hpp"
#include "ui/editor/table_widgets.hpp"
#include "ui/vaults/page_layout.hpp"
#include "ui/vaults/page_tint.hpp"

namespace tavro::app {

namespace page = vault_page_texts;

// --- CatalogRow --------------------------------------------------------------------

namespace {

// Category, filed and source; the doctype takes the rest.
constexpr int kColumnWidths[] = {130, 70, 64};

}  // namespace

// Builds the four cells once; setSpec() later changes their contents without replacing them. The
// header cells get their titles here and need no spec.
CatalogRow::CatalogRow(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 0, 12, 0);
  layout->setSpacing(0);
  if (kind == Kind::header) {
    for (const QString& title : {page::kColumnDoctype, page::kColumnCategory, page::kColumnFiled,
                                 page::kColumnSource}) {
      cells_.append(new MicroLabel(title, 8));
    }
    setAccessibleRole(this, QAccessible::Row);
  } else {
    cells_ = {new WrapText({}, TavroFonts::monoFont(11.5), &TavroPalette::ink),
              new WrapText({}, TavroFonts::sansFont(11), &TavroPalette::ink2),
              new WrapText({}, TavroFonts::monoFont(10.5), &TavroPalette::ink2),
              new WrapText({}, TavroFonts::sansFont(10), &TavroPalette::ink3)};
    setAccessibleRole(this, QAccessible::Row);
  }
  for (int column = 0; column < cells_.size(); ++column) {
    WrapText* cell = cells_[column];
    // The row has a fixed height, so a long value must stay on one line instead of wrapping.
    cell->setMaximumLines(1);
    if (column == 0) {
      // Ignored keeps a long name from widening the row: the name gets what the fixed columns
      // leave. In a row 560 wide that is 560 - 24 of margins - 264 of columns = 272.
      cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      layout->addWidget(cell, 1, Qt::AlignVCenter);
    } else {
      // The widths start at the second column, hence the - 1: column 1 takes entry 0, which is
      // 130.
      cell->setFixedWidth(kColumnWidths[column - 1]);
      layout->addWidget(cell, 0, Qt::AlignVCenter);
    }
  }
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Fills a doctype row. Rows are reused for other doctypes, so each cell is written on every call,
// blank values included, or the previous doctype's text would remain.
void CatalogRow::setSpec(const DoctypeSpec& spec) {
  cells_[0]->setText(spec.name);
  cells_[1]->setText(spec.category.value_or(QString()));
  // A missing count leaves the cell blank, while a count of 0 shows "0".
  cells_[2]->setText(spec.filed ? QString::number(*spec.filed) : QString());
  const vault_doctypes::SourceCell source = vault_doctypes::sourceCell(spec.source);
  cells_[3]->setText(source.text);
  // The tint is set along with the text because a reused row may still have the tint of another
  // source.
  cells_[3]->setTint(roleOf(source.tint));
  setAccessibleName(spec.name);
}

QSize CatalogRow::sizeHint() const {
  // Read when asked, so the row follows the root it ends up in.
  const TavroPalette palette = Theme::of(this);
  // One of the three heights is picked by the palette's density. The Fixed vertical policy set in
  // the constructor turns this hint into the row's actual height.
  const int height = kind_ == Kind::header ? palette.scale(24, 26, 30) : palette.scale(24, 30, 38);
  return {QWidget::sizeHint().width(), height};
}

// A minimum width of 0 lets the table become narrower than its text, while the height cannot be
// squeezed below the hint.
QSize CatalogRow::minimumSizeHint() const { return {0, sizeHint().height()}; }

// Layouts cache size hints, and this one depends on the theme. Without updateGeometry() a density
// change would leave the rows at their old height.
bool CatalogRow::event(QEvent* event) {
  if (event->type() == QEvent::Polish || event->type() == Theme::changeEvent()) updateGeometry();
  return QWidget::event(event);
}

// --- VaultDoctypesTab ----------------------------------------------------------------

VaultDoctypesTab::VaultDoctypesTab(VaultFacts& facts, ConfigEditorState& state, QWidget* parent)
    : QWidget(parent),
      facts_(facts),
      state_(state),
      add_(new TavroButton(page::kAddDoctype, TavroButton::Kind::link)),
      intro_(new WrapText(page::kCatalogIntro, TavroFonts::sansFont(10.5), &TavroPalette::ink3)),
      table_(new TableBox(nullptr, 8)),
      header_(new CatalogRow(CatalogRow::Kind::header)),
      summary_(new WrapText({}, TavroFonts::sansFont(10.5), &TavroPalette::ink3)),
      empty_(new ProblemBlock(page::kNoCatalog, {}, Tint(&TavroPalette::ink3))),
      emptyNote_(new WrapText(page::kNoCatalogNote, TavroFonts::sansFont(11), &TavroPalette::ink2)),
      records_(new VaultDoctypeRecordsSection(state)) {
  add_->setTint(&TavroPalette::accent);
  add_->setLinkSize(11);
  connect(add_, &QAbstractButton::clicked, this, &VaultDoctypesTab::addDoctype);
  intro_->setLineSpacing(2);
  intro_->setMaximumTextWidth(560);
  emptyNote_->setLineSpacing(2);
  emptyNote_->setMaximumTextWidth(560);
  table_->rows()->addWidget(header_);
  table_->rows()->addWidget(new Rule({.strong = true}));
  table_->setAccessibleName(page::kCatalogHeading);

  auto* heading = new QHBoxLayout;
  heading->setSpacing(10);
  heading->addWidget(new MicroLabel(page::kCatalogHeading, 8.5), 0, Qt::AlignBottom);
  heading->addStretch(1);
  heading->addWidget(add_, 0, Qt::AlignBottom);

  auto* catalog = new QWidget;
  auto* catalogColumn = new QVBoxLayout(catalog);
  catalogColumn->setContentsMargins(0, 0, 0, 0);
  catalogColumn->setSpacing(9);
  catalogColumn->addLayout(heading);
  catalogColumn->addWidget(intro_);
  catalogColumn->addWidget(table_);
  catalogColumn->addWidget(summary_);
  catalogColumn->addWidget(empty_);
  catalogColumn->addWidget(emptyNote_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  followSectionSpacing(this, layout);
  layout->addWidget(catalog);
  layout->addWidget(records_);
  layout->addStretch(1);

  // The three signals have the same type, so one list can hold them. The call to sync() at the end
  // gives the first state, since no signal has to arrive for it.
  for (auto signal : {&VaultFacts::catalogChanged, &VaultFacts::catalogRefusalChanged,
                      &VaultFacts::probingChanged}) {
    connect(&facts_, signal, this, &VaultDoctypesTab::sync);
  }
  connect(&state_, &ConfigEditorState::draftChanged, this, &VaultDoctypesTab::sync);
  sync();
}

// This is public and can be called without the link, so it checks for a draft itself even though
// sync() disables the link when there is none.
void VaultDoctypesTab::addDoctype() {
  if (!state_.draft()) return;
  state_.setRecordEdit(vault_doctypes::newRecord(*state_.draft()));
}

void VaultDoctypesTab::sync() {
  const std::optional<DoctypeCatalogPayload>& catalog = facts_.catalog();
  // This answer guards each later use of the catalog: it is dereferenced only where showsTable is
  // true, so it must be false for an absent catalog.
  const bool showsTable = vault_doctypes::showsTable(catalog);
  const QList<DoctypeSpec> specs = showsTable ? catalog->doctypes : QList<DoctypeSpec>{};
  // Must run before the loop below, which indexes rows_ up to specs.size(). With no table to show,
  // specs is empty and the row list is fitted to 0.
  fitRows(table_, rows_, rules_, specs.size(), [] { return new CatalogRow(CatalogRow::Kind::doctype); });
  for (qsizetype i = 0; i < specs.size(); ++i) rows_[i]->setSpec(specs[i]);
  table_->setVisible(showsTable);

  // The total is absent without a table or when the catalog gives no such count, and the summary
  // is then hidden. A total of 0 still counts as given.
  const std::optional<qint64> total = showsTable ? catalog->count(QStringLiteral("total")) : std::nullopt;
  summary_->setText(total ? vault_doctypes::summary(*catalog, *total) : QString());
  summary_->setVisible(total.has_value());

  empty_->setDetail(vault_doctypes::emptyDetail(facts_.catalogRefusal(), facts_.probing()));
  empty_->setVisible(!showsTable);
  emptyNote_->setVisible(!showsTable);

  // The add link and the records section both work on the draft, so they are switched together.
  add_->setEnabled(state_.draft().has_value());
  records_->setVisible(state_.draft().has_value());
}


}  // namespace tavro::app
