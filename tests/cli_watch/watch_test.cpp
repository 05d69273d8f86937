// `tavro watch` as a background service: started as a child of the test,
// fed files, and read envelope by envelope from its standard output.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/support.hpp"
#include "vaultkit/ocr/fixture.hpp"

namespace tavro::test {
namespace {

using nlohmann::json;
using Strings = std::vector<std::string>;
using std::chrono::seconds;

// Generous: the sanitizer build on a busy machine is slow, and a test only
// waits this long when something is already wrong.
constexpr seconds kPatience{60};

class WatchE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(vault + "/vault.yaml", "version: 1\nvault_root: .\nclassify:\n  engine: rules\n");
    ASSERT_EQ(::mkdir(in.c_str(), 0755), 0);
  }

  void Start(Strings args, std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), {"--vault", vault, "watch"});
    RunOptions o;
    o.root = world.Path();
    o.workDir = "/";
    o.env = std::move(env);
    child = StartTavro(args, o);
    read = 0;
  }
  // Stops the watch as a service manager does.
  void Stop() {
    child->Signal(SIGTERM);
    EXPECT_EQ(child->Wait(kPatience), 0);
  }

  // The next complete envelope on standard output.
  json Next() {
    bool got = child->ReadUntil([this](const std::string& out) { return out.find("\n}\n", read) != std::string::npos; },
                                kPatience);
    EXPECT_TRUE(got) << "no envelope; stdout: " << child->Out().substr(read) << "\nstderr: " << child->Err();
    if (!got) return json();
    size_t end = child->Out().find("\n}\n", read) + 3;
    json j = json::parse(child->Out().substr(read, end - read), nullptr, false);
    read = end;
    return j;
  }
  // The first envelope, which names the watched folders.
  Strings Watching() {
    json hello = Next();
    EXPECT_EQ(hello["status"], "ok");
    EXPECT_EQ(hello["proposals"], json::array());
    return hello.value("watching", Strings{});
  }
  // A watch of `in` that leaves a record of it: the record is kept before
  // anything new is proposed, so it is there once a file written while the
  // watch runs is.
  void WatchOnce() {
    Start({in, "--debounce", "100ms", "--json"});
    Watching();
    WriteFile(in + "/first.txt", "first\n");
    EXPECT_EQ(NextTrigger(), (Strings{in + "/first.txt"}));
    Stop();
  }
  // The trigger list of the next batch.
  Strings NextTrigger() {
    json batch = Next();
    EXPECT_EQ(batch["command"], "watch");
    EXPECT_EQ(batch["status"], "proposed");
    return batch.value("trigger", Strings{});
  }

  TempDir world;
  std::string vault = world.Sub("vault");
  std::string in = world.Sub("in");
  std::unique_ptr<Child> child;
  size_t read = 0;
};

TEST_F(WatchE2E, ABurstOfWritesIsOneBatch) {
  Start({in, "--once", "--debounce", "200ms", "--json"});
  EXPECT_EQ(Watching(), (Strings{in}));
  for (int i = 0; i < 3; ++i) WriteFile(in + "/a.txt", "draft " + std::to_string(i) + "\n");

  json batch = Next();
  EXPECT_EQ(batch["status"], "proposed");
  EXPECT_EQ(batch["trigger"], (json{in + "/a.txt"}));
  ASSERT_EQ(batch["proposals"].size(), 1u);
  EXPECT_EQ(batch["proposals"][0]["index"], 1);
  EXPECT_EQ(batch["proposals"][0]["source"], in + "/a.txt");
  EXPECT_EQ(child->Wait(kPatience), 0);
  EXPECT_EQ(child->Out().size(), read) << "nothing after the one batch";
  EXPECT_EQ(child->Err(), "");
  EXPECT_EQ(ReadFile(in + "/a.txt"), "draft 2\n");  // proposals only
}

// A PDF arriving in chunks is proposed once, whole, when its writer is done
// with it: one that closes the file between chunks (each close leaves it cut
// short), and one that keeps it open. One left cut short is proposed as
// such once it has stayed so for a while.
TEST_F(WatchE2E, AFileIsProposedOnceItsWriterIsDone) {
  const std::string pdf = ocr::testing::MakePDF({{"TAX INVOICE", "Invoice No: INV-77", "Invoice Number: INV-77",
                                                  "Date: 2024-03-15", "Payment is due within thirty days"}});
  const size_t chunk = pdf.size() / 4 + 1;
  const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
  Start({in, "--debounce", "100ms", "--json"});
  Watching();

  for (size_t at = 0; at < pdf.size(); at += chunk) {
    const int fd = ::open((in + "/closed.pdf").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string part = pdf.substr(at, chunk);
    ASSERT_EQ(::write(fd, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    ::close(fd);
    pause();
  }
  json batch = Next();
  EXPECT_EQ(batch["trigger"], (json{in + "/closed.pdf"}));
  EXPECT_EQ(batch["proposals"][0]["doctype"], "invoice") << batch.dump();

  const int fd = ::open((in + "/open.pdf").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  for (size_t at = 0; at < pdf.size(); at += chunk) {
    const std::string part = pdf.substr(at, chunk);
    ASSERT_EQ(::write(fd, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    pause();
  }
  ::close(fd);
  batch = Next();
  EXPECT_EQ(batch["trigger"], (json{in + "/open.pdf"}));
  EXPECT_EQ(batch["proposals"][0]["doctype"], "invoice") << batch.dump();

  WriteFile(in + "/stopped.pdf", pdf.substr(0, chunk));
  batch = Next();
  EXPECT_EQ(batch["trigger"], (json{in + "/stopped.pdf"}));
  EXPECT_TRUE(batch["proposals"][0]["skip_reason"].get<std::string>().starts_with("cut short: the PDF stops"))
      << batch.dump();

  child->Signal(SIGTERM);
  EXPECT_EQ(child->Wait(kPatience), 0);
  EXPECT_EQ(child->Out().size(), read) << "no batch but those three";
}

TEST_F(WatchE2E, FilesTheVaultKeepsNeverStartABatch) {
  // The vault root itself, with the folders tavro keeps for its own use.
  WriteFile(vault + "/manifests/old.csv", "x");
  WriteFile(vault + "/_To-Delete-After-Verification/old/a.txt", "x");
  WriteFile(vault + "/.git/HEAD", "x");
  WriteFile(vault + "/Financial/keep.txt", "x");
  Start({"--debounce", "200ms", "--json"});
  EXPECT_EQ(Watching(), (Strings{vault, vault + "/Financial"}));

  for (const char* name : {"INDEX.md", "AGENTS.md", "vault.yaml", "vault.log", ".hidden", "Financial/.a.pdf.meta.yaml",
                           "manifests/new.csv", "_To-Delete-After-Verification/old/b.txt", ".git/index"}) {
    WriteFile(vault + "/" + name, "x\n");
  }
  // A file created and removed before the batch settles is not proposed either.
  WriteFile(vault + "/Financial/gone.txt", "x\n");
  ASSERT_EQ(::unlink((vault + "/Financial/gone.txt").c_str()), 0);
  WriteFile(vault + "/Financial/new.txt", "x\n");
  EXPECT_EQ(NextTrigger(), (Strings{vault + "/Financial/new.txt"}));

  child->Signal(SIGTERM);
  EXPECT_EQ(child->Wait(kPatience), 0);
  EXPECT_EQ(child->Err(), "");
}

TEST_F(WatchE2E, NewFoldersAreWatchedUnlessHidden) {
  Start({in, "--debounce", "100ms", "--json"});
  Watching();
  ASSERT_EQ(::mkdir((in + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((in + "/.cache").c_str(), 0755), 0);
  // Events are handled in order: once this batch is out, both folders were seen.
  WriteFile(in + "/one.txt", "1\n");
  EXPECT_EQ(NextTrigger(), (Strings{in + "/one.txt"}));

  WriteFile(in + "/sub/two.txt", "2\n");
  WriteFile(in + "/.cache/three.txt", "3\n");
  EXPECT_EQ(NextTrigger(), (Strings{in + "/sub/two.txt"}));

  // A watched folder renamed in place is still watched, under its new name.
  ASSERT_EQ(::mkdir((in + "/sub/deep").c_str(), 0755), 0);
  ASSERT_EQ(::rename((in + "/sub").c_str(), (in + "/renamed").c_str()), 0);
  WriteFile(in + "/four.txt", "4\n");
  EXPECT_EQ(NextTrigger(), (Strings{in + "/four.txt"}));
  WriteFile(in + "/renamed/deep/five.txt", "5\n");
  EXPECT_EQ(NextTrigger(), (Strings{in + "/renamed/deep/five.txt"}));

  child->Signal(SIGINT);
  EXPECT_EQ(child->Wait(kPatience), 0);
}

TEST_F(WatchE2E, AFolderDeletedAndMadeAgainIsWatchedAgain) {
  Start({in, "--debounce", "100ms", "--json"});
  Watching();
  ASSERT_EQ(::rmdir(in.c_str()), 0);
  ASSERT_EQ(::mkdir(in.c_str(), 0755), 0);
  // The folder is taken up again within a tick; until then a file written
  // into it is not seen, so one is written each half second until a batch comes.
  std::string written;
  bool batch = false;
  for (int i = 0; i < 2 * static_cast<int>(kPatience.count()) && !batch; ++i) {
    written = in + "/again-" + std::to_string(i) + ".txt";
    WriteFile(written, "again\n");
    batch = child->ReadUntil([this](const std::string& out) { return out.find("\n}\n", read) != std::string::npos; },
                             std::chrono::milliseconds(500));
  }
  ASSERT_TRUE(batch) << child->Err();
  Strings trigger = NextTrigger();
  ASSERT_FALSE(trigger.empty());
  EXPECT_TRUE(trigger.back().starts_with(in + "/again-")) << trigger.back();

  child->Signal(SIGINT);
  EXPECT_EQ(child->Wait(kPatience), 0);
}

// A drop folder another computer fills while no watch runs: the files a
// sync tool brought meanwhile (written under a hidden name, renamed into
// place, their modification times kept) are proposed once when the watch
// starts again, before anything new; the first watch of a folder proposes
// nothing already there.
TEST_F(WatchE2E, WhatArrivedWhileNoWatchRanIsProposedOnceAtStart) {
  WriteFile(in + "/old.pdf", "there before\n");
  WriteFile(in + "/kept.pdf", "there before\n");
  Start({in, "--debounce", "100ms", "--json"});
  Watching();
  WriteFile(in + "/seen.pdf", "proposed while running\n");
  EXPECT_EQ(NextTrigger(), (Strings{in + "/seen.pdf"}));
  Stop();

  Strings arrived;
  for (int i = 1; i <= 5; ++i) {
    const std::string name = in + "/scan-" + std::to_string(i) + ".pdf";
    WriteFile(in + "/.syncthing.scan.tmp", "scan " + std::to_string(i) + "\n");
    const timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (in + "/.syncthing.scan.tmp").c_str(), times, 0), 0);
    ASSERT_EQ(::rename((in + "/.syncthing.scan.tmp").c_str(), name.c_str()), 0);
    arrived.push_back(name);
  }
  WriteFile(in + "/deeper/scan-6.pdf", "in a folder that came with it\n");
  WriteFile(in + "/old.pdf", "changed meanwhile\n");
  WriteFile(in + "/.hidden.pdf", "x\n");
  arrived.push_back(in + "/deeper/scan-6.pdf");
  arrived.push_back(in + "/old.pdf");
  std::sort(arrived.begin(), arrived.end());

  // A long debounce: nothing but the catch-up is proposed in this run.
  Start({in, "--debounce", "10m", "--json"});
  Watching();
  json batch = Next();
  EXPECT_EQ(batch["status"], "proposed");
  EXPECT_EQ(batch.value("trigger", Strings{}), arrived);
  EXPECT_EQ(batch["proposals"].size(), arrived.size());
  // A file still waiting for its batch when the watch stopped is proposed
  // at the next start.
  WriteFile(in + "/late.pdf", "late\n");
  Stop();

  Start({in, "--debounce", "100ms", "--json"});
  Watching();
  // Only what came since, and then what comes.
  EXPECT_EQ(NextTrigger(), (Strings{in + "/late.pdf"}));
  WriteFile(in + "/new.pdf", "new\n");
  EXPECT_EQ(NextTrigger(), (Strings{in + "/new.pdf"}));
  Stop();
  EXPECT_EQ(child->Err(), "");

  // With --once the catch-up is the one batch.
  WriteFile(in + "/once.pdf", "x\n");
  Start({in, "--once", "--json"});
  Watching();
  EXPECT_EQ(NextTrigger(), (Strings{in + "/once.pdf"}));
  EXPECT_EQ(child->Wait(kPatience), 0);
}

// The record lies in the user's state folder; one inside the watched folder
// keeps none (the folder's contents must not decide what is proposed), and
// the watch says so and goes on.
TEST_F(WatchE2E, AStateFolderInsideTheWatchedFolderKeepsNoRecord) {
  const std::string state = in + "/state";
  ASSERT_EQ(::mkdir(state.c_str(), 0755), 0);
  Start({in, "--debounce", "100ms", "--json"}, {{"XDG_STATE_HOME", state}});
  Watching();
  WriteFile(in + "/a.pdf", "a\n");
  EXPECT_EQ(NextTrigger(), (Strings{in + "/a.pdf"}));
  Stop();
  EXPECT_EQ(child->Err(), "watch: " + in + ": what arrives there while no watch runs will not be proposed: the state "
                              "folder " + state + "/tavro lies inside " + in +
                              "; set XDG_STATE_HOME to a folder outside it\n");
  EXPECT_FALSE(std::filesystem::exists(state + "/tavro"));
}

// The record of what a watch saw, kept in the user's state folder.
std::string RecordOf(const std::string& state) {
  std::vector<std::string> records;
  for (const auto& e : std::filesystem::directory_iterator(state + "/tavro/watch")) records.push_back(e.path());
  EXPECT_EQ(records.size(), 1u);
  return records.empty() ? "" : records[0];
}

// The record of what the last watch saw is read a line at a time: one
// however long (a watch that ran long notes what it proposed) is read for
// what the folder holds now, and written anew as the folder stands.
TEST_F(WatchE2E, ARecordOfAnySizeIsRead) {
  WriteFile(in + "/old.pdf", "there before\n");
  WatchOnce();
  const std::string record = RecordOf(world.Sub("home/.local/state"));
  // Past 64 MiB of lines of files long gone.
  {
    std::FILE* f = std::fopen(record.c_str(), "a");
    ASSERT_NE(f, nullptr);
    const std::string gone = "1 1 " + std::string(8000, 'g') + "/gone.pdf\n";
    for (size_t written = 0; written <= (64u << 20); written += gone.size()) {
      ASSERT_EQ(std::fwrite(gone.data(), 1, gone.size(), f), gone.size());
    }
    std::fclose(f);
  }
  WriteFile(in + "/new.pdf", "new\n");
  Start({in, "--debounce", "10m", "--json"});
  Watching();
  EXPECT_EQ(NextTrigger(), (Strings{in + "/new.pdf"}));
  Stop();
  EXPECT_EQ(child->Err(), "");
  EXPECT_LT(std::filesystem::file_size(record), 4096u);
}

// What stands where the record belongs and is no record that can be read
// (a damaged one, a FIFO) is said, what arrived meanwhile is not proposed,
// and a record is written anew, which the next start reads.
TEST_F(WatchE2E, ARecordThatCannotBeReadIsSaidAndWrittenAnew) {
  WatchOnce();
  const std::string record = RecordOf(world.Sub("home/.local/state"));
  const std::map<std::string, std::function<void()>> planted = {
      {"damaged", [&] { WriteFile(record, "tavro watch record 1\nsomewhere else\n"); }},
      {"fifo",
       [&] {
         ASSERT_EQ(::unlink(record.c_str()), 0);
         ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
       }},
  };
  const std::map<std::string, std::string> why = {{"damaged", "it is no record tavro kept of this folder"},
                                                  {"fifo", "it is a FIFO (named pipe)"}};
  for (const auto& [kind, plant] : planted) {
    SCOPED_TRACE(kind);
    plant();
    WriteFile(in + "/meanwhile-" + kind + ".pdf", "meanwhile\n");
    Start({in, "--debounce", "100ms", "--json"});
    Watching();
    // Records are read before anything new is proposed.
    WriteFile(in + "/live-" + kind + ".pdf", "live\n");
    EXPECT_EQ(NextTrigger(), (Strings{in + "/live-" + kind + ".pdf"}));
    Stop();
    EXPECT_EQ(child->Err(), "watch: " + in + ": the record " + record + " of what the last watch saw there cannot be "
                                "read (" + why.at(kind) + "); what arrived there while no watch ran is not proposed, "
                                "and the record is written anew\n");

    WriteFile(in + "/later-" + kind + ".pdf", "later\n");
    Start({in, "--debounce", "10m", "--json"});
    Watching();
    EXPECT_EQ(NextTrigger(), (Strings{in + "/later-" + kind + ".pdf"}));
    Stop();
    EXPECT_EQ(child->Err(), "");
  }
}

// However many files arrive at once, one answer proposes a hundred of them
// at most: what came while no watch ran, and what comes in one burst, is
// proposed in order, in batches, each file once.
TEST_F(WatchE2E, ManyArrivalsAreProposedInBatchesOfBoundedSize) {
  WatchOnce();
  Strings arrived;
  for (int i = 0; i < 250; ++i) {
    arrived.push_back(in + fmt::format("/scan-{:03}.txt", i));
    WriteFile(arrived.back(), "scan\n");
  }
  Start({in, "--debounce", "1s", "--json"});
  Watching();
  Strings proposed;
  for (size_t size : {100u, 100u, 50u}) {
    const Strings batch = NextTrigger();
    EXPECT_EQ(batch.size(), size);
    proposed.insert(proposed.end(), batch.begin(), batch.end());
  }
  EXPECT_EQ(proposed, arrived);

  Strings burst;
  for (int i = 0; i < 150; ++i) {
    burst.push_back(in + fmt::format("/burst-{:03}.txt", i));
    WriteFile(burst.back(), "burst\n");
  }
  const Strings first = NextTrigger(), second = NextTrigger();
  EXPECT_EQ(first.size(), 100u);
  EXPECT_EQ(second.size(), 50u);
  Strings all = first;
  all.insert(all.end(), second.begin(), second.end());
  EXPECT_EQ(all, burst);
  Stop();
  EXPECT_EQ(child->Out().size(), read) << "no batch but those";
}

TEST_F(WatchE2E, HumanText) {
  Start({in, "--debounce", "100ms"});
  const std::string hello = "watching 1 director(ies); proposals only, nothing will be moved\n";
  ASSERT_TRUE(child->ReadUntil([&](const std::string& out) { return out == hello; }, kPatience)) << child->Out();
  WriteFile(in + "/note.txt", "x\n");
  const std::string tail = "  run `tavro ingest <path>` to review and file these\n";
  ASSERT_TRUE(child->ReadUntil([&](const std::string& out) { return out.ends_with(tail); }, kPatience)) << child->Out();
  EXPECT_TRUE(child->Out().starts_with(hello + "\n1 change(s) settled; proposing (nothing is moved):\n  note.txt"))
      << child->Out();
  child->Signal(SIGTERM);
  EXPECT_EQ(child->Wait(kPatience), 0);
}

TEST_F(WatchE2E, NothingToWatch) {
  RunOptions o;
  o.root = world.Path();
  auto r = RunTavro({"--vault", vault, "watch", "/nonexistent", world.Sub("missing")}, o);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "tavro: nothing to watch under /nonexistent, " + world.Sub("missing") + "\n");
  EXPECT_EQ(r.out, "");

  o.env = {{"TAVRO_WATCH_FOLDERS", "'" + in + " /x"}};
  r = RunTavro({"--vault", vault, "watch"}, o);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "tavro: TAVRO_WATCH_FOLDERS \"'" + in +
                       " /x\" leaves a quote open: name the folders as a shell names them, each one with blanks or "
                       "quotes in its name in single quotes ('/home/me/Acme inbox' /home/me/Scans)\n");
}

}  // namespace
}  // namespace tavro::test
