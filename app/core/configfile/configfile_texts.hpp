// What people read about vault.yaml reads and writes.
#pragma once

#include <QStringView>

namespace tavro::app::configfile_texts {

// %1 is the file's path, %2 the system's reason.
inline constexpr QStringView kCouldNotRead = u"%1 could not be read: %2";
// %1 is the file's path.
inline constexpr QStringView kNotUtf8 = u"%1 is not valid UTF-8 text.";
// %1 is the file's path, %2 the system's reason.
inline constexpr QStringView kCouldNotWrite = u"%1 could not be written: %2. Nothing was written.";
// The reason when vault.yaml is a link that leads out of the vault's folder.
inline constexpr QStringView kLinkOutOfFolder =
    u"it is a link to a file outside the vault's folder, and the app does not write through it";

// The conflict text: the file name, kChangedOnDisk, kAt and the time of day
// when the modification time is known, then kSinceItWas and kOpenedHere.
inline constexpr QStringView kChangedOnDisk = u" changed on disk";
inline constexpr QStringView kAt = u" at ";
inline constexpr QStringView kSinceItWas = u" since it was ";
inline constexpr QStringView kOpenedHere = u"opened here. Nothing was written.";

}  // namespace tavro::app::configfile_texts
