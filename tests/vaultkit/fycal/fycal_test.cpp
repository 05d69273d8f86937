/*
 * Checks fiscal calendars from the start month upwards: New settles the month and label format,
 * YearOf gives a year with its label, tag and range, a quarter divides that range, and ParsePeriod
 * turns typed text into a labelled range. Ranges are compared as text built by Day, and their
 * second day is the first one after the period. The January and April tables go through
 * CheckPeriods, which expects an error wherever the label is empty.
 */
#include "vaultkit/fycal/fycal.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include <fmt/format.h>

namespace tavro::fycal {
namespace {

// Pads the year to four digits, so year 7 prints as 0007-01-01 and matches the tables.
std::string Day(TimePoint t) {
  const std::chrono::year_month_day ymd{t};
  return fmt::format("{:04d}-{:02d}-{:02d}", int(ymd.year()), unsigned(ymd.month()),
                     unsigned(ymd.day()));
}

std::string Span(const Range& r) { return Day(r.first) + " " + Day(r.second); }

// An out-of-range month falls back to January before the default format is chosen, so 13 gets the
// single-year label and not the split one. A format passed in survives that fallback.
TEST(CalendarNew, DefaultsMonthAndFormat) {
  EXPECT_EQ(New(1, "").LabelFormat, "FY {yyyy1}");
  EXPECT_EQ(New(4, "").LabelFormat, "FY {yy1}-{yy2}");
  const Calendar bad = New(13, "");
  EXPECT_EQ(bad.StartMonth, 1);
  EXPECT_EQ(bad.LabelFormat, "FY {yyyy1}");
  EXPECT_EQ(New(0, "X {yy1}").StartMonth, 1);
  EXPECT_EQ(New(0, "X {yy1}").LabelFormat, "X {yy1}");
}

TEST(Year, LabelsTagsAndRanges) {
  struct Case {
    int month;
    std::string format;
    int64_t start;
    bool split;
    int64_t end;
    std::string label, tag, range;
  };
  // Tags are lower case, and a run of punctuation becomes one hyphen: the blank and brace in "FY
  // {yyyy3}" give fy-yyyy3, with the closing brace trimmed. The é of Année breaks the word too,
  // hence ann-e2026. In the December row yy2 comes from 2100, so 2099 reads 9900.
  const Case cases[] = {
      {1, "", 2026, false, 2026, "FY 2026", "fy2026", "2026-01-01 2027-01-01"},
      {4, "", 2025, true, 2026, "FY 25-26", "fy25-26", "2025-04-01 2026-04-01"},
      {4, "FY {yyyy1}-{yyyy2}", 2025, true, 2026, "FY 2025-2026", "fy2025-2026",
       "2025-04-01 2026-04-01"},
      {7, "FY {yyyy1}/{yy2}", 2025, true, 2026, "FY 2025/26", "fy2025-26", "2025-07-01 2026-07-01"},
      // Other braced words stay as written.
      {1, "FY {yyyy3}", 2026, false, 2026, "FY {yyyy3}", "fy-yyyy3", "2026-01-01 2027-01-01"},
      {12, "{yy1}{yy2} {yyyy1}", 2099, true, 2100, "9900 2099", "99002099",
       "2099-12-01 2100-12-01"},
      {1, "FY {yyyy1} {yy1}", 7, false, 7, "FY 0007 07", "fy000707", "0007-01-01 0008-01-01"},
      // White space joins, punctuation breaks, the ends are trimmed.
      {1, "  -- Année\t{yyyy1} !! ", 2026, false, 2026, "  -- Année\t2026 !! ", "ann-e2026",
       "2026-01-01 2027-01-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Year y = New(c.month, c.format).YearOf(c.start);
    EXPECT_EQ(y.Split(), c.split);
    EXPECT_EQ(y.End(), c.end);
    EXPECT_EQ(y.Label(), c.label);
    EXPECT_EQ(y.Tag(), c.tag);
    EXPECT_EQ(Span(y.Range()), c.range);
  }
}

// Years read from file names are unbounded: nothing may overflow.
TEST(Year, ExtremeYearsStayDefined) {
  const Calendar cal = New(4, "FY {yyyy1}-{yy2}");
  const Year max = cal.YearOf(std::numeric_limits<int64_t>::max());
  // The end year stays at the maximum, since adding one to it would overflow.
  EXPECT_EQ(max.End(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(max.Label(), "FY 9223372036854775807-07");
  const Year min = cal.YearOf(std::numeric_limits<int64_t>::min());
  // The end year is the minimum plus one, whose remainder by 100 is -7; its sign follows the
  // format's own hyphen, hence two in a row.
  EXPECT_EQ(min.Label(), "FY -9223372036854775808--7");
  EXPECT_LT(max.Range().first, max.Range().second);
  EXPECT_LT(min.Range().first, min.Range().second);
  // Order must also hold between the two extremes: the last quarter of the lowest year still
  // starts before the first quarter of the highest.
  EXPECT_LT((Quarter{min, 4}.Range().first), (Quarter{max, 1}.Range().first));
}

// With a November start, the first quarter already runs into the next calendar year, and the
// fourth ends on the day the next fiscal year begins.
TEST(Quarter, LabelAndRangeCrossYearEnd) {
  const Year y = New(11, "").YearOf(2025);
  const std::string want[] = {"2025-11-01 2026-02-01", "2026-02-01 2026-05-01",
                              "2026-05-01 2026-08-01", "2026-08-01 2026-11-01"};
  for (int n = 1; n <= 4; ++n) {
    const Quarter q{y, n};
    EXPECT_EQ(q.Label(), fmt::format("FY 25-26 Q{}", n));
    EXPECT_EQ(Span(q.Range()), want[n - 1]);
  }
}

struct PeriodCase {
  std::string input;
  std::string label;  // empty: an error is expected
  std::string range;  // or the error text
};

// The ASSERT macros return from this helper alone, so a parse that succeeds or fails against
// expectation skips the rest of its table.
void CheckPeriods(const Calendar& cal, const std::vector<PeriodCase>& cases) {
  for (const PeriodCase& c : cases) {
    SCOPED_TRACE(c.input);
    auto p = cal.ParsePeriod(c.input);
    if (c.label.empty()) {
      // The streamed label is evaluated only when the assertion fails, which is when p holds a
      // value.
      ASSERT_FALSE(p.has_value()) << p->Label;
      EXPECT_EQ(p.error().Message(), c.range);
      continue;
    }
    ASSERT_TRUE(p.has_value()) << p.error().Message();
    EXPECT_EQ(p->Label, c.label);
    EXPECT_EQ(Day(p->From) + " " + Day(p->To), c.range);
  }
}

// A second year must agree with the calendar: here a fiscal year ends in the year it starts, so
// 2026-2026 passes and 2025-26 is refused. A month may have one digit on its own, but not within a
// full date. Errors quote the input with its outer blanks.
TEST(ParsePeriod, JanuaryCalendar) {
  CheckPeriods(New(1, ""), {
      {"FY2026", "FY 2026", "2026-01-01 2027-01-01"},
      {"fy 26", "FY 2026", "2026-01-01 2027-01-01"},
      {"FY 2026-2026", "FY 2026", "2026-01-01 2027-01-01"},
      {"  fy 2026  ", "FY 2026", "2026-01-01 2027-01-01"},
      {"FY2026-Q2", "FY 2026 Q2", "2026-04-01 2026-07-01"},
      {"2026Q2", "FY 2026 Q2", "2026-04-01 2026-07-01"},
      {"2026 Q1", "FY 2026 Q1", "2026-01-01 2026-04-01"},
      {"2026q4", "FY 2026 Q4", "2026-10-01 2027-01-01"},
      {"FY 2025-26", "", "\"FY 2025-26\" ends in 2026 but the vault fiscal year starting 2025 ends in 2025"},
      // Calendar forms keep the text as their label.
      {"2026", "2026", "2026-01-01 2027-01-01"},
      {"2026-3", "2026-3", "2026-03-01 2026-04-01"},
      {"2026-12", "2026-12", "2026-12-01 2027-01-01"},
      {"2024-02-29", "2024-02-29", "2024-02-29 2024-03-01"},
      {"2026-12-31", "2026-12-31", "2026-12-31 2027-01-01"},
      {"", "", "empty period"},
      {" \t ", "", "empty period"},
      {"Q1 2026", "", "unrecognised period \"Q1 2026\""},
      {"2026-13", "", "unrecognised period \"2026-13\""},
      {"2026-0", "", "unrecognised period \"2026-0\""},
      {"2026-3-15", "", "unrecognised period \"2026-3-15\""},
      {"2026-02-30", "", "unrecognised period \"2026-02-30\""},
      {"2025-02-29", "", "unrecognised period \"2025-02-29\""},
      {" next year ", "", "unrecognised period \" next year \""},
      {"99999999999999999999", "", "unrecognised period \"99999999999999999999\""},
      {"FY2026 Q5", "", "unrecognised quarter in \"FY2026 Q5\""},
      {"fy2026 q", "", "unrecognised quarter in \"fy2026 q\""},
      {"FY", "", "unrecognised fiscal year in \"FY\""},
      {"FY twenty", "", "unrecognised fiscal year in \"FY twenty\""},
      {"FY 2026-x", "", "unrecognised fiscal year in \"FY 2026-x\""},
  });
}

// A quarter makes the text fiscal even without FY: 2026-27 Q4 is January to March 2027, while a
// bare 2026 stays a calendar year.
TEST(ParsePeriod, AprilCalendar) {
  CheckPeriods(New(4, ""), {
      {"FY 2025-26", "FY 25-26", "2025-04-01 2026-04-01"},
      {"FY25-26", "FY 25-26", "2025-04-01 2026-04-01"},
      {"FY 2025", "FY 25-26", "2025-04-01 2026-04-01"},
      {"FY 2025-2026", "FY 25-26", "2025-04-01 2026-04-01"},
      {"FY 2026-27 Q2", "FY 26-27 Q2", "2026-07-01 2026-10-01"},
      {"2026-27 Q4", "FY 26-27 Q4", "2027-01-01 2027-04-01"},
      {"FY 2025-27", "", "\"FY 2025-27\" ends in 2027 but the vault fiscal year starting 2025 ends in 2026"},
      {"FY 2025-25", "", "\"FY 2025-25\" ends in 2025 but the vault fiscal year starting 2025 ends in 2026"},
      // A calendar year is not a fiscal year.
      {"2026", "2026", "2026-01-01 2027-01-01"},
  });
}

// The two-digit 25 is read as 2025, and the label is built from the calendar's format, not from
// the typed text.
TEST(ParsePeriod, LabelFollowsTheCalendarFormat) {
  auto p = New(4, "FY {yyyy1}-{yyyy2}").ParsePeriod("fy 25");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->Label, "FY 2025-2026");
}

}  // namespace
}  // namespace tavro::fycal
