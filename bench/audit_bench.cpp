// The audit log's readers at two sizes each:
// - reading the log through for the line of one change, as a rollback does:
//   a log of ordinary tag lines with the one line asked for at its start, so
//   the whole log is read; its cost grows with the log alone, and what is
//   held at once is one line;
// - the last entries, as `tavro log -n` shows them: read from the end, their
//   cost follows the entries shown, not the log;
// - a planted line the rollback's filter lets through, decoded straight into
//   its entry: the peak memory of reading it against its size, beside the
//   same line read through a whole JSON document as it was before.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "../tests/vaultkit/audit/oracle.hpp"
#include "vaultkit/audit/audit.hpp"

namespace {

std::string tagLine() {
  tavro::audit::Entry tag;
  tag.Time = "2026-01-02T03:04:05Z";
  tag.Op = "tag";
  tag.Actor = "jonah";
  tag.Paths = {"/v/Financial/Jonah-Vesk/FY 2024/Invoice_Jonah-Vesk_INV-1_2024.pdf"};
  tag.Detail = {{"added", "tax"}, {"removed", ""}};
  return tavro::audit::Encode(tag) + "\n";
}

// A log of about `bytes`: `head`, then tag lines up to the size, then `tail`.
std::string writeLog(const std::string& dir, size_t bytes, const std::string& head, const std::string& tail) {
  const std::string at = dir + "/vault.log";
  const std::string line = tagLine();
  std::string chunk;
  while (chunk.size() < (1u << 20)) chunk += line;
  std::FILE* f = std::fopen(at.c_str(), "w");
  std::fwrite(head.data(), 1, head.size(), f);
  for (size_t n = head.size(); n < bytes; n += chunk.size()) std::fwrite(chunk.data(), 1, chunk.size(), f);
  std::fwrite(tail.data(), 1, tail.size(), f);
  std::fclose(f);
  return at;
}

std::string tempDir() {
  char templ[] = "/tmp/tavro-bench-XXXXXX";
  return ::mkdtemp(templ);
}

// A field of /proc/self/status, in kB.
long statusKB(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  long kb = -1;
  while (f && std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, field, std::strlen(field)) == 0) kb = std::atol(line + std::strlen(field) + 1);
  }
  if (f) std::fclose(f);
  return kb;
}

// The peak memory `work` adds, in MB: run in a child whose heap left free
// by the fixture's making is given back first, its high-water mark then
// set to what it holds.
double childPeakMB(const std::function<bool()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    ::malloc_trim(0);
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    const long before = statusKB("VmRSS:");
    double mb = -1;
    if (work()) mb = static_cast<double>(statusKB("VmHWM:") - before) / 1024;
    (void)!::write(fds[1], &mb, sizeof mb);
    ::_exit(0);
  }
  ::close(fds[1]);
  double mb = -1;
  if (::read(fds[0], &mb, sizeof mb) != sizeof mb) mb = -1;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return mb;
}

void BM_ScanForOneChangesLine(benchmark::State& st) {
  const std::string dir = tempDir();
  const auto bytes = static_cast<size_t>(st.range(0));
  tavro::audit::Entry move;
  move.Time = "2026-01-02T03:04:05Z";
  move.Op = "move";
  move.Paths = {"/v/Financial/b.txt"};
  move.Manifest = "/v/manifests/20260102-030405_move.csv";
  const tavro::audit::Log log(writeLog(dir, bytes, tavro::audit::Encode(move) + "\n", ""));
  const std::string name = "20260102-030405_move.csv";
  for (auto _ : st) {
    bool found = false;
    auto s = log.Scan([&](std::string_view l) { return tavro::audit::Mentions(l, name); },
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

// The last n entries of a log of 64 MiB and 256 MiB (args: MiB, n).
void BM_TailOfALongLog(benchmark::State& st) {
  const std::string dir = tempDir();
  const auto bytes = static_cast<size_t>(st.range(0)) << 20;
  const int n = static_cast<int>(st.range(1));
  const tavro::audit::Log log(writeLog(dir, bytes, "", ""));
  for (auto _ : st) {
    auto got = log.Tail(n);
    if (!got || got->size() != static_cast<size_t>(n)) st.SkipWithError("the entries were not read");
    benchmark::DoNotOptimize(got);
  }
  st.counters["peak_mb"] = childPeakMB([&] {
    auto got = log.Tail(n);
    return got && got->size() == static_cast<size_t>(n);
  });
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TailOfALongLog)
    ->Args({64, 1})
    ->Args({256, 1})
    ->Args({64, 1000})
    ->Args({256, 1000})
    ->Unit(benchmark::kMicrosecond);

// One planted line of `MiB` that names a change as its op, among 16 MiB of
// ordinary lines, read as a rollback reads the log (args: MiB, shape: 0 one
// long string, 1 whole paths of 24 bytes, 2 paths of two bytes, the most a
// line read may cost, 3 empty paths, which cost more and are passed over,
// 4 empty detail values under keys of ten characters, 5 under keys of four
// letters, the first key's value of another type until it is written again
// at the end, which cost more and are passed over); `throughDocument` reads
// it as it was read before (not the detail shapes: a document looks each
// key up among those before it, so they would take hours).
void plantedLine(benchmark::State& st, bool throughDocument) {
  const std::string dir = tempDir();
  const auto lineBytes = static_cast<size_t>(st.range(0)) << 20;
  const int shape = static_cast<int>(st.range(1));
  std::string planted = R"({"time":"2026-01-02T03:04:05Z","op":"move","manifest":"/v/manifests/x_move.csv",)";
  if (shape == 0) {
    planted += R"("detail":{"k":")" + std::string(lineBytes, 'x') + R"("}})";
  } else if (shape >= 4) {
    // Each key written once: ten characters, or (shape 5) four letters, the
    // line's first key written again at its end.
    const auto key = [&](size_t i) {
      if (shape == 4) {
        char k[16];
        std::snprintf(k, sizeof k, "key%07zu", i);
        return std::string(k);
      }
      static constexpr char kLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
      std::string k;
      for (int d = 0; d < 4; ++d, i /= 62) k += kLetters[i % 62];
      return k;
    };
    planted += std::string(R"("detail":{")") + key(0) + (shape == 5 ? R"(":1)" : R"(":"")");
    for (size_t i = 1; planted.size() < lineBytes; ++i) planted += ",\"" + key(i) + "\":\"\"";
    planted += shape == 5 ? ",\"" + key(0) + "\":\"\"}}" : std::string("}}");
  } else {
    const std::string path = shape == 1 ? "\"/v/Financial/2024/a.pdf\"" : shape == 2 ? "\"/a\"" : "\"\"";
    planted += R"("paths":[)";
    for (size_t i = 0; planted.size() < lineBytes; ++i) planted += (i ? "," : "") + path;
    planted += "]}";
  }
  planted += "\n";
  const std::string at = writeLog(dir, 16 << 20, "", planted);
  const size_t size = planted.size();
  planted.clear();
  planted.shrink_to_fit();
  const tavro::audit::Log log(at);
  auto read = [&] {
    size_t entries = 0;
    if (throughDocument) {
      // One line held at a time as before, each one the filter lets through
      // read into a whole document first.
      auto s = log.Scan(
          [&](std::string_view l) {
            tavro::audit::Entry e;
            if (tavro::audit::Mentions(l, R"("move")") && tavro::audit::oracle::Decode(l, e)) ++entries;
            return false;
          },
          [](tavro::audit::Entry&&) { return true; });
      return s && entries == 1;
    }
    auto s = log.Scan([](std::string_view l) { return tavro::audit::Mentions(l, R"("move")"); },
                      [&](tavro::audit::Entry&&) {
                        ++entries;
                        return true;
                      });
    // The lines of empty paths and of four-letter keys cost more than any
    // line tavro writes: passed over.
    return s && entries == (shape == 3 || shape == 5 ? 0u : 1u);
  };
  const double peak = childPeakMB(read);
  for (auto _ : st) {
    if (!read()) st.SkipWithError("the planted line was not read as it should be");
  }
  st.counters["line_mb"] = static_cast<double>(size) / (1 << 20);
  st.counters["peak_mb"] = peak;
  st.counters["peak_per_line"] = peak / (static_cast<double>(size) / (1 << 20));
  std::filesystem::remove_all(dir);
}
void BM_PlantedLine(benchmark::State& st) { plantedLine(st, false); }
void BM_PlantedLineThroughADocument(benchmark::State& st) { plantedLine(st, true); }
BENCHMARK(BM_PlantedLine)
    ->Args({16, 0})
    ->Args({32, 0})
    ->Args({16, 1})
    ->Args({32, 1})
    ->Args({16, 2})
    ->Args({32, 2})
    ->Args({16, 3})
    ->Args({32, 3})
    ->Args({16, 4})
    ->Args({32, 4})
    ->Args({16, 5})
    ->Args({32, 5})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_PlantedLineThroughADocument)
    ->Args({16, 0})
    ->Args({32, 0})
    ->Args({16, 1})
    ->Args({32, 1})
    ->Args({16, 2})
    ->Args({32, 2})
    ->Args({16, 3})
    ->Args({32, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
