// What the tray panel shows, decided from the app model's facts: which body
// it holds, its header rows, the count rows' values, the Lint row's colour
// and sub-label, the vault switcher's names, path and tooltips, and the tray
// icon's tooltip. Plain functions, so the views only place what these
// decide; each Facts record is read from the app model with `of`.
#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "core/cli/binary_resolver.hpp"
#include "core/cli/find_lint_payload.hpp"
#include "core/cli/version_check.hpp"
#include "core/shell/main_frame.hpp"

namespace tavro::app {

class AppModel;
class VaultFacts;
class VaultsRegistry;

struct PanelContent {
  // --- The panel ------------------------------------------------------------------

  // The middle of the panel, first match: the start-up problem (compact),
  // then the vault problem, else the counts, drop zone and footer.
  enum class Body { startupProblem, noVault, normal };

  struct Facts {
    std::optional<ResolvedBinary> binary;
    std::optional<QString> cliVersion;
    VersionSkew skew;
    std::optional<QString> startupProblem;
    std::optional<QString> vaultProblem;
    std::optional<QString> dashboardError;

    static Facts of(const AppModel& model);
  };

  // The header rows; a row that is none is left out.
  struct Header {
    std::optional<QString> version;      // "tavro 0.2.0"
    std::optional<QString> programLine;  // "/usr/bin/tavro · PATH", cut in the middle
    std::optional<QString> programPath;  // the line's tooltip
    bool switcher = false;
    std::optional<QString> skewWarning;
    std::optional<QString> dashboardError;
    bool operator==(const Header&) const = default;
  };

  static Body body(const Facts& facts);
  static Header header(const Facts& facts);

  // --- The count rows -----------------------------------------------------------

  // The first count row's title and sub-label, for the tag the dashboard
  // counts: each names what it counts.
  struct TagRowLabel {
    QString title;
    QString sub;
    bool operator==(const TagRowLabel&) const = default;
  };
  static TagRowLabel tagRowLabel(const QString& dashboardTag);
  // A count row's value: the count in decimal without separators, "—" for none.
  static QString rowValue(std::optional<qint64> value);
  // The Lint row: ink3 without a summary, red with errors, ochre with
  // warnings, else green.
  static FrameTint lintTint(const std::optional<LintPayload>& summary);
  // "2e · 1w · 5i" of the counts that are 1 or more, this computer's
  // unfinished changes among the warnings; none without a summary or
  // anything listed; the empty text when findings came without counts.
  static std::optional<QString> lintSubtitle(const std::optional<LintPayload>& summary);
  // The sub-label the Lint row shows.
  static QString lintSub(const std::optional<LintPayload>& summary);
  // The number listed (LintPayload::listed); none without a summary.
  static std::optional<qint64> lintValue(const std::optional<LintPayload>& summary);

  // --- The tray icon ------------------------------------------------------------

  // "Tavro", and the menu-bar label on a second line when there is one.
  static QString trayToolTip(const std::optional<QString>& menuBarLabel);

  // --- The vault switcher -------------------------------------------------------

  struct SwitcherFacts {
    QString vaultPath;  // empty: tavro decides
    std::optional<QString> vaultName;
    std::optional<QString> vaultConfigPath;
    std::optional<QString> vaultProblem;

    static SwitcherFacts of(const AppModel& model);
  };

  // One entry of the open list.
  struct SwitcherEntry {
    VaultFacts* facts = nullptr;
    std::optional<QString> knownName;  // the model's name, for the vault in use
    bool inUse = false;
    bool operator==(const SwitcherEntry&) const = default;
  };

  // The registry's card for exactly vaultPath, or none.
  static VaultFacts* currentFacts(const VaultsRegistry& registry, const QString& vaultPath);
  // The closed row's name: "Let tavro decide · NAME" naming the vault tavro
  // decided on ("Let tavro decide" until known), the model's name (even
  // empty), "Unavailable", else the entry's name of the current card, or
  // the folder of a vault not remembered.
  static QString currentName(const SwitcherFacts& facts, const VaultFacts* current);
  // The closed row's tooltip: the vault problem, else the vault.yaml, else
  // none (the empty text).
  static QString closedRowToolTip(const SwitcherFacts& facts);
  // The path under the closed row, never cut.
  static QString currentPath(const QString& vaultPath);
  // The remembered vaults in card order, then the first card of the empty
  // path (when there is one).
  static QList<SwitcherEntry> entries(const QList<VaultFacts*>& cards, const SwitcherFacts& facts);
  // An entry's name: its known name, else its card's name.
  static QString entryName(const SwitcherEntry& entry);
  // The registry's title of a vault tavro has read; a vault not read yet
  // (or still being read) is named by its folder, never by a state that
  // reads like a name. Where tavro decides, what choosing it gives: "Let
  // tavro decide · NAME", or that it finds no vault.
  static QString cardName(const VaultFacts& facts);
  // The folder a vault lives in, for a path to the folder or to its
  // vault.yaml.
  static QString folderName(const QString& path);
  // An entry is drawn faint when tavro found no vault at its path.
  static bool isUnavailable(const VaultFacts& facts);
  // An entry's tooltip: why the vault is unavailable, else its path, else
  // what tavro does on its own and the vault.yaml that gives now.
  static QString entryToolTip(const VaultFacts& facts);
  // "18 documents", "1 document"; none when the count is not known.
  static std::optional<QString> documentCount(std::optional<qint64> documents);
};

}  // namespace tavro::app
