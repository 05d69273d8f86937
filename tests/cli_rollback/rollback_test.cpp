// rollback and log as a person or a script runs them, on a vault whose
// manifest was written by the move engine itself.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "base/sha256.hpp"
#include "support/support.hpp"
#include "vaultkit/move/move.hpp"

namespace tavro::test {
namespace {

struct RollbackE2E : ::testing::Test {
  TempDir world;
  std::string vault = world.Sub("vault");

  void SetUp() override {
    WriteFile(vault + "/vault.yaml", "version: 1\nvault_root: .\npeople:\n  - name: Jonah Vesk\n    tag: jonah\n");
    ASSERT_TRUE(fs::MkdirAll(world.Sub("elsewhere")));
  }
  // Run from a folder outside the vault, naming the vault with --vault.
  RunResult run(std::vector<std::string> args) const {
    RunOptions o;
    o.root = world.Path();
    o.workDir = world.Sub("elsewhere");
    args.insert(args.begin(), {"--vault", vault});
    return RunTavro(args, o);
  }
  std::string V(const std::string& rel) const { return vault + "/" + rel; }
};

TEST_F(RollbackE2E, ListPreviewApplyTwiceAndLog) {
  auto none = run({"rollback"});
  EXPECT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(none.out, "no manifests in " + V("manifests") + "\n");
  auto empty = run({"log"});
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_EQ(empty.out, "no audit entries yet (" + V("vault.log") + ")\n");

  WriteFile(V("inbox/a.pdf"), "A");
  WriteFile(V("inbox/b.pdf"), "B");
  move::Engine e;
  e.ManifestDir = V("manifests");
  e.StagingDir = V("_To-Delete-After-Verification");
  auto moved = e.Execute("move", {{V("inbox/a.pdf"), V("filed/a.pdf")}, {V("inbox/b.pdf"), V("filed/b.pdf")}});
  ASSERT_TRUE(moved.Ok());
  const std::string manifest = moved.Result->Manifest.Path;
  const std::string name = manifest.substr(manifest.rfind('/') + 1);

  auto list = run({"rollback"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.out, "manifests in " + V("manifests") + ":\n  " + name +
                          "\n\nreverse one with `tavro rollback <manifest>`\n");

  // Without a terminal nothing is changed and the answer is exit code 3.
  auto ask = run({"rollback", name});
  EXPECT_EQ(ask.exitCode, 3);
  EXPECT_EQ(ask.out, "reverse " + name + " (move), 2 file(s):\n  " + V("filed/a.pdf") + "\n    -> " +
                         V("inbox/a.pdf") + "\n  " + V("filed/b.pdf") + "\n    -> " + V("inbox/b.pdf") + "\n");
  EXPECT_FALSE(fs::Exists(V("inbox/a.pdf")));

  auto apply = run({"rollback", name, "--yes"});
  EXPECT_EQ(apply.exitCode, 0) << apply.err;
  EXPECT_EQ(apply.out, "restored " + V("inbox/a.pdf") + "\nrestored " + V("inbox/b.pdf") +
                           "\n\n2 restored, 0 skipped\n");
  EXPECT_EQ(ReadFile(V("inbox/a.pdf")), "A");
  EXPECT_EQ(ReadFile(V("inbox/b.pdf")), "B");
  EXPECT_FALSE(fs::Exists(V("filed/a.pdf")));

  auto again = run({"rollback", manifest, "--yes", "--json"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  auto env = nlohmann::json::parse(again.out);
  EXPECT_EQ(env["status"], "ok");
  EXPECT_EQ(env["manifest"], manifest);
  EXPECT_EQ(env["op"], "move");
  EXPECT_EQ(env["restored"], nlohmann::json::array());
  ASSERT_EQ(env["skipped"].size(), 2u);
  EXPECT_EQ(env["skipped"][0], (nlohmann::json{{"from", V("filed/a.pdf")}, {"to", V("inbox/a.pdf")}}));
  EXPECT_EQ(env["warnings"][1], V("filed/b.pdf") + ": not at its post-operation path, skipping");

  auto log = run({"log", "-n", "0", "--json"});
  EXPECT_EQ(log.exitCode, 0) << log.err;
  auto entries = nlohmann::json::parse(log.out)["entries"];
  ASSERT_EQ(entries.size(), 2u) << log.out;
  EXPECT_EQ(entries[0]["op"], "rollback");
  EXPECT_EQ(entries[0]["paths"], (nlohmann::json{V("inbox/a.pdf"), V("inbox/b.pdf")}));
  EXPECT_EQ(entries[0]["manifest"], manifest);
  EXPECT_EQ(entries[0]["detail"]["restored"], "2");
  EXPECT_EQ(entries[0]["detail"]["skipped"], "0");
  EXPECT_TRUE(entries[0]["detail"]["batch"].get<std::string>().ends_with("_rollback.csv")) << entries[0];
  EXPECT_EQ(entries[1]["detail"], (nlohmann::json{{"restored", "0"}, {"skipped", "2"}}));
  EXPECT_FALSE(entries[1].contains("paths"));

  auto human = run({"log", "-n", "1"});
  EXPECT_EQ(human.exitCode, 0);
  const std::string time = entries[1]["time"];
  EXPECT_EQ(human.out, time + "  rollback    \n    manifest: " + manifest +
                           "\n    restored: 0\n    skipped: 2\n");
}

// A rollback that fails part-way still audits and reports what it
// restored; run again, it restores the rest.
TEST_F(RollbackE2E, FailingPartWayAuditsWhatItRestored) {
  move::Engine e;
  e.ManifestDir = V("manifests");
  e.StagingDir = V("_To-Delete-After-Verification");
  std::vector<move::Op> ops;
  for (const char* n : {"a", "b", "c"}) {
    WriteFile(V(fmt::format("inbox/{}/{}.pdf", n, n)), n);
    ops.push_back({V(fmt::format("inbox/{}/{}.pdf", n, n)), V(fmt::format("filed/{}.pdf", n))});
  }
  auto moved = e.Execute("move", ops);
  ASSERT_TRUE(moved.Ok());
  const std::string manifest = moved.Result->Manifest.Path;
  // b's folder is now a file, so b cannot be put back.
  ASSERT_EQ(::rmdir(V("inbox/b").c_str()), 0);
  WriteFile(V("inbox/b"), "in the way");

  auto r = run({"rollback", manifest, "--yes", "--json"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  auto env = nlohmann::json::parse(r.out);
  EXPECT_EQ(env["status"], "error");
  EXPECT_NE(env["message"].get<std::string>().find("not a directory"), std::string::npos) << env["message"];
  EXPECT_EQ(env["restored"], (nlohmann::json::array({{{"from", V("filed/a.pdf")}, {"to", V("inbox/a/a.pdf")}}})));
  EXPECT_EQ(env["skipped"].size(), 2u);
  EXPECT_EQ(ReadFile(V("inbox/a/a.pdf")), "a");

  auto log = nlohmann::json::parse(run({"log", "--json"}).out)["entries"];
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["op"], "rollback");
  EXPECT_EQ(log[0]["paths"], (nlohmann::json{V("inbox/a/a.pdf")}));
  EXPECT_EQ(log[0]["detail"]["restored"], "1");
  EXPECT_EQ(log[0]["detail"]["skipped"], "2");
  // The rollback's own manifest, which a rollback of it is checked against.
  EXPECT_TRUE(log[0]["detail"]["batch"].get<std::string>().ends_with("_rollback.csv")) << log[0];

  ASSERT_EQ(::unlink(V("inbox/b").c_str()), 0);
  auto human = run({"rollback", manifest, "--yes"});
  EXPECT_EQ(human.exitCode, 0) << human.err;
  EXPECT_EQ(human.out, "restored " + V("inbox/b/b.pdf") + "\nrestored " + V("inbox/c/c.pdf") + "\nskipped  " +
                           V("filed/a.pdf") + "\n\n2 restored, 1 skipped\n");
}

TEST_F(RollbackE2E, MalformedManifestsFail) {
  WriteFile(V("manifests/x_move.csv"), "path,from,sha256\n");
  auto r = run({"rollback", "x_move.csv", "--yes"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "tavro: " + V("manifests/x_move.csv") + ": not a tavro manifest (unexpected header)\n");
  auto args = run({"rollback", "a", "b"});
  EXPECT_EQ(args.exitCode, 2);
  EXPECT_EQ(args.err, "tavro: accepts at most 1 arg(s), received 2\n");
}

// A line the log cannot read (a fragment a full disk left, with the next
// line glued to it) is named by its number, not passed over in silence.
TEST_F(RollbackE2E, LogNamesALineItCannotRead) {
  const std::string whole = R"({"time":"2026-01-02T03:04:05Z","op":"tag","actor":"me"})";
  WriteFile(V("vault.log"), whole + "\n" + R"({"time":"2026-01-02T03:05:00Z","op":"ing)" + whole + "\n" + whole + "\n");
  auto log = run({"log", "--json"});
  EXPECT_EQ(log.exitCode, 0) << log.err;
  auto env = nlohmann::json::parse(log.out);
  EXPECT_EQ(env["entries"].size(), 2u) << log.out;
  EXPECT_EQ(env["warnings"],
            nlohmann::json::array({V("vault.log") + ": line 2 cannot be read as an audit entry; it is not shown"}));
  auto human = run({"log"});
  EXPECT_EQ(human.exitCode, 0);
  EXPECT_NE(human.err.find("line 2 cannot be read"), std::string::npos) << human.err;
}

// The vault's folder renamed after a move: its manifest names the paths of
// then, and the rollback finds them beneath the vault's root of now. A
// manifest none of whose rows lie in the vault reverses nothing and fails
// saying so.
TEST_F(RollbackE2E, AVaultRenamedSinceItsManifestIsRolledBack) {
  WriteFile(world.Sub("inbox/a.pdf"), "A");
  WriteFile(V("inbox/b.pdf"), "B");
  move::Engine e;
  e.ManifestDir = V("manifests");
  e.StagingDir = V("_To-Delete-After-Verification");
  auto moved = e.Execute("move", {{world.Sub("inbox/a.pdf"), V("filed/a.pdf")}, {V("inbox/b.pdf"), V("filed/b.pdf")}});
  ASSERT_TRUE(moved.Ok());
  const std::string name = moved.Result->Manifest.Path.substr(moved.Result->Manifest.Path.rfind('/') + 1);
  const std::string old = vault;
  ASSERT_EQ(::rename(old.c_str(), world.Sub("renamed").c_str()), 0);
  vault = world.Sub("renamed");

  auto r = run({"rollback", name, "--yes", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  auto env = nlohmann::json::parse(r.out);
  EXPECT_EQ(env["restored"], (nlohmann::json{{{"from", V("filed/a.pdf")}, {"to", world.Sub("inbox/a.pdf")}},
                                              {{"from", V("filed/b.pdf")}, {"to", V("inbox/b.pdf")}}}));
  EXPECT_FALSE(env.contains("skipped")) << r.out;
  EXPECT_EQ(ReadFile(world.Sub("inbox/a.pdf")), "A");
  EXPECT_EQ(ReadFile(V("inbox/b.pdf")), "B");
  EXPECT_FALSE(fs::Exists(old));

  WriteFile(world.Sub("theirs.pdf"), "T");
  WriteFile(V("manifests/20240101-000000_move.csv"),
            "current_path,original_path,sha256\n" + world.Sub("theirs.pdf") + "," + V("inbox/t.pdf") + ",\n");
  auto refused = run({"rollback", "20240101-000000_move.csv", "--yes", "--json"});
  EXPECT_EQ(refused.exitCode, 1) << refused.out;
  EXPECT_NE(refused.err.find("nothing was reversed"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFile(world.Sub("theirs.pdf")), "T");
}

// A manifest planted in the vault's own folder, naming a file outside the
// vault with its digest as the post-operation path and a vault path as the
// original, takes nothing in and removes nothing outside; a rollback of the
// vault's own rollback still files its documents again.
TEST_F(RollbackE2E, APlantedManifestTakesNothingFromOutside) {
  WriteFile(world.Sub("home/.profile"), "PATH=/usr/bin\n");
  auto sha = hash::SHA256File(world.Sub("home/.profile"));
  ASSERT_TRUE(sha);
  for (const char* name : {"20240101-000000_rollback.csv", "20240101-000001_ingest.csv"}) {
    SCOPED_TRACE(name);
    WriteFile(V(std::string("manifests/") + name),
              "current_path,original_path,sha256\n" + world.Sub("home/.profile") + "," + V("docs/profile") + "," +
                  *sha + "\n");
    auto r = run({"rollback", name, "--yes", "--json"});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.err.find("nothing was reversed"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(world.Sub("home/.profile")), "PATH=/usr/bin\n");
    EXPECT_FALSE(fs::Exists(V("docs/profile")));
  }

  WriteFile(world.Sub("inbox/a.pdf"), "A");
  move::Engine e;
  e.ManifestDir = V("manifests");
  e.StagingDir = V("_To-Delete-After-Verification");
  ASSERT_TRUE(e.Execute("move", {{world.Sub("inbox/a.pdf"), V("filed/a.pdf")}}).Ok());
  auto list = [&] {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(V("manifests"))) {
      out.push_back(entry.path().filename());
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::string filed = list().back();
  ASSERT_EQ(run({"rollback", filed, "--yes"}).exitCode, 0);
  ASSERT_EQ(ReadFile(world.Sub("inbox/a.pdf")), "A");
  std::string back;
  for (const auto& n : list()) {
    if (n.ends_with("_rollback.csv") && n != "20240101-000000_rollback.csv") back = n;
  }
  ASSERT_FALSE(back.empty());
  auto again = run({"rollback", back, "--yes", "--json"});
  ASSERT_EQ(again.exitCode, 0) << again.err << again.out;
  EXPECT_EQ(ReadFile(V("filed/a.pdf")), "A");
  EXPECT_FALSE(fs::Exists(world.Sub("inbox/a.pdf")));
}

}  // namespace
}  // namespace tavro::test
