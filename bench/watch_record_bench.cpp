// What `tavro watch` does at start for each watched folder: list the folder,
// read the record of what the last watch saw, and tell what arrived since.
// Two sizes of folder (folders of ten files), with a tenth of the files new
// since the record was kept, so the catch-up is seen to grow with the folder
// and no faster.
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/path.hpp"
#include "cli/watch_record.hpp"

namespace {

namespace fs = std::filesystem;

struct Folder {
  fs::path root;
  std::string state;
  ~Folder() { fs::remove_all(root); }
};

// A drop folder of `files` files, ten to a folder, watched once (its record
// kept) before a tenth more arrived; made once per size.
const Folder& folderOf(int files) {
  static std::map<int, std::unique_ptr<Folder>> made;
  auto& f = made[files];
  if (f) return *f;
  f = std::make_unique<Folder>();
  f->root = fs::temp_directory_path() / ("tavro-bench-watch-" + std::to_string(files));
  fs::remove_all(f->root);
  f->state = (f->root / "state").string();
  const fs::path drop = f->root / "drop";
  auto write = [&](int i) {
    const fs::path dir = drop / ("Client-" + std::to_string(i / 10));
    fs::create_directories(dir);
    std::ofstream(dir / ("scan-" + std::to_string(i) + ".pdf")) << "scan " << i;
  };
  for (int i = 0; i < files; ++i) write(i);
  auto record = tavro::cli::WatchRecord::Open(f->state, (f->root / "vault").string(), drop.string());
  if (!record || !record->Since({[](const std::string&) { return true; }, [](const std::string&) { return false; }}) ||
      !record->Keep()) {
    std::abort();
  }
  for (int i = files; i < files + files / 10; ++i) write(i);
  return *f;
}

void BM_WhatArrivedSince(benchmark::State& state) {
  const int files = int(state.range(0));
  const Folder& f = folderOf(files);
  auto record =
      tavro::cli::WatchRecord::Open(f.state, (f.root / "vault").string(), (f.root / "drop").string());
  if (!record) std::abort();
  for (auto _ : state) {
    auto arrived = record->Since({[](const std::string&) { return true; }, [](const std::string&) { return false; }});
    if (!arrived || arrived->size() != size_t(files / 10)) state.SkipWithError("not every arrival was found");
  }
  state.SetItemsProcessed(state.iterations() * (files + files / 10));
}
BENCHMARK(BM_WhatArrivedSince)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
