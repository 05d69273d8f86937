// The rows of the Lint screen's findings list: each group's header and, under
// an open group, one row per finding. Which groups are open is this model's
// own state: none when it is made, and a new answer keeps the open rules.
// Opening or closing a group inserts or removes its finding rows only; a new
// answer resets the model.
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <optional>

#include "core/lint/lint_screen.hpp"

namespace tavro::app {

class LintRows : public QAbstractListModel {
  Q_OBJECT

 public:
  struct Row {
    qsizetype group = 0;
    qsizetype finding = -1;  // -1: the group's header
    bool isHeader() const { return finding < 0; }
    bool operator==(const Row&) const = default;
  };

  explicit LintRows(QObject* parent = nullptr);

  // The groups of `shown` (none: no rows), each open when its rule is.
  void setPayload(const std::optional<LintPayload>& shown);
  const QList<RuleGroup>& groups() const { return groups_; }

  bool isExpanded(const QString& rule) const { return expanded_.contains(rule); }
  const QSet<QString>& expanded() const { return expanded_; }
  // Opens the group of `rule` when closed, closes it when open.
  void toggle(const QString& rule);
  // Every group closed.
  void collapseAll();

  Row row(int index) const { return rows_.at(index); }
  const RuleGroup& group(const Row& row) const { return groups_.at(row.group); }
  // The finding of a finding row.
  const LintFinding& finding(const Row& row) const { return groups_.at(row.group).findings.at(row.finding); }
  // Whether the row ends its group (a closed group's header, an open one's
  // last finding).
  bool endsGroup(int index) const;
  // The row of the group's header, or -1.
  int headerRow(const QString& rule) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  // DisplayRole: the row's texts, for screen readers.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  void rebuild();

  QList<RuleGroup> groups_;
  QSet<QString> expanded_;
  QList<Row> rows_;
};

}  // namespace tavro::app
