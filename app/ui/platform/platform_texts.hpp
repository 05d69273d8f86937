// Texts of what the screens use of the desktop: the app's name on its
// dialogs, the choosers, and the activity row.
#pragma once

#include <QString>

namespace tavro::app::texts {

inline const QString kAppName = QStringLiteral("Tavro");
inline const QString kChooseDocumentToResolve =
    QStringLiteral("Choose a document in the vault to resolve for external send");
inline const QString kAskTavro = QStringLiteral("Ask tavro");
inline const QString kChooseVaultMessage =
    QStringLiteral("Choose a vault.yaml, or the folder containing one");
inline const QString kChoose = QStringLiteral("Choose");
inline const QString kChooseDocumentsMessage = QStringLiteral("Choose documents for tavro to analyse");
inline const QString kChooseFolderMessage = QStringLiteral("Choose a folder for tavro to analyse");
inline const QString kCancel = QStringLiteral("Cancel");

}  // namespace tavro::app::texts
