/*
 * Keeps a table of name and tag cells in step with the people in the editing state's draft.
 * Changes flow one way round: a cell, a remove mark or the add strip mutates the state, and its
 * draftChanged signal runs sync(), which reads the people again and hands each row its values.
 * Rows are bound to a position, not to a person, so removing someone from the middle drops the
 * last row and moves the later people up by one. `focused_` is shared by the cells and names the
 * one with the keyboard by that same position.
 */
#include "ui/editor/people_section.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "ui/design/accessible.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"
#include "ui/editor/editor_texts.hpp"

namespace tavro::app {

namespace texts = editor_texts;

namespace {

constexpr int kRowPadX = 12;
constexpr int kRowGap = 10;
constexpr int kTagWidth = 170;
constexpr int kMarkWidth = 22;

// "+ add a person": sans 11 `accent`, padded 12 × 7, across the table; the
// whole strip takes clicks.
class AddPersonButton : public QAbstractButton {
 public:
  AddPersonButton() {
    setText(texts::kAddPerson);
    setToolTip(texts::kAddPersonHelp);
    setAccessibleName(texts::kAddPerson);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

  QSize sizeHint() const override {
    const QSizeF s = oneLine(text(), labelFont()).size();
    // The added 14 is the 7 px of padding above and below; rounding up keeps a fractional label
    // from being cut.
    return {int(std::ceil(s.width())) + 2 * kRowPadX, int(std::ceil(s.height())) + 14};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const TextBlock label = oneLine(text(), labelFont());
    label.draw(painter, {qreal(kRowPadX), (height() - label.size().height()) / 2},
               Theme::of(this).accent);
  }

 private:
  static QFont labelFont() { return TavroFonts::sansFont(11); }
};

}  // namespace

// --- PersonRow -------------------------------------------------------------------

PersonRow::PersonRow(qsizetype index, CellFocus* focus, CellBinding name, CellBinding tag,
                     std::function<void()> remove, QWidget* parent)
    : QWidget(parent),
      index_(index),
      name_(new CellField(texts::kNamePrompt, false, focus, PersonField{index, false}, std::move(name))),
      tag_(new CellField(texts::kTagPrompt, true, focus, PersonField{index, true}, std::move(tag))),
      remove_(new RemoveMark) {
  // Named for what they hold; the help says what it is for.
  name_->setToolTip(texts::kNameHelp);
  name_->setAccessibleName(texts::kPersonName.arg(index + 1));
  name_->setAccessibleDescription(texts::kNameHelp);
  tag_->setToolTip(texts::kTagHelp);
  tag_->setAccessibleName(texts::kPersonTag.arg(index + 1));
  tag_->setAccessibleDescription(texts::kTagHelp);
  // The cell begins kOutset before its column, so it is that much wider and the column itself
  // keeps its full kTagWidth.
  tag_->setFixedWidth(kTagWidth + CellField::kOutset);
  remove_->setFixedWidth(kMarkWidth);
  connect(remove_, &QAbstractButton::clicked, this, [remove = std::move(remove)] { remove(); });

  // Each cell stands kOutset left of its column, so its fill reaches past
  // the text's edge.
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(kRowPadX - CellField::kOutset, 0, kRowPadX, 0);
  layout->setSpacing(0);
  layout->addWidget(name_, 1, Qt::AlignVCenter);
  // Shortened by the outset of the tag cell that follows, so the tag column still begins kRowGap
  // after the name cell ends.
  layout->addSpacing(kRowGap - CellField::kOutset);
  layout->addWidget(tag_, 0, Qt::AlignVCenter);
  layout->addSpacing(kRowGap);
  layout->addWidget(remove_, 0, Qt::AlignVCenter);

  setAccessibleRole(this, QAccessible::Row);
  setAccessibleName(texts::kPersonRow.arg(index + 1));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PersonRow::showPerson(const ConfigDocument::Person& person) {
  // A cell being typed in may keep its own text here; showDraftValue() decides that, which is why
  // a row can be refreshed at every keystroke.
  name_->showDraftValue(person.name);
  tag_->showDraftValue(person.tag);
  const auto shown = people::removalName(person.name);
  // A person without a usable name is called "this person", so the help never ends in a blank.
  remove_->setHelp(texts::kRemovePerson.arg(shown.value_or(texts::kThisPerson)));
}

bool PersonRow::event(QEvent* event) {
  // Built before it joined its window: the density may differ there.
  if (event->type() == QEvent::Polish) updateGeometry();
  return QWidget::event(event);
}

QSize PersonRow::sizeHint() const {
  // Read when asked, so the row follows the root it ends up in.
  return {QWidget::sizeHint().width(), Theme::of(this).scale(24, 30, 38)};
}

// --- VaultPeopleSection ----------------------------------------------------------

VaultPeopleSection::VaultPeopleSection(ConfigEditorState& state, QWidget* parent)
    : QWidget(parent), state_(state), table_(new TableBox), add_(new AddPersonButton) {
  note_ = new PointerNote(texts::kPeopleUnreadable);
  // The strip is the first thing in the layout; sync() inserts rows by position in front of it,
  // which keeps it last.
  table_->rows()->addWidget(add_);
  connect(add_, &QAbstractButton::clicked, this, &VaultPeopleSection::addPerson);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(table_);
  column->addWidget(note_);
  frame_ = new InlineSection(texts::kPeopleTitle, texts::kPeopleNote, 8, content);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

  connect(&state_, &ConfigEditorState::draftChanged, this, &VaultPeopleSection::sync);
  // The signal only tells of later changes, so the draft already there is drawn by hand.
  sync();
}

PersonRow* VaultPeopleSection::row(qsizetype index) const {
  return index >= 0 && index < rows_.size() ? rows_[index] : nullptr;
}

// The draft is read at each call and never captured, so a binding outlives any number of drafts.
// It follows the index: once an earlier person is removed, the same binding reads and writes the
// next one. `stored` gives the form in which the column keeps a typed text, for the cell to
// compare with the draft.
CellBinding VaultPeopleSection::binding(qsizetype index, PersonColumn column) {
  return CellBinding{
      .get = [this, index, column] { return people::value(state_.draft(), index, column); },
      .set = [this, index, column](const QString& typed) {
        state_.mutate(people::setting(index, column, typed));
      },
      .stored = [column](const QString& typed) { return people::stored(column, typed); },
  };
}

void VaultPeopleSection::sync() {
  // Without a draft the page shows something else; keep what was drawn.
  if (!state_.draft()) return;
  drawn_ = state_.draft()->people();
  table_->setVisible(drawn_.has_value());
  note_->setVisible(!drawn_.has_value());
  // The rows stay as they are inside the hidden table and are brought up to date once the list can
  // be read again.
  if (!drawn_) return;

  const qsizetype count = drawn_->size();
  // Each row has its own rule, and both lists shrink and grow together. Removing the second of
  // three people drops the third row; rows one and two then show the first and third person.
  while (rows_.size() > count) {
    table_->dropRow(rows_.takeLast());
    table_->dropRow(rules_.takeLast());
  }
  while (rows_.size() < count) {
    const qsizetype index = rows_.size();
    auto* added = new PersonRow(index, &focused_, binding(index, PersonColumn::name),
                                binding(index, PersonColumn::tag),
                                [this, index] { removePerson(index); });
    auto* rule = new Rule;
    // Row i sits at 2i and its rule at 2i + 1, so a third person goes in at 4 and 5 and the add
    // strip moves on to 6.
    table_->rows()->insertWidget(int(2 * index), added);
    table_->rows()->insertWidget(int(2 * index + 1), rule);
    // Shown now, not when the layout gets round to it: the new name cell
    // may take focus at once.
    added->show();
    rule->show();
    rows_.append(added);
    rules_.append(rule);
  }
  // Every row is refreshed, since a removal can change the person shown in any row after it.
  for (qsizetype i = 0; i < count; ++i) rows_[i]->showPerson((*drawn_)[i]);
}

void VaultPeopleSection::removePerson(qsizetype index) {
  if (!drawn_) return;
  // Cleared before the edit: the value names a position, and after the removal that position
  // belongs to someone else. It also takes focus from the cell, so the cell accepts its new text
  // without weighing it against what was typed.
  focused_.setValue(std::nullopt);
  state_.mutate(people::removing(*drawn_, index));
}

void VaultPeopleSection::addPerson() {
  // Without a readable list there is nothing to add to, and a write would replace entries the
  // editor does not understand.
  if (!drawn_) return;
  // Taken before the edit, because sync() replaces `drawn_`. The old count is the new person's
  // index: with two people it is 2, the third row.
  const qsizetype count = drawn_->size();
  state_.mutate(people::adding(*drawn_));
  // Must follow the edit. The new name cell takes focus by hearing this change, so sync() has to
  // have built and connected it by now.
  focused_.setValue(PersonField{count, false});
}

}  // namespace tavro::app
