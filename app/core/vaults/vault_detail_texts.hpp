// What people read on one vault's page around its tabs: the header, the
// forget confirmation, the name heading and the save bar beneath the tabs.
#pragma once

#include <QString>

#include "core/vaults/vault_page_texts.hpp"
#include "core/vaults/vaults_texts.hpp"

namespace tavro::app::vault_detail_texts {

// --- Tabs (each also its pill's label) ---------------------------------------------

inline const QString kTabOverview = QStringLiteral("Overview");
// The ampersand is part of the visible words. A Qt control that reads mnemonics from its label
// takes a lone one as a shortcut marker, so such a control would need it doubled.
inline const QString kTabPeople = QStringLiteral("People & tags");
inline const QString kTabDoctypes = QStringLiteral("Doctypes");
inline const QString kTabClassification = QStringLiteral("Classification");
// What a screen reader names the row of tabs.
inline const QString kTabListName = QStringLiteral("Sections of this vault's page");

// --- Header ------------------------------------------------------------------------

inline const QString kBack = QStringLiteral("\u2190");
// kBack is only an arrow, so the meaning has to come from these words.
inline const QString kBackHelp = QStringLiteral("Back to all vaults");
// Stands in for a path: an empty remembered path means tavro picks the vault, so there is no
// folder to print.
inline const QString kEmptyPathLine = QStringLiteral("the vault tavro finds by itself");
inline const QString kHideFile = QStringLiteral("Hide the file");
inline const QString kShowFile = QStringLiteral("Show the file");
inline const QString kFileHelp = QStringLiteral("The vault.yaml this tab writes to");
// Opens with the sentence of kFileHelp and adds why the file covers the form, so a change to that
// sentence belongs in both.
inline const QString kFileHelpNarrow = QStringLiteral(
    "The vault.yaml this tab writes to. This window is too narrow to show it beside the form, so "
    "it opens over it \u2014 widen the window to see both.");
inline const QString kShowInFolder = QStringLiteral("Show in Folder");
inline const QString kForget = QStringLiteral("Forget this vault");
// The same promise as kForgetAfter: only the app's list changes. Keep the two in step.
inline const QString kForgetHelp = QStringLiteral(
    "Removes this vault from the list this app keeps. The folder and its vault.yaml are not "
    "touched.");
inline const QString kInUse = QStringLiteral("In use");
inline const QString kUnavailable = vaults_texts::kUnavailable.toString();
inline const QString kUse = QStringLiteral("Use this vault");
inline const QString kUseHelp = QStringLiteral("Point the whole window at this vault.");
inline const QString kCannotRead = QStringLiteral("tavro cannot read this vault");
inline const QString kStrandedLabel = QStringLiteral("The editor below is showing another file");
// Goes in front of a file's name, with kStrandedAfter behind it. The space ending this half and
// the comma opening the other belong to the joined sentence: "There are unsaved edits to X, made
// before the window...".
inline const QString kStrandedBefore = QStringLiteral("There are unsaved edits to ");
inline const QString kStrandedAfter = QStringLiteral(
    ", made before the window was pointed at this vault. They have not been thrown away. Save or "
    "revert them and come back, and this tab will read this vault's file.");

// --- People & tags while there is no draft ------------------------------------------

inline const QString kNoFileToEdit = QStringLiteral("No vault.yaml to edit");
inline const QString kReadingFile = vault_page_texts::kReading;

// --- Forget ------------------------------------------------------------------------

inline const QString kForgetTitle = QStringLiteral("Forget this vault?");
inline const QString kForgetIt = QStringLiteral("Forget it");
inline const QString kKeepIt = QStringLiteral("Keep it");
// What names the vault goes between this and kForgetAfter; the space at this end and the one that
// opens kForgetAfter keep it apart from the words around it.
inline const QString kForgetBefore = QStringLiteral(
    "Tavro keeps a list of vaults you have pointed it at, the way an app keeps recent documents. "
    "This removes ");
inline const QString kForgetAfter = QStringLiteral(
    " from that list and nothing else: the folder, its vault.yaml and every filed document stay "
    "exactly where they are, and Import a vault\u2026 puts the row back.");
// Needed only for the vault on show: there, the "nothing else" of kForgetAfter would leave out
// that the window's own choice changes too.
inline const QString kForgetCurrent = QStringLiteral(
    "This window is showing this vault, so it falls back to \u201CLet tavro decide\u201D \u2014 "
    "the vault tavro finds by itself \u2014 rather than staying pointed at a path the list no "
    "longer has.");

// --- Name heading ------------------------------------------------------------------

inline const QString kRenameHelp = QStringLiteral(
    "Double-click to rename this vault. The name is display only; tavro never puts it in a path.");
inline const QString kNoNameFolder = QStringLiteral(
    "No name: in vault.yaml, so tavro shows the vault folder\u2019s name. Double-click to name it.");
// The opening quotation mark is here and the closing one in kNoNameAfter, so the folder's name
// goes in bare, without quotes of its own.
inline const QString kNoNameBefore =
    QStringLiteral("No name: in vault.yaml, so tavro calls this vault \u201C");
inline const QString kNoNameAfter =
    QStringLiteral("\u201D after its folder. Double-click to name it.");
// A name the app cannot rewrite.
inline const QString kNameReadOnly = QStringLiteral(
    "This name is written in vault.yaml in a form the app cannot rewrite (over more than one line), so it "
    "is read-only here. Change it in the file itself.");
inline const QString kRenameButton = QStringLiteral("Rename this vault");
inline const QString kNamePlaceholder = QStringLiteral("A name for this vault");
// Removing the key matters: VaultFacts::nameIsAuthored looks for a top-level name block and
// answers false once there is none, the state the kNoName texts describe.
inline const QString kNameFieldHelp = QStringLiteral(
    "Return to rename, Escape to leave it alone. An empty name removes name: from vault.yaml "
    "rather than emptying it.");

// --- Save bar ----------------------------------------------------------------------

inline const QString kNoUnsavedChanges = QStringLiteral("No unsaved changes.");
// waitingLine() in vault_page.cpp returns the same constant, so the bar and the page use one
// wording while the doctor is asked.
inline const QString kAskingDoctor = vault_page_texts::kAskingDoctor;
inline const QString kUnsaved = QStringLiteral("unsaved \u2014 nothing is written until you save");
inline const QString kRevert = QStringLiteral("Revert");
inline const QString kSave = QStringLiteral("Save to vault.yaml");

}  // namespace tavro::app::vault_detail_texts
