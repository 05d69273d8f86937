// What people read from the app model: alert titles, the refusal while the
// vault is being changed, the menu-bar label, and the preference keys it reads.
#pragma once

#include <QStringView>

namespace tavro::app::model_texts {

// --- Preferences ------------------------------------------------------------

inline constexpr QStringView kVaultPathKey = u"vaultPath";
inline constexpr QStringView kDashboardTagKey = u"dashboardTag";
inline constexpr QStringView kShowVaultNameKey = u"showVaultNameInMenuBar";
// The tag counted when "dashboardTag" is absent or empty.
inline constexpr QStringView kDefaultDashboardTag = u"to-action";
// The only stored text of "showVaultNameInMenuBar" that hides the label: an
// INI file keeps no types, and a boolean false is written as this.
inline constexpr QStringView kFalse = u"false";

// --- Alerts -----------------------------------------------------------------

// The title of every failure and of warnings.
inline constexpr QStringView kAlertTitle = u"tavro";
// %1 is the running action's title.
inline constexpr QStringView kStillChangingVault =
    u"\u201C%1\u201D is still changing the vault. Wait for it to end, or cancel it first; nothing "
    u"else was started.";

// --- The menu-bar label ------------------------------------------------------

inline constexpr QStringView kEllipsis = u"\u2026";

}  // namespace tavro::app::model_texts
