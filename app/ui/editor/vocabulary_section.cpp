/*
 * Edits the draft's vocabulary lists, one labelled row per table entry. An edit in a row goes to
 * `state_` as a mutation and does not touch the widgets; when draftChanged arrives, sync() derives
 * the state for each key from the draft and passes it to that row's VocabularyEditor. The editor
 * then shows one of three views: the tags, the left-alone text, or the not-set line with its link
 * for adding the list.
 */
#include "ui/editor/vocabulary_section.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/stacks.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/editor/editor_texts.hpp"

namespace tavro::app {

namespace texts = editor_texts;

namespace {

using stacks::column;

// One width for all labels, so the editors beside them start in one column.
constexpr int kLabelWidth = 84;

}  // namespace

// --- VocabularyEditor ------------------------------------------------------------

VocabularyEditor::VocabularyEditor(const QString& prompt, TagField::OnChange onChange,
                                   std::function<void()> addList, QWidget* parent)
    : QWidget(parent),
      tags_(new TagField({}, prompt, std::move(onChange))),
      leftAlone_(new WrapText(texts::kLeftAlone, TavroFonts::sansFont(11), &TavroPalette::ink3)),
      notSet_(new QWidget),
      notSetText_(new WrapText(texts::kNotSet, TavroFonts::sansFont(11), &TavroPalette::ink3)),
      addList_(new TavroButton(texts::kAddTheList, TavroButton::Kind::link)) {
  addList_->setTint(&TavroPalette::accent);
  addList_->setLinkSize(11);
  connect(addList_, &QAbstractButton::clicked, this, [addList = std::move(addList)] { addList(); });

  auto* line = new QHBoxLayout(notSet_);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(9);
  line->addWidget(notSetText_, 0, Qt::AlignVCenter);
  line->addWidget(addList_, 0, Qt::AlignVCenter);
  line->addStretch(1);

  QVBoxLayout* layout = column(this, 0);
  layout->addWidget(tags_);
  layout->addWidget(leftAlone_);
  layout->addWidget(notSet_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  tags_->hide();
  leftAlone_->hide();
}

void VocabularyEditor::showState(const vocabulary::State& state) {
  using Kind = vocabulary::State::Kind;
  state_ = state;
  // In the other two states the hidden tag field keeps its old chips, and the next list is
  // compared with those.
  if (state.kind == Kind::list) tags_->setItems(state.items);
  tags_->setVisible(state.kind == Kind::list);
  leftAlone_->setVisible(state.kind == Kind::leftAlone);
  notSet_->setVisible(state.kind == Kind::notSet);
}

void VocabularyEditor::setListName(const QString& name) {
  tags_->setListName(name);
  addList_->setAccessibleName(texts::kAddTheNamedList.arg(name));
}

qreal VocabularyEditor::firstBaseline() const {
  using Kind = vocabulary::State::Kind;
  switch (state_.kind) {
    case Kind::list: return tags_->firstBaseline();
    case Kind::leftAlone: return leftAlone_->firstBaseline();
    case Kind::notSet: break;
  }
  // The text is centred on the line beside the button.
  const int text = notSetText_->sizeHint().height();
  // For example, a 14-px text with its baseline at 11 beside a 20-px button starts (20 - 14) / 2 =
  // 3 down, which puts the baseline at 14. If the text is the taller one, the offset is 0.
  const int line = std::max(text, addList_->sizeHint().height());
  return (line - text) / 2 + notSetText_->firstBaseline();
}

// --- VaultVocabularySection ------------------------------------------------------

const QList<VaultVocabularySection::Vocabulary>& VaultVocabularySection::vocabularies() {
  // Built on the first call and kept until the program ends. Rows are created in this order and
  // sync() pairs editor and key by index, so the order has to stay the same while a section
  // exists.
  static const QList<Vocabulary> table{
      {QStringLiteral("companies"), texts::kCompanies, texts::kCompaniesHelp},
      {QStringLiteral("areas"), texts::kAreas, texts::kAreasHelp},
      {QStringLiteral("fiscal_years"), texts::kFiscalYears, texts::kFiscalYearsHelp},
      {QStringLiteral("lifecycle"), texts::kLifecycle, texts::kLifecycleHelp},
  };
  return table;
}

VaultVocabularySection::VaultVocabularySection(ConfigEditorState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
  auto* content = new QWidget;
  QVBoxLayout* blocks = column(content, 10);
  for (const Vocabulary& v : vocabularies()) {
    auto* block = new QWidget;
    // Set on the whole block, so it also shows over children that have no tooltip of their own.
    block->setToolTip(v.help);
    QVBoxLayout* stack = column(block, 10);

    auto* label = new WrapText(v.label, TavroFonts::sansFont(11.5), &TavroPalette::ink2);
    label->setTextAlignment(Qt::AlignRight);
    label->setFixedWidth(kLabelWidth);
    auto* editor = new VocabularyEditor(
        v.help,
        [this, key = v.key](const QStringList& items) {
          state_.mutate(vocabulary::replacing(key, items));
        },
        [this, key = v.key] { state_.mutate(vocabulary::inserting(key)); });
    editor->setListName(v.label);

    auto* line = new QWidget;
    auto* row = new BaselineRow(line);
    row->setSpacing(11);
    row->addWidget(label, BaselineRow::Width::fixed);
    row->addWidget(editor, BaselineRow::Width::fill);
    stack->addWidget(line);
    stack->addWidget(new Rule);
    blocks->addWidget(block);

    // The three lists grow together, so one index means the same row in all of them and in
    // vocabularies().
    rows_.append(block);
    labels_.append(label);
    editors_.append(editor);
  }
  frame_ = new InlineSection(texts::kVocabularyTitle, texts::kVocabularyNote, 10, content);
  column(this, 0)->addWidget(frame_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

  connect(&state_, &ConfigEditorState::draftChanged, this, &VaultVocabularySection::sync);
  // A draft may already be there, and the signal reports later changes, so the first state is
  // fetched by hand.
  sync();
}

void VaultVocabularySection::sync() {
  // Without a draft the page shows something else; keep what was drawn.
  if (!state_.draft()) return;
  // Goes through all rows on any change; a tag field whose items are unchanged returns early and
  // keeps its chips.
  for (qsizetype i = 0; i < editors_.size(); ++i) {
    editors_[i]->showState(vocabulary::stateOf(*state_.draft(), vocabularies()[i].key));
  }
}

}  // namespace tavro::app
