// Texts of the app shell: window titles, the tray and its menu.
#pragma once

#include <QString>

namespace tavro::app::texts {

inline const QString kAppName = QStringLiteral("Tavro");
inline const QString kMainWindowTitle = QStringLiteral("Tavro");
inline const QString kSettingsWindowTitle = QStringLiteral("Tavro Settings");
inline const QString kTrayToolTip = QStringLiteral("Tavro");
inline const QString kTrayOpen = QStringLiteral("Open Tavro");
inline const QString kTraySettings = QStringLiteral("Settings");
inline const QString kTrayQuit = QStringLiteral("Quit");

// The objectName of the main window, by which it is found and restyled.
inline const QString kMainWindowId = QStringLiteral("tavro-main");

}  // namespace tavro::app::texts
