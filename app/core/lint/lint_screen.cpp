#include "core/lint/lint_screen.hpp"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <algorithm>

#include "core/lint/lint_texts.hpp"

namespace tavro::app {

namespace texts = lint_texts;

std::optional<LintPayload> shownLint(const std::optional<LintPayload>& detail, const QString& madeFor,
                                     const QString& currentVault) {
  if (!detail || madeFor != currentVault) return std::nullopt;
  return detail;
}

LintState lintState(const std::optional<LintPayload>& shown) {
  if (!shown) return LintState::notRun;
  return shown->findings.isEmpty() ? LintState::clean : LintState::findings;
}

std::optional<QString> lintSubtitle(const std::optional<LintPayload>& shown) {
  if (!shown || shown->findings.isEmpty()) return std::nullopt;
  const qsizetype findings = shown->findings.size();
  QSet<QString> rules;
  for (const LintFinding& f : shown->findings) rules.insert(f.rule);
  const qsizetype ruleCount = rules.size();
  QString out = QString::number(findings);
  out += texts::kFinding;
  if (findings != 1) out += texts::kPlural;
  out += u' ';
  out += texts::kAcross;
  out += QString::number(ruleCount);
  out += texts::kRule;
  if (ruleCount != 1) out += texts::kPlural;
  out += texts::kSeparator;
  out += QString::number(shown->fixable);
  out += texts::kCanProve;
  return out;
}

QString lastRunLine(const std::optional<QDateTime>& ranAt) {
  if (!ranAt) return texts::kLintCommand.toString();
  QString out = texts::kLastRun.toString();
  out += QLocale().toString(ranAt->toLocalTime().time(), QLocale::ShortFormat);
  out += texts::kSeparator;
  out += texts::kLintCommand;
  return out;
}

QList<RuleGroup> lintGroups(const LintPayload& payload) {
  QList<RuleGroup> groups;
  QHash<QString, qsizetype> at;
  for (const LintFinding& f : payload.findings) {
    auto found = at.constFind(f.rule);
    if (found == at.cend()) {
      found = at.insert(f.rule, groups.size());
      groups.append(RuleGroup{f.rule, {}});
    }
    groups[*found].findings.append(f);
  }
  std::ranges::stable_sort(groups, [](const RuleGroup& a, const RuleGroup& b) {
    if (a.rank() != b.rank()) return a.rank() < b.rank();
    if (a.findings.size() != b.findings.size()) return a.findings.size() > b.findings.size();
    return a.rule < b.rule;
  });
  return groups;
}

bool offersFix(const std::optional<LintPayload>& shown) { return shown && shown->fixable >= 1; }

QString fixButtonLabel(qint64 fixable) { return texts::kFixButton.arg(QString::number(fixable)); }

}  // namespace tavro::app
