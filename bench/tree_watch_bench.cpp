// Following what a vault holds: the app walks every folder of the vault
// once and asks the system to watch each, when the vault is first followed.
// Two sizes of vault (folders of ten documents and their sidecars), so the
// walk is seen to grow with the vault and no faster; the floor is a bare
// walk of the same tree listing each entry once.
#include <dirent.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "core/vaults/tree_watch.hpp"

namespace {

namespace fs = std::filesystem;

// A vault of `folders` folders, four to a parent, each holding ten
// documents and their sidecars; made once per size.
const QString& vaultOf(int folders) {
  static std::map<int, std::unique_ptr<QTemporaryDir>> made;
  auto& dir = made[folders];
  if (!dir) {
    dir = std::make_unique<QTemporaryDir>();
    const fs::path root = dir->path().toStdString();
    std::vector<fs::path> all{root};
    for (int i = 1; i < folders; ++i) {
      all.push_back(all[(i - 1) / 4] / ("Folder-" + std::to_string(i)));
      fs::create_directory(all.back());
    }
    for (const fs::path& folder : all) {
      for (int d = 0; d < 10; ++d) {
        const std::string name = "Invoice_Jonah-Vesk_INV-" + std::to_string(d) + "_2024.pdf";
        std::ofstream(folder / name) << "x";
        std::ofstream(folder / ("." + name + ".meta.yaml")) << "doctype: invoice\n";
      }
    }
  }
  static QString path;
  path = dir->path();
  return path;
}

void BM_FollowAVault(benchmark::State& state) {
  const QString root = vaultOf(int(state.range(0)));
  tavro::app::TreeWatch tree;
  for (auto _ : state) {
    tree.follow(root);
    if (!tree.isWhole() || tree.folders() != state.range(0)) state.SkipWithError("not every folder was followed");
    tree.follow(std::nullopt);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FollowAVault)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// The floor: every entry of every folder listed once, nothing watched.
void BM_WalkTheSameTree(benchmark::State& state) {
  const std::string root = vaultOf(int(state.range(0))).toStdString();
  for (auto _ : state) {
    std::vector<std::string> pending{root};
    size_t entries = 0;
    while (!pending.empty()) {
      const std::string folder = std::move(pending.back());
      pending.pop_back();
      DIR* dir = ::opendir(folder.c_str());
      if (!dir) continue;
      while (const dirent* e = ::readdir(dir)) {
        ++entries;
        if (e->d_type == DT_DIR && e->d_name[0] != '.') pending.push_back(folder + "/" + e->d_name);
      }
      ::closedir(dir);
    }
    benchmark::DoNotOptimize(entries);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WalkTheSameTree)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
