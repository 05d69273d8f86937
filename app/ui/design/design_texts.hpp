// Texts of the design components.
#pragma once

#include <QString>

namespace tavro::app::texts {

// The context menu of selectable text.
inline const QString kCopy = QStringLiteral("Copy");
inline const QString kSelectAll = QStringLiteral("Select All");

}  // namespace tavro::app::texts

namespace tavro::app::texts {

// The settings badges.
inline const QString kNewBadge = QStringLiteral("new");
inline const QString kAppPreferenceScope = QStringLiteral("this computer \u00B7 applies now");

}  // namespace tavro::app::texts
