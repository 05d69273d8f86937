/*
 * Turns the state of the app model and of the vault cards into the texts, tints and flags that the
 * tray panel displays. Data enters through the two `of` functions, which copy what is needed out
 * of the model; the deciding functions then work on those records, a Lint summary or a card, and
 * keep nothing between calls. In the switcher, `entries` orders the cards and marks the one in
 * use, then `entryName` and `entryToolTip` word each row. `cardName` is shared by the closed row
 * and the list, so a card reads the same in both.
 */
#include "core/shell/panel_content.hpp"

#include <QDir>
#include <QFileInfo>

#include "core/shell/app_model.hpp"
#include "core/shell/panel_texts.hpp"
#include "core/vaults/vaults_registry.hpp"
#include "core/vaults/vaults_texts.hpp"

namespace tavro::app {

namespace texts = panel_texts;

// --- The panel ----------------------------------------------------------------------

PanelContent::Facts PanelContent::Facts::of(const AppModel& model) {
  // Filled by position, so the order must follow the fields of Facts. The last three are all
  // optional strings: swapping two would still compile and show one problem as another.
  return {model.binary(),        model.cliVersion(),   model.skew(),
          model.startupProblem(), model.vaultProblem(), model.dashboardError()};
}

PanelContent::Body PanelContent::body(const Facts& facts) {
  if (facts.startupProblem) return Body::startupProblem;
  if (facts.vaultProblem) return Body::noVault;
  return Body::normal;
}

PanelContent::Header PanelContent::header(const Facts& facts) {
  Header header;
  if (facts.cliVersion) header.version = model_texts::kVersionPrefix.toString() + *facts.cliVersion;
  if (facts.binary) {
    header.programLine = facts.binary->path + texts::kDotSeparator.toString() +
                         ResolvedBinary::describedAs(facts.binary->source);
    header.programPath = facts.binary->path;
  }
  // Matches `body`: a start-up problem takes the switcher away, while a vault problem leaves it,
  // so another vault can still be chosen.
  header.switcher = !facts.startupProblem;
  header.skewWarning = facts.skew.message();
  if (!facts.vaultProblem) header.dashboardError = facts.dashboardError;
  return header;
}

// --- The count rows -------------------------------------------------------------------

PanelContent::TagRowLabel PanelContent::tagRowLabel(const QString& dashboardTag) {
  // Only the default tag has a title of its own; with "invoices" the title is "invoices" itself.
  // The sub-label names the raw tag in both cases.
  const QString title =
      dashboardTag == model_texts::kDefaultDashboardTag ? texts::kToAction.toString() : dashboardTag;
  return {title, texts::kTaggedWith.arg(dashboardTag)};
}

QString PanelContent::rowValue(std::optional<qint64> value) {
  return value ? QString::number(*value) : texts::kNoValue.toString();
}

FrameTint PanelContent::lintTint(const std::optional<LintPayload>& summary) {
  if (!summary) return FrameTint::ink3;
  // Infos do not affect the tint: 0 errors, 0 warnings and 5 infos give green.
  if (summary->errorCount() > 0) return FrameTint::red;
  if (summary->warningsListed() >= 1) return FrameTint::ochre;
  return FrameTint::green;
}

std::optional<QString> PanelContent::lintSubtitle(const std::optional<LintPayload>& summary) {
  // None and the empty text differ here: `lintSub` replaces none with its fallback sentence, but
  // shows an empty text as it is.
  if (!summary || summary->listed() == 0) return std::nullopt;
  QStringList parts;
  const auto add = [&parts](qint64 count, QStringView one, QStringView many) {
    if (count >= 1) parts.append((count == 1 ? one : many).toString().arg(count));
  };
  add(summary->errorCount(), texts::kOneError, texts::kErrors);
  add(summary->warningsListed(), texts::kOneWarning, texts::kWarnings);
  add(summary->infoCount(), texts::kInfos, texts::kInfos);
  return parts.join(texts::kDotSeparator.toString());
}

QString PanelContent::lintSub(const std::optional<LintPayload>& summary) {
  return lintSubtitle(summary).value_or(texts::kCheckedAgainstVaultYaml.toString());
}

std::optional<qint64> PanelContent::lintValue(const std::optional<LintPayload>& summary) {
  if (!summary) return std::nullopt;
  return summary->listed();
}

// --- The tray icon --------------------------------------------------------------------

QString PanelContent::trayToolTip(const std::optional<QString>& menuBarLabel) {
  QString tip = texts::kTitle.toString();
  if (menuBarLabel) tip += u'\n' + *menuBarLabel;
  return tip;
}

// --- The vault switcher ---------------------------------------------------------------

PanelContent::SwitcherFacts PanelContent::SwitcherFacts::of(const AppModel& model) {
  return {model.vaultPath(), model.vaultName(), model.vaultConfigPath(), model.vaultProblem()};
}

VaultFacts* PanelContent::currentFacts(const VaultsRegistry& registry, const QString& vaultPath) {
  // The lookup compares the path as written and adds nothing to the registry. The result is null
  // for a vault not remembered, which `currentName` accepts.
  return registry.byPath().value(vaultPath, nullptr);
}

QString PanelContent::currentName(const SwitcherFacts& facts, const VaultFacts* current) {
  // With no chosen path, an empty name falls through to the config path's folder, and a vault
  // problem is not consulted. With a chosen path, a known name comes before the problem.
  if (facts.vaultPath.isEmpty()) {
    if (facts.vaultName && !facts.vaultName->isEmpty()) return texts::kTavroDecidesOn.arg(*facts.vaultName);
    if (facts.vaultConfigPath) return texts::kTavroDecidesOn.arg(folderName(*facts.vaultConfigPath));
    return texts::kLetTavroDecide.toString();
  }
  if (facts.vaultName) return *facts.vaultName;
  if (facts.vaultProblem) return vaults_texts::kUnavailable.toString();
  if (!current) return folderName(facts.vaultPath);
  return cardName(*current);
}

QString PanelContent::closedRowToolTip(const SwitcherFacts& facts) {
  if (facts.vaultProblem) return *facts.vaultProblem;
  return facts.vaultConfigPath.value_or(QString());
}

QString PanelContent::currentPath(const QString& vaultPath) {
  return vaultPath.isEmpty() ? texts::kTavroDecidesPath.toString() : vaultPath;
}

QList<PanelContent::SwitcherEntry> PanelContent::entries(const QList<VaultFacts*>& cards,
                                                         const SwitcherFacts& facts) {
  QList<SwitcherEntry> out;
  VaultFacts* decides = nullptr;
  for (VaultFacts* card : cards) {
    if (card->path().isEmpty()) {
      // The card of the empty path is held back so that it ends up last wherever it stood; further
      // ones are dropped. Cards "", "/a", "/b" with "/a" in use give "/a", "/b", "".
      if (!decides) decides = card;
      continue;
    }
    const bool inUse = card->path() == facts.vaultPath;
    // The model's name belongs to the current vault alone, so other entries get none and are named
    // from their own cards. The entry borrows the card's pointer.
    out.append({card, inUse ? facts.vaultName : std::nullopt, inUse});
  }
  // No known name is passed even when this entry is in use, as it would replace the "Let tavro
  // decide" wording that `cardName` builds.
  if (decides) out.append({decides, std::nullopt, facts.vaultPath.isEmpty()});
  return out;
}

QString PanelContent::entryName(const SwitcherEntry& entry) {
  return entry.knownName ? *entry.knownName : cardName(*entry.facts);
}

QString PanelContent::cardName(const VaultFacts& facts) {
  const std::optional<VaultProbe>& probe = facts.probe();
  const bool named = probe && probe->identity.displayName && !probe->identity.displayName->isEmpty();
  // Where tavro decides says what choosing it gives.
  if (facts.path().isEmpty() && probe) {
    if (named) return texts::kTavroDecidesOn.arg(*probe->identity.displayName);
    if (probe->isFound()) return texts::kTavroDecidesOn.arg(folderName(probe->identity.configPath));
    return texts::kTavroDecidesOnNothing.toString();
  }
  // An empty path has no folder to show, so it takes the registry's title even before a probe. A
  // vault that was found but has no display name goes on to its folder name.
  if (facts.path().isEmpty() || named || isUnavailable(facts)) return vaultTitle(facts);
  return folderName(facts.path());
}

QString PanelContent::folderName(const QString& path) {
  // Cleaning drops a trailing slash, which would otherwise leave an empty file name: "/docs/home/"
  // and "/docs/home/vault.yaml" both give "home". The root has no last component, so "/" is
  // returned whole.
  QString folder = QDir::cleanPath(path);
  if (QFileInfo(folder).fileName() == u"vault.yaml") folder = QFileInfo(folder).path();
  const QString name = QFileInfo(folder).fileName();
  return name.isEmpty() ? folder : name;
}

bool PanelContent::isUnavailable(const VaultFacts& facts) {
  // A card without a probe is not unavailable: nothing is known of it yet.
  return facts.probe() && !facts.probe()->isFound();
}

QString PanelContent::entryToolTip(const VaultFacts& facts) {
  // An unavailable vault without a reason falls through to its path, or to the general text when
  // the path is empty.
  if (isUnavailable(facts) && !facts.probe()->reason.isEmpty()) return facts.probe()->reason;
  if (!facts.path().isEmpty()) return facts.path();
  if (facts.probe() && facts.probe()->isFound()) {
    return texts::kTavroDecidesToolTip.toString() + u' ' + texts::kTavroDecidesNow.arg(facts.probe()->identity.configPath);
  }
  return texts::kTavroDecidesToolTip.toString();
}

std::optional<QString> PanelContent::documentCount(std::optional<qint64> documents) {
  if (!documents) return std::nullopt;
  QString out = QString::number(*documents);
  // Zero takes the plural, "0 documents"; an unknown count has already returned none.
  out += *documents == 1 ? texts::kDocumentSuffix : texts::kDocumentsSuffix;
  return out;
}

}  // namespace tavro::app
