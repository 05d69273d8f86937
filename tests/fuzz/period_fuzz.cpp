// Feeds period expressions to fiscal calendars. The first byte picks the
// calendar: its start month and one of a few label formats.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vaultkit/fycal/fycal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr std::string_view kFormats[] = {"", "FY {yyyy1}", "FY {yy1}-{yy2}",
                                                  "FY {yyyy1}/{yy2}", "{yyyy2}"};
  const auto cal = tavro::fycal::New(data[0] % 13, kFormats[(data[0] / 13) % 5]);
  const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto p = cal.ParsePeriod(in);
  // Every period accepted covers at least a day.
  if (p && !(p->From < p->To)) std::abort();
  return 0;
}
