/*
 * Shows what is known about one vault as number tiles, two groups of doctor checks, notes and a
 * command line. The constructor builds every section once and connects the change signals of the
 * facts and the draft to sync(). sync() then rereads all the values and pushes them down through
 * setFact(), setChecks() and setCheck(), showing or hiding sections as it goes. Since it works
 * from current values and not from what changed, the order in which signals arrive does not
 * matter. The facts and the editing state are held by reference and must outlive the widget's use
 * of them.
 */
#include "ui/vaults/vault_overview.hpp"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/classify/classification_tab.hpp"
#include "core/vaults/vault_page.hpp"
#include "core/vaults/vault_page_texts.hpp"
#include "ui/design/accessible.hpp"
#include "ui/design/command_line.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/stacks.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/theme.hpp"
#include "ui/editor/table_widgets.hpp"
#include "ui/vaults/page_layout.hpp"
#include "ui/vaults/page_tint.hpp"

namespace tavro::app {

namespace page = vault_page_texts;

using stacks::column;

// --- FactTile ----------------------------------------------------------------------

FactTile::FactTile(const QString& label, QWidget* parent)
    : QWidget(parent),
      value_(new WrapText(page::kNoValue, TavroFonts::monoFont(19, QFont::Medium), &TavroPalette::ink3)),
      label_(new WrapText(label, TavroFonts::sansFont(10.5), &TavroPalette::ink2)),
      source_(new WrapText({}, TavroFonts::monoFont(9.5), &TavroPalette::ink3)) {
  // The number keeps to one line and the source to two, so one long source cannot make the whole
  // row of tiles much taller.
  value_->setMaximumLines(1);
  source_->setMaximumLines(2);
  QVBoxLayout* layout = column(this, 3, {13, 12, 13, 12});
  layout->addWidget(value_);
  layout->addWidget(label_);
  layout->addWidget(source_);
  layout->addStretch(1);
  setMinimumWidth(10);
  // Ignoring the width hint keeps a tile with longer text from claiming more room; the equal
  // column stretches then divide the row evenly.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setAccessibleRole(this, QAccessible::Grouping);
  setAccessibleName(label);
}

void FactTile::setFact(std::optional<qint64> value, std::optional<Tint> tint, const QString& source,
                       const std::optional<QString>& why) {
  value_->setText(vault_overview::tileValue(value));
  // A missing value is drawn in `ink3` even if a tint is passed. With a value, the given tint
  // applies, or `ink` when there is none.
  value_->setTint(!value ? Tint(&TavroPalette::ink3) : tint.value_or(Tint(&TavroPalette::ink)));
  source_->setText(source);
  source_->setToolTip(why.value_or(source));
}

void FactTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint::fill(painter, paint::rounded(QRectF(rect()), paint::Corners::all(8)), Theme::of(this).sunk);
}

// --- CheckRow ----------------------------------------------------------------------

CheckRow::CheckRow(QWidget* parent)
    : QWidget(parent),
      dot_(new StatusDot({&TavroPalette::ink3, 5})),
      name_(new WrapText({}, TavroFonts::sansFont(11.5), &TavroPalette::ink)),
      detail_(new WrapText({}, TavroFonts::sansFont(11), &TavroPalette::ink2)) {
  detail_->setMaximumTextWidth(340);
  detail_->setTextAlignment(Qt::AlignRight);
  // The detail is held to 340 px so that the name, which has the stretch, gets the remaining
  // width.
  detail_->setMaximumWidth(340);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setSpacing(9);
  // The dot sits level with the name's first line.
  auto* dotBox = new QWidget;
  // The 4 px on top lower the dot from the row's edge to the middle of the first line; the stretch
  // below keeps it there when the text wraps.
  auto* dotColumn = column(dotBox, 0, {0, 4, 0, 0});
  dotColumn->addWidget(dot_);
  dotColumn->addStretch(1);
  layout->addWidget(dotBox, 0, Qt::AlignTop);
  layout->addWidget(name_, 1, Qt::AlignTop);
  layout->addWidget(detail_, 0, Qt::AlignTop);
  setAccessibleRole(this, QAccessible::Row);
}

// The dot shows the status by colour alone, so the wording for the row and its tooltip comes from
// the same check and plan.
void CheckRow::setCheck(const DoctorCheck& check, const std::optional<DoctorPlan>& plan) {
  const vault_overview::CheckWords words = vault_overview::checkWords(check, plan);
  dot_->setTint(roleOf(vault_overview::checkTint(check.status)));
  name_->setText(words.title);
  detail_->setText(words.detail);
  setToolTip(words.help);
  setAccessibleName(words.title + QStringLiteral(": ") + words.detail);
}

// --- CheckGroup --------------------------------------------------------------------

CheckGroup::CheckGroup(const QString& title, const std::optional<QString>& note, QWidget* parent)
    : QWidget(parent),
      title_(new MicroLabel(title, 8.5)),
      box_(new TableBox(nullptr, 8)),
      waiting_(new WrapText({}, TavroFonts::sansFont(11.5), &TavroPalette::ink3)) {
  QVBoxLayout* layout = column(this, 8);
  layout->addWidget(title_);
  // Without a note `note_` stays null, and noteView() returns null.
  if (note) {
    note_ = new WrapText(*note, TavroFonts::sansFont(10.5), &TavroPalette::ink3);
    note_->setLineSpacing(2);
    note_->setMaximumTextWidth(520);
    layout->addWidget(note_);
  }
  layout->addWidget(box_);
  layout->addWidget(waiting_);
  box_->setAccessibleName(title);
}

// fitRows() must run first: the loop indexes `rows_` by check and relies on there being a row for
// each one. Either the box or the waiting line is visible, never both; with no checks, `probing`
// picks the waiting line's words.
void CheckGroup::setChecks(const QList<DoctorCheck>& checks, const std::optional<DoctorPlan>& plan, bool probing) {
  fitRows(box_, rows_, rules_, checks.size(), [] { return new CheckRow; });
  for (qsizetype i = 0; i < checks.size(); ++i) rows_[i]->setCheck(checks[i], plan);
  box_->setVisible(!checks.isEmpty());
  waiting_->setText(vault_overview::waitingLine(probing));
  waiting_->setVisible(checks.isEmpty());
}

// --- VaultOverview -----------------------------------------------------------------

VaultOverview::VaultOverview(VaultFacts& facts, ConfigEditorState& state, QWidget* parent)
    : QWidget(parent),
      facts_(facts),
      state_(state),
      interrupted_(new RuledNote({}, 560)),
      following_(new RuledNote({}, 560)),
      vaultChecks_(new CheckGroup(page::kAboutThisVault, std::nullopt)),
      computerChecks_(new CheckGroup(page::kAboutThisComputer, page::kComputerNote)),
      vaultRootNote_(new RuledNote(page::kVaultRootNote, 484, page::kVaultRootHeading)),
      command_(new CommandLine(10, &TavroPalette::ink3)),
      noVault_(new WrapText(page::kNoVaultFlag, TavroFonts::sansFont(11), &TavroPalette::ink3)) {
  auto* tiles = new QWidget;
  auto* grid = new QGridLayout(tiles);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(12);
  // This order fixes the indexes sync() uses: 0 documents, 1 doctypes, 2 lint findings, 3
  // vocabulary.
  for (const QString& label : {page::kDocuments, page::kDoctypes, page::kLintFindings, page::kVocabulary}) {
    auto* tile = new FactTile(label);
    // The list's size before the append is the tile's column, so the first tile goes to column 0
    // and the fourth to column 3.
    grid->addWidget(tile, 0, int(tiles_.size()));
    grid->setColumnStretch(int(tiles_.size()), 1);
    tiles_.append(tile);
  }

  auto* checks = new QWidget;
  QVBoxLayout* checksColumn = column(checks, 14);
  auto* vaultSide = new QWidget;
  QVBoxLayout* vaultColumn = column(vaultSide, 10);
  vaultColumn->addWidget(vaultChecks_);
  vaultColumn->addWidget(vaultRootNote_, 0, Qt::AlignLeft);
  checksColumn->addWidget(vaultSide);
  checksColumn->addWidget(computerChecks_);

  noVault_->setLineSpacing(2);
  noVault_->setMaximumTextWidth(560);

  QVBoxLayout* layout = column(this, 0);
  // The layout starts with no spacing of its own; the gap between sections is left to this call.
  followSectionSpacing(this, layout);
  interrupted_->setTint(Tint(&TavroPalette::ochre));
  interrupted_->setWash(Tint(&TavroPalette::ochreTint));
  following_->setTint(Tint(&TavroPalette::ochre));
  following_->setWash(Tint(&TavroPalette::ochreTint));
  layout->addWidget(interrupted_);
  layout->addWidget(following_);
  layout->addWidget(tiles);
  layout->addWidget(checks);
  layout->addWidget(command_);
  layout->addWidget(noVault_);
  layout->addStretch(1);

  for (auto signal : {&VaultFacts::doctorChanged, &VaultFacts::documentsChanged, &VaultFacts::lintChanged,
                      &VaultFacts::catalogChanged, &VaultFacts::catalogRefusalChanged,
                      &VaultFacts::probingChanged, &VaultFacts::followGapChanged}) {
    connect(&facts_, signal, this, &VaultOverview::sync);
  }
  connect(&state_, &ConfigEditorState::draftChanged, this, &VaultOverview::sync);
  connect(&facts_, &VaultFacts::probeChanged, this, &VaultOverview::sync);
  // Fills the widgets at once, since the facts may already hold values and no signal would
  // announce them.
  sync();
}

// Safe to repeat at any time: each section is set again from the current facts, including those
// that have gone back to having no value.
void VaultOverview::sync() {
  tiles_[0]->setFact(facts_.documents(), std::nullopt, page::kDocumentsSource);
  // No catalog, or one without a total, gives an empty value and not zero. A refusal, when there
  // is one, becomes the source line's tooltip.
  const std::optional<qint64> total =
      facts_.catalog() ? facts_.catalog()->count(QStringLiteral("total")) : std::nullopt;
  tiles_[1]->setFact(total, std::nullopt,
                     vault_overview::doctypesSource(facts_.catalogRefusal(), facts_.catalogMistake()),
                     facts_.catalogRefusal());
  const std::optional<LintPayload>& lint = facts_.lint();
  const std::optional<PageTint> lintTint = vault_overview::lintTint(lint);
  // A lint result with nothing listed passes 0, which differs from no result at all, passed as no
  // value.
  tiles_[2]->setFact(lint ? std::optional<qint64>(lint->listed()) : std::nullopt,
                  lintTint ? std::optional<Tint>(roleOf(*lintTint)) : std::nullopt,
                  vault_overview::lintSplit(lint));
  const std::optional<InterruptedNote> interrupted = vault_overview::interruptedNote(lint);
  interrupted_->setVisible(interrupted.has_value());
  // The texts are replaced only when there is a note; otherwise the old ones stay in the hidden
  // widget and are overwritten before it shows again.
  if (interrupted) {
    interrupted_->setHeading(interrupted->heading);
    interrupted_->setText(interrupted->text);
    interrupted_->setToolTip(interrupted->details);
  }
  const std::optional<vault_overview::FollowingNote> following = vault_overview::followingNote(facts_.followGap());
  following_->setVisible(following.has_value());
  if (following) {
    following_->setHeading(following->heading);
    following_->setText(following->text);
  }
  // True only once a probe has answered that the vault was not found; while there is no probe yet,
  // the vault does not count as missing.
  const bool missing = facts_.probe() && !facts_.probe()->isFound();
  tiles_[3]->setFact(vault_overview::vocabularyTile(state_.draft(), missing), std::nullopt,
                     page::kVocabularySource);

  const vault_overview::CheckSplit split = vault_overview::splitChecks(facts_.doctor());
  // The plan is worked out from the full list of checks, not from either half of the split, and
  // both groups get the same one.
  const std::optional<DoctorPlan> plan =
      facts_.doctor() ? chainPlan(facts_.doctor()->checks) : std::optional<DoctorPlan>();
  vaultChecks_->setChecks(split.vault, plan, facts_.probing());
  computerChecks_->setChecks(split.computer, plan, facts_.probing());
  vaultRootNote_->setVisible(vault_overview::showsVaultRootNote(facts_.doctor()));

  // Exactly one of the two is shown: the doctor command when there is a path, else the note.
  // Without a path the command is also emptied, so no earlier one lingers in the hidden line.
  const bool hasPath = !facts_.path().isEmpty();
  command_->setCommand(hasPath ? facts_.command(QStringLiteral("doctor")) : QString(), true);
  command_->setVisible(hasPath);
  noVault_->setVisible(!hasPath);
}


}  // namespace tavro::app
