// What people read in the create-vault sheet and the import chooser.
#pragma once

#include <QString>

namespace tavro::app::create_vault_texts {

// --- The form -----------------------------------------------------------------------

inline const QString kTitle = QStringLiteral("Create a vault");
// Adjacent literals are joined with nothing between them, so a piece that runs on needs its own
// trailing space. The count of eleven has to agree with the folders named in kWrites.
inline const QString kDetail = QStringLiteral(
    "tavro init makes a vault.yaml and eleven category folders in a folder you choose. Nothing "
    "runs until you confirm it here.");
inline const QString kChooseFolder = QStringLiteral("Choose a folder\u2026");
// Worded for a folder that has been picked already; kChooseFolder is the counterpart before that.
inline const QString kChooseOtherFolder = QStringLiteral("Choose a different folder\u2026");
inline const QString kFolderHint =
    QStringLiteral("Pick the folder the vault will live in. Nothing runs until you confirm.");
inline const QString kName = QStringLiteral("Name");
// Tells the user two things about tavro: the name does not go into a path, and a vault without one
// goes by its folder's name. A change to either behaviour has to be carried into this text.
inline const QString kNameNote = QStringLiteral(
    "Display only \u2014 tavro never puts it in a path. It defaults to the folder's name, which is "
    "also what tavro falls back to when a vault sets none.");
inline const QString kDemoLabel = QStringLiteral("Fill it with demo documents");
// Pairs with kDemoOn, one caption for each state of the switch. This one also says what leaving it
// off gives: an empty vault.
inline const QString kDemoOff = QStringLiteral("For trying the app. Off, the vault is created empty.");
inline const QString kDemoOn = QStringLiteral("For trying the app on invented documents.");
inline const QString kDemoWarning = QStringLiteral(
    "tavro will write synthetic documents into this folder and file them. It is how to try the "
    "app on nothing real \u2014 and it is not what you want on a folder of your own. The documents "
    "are invented, not yours, and removing them afterwards is your job.");
inline const QString kWillRun = QStringLiteral("will run");
inline const QString kWritesLabel = QStringLiteral("What this writes to your disk");
// Eleven names are listed, from Company to Vehicles. If the set of folders changes, this list, its
// count and the count in kDetail have to change together.
inline const QString kWrites = QStringLiteral(
    "A vault.yaml, and eleven category folders \u2014 Company, Financial, Identity, Insurance, "
    "Legal, Medical, Personal, Property, Travel, Utilities, Vehicles. If the folder already holds "
    "a vault.yaml, tavro leaves it exactly as it is and creates nothing: the app never rewrites a "
    "vault.yaml that is already there, because that could not be undone.");
inline const QString kDefaultsLabel =
    QStringLiteral("\u2026and then, from Settings \u203A Classification");
inline const QString kDefaultsNone = QStringLiteral(
    "Nothing is set there, so nothing more is written: the new vault uses tavro's standard "
    "settings.");
// States an order: vault.yaml is made first and the keys are added afterwards. A vault can
// therefore exist without them, which is the case kNotLandedHeading and kNotLanded describe.
inline const QString kDefaultsSet = QStringLiteral(
    "These are added to the new vault.yaml once it is made, as the vault's own tabs would add "
    "them, checked by tavro first, with the file's comments left alone. They go into this new "
    "vault only; no existing vault is touched.");
inline const QString kCreate = QStringLiteral("Create the vault");
inline const QString kCreating = QStringLiteral("Creating\u2026");
inline const QString kCancel = QStringLiteral("Cancel");

inline const QString kFolderMessage = QStringLiteral("Choose the folder the new vault will live in");
inline const QString kFolderPrompt = QStringLiteral("Use this folder");

// --- The report -----------------------------------------------------------------------

inline const QString kCreated = QStringLiteral("The vault was created");
inline const QString kCreatedDetail =
    QStringLiteral("tavro wrote it. Below is what landed, step by step.");
// Claims nothing about the state of the disk, so it does not contradict kStopped, where part of a
// vault may be left behind.
inline const QString kNotCreated = QStringLiteral("No vault was created");
// True just where init wrote nothing. After an interrupted run it could be false, hence the
// separate kStopped.
inline const QString kNothingChanged = QStringLiteral("Nothing on your disk was changed by this.");
// A stopped init may have written part of the vault.
inline const QString kStopped = QStringLiteral(
    "tavro init was stopped before it finished; the folder may hold part of what it writes.");
inline const QString kInitLabel = QStringLiteral("tavro init");
inline const QString kWarningLabel = QStringLiteral("tavro init \u00B7 warning");
inline const QString kFactVault = QStringLiteral("vault.yaml");
inline const QString kFactName = QStringLiteral("name");
inline const QString kFactFolders = QStringLiteral("folders");
inline const QString kFactDemo = QStringLiteral("demo documents");
inline const QString kLanded = QStringLiteral("\u2026and the classification defaults landed");
inline const QString kNotLandedHeading =
    QStringLiteral("The vault is there and usable \u2014 the classification keys are not in it");
// Describes a partial success: the first step worked and is kept, the second did not finish. It
// contradicts kNotCreated, so the two must not appear together.
inline const QString kNotLanded = QStringLiteral(
    "tavro made the vault. The second step, adding Settings \u203A Classification to the new "
    "vault.yaml, did not finish. Nothing was rolled back: the vault exists exactly as tavro wrote "
    "it, and its own Classification tab can set these keys.");
// Unlike kNotLanded this is no failure: with nothing set there was no second step to carry out.
inline const QString kNothingStored = QStringLiteral(
    "Settings \u203A Classification has nothing set, so nothing was added: the vault uses "
    "tavro's standard settings.");
inline const QString kDone = QStringLiteral("Done");

// --- Import -----------------------------------------------------------------------------

inline const QString kImportMessage = QStringLiteral("Choose a vault.yaml, or the folder containing one");
inline const QString kImportPrompt = QStringLiteral("Import");

}  // namespace tavro::app::create_vault_texts
