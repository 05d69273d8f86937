// VaultPeopleSection: the `people:` list of a vault's vault.yaml as a table
// of name and tag cells, one row per person, with a remove mark each and
// "+ add a person" below the last. It draws the editing state's draft and
// follows it: each new draft updates the rows in place, adding or removing
// rows only at the end, so a cell keeps focus and caret while a person
// types. Every keystroke is one edit of the draft (the whole people block
// rewritten, every other line kept). People the editor cannot read are
// shown as a note and never written.
//
// The vault page builds it while the editing state holds a draft:
//
//   auto* people = new VaultPeopleSection(editor, page);
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <optional>

#include "core/configedit/config_editor_state.hpp"
#include "core/configedit/section_edits.hpp"
#include "ui/editor/table_widgets.hpp"

namespace tavro::app {

class PointerNote;
class Rule;

// One person's row: name cell, tag cell and remove mark, 24, 30 or 38 px
// high by density.
class PersonRow : public QWidget {
  Q_OBJECT

 public:
  PersonRow(qsizetype index, CellFocus* focus, CellBinding name, CellBinding tag,
            std::function<void()> remove, QWidget* parent = nullptr);

  qsizetype index() const { return index_; }
  CellField* nameCell() const { return name_; }
  CellField* tagCell() const { return tag_; }
  RemoveMark* removeMark() const { return remove_; }

  // Shows the person as the draft holds them.
  void showPerson(const ConfigDocument::Person& person);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* event) override;

 private:
  qsizetype index_;
  CellField* name_;
  CellField* tag_;
  RemoveMark* remove_;
};

class VaultPeopleSection : public QWidget {
  Q_OBJECT

 public:
  explicit VaultPeopleSection(ConfigEditorState& state, QWidget* parent = nullptr);

  // The cell that holds keyboard focus; none at the start.
  CellFocus& focused() { return focused_; }
  // The people as last drawn; none when the draft's list cannot be read.
  const std::optional<QList<ConfigDocument::Person>>& drawn() const { return drawn_; }

  qsizetype rowCount() const { return rows_.size(); }
  // The row of the person at `index`; nullptr past the rows shown.
  PersonRow* row(qsizetype index) const;
  // "+ add a person".
  QAbstractButton* addRow() const { return add_; }
  // The text of one field of the person at `index` in the editing state's
  // current draft, and its edit.
  CellBinding binding(qsizetype index, PersonColumn column);

  InlineSection* frame() const { return frame_; }
  TableBox* table() const { return table_; }
  PointerNote* unreadableNote() const { return note_; }

 private:
  void sync();
  void removePerson(qsizetype index);
  void addPerson();

  ConfigEditorState& state_;
  CellFocus focused_;
  std::optional<QList<ConfigDocument::Person>> drawn_;
  QList<PersonRow*> rows_;
  QList<Rule*> rules_;
  InlineSection* frame_;
  TableBox* table_;
  QAbstractButton* add_;
  PointerNote* note_;
};

}  // namespace tavro::app
