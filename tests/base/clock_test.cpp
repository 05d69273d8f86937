#include "base/clock.hpp"

#include <array>
#include <cstdlib>
#include <ctime>
#include <optional>

#include <gtest/gtest.h>

namespace tavro::clock {
namespace {

using namespace std::chrono;

TimePoint At(int64_t unixSeconds, int64_t nanos = 0) {
  return TimePoint(duration_cast<system_clock::duration>(seconds(unixSeconds) + nanoseconds(nanos)));
}

constexpr int64_t k20260315T0930Z = 1773567000;

TEST(Clock, RFC3339UTCTrimsFraction) {
  const std::pair<TimePoint, std::string> cases[] = {
      {At(0), "1970-01-01T00:00:00Z"},
      {At(k20260315T0930Z), "2026-03-15T09:30:00Z"},
      {At(k20260315T0930Z, 250'000'000), "2026-03-15T09:30:00.25Z"},
      {At(k20260315T0930Z, 1), "2026-03-15T09:30:00.000000001Z"},
      {At(1709251199), "2024-02-29T23:59:59Z"},
      {At(-1), "1969-12-31T23:59:59Z"},
      {At(-1, 500'000'000), "1969-12-31T23:59:59.5Z"},
      {At(-2208988800), "1900-01-01T00:00:00Z"},
      {At(981173106), "2001-02-03T04:05:06Z"},
  };
  for (const auto& [t, want] : cases) EXPECT_EQ(RFC3339UTC(t), want);
}

TEST(Clock, ParseRFC3339) {
  const std::pair<std::string, TimePoint> good[] = {
      {"2026-03-15T09:30:00Z", At(k20260315T0930Z)},
      {"2026-03-15T09:30:00.25Z", At(k20260315T0930Z, 250'000'000)},
      {"2026-03-15T11:30:00+02:00", At(k20260315T0930Z)},
      {"2026-03-15T04:00:00-05:30", At(k20260315T0930Z)},
      {"2026-03-15T09:30:00.1234567891Z", At(k20260315T0930Z, 123'456'789)},
      {"2024-02-29T23:59:59Z", At(1709251199)},
      {"1969-12-31T23:59:59.5Z", At(-1, 500'000'000)},
  };
  for (const auto& [in, want] : good) {
    TimePoint got;
    ASSERT_TRUE(ParseRFC3339(in, got)) << in;
    EXPECT_EQ(got, want) << in;
  }
  const char* bad[] = {
      "",
      "2026-03-15",
      "2026-03-15 09:30:00Z",
      "2026-03-15T09:30:00",
      "2026-03-15T09:30:00.Z",
      "2026-03-15T09:30:00+0200",
      "2026-03-15T09:30:00+24:00",
      "2026-03-15T09:30:00Zjunk",
      "2026-02-29T00:00:00Z",
      "2026-13-01T00:00:00Z",
      "2026-03-15T24:00:00Z",
      "2026-03-15T09:60:00Z",
      "2026-03-15T09:30:60Z",
      "2026-3-15T09:30:00Z",
  };
  for (const char* in : bad) {
    TimePoint got;
    EXPECT_FALSE(ParseRFC3339(in, got)) << in;
  }
  TimePoint back;
  ASSERT_TRUE(ParseRFC3339(RFC3339UTC(At(k20260315T0930Z, 987'654'321)), back));
  EXPECT_EQ(back, At(k20260315T0930Z, 987'654'321));
}

// Sets TZ for one test and puts the old value back.
class ScopedTZ {
 public:
  explicit ScopedTZ(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTZ() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(Clock, LocalStampsFollowTheZone) {
  ScopedTZ tz("XST-05:30");  // five and a half hours east of UTC
  const TimePoint t = At(1773604800, 999'000'000);  // 2026-03-15T20:00:00.999Z
  EXPECT_EQ(LocalStamp(t), "20260316-013000");
  EXPECT_EQ(LocalDate(t), "2026-03-16");
  CivilTime c = Local(t);
  EXPECT_EQ((std::array{c.year, c.month, c.day, c.hour, c.minute, c.second}),
            (std::array{2026, 3, 16, 1, 30, 0}));
  EXPECT_EQ(RFC3339UTC(t), "2026-03-15T20:00:00.999Z");
}

}  // namespace
}  // namespace tavro::clock
