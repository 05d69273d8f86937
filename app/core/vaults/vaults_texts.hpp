// What people read about the known vaults: the titles of a vault, and what
// a vault card and the Vaults screen's count say.
#pragma once

#include <QStringView>

#include "core/shell/model_texts.hpp"

namespace tavro::app::vaults_texts {

// The entry with the empty path: no --vault is passed.
inline constexpr QStringView kLetTavroDecide = model_texts::kLetTavroDecide;
inline constexpr QStringView kUnavailable = u"Unavailable";
inline constexpr QStringView kAskingTavro = u"asking tavro\u2026";
inline constexpr QStringView kNotAskedYet = u"not asked yet";

// --- Vault cards ---------------------------------------------------------------

// The name pill.
inline constexpr QStringView kNoPathSet = u"no path set";
inline constexpr QStringView kPillUnavailable = u"unavailable";
inline constexpr QStringView kPillUnknown = u"\u2026";
inline constexpr QStringView kNamedInVaultYaml = u"named in vault.yaml";
inline constexpr QStringView kFolderName = u"folder name";

// The path line and tooltip of the entry with the empty path.
inline constexpr QStringView kEmptyPathLine = u"the vault tavro finds by itself";
// %1 is the name (else the vault.yaml) of the vault it found.
inline constexpr QStringView kEmptyPathFound = u"the vault tavro finds by itself: %1";
inline constexpr QStringView kEmptyPathHelp =
    u"No path is set, so tavro finds the vault by itself, as it does in a terminal: the one set for "
    u"this session, else one the app was started inside, else the one last chosen with tavro use.";

// The stat columns; a number no command reported.
inline constexpr QStringView kDocumentsKey = u"documents";
inline constexpr QStringView kDoctypesKey = u"doctypes";
inline constexpr QStringView kLintKey = u"lint";
inline constexpr QStringView kNoValue = u"\u2014";

// The state line.
inline constexpr QStringView kInUse = u"in use \u2014 this window is showing it";
inline constexpr QStringView kReady = u"ready";
// The same, while the doctor reports a failing check.
inline constexpr QStringView kInUseFailing = u"in use \u2014 doctor reports a failure";
inline constexpr QStringView kNotReady = u"not ready \u2014 doctor reports a failure";

// The footer, doctor's checks by their outcome: "Checks: 7 fine · 1 warning
// · 2 failed" (%1 how many).
inline constexpr QStringView kDoctorPrefix = u"Checks: ";
inline constexpr QStringView kDoctorSeparator = u" \u00B7 ";
inline constexpr QStringView kChecksFine = u"%1 fine";
inline constexpr QStringView kOneCheckWarns = u"%1 warning";
inline constexpr QStringView kChecksWarn = u"%1 warnings";
inline constexpr QStringView kChecksFailed = u"%1 failed";
inline constexpr QStringView kNothingToReport = u"nothing to report";
inline constexpr QStringView kAskingDoctor = u"asking doctor\u2026";
inline constexpr QStringView kDoctorNotAnswered = u"doctor has not answered";

// --- A vault.yaml tavro cannot read ------------------------------------------------

// %1 is the line tavro names.
inline constexpr QStringView kMistakeAtLine = u"vault.yaml has a mistake at line %1";
inline constexpr QStringView kMistake = u"vault.yaml has a mistake";
// What to do; %1 is "line 21" or "it".
inline constexpr QStringView kMistakeRemedy =
    u"tavro cannot read this vault until that is put right. Open vault.yaml and correct %1, or undo "
    u"the last change to the file: the app reads it again as soon as it is saved.";
inline constexpr QStringView kMistakeLine = u"line %1";
inline constexpr QStringView kMistakeIt = u"the mistake";
inline constexpr QStringView kOpenVaultYaml = u"Open vault.yaml";
inline constexpr QStringView kShowTavrosWords = u"Show what tavro says";
inline constexpr QStringView kHideTavrosWords = u"Hide what tavro says";

// --- The Vaults screen's count ---------------------------------------------------

inline constexpr QStringView kOneVault = u"1 vault on this computer";
// %1 is the count, 0 included.
inline constexpr QStringView kSomeVaults = u"%1 vaults on this computer";

}  // namespace tavro::app::vaults_texts

// What became of the classification defaults after a vault was made.
namespace tavro::app::creator_texts {

inline constexpr QStringView kExistingFolder =
    u"No vault was created, so nothing was written. The folder already holds a vault.yaml and "
    u"tavro left it exactly as it was.";
inline constexpr QStringView kNoAnswerInTime =
    u"tavro did not answer about the new vault's file in time.";
inline constexpr QStringView kUnreadable = u"the new vault.yaml could not be read.";
inline constexpr QStringView kNothingSpliced = u"nothing could be spliced into the new vault.yaml.";
inline constexpr QStringView kSaveTooSlow = u"the save did not finish in time.";
inline constexpr QStringView kSaveIncomplete = u"the save did not complete: ";

}  // namespace tavro::app::creator_texts
