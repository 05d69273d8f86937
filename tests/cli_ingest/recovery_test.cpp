// A filing killed after its moves, as the next tavro meets it: finished
// before anything else a change does, reported by the commands that change
// nothing, and finished from what is on disk in the vault rather than from
// what its records or its inbox say.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/context.hpp"
#include "base/sha256.hpp"
#include "cli/cli.hpp"
#include "support/computer.hpp"
#include "support/support.hpp"
#include "vaultkit/audit/audit.hpp"
#include "vaultkit/config/config.hpp"
#include "vaultkit/ingest/ingest.hpp"
#include "vaultkit/move/hook_backend.hpp"
#include "vaultkit/move/move.hpp"
#include "vaultkit/sidecar/sidecar.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro {
namespace {

using nlohmann::json;
using test::RunResult;
namespace stdfs = std::filesystem;

std::string Invoice(int n) {
  const std::string id = "INV-" + std::to_string(n);
  return "TAX INVOICE\nInvoice No: " + id + "\nInvoice Number: " + id + "\nDate: 2024-03-15\nBill to: Jonah Vesk\n";
}

// Whether process `pid` has `file` open to append to it.
bool Appending(pid_t pid, const std::string& file) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  for (auto it = stdfs::directory_iterator(proc + "/fd", ec); !ec && it != stdfs::directory_iterator();
       it.increment(ec)) {
    if (stdfs::read_symlink(it->path(), ec) != file) continue;
    std::ifstream info(proc + "/fdinfo/" + it->path().filename().string());
    for (std::string key; info >> key;) {
      std::string value;
      info >> value;
      if (key == "flags:" && (std::strtol(value.c_str(), nullptr, 8) & O_APPEND)) return true;
    }
  }
  return false;
}

class Recovery : public ::testing::Test {
 protected:
  // The commands run in this process are the same user's as those Tavro
  // runs: they share its state folder.
  void TearDown() override { ::setenv("XDG_STATE_HOME", state_.c_str(), 1); }
  void SetUp() override {
    state_ = std::getenv("XDG_STATE_HOME");
    ::setenv("XDG_STATE_HOME", dir_.Sub("world/home/.local/state").c_str(), 1);
    test::WriteFile(Vault() + "/vault.yaml", "version: 1\nvault_root: " + Vault() +
                                                 "\npeople:\n  - name: Jonah Vesk\n    tag: jonah-vesk\n"
                                                 "classify:\n  engine: rules\n");
    stdfs::create_directories(Scans());
  }

  std::string Vault() const { return dir_.Sub("vault"); }
  // The computer the runs of the test's world are.
  std::string Tag() const {
    test::RunOptions o;
    o.root = dir_.Sub("world");
    return test::ComputerOf(o, Vault()).Tag;
  }
  std::string Scans(const std::string& name = "") const {
    return name.empty() ? dir_.Sub("scans") : dir_.Sub("scans/" + name);
  }
  std::string Filed(int n, const std::string& root = "") const {
    return (root.empty() ? Vault() : root) + "/Financial/Jonah-Vesk/FY 2024/Invoice_Jonah-Vesk_INV-" +
           std::to_string(n) + "_2024.txt";
  }
  std::string Record(const std::string& root = "") const {
    return (root.empty() ? Vault() : root) + "/_To-Delete-After-Verification/" + ingest::FilingRecordName(Tag());
  }

  RunResult Tavro(std::vector<std::string> args, const std::string& vault = "",
                  std::map<std::string, std::string> env = {}) const {
    args.insert(args.begin(), {"--vault", vault.empty() ? Vault() : vault});
    test::RunOptions o;
    o.root = dir_.Sub("world");
    o.env = std::move(env);
    return test::RunTavro(args, o);
  }
  // The same on a disk with no room left: no regular file can grow.
  RunResult TavroOnAFullDisk(std::vector<std::string> args) const {
    args.insert(args.begin(), {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$@\"",
                               test::TavroBinary(), "--vault", Vault()});
    test::RunOptions o;
    o.root = dir_.Sub("world");
    return test::RunProgram(args, o);
  }
  static json Parse(const RunResult& r) {
    json j = json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.out << r.err;
    return j;
  }

  // Files invoices `numbers` from the scans folder as `tavro ingest --yes`
  // does, in a child killed right after the last source is retired: every
  // move is made, nothing that follows the moves is written. `manifest`
  // receives the manifest the batch left. `tz`, when given, is the child's
  // time zone.
  void KillAfterMoves(const std::vector<int>& numbers, std::string* manifest, const char* tz = nullptr) {
    ASSERT_NO_FATAL_FAILURE(KillFiling(numbers, numbers.size(), Kill::afterRetiring, manifest, tz));
    for (int n : numbers) {
      ASSERT_TRUE(stdfs::exists(Filed(n))) << n;
      ASSERT_FALSE(sidecar::Read(Filed(n))->has_value()) << n;
    }
  }

  // Files invoices `numbers` as `tavro ingest --yes` does, in a child killed
  // as it is about to put aside the source of the `kill`-th: the moves before
  // it are made, its copy is made and its source not yet retired, and the
  // rest are not begun.
  void KillAtRetire(const std::vector<int>& numbers, size_t kill, std::string* manifest) {
    ASSERT_NO_FATAL_FAILURE(KillFiling(numbers, kill, Kill::beforeRetiring, manifest, nullptr));
  }

  enum class Kill { beforeRetiring, afterRetiring };
  // Files invoices `numbers` in a child killed `when` it retires the
  // `retiring`-th source; `manifest` receives the manifest the batch left.
  void KillFiling(const std::vector<int>& numbers, size_t retiring, Kill when, std::string* manifest,
                  const char* tz) {
    std::vector<std::string> paths;
    for (int n : numbers) {
      paths.push_back(Scans("acme-" + std::to_string(n) + ".txt"));
      test::WriteFile(paths.back(), Invoice(n));
    }
    auto loaded = config::LoadFile(Vault() + "/vault.yaml");
    ASSERT_TRUE(loaded.has_value()) << loaded.error().Message();
    cfg_.emplace(std::move(*loaded));
    auto pl = ingest::New(&*cfg_);
    ASSERT_TRUE(pl.has_value());
    auto props = pl->Analyze(Context(), paths);
    ASSERT_TRUE(props.has_value());
    const auto before = ManifestNames();
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (tz) {
        ::setenv("TZ", tz, 1);
        ::tzset();
      }
      auto lock = move::LockVault(*pl->Engine);
      if (!lock) ::_exit(2);
      pl->Engine->Held = &*lock;
      size_t retired = 0;
      pl->Engine->Rename = [&](const std::string& from, const std::string& to) -> Status {
        if (when == Kill::beforeRetiring && retired + 1 == retiring) ::raise(SIGKILL);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
          return Fail(Error::FromErrno(errno, "rename", from));
        }
        if (++retired == retiring && when == Kill::afterRetiring) ::raise(SIGKILL);
        return {};
      };
      (void)pl->Execute(Context(), *props);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    for (const auto& m : ManifestNames()) {
      if (!before.contains(m)) *manifest = Vault() + "/manifests/" + m;
    }
    ASSERT_FALSE(manifest->empty());
  }

  std::set<std::string> ManifestNames() const {
    std::set<std::string> out;
    if (!stdfs::exists(Vault() + "/manifests")) return out;
    for (const auto& e : stdfs::directory_iterator(Vault() + "/manifests")) out.insert(e.path().filename());
    return out;
  }

  std::vector<audit::Entry> AuditLines() const {
    auto lines = audit::Log(Vault() + "/vault.log").Tail(0);
    EXPECT_TRUE(lines.has_value());
    return lines ? *lines : std::vector<audit::Entry>{};
  }

  // Whether `n` was given what the filing had left to write after its move.
  void ExpectFinished(int n, const std::string& root = "") const {
    auto meta = sidecar::Read(Filed(n, root));
    ASSERT_TRUE(meta.has_value() && meta->has_value()) << Filed(n, root);
    EXPECT_EQ((*meta)->Identifier, "INV-" + std::to_string(n));
    EXPECT_EQ(*tags::Read(Filed(n, root)), (std::vector<std::string>{"active", "fy2024", "jonah-vesk"}));
  }

  // Whether doctor and lint name the batch of `manifest` as pending, with the
  // command that finishes it, and leave `doc` as the kill left it.
  void ExpectReported(const std::string& manifest, const std::string& doc) const {
    RunResult doctor = Tavro({"doctor", "--json"});
    json report = Parse(doctor);
    json pending;
    for (const auto& check : report["checks"]) {
      if (check["name"] == "pending-batch") pending = check;
    }
    ASSERT_FALSE(pending.is_null()) << doctor.out;
    EXPECT_EQ(pending["status"], "warn");
    EXPECT_EQ(pending["detail"], "an interrupted ingest (" + manifest + ") is not finished");
    EXPECT_EQ(pending["fix"], "`tavro lint --fix` (or any command that changes the vault) finishes it first");
    RunResult lint = Tavro({"lint"});
    EXPECT_TRUE(lint.err.starts_with("warning: an interrupted ingest (" + manifest + ") is not finished"))
        << lint.err;
    EXPECT_FALSE(sidecar::Read(doc)->has_value()) << "a report changed the vault";
  }

  std::string Lock() const { return Vault() + "/_To-Delete-After-Verification/" + move::LockName(Tag()); }

  // Doctor's checks by name, as their details.
  std::map<std::string, std::vector<std::string>> Doctor() const {
    std::map<std::string, std::vector<std::string>> out;
    const json report = Parse(Tavro({"doctor", "--json"}));
    for (const auto& c : report["checks"]) out[c["name"]].push_back(c["detail"]);
    return out;
  }

  // Rolls back the batch of `manifest`, which cannot be finished, as
  // `tavro rollback` does, in a child killed right after its `kill`-th move
  // (`atCopy`: once that move's copy is made, before its source is retired).
  void KillRollback(const std::string& manifest, size_t kill, bool atCopy = false) {
    auto m = move::ReadManifest(manifest);
    ASSERT_TRUE(m.has_value());
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      move::Engine e = move::New(*cfg_);
      e.RollingBack = manifest;
      e.Finish = [](const move::Recovered&) -> Status { return Fail(Error("a folder stands at a sidecar's name")); };
      auto lock = move::LockVault(e);
      if (!lock) ::_exit(2);
      e.Held = &*lock;
      size_t retired = 0;
      e.Rename = [&](const std::string& from, const std::string& to) -> Status {
        // A sidecar is retired after its document, as part of its move.
        const bool document = !from.ends_with(".meta.yaml");
        if (atCopy && document && retired + 1 == kill) ::raise(SIGKILL);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
          return Fail(Error::FromErrno(errno, "rename", from));
        }
        if (document && ++retired == kill && !atCopy) ::raise(SIGKILL);
        return {};
      };
      (void)e.Rollback(*m);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }

  test::TempDir dir_;
  std::optional<config::Config> cfg_;
  std::string state_;
};

// Killed after its moves, a filing leaves nothing in the inbox to propose
// again. Commands that change nothing name it and the command that finishes
// it; any command that would change the vault finishes it first, also when
// it has nothing of its own to do.
TEST_F(Recovery, AFilingKilledAfterItsMovesIsFinishedByTheNextChange) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "%doc" stands for the first document filed
  };
  const Case cases[] = {
      {"ingest with nothing to propose", {"ingest", Scans(), "--yes", "--json"}},
      {"lint --fix", {"lint", "--fix", "--yes", "--json"}},
      {"move to where it is", {"move", "%doc", "%doc", "--yes", "--json"}},
      {"tag that changes nothing", {"tag", "%doc", "--add", "active", "--yes", "--json"}},
      {"index", {"index", "--json"}},
  };
  int first = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string manifest;
    ASSERT_NO_FATAL_FAILURE(KillAfterMoves({first, first + 1}, &manifest));

    if (&c == &cases[0]) {
      ASSERT_NO_FATAL_FAILURE(ExpectReported(manifest, Filed(first)));
    }

    std::vector<std::string> args = c.args;
    for (auto& a : args) {
      if (a == "%doc") a = Filed(first);
    }
    RunResult r = Tavro(args);
    EXPECT_NE(r.exitCode, -1) << r.err;
    EXPECT_NE(r.exitCode, 1) << r.err << r.out;
    if (args[0] == "ingest") {
      EXPECT_TRUE(Parse(r)["proposals"].empty()) << r.out;
    }
    ExpectFinished(first);
    ExpectFinished(first + 1);
    const auto lines = AuditLines();
    ASSERT_FALSE(lines.empty());
    auto logged =
        std::find_if(lines.begin(), lines.end(), [&](const audit::Entry& e) { return e.Manifest == manifest; });
    ASSERT_NE(logged, lines.end());
    EXPECT_EQ(logged->Paths, (std::vector<std::string>{Filed(first), Filed(first + 1)}));

    if (&c == &cases[0]) {
      const json report = Parse(Tavro({"doctor", "--json"}));
      for (const auto& check : report["checks"]) EXPECT_NE(check["name"], "pending-batch");
      EXPECT_EQ(Tavro({"lint"}).err.find("interrupted"), std::string::npos);
    }
    first += 2;
  }
}

// Killed part-way through eight invoices, as it put aside the third's
// source: lint names the interrupted filing in fields a program reads; the
// third's copy is no document of the vault meanwhile (find and lint pass
// over it); and the repair that finishes it says what was filed, which
// documents are still where they were, and where that copy was put aside.
TEST_F(Recovery, FinishingAFilingKilledPartWaySaysWhatWasFiledAndWhereTheRestAre) {
  const std::vector<int> numbers = {31, 32, 33, 34, 35, 36, 37, 38};
  std::string manifest;
  ASSERT_NO_FATAL_FAILURE(KillAtRetire(numbers, 3, &manifest));

  const json lint = Parse(Tavro({"lint", "--json"}));
  json moved = json::array();
  for (int n : {31, 32}) moved.push_back({{"from", Scans("acme-" + std::to_string(n) + ".txt")}, {"to", Filed(n)}});
  EXPECT_EQ(lint["interrupted"], json::array({json{{"code", "unfinished"},
                                                   {"check", "pending-batch"},
                                                   {"op", "ingest"},
                                                   {"manifest", manifest},
                                                   {"planned", 8},
                                                   {"moved", moved}}}));
  EXPECT_EQ(lint["pending"], json::array({"an interrupted ingest (" + manifest + ") is not finished"}));
  ASSERT_TRUE(stdfs::exists(Filed(33)));
  const json found = Parse(Tavro({"find", "--json"}));
  std::vector<std::string> paths;
  for (const auto& result : found["results"]) paths.push_back(result["path"]);
  EXPECT_EQ(paths, (std::vector<std::string>{Filed(31), Filed(32)}));
  EXPECT_EQ(lint.value("findings", json::array()).dump().find("INV-33"), std::string::npos) << lint["findings"];
  std::string reason;
  const json report = Parse(Tavro({"doctor", "--json"}));
  for (const auto& check : report["checks"]) {
    if (check["name"] == "pending-batch") reason = check["reason"];
  }
  EXPECT_EQ(reason, "unfinished");

  const json fixed = Parse(Tavro({"lint", "--fix", "--yes", "--json"}));
  ASSERT_EQ(fixed["finished"].size(), 1u) << fixed;
  const json& done = fixed["finished"][0];
  EXPECT_EQ(done["op"], "ingest");
  EXPECT_EQ(done["manifest"], manifest);
  EXPECT_EQ(done["planned"], 8);
  EXPECT_EQ(done["moved"], 2);
  std::vector<std::string> left;
  for (size_t i = 2; i < numbers.size(); ++i) left.push_back(Scans("acme-" + std::to_string(numbers[i]) + ".txt"));
  EXPECT_EQ(done["left"], json(left));
  for (const auto& source : left) EXPECT_TRUE(stdfs::exists(source)) << source;
  ASSERT_EQ(done["staged"].size(), 1u) << done;
  const std::string staged = done["staged"][0];
  EXPECT_TRUE(staged.starts_with(Vault() + "/_To-Delete-After-Verification/")) << staged;
  EXPECT_EQ(test::ReadFile(staged), Invoice(33));
  EXPECT_FALSE(stdfs::exists(Filed(33)));
  ExpectFinished(31);
  ExpectFinished(32);
  EXPECT_FALSE(Parse(Tavro({"lint", "--json"})).contains("interrupted"));
}

// A real `tavro ingest` that dies on its own part-way through its moves (the
// fourth document is larger than the process may write): lint names the
// batch with the moves it made, as facts a program reads, and finishing it
// keeps exactly those.
TEST_F(Recovery, LintNamesAKilledFilingWithTheMovesItMadeAsFacts) {
  for (int n = 1; n <= 6; ++n) {
    std::string text = Invoice(n);
    // Larger (6 MiB) than the 1024 blocks the process may write, whatever
    // their size, while the filing's record of its 256 KiB of text is not.
    for (int line = 0; n == 4 && line < 200000; ++line) {
      text += "Item line " + std::to_string(line) + " of the long list\n";
    }
    test::WriteFile(Scans("acme-" + std::to_string(n) + ".txt"), text);
  }
  test::RunOptions o;
  o.root = dir_.Sub("world");
  const RunResult killed = test::RunProgram({"/bin/sh", "-c", "ulimit -f 1024; exec \"$0\" \"$@\"",
                                              test::TavroBinary(), "--vault", Vault(), "ingest", Scans(), "--yes",
                                              "--json"},
                                             o);
  ASSERT_EQ(killed.exitCode, -1) << killed.out << killed.err;
  ASSERT_TRUE(killed.out.empty()) << killed.out;
  std::string manifest;
  for (const auto& m : ManifestNames()) manifest = Vault() + "/manifests/" + m;
  ASSERT_FALSE(manifest.empty());

  const json lint = Parse(Tavro({"lint", "--json"}));
  ASSERT_TRUE(lint.contains("interrupted")) << lint;
  ASSERT_EQ(lint["interrupted"].size(), 1u) << lint;
  const json& batch = lint["interrupted"][0];
  EXPECT_EQ(batch["code"], "unfinished");
  EXPECT_EQ(batch["op"], "ingest");
  EXPECT_EQ(batch["manifest"], manifest);
  EXPECT_EQ(batch["planned"], 6);
  json moved = json::array();
  for (int n = 1; n <= 3; ++n) {
    moved.push_back({{"from", Scans("acme-" + std::to_string(n) + ".txt")}, {"to", Filed(n)}});
  }
  EXPECT_EQ(batch["moved"], moved);

  // Finishing it keeps the moves lint named, and nothing is pending after.
  ASSERT_EQ(Tavro({"lint", "--fix", "--yes", "--json"}).exitCode, 0);
  auto finished = move::ReadManifest(manifest);
  ASSERT_TRUE(finished.has_value());
  json kept = json::array();
  for (const auto& row : finished->Rows) kept.push_back({{"from", row.OriginalPath}, {"to", row.CurrentPath}});
  EXPECT_EQ(kept, moved);
  for (int n = 1; n <= 3; ++n) ExpectFinished(n);
  EXPECT_FALSE(Parse(Tavro({"lint", "--json"})).contains("interrupted"));
}

// After the kill a scanner reuses an inbox name, or a link takes one: the
// moves were made all the same, and are finished and kept in the manifest.
TEST_F(Recovery, SomethingNewAtASourcePathDoesNotUndoAMove) {
  std::string manifest;
  ASSERT_NO_FATAL_FAILURE(KillAfterMoves({20, 21}, &manifest));
  test::WriteFile(Scans("acme-20.txt"), "a new scan under an old name\n");
  ASSERT_EQ(::symlink(Filed(21).c_str(), Scans("acme-21.txt").c_str()), 0);

  RunResult r = Tavro({"tag", Filed(20), "--add", "active", "--yes", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectFinished(20);
  ExpectFinished(21);
  auto m = move::ReadManifest(manifest);
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  ASSERT_EQ(m->Rows.size(), 2u);
  EXPECT_EQ(m->Rows[0].CurrentPath, Filed(20));
  EXPECT_EQ(m->Rows[1].CurrentPath, Filed(21));
  EXPECT_EQ(test::ReadFile(Scans("acme-20.txt")), "a new scan under an old name\n");
}

// The next command names the vault by another path than the filing did: a
// link to its folder, or the folder renamed. The batch is the one whose
// record and manifest are in this vault, and it is finished there.
TEST_F(Recovery, AVaultReachedByAnotherPathIsFinished) {
  // As `tavro init` writes it: the root is the folder the file is found in.
  test::WriteFile(Vault() + "/vault.yaml", "version: 1\nvault_root: .\n"
                                           "people:\n  - name: Jonah Vesk\n    tag: jonah-vesk\n"
                                           "classify:\n  engine: rules\n");
  struct Case {
    const char* name;
    std::function<std::string()> reach;  // the path the next command names
  };
  const Case cases[] = {
      {"a link to the vault",
       [&] {
         EXPECT_EQ(::symlink(Vault().c_str(), dir_.Sub("link").c_str()), 0);
         return dir_.Sub("link");
       }},
      {"the vault's folder renamed",
       [&] {
         stdfs::rename(Vault(), dir_.Sub("renamed"));
         return dir_.Sub("renamed");
       }},
  };
  int first = 25;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string manifest;
    ASSERT_NO_FATAL_FAILURE(KillAfterMoves({first, first + 1}, &manifest));
    const std::string root = c.reach();

    RunResult r = Tavro({"lint", "--fix", "--yes", "--json"}, root);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    ExpectFinished(first, root);
    ExpectFinished(first + 1, root);
    EXPECT_FALSE(stdfs::exists(Record(root)));
    auto lines = audit::Log(root + "/vault.log").Tail(0);
    ASSERT_TRUE(lines.has_value());
    auto logged = std::find_if(lines->begin(), lines->end(), [&](const audit::Entry& e) {
      return stdfs::path(e.Manifest).filename() == stdfs::path(manifest).filename();
    });
    ASSERT_NE(logged, lines->end());
    EXPECT_EQ(logged->Paths, (std::vector<std::string>{Filed(first, root), Filed(first + 1, root)}));
    const json report = Parse(Tavro({"doctor", "--json"}, root));
    for (const auto& check : report["checks"]) EXPECT_NE(check["name"], "pending-batch");
    first += 2;
  }
}

// Finishing on a full disk writes no sidecar and no audit line: the batch
// stays pending, reported as such, and the command says so instead of
// succeeding. Once there is room the next command finishes it, once.
TEST_F(Recovery, FinishingOnAFullDiskKeepsTheBatchPending) {
  std::string manifest;
  ASSERT_NO_FATAL_FAILURE(KillAfterMoves({50, 51}, &manifest));

  RunResult full = TavroOnAFullDisk({"lint", "--fix", "--yes", "--json"});
  EXPECT_NE(full.exitCode, 0) << full.out << full.err;
  EXPECT_NE(full.err.find("an interrupted ingest (" + manifest + ") is not finished"), std::string::npos)
      << full.err;
  EXPECT_NE(full.err.find("sidecar not written"), std::string::npos) << full.err;
  EXPECT_TRUE(stdfs::exists(Record()));
  ASSERT_NO_FATAL_FAILURE(ExpectReported(manifest, Filed(50)));

  RunResult r = Tavro({"lint", "--fix", "--yes", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  ExpectFinished(50);
  ExpectFinished(51);
  EXPECT_FALSE(stdfs::exists(Record()));
  const auto lines = AuditLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Manifest, manifest);
  EXPECT_EQ(lines[0].Paths, (std::vector<std::string>{Filed(50), Filed(51)}));

  // Killed part-way: the manifest that cannot be cut to the moves made is
  // said to list moves that were not made.
  ASSERT_NO_FATAL_FAILURE(KillAtRetire({52, 53}, 2, &manifest));
  const std::string written = test::ReadFile(manifest);
  full = TavroOnAFullDisk({"lint", "--fix", "--yes"});
  EXPECT_NE(full.err.find("manifest " + manifest + " still lists moves that were not made"), std::string::npos)
      << full.err;
  EXPECT_EQ(test::ReadFile(manifest), written);
}

// Another process takes the log's lock while a filing runs, once its moves
// are made: the filing waits only so long for its audit line and leaves the
// batch pending, saying why. Commands then fail naming the log rather than
// wait for ever, doctor says who holds it, and once it is let go the next
// command finishes the batch, with one audit line.
TEST_F(Recovery, ALogHeldDuringAFilingKeepsTheBatchPendingUntilItIsLetGo) {
  std::vector<std::string> paths = {Scans("acme-60.txt"), Scans("acme-61.txt")};
  test::WriteFile(paths[0], Invoice(60));
  test::WriteFile(paths[1], Invoice(61));
  auto loaded = config::LoadFile(Vault() + "/vault.yaml");
  ASSERT_TRUE(loaded.has_value()) << loaded.error().Message();
  cfg_.emplace(std::move(*loaded));
  auto pl = ingest::New(&*cfg_);
  ASSERT_TRUE(pl.has_value());
  pl->Audit->Wait(std::chrono::milliseconds(50));
  auto props = pl->Analyze(Context(), paths);
  ASSERT_TRUE(props.has_value());

  const std::string log = Vault() + "/vault.log";
  int holder = ::open(log.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  const std::string busy = "another process holds the audit log " + log + " (pid " + std::to_string(::getpid());
  std::string manifest;
  {
    auto lock = move::LockVault(*pl->Engine);
    ASSERT_TRUE(lock.has_value());
    pl->Engine->Held = &*lock;
    auto out = pl->Execute(Context(), *props);
    manifest = out.Result.ManifestPath();
    ASSERT_EQ(out.Result.Filed.size(), 2u);
    const std::string said = fmt::format("{}", fmt::join(out.Result.Warnings, "\n"));
    EXPECT_NE(said.find(stdfs::path(manifest).filename().string() + " is not finished: its audit line in " + log),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(busy), std::string::npos) << said;
  }
  EXPECT_TRUE(test::ReadFile(log).empty());

  // In process, where the wait can be made short.
  auto run = [&](std::vector<std::string> args) {
    io::StringWriter out, err;
    io::StringReader in;
    cli::Runtime rt("test", out, err, in);
    rt.AuditWait = std::chrono::milliseconds(50);
    args.insert(args.begin(), {"--vault", Vault()});
    RunResult r;
    r.exitCode = cli::Run(rt, args);
    r.out = out.Take();
    r.err = err.Take();
    return r;
  };
  RunResult tag = run({"tag", Filed(60), "--add", "active", "--yes", "--json"});
  EXPECT_EQ(tag.exitCode, 1);
  EXPECT_NE(tag.err.find("an interrupted ingest (" + manifest + ") is not finished: its audit line in " + log +
                         " not written (" + busy),
            std::string::npos)
      << tag.err;
  EXPECT_NE(tag.err.find("end the process that holds the log"), std::string::npos) << tag.err;
  const json report = Parse(run({"doctor", "--json"}));
  std::set<std::string> warned;
  for (const auto& check : report["checks"]) {
    if (check["status"] == "warn") warned.insert(check["name"].get<std::string>());
  }
  EXPECT_TRUE(warned.contains("pending-batch") && warned.contains("audit-log")) << report.dump();
  EXPECT_TRUE(test::ReadFile(log).empty());

  ::close(holder);
  RunResult r = run({"lint", "--fix", "--yes", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  ExpectFinished(60);
  ExpectFinished(61);
  EXPECT_FALSE(stdfs::exists(Record()));
  const auto lines = AuditLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Manifest, manifest);
  EXPECT_EQ(lines[0].Paths, (std::vector<std::string>{Filed(60), Filed(61)}));
  EXPECT_FALSE(move::PendingBatch(move::New(*cfg_)).has_value());
}

// The vault's folder is renamed while a filing runs, after its first move:
// the filing fails, but makes nothing at the old path and leaves the batch
// pending, reported with why, and the next command under the new name
// finishes it.
TEST_F(Recovery, AVaultRenamedWhileFilingIsFinishedUnderItsNewName) {
  // As `tavro init` writes it: the root is the folder the file is found in.
  test::WriteFile(Vault() + "/vault.yaml", "version: 1\nvault_root: .\n"
                                           "people:\n  - name: Jonah Vesk\n    tag: jonah-vesk\n"
                                           "classify:\n  engine: rules\n");
  std::vector<std::string> paths;
  for (int n : {60, 61, 62}) {
    paths.push_back(Scans("acme-" + std::to_string(n) + ".txt"));
    test::WriteFile(paths.back(), Invoice(n));
  }
  const std::string renamed = dir_.Sub("renamed");
  {
    auto cfg = config::LoadFile(Vault() + "/vault.yaml");
    ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
    auto pl = ingest::New(&*cfg);
    ASSERT_TRUE(pl.has_value());
    auto props = pl->Analyze(Context(), paths);
    ASSERT_TRUE(props.has_value());
    auto lock = move::LockVault(*pl->Engine);
    ASSERT_TRUE(lock.has_value());
    pl->Engine->Held = &*lock;
    pl->Engine->Rename = [&](const std::string& from, const std::string& to) -> Status {
      if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        return Fail(Error::FromErrno(errno, "rename", from));
      }
      // A file manager renames the vault once its first document is filed.
      if (stdfs::exists(Vault())) stdfs::rename(Vault(), renamed);
      return {};
    };
    auto out = pl->Execute(Context(), *props);
    EXPECT_TRUE(out.Err.has_value());
  }
  EXPECT_FALSE(stdfs::exists(Vault())) << "the old path was made again";
  ASSERT_TRUE(stdfs::exists(Filed(60, renamed)));
  ASSERT_FALSE(sidecar::Read(Filed(60, renamed))->has_value());

  json pending;
  const json before = Parse(Tavro({"doctor", "--json"}, renamed));
  for (const auto& check : before["checks"]) {
    if (check["name"] == "pending-batch") pending = check;
  }
  ASSERT_FALSE(pending.is_null());
  EXPECT_NE(pending["impact"].get<std::string>().find("the sidecar of " + Filed(60) + " not written"),
            std::string::npos)
      << pending;
  EXPECT_NE(Tavro({"lint"}, renamed).err.find("is not finished"), std::string::npos);

  RunResult r = Tavro({"lint", "--fix", "--yes", "--json"}, renamed);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  ExpectFinished(60, renamed);
  auto lines = audit::Log(renamed + "/vault.log").Tail(0);
  ASSERT_TRUE(lines.has_value());
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_EQ((*lines)[0].Paths, std::vector<std::string>{Filed(60, renamed)});
  const json after = Parse(Tavro({"doctor", "--json"}, renamed));
  for (const auto& check : after["checks"]) EXPECT_NE(check["name"], "pending-batch");
  EXPECT_FALSE(stdfs::exists(Vault()));
}

// A write the finish needs fails for good: the error and doctor name that
// write and what to change, and the batch itself can still be rolled back.
TEST_F(Recovery, AFinishThatCannotBeDoneNamesWhyAndCanBeRolledBack) {
  struct Case {
    const char* name;
    std::function<void(int n)> block;
    const char* change;
    bool logLinked = false;
  };
  const Case cases[] = {
      {"a folder where a sidecar goes",
       [&](int n) { stdfs::create_directories(sidecar::Path(Filed(n))); },
       "something other than a file stands at that path: move it away"},
      {"the audit log is a link",
       [&](int) { ASSERT_EQ(::symlink(dir_.Sub("elsewhere.log").c_str(), (Vault() + "/vault.log").c_str()), 0); },
       "confidential.audit_log \"vault.log\" leads through the link", true},
  };
  int first = 80;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string manifest;
    ASSERT_NO_FATAL_FAILURE(KillAfterMoves({first, first + 1}, &manifest));
    c.block(first);

    RunResult tag = Tavro({"tag", Filed(first + 1), "--add", "active", "--yes"});
    EXPECT_EQ(tag.exitCode, 1);
    EXPECT_NE(tag.err.find(c.change), std::string::npos) << tag.err;
    const json report = Parse(Tavro({"doctor", "--json"}));
    if (c.logLinked) {
      // A link at the log fails every command as vault.yaml is read, doctor's
      // vault row too, the rollback's before it moves anything, until the
      // link is gone.
      EXPECT_EQ(report["checks"][0]["name"], "vault");
      EXPECT_EQ(report["checks"][0]["status"], "fail");
      EXPECT_NE(report["checks"][0]["detail"].get<std::string>().find(c.change), std::string::npos) << report;
      RunResult refused = Tavro({"rollback", manifest, "--yes"});
      EXPECT_EQ(refused.exitCode, 1) << refused.out;
      EXPECT_NE(refused.err.find(c.change), std::string::npos) << refused.err;
      for (int n : {first, first + 1}) EXPECT_TRUE(stdfs::exists(Filed(n)));
      stdfs::remove(Vault() + "/vault.log");
    } else {
      EXPECT_NE(tag.err.find("tavro: an interrupted ingest (" + manifest + ") is not finished: "), std::string::npos)
          << tag.err;
      json pending;
      for (const auto& check : report["checks"]) {
        if (check["name"] == "pending-batch") pending = check;
      }
      ASSERT_FALSE(pending.is_null());
      EXPECT_NE(pending["impact"].get<std::string>().find(c.change), std::string::npos) << pending;
      EXPECT_NE(pending["fix"].get<std::string>().find("tavro rollback"), std::string::npos) << pending;
    }
    RunResult back = Tavro({"rollback", manifest, "--yes", "--json"});
    ASSERT_EQ(back.exitCode, 0) << back.err << back.out;
    EXPECT_EQ(Parse(back)["restored"].size(), 2u) << back.out;
    for (int n : {first, first + 1}) {
      EXPECT_EQ(test::ReadFile(Scans("acme-" + std::to_string(n) + ".txt")), Invoice(n));
      EXPECT_FALSE(stdfs::exists(Filed(n)));
    }
    EXPECT_FALSE(Doctor().contains("pending-batch"));
    ASSERT_EQ(Tavro({"lint", "--fix", "--yes"}).exitCode, 0);
    EXPECT_FALSE(Doctor().contains("pending-batch"));
    const auto lines = AuditLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const audit::Entry& e) { return e.Op == "rollback"; }), 1);
    stdfs::remove(Vault() + "/vault.log");
    first += 2;
  }
}

// Rows added to the manifest naming a document another batch filed: one with
// a twin of its bytes at the row's source (as if its copy was made but the
// source not retired), one with a forged record of its sidecar and tags. The
// document, its sidecar and its tags stay as they are, and the real row is
// finished.
TEST_F(Recovery, ARowNamingAnotherBatchsDocumentIsLeftAlone) {
  test::WriteFile(Scans("acme-70.txt"), Invoice(70));
  RunResult first = Tavro({"ingest", Scans(), "--yes", "--json"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ExpectFinished(70);
  const std::string sidecarBefore = test::ReadFile(sidecar::Path(Filed(70)));
  std::string manifest;
  ASSERT_NO_FATAL_FAILURE(KillAfterMoves({71}, &manifest));

  auto digest = hash::SHA256File(Filed(70));
  ASSERT_TRUE(digest.has_value());
  test::WriteFile(Scans("twin-70.txt"), Invoice(70));
  std::string csv = test::ReadFile(manifest);
  csv += Filed(70) + "," + Scans("twin-70.txt") + "," + *digest + "\n";
  csv += Filed(70) + "," + Scans("gone-70.txt") + "," + *digest + "\n";
  test::WriteFile(manifest, csv);
  json record = json::parse(test::ReadFile(Record()));
  json forged = record["documents"][0];
  forged["source"] = Scans("gone-70.txt");
  forged["sha256"] = *digest;
  forged.erase("dest");
  record["documents"].push_back(forged);
  test::WriteFile(Record(), record.dump());

  RunResult r = Tavro({"tag", Filed(71), "--add", "active", "--yes", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json warnings = Parse(r)["warnings"];
  ASSERT_EQ(warnings.size(), 3u) << r.out;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(warnings[i], "finishing an interrupted ingest (" + manifest + "): \"" + Filed(70) +
                               "\": not among the moves its batch recorded before it began; left alone");
  }
  EXPECT_EQ(warnings[2], "nothing was changed: the tags are already as asked");
  EXPECT_EQ(test::ReadFile(Filed(70)), Invoice(70));
  EXPECT_EQ(test::ReadFile(sidecar::Path(Filed(70))), sidecarBefore);
  ExpectFinished(70);
  EXPECT_EQ(test::ReadFile(Scans("twin-70.txt")), Invoice(70));
  ExpectFinished(71);
  EXPECT_FALSE(stdfs::exists(Record()));
}

// Rows added to the manifest the lock names, for files outside the vault:
// by absolute path, by "..", and through a folder that is a link. Recovery
// judges and touches none of them, names each, and finishes the real row.
TEST_F(Recovery, RowsOutsideTheVaultAreLeftAlone) {
  std::string manifest;
  ASSERT_NO_FATAL_FAILURE(KillAfterMoves({30}, &manifest));
  const std::string outside = dir_.Sub("outside");
  const std::string partial = outside + "/.tavro-copy-abcdefghij";
  test::WriteFile(partial, "someone else's partial file\n");
  ASSERT_EQ(::symlink(outside.c_str(), (Vault() + "/Linked").c_str()), 0);
  const std::vector<std::pair<std::string, std::string>> rows = {
      {outside + "/plain.txt", outside + "/plain.txt"},
      {Vault() + "/../outside/dotdot.txt", outside + "/dotdot.txt"},
      {Vault() + "/Linked/linked.txt", outside + "/linked.txt"},
  };
  json record = json::parse(test::ReadFile(Record()));
  const json doc = record["documents"][0];
  std::string csv = test::ReadFile(manifest);
  for (const auto& [current, real] : rows) {
    test::WriteFile(real, "not the vault's\n");
    auto digest = hash::SHA256File(real);
    ASSERT_TRUE(digest.has_value());
    const std::string source = dir_.Sub("gone/" + stdfs::path(real).filename().string());
    csv += current + "," + source + "," + *digest + "\n";
    json forged = doc;
    forged["source"] = source;
    forged["sha256"] = *digest;
    record["documents"].push_back(forged);
  }
  test::WriteFile(manifest, csv);
  test::WriteFile(Record(), record.dump());

  RunResult r = Tavro({"ingest", Scans(), "--yes", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json warnings = Parse(r)["warnings"];
  ASSERT_EQ(warnings.size(), rows.size()) << r.out;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(warnings[i], "finishing an interrupted ingest (" + manifest + "): \"" + rows[i].first +
                               "\": not beneath the vault " + Vault() + " (or reached through a link); left alone");
    EXPECT_TRUE(tags::Read(rows[i].second)->empty()) << rows[i].second;
    EXPECT_FALSE(stdfs::exists(sidecar::Path(rows[i].second))) << rows[i].second;
    EXPECT_EQ(test::ReadFile(rows[i].second), "not the vault's\n");
  }
  EXPECT_TRUE(stdfs::exists(partial));
  // What recovery cannot judge stays in the manifest as it was written.
  auto m = move::ReadManifest(manifest);
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  EXPECT_EQ(m->Rows.size(), 1 + rows.size());
  ExpectFinished(30);
  const auto lines = AuditLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Paths, std::vector<std::string>{Filed(30)});
}

// A record past its bound (4 MiB for each of its own documents, plus 64 KiB,
// whatever the manifest holds), with one document past 4 MiB, or nested
// deeper than a record is: each moved document is named with the command
// that writes its sidecar, at once, and the rest is finished.
TEST_F(Recovery, ARecordPastItsBoundIsNotRead) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string& record)> tamper;
    const char* why;
    size_t addedRows = 0;  // rows for no file added to the manifest
  };
  const Case cases[] = {
      {"a real record padded past the bound",
       [](const std::string& rec) { return rec + std::string((9u << 20) - rec.size(), ' '); },
       "larger than 8454144 bytes for its 2 document(s)"},
      {"the same with rows added to the manifest",
       [](const std::string& rec) { return rec + std::string((9u << 20) - rec.size(), ' '); },
       "larger than 8454144 bytes for its 2 document(s)", 250},
      {"one document past 4 MiB",
       [](const std::string& rec) {
         const size_t at = rec.find("{\"source\"");
         return rec.substr(0, at + 1) + "\"pad\": \"" + std::string(5u << 20, 'x') + "\", " + rec.substr(at + 1);
       },
       "a document larger than 4194304 bytes"},
      {"a real record with a deep array in it",
       [](const std::string& rec) {
         return "{\"deep\": " + std::string(100, '[') + std::string(100, ']') + ", " + rec.substr(1);
       },
       "nested deeper than 8 levels"},
      {"a flood of brackets", [](const std::string&) { return std::string(1u << 20, '['); },
       "nested deeper than 8 levels"},
  };
  int first = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string manifest;
    ASSERT_NO_FATAL_FAILURE(KillAfterMoves({first, first + 1}, &manifest));
    test::WriteFile(Record(), c.tamper(test::ReadFile(Record())));
    std::string csv = test::ReadFile(manifest);
    for (size_t i = 0; i < c.addedRows; ++i) {
      csv += Vault() + "/Nowhere/" + std::to_string(i) + ".txt," + Scans("gone.txt") + "," + std::string(64, 'a') + "\n";
    }
    test::WriteFile(manifest, csv);

    RunResult r = Tavro({"ingest", Scans(), "--yes", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json warnings = Parse(r)["warnings"];
    ASSERT_EQ(warnings.size(), 2u) << r.out.substr(0, 4000);
    for (int i = 0; i < 2; ++i) {
      const std::string w = warnings[i];
      EXPECT_NE(w.find(c.why), std::string::npos) << w;
      EXPECT_TRUE(w.ends_with("`tavro ingest --reindex '" + Filed(first + i) + "'` writes its sidecar")) << w;
    }
    EXPECT_FALSE(stdfs::exists(Record()));
    const auto lines = AuditLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().Manifest, manifest);
    first += 2;
  }
}

// A filing that cannot be finished (a folder stands at a sidecar's name) is
// rolled back, and the rollback is killed part-way: the filing stays noted
// beneath it. The next change finishes the rollback (its audit line
// included) and names the filing as unfinished; doctor names it too. Then
// either the cause goes and the filing is finished, or the rollback is run
// again and takes back the rest.
TEST_F(Recovery, ARollbackOfAPendingBatchKilledPartWayKeepsTheBatch) {
  struct Case {
    const char* name;
    size_t kill;  // the move the rollback is killed after
    bool rollBackAgain;
  };
  const Case cases[] = {{"killed at its first move, the cause then removed", 1, false},
                        {"killed at its third move, then rolled back again", 3, true}};
  int first = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int> numbers = {first, first + 1, first + 2, first + 3};
    std::string manifest;
    ASSERT_NO_FATAL_FAILURE(KillAfterMoves(numbers, &manifest));
    auto rows = move::ReadManifest(manifest);
    ASSERT_TRUE(rows.has_value() && rows->Rows.size() == numbers.size());
    // The last row is rolled back last: its document stays in the vault.
    const std::string blocked = rows->Rows.back().CurrentPath;
    stdfs::create_directories(sidecar::Path(blocked));
    ASSERT_NO_FATAL_FAILURE(KillRollback(manifest, c.kill));

    std::vector<std::string> restored;
    for (const auto& row : rows->Rows) {
      if (!stdfs::exists(row.CurrentPath)) restored.push_back(row.OriginalPath);
    }
    ASSERT_EQ(restored.size(), c.kill);
    const std::string unfinished = "an interrupted ingest (" + manifest + ") is not finished";
    const auto pending = Doctor()["pending-batch"];
    EXPECT_NE(std::find(pending.begin(), pending.end(), unfinished), pending.end()) << pending.size();

    RunResult next = Tavro({"lint", "--fix", "--yes", "--json"});
    EXPECT_EQ(next.exitCode, 1) << next.out << next.err;
    EXPECT_NE(next.err.find(unfinished), std::string::npos) << next.err;
    EXPECT_EQ(next.err.find("not beneath the vault"), std::string::npos) << next.err;
    EXPECT_EQ(Doctor()["pending-batch"], std::vector<std::string>{unfinished});
    const auto lines = AuditLines();
    auto rolled = std::find_if(lines.begin(), lines.end(), [](const audit::Entry& e) { return e.Op == "rollback"; });
    ASSERT_NE(rolled, lines.end());
    EXPECT_EQ(rolled->Paths, restored);
    EXPECT_EQ(rolled->Manifest, manifest);
    EXPECT_TRUE(stdfs::exists(Record()));

    if (c.rollBackAgain) {
      RunResult back = Tavro({"rollback", manifest, "--yes", "--json"});
      ASSERT_EQ(back.exitCode, 0) << back.err << back.out;
      for (int n : numbers) EXPECT_EQ(test::ReadFile(Scans("acme-" + std::to_string(n) + ".txt")), Invoice(n));
    } else {
      stdfs::remove(sidecar::Path(blocked));
      RunResult fixed = Tavro({"lint", "--fix", "--yes", "--json"});
      ASSERT_EQ(fixed.exitCode, 0) << fixed.err << fixed.out;
      for (int n : numbers) {
        if (stdfs::exists(Filed(n))) ExpectFinished(n);
      }
      EXPECT_TRUE(stdfs::exists(blocked));
    }
    EXPECT_FALSE(Doctor().contains("pending-batch"));
    EXPECT_FALSE(stdfs::exists(Record()));
    stdfs::remove(Vault() + "/vault.log");
    first += 10;
  }
}

// A rollback of a filing from outside the vault killed at its second copy:
// the first document is back in the inbox, the second both there (as the
// copy) and in the vault. The next command settles it to one place: the
// copy goes, as the rollback had not moved it, and the rollback's line names
// only the first. Run again, the rollback takes the second back too.
TEST_F(Recovery, ARollbackKilledAtItsCopyLeavesEachDocumentInOnePlace) {
  for (int n : {160, 161}) test::WriteFile(Scans("acme-" + std::to_string(n) + ".txt"), Invoice(n));
  RunResult filed = Tavro({"ingest", Scans(), "--yes", "--json"});
  ASSERT_EQ(filed.exitCode, 0) << filed.err;
  const std::string manifest = Parse(filed)["manifest"];
  auto loaded = config::LoadFile(Vault() + "/vault.yaml");
  ASSERT_TRUE(loaded.has_value());
  cfg_.emplace(std::move(*loaded));
  ASSERT_NO_FATAL_FAILURE(KillRollback(manifest, 2, /*atCopy=*/true));
  ASSERT_EQ(test::ReadFile(Scans("acme-161.txt")), Invoice(161));
  ASSERT_TRUE(stdfs::exists(Filed(161)));

  RunResult next = Tavro({"lint", "--fix", "--yes", "--json"});
  ASSERT_EQ(next.exitCode, 0) << next.err << next.out;
  const json warnings = Parse(next)["warnings"];
  ASSERT_EQ(warnings.size(), 1u) << next.out;
  EXPECT_NE(warnings[0].get<std::string>().find("\"" + Filed(161) + "\" is still in the vault, so its copy at \"" +
                                                Scans("acme-161.txt") + "\", made before the rollback stopped, was removed"),
            std::string::npos)
      << warnings[0];
  EXPECT_EQ(test::ReadFile(Scans("acme-160.txt")), Invoice(160));
  EXPECT_FALSE(stdfs::exists(Filed(160)));
  EXPECT_FALSE(stdfs::exists(Scans("acme-161.txt")));
  EXPECT_FALSE(stdfs::exists(sidecar::Path(Scans("acme-161.txt"))));
  ExpectFinished(161);
  const auto lines = AuditLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].Op, "rollback");
  EXPECT_EQ(lines[1].Paths, std::vector<std::string>{Scans("acme-160.txt")});
  EXPECT_FALSE(Doctor().contains("pending-batch"));

  RunResult again = Tavro({"rollback", manifest, "--yes", "--json"});
  ASSERT_EQ(again.exitCode, 0) << again.err << again.out;
  EXPECT_EQ(Parse(again)["restored"].size(), 1u) << again.out;
  EXPECT_EQ(test::ReadFile(Scans("acme-161.txt")), Invoice(161));
  EXPECT_FALSE(stdfs::exists(Filed(161)));
}

// A rollback whose moves are made but whose audit line is not: killed while
// the line waits for its turn on the log, or given up once the wait runs
// out. It stays pending until the next change writes its line, and can then
// be rolled back itself: the documents are filed again.
TEST_F(Recovery, ARollbackWithoutItsAuditLineIsFinishedByTheNextChange) {
  struct Case {
    const char* name;
    bool kill;
  };
  const Case cases[] = {{"killed while its line waits for the log", true},
                        {"its line given up: the log held past the wait", false}};
  int first = 130;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int> numbers = {first, first + 1, first + 2};
    for (int n : numbers) test::WriteFile(Scans("acme-" + std::to_string(n) + ".txt"), Invoice(n));
    RunResult filed = Tavro({"ingest", Scans(), "--yes", "--json"});
    ASSERT_EQ(filed.exitCode, 0) << filed.err;
    const std::string manifest = Parse(filed)["manifest"];
    const auto before = ManifestNames();

    // The log's turn is taken while the first document goes back, and kept.
    const std::string log = Vault() + "/vault.log";
    int holder = -1;
    auto hold = std::make_shared<move::testing::HookBackend>([&] {
      holder = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
      if (holder >= 0) ::flock(holder, LOCK_EX);
    });
    io::StringWriter out, err;
    io::StringReader in;
    auto rollback = [&](std::chrono::milliseconds wait) {
      cli::Runtime rt("test", out, err, in);
      rt.Tags = tags::Store(hold);
      rt.AuditWait = wait;
      return cli::Run(rt, {"--vault", Vault(), "rollback", manifest, "--yes", "--json"});
    };
    if (c.kill) {
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) ::_exit(rollback(std::chrono::seconds(30)));
      int status = 0;
      bool exited = false;
      while (!exited && !Appending(pid, log)) {
        exited = ::waitpid(pid, &status, WNOHANG) == pid;
        ::usleep(1000);
      }
      if (!exited) {
        ::kill(pid, SIGKILL);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      }
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    } else {
      EXPECT_EQ(rollback(std::chrono::milliseconds(50)), 0) << err.Take();
      ::close(holder);
      EXPECT_NE(out.Take().find("is not finished: its audit line in " + log + " not written"), std::string::npos);
    }
    for (int n : numbers) {
      EXPECT_EQ(test::ReadFile(Scans("acme-" + std::to_string(n) + ".txt")), Invoice(n));
      EXPECT_FALSE(stdfs::exists(Filed(n)));
    }
    std::string back;
    for (const auto& m : ManifestNames()) {
      if (!before.contains(m)) back = Vault() + "/manifests/" + m;
    }
    ASSERT_NE(back.find("_rollback"), std::string::npos) << back;
    auto lineOf = [&] {
      std::vector<audit::Entry> out;
      for (const auto& e : AuditLines()) {
        if (e.Op == "rollback" && e.Detail.contains("batch") && e.Detail.at("batch") == back) out.push_back(e);
      }
      return out;
    };
    EXPECT_TRUE(lineOf().empty());
    EXPECT_EQ(Doctor()["pending-batch"], std::vector<std::string>{"an interrupted rollback (" + back + ") is not finished"});

    RunResult next = Tavro({"lint", "--fix", "--yes", "--json"});
    ASSERT_EQ(next.exitCode, 0) << next.err << next.out;
    const auto lines = lineOf();
    ASSERT_EQ(lines.size(), 1u);
    std::vector<std::string> restored;
    for (int n : numbers) restored.push_back(Scans("acme-" + std::to_string(n) + ".txt"));
    EXPECT_EQ(lines[0].Paths, restored);
    EXPECT_FALSE(Doctor().contains("pending-batch"));

    RunResult again = Tavro({"rollback", back, "--yes", "--json"});
    ASSERT_EQ(again.exitCode, 0) << again.err << again.out;
    EXPECT_EQ(Parse(again)["restored"].size(), numbers.size()) << again.out;
    for (int n : numbers) EXPECT_EQ(test::ReadFile(Filed(n)), Invoice(n));
    first += 10;
  }
}

// A rollback whose first move fails moves nothing and writes no manifest:
// it leaves nothing pending, and the next change has nothing to say of it.
TEST_F(Recovery, ARollbackThatMovesNothingLeavesNothingPending) {
  test::WriteFile(Scans("acme-150.txt"), Invoice(150));
  RunResult filed = Tavro({"ingest", Scans(), "--yes", "--json"});
  ASSERT_EQ(filed.exitCode, 0) << filed.err;
  const std::string manifest = Parse(filed)["manifest"];
  const auto before = ManifestNames();
  stdfs::remove_all(Scans());
  test::WriteFile(Scans(), "a file where the scans folder was\n");

  RunResult back = Tavro({"rollback", manifest, "--yes", "--json"});
  EXPECT_EQ(back.exitCode, 1) << back.out;
  EXPECT_EQ(ManifestNames(), before);
  EXPECT_FALSE(Doctor().contains("pending-batch"));
  EXPECT_FALSE(Doctor().contains("lock-note"));
  RunResult next = Tavro({"lint", "--fix", "--yes", "--json"});
  ASSERT_EQ(next.exitCode, 0) << next.err << next.out;
  EXPECT_FALSE(Parse(next).contains("warnings")) << next.out;
  EXPECT_TRUE(stdfs::exists(Filed(150)));
}

// A filing killed after its moves in one time zone, its note on the lock
// lost, is finished from its record by a command run in another.
TEST_F(Recovery, AFilingRecordStandsInWhateverTheZoneOfTheNextCommand) {
  std::string manifest;
  ASSERT_NO_FATAL_FAILURE(KillAfterMoves({140, 141}, &manifest, "WST+10"));
  test::WriteFile(Lock(), "");

  RunResult r = Tavro({"lint", "--fix", "--yes", "--json"}, "", {{"TZ", "EST-10"}});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  ExpectFinished(140);
  ExpectFinished(141);
  EXPECT_FALSE(stdfs::exists(Record()));
  const auto lines = AuditLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Manifest, manifest);
}

// A filing's record that no pending batch names and that cannot be read:
// doctor says what the next change does with it, and that is what it does.
TEST_F(Recovery, AFilingRecordThatCannotBeReadIsDealtWithAsDoctorSays) {
  struct Case {
    const char* name;
    std::function<void(const std::string& record)> make;
    const char* fix;
    bool stays;
  };
  const Case cases[] = {
      {"garbage", [](const std::string& r) { test::WriteFile(r, "\x01{not json"); },
       "`tavro lint --fix` (or any command that changes the vault) removes it", false},
      {"a record cut short", [](const std::string& r) { test::WriteFile(r, "{\"documents\": [{\"source\": \"/x"); },
       "`tavro lint --fix` (or any command that changes the vault) removes it", false},
      {"a folder", [](const std::string& r) { stdfs::create_directories(r); },
       "it is a folder, which tavro never removes: move it away", true},
      // What the system gives is no record: nothing is kept for when it would.
      {"a link to a record",
       [](const std::string& r) {
         test::WriteFile(r + "-elsewhere", "{\"proposals\": 1, \"documents\": []}");
         ASSERT_EQ(::symlink((r + "-elsewhere").c_str(), r.c_str()), 0);
       },
       "`tavro lint --fix` (or any command that changes the vault) removes it", false},
      {"a FIFO", [](const std::string& r) { ASSERT_EQ(::mkfifo(r.c_str(), 0600), 0); },
       "`tavro lint --fix` (or any command that changes the vault) removes it", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(Record());
    const json report = Parse(Tavro({"doctor", "--json"}));
    json row;
    for (const auto& check : report["checks"]) {
      if (check["name"] == "filing-record") row = check;
    }
    ASSERT_FALSE(row.is_null()) << report.dump();
    EXPECT_TRUE(row["detail"].get<std::string>().starts_with("the record of an interrupted filing (" + Record() +
                                                             ") cannot be read: "))
        << row;
    EXPECT_EQ(row["fix"], c.fix);

    RunResult fix = Tavro({"lint", "--fix", "--yes", "--json"});
    ASSERT_EQ(fix.exitCode, 0) << fix.err << fix.out;
    EXPECT_EQ(stdfs::exists(Record()), c.stays);
    const json warnings = Parse(fix)["warnings"];
    ASSERT_EQ(warnings.size(), 1u) << fix.out;
    EXPECT_NE(warnings[0].get<std::string>().find(c.stays ? "nor removed" : "cannot be read"), std::string::npos)
        << warnings[0];
    EXPECT_EQ(Doctor().contains("filing-record"), c.stays);
    stdfs::remove_all(Record());
  }
}

// A filing killed after its moves whose note on the vault's lock is damaged
// or gone: doctor and lint name the note they cannot read and the filing's
// record that no note names, with what to do, and the next change finishes
// the filing from its manifest.
struct DamagedNote {
  const char* name;
  std::function<std::string(const std::string& manifest)> note;
  bool unreadable;
  // The note names what is no manifest of the vault: it is named as such,
  // never as a batch, and dropped with a warning.
  bool noManifest = false;
};

const DamagedNote kDamagedNotes[] = {
    {"AGarbageFirstLine", [](const std::string&) { return std::string("\x01garbage\n"); }, true},
    {"ANulInTheManifestsName",
     [](const std::string& m) { return m.substr(0, 10) + std::string(1, '\0') + m.substr(10); }, true},
    {"NoNoteAtAll", [](const std::string&) { return std::string(); }, false},
    {"ANoteNamingAManifestThatIsNotThere",
     [](const std::string& m) { return m.substr(0, m.rfind('/')) + "/20240101-000000_ingest.csv"; }, false, true},
    {"ANoteNamingAFileOutsideTheVault",
     [](const std::string& m) {
       const std::string vault = m.substr(0, m.rfind("/manifests/"));
       test::WriteFile(vault + "/../outside/20240101-000000_passwd.csv", "current_path,original_path,sha256\n");
       return vault + "/../outside/20240101-000000_passwd.csv";
     },
     false, true},
    {"ANoteNamingALinkOutOfTheManifestsFolder",
     [](const std::string& m) {
       const std::string vault = m.substr(0, m.rfind("/manifests/"));
       test::WriteFile(vault + "/../outside/passwd.csv", "current_path,original_path,sha256\n");
       const std::string link = vault + "/manifests/20240101-000000_passwd.csv";
       EXPECT_EQ(::symlink((vault + "/../outside/passwd.csv").c_str(), link.c_str()), 0);
       return link;
     },
     false, true},
};

// Each case runs as a test of its own: every one is a filing killed and
// finished by several runs of tavro, and they are independent.
class DamagedNoteRecovery : public Recovery, public ::testing::WithParamInterface<size_t> {};

TEST_P(DamagedNoteRecovery, IsReportedAndTheFilingFinished) {
  const DamagedNote& c = kDamagedNotes[GetParam()];
  const int first = 120;
  std::string manifest;
  ASSERT_NO_FATAL_FAILURE(KillAfterMoves({first, first + 1}, &manifest));
  test::WriteFile(Lock(), c.note(manifest));

  auto before = Doctor();
  const auto notes = before["lock-note"];
  ASSERT_EQ(notes.size(), c.unreadable || c.noManifest ? 1u : 0u);
  if (c.noManifest) {
    EXPECT_NE(notes[0].find("which is no manifest of this vault"), std::string::npos) << notes[0];
  }
  EXPECT_FALSE(before.contains("pending-batch"));
  const auto record = before["filing-record"];
  ASSERT_EQ(record.size(), 1u);
  EXPECT_NE(record[0].find(Record()), std::string::npos) << record[0];
  RunResult lint = Tavro({"lint"});
  EXPECT_NE(lint.err.find("is named by no pending batch"), std::string::npos) << lint.err;
  EXPECT_NE(lint.err.find("`tavro lint --fix`"), std::string::npos) << lint.err;
  EXPECT_EQ(lint.err.find("cannot be read") != std::string::npos, c.unreadable) << lint.err;

  RunResult fix = Tavro({"lint", "--fix", "--yes", "--json"});
  ASSERT_EQ(fix.exitCode, 0) << fix.err << fix.out;
  const json warnings = Parse(fix)["warnings"];
  const bool dropped = std::any_of(warnings.begin(), warnings.end(), [](const json& w) {
    return w.get<std::string>().find("which is no manifest of this vault") != std::string::npos &&
           w.get<std::string>().ends_with("it was dropped, and nothing was finished for it");
  });
  EXPECT_EQ(dropped, c.noManifest) << fix.out;
  ExpectFinished(first);
  ExpectFinished(first + 1);
  EXPECT_FALSE(stdfs::exists(Record()));
  const auto lines = AuditLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const audit::Entry& e) { return e.Manifest == manifest; }));
  const auto after = Doctor();
  EXPECT_FALSE(after.contains("filing-record") || after.contains("lock-note") || after.contains("pending-batch"));
}

INSTANTIATE_TEST_SUITE_P(Recovery, DamagedNoteRecovery, ::testing::Range<size_t>(0, std::size(kDamagedNotes)),
                         [](const ::testing::TestParamInfo<size_t>& i) { return std::string(kDamagedNotes[i.param].name); });

}  // namespace
}  // namespace tavro
