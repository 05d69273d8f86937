// Feeds arbitrary bytes to the audit log's readers, as a log file: each
// line decodes as a whole JSON document read into an entry would (unless it
// would cost more than any line tavro writes), a filter for a whole string
// lets through every line that holds it, and the last entries read from the
// end are those of the whole log read from its start.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "memory_file.hpp"
#include "../vaultkit/audit/oracle.hpp"
#include "base/strings.hpp"
#include "vaultkit/audit/audit.hpp"

namespace {

// One file reused for every input: the log is read only as a file of its
// own, never through a link such as a memory file's path.
const tavro::fuzz::DiskFile& File() {
  static const tavro::fuzz::DiskFile file("tavro-fuzz-audit");
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tavro::audit::Entry;
  const std::string_view in(reinterpret_cast<const char*>(data), size);

  // Each line, as the whole-log reading before would read it.
  std::vector<Entry> entries;
  std::string_view text = in;
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  for (size_t from = 0; !text.empty() && from <= text.size();) {
    size_t nl = text.find('\n', from);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = text.substr(from, nl - from);
    from = nl + 1;
    if (tavro::str::TrimSpace(line).empty()) continue;
    Entry got, want;
    const bool ok = tavro::audit::Decode(line, got);
    const bool wanted = tavro::audit::oracle::Decode(line, want);
    // A line of 6 KiB or less never costs more than the decoder holds: a
    // detail value costs at most 18.7 times its bytes (112 for `"":"",`).
    if (ok != wanted && (ok || line.size() <= 6144)) std::abort();
    if (ok && got != want) std::abort();
    if (!ok) continue;
    if (!got.Op.empty() && !tavro::audit::Mentions(line, "\"" + got.Op + "\"")) std::abort();
    if (!got.Manifest.empty() && !tavro::audit::Mentions(line, got.Manifest)) std::abort();
    entries.push_back(std::move(got));
  }

  const std::string& path = File().Path();
  File().Store(in);
  const tavro::audit::Log log(path);
  std::vector<Entry> scanned;
  if (!log.Scan({}, [&](Entry&& e) {
        scanned.push_back(std::move(e));
        return true;
      })) {
    std::abort();
  }
  if (scanned != entries) std::abort();
  for (int n : {0, 1, 3}) {
    auto tail = log.Tail(n);
    if (!tail) std::abort();
    const size_t keep = n == 0 ? entries.size() : std::min<size_t>(static_cast<size_t>(n), entries.size());
    if (*tail != std::vector<Entry>(entries.end() - static_cast<std::ptrdiff_t>(keep), entries.end())) std::abort();
  }
  return 0;
}
