// The Lint screen's decisions, from what the app model publishes: which
// answer it shows, its state, its subtitle and last-run line, the groups in
// their order, and the Fix button's label.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "core/cli/find_lint_payload.hpp"
#include "core/lint/rule_group.hpp"

namespace tavro::app {

// The answer to show: `detail` when it was made for `currentVault`, else
// none, so another vault's findings are never shown as this one's (nor
// offered for repair).
std::optional<LintPayload> shownLint(const std::optional<LintPayload>& detail, const QString& madeFor,
                                     const QString& currentVault);

enum class LintState { notRun, clean, findings };
LintState lintState(const std::optional<LintPayload>& shown);

// "7 findings across 3 rules · 2 tavro can prove"; none without findings.
std::optional<QString> lintSubtitle(const std::optional<LintPayload>& shown);

// "last run " and the time in the user's short time format; "not run yet"
// before any run.
QString lastRunLine(const std::optional<QDateTime>& ranAt);

// The findings grouped by rule, each group in payload order; the groups by
// rank, then by more findings first, then by rule name.
QList<RuleGroup> lintGroups(const LintPayload& payload);

// The changes a killed tavro left unfinished, as lint's records name them;
// a change named only in words counts as one of a kind not known.
QList<LintInterrupted> unfinishedChanges(const LintPayload& shown);

// What the screen says of changes a killed tavro left unfinished: what
// happened, what it means and what the Fix button will do; none when tavro
// names none.
struct InterruptedNote {
  QString heading;
  QString meaning;  // what happened and what it means
  QString text;     // the meaning, then what the Fix button does
  QString details;  // one line per change, for the tooltip
  // Beside this computer's own: what is said of other computers' changes,
  // which are finished there (the end of `text`); empty otherwise.
  QString elsewhere;
};
std::optional<InterruptedNote> interruptedNote(const std::optional<LintPayload>& shown);

// The clean state's two lines; they no longer call the vault clean while a
// change is unfinished.
QString cleanHeading(const std::optional<LintPayload>& shown);
QString cleanDetail(const std::optional<LintPayload>& shown);

// Whether the Fix button shows (a provable repair, or an unfinished change
// that the repair run finishes first), and its label ("Fix the 3 tavro can
// prove", "Finish the interrupted filing").
bool offersFix(const std::optional<LintPayload>& shown);
QString fixButtonLabel(const LintPayload& shown);
QString fixButtonLabel(qint64 fixable);

}  // namespace tavro::app
