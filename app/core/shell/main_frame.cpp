/*
 * Turns app model state into what the frame displays, in two steps: each `of` copies the needed
 * values out of the model, then the chrome, dot and count functions decide from that copy alone.
 * They keep no state, so they can be called in any order. Where they return an optional, none
 * tells the view to leave the element out, which differs from zero or empty text. startupContent
 * works instead from the failure text and search result passed in.
 */
#include "core/shell/main_frame.hpp"

#include "core/shell/model_texts.hpp"
#include "core/vaults/vaults_registry.hpp"

namespace tavro::app {

namespace texts = model_texts;

// --- The top strip --------------------------------------------------------------

MainFrame::ChromeFacts MainFrame::ChromeFacts::of(const AppModel& model) {
  return {model.vaultPath(), model.vaultName(), model.vaultConfigPath(), model.cliVersion(),
          model.skew()};
}

std::optional<QString> MainFrame::chromeVaultName(const ChromeFacts& facts) {
  if (facts.vaultPath.isEmpty()) return texts::kLetTavroDecide.toString();
  return facts.vaultName;
}

QString MainFrame::chromeVaultTooltip(const ChromeFacts& facts) {
  if (facts.vaultConfigPath) return *facts.vaultConfigPath;
  return chromeVaultName(facts).value_or(QString());
}

std::optional<QString> MainFrame::chromeVersion(const ChromeFacts& facts) {
  if (!facts.cliVersion) return std::nullopt;
  return texts::kVersionPrefix.toString() + *facts.cliVersion;
}

std::optional<QString> MainFrame::chromeSkewWarning(const ChromeFacts& facts) {
  if (!facts.skew.isWarning()) return std::nullopt;
  return facts.skew.message().value_or(QString());
}

// --- The sidebar ------------------------------------------------------------------

MainFrame::SidebarFacts MainFrame::SidebarFacts::of(const AppModel& model) {
  SidebarFacts facts;
  if (const auto& batch = model.batch()) {
    if (batch->approved) {
      // Proposals stays none here, so Review loses its count and green dot, while this flag keeps
      // Triage's count showing.
      facts.declinedKept = true;
    } else {
      // An empty batch still sets a value: 0 proposals give Review a green dot and a count of 0.
      facts.proposals = batch->payload.proposals.size();
    }
  }
  facts.triageRows = model.triageRows().size();
  if (const std::optional<LintPayload>& lint = model.lintSummary()) {
    facts.lint = LintTally{lint->listed(), lint->errorCount(), lint->warningsListed()};
  }
  facts.rememberedVaults = model.vaults().rememberedPaths().size();
  return facts;
}

FrameTint MainFrame::dot(MainTab tab, const SidebarFacts& facts) {
  switch (tab) {
    case MainTab::review:
      return facts.proposals ? FrameTint::green : FrameTint::ink3;
    case MainTab::triage:
      // With 3 rows and a batch the dot is ochre; with 3 rows and neither fact set it is ink3,
      // just as count then returns none.
      return (facts.proposals || facts.declinedKept) && facts.triageRows > 0 ? FrameTint::ochre
                                                                            : FrameTint::ink3;
    case MainTab::lint:
      if (!facts.lint) return FrameTint::ink3;
      // Errors outrank warnings: 1 error with 5 warnings is red. Both at zero give green, whatever
      // findings holds.
      if (facts.lint->errors > 0) return FrameTint::red;
      return facts.lint->warnings > 0 ? FrameTint::ochre : FrameTint::green;
    case MainTab::vaults:
      return FrameTint::accent;
  }
  return FrameTint::ink3;
}

std::optional<qint64> MainFrame::count(MainTab tab, const SidebarFacts& facts) {
  switch (tab) {
    case MainTab::review:
      return facts.proposals;
    case MainTab::triage:
      if (!facts.proposals && !facts.declinedKept) return std::nullopt;
      return facts.triageRows;
    case MainTab::lint:
      if (!facts.lint) return std::nullopt;
      return facts.lint->findings;
    case MainTab::vaults:
      if (facts.rememberedVaults == 0) return std::nullopt;
      return facts.rememberedVaults;
  }
  return std::nullopt;
}

// --- The start-up problem ----------------------------------------------------------

MainFrame::StartupContent MainFrame::startupContent(const QString& problem,
                                                    const std::optional<BinaryNotFound>& search,
                                                    bool compact) {
  StartupContent content;
  if (search) content.environmentProblem = search->environmentProblem;
  // A search that lists no locations is treated like no search, so the failure text shows;
  // environmentProblem, copied above, accompanies either form.
  if (search && !search->locations.isEmpty()) {
    qint64 number = 0;
    for (const SearchedLocation& location : search->locations) {
      content.lookedIn.append({++number, location.path, compact ? QString() : location.via});
    }
  } else {
    content.problemText = problem;
  }
  return content;
}

}  // namespace tavro::app
