// The vault's fiscal calendar: fiscal years that begin in a configurable
// month, their labels and tags, the time ranges they cover, and the period
// expressions searches accept.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.hpp"

namespace tavro::fycal {

// Every range starts at midnight UTC, so whole days are exact.
using TimePoint = std::chrono::sys_days;
// A half-open range [first, second).
using Range = std::pair<TimePoint, TimePoint>;

// A half-open time range [From, To) with the calendar's label for it.
struct Period {
  std::string Label;
  TimePoint From;
  TimePoint To;
};

struct Year;

// A vault's fiscal calendar. Made by New, so StartMonth is 1-12 and
// LabelFormat is not empty.
struct Calendar {
  int StartMonth = 1;
  std::string LabelFormat;

  // The fiscal year that starts in calendar year `start`.
  Year YearOf(int64_t start) const;
  // A calendar year, month or day ('2026', '2026-3', '2026-03-15') or a
  // fiscal year or quarter ('FY 2025-26', 'fy 26', '2026Q1', 'FY2026-Q2').
  // The label of a fiscal period is always the calendar's own.
  Result<Period> ParsePeriod(std::string_view input) const;
};

// One fiscal year, named by the calendar year in which it starts.
struct Year {
  int64_t Start = 0;
  fycal::Calendar Calendar;

  // Whether the year spans two calendar years (it does not start in January).
  bool Split() const;
  // The calendar year in which the fiscal year ends.
  int64_t End() const;
  // The label format with {yyyy1} {yyyy2} {yy1} {yy2} filled in; any other
  // text stays as written.
  std::string Label() const;
  // The label as a Finder tag: 'FY 2026' -> 'fy2026', 'FY 2025/26' -> 'fy2025-26'.
  std::string Tag() const;
  // From the first day of the start month to the same day a year later
  // (years beyond +/-1e9 are clamped there).
  fycal::Range Range() const;
};

struct Quarter {
  fycal::Year Year;
  int Number = 1;  // 1-4

  // "<year label> Q<n>", such as 'FY 25-26 Q3'.
  std::string Label() const;
  // Three months, from the year's start moved on by 3 x (Number - 1) months.
  fycal::Range Range() const;
};

// A month outside 1-12 becomes 1; an empty format becomes "FY {yyyy1}" for
// January and "FY {yy1}-{yy2}" otherwise.
Calendar New(int64_t startMonth, std::string_view labelFormat);

}  // namespace tavro::fycal
