// A batch killed with SIGKILL at random moments must never lose a file, and
// its manifest must roll back every move that completed; two batches over
// the same files, one of them killed, leave two manifests that each roll
// back exactly their own moves.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "base/sha256.hpp"
#include "support/support.hpp"
#include "vaultkit/move/move.hpp"

namespace tavro::move {
namespace {

namespace stdfs = std::filesystem;

constexpr int kFiles = 300;

std::vector<std::string> FilesUnder(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = stdfs::recursive_directory_iterator(dir, ec);
       !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec)) out.push_back(it->path().string());
  }
  return out;
}

// A scratch folder in memory when the machine has one: a kill needs no disk
// flush to be survived, and thousands of flushes on a busy disk take long.
class Scratch {
 public:
  Scratch() {
    std::string tmpl = "/dev/shm/tavro-crash-XXXXXX";
    if (::mkdtemp(tmpl.data()) != nullptr) {
      path_ = tmpl;
    } else {
      fallback_ = std::make_unique<test::TempDir>();
      path_ = fallback_->Path();
    }
  }
  ~Scratch() {
    if (fallback_) return;
    std::error_code ec;
    stdfs::remove_all(path_, ec);
  }
  std::string Sub(const std::string& rel) const { return path_ + "/" + rel; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::unique_ptr<test::TempDir> fallback_;
};

std::string DigestOr(const std::string& p) {
  auto d = hash::SHA256File(p);
  return d ? *d : "";
}

// An engine over the scratch folder and a batch of kFiles documents from its
// inbox, with their digests.
struct Batch {
  Engine e;
  std::vector<Op> ops;
  std::vector<std::string> digests;

  Batch(const Scratch& d, unsigned seed) {
    e.ManifestDir = d.Sub("manifests");
    e.StagingDir = d.Sub("staging");
    e.VaultRoot = d.Path();
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = fmt::format("f{:03}.txt", i);
      const std::string content = fmt::format("document {} of run {}\n", i, seed);
      test::WriteFile(d.Sub("inbox/" + name), content);
      ops.push_back({d.Sub("inbox/" + name), d.Sub(fmt::format("filed/{}/{}", i % 7, name))});
      digests.push_back(hash::SHA256Hex(content));
    }
  }
};

TEST(MoveCrash, KilledBatchLosesNothingAndRollsBack) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Scratch d;
    auto [e, ops, digests] = Batch(d, seed);

    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto out = e.Execute("ingest", ops);
      ::_exit(out.Ok() ? 0 : 1);
    }
    // Kill once a random number of files has been retired, a little later
    // still, so that the kill lands at any step of a move.
    std::mt19937 rng(seed);
    const size_t after = seed == 1 ? 0 : rng() % kFiles;
    const auto extraMicros = static_cast<useconds_t>(rng() % 3000);
    int status = 0;
    bool exited = false;
    while (FilesUnder(d.Sub("staging")).size() < after) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        break;
      }
      ::usleep(100);
    }
    if (!exited) {
      ::usleep(extraMicros);
      ::kill(pid, SIGKILL);
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }

    // Nothing lost: each document is at its source, or at its destination
    // with its source retired.
    std::set<std::string> staged;
    for (auto& f : FilesUnder(d.Sub("staging"))) staged.insert(DigestOr(f));
    for (int i = 0; i < kFiles; ++i) {
      const bool atSource = DigestOr(ops[i].Src) == digests[i];
      const bool filed = DigestOr(ops[i].Dst) == digests[i] && staged.count(digests[i]) > 0;
      EXPECT_TRUE(atSource || filed) << ops[i].Src;
      EXPECT_FALSE(atSource && staged.count(digests[i])) << ops[i].Src;
    }

    // Every completed move is rolled back.
    auto manifests = FilesUnder(d.Sub("manifests"));
    ASSERT_LE(manifests.size(), 1u);
    if (manifests.empty()) {
      EXPECT_TRUE(staged.empty());
      continue;
    }
    auto m = ReadManifest(manifests[0]);
    // A manifest cut short by the kill is possible only before the first move.
    if (staged.empty() && !m) continue;
    ASSERT_TRUE(m) << m.error().Message();
    if (!staged.empty()) {
      EXPECT_EQ(m->Rows.size(), static_cast<size_t>(kFiles));
    }
    auto back = e.Rollback(*m);
    ASSERT_TRUE(back.Ok()) << back.Err->Message();
    EXPECT_EQ(back.Result->Moved.size(), staged.size());
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(DigestOr(ops[i].Src), digests[i]) << ops[i].Src;
  }
}

// One process filing what is still in the inbox under the vault's lock, as
// ingest does; never returns.
[[noreturn]] void fileUnderLock(const Engine& e, const std::vector<Op>& ops) {
  auto lock = LockVault(e, Context(), std::chrono::seconds(60));
  if (!lock) ::_exit(2);
  Engine mine = e;
  mine.Held = &*lock;
  std::vector<Op> left;
  for (const auto& o : ops) {
    if (fs::LstatKind(o.Src) == fs::Kind::regular) left.push_back(o);
  }
  auto out = mine.Execute("ingest", left);
  ::_exit(out.Ok() ? 0 : 1);
}

TEST(MoveCrash, ConcurrentBatchesOneKilledEachRollBackTheirOwn) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Scratch d;
    auto [e, ops, digests] = Batch(d, seed);

    pid_t pids[2];
    for (pid_t& pid : pids) {
      pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) fileUnderLock(e, ops);
    }
    // Kill one of them once a random number of files has been retired.
    std::mt19937 rng(seed);
    const size_t victim = rng() % 2;
    const size_t after = rng() % kFiles;
    const auto extraMicros = static_cast<useconds_t>(rng() % 3000);
    int status = 0;
    bool exited = false;
    while (FilesUnder(d.Sub("staging")).size() < after) {
      if (::waitpid(pids[victim], &status, WNOHANG) == pids[victim]) {
        exited = true;
        break;
      }
      ::usleep(100);
    }
    if (!exited) {
      ::usleep(extraMicros);
      ::kill(pids[victim], SIGKILL);
      ASSERT_EQ(::waitpid(pids[victim], &status, 0), pids[victim]);
    }
    ASSERT_EQ(::waitpid(pids[1 - victim], &status, 0), pids[1 - victim]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The next change of the vault finishes whatever the killed one left.
    ASSERT_TRUE(LockVault(e));

    // Nothing lost, nothing half filed, no partial copy left.
    std::multiset<std::string> staged;
    for (auto& f : FilesUnder(d.Sub("staging"))) {
      if (stdfs::path(f).filename() != ".tavro.lock") staged.insert(DigestOr(f));
    }
    for (auto& f : FilesUnder(d.Path())) {
      EXPECT_EQ(stdfs::path(f).filename().string().find(".tavro-copy-"), std::string::npos) << f;
    }
    std::set<std::string> filed;
    for (int i = 0; i < kFiles; ++i) {
      const bool atSource = DigestOr(ops[i].Src) == digests[i];
      const bool atDest = DigestOr(ops[i].Dst) == digests[i];
      EXPECT_NE(atSource, atDest) << ops[i].Src;
      // Its retired source when it was filed; and a copy the killed batch
      // made but could not keep (its source was not retired) is staged too.
      EXPECT_GE(staged.count(digests[i]), atDest ? 1u : 0u) << ops[i].Src;
      EXPECT_LE(staged.count(digests[i]), atDest ? 2u : 1u) << ops[i].Src;
      if (atDest) filed.insert(ops[i].Dst);
    }

    // Each manifest holds exactly the moves its batch made, and rolls back
    // exactly those.
    std::set<std::string> recorded;
    size_t rows = 0;
    const auto manifests = FilesUnder(d.Sub("manifests"));
    ASSERT_LE(manifests.size(), 2u);
    std::vector<Manifest> read;
    for (const auto& p : manifests) {
      auto m = ReadManifest(p);
      ASSERT_TRUE(m) << m.error().Message();
      for (const auto& r : m->Rows) recorded.insert(r.CurrentPath);
      rows += m->Rows.size();
      read.push_back(*m);
    }
    EXPECT_EQ(recorded, filed);
    EXPECT_EQ(rows, filed.size());
    for (const auto& m : read) {
      auto back = e.Rollback(m);
      ASSERT_TRUE(back.Ok()) << back.Err->Message();
      EXPECT_EQ(back.Result->Moved.size(), m.Rows.size());
      EXPECT_THAT(back.Result->Warnings, ::testing::IsEmpty());
    }
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(DigestOr(ops[i].Src), digests[i]) << ops[i].Src;
  }
}

}  // namespace
}  // namespace tavro::move
