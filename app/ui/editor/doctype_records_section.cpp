/*
 * Keeps a table of rows in step with the records of the editing state's draft and turns clicks
 * into requests to that state. sync() runs once at construction and then on draftChanged: it takes
 * over the records, adds or drops rows at the end, and has select() refill them. A row knows
 * neither its index nor the state; it only signals, and the section ties each signal to the row's
 * position. Changes go out through setRecordEdit() and mutate(), and changed records come back
 * through sync().
 */
#include "ui/editor/doctype_records_section.hpp"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/configedit/section_edits.hpp"
#include "ui/design/accessible.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/editor/editor_texts.hpp"

namespace tavro::app {

namespace texts = editor_texts;

// --- DoctypeRow ------------------------------------------------------------------

DoctypeRow::DoctypeRow(QWidget* parent)
    : QWidget(parent),
      label_(new WrapText({}, TavroFonts::monoFont(11.5), &TavroPalette::ink)),
      size_(new WrapText({}, TavroFonts::monoFont(10), &TavroPalette::ink3)),
      edit_(new TavroButton(texts::kEditRecord, TavroButton::Kind::link)) {
  // The row's height is fixed, so a long label is cut instead of wrapping.
  label_->setMaximumLines(1);
  edit_->setTint(&TavroPalette::accent);
  edit_->setLinkSize(10.5);
  // Passed on signal to signal; the section adds the index when it connects the row.
  connect(edit_, &QAbstractButton::clicked, this, &DoctypeRow::editRequested);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(11, 0, 11, 0);
  layout->setSpacing(10);
  // The label alone stretches, which pushes the line count and the button to the far edge.
  layout->addWidget(label_, 1, Qt::AlignVCenter);
  layout->addSpacing(8);
  layout->addWidget(size_, 0, Qt::AlignVCenter);
  layout->addWidget(edit_, 0, Qt::AlignVCenter);
  // A fixed height makes the one from sizeHint() binding, so spare room in the table does not
  // stretch the rows.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAccessibleRole(this, QAccessible::Row);
  // Reached by Tab as well: Space selects as a click does.
  setFocusPolicy(Qt::StrongFocus);
}

// Rows are reused for other records, so the texts are set on each call. The font and the
// background depend on the selection alone and are touched only when it flips.
void DoctypeRow::showRecord(const ConfigDocument::Record& record, bool selected) {
  label_->setText(record.label());
  size_->setText(texts::kLineCount.arg(record.lineCount()));
  setAccessibleName(record.label());
  if (selected != selected_) {
    selected_ = selected;
    label_->setFont(TavroFonts::monoFont(11.5, selected ? QFont::DemiBold : QFont::Normal));
    update();
  }
}

bool DoctypeRow::event(QEvent* event) {
  // Built before it joined its window: the density may differ there.
  if (event->type() == QEvent::Polish) updateGeometry();
  return QWidget::event(event);
}

QSize DoctypeRow::sizeHint() const {
  // Read when asked, so the row follows the root it ends up in.
  return {QWidget::sizeHint().width(), Theme::of(this).scale(24, 30, 38)};
}

QSize DoctypeRow::minimumSizeHint() const {
  return {QWidget::minimumSizeHint().width(), sizeHint().height()};
}

void DoctypeRow::paintEvent(QPaintEvent*) {
  // An unselected row paints nothing and lets what lies behind it show.
  if (!selected_) return;
  QPainter painter(this);
  TableBox::fillRow(painter, this, Theme::of(this).accentTint);
}

void DoctypeRow::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to the base class, so a right click opens the context menu without moving the
  // selection.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  Q_EMIT clicked();
}

void DoctypeRow::keyPressEvent(QKeyEvent* event) {
  // Only plain Space selects; with a modifier held, the key is left to the base class.
  if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier) {
    return QWidget::keyPressEvent(event);
  }
  Q_EMIT clicked();
}

void DoctypeRow::contextMenuEvent(QContextMenuEvent* event) {
  // popup() returns at once, so the menu cannot live on the stack. It deletes itself on closing,
  // or goes with the row as its child if the row is deleted first.
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addAction(texts::kEditRecord, this, &DoctypeRow::editRequested);
  menu->popup(event->globalPos());
}

// --- VaultDoctypeRecordsSection ----------------------------------------------------

VaultDoctypeRecordsSection::VaultDoctypeRecordsSection(ConfigEditorState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      table_(new TableBox),
      empty_(new WrapText(texts::kNoDoctypes, TavroFonts::sansFont(11.5), &TavroPalette::ink2)),
      add_(new CompactButton(texts::kAddDoctype, texts::kAddDoctypeHelp)),
      remove_(new CompactButton(texts::kRemoveDoctype, texts::kRemoveDoctypeHelp)) {
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(7);
  buttons->addWidget(add_, 0, Qt::AlignVCenter);
  buttons->addWidget(remove_, 0, Qt::AlignVCenter);
  buttons->addStretch(1);
  auto* note = new WrapText(texts::kSpliceNote, TavroFonts::sansFont(10.5), &TavroPalette::ink3);
  note->setLineSpacing(2.5);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(table_);
  column->addWidget(empty_);
  column->addLayout(buttons);
  column->addWidget(note);
  frame_ = new GutterSection(texts::kDoctypesTitle, texts::kDoctypesNote,
                             SettingScope::vaultFile(doctypes::kKey.toString()), content);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

  connect(add_, &QAbstractButton::clicked, this, &VaultDoctypeRecordsSection::addRecord);
  connect(remove_, &QAbstractButton::clicked, this, &VaultDoctypeRecordsSection::removeSelected);
  // The state is held by reference and used by every later action, so it must outlive the section.
  connect(&state_, &ConfigEditorState::draftChanged, this, &VaultDoctypeRecordsSection::sync);
  // sync() returns early when there is no draft, so the button's starting state is set here.
  remove_->setEnabled(false);
  // The signal reports later changes only; a draft that is already there has to be drawn now.
  sync();
}

std::optional<qsizetype> VaultDoctypeRecordsSection::selection() const {
  if (!selected_) return std::nullopt;
  return selected_->index;
}

DoctypeRow* VaultDoctypeRecordsSection::row(qsizetype index) const {
  return index >= 0 && index < rows_.size() ? rows_[index] : nullptr;
}

void VaultDoctypeRecordsSection::sync() {
  // Without a draft the page shows something else; keep what was drawn.
  if (!state_.draft()) return;
  const QList<ConfigDocument::Record> records =
      state_.draft()->records(doctypes::kKey).value_or(QList<ConfigDocument::Record>{});
  // A selection names a record by position: once the records change, it
  // could name another one.
  if (records != drawn_) selected_.reset();
  drawn_ = records;

  // Rows match records by position, not identity. When the first of three records goes, the last
  // row is dropped and select() refills the other two. Each row has one rule, so both lists shrink
  // and grow together.
  while (rows_.size() > drawn_.size()) {
    table_->dropRow(rows_.takeLast());
    table_->dropRow(rules_.takeLast());
  }
  while (rows_.size() < drawn_.size()) {
    // Captured by value below. It stays the row's position for as long as the row lives, because
    // rows are added and taken only at the end.
    const qsizetype index = rows_.size();
    auto* added = new DoctypeRow;
    auto* rule = new Rule;
    connect(added, &DoctypeRow::clicked, this, [this, index] { clickRow(index); });
    connect(added, &DoctypeRow::editRequested, this, [this, index] { editRecord(index); });
    table_->rows()->addWidget(added);
    table_->rows()->addWidget(rule);
    added->show();
    rule->show();
    rows_.append(added);
    rules_.append(rule);
  }
  // Called even when the selection is unchanged, since this is what fills the rows. It indexes
  // rows_ and drawn_ with the same number, so it has to come after the two loops have made them
  // equally long.
  select(selected_);
  table_->setVisible(!drawn_.isEmpty());
  empty_->setVisible(drawn_.isEmpty());
}

void VaultDoctypeRecordsSection::select(std::optional<Selected> selected) {
  selected_ = std::move(selected);
  for (qsizetype i = 0; i < rows_.size(); ++i) {
    rows_[i]->showRecord(drawn_[i], selected_ && selected_->index == i);
  }
  remove_->setEnabled(selected_.has_value());
}

void VaultDoctypeRecordsSection::clickRow(qsizetype index) {
  if (index < 0 || index >= drawn_.size()) return;
  if (selected_ && selected_->index == index) {
    select(std::nullopt);
  } else {
    // The lines are kept beside the index so that a removal can name the record by its content as
    // well as its place.
    select(Selected{index, drawn_[index].lines});
  }
}

void VaultDoctypeRecordsSection::editRecord(qsizetype index) {
  if (index < 0 || index >= drawn_.size()) return;
  state_.setRecordEdit(doctypes::editing(drawn_[index]));
}

void VaultDoctypeRecordsSection::addRecord() { state_.setRecordEdit(doctypes::adding(drawn_)); }

void VaultDoctypeRecordsSection::removeSelected() {
  if (!selected_) return;
  // Copied because select() empties selected_, while the removal still needs the index and the
  // lines.
  const Selected gone = *selected_;
  select(std::nullopt);
  state_.mutate(doctypes::removing(gone.index, gone.lines));
}

}  // namespace tavro::app
