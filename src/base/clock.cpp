/*
 * Converts between system-clock time points, RFC 3339 text and local calendar fields. UTC text is
 * worked out by calendar arithmetic alone: a time point is split into whole days and seconds of
 * the day, and the days become year, month and day; parsing runs the same steps backwards. The
 * local forms go through the C library's time zone conversion instead. No state is kept between
 * calls.
 */
#include "base/clock.hpp"

#include <ctime>

#include <fmt/format.h>

namespace tavro::clock {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// Days since 1970-01-01 of a proleptic Gregorian date, and back
// (H. Hinnant's algorithms; exact for every representable year).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day falls at the end of the year and month lengths
  // follow one formula. 1970-01-01 is thus taken in year 1969: era 4, year 369 of the era, day 306
  // of the year, which adds up to 719468 and gives 0.
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe within 0 to 399; plain division would
  // round toward zero.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil: splits the days into 400-year eras of 146097 days, then into a
// year and month that begin in March.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365, so the last day of a leap year does not spill
  // into the next one.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March as 0, so 10 and 11 are January and February, which belong to the next
  // calendar year.
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool LeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; ParseRFC3339 checks that before calling.
unsigned DaysIn(int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && LeapYear(y) ? 29 : kDays[m - 1];
}

// Reads exactly `n` digits at `pos`.
bool Digits(std::string_view s, size_t& pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  // Moves on only after all digits matched, so a failed read leaves the position as it was.
  pos += n;
  return true;
}

bool Expect(std::string_view s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

std::tm LocalTm(TimePoint t) {
  // Rounds down to the second, so half a second before 1970 belongs to second -1 and not to second
  // 0.
  std::time_t tt = std::chrono::system_clock::to_time_t(std::chrono::floor<seconds>(t));
  std::tm tm{};
  ::localtime_r(&tt, &tm);
  return tm;
}

}  // namespace

TimePoint SystemNow() { return std::chrono::system_clock::now(); }

std::string RFC3339UTC(TimePoint t) {
  auto secs = std::chrono::floor<seconds>(t);
  auto nanos = std::chrono::duration_cast<nanoseconds>(t - secs).count();
  int64_t total = secs.time_since_epoch().count();
  // Division rounded down, so the second of the day is never negative. For total -1 this gives day
  // -1 and second 86399, that is 1969-12-31T23:59:59.
  int64_t days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
  int64_t sod = total - days * 86400;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  std::string out;
  if (y >= 0 && y <= 9999) {
    // Written digit by digit: a find over a large vault formats one per document.
    char buf[20] = {};
    // Fills the field from its last digit to its first, with leading zeros.
    auto put = [&buf](size_t at, int64_t v, size_t width) {
      for (size_t i = width; i > 0; --i, v /= 10) buf[at + i - 1] = static_cast<char>('0' + v % 10);
    };
    put(0, y, 4);
    buf[4] = '-';
    put(5, m, 2);
    buf[7] = '-';
    put(8, d, 2);
    buf[10] = 'T';
    put(11, sod / 3600, 2);
    buf[13] = ':';
    put(14, sod / 60 % 60, 2);
    buf[16] = ':';
    put(17, sod % 60, 2);
    out.assign(buf, 19);
  } else {
    out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", y, m, d, sod / 3600, sod / 60 % 60, sod % 60);
  }
  if (nanos > 0) {
    std::string frac = fmt::format("{:09}", nanos);
    // Drops trailing zeros: 250000000 becomes "25". A digit other than zero is sure to be there
    // because nanos is above 0.
    frac.erase(frac.find_last_not_of('0') + 1);
    out += '.';
    out += frac;
  }
  out += 'Z';
  return out;
}

// Reads strictly from left to right and sets `out` only once the whole text has been accepted.
bool ParseRFC3339(std::string_view s, TimePoint& out) {
  size_t pos = 0;
  int year, month, day, hour, minute, second;
  if (!Digits(s, pos, 4, year) || !Expect(s, pos, '-') || !Digits(s, pos, 2, month) || !Expect(s, pos, '-') ||
      !Digits(s, pos, 2, day) || !Expect(s, pos, 'T') || !Digits(s, pos, 2, hour) || !Expect(s, pos, ':') ||
      !Digits(s, pos, 2, minute) || !Expect(s, pos, ':') || !Digits(s, pos, 2, second)) {
    return false;
  }
  // The day is checked against its month, so 2025-02-29 fails; a leap second written as 60 is
  // refused as well.
  if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > DaysIn(year, static_cast<unsigned>(month)) ||
      hour > 23 || minute > 59 || second > 59) {
    return false;
  }
  int64_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t start = pos;
    int64_t scale = 100000000;
    for (; pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; ++pos) {
      // For ".25" this adds 2 * 100000000 and 5 * 10000000, which is 250000000. After nine digits
      // scale is 0.
      nanos += (s[pos] - '0') * scale;  // digits past the ninth are dropped
      scale /= 10;
    }
    if (pos == start) return false;
  }
  int64_t offset = 0;
  if (Expect(s, pos, 'Z')) {
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    const int sign = s[pos++] == '-' ? -1 : 1;
    int oh, om;
    if (!Digits(s, pos, 2, oh) || !Expect(s, pos, ':') || !Digits(s, pos, 2, om) || oh > 23 || om > 59) return false;
    // The offset is taken off later to reach UTC: 09:30 at +02:00 is 07:30Z.
    offset = sign * (oh * 3600 + om * 60);
  } else {
    return false;
  }
  if (pos != s.size()) return false;
  int64_t secs = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                 hour * 3600 + minute * 60 + second - offset;
  out = TimePoint(std::chrono::duration_cast<TimePoint::duration>(seconds(secs) + nanoseconds(nanos)));
  return true;
}

std::string LocalStamp(TimePoint t) {
  std::tm tm = LocalTm(t);
  // The C library counts years from 1900 and months from 0.
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

std::string LocalDate(TimePoint t) {
  std::tm tm = LocalTm(t);
  return fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

CivilTime Local(TimePoint t) {
  std::tm tm = LocalTm(t);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace tavro::clock
