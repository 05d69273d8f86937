// What a vault card shows, derived afresh from its facts each time the card
// is drawn: every text and the palette role of every mark. The card only
// paints what this returns.
//
//   const VaultCardLook look =
//       vaultCardLook(VaultCardFacts::of(facts), facts.path() == model.vaultPath(),
//                     facts.nameIsAuthored());
#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "core/cli/doctor_payload.hpp"
#include "core/cli/find_lint_payload.hpp"
#include "core/cli/move_resolve_payload.hpp"
#include "core/vaults/vault_facts.hpp"

namespace tavro::app {

// A palette role, named as the design system names it; the widgets map it
// to their palette.
enum class CardTone { ink, ink2, ink3, rule, accent, accentTint, ochre, ochreTint, green, greenTint, red, sunk };

// The facts a card reads, as one value (tests build it by hand).
struct VaultCardFacts {
  QString path;
  std::optional<VaultProbe> probe;
  std::optional<DoctorPayload> doctor;
  std::optional<qint64> documents;
  std::optional<LintPayload> lint;
  std::optional<DoctypeCatalogPayload> catalog;
  bool probing = false;
  bool settled = false;

  static VaultCardFacts of(const VaultFacts& facts);
};

struct VaultCardPill {
  QString text;
  CardTone foreground = CardTone::ink3;
  CardTone background = CardTone::sunk;

  bool operator==(const VaultCardPill&) const = default;
};

// One stat column as drawn: the value ("—" when no command reported it) in
// `tone`, the key under it.
struct VaultCardStat {
  QString value;
  QString key;
  CardTone tone = CardTone::ink;

  bool operator==(const VaultCardStat&) const = default;
};

struct VaultCardLook {
  // The probe's reason when it is missing; for a vault.yaml with a
  // mistake, the line saying so.
  std::optional<QString> unavailable;

  QString title;
  CardTone titleTone = CardTone::ink;
  CardTone markTint = CardTone::ink2;
  VaultCardPill pill;
  QString pathLine;
  QString tooltip;

  // The doctype total and the number of lint findings; none when no command
  // reported them. `lintTint` is none without a lint payload.
  std::optional<QString> doctypeValue;
  std::optional<QString> lintValue;
  std::optional<CardTone> lintTint;
  // documents, doctypes, lint; none for the empty path.
  QList<VaultCardStat> stats;

  QString stateText;
  CardTone stateTextTone = CardTone::ink2;
  CardTone stateTint = CardTone::ink3;

  QString footerNote;
  // The active card: an accent outline, footer wash and gear.
  CardTone border = CardTone::rule;
  std::optional<CardTone> footerWash;
  CardTone gearTint = CardTone::ink2;
};

// The card of `facts`; `active` when it is the vault this window is pointed
// at, `nameIsAuthored` when the found vault's vault.yaml names it itself.
VaultCardLook vaultCardLook(const VaultCardFacts& facts, bool active, bool nameIsAuthored);

// The Vaults screen's heading for `vaults` vaults: "1 vault on this
// computer", else "n vaults on this computer".
QString countedTitle(qsizetype vaults);
// How many vaults the cards name: a vault tavro found once by its vault.yaml,
// whichever paths reach it, where tavro decides among them; a card not asked
// yet, or whose vault.yaml has a mistake, by its path; a path holding no
// vault, and where tavro decides unless it found one, not at all.
qsizetype vaultsNamed(const QList<VaultCardFacts>& cards);

}  // namespace tavro::app
