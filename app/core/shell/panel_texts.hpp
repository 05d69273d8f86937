// What people read on the tray panel and its vault switcher, and the tray
// icon's tooltip.
#pragma once

#include <QStringView>

#include "core/shell/model_texts.hpp"
#include "core/vaults/vaults_texts.hpp"

namespace tavro::app::panel_texts {

inline constexpr QStringView kTitle = u"Tavro";
// Between the program's path and how it was found; between lint counts.
inline constexpr QStringView kDotSeparator = u" \u00B7 ";

// --- The count rows --------------------------------------------------------------

// The first row counts the tag Settings names ("Tag to count"): its title,
// "To action" for the tag it counts unless told otherwise, else the tag;
// its sub-label names the tag (%1).
inline constexpr QStringView kToAction = u"To action";
inline constexpr QStringView kTaggedWith = u"documents tagged %1";
inline constexpr QStringView kActive = u"Active";
// The row counts the documents tagged active, not every document filed.
inline constexpr QStringView kTaggedActive = u"documents tagged active";
inline constexpr QStringView kLint = u"Lint";
inline constexpr QStringView kCheckedAgainstVaultYaml = u"checked against vault.yaml";
// A count row without a count.
inline constexpr QStringView kNoValue = vaults_texts::kNoValue;
// The lint counts, each by its number (%1): "2 errors · 1 warning · 5 info".
inline constexpr QStringView kOneError = u"%1 error";
inline constexpr QStringView kErrors = u"%1 errors";
inline constexpr QStringView kOneWarning = u"%1 warning";
inline constexpr QStringView kWarnings = u"%1 warnings";
inline constexpr QStringView kInfos = u"%1 info";

// --- The footer (beside the tray menu's "Open Tavro", "Settings" and "Quit") -------

inline constexpr QStringView kRefresh = u"Refresh";
// The footer's symbols, by the names the design gives them.
inline constexpr QStringView kRefreshSymbol = u"arrow.clockwise";
inline constexpr QStringView kSettingsSymbol = u"gearshape";
inline constexpr QStringView kQuitSymbol = u"power";

// --- The vault switcher --------------------------------------------------------------

inline constexpr QStringView kLetTavroDecide = model_texts::kLetTavroDecide;
// What choosing it gives: %1 is the vault tavro finds by itself (its name,
// else its folder); none found, it says so.
inline constexpr QStringView kTavroDecidesOn = u"Let tavro decide \u00B7 %1";
inline constexpr QStringView kTavroDecidesOnNothing = u"Let tavro decide \u00B7 no vault found";
inline constexpr QStringView kTavroDecidesPath = vaults_texts::kEmptyPathLine;
inline constexpr QStringView kTavroDecidesToolTip = vaults_texts::kEmptyPathHelp;
// After that tooltip; %1 is the vault.yaml it finds now.
inline constexpr QStringView kTavroDecidesNow = u"Choosing it now gives %1.";
inline constexpr QStringView kUnavailableStatus = vaults_texts::kPillUnavailable;
inline constexpr QStringView kManageVaults = u"Manage vaults\u2026";
inline constexpr QStringView kInUseMark = u"\u2713";
// The open list, to a screen reader: a choice of one vault.
inline constexpr QStringView kVaultList = u"Vaults";
// After a vault's count of every document it holds.
inline constexpr QStringView kDocumentSuffix = u" document";
inline constexpr QStringView kDocumentsSuffix = u" documents";

}  // namespace tavro::app::panel_texts
