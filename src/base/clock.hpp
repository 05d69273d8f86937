// Time through an injectable clock, so stamps in tests are fixed.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace tavro::clock {

using TimePoint = std::chrono::system_clock::time_point;
using Now = std::function<TimePoint()>;

// The real clock.
TimePoint SystemNow();

// RFC 3339 in UTC with fractional seconds as needed: "2026-03-15T09:30:00Z",
// "2026-03-15T09:30:00.25Z".
std::string RFC3339UTC(TimePoint t);
// Parses the form above (any offset); false on failure.
bool ParseRFC3339(std::string_view s, TimePoint& out);
// Local stamp "YYYYMMDD-HHMMSS" (manifests, staging folders).
std::string LocalStamp(TimePoint t);
// Local date "YYYY-MM-DD" (sidecars).
std::string LocalDate(TimePoint t);
// Local calendar fields of a time point.
struct CivilTime {
  int year, month, day, hour, minute, second;
};
CivilTime Local(TimePoint t);

}  // namespace tavro::clock
