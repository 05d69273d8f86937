// Reading the audit log through for the line of one change, as a rollback
// does: a log of ordinary tag lines with the one line asked for at its
// start, so the whole log is read. Its cost grows with the log alone, and
// what is held at once is one line.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "vaultkit/audit/audit.hpp"

namespace {

// A log of about `bytes`: the line of a move, then tag lines.
std::string writeLog(const std::string& dir, size_t bytes) {
  const std::string at = dir + "/vault.log";
  tavro::audit::Entry move;
  move.Time = "2026-01-02T03:04:05Z";
  move.Op = "move";
  move.Paths = {"/v/Financial/b.txt"};
  move.Manifest = "/v/manifests/20260102-030405_move.csv";
  tavro::audit::Entry tag;
  tag.Time = "2026-01-02T03:04:05Z";
  tag.Op = "tag";
  tag.Actor = "jonah";
  tag.Paths = {"/v/Financial/Jonah-Vesk/FY 2024/Invoice_Jonah-Vesk_INV-1_2024.pdf"};
  tag.Detail = {{"added", "tax"}, {"removed", ""}};
  const std::string line = tavro::audit::Encode(tag) + "\n";
  std::string text = tavro::audit::Encode(move) + "\n";
  while (text.size() < bytes) text += line;
  std::FILE* f = std::fopen(at.c_str(), "w");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return at;
}

void BM_ScanForOneChangesLine(benchmark::State& st) {
  char templ[] = "/tmp/tavro-bench-XXXXXX";
  const std::string dir = ::mkdtemp(templ);
  const auto bytes = static_cast<size_t>(st.range(0));
  const tavro::audit::Log log(writeLog(dir, bytes));
  const std::string name = "20260102-030405_move.csv";
  for (auto _ : st) {
    bool found = false;
    auto s = log.Scan([&](std::string_view l) { return l.find(name) != std::string_view::npos; },
                      [&](tavro::audit::Entry&& e) {
                        found = found || e.Op == "move";
                        return true;
                      });
    benchmark::DoNotOptimize(found);
    if (!s || !found) st.SkipWithError("the line was not found");
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * bytes));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ScanForOneChangesLine)->Arg(16 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
