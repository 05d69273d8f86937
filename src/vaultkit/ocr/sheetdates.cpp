// Numbers that a workbook shows as dates. Spreadsheets store a date as a
// serial count of days with the time as its fraction; only the cell's number
// format says it is a date, so without it an invoice date reads as 45976.
#include <charconv>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "base/strings.hpp"
#include "vaultkit/ocr/internal.hpp"

namespace tavro::ocr::detail {

namespace {

// 9999-12-31 in the 1900 system; nothing later is a date.
constexpr double kLastSerial = 2958466;

}  // namespace

dateShown builtinDateShown(int64_t id) {
  if (id >= 14 && id <= 17) return dateShown::date;
  if ((id >= 18 && id <= 22) || (id >= 45 && id <= 47)) return dateShown::dateTime;
  return dateShown::none;
}

dateShown formatCodeDateShown(std::string_view code) {
  bool date = false, time = false;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(code[i])));
    if (c == ';') break;  // later sections are for negatives, zero and text
    if (c == '"') {
      size_t end = code.find('"', i + 1);
      if (end == std::string_view::npos) break;
      i = end;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;  // an escaped character, a space as wide as one, a fill character
    } else if (c == '[') {
      size_t end = code.find(']', i + 1);
      if (end == std::string_view::npos) break;
      // [h], [mm], [ss]: elapsed time; anything else bracketed (a colour, a
      // condition, a locale) is not a date letter.
      std::string_view in = code.substr(i + 1, end - i - 1);
      if (!in.empty() && in.find_first_not_of(std::string_view("hHmMsS")) == std::string_view::npos) time = true;
      i = end;
    } else if (c == 'd' || c == 'y' || c == 'm') {
      date = true;
    } else if (c == 'h' || c == 's') {
      time = true;
    }
  }
  if (time) return dateShown::dateTime;
  return date ? dateShown::date : dateShown::none;
}

std::optional<std::string> serialDate(double serial, bool date1904, dateShown shown) {
  if (shown == dateShown::none || !std::isfinite(serial) || serial < 0 || serial >= kLastSerial) {
    return std::nullopt;
  }
  // Rounded to the minute first, so 23:59:59.9 rolls over into the next day.
  const auto minutes = static_cast<int64_t>(std::llround(serial * 1440));
  int64_t days = minutes / 1440;
  const int64_t minute = minutes % 1440;
  const bool withTime = shown == dateShown::dateTime;
  const std::string hhmm = fmt::format("{:02}:{:02}", minute / 60, minute % 60);
  using namespace std::chrono;
  sys_days day;
  if (date1904) {
    day = sys_days(year(1904) / January / 1) + std::chrono::days(days);
  } else {
    // The 1900 system counts a 29 February 1900 that never was: serial 1 is
    // 1 January 1900, serial 60 that phantom day, serial 61 is 1 March.
    if (days == 0) {
      if (!withTime) return std::nullopt;
      return hhmm;
    }
    if (days == 60) return std::nullopt;
    if (days > 60) --days;
    day = sys_days(year(1899) / December / 31) + std::chrono::days(days);
  }
  const year_month_day ymd(day);
  std::string out = fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  if (withTime) out += " " + hhmm;
  return out;
}

std::string cellDate(std::string text, const sheetDates& dates, std::optional<size_t> xf) {
  if (!xf || *xf >= dates.formats.size() || dates.formats[*xf] == dateShown::none) return text;
  const std::string_view t = str::TrimSpace(text);
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size()) return text;
  if (auto d = serialDate(v, dates.date1904, dates.formats[*xf])) return *d;
  return text;
}

}  // namespace tavro::ocr::detail
