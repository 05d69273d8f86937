// What the classification tests share: engines printed by name, and doctor
// rows as `tavro doctor` reports them.
#pragma once

#include <optional>
#include <ostream>

#include <QString>

#include "core/classify/classify_engine.hpp"
#include "core/cli/doctor_payload.hpp"

namespace tavro::app {

inline void PrintTo(ClassifyEngine e, std::ostream* os) { *os << e.rawValue().toStdString(); }

inline DoctorCheck doctorRow(const QString& name, const QString& status,
                             const QString& detail = QStringLiteral("detail"),
                             std::optional<QString> reason = std::nullopt) {
  return DoctorCheck{.name = name, .status = status, .detail = detail, .reason = std::move(reason)};
}

}  // namespace tavro::app
