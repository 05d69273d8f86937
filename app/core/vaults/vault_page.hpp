// What one vault's page shows, decided from the facts tavro reported and the
// vault.yaml draft: the overview's tiles and doctor check groups, the
// doctypes tab's catalog cells and summary, and the file pane's lines, marks
// and badge. Plain functions, so the views only place what these decide.
#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "core/cli/doctor_payload.hpp"
#include "core/cli/find_lint_payload.hpp"
#include "core/cli/move_resolve_payload.hpp"
#include "core/configedit/config_editor_state.hpp"
#include "core/configfile/config_document.hpp"
#include "core/lint/lint_screen.hpp"
#include "core/vaults/tree_watch.hpp"
#include "core/vaults/vault_file_mistake.hpp"

namespace tavro::app {

// The palette role a value or mark is drawn in.
enum class PageTint { ink, ink3, green, ochre, red, accent };

namespace vault_overview {

// A tile's value: the number in decimal, or an em dash when tavro did not
// report it.
QString tileValue(std::optional<qint64> value);

// The lint tile's source line: "2 error · 1 info" from the payload's counts
// of the three severities, this computer's unfinished changes among the
// warnings (entries of 0 left out), "nothing reported" when none is counted,
// the command and field when there is no payload.
QString lintSplit(const std::optional<LintPayload>& lint);
// Red with errors, else ochre with warnings, else green; none without a
// payload.
std::optional<PageTint> lintTint(const std::optional<LintPayload>& lint);

// The keys of the four tag vocabularies under `tags:`, in the order shown.
const QStringList& vocabularyKeys();
// The items of the vocabulary lists present in the draft, summed; none
// without a draft or when none of the four lists is there.
std::optional<qint64> vocabularyCount(const std::optional<ConfigDocument>& draft);
// The vocabulary tile's value: none for a vault tavro cannot find, whose
// page may still hold the draft of the vault the window used before.
std::optional<qint64> vocabularyTile(const std::optional<ConfigDocument>& draft, bool vaultMissing);

// The doctypes tile's source line: the mistake in vault.yaml when tavro
// refused the catalog for one (its headline, "vault.yaml has a mistake at
// line 3"), kDoctypesRefused when for another reason (the refusal is the
// line's tooltip), else the command and field.
QString doctypesSource(const std::optional<QString>& refusal, const std::optional<VaultFileMistake>& mistake);

// What the page says of a change a killed tavro left unfinished, from the
// vault's lint: the Lint screen's heading and meaning, then what finishes it;
// none when tavro names none.
std::optional<InterruptedNote> interruptedNote(const std::optional<LintPayload>& lint);

// What the page says while not every folder of the vault is followed on
// disk: why, and what that means for what it shows; none while every one is.
struct FollowingNote {
  QString heading;
  QString text;
  bool operator==(const FollowingNote&) const = default;
};
std::optional<FollowingNote> followingNote(TreeWatch::Gap gap);

// The doctor checks that describe the vault itself (an unfinished change
// among them).
const QStringList& vaultScoped();
// The rows of macOS tools (the search index, iCloud Drive) that a Linux
// computer reports unavailable.
const QStringList& macOnlyTools();
// The checks of one report, split by vaultScoped(), each in report order;
// the rows of macOnlyTools() that are unavailable are left out.
struct CheckSplit {
  QList<DoctorCheck> vault;
  QList<DoctorCheck> computer;
};
CheckSplit splitChecks(const std::optional<DoctorPayload>& doctor);
// A check's dot: red for "fail", ochre for "warn", green for "ok", else ink3.
PageTint checkTint(const QString& status);
// A check row in a person's words, read from the row's name, status and
// codes (never its sentences): what it is about, what doctor found, and the
// tooltip. `plan` is the report's classifier plan, which says who reads the
// vault's documents.
struct CheckWords {
  QString title;
  QString detail;
  QString help;
  bool operator==(const CheckWords&) const = default;
};
CheckWords checkWords(const DoctorCheck& check, const std::optional<DoctorPlan>& plan);
// What an empty check group reads.
QString waitingLine(bool probing);
// The vault_root note stands under the vault's checks only when the report
// has a "vault-root" check.
bool showsVaultRootNote(const std::optional<DoctorPayload>& doctor);

}  // namespace vault_overview

namespace vault_file {

// The draft's lines: its text split at "\n", a final empty piece dropped; no
// draft, no lines.
QStringList lines(const std::optional<ConfigDocument>& draft);
// The indices of the draft's lines that the saved text does not account
// for, ascending. Lines are matched as exact strings, each saved line
// accounting for one draft line, wherever it stands: moved or removed lines
// mark nothing, and of surplus copies the later ones are marked. Empty unless
// both are present and their texts differ.
QList<qsizetype> changed(const std::optional<ConfigDocument>& draft,
                         const std::optional<ConfigDocument>& saved);
// The last two components of the draft's path, "vault.yaml" without a draft.
QString shortPath(const std::optional<ConfigDocument>& draft);
// "1 line changed", "N lines changed"; none when nothing is marked.
std::optional<QString> badge(qsizetype changedCount);
// Whether a listed line is a comment: "#" after leading spaces and tabs.
bool isComment(const QString& line);

}  // namespace vault_file

namespace vault_doctypes {

// The line under the catalog: the total resolved, then the counts from this
// vault and built in, each only when tavro gave it.
QString summary(const DoctypeCatalogPayload& catalog, qint64 total);
// A catalog row's source cell and its tint: "this vault" in accent for the
// vault's own, the source as given otherwise (ink3), empty without one.
struct SourceCell {
  QString text;
  PageTint tint = PageTint::ink3;
};
SourceCell sourceCell(const std::optional<QString>& source);
// The detail under "No catalog to show".
QString emptyDetail(const std::optional<QString>& refusal, bool probing);
// Whether the catalog is shown as a table rather than the empty state.
bool showsTable(const std::optional<DoctypeCatalogPayload>& catalog);
// The record sheet "+ add a doctype" opens: a copy of the draft's last
// doctype record, else one item with an empty name.
ConfigEditorState::RecordEdit newRecord(const ConfigDocument& draft);

}  // namespace vault_doctypes

namespace vault_editing {

// The lines listed at most under what changed on disk.
inline constexpr qsizetype kOutsideLines = 12;
// What changed on disk since `read` was read: the lines the file has now
// that `read` did not ("+ "), then the lines it lost ("− "), in file order,
// at most kOutsideLines of them; empty without a text to compare.
QString outsideChanges(const ConfigEditorState::Conflict& conflict, const std::optional<ConfigDocument>& read);
// The conflict dialog's message: the save's own, what changed on disk (when
// given), then why it happened.
QString conflictMessage(const QString& message, const QString& outside = {});

}  // namespace vault_editing

}  // namespace tavro::app
