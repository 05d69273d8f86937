/*
 * Turns what is known of a vault into the texts and tones its card shows, and counts the distinct
 * vaults among several cards. vaultCardLook first settles whether the vault is found, unavailable
 * or failing, and the title, pill, state line and tints all follow from those answers. Facts may
 * be missing while answers are still coming in, so each part has a fallback for an absent value.
 * The helpers above it keep no state: each derives one part of the look from its arguments.
 */
#include "core/vaults/vault_card.hpp"

#include <QSet>
#include <QStringList>

#include "core/vaults/vault_file_mistake.hpp"
#include "core/vaults/vaults_registry.hpp"
#include "core/vaults/vaults_texts.hpp"

namespace tavro::app {

namespace texts = vaults_texts;

namespace {

// Plain decimal digits, no grouping, whatever the locale.
QString digits(qint64 n) { return QString::number(n); }

// The order of the tests decides. An empty path wins even when its probe found nothing, and once
// the unavailable and unprobed cases are gone, only a found vault is left for the two name pills.
VaultCardPill pillFor(const VaultCardFacts& facts, bool unavailable, bool nameIsAuthored) {
  if (facts.path.isEmpty()) return {texts::kNoPathSet.toString(), CardTone::accent, CardTone::accentTint};
  if (unavailable) return {texts::kPillUnavailable.toString(), CardTone::ochre, CardTone::ochreTint};
  if (!facts.probe) return {texts::kPillUnknown.toString(), CardTone::ink3, CardTone::sunk};
  if (nameIsAuthored) return {texts::kNamedInVaultYaml.toString(), CardTone::green, CardTone::greenTint};
  return {texts::kFolderName.toString(), CardTone::ink3, CardTone::sunk};
}

// The worst finding decides: 2 errors and 5 warnings give red, 5 warnings alone ochre. Without
// either the tint is green, and without a lint result there is none.
std::optional<CardTone> lintTintOf(const std::optional<LintPayload>& lint) {
  if (!lint) return std::nullopt;
  if (lint->errorCount() >= 1) return CardTone::red;
  if (lint->warningsListed() >= 1) return CardTone::ochre;
  return CardTone::green;
}

// A missing value is always shown in ink3, whatever tint was passed; a present one without a tint
// falls back to ink.
VaultCardStat stat(const std::optional<QString>& value, QStringView key, std::optional<CardTone> tint) {
  if (!value) return {texts::kNoValue.toString(), key.toString(), CardTone::ink3};
  return {*value, key.toString(), tint.value_or(CardTone::ink)};
}

// With counts ok 5, warn 1, fail 0 the note joins the fine and one-warning entries and leaves out
// the failed one. Counts that hold none of the three statuses still give a note, that there is
// nothing to report.
QString footerNoteOf(const VaultCardFacts& facts) {
  if (facts.doctor && !facts.doctor->counts.isEmpty()) {
    QStringList entries;
    const auto add = [&](const QString& status, QStringView one, QStringView many) {
      const qint64 count = facts.doctor->counts.value(status);
      if (count >= 1) entries.append((count == 1 ? one : many).toString().arg(digits(count)));
    };
    add(QStringLiteral("ok"), texts::kChecksFine, texts::kChecksFine);
    add(QStringLiteral("warn"), texts::kOneCheckWarns, texts::kChecksWarn);
    add(QStringLiteral("fail"), texts::kChecksFailed, texts::kChecksFailed);
    return texts::kDoctorPrefix.toString() +
           (entries.isEmpty() ? texts::kNothingToReport.toString()
                              : entries.join(texts::kDoctorSeparator.toString()));
  }
  // Reached without a doctor answer or with empty counts; only probing tells waiting from silence.
  return facts.probing ? texts::kAskingDoctor.toString() : texts::kDoctorNotAnswered.toString();
}

}  // namespace

// Values are matched by position, so this order has to follow the order VaultCardFacts takes them
// in.
VaultCardFacts VaultCardFacts::of(const VaultFacts& facts) {
  return {facts.path(),      facts.probe(),   facts.doctor(),  facts.documents(),
          facts.lint(),      facts.catalog(), facts.probing(), facts.settled()};
}

VaultCardLook vaultCardLook(const VaultCardFacts& facts, bool active, bool nameIsAuthored) {
  VaultCardLook look;
  const bool found = facts.probe && facts.probe->isFound();
  if (facts.probe && !found) {
    // A vault.yaml with a mistake says so in a line, not in the parser's words.
    const std::optional<VaultFileMistake>& mistake = facts.probe->mistake;
    look.unavailable = mistake ? mistake->headline() : facts.probe->reason;
  }
  const bool unavailable = look.unavailable.has_value();
  // A vault the doctor fails is not called ready.
  const bool failing = facts.doctor && facts.doctor->counts.value(QStringLiteral("fail")) >= 1;

  look.title = vaultTitle(facts.path, facts.probe, facts.probing);
  look.titleTone = unavailable ? CardTone::ink3 : CardTone::ink;
  look.markTint = unavailable ? CardTone::ink3 : active ? CardTone::accent : CardTone::ink2;
  look.pill = pillFor(facts, unavailable, found && nameIsAuthored);
  look.pathLine = facts.path.isEmpty() ? texts::kEmptyPathLine.toString() : facts.path;
  // Where tavro decides says which vault that is, so that the count above
  // the cards adds up.
  if (facts.path.isEmpty() && found) {
    // An empty display name counts as none, and the vault.yaml path stands in.
    const std::optional<QString>& name = facts.probe->identity.displayName;
    look.pathLine = texts::kEmptyPathFound.arg(name && !name->isEmpty() ? *name : facts.probe->identity.configPath);
  }
  look.tooltip = facts.path.isEmpty() ? texts::kEmptyPathHelp.toString() : facts.path;

  if (facts.catalog) {
    // A catalog without a total leaves doctypeValue unset, which stat() shows as kNoValue.
    if (const std::optional<qint64> total = facts.catalog->count(QStringLiteral("total"))) {
      look.doctypeValue = digits(*total);
    }
  }
  if (facts.lint) look.lintValue = digits(facts.lint->listed());
  look.lintTint = lintTintOf(facts.lint);
  // The card without a path gets no stats at all, though the lint and doctype values above are
  // still filled in.
  if (!facts.path.isEmpty()) {
    const std::optional<QString> documents =
        facts.documents ? std::optional(digits(*facts.documents)) : std::nullopt;
    look.stats = {stat(documents, texts::kDocumentsKey, std::nullopt),
                  stat(look.doctypeValue, texts::kDoctypesKey, std::nullopt),
                  stat(look.lintValue, texts::kLintKey, look.lintTint)};
  }

  // A known failure outranks a probe under way, and settled facts keep their state text while they
  // are asked for again.
  if (unavailable) {
    look.stateText = *look.unavailable;
  } else if (facts.probing && !facts.settled) {
    look.stateText = texts::kAskingTavro.toString();
  } else if (found && failing) {
    look.stateText = active ? texts::kInUseFailing.toString() : texts::kNotReady.toString();
  } else if (found) {
    look.stateText = active ? texts::kInUse.toString() : texts::kReady.toString();
  } else {
    look.stateText = texts::kNotAskedYet.toString();
  }
  look.stateTextTone = unavailable ? CardTone::red : CardTone::ink2;
  // Red outranks active, so a failing vault in use is tinted red while its text stays ink2. An
  // active vault not yet probed already gets accent.
  look.stateTint = unavailable || (found && failing) ? CardTone::red
                   : active                            ? CardTone::accent
                   : found                             ? CardTone::green
                                                       : CardTone::ink3;

  look.footerNote = footerNoteOf(facts);
  look.border = active ? CardTone::accent : CardTone::rule;
  if (active) look.footerWash = CardTone::accentTint;
  look.gearTint = active ? CardTone::accent : CardTone::ink2;
  return look;
}

QString countedTitle(qsizetype vaults) {
  if (vaults == 1) return texts::kOneVault.toString();
  return texts::kSomeVaults.toString().arg(vaults);
}

// Found vaults are keyed by their vault.yaml, so a card without a path and a card naming the same
// vault count as 1.
qsizetype vaultsNamed(const QList<VaultCardFacts>& cards) {
  QSet<QString> named;
  for (const VaultCardFacts& card : cards) {
    if (card.probe && card.probe->isFound()) {
      named.insert(card.probe->identity.configPath);
    } else if (!card.path.isEmpty() && (!card.probe || card.probe->mistake)) {
      // Not asked yet, or a vault whose vault.yaml has a mistake; a path
      // that holds no vault is none.
      named.insert(card.path);
    }
  }
  return named.size();
}

}  // namespace tavro::app
