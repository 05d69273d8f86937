// What people read about checking and saving a vault.yaml draft.
#pragma once

#include <QStringView>

namespace tavro::app::configedit_texts {

inline constexpr QStringView kSaved = u"Saved and checked by tavro doctor";
inline constexpr QStringView kNeverRead = u"vault.yaml was never read, so it will not be written.";
// The conflict's message when the write error offers no description.
inline constexpr QStringView kChangedOnDisk = u"vault.yaml changed on disk.";
// A doctor problem: the check's name, this, its detail.
inline constexpr QStringView kCheckSeparator = u": ";
// %1 is the folder's path, %2 the system's reason.
inline constexpr QStringView kCheckFolderFailed =
    u"%1 could not be created to check the draft: %2. Nothing was written.";

}  // namespace tavro::app::configedit_texts
