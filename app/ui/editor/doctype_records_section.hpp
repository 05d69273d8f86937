// VaultDoctypeRecordsSection: the vault's own doctypes, the entries of
// `doctypes:` in vault.yaml, in a gutter section with the `doctypes` badge:
// a table of one row per record (its label, its number of lines and
// "Edit…"), "+" and "−" below it, and a note on splicing. A record is never
// edited field by field: "Edit…" and "+" set the editing state's recordEdit,
// and whoever presents the doctype sheet for it commits the text back.
// "−" removes the selected record, without asking, and only while the
// record at that position is still the one that was selected.
//
// It draws the editing state's draft and follows it, updating rows in place.
// At most one row is selected; a click on it clears the selection, a click on
// another row moves it there, and any change of the draft's records clears it.
//
//   auto* doctypes = new VaultDoctypeRecordsSection(editor, page);
#pragma once

#include <QList>
#include <QWidget>
#include <optional>

#include "core/configedit/config_editor_state.hpp"
#include "ui/editor/table_widgets.hpp"

namespace tavro::app {

class TavroButton;
class WrapText;

// One record: label (mono 11.5, semibold when selected), its line count
// (mono 10 `ink3`) and "Edit…", padded 11, 24, 30 or 38 px high by density,
// on `accentTint` when selected. The whole row takes clicks (and Space when
// focused); its context menu offers "Edit…".
class DoctypeRow : public QWidget {
  Q_OBJECT

 public:
  explicit DoctypeRow(QWidget* parent = nullptr);

  void showRecord(const ConfigDocument::Record& record, bool selected);
  bool isSelected() const { return selected_; }

  WrapText* labelView() const { return label_; }
  WrapText* sizeView() const { return size_; }
  TavroButton* editButton() const { return edit_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The row's height is fixed, whatever its texts would wrap to.
  bool hasHeightForWidth() const override { return false; }

 Q_SIGNALS:
  void clicked();
  void editRequested();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  WrapText* label_;
  WrapText* size_;
  TavroButton* edit_;
  bool selected_ = false;
};

class VaultDoctypeRecordsSection : public QWidget {
  Q_OBJECT

 public:
  explicit VaultDoctypeRecordsSection(ConfigEditorState& state, QWidget* parent = nullptr);

  // The records as last drawn; an unreadable or missing list is empty.
  const QList<ConfigDocument::Record>& drawn() const { return drawn_; }
  // The selected record's index.
  std::optional<qsizetype> selection() const;

  qsizetype rowCount() const { return rows_.size(); }
  // The row of the record at `index`; nullptr past the rows shown.
  DoctypeRow* row(qsizetype index) const;

  // A click on the row of `index`.
  void clickRow(qsizetype index);
  // "Edit…" of the record at `index`: the sheet for it.
  void editRecord(qsizetype index);
  // "+": the sheet for a new record.
  void addRecord();
  // "−".
  void removeSelected();

  GutterSection* frame() const { return frame_; }
  TableBox* table() const { return table_; }
  WrapText* emptyNote() const { return empty_; }
  CompactButton* addButton() const { return add_; }
  CompactButton* removeButton() const { return remove_; }

 private:
  struct Selected {
    qsizetype index = 0;
    QStringList lines;  // the record's, when it was selected
  };

  void sync();
  void select(std::optional<Selected> selected);

  ConfigEditorState& state_;
  QList<ConfigDocument::Record> drawn_;
  std::optional<Selected> selected_;
  QList<DoctypeRow*> rows_;
  QList<QWidget*> rules_;
  GutterSection* frame_;
  TableBox* table_;
  WrapText* empty_;
  CompactButton* add_;
  CompactButton* remove_;
};

}  // namespace tavro::app
