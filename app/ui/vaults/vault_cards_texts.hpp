// What people read on the Vaults screen and its cards, beside what the card
// derivation decides (core/vaults/vaults_texts.hpp).
#pragma once

#include <QString>

namespace tavro::app::vault_cards_texts {

// The breadcrumb.
inline const QString kVaults = QStringLiteral("Vaults");
inline const QString kCrumbSeparator = QStringLiteral("/");

// The index header.
inline const QString kCommandNoteLead = QStringLiteral("Each vault is a folder with its own");
inline const QString kCommandNoteFlag = QStringLiteral("vault.yaml");
inline const QString kCommandNoteTail = QStringLiteral(", and you can keep as many as you like.");
inline const QString kRefresh = QStringLiteral("Refresh");
inline const QString kRefreshHelp = QStringLiteral("Ask tavro about every vault again.");
inline const QString kImport = QStringLiteral("Import a vault\u2026");
inline const QString kCreate = QStringLiteral("Create a vault\u2026");

// The add card.
inline const QString kImportNote = QStringLiteral("a folder that already holds a vault.yaml \u2014 nothing is written");
inline const QString kCreateNote = QStringLiteral("runs tavro init \u2014 writes a vault.yaml and eleven folders");

// The note under the grid.
inline const QString kSourcesHeading = QStringLiteral("Where a card's figures come from");
inline const QString kSourcesNote = QStringLiteral(
    "tavro checks each vault for its card: its name and health, how many documents it holds, what lint found "
    "and which doctypes it knows. A figure tavro could not give is left blank rather than guessed.");

// A vault card's gear.
inline const QString kGearHelp = QStringLiteral("Open this vault's settings");

}  // namespace tavro::app::vault_cards_texts
