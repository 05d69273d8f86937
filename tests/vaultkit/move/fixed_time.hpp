// The moment the move tests run at, so stamps in manifest names are known.
#pragma once

#include <chrono>

#include "base/clock.hpp"

namespace tavro::move {

inline clock::TimePoint Fixed() { return clock::TimePoint(std::chrono::seconds(1773567000)); }

}  // namespace tavro::move
