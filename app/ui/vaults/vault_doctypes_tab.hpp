// VaultDoctypesTab: the Doctypes tab of one vault's page. Above, the catalog
// tavro doctypes resolved for the vault, with "+ add a doctype" beside its
// heading and an introduction; below, while the editing state has a draft,
// the vault's own records (VaultDoctypeRecordsSection).
//
//   catalog   a `surf` table (radius 8, 1-px `rule` border) of a header row
//             (micro labels 8; 24, 26 or 30 high by density), a strong rule
//             and one row per doctype (24, 30 or 38 high): name (mono 11.5
//             `ink`), category (sans 11 `ink2`, 130 wide), filed (mono 10.5
//             `ink2`, 70), source (sans 10 `ink3`, "this vault" in
//             `accent`; 64); then the summary when tavro gave a total
//   empty     "No catalog to show" with the refusal or where the asking
//             stands, and a note on why the app lists no doctypes itself
//
// "+ add a doctype" (disabled without a draft) sets the editing state's
// recordEdit to a copy of the last record, or an empty one; the editing
// frame opens the sheet for it. It runs nothing else and follows the facts
// and the draft, updating rows in place. Sections stand 14, 22 or 30 apart.
//
//   auto* doctypes = new VaultDoctypesTab(facts, editor, page);
#pragma once

#include <QList>
#include <QWidget>

#include "core/configedit/config_editor_state.hpp"
#include "core/vaults/vault_facts.hpp"

namespace tavro::app {

class MicroLabel;
class ProblemBlock;
class TableBox;
class TavroButton;
class VaultDoctypeRecordsSection;
class WrapText;

// The catalog's header (micro labels) or one doctype's row.
class CatalogRow : public QWidget {
  Q_OBJECT

 public:
  enum class Kind { header, doctype };

  explicit CatalogRow(Kind kind, QWidget* parent = nullptr);

  void setSpec(const DoctypeSpec& spec);

  Kind kind() const { return kind_; }
  // Doctype, category, filed and source, left to right.
  WrapText* cell(int column) const { return cells_.value(column); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return false; }

 protected:
  bool event(QEvent* event) override;

 private:
  Kind kind_;
  QList<WrapText*> cells_;
};

class VaultDoctypesTab : public QWidget {
  Q_OBJECT

 public:
  VaultDoctypesTab(VaultFacts& facts, ConfigEditorState& state, QWidget* parent = nullptr);

  TavroButton* addButton() const { return add_; }
  WrapText* introView() const { return intro_; }
  TableBox* table() const { return table_; }
  CatalogRow* header() const { return header_; }
  qsizetype rowCount() const { return rows_.size(); }
  CatalogRow* row(qsizetype index) const { return rows_.value(index); }
  WrapText* summaryView() const { return summary_; }
  ProblemBlock* emptyBlock() const { return empty_; }
  WrapText* emptyNote() const { return emptyNote_; }
  VaultDoctypeRecordsSection* records() const { return records_; }

  // "+ add a doctype".
  void addDoctype();

 private:
  void sync();

  VaultFacts& facts_;
  ConfigEditorState& state_;
  TavroButton* add_;
  WrapText* intro_;
  TableBox* table_;
  CatalogRow* header_;
  QList<CatalogRow*> rows_;
  QList<QWidget*> rules_;  // above every row but the first
  WrapText* summary_;
  ProblemBlock* empty_;
  WrapText* emptyNote_;
  VaultDoctypeRecordsSection* records_;
};

}  // namespace tavro::app
