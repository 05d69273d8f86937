/*
 * Turns fiscal years and quarters into labels, tags and half-open day ranges, and parses typed
 * periods into the same ranges. The ranges of years, quarters, months and single days all go
 * through Midnight, which accepts month numbers past December, so callers can add months without
 * handling the turn of the year. ParsePeriod chooses between a fiscal and a plain calendar
 * reading; the fiscal one builds a Year or Quarter, so a parsed period carries the same label and
 * range as a generated one.
 */
#include "vaultkit/fycal/fycal.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "base/strings.hpp"
#include "vaultkit/config/config.hpp"

namespace tavro::fycal {
namespace {

// Typed years are kept to what a civil date can hold, so every range below
// is computed without overflow and converts to std::chrono::year_month_day.
constexpr int64_t kMaxYear = 32766;
// Years from file names are not bounded; ranges of years beyond this are
// clamped so the day arithmetic cannot overflow.
constexpr int64_t kMaxRangeYear = 1'000'000'000;

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12), in 64-bit
// arithmetic so any year the calendar accepts is exact.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // January and February count as the last months of the year before. The leap day then falls at
  // the very end of the shifted year and moves no other month's offset.
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so a negative year is lowered by 399 first to round down: year
  // -1 gives era -1 and yoe 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // March is 0 and February 11. The next line's (153 * mp + 2) / 5 is the days before that month:
  // 31 for April (mp 1), 61 for May (mp 2).
  const int64_t mp = (m + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years have 146097 days; 719468 is the distance from 0000-03-01 to 1970-01-01,
  // which makes the epoch day 0.
  return era * 146097 + doe - 719468;
}

TimePoint Midnight(int64_t year, int64_t month, int64_t day = 1) {
  // Normalise a month count past December into later years.
  int64_t m0 = month - 1;
  // Rounds down on both sides: month 13 has m0 12 and becomes January a year on, month 0 has m0 -1
  // and becomes December of the year before.
  year += m0 >= 0 ? m0 / 12 : (m0 - 11) / 12;
  m0 = ((m0 % 12) + 12) % 12;
  return TimePoint{std::chrono::days{DaysFromCivil(year, m0 + 1, day)}};
}

bool YearInRange(int64_t y) { return y >= -kMaxYear && y <= kMaxYear; }

// ParsePeriod dereferences ParseInt's results for a full date without testing them, relying on
// this having admitted nothing but n ASCII digits.
bool AllDigits(std::string_view s, size_t n) {
  if (s.size() != n) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m indexes the table directly, so it must be 1-12; ParsePeriod tests the month before it calls.
int DaysInMonth(int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

std::string_view After(std::string_view s, size_t pos) { return s.substr(pos); }

}  // namespace

Calendar New(int64_t startMonth, std::string_view labelFormat) {
  Calendar c;
  // The month is settled first, because the default label format is picked from the corrected
  // value and not from the argument.
  c.StartMonth = startMonth >= 1 && startMonth <= 12 ? int(startMonth) : 1;
  if (labelFormat.empty()) {
    c.LabelFormat = config::DefaultLabelFormat(c.StartMonth);
  } else {
    c.LabelFormat = std::string(labelFormat);
  }
  return c;
}

// The year holds its own copy of the calendar, so it stays valid when this one is gone.
Year Calendar::YearOf(int64_t start) const { return Year{start, *this}; }

bool Year::Split() const { return Calendar.StartMonth != 1; }

// A year read from a file name may be any 64-bit number; the last one has no
// successor, so it ends in itself rather than wrapping around.
int64_t Year::End() const {
  return Split() && Start < std::numeric_limits<int64_t>::max() ? Start + 1 : Start;
}

std::string Year::Label() const {
  const std::string_view f = Calendar.LabelFormat;
  const int64_t end = End();
  std::string out;
  size_t i = 0;
  // One pass from left to right; text already written is not scanned again. With "FY {yy1}-{yy2}",
  // a July calendar and Start 1999, the label is "FY 99-00".
  while (i < f.size()) {
    const std::string_view rest = f.substr(i);
    if (rest.starts_with("{yyyy1}")) {
      out += fmt::format("{:04d}", Start);
      i += 7;
    } else if (rest.starts_with("{yyyy2}")) {
      out += fmt::format("{:04d}", end);
      i += 7;
    } else if (rest.starts_with("{yy1}")) {
      out += fmt::format("{:02d}", Start % 100);
      i += 5;
    } else if (rest.starts_with("{yy2}")) {
      out += fmt::format("{:02d}", end % 100);
      i += 5;
    } else {
      out += f[i];
      ++i;
    }
  }
  return out;
}

std::string Year::Tag() const {
  const std::string lower = str::ToLower(Label());
  std::string out;
  bool pendingBreak = false;
  for (char c : lower) {
    // White space joins: 'FY 2026' is one word, not two.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // A break is written only before the next kept character, so a run of other characters gives
      // one hyphen and neither end gets one: '(FY) 25--26' becomes 'fy-25-26'.
      if (pendingBreak) out += '-';
      pendingBreak = false;
      out += c;
    } else if (!out.empty()) {
      pendingBreak = true;
    }
  }
  return out;
}

fycal::Range Year::Range() const {
  const int64_t start = std::clamp(Start, -kMaxRangeYear, kMaxRangeYear);
  // The end is start + 1 and not End(): a year that begins in January ends in itself by End(), yet
  // its range still runs to the next January.
  return {Midnight(start, Calendar.StartMonth), Midnight(start + 1, Calendar.StartMonth)};
}

std::string Quarter::Label() const { return fmt::format("{} Q{}", Year.Label(), Number); }

fycal::Range Quarter::Range() const {
  const int64_t start = std::clamp(Year.Start, -kMaxRangeYear, kMaxRangeYear);
  // This may pass 12: with StartMonth 7, quarter 3 begins at month 13, which Midnight turns into
  // January of the next year.
  const int64_t first = Year.Calendar.StartMonth + 3 * int64_t(Number - 1);
  return {Midnight(start, first), Midnight(start, first + 3)};
}

namespace {

// The text after "FY" (or a whole quarter form such as '2026Q1'); `text` is
// the trimmed input as typed, for messages.
Result<Period> ParseFiscal(const Calendar& cal, std::string_view rest, std::string_view text) {
  std::optional<int64_t> quarter;
  if (const size_t q = rest.find('Q'); q != std::string_view::npos) {
    const auto n = str::ParseInt(str::TrimSpace(After(rest, q + 1)));
    if (!n || *n < 1 || *n > 4) return Failf("unrecognised quarter in {}", str::Quote(text));
    quarter = *n;
    // Drops the hyphen of '2026-Q2', which would otherwise read as the start of a stated end year.
    rest = str::TrimRight(str::TrimSpace(rest.substr(0, q)), "-");
  }
  std::optional<std::string_view> statedEnd;
  if (const size_t dash = rest.find('-'); dash != std::string_view::npos) {
    statedEnd = After(rest, dash + 1);
    rest = rest.substr(0, dash);
  }
  auto start = str::ParseInt(str::TrimSpace(rest));
  if (!start || !YearInRange(*start)) {
    return Failf("unrecognised fiscal year in {}", str::Quote(text));
  }
  if (*start < 100) *start += 2000;
  const Year year = cal.YearOf(*start);
  if (statedEnd) {
    auto end = str::ParseInt(str::TrimSpace(*statedEnd));
    if (!end || !YearInRange(*end)) {
      return Failf("unrecognised fiscal year in {}", str::Quote(text));
    }
    // A short end year takes the century of the start: '2025-26' gives 26 + 2000 = 2026.
    if (*end < 100) *end += *start / 100 * 100;
    // The stated end is only a check and never shapes the range. Under a January calendar
    // '2025-26' is refused, since that year ends in 2025.
    if (*end != year.End()) {
      return Failf("{} ends in {} but the vault fiscal year starting {} ends in {}",
                   str::Quote(text), *end, *start, year.End());
    }
  }
  if (!quarter) {
    auto [from, to] = year.Range();
    return Period{year.Label(), from, to};
  }
  const Quarter q{year, int(*quarter)};
  auto [from, to] = q.Range();
  return Period{q.Label(), from, to};
}

}  // namespace

Result<Period> Calendar::ParsePeriod(std::string_view input) const {
  const std::string_view text = str::TrimSpace(input);
  if (text.empty()) return Failf("empty period");

  const std::string upper = str::ToUpper(text);
  if (upper.starts_with("FY")) {
    return ParseFiscal(*this, str::TrimSpace(std::string_view(upper).substr(2)), text);
  }
  // The search for Q begins after the first character, so a text that merely starts with Q is not
  // taken for a quarter and ends in the general error.
  size_t firstLen = 0;
  str::DecodeRune(upper, firstLen);
  if (upper.find('Q', firstLen) != std::string::npos) return ParseFiscal(*this, upper, text);

  const std::vector<std::string> parts = str::Split(text, "-");
  const std::string label(text);
  if (parts.size() == 1) {
    if (auto y = str::ParseInt(parts[0]); y && YearInRange(*y)) {
      // A bare year is the calendar year whatever StartMonth is; the fiscal reading needs the FY
      // prefix or a quarter.
      return Period{label, Midnight(*y, 1), Midnight(*y + 1, 1)};
    }
  } else if (parts.size() == 2) {
    auto y = str::ParseInt(parts[0]);
    auto m = str::ParseInt(parts[1]);
    if (y && m && YearInRange(*y) && *m >= 1 && *m <= 12) {
      // December needs no special case, as month 13 becomes January of the next year.
      return Period{label, Midnight(*y, *m), Midnight(*y, *m + 1)};
    }
  } else if (parts.size() == 3 && AllDigits(parts[0], 4) && AllDigits(parts[1], 2) &&
             AllDigits(parts[2], 2)) {
    const int64_t y = *str::ParseInt(parts[0]);
    const int m = int(*str::ParseInt(parts[1]));
    const int d = int(*str::ParseInt(parts[2]));
    if (m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m)) {
      const TimePoint day = Midnight(y, m, d);
      return Period{label, day, day + std::chrono::days{1}};
    }
  }
  return Failf("unrecognised period {}", str::Quote(input));
}

}  // namespace tavro::fycal
