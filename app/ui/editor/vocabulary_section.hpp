// VaultVocabularySection: the four tag vocabularies under `tags:` in a
// vault's vault.yaml, one row each in the order of `vocabularies()`: the
// label (sans 11.5 `ink2`, right-aligned in 84 px) and, 11 beside it on the
// same first baseline, the list's editor, then a hairline. The editor is a
// TagField for a plain list, a note for a key that holds anything else
// (never written), or "Not set; …" with "Add the list" for a missing key.
// It draws the editing state's draft and follows it, updating each row in
// place; every change is one edit of the draft that keeps all other lines,
// other keys under `tags:` included.
//
//   auto* tags = new VaultVocabularySection(editor, page);
#pragma once

#include <QList>
#include <QWidget>

#include "core/configedit/config_editor_state.hpp"
#include "core/configedit/section_edits.hpp"
#include "ui/design/baseline_row.hpp"
#include "ui/editor/table_widgets.hpp"
#include "ui/editor/tag_field.hpp"

namespace tavro::app {

class TavroButton;
class WrapText;

// The editor of one vocabulary: exactly one of its three views is shown.
class VocabularyEditor : public QWidget, public Baselined {
  Q_OBJECT

 public:
  VocabularyEditor(const QString& prompt, TagField::OnChange onChange, std::function<void()> addList,
                   QWidget* parent = nullptr);

  const vocabulary::State& state() const { return state_; }
  void showState(const vocabulary::State& state);
  // Names the controls after the list they edit, for a screen reader.
  void setListName(const QString& name);

  TagField* tagField() const { return tags_; }
  WrapText* leftAloneNote() const { return leftAlone_; }
  QWidget* notSetLine() const { return notSet_; }
  WrapText* notSetText() const { return notSetText_; }
  TavroButton* addListButton() const { return addList_; }

  qreal firstBaseline() const override;

 private:
  vocabulary::State state_;
  TagField* tags_;
  WrapText* leftAlone_;
  QWidget* notSet_;
  WrapText* notSetText_;
  TavroButton* addList_;
};

class VaultVocabularySection : public QWidget {
  Q_OBJECT

 public:
  struct Vocabulary {
    QString key;  // under `tags:`
    QString label;
    QString help;  // the row's tooltip and the tag field's prompt
  };
  // Companies, areas, fiscal years, lifecycle: the rows in order.
  static const QList<Vocabulary>& vocabularies();

  explicit VaultVocabularySection(ConfigEditorState& state, QWidget* parent = nullptr);

  // The editor of the row at `index` of vocabularies().
  VocabularyEditor* items(qsizetype index) const { return editors_.value(index); }
  // The row at `index`: label, editor and hairline.
  QWidget* row(qsizetype index) const { return rows_.value(index); }
  WrapText* label(qsizetype index) const { return labels_.value(index); }
  InlineSection* frame() const { return frame_; }

 private:
  void sync();

  ConfigEditorState& state_;
  QList<QWidget*> rows_;
  QList<WrapText*> labels_;
  QList<VocabularyEditor*> editors_;
  InlineSection* frame_;
};

}  // namespace tavro::app
