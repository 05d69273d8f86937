#include <algorithm>
#include <charconv>
#include <set>

#include <fmt/format.h>

#include "base/strings.hpp"
#include "vaultkit/ingest/ingest.hpp"

namespace tavro::ingest {

namespace {

struct span {
  int64_t low = 0, high = 0;
};

tavro::Result<int64_t> parseIndex(std::string_view text, std::string_view answer) {
  if (text.empty()) return Failf("selection {}: empty index", str::Quote(answer));
  for (char c : text) {
    if (c < '0' || c > '9') {
      return Failf("selection {}: {} is not a number", str::Quote(answer), str::Quote(text));
    }
  }
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return Failf("selection {}: {} is not a usable number", str::Quote(answer), str::Quote(text));
  }
  return v;
}

tavro::Result<span> parseItem(std::string_view item, std::string_view answer) {
  size_t dash = item.find('-');
  if (dash == std::string_view::npos) {
    auto i = parseIndex(item, answer);
    if (!i) return Fail(i.error());
    return span{*i, *i};
  }
  std::string_view lowText = str::TrimSpace(item.substr(0, dash));
  std::string_view highText = str::TrimSpace(item.substr(dash + 1));
  if (lowText.empty() || highText.empty()) {
    return Failf("selection {}: {} is not a range; write it as low-high, e.g. 3-5",
                 str::Quote(answer), str::Quote(item));
  }
  auto low = parseIndex(lowText, answer);
  if (!low) return Fail(low.error());
  auto high = parseIndex(highText, answer);
  if (!high) return Fail(high.error());
  if (*high < *low) {
    return Failf("selection {}: range {} counts backwards; write it as low-high",
                 str::Quote(answer), str::Quote(item));
  }
  return span{*low, *high};
}

}  // namespace

tavro::Result<std::vector<int>> ParseSelection(std::string_view answer, int n) {
  if (n < 0) return Failf("selection: batch size {} is negative", n);
  std::string_view trimmed = str::TrimSpace(answer);
  if (trimmed.empty()) {
    return Failf("selection: empty; answer {}, {}, or a list like 1,3-5", "all", "none");
  }
  std::string lower = str::ToLower(trimmed);
  std::vector<int> chosen;
  if (lower == "all") {
    for (int i = 1; i <= n; ++i) chosen.push_back(i);
    return chosen;
  }
  if (lower == "none") return chosen;

  std::set<int64_t> seen;
  for (const std::string& raw : str::Split(trimmed, ",")) {
    std::string_view item = str::TrimSpace(raw);
    if (item.empty()) {
      return Failf("selection {}: empty item; write a list like 1,3-5", str::Quote(answer));
    }
    if (str::EqualFold(item, "all") || str::EqualFold(item, "none")) {
      return Failf("selection {}: {} cannot be combined with other items", str::Quote(answer),
                   str::ToLower(item));
    }
    auto r = parseItem(item, answer);
    if (!r) return Fail(r.error());
    // Out of range is met before the loop could run long: n bounds it.
    for (int64_t i = r->low; i <= r->high; ++i) {
      if (i < 1 || i > n) {
        return Failf("selection {}: {} is out of range 1-{}", str::Quote(answer), i, n);
      }
      if (!seen.insert(i).second) {
        return Failf("selection {}: {} is selected more than once", str::Quote(answer), i);
      }
    }
  }
  chosen.assign(seen.begin(), seen.end());
  return chosen;
}

}  // namespace tavro::ingest
