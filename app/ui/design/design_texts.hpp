// Texts of the design components.
#pragma once

#include <QString>

namespace tavro::app::texts {

// The context menu of selectable text.
inline const QString kCopy = QStringLiteral("Copy");
inline const QString kSelectAll = QStringLiteral("Select All");

}  // namespace tavro::app::texts
