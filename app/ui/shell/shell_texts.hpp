// Texts of the app shell: window titles, the tray and its menu, the main
// window's frame and the views it places.
#pragma once

#include <QString>

#include "core/cli/cli_texts.hpp"
#include "ui/platform/platform_texts.hpp"

namespace tavro::app::texts {

inline const QString kMainWindowTitle = QStringLiteral("Tavro");
inline const QString kTrayOpen = QStringLiteral("Open Tavro");
inline const QString kTraySettings = QStringLiteral("Settings");
inline const QString kTrayQuit = QStringLiteral("Quit");

// --- The menus ----------------------------------------------------------------

inline const QString kFileMenu = QStringLiteral("&File");
inline const QString kEditMenu = QStringLiteral("&Edit");
inline const QString kWindowMenu = QStringLiteral("&Window");
inline const QString kHelpMenu = QStringLiteral("&Help");
inline const QString kResolveDocumentForSend = QStringLiteral("Resolve a Document for Send\u2026");
inline const QString kQuitItem = QStringLiteral("Quit");
inline const QString kUndo = QStringLiteral("Undo");
inline const QString kRedo = QStringLiteral("Redo");
inline const QString kCut = QStringLiteral("Cut");
inline const QString kCopy = QStringLiteral("Copy");
inline const QString kPaste = QStringLiteral("Paste");
inline const QString kDelete = QStringLiteral("Delete");
inline const QString kSelectAll = QStringLiteral("Select All");
inline const QString kSettingsItem = QStringLiteral("Settings\u2026");
inline const QString kTavroWindow = QStringLiteral("Tavro Window");
inline const QString kTavroHelp = QStringLiteral("Tavro Help");
inline const QString kAboutTavro = QStringLiteral("About Tavro");

// %1 is the app's version.
inline const QString kVersion = QStringLiteral("Version %1");

// The objectName of the main window, by which it is found and restyled.
inline const QString kMainWindowId = QStringLiteral("tavro-main");
// The objectName of the tray panel's window, which is never a main window.
inline const QString kPanelId = QStringLiteral("tavro-panel");

// --- The main window's frame --------------------------------------------------

inline const QString kWordmark = QStringLiteral("Tavro");
inline const QString kThisBatch = QStringLiteral("This batch");
inline const QString kBinary = QStringLiteral("Binary");
// Before how tavro was found ("$TAVRO_BIN", "PATH", …).
inline const QString kFoundVia = QStringLiteral("found via ");

// --- The start-up problem -----------------------------------------------------

inline const QString kCannotReach = QStringLiteral("Cannot reach the tavro CLI");
// The same for every kind of start-up failure.
inline const QString kCannotReachHeadline = cli_texts::kNotFoundLine1.toString();
inline const QString kNoLogicOfItsOwn = QStringLiteral(
    "The app holds no vault logic of its own, so without the CLI there is nothing it can tell "
    "you. It is not broken \u2014 it has nothing to ask.");
inline const QString kTavroBinUnusable = QStringLiteral("$TAVRO_BIN is set but unusable");
inline const QString kLookedIn = QStringLiteral("Looked in");
inline const QString kInstallAdvice = cli_texts::kInstallAdvice.toString();
inline const QString kTryAgain = QStringLiteral("Try again");
inline const QString kQuit = QStringLiteral("Quit");

// --- No vault -------------------------------------------------------------------

inline const QString kNoVault = QStringLiteral("No vault");
inline const QString kNoVaultFound = QStringLiteral("tavro could not find a vault.");
inline const QString kChooseVault = QStringLiteral("Choose vault\u2026");
inline const QString kCreateVault = QStringLiteral("Create a vault\u2026");
inline const QString kVaultUnreachable = QStringLiteral("Vault out of reach");
inline const QString kVaultUnreachableWhy = QStringLiteral(
    "The vault's folder is there but cannot be reached now. If it lies on a network share or a "
    "removable disk, connect it, then try again.");
// The file dialogs of the Review screen.

// --- The activity row and the drop zone -------------------------------------------

inline const QString kDropDocuments = QStringLiteral("Drop documents to file them");
inline const QString kNothingMoves = QStringLiteral("tavro proposes; nothing moves until you approve");

// --- Alerts --------------------------------------------------------------------------

inline const QString kOK = QStringLiteral("OK");
// When the desktop has no file manager and no xdg-open; %1 is the path.
inline const QString kCouldNotReveal =
    QStringLiteral("Nothing on this computer could show the folder. The document is at:\n%1");
inline const QString kCouldNotOpen =
    QStringLiteral("Nothing on this computer could open the document. It is at:\n%1");

}  // namespace tavro::app::texts
