// What the main window's frame shows around its screens: the top strip's
// vault element, version and skew warning, the sidebar rows' dots and
// counts, and what the start-up problem view lists. Plain functions of the
// facts they read, so the views only place what these decide; each Facts
// record is read from the app model with `of`.
#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "core/cli/binary_resolver.hpp"
#include "core/cli/version_check.hpp"
#include "core/shell/app_model.hpp"

namespace tavro::app {

// The palette role a frame mark is drawn in.
enum class FrameTint { ink3, green, ochre, red, accent };

struct MainFrame {
  // --- The top strip ------------------------------------------------------------

  struct ChromeFacts {
    QString vaultPath;  // empty: tavro decides
    std::optional<QString> vaultName;
    std::optional<QString> vaultConfigPath;
    std::optional<QString> cliVersion;
    VersionSkew skew;

    static ChromeFacts of(const AppModel& model);
  };

  // The vault element: "Let tavro decide" when no vault is chosen, else the
  // vault's name; none leaves the element out (a name never comes from the
  // path).
  static std::optional<QString> chromeVaultName(const ChromeFacts& facts);
  // The element's tooltip: the vault.yaml when known, else the text shown.
  static QString chromeVaultTooltip(const ChromeFacts& facts);
  // "tavro 0.3.1"; none until tavro has answered.
  static std::optional<QString> chromeVersion(const ChromeFacts& facts);
  // The skew triangle's tooltip (the skew's message, else empty); none when
  // the versions are compatible and no triangle shows.
  static std::optional<QString> chromeSkewWarning(const ChromeFacts& facts);

  // --- The sidebar ----------------------------------------------------------------

  struct SidebarFacts {
    std::optional<qsizetype> proposals;  // in the batch; none without a batch under review
    bool declinedKept = false;           // an approved batch keeps what it did not file
    qsizetype triageRows = 0;            // the Triage screen's rows
    struct LintTally {
      qsizetype findings = 0;  // and changes left unfinished, as Lint lists them
      qint64 errors = 0;
      qint64 warnings = 0;
    };
    std::optional<LintTally> lint;  // none before a lint answer
    qsizetype rememberedVaults = 0;

    static SidebarFacts of(const AppModel& model);
  };

  // A row's status dot.
  static FrameTint dot(MainTab tab, const SidebarFacts& facts);
  // A row's count; none shows no count.
  static std::optional<qint64> count(MainTab tab, const SidebarFacts& facts);

  // --- The start-up problem ------------------------------------------------------

  struct StartupContent {
    struct Row {
      qint64 number = 0;  // from 1, in search order
      QString path;
      QString note;  // how the search reached it; empty in the compact form
      bool operator==(const Row&) const = default;
    };
    // The "$TAVRO_BIN is set but unusable" block's detail.
    std::optional<QString> environmentProblem;
    // Where tavro was sought; empty when the failure text shows instead.
    QList<Row> lookedIn;
    // The failure text, shown in a mono block when there is no list.
    std::optional<QString> problemText;
  };

  static StartupContent startupContent(const QString& problem,
                                       const std::optional<BinaryNotFound>& search, bool compact);
};

}  // namespace tavro::app
