// VaultOverview: the Overview tab of one vault's page. What tavro reported
// about the vault, each number naming its source:
//
//   tiles     four equal columns (12 apart): documents, doctypes, lint
//             findings and tag vocabulary, each a value (mono 19 medium),
//             a label (sans 10.5 `ink2`) and its source (mono 9.5 `ink3`,
//             at most two lines) padded 13 × 12 on `sunk`, radius 8
//   checks    doctor's checks about this vault (with the vault_root note
//             when there is a vault-root check) and, below, those about
//             this computer, each group a micro label, an optional note and
//             a `surf` box of rows (5-px dot, name, detail), or the waiting
//             line when empty
//   command   the doctor command line (mono 10 `ink3`, selectable, cut in
//             the middle), or why no --vault applies
//
// It runs nothing and keeps nothing: it follows the facts and the editing
// state's draft, updating its widgets in place. Sections stand 14, 22 or 30
// apart by density.
//
//   auto* overview = new VaultOverview(facts, editor, page);
#pragma once

#include <QList>
#include <QWidget>

#include "core/configedit/config_editor_state.hpp"
#include "core/vaults/vault_facts.hpp"
#include "ui/design/tint.hpp"

namespace tavro::app {

class CommandLine;
class MicroLabel;
class RuledNote;
class StatusDot;
class TableBox;
class WrapText;

// One number tile.
class FactTile : public QWidget {
  Q_OBJECT

 public:
  explicit FactTile(const QString& label, QWidget* parent = nullptr);

  // The value (an em dash when none, in `ink3`), its colour when given, and
  // the source line (its tooltip too, as it may be cut).
  // `why`, when given, is the source line's tooltip (else the line itself).
  void setFact(std::optional<qint64> value, std::optional<Tint> tint, const QString& source,
               const std::optional<QString>& why = std::nullopt);

  WrapText* valueView() const { return value_; }
  WrapText* labelView() const { return label_; }
  WrapText* sourceView() const { return source_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  WrapText* value_;
  WrapText* label_;
  WrapText* source_;
};

// One doctor check.
class CheckRow : public QWidget {
  Q_OBJECT

 public:
  explicit CheckRow(QWidget* parent = nullptr);

  // `plan` is the report's classifier plan, which says who reads documents.
  void setCheck(const DoctorCheck& check, const std::optional<DoctorPlan>& plan);

  StatusDot* dot() const { return dot_; }
  WrapText* nameView() const { return name_; }
  WrapText* detailView() const { return detail_; }

 private:
  StatusDot* dot_;
  WrapText* name_;
  WrapText* detail_;
};

// A titled group of checks, or its waiting line.
class CheckGroup : public QWidget {
  Q_OBJECT

 public:
  CheckGroup(const QString& title, const std::optional<QString>& note, QWidget* parent = nullptr);

  void setChecks(const QList<DoctorCheck>& checks, const std::optional<DoctorPlan>& plan, bool probing);

  MicroLabel* titleView() const { return title_; }
  WrapText* noteView() const { return note_; }
  TableBox* box() const { return box_; }
  WrapText* waitingView() const { return waiting_; }
  qsizetype rowCount() const { return rows_.size(); }
  CheckRow* row(qsizetype index) const { return rows_.value(index); }

 private:
  MicroLabel* title_;
  WrapText* note_ = nullptr;
  TableBox* box_;
  WrapText* waiting_;
  QList<CheckRow*> rows_;
  QList<QWidget*> rules_;  // above every row but the first
};

class VaultOverview : public QWidget {
  Q_OBJECT

 public:
  VaultOverview(VaultFacts& facts, ConfigEditorState& state, QWidget* parent = nullptr);

  FactTile* tile(qsizetype index) const { return tiles_.value(index); }
  // What a change a killed tavro left unfinished means; hidden without one.
  RuledNote* interruptedNote() const { return interrupted_; }
  // That not every folder of the vault is followed on disk; hidden while
  // every one is.
  RuledNote* followingNote() const { return following_; }
  CheckGroup* vaultChecks() const { return vaultChecks_; }
  CheckGroup* computerChecks() const { return computerChecks_; }
  RuledNote* vaultRootNote() const { return vaultRootNote_; }
  CommandLine* command() const { return command_; }
  WrapText* noVaultNote() const { return noVault_; }

 private:
  void sync();

  VaultFacts& facts_;
  ConfigEditorState& state_;
  QList<FactTile*> tiles_;
  RuledNote* interrupted_;
  RuledNote* following_;
  CheckGroup* vaultChecks_;
  CheckGroup* computerChecks_;
  RuledNote* vaultRootNote_;
  CommandLine* command_;
  WrapText* noVault_;
};

}  // namespace tavro::app
