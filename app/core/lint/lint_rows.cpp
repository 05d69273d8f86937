/*
 * Flattens lint findings grouped by rule into one list: a header row per group, followed by its
 * findings while that rule is in expanded_. setPayload and collapseAll rebuild the rows inside a
 * model reset, while toggle inserts or removes one group's rows. Rows hold indices into groups_,
 * so a change to groups_ needs a rebuild before the reset ends. Open rules are kept by name and so
 * outlast a new payload.
 */
#include "core/lint/lint_rows.hpp"

#include <QStringList>

namespace tavro::app {

LintRows::LintRows(QObject* parent) : QAbstractListModel(parent) {}

void LintRows::setPayload(const std::optional<LintPayload>& shown) {
  beginResetModel();
  groups_ = shown ? lintGroups(*shown) : QList<RuleGroup>{};
  rebuild();
  endResetModel();
}

// With groups of 2 and 3 findings and only the second open, the rows are {0,-1}, {1,-1}, {1,0},
// {1,1}, {1,2}.
void LintRows::rebuild() {
  rows_.clear();
  for (qsizetype g = 0; g < groups_.size(); ++g) {
    rows_.append(Row{g, -1});
    if (!expanded_.contains(groups_[g].rule)) continue;
    for (qsizetype f = 0; f < groups_[g].findings.size(); ++f) rows_.append(Row{g, f});
  }
}

void LintRows::toggle(const QString& rule) {
  const int header = headerRow(rule);
  if (header < 0) {
    // Not on show: only the record of open groups changes.
    if (!expanded_.remove(rule)) expanded_.insert(rule);
    return;
  }
  const qsizetype g = rows_[header].group;
  const auto count = int(groups_[g].findings.size());
  // The header paints differently open and closed.
  const auto headerChanged = [&] { Q_EMIT dataChanged(index(header), index(header)); };
  if (expanded_.remove(rule)) {
    // An empty group has no rows to announce; the range would end before it starts.
    if (count > 0) {
      beginRemoveRows({}, header + 1, header + count);
      rows_.remove(header + 1, count);
      endRemoveRows();
    }
    headerChanged();
    return;
  }
  expanded_.insert(rule);
  if (count > 0) {
    beginInsertRows({}, header + 1, header + count);
    // With the header at row 1 and 3 findings, rows 0 and 1 stay, the findings take 2 to 4 and the
    // rest moves down by 3.
    QList<Row> opened = rows_.first(header + 1);
    opened.reserve(rows_.size() + count);
    for (qsizetype f = 0; f < count; ++f) opened.append(Row{g, f});
    opened.append(rows_.sliced(header + 1));
    rows_ = std::move(opened);
    endInsertRows();
  }
  headerChanged();
}

void LintRows::collapseAll() {
  if (expanded_.isEmpty()) return;
  beginResetModel();
  expanded_.clear();
  rebuild();
  endResetModel();
}

// The index must be that of an existing row; the last row ends its group.
bool LintRows::endsGroup(int index) const {
  return index + 1 >= rows_.size() || rows_[index + 1].group != rows_[index].group;
}

int LintRows::headerRow(const QString& rule) const {
  for (int i = 0; i < rows_.size(); ++i) {
    if (rows_[i].isHeader() && groups_[rows_[i].group].rule == rule) return i;
  }
  return -1;
}

int LintRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant LintRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  const Row r = rows_[index.row()];
  const RuleGroup& g = groups_[r.group];
  if (r.isHeader()) {
    const QString first = g.findings.isEmpty() ? QString() : findingText(g.findings.first());
    return QStringList{g.rule, g.severity().toUpper(), first, QString::number(g.findings.size()), fixBadge(g).text}
        .join(u", ");
  }
  const LintFinding& f = finding(r);
  return QStringList{f.path, findingText(f), proofLabel(f), repairText(f)}.join(u", ");
}

}  // namespace tavro::app
