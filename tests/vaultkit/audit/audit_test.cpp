#include "vaultkit/audit/audit.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace tavro::audit {
namespace {

namespace stdfs = std::filesystem;

// The pipes a writer stopped by a full disk tells the test through, and
// waits on until it is let go.
int gStopped = -1;
int gResume = -1;

// Sets or unsets an environment variable for one test and restores it.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvGuard() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class AuditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tavro-audit-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { stdfs::remove_all(dir_); }

  std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void WriteRaw(const std::string& p, const std::string& data) {
    std::ofstream(p, std::ios::binary) << data;
  }

  std::string dir_;
};

clock::TimePoint Fixed() {
  // 2026-03-15T09:30:00.750Z: the fraction must not reach the log.
  return clock::TimePoint(std::chrono::seconds(1773567000)) + std::chrono::milliseconds(750);
}

TEST_F(AuditTest, AppendWritesExactLine) {
  EnvGuard user("USER", "jonah");
  Log log(dir_ + "/vault.log", Fixed);
  Entry e;
  e.Op = "tag";
  e.Paths = {"/v/Tax/a.pdf"};
  e.Manifest = "/v/manifests/m.csv";
  e.Confirmed = true;
  e.Detail = {{"zeta", "<b>&"}, {"added", "fy2026"}, {"Removed", "x\u2028y"}};
  ASSERT_TRUE(log.Append(e));
  EXPECT_EQ(Read(log.Path()),
            "{\"time\":\"2026-03-15T09:30:00Z\",\"op\":\"tag\",\"actor\":\"jonah\","
            "\"paths\":[\"/v/Tax/a.pdf\"],\"manifest\":\"/v/manifests/m.csv\",\"confirmed\":true,"
            "\"detail\":{\"Removed\":\"x\\u2028y\",\"added\":\"fy2026\",\"zeta\":\"\\u003cb\\u003e\\u0026\"}}\n");
}

TEST_F(AuditTest, StampedDetailWinsOverTheEntrys) {
  EnvGuard user("USER", "jonah");
  Log log(dir_ + "/vault.log", Fixed);
  log.Stamp("via", "mcp");
  ASSERT_TRUE(log.Append(Entry{.Op = "resolve-for-send", .Detail = {{"via", "person"}, {"gated", "true"}}}));
  ASSERT_TRUE(log.Append(Entry{.Op = "tag"}));
  EXPECT_EQ(Read(log.Path()),
            "{\"time\":\"2026-03-15T09:30:00Z\",\"op\":\"resolve-for-send\",\"actor\":\"jonah\","
            "\"detail\":{\"gated\":\"true\",\"via\":\"mcp\"}}\n"
            "{\"time\":\"2026-03-15T09:30:00Z\",\"op\":\"tag\",\"actor\":\"jonah\",\"detail\":{\"via\":\"mcp\"}}\n");
}

TEST_F(AuditTest, ActorFallbackAndOmittedMembers) {
  struct Case {
    const char* user;
    const char* logname;
    const char* actor;
  };
  const Case cases[] = {
      {"alice", "bob", "alice"},
      {nullptr, "bob", "bob"},
      {"", "bob", "bob"},
      {nullptr, nullptr, "unknown"},
      {"", "", "unknown"},
  };
  for (const auto& c : cases) {
    EnvGuard u("USER", c.user);
    EnvGuard l("LOGNAME", c.logname);
    std::string p = dir_ + "/" + c.actor + ".log";
    stdfs::remove(p);
    Entry e;
    e.Op = "move";
    ASSERT_TRUE(Log(p, Fixed).Append(e));
    EXPECT_EQ(Read(p), fmt::format("{{\"time\":\"2026-03-15T09:30:00Z\",\"op\":\"move\",\"actor\":\"{}\"}}\n",
                                   c.actor));
  }
  // An empty op is still written; a given time and actor are kept as they are.
  Entry e;
  e.Time = "2025-01-02T03:04:05+01:00";
  e.Actor = "cron";
  ASSERT_TRUE(Log(dir_ + "/given.log").Append(e));
  EXPECT_EQ(Read(dir_ + "/given.log"),
            "{\"time\":\"2025-01-02T03:04:05+01:00\",\"op\":\"\",\"actor\":\"cron\"}\n");
}

TEST_F(AuditTest, RealClockStampIsWholeSecondsUTC) {
  Log log(dir_ + "/vault.log");
  ASSERT_TRUE(log.Append(Entry{.Op = "init-demo"}));
  auto got = log.Tail(0);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 1u);
  const std::string& t = got->front().Time;
  ASSERT_EQ(t.size(), 20u) << t;
  EXPECT_EQ(t.back(), 'Z');
}

TEST_F(AuditTest, AppendCreatesFoldersFileModeAndAppends) {
  std::string p = dir_ + "/logs/deep/vault.log";
  mode_t old = ::umask(022);
  Log log(p, Fixed);
  ASSERT_TRUE(log.Append(Entry{.Op = "a"}));
  ASSERT_TRUE(log.Append(Entry{.Op = "b"}));
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::stat((dir_ + "/logs/deep").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  auto got = log.Tail(0);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].Op, "a");
  EXPECT_EQ((*got)[1].Op, "b");
}

TEST_F(AuditTest, EmptyPathDoesNothing) {
  Log log("");
  EXPECT_TRUE(log.Append(Entry{.Op = "x"}));
  auto got = log.Tail(5);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
}

TEST_F(AuditTest, AppendRefusesPlantedLinkAndFifo) {
  std::string target = dir_ + "/target";
  WriteRaw(target, "keep\n");
  std::string link = dir_ + "/vault.log";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  auto st = Log(link, Fixed).Append(Entry{.Op = "move"});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Errno(), ELOOP);
  EXPECT_EQ(Read(target), "keep\n");

  std::string fifo = dir_ + "/fifo.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(Log(fifo, Fixed).Append(Entry{.Op = "move"}));
  EXPECT_FALSE(Log(fifo).Tail(0));
}

// Only an audit log is appended to: what its first bytes hold tells one
// from a document, a picture or a note put where the log belongs, which
// keeps its bytes, the change refused before it begins (Writable) and at
// its append. A log whose first line is damaged is a log still; and no log
// is read through a link.
TEST_F(AuditTest, AFileThatHoldsNoAuditLinesIsNeverAppendedTo) {
  const std::string line = R"({"time":"2026-01-01T00:00:00Z","op":"tag"})";
  const struct {
    const char* what;
    std::string head;
    bool log;
  } cases[] = {
      {"empty", "", true},
      {"blank lines", "\n \r\n\t\n", true},
      {"a line", line + "\n", true},
      {"a byte-order mark", "\xEF\xBB\xBF" + line, true},
      {"blanks JSON refuses", "\xC2\xA0\f" + line, true},
      {"a damaged line first", "garbage\n" + line + "\n", true},
      {"many damaged lines first", [&] {
         std::string head;
         while (head.size() < (64u << 10)) head += "x\n";
         return head + line + "\n";
       }(), true},
      {"zeros a crash left", std::string(4096, '\0'), true},
      {"a line after zeros", std::string(16, '\0') + line + "\n" + std::string(16, '\0'), true},
      {"a PDF", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\n", false},
      {"a ZIP", std::string("PK\x03\x04\x14\0\0\0\n{", 10), false},
      {"a JPEG", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11), false},
      {"a note", "Dear Sir,\nplease find attached\n", false},
      {"a sidecar", "doctype: invoice\nowners: [Ann]\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HoldsLog(c.head), c.log) << c.what;

  const std::string doc = dir_ + "/contract.pdf";
  const std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\n%%EOF\n";
  WriteRaw(doc, pdf);
  Log log(doc, Fixed);
  log.Within(dir_);
  auto writable = log.Writable();
  ASSERT_FALSE(writable);
  EXPECT_TRUE(writable.error().Is(ErrNotALog));
  auto appended = log.Append(Entry{.Op = "move"});
  ASSERT_FALSE(appended);
  EXPECT_TRUE(appended.error().Is(ErrNotALog));
  EXPECT_EQ(appended.error().Message(),
            doc + " holds no audit lines: it is some other file (a document, say), and tavro appends its lines only "
                  "to an audit log of its own; move that file away, or set confidential.audit_log in vault.yaml to a "
                  "file of its own, such as \"vault.log\"");
  EXPECT_EQ(Read(doc), pdf);

  // Damaged lines past the first 4 KiB before the first entry.
  const std::string kept = dir_ + "/kept.log";
  WriteRaw(kept, cases[6].head);
  Log damaged(kept, Fixed);
  damaged.Within(dir_);
  ASSERT_TRUE(damaged.Append(Entry{.Op = "move"}));
  EXPECT_EQ(damaged.Tail(0)->size(), 2u);

  ASSERT_EQ(::symlink(kept.c_str(), (dir_ + "/linked.log").c_str()), 0);
  for (Log linked : {Log(dir_ + "/linked.log"), Log(dir_ + "/linked.log").Copy(dir_ + "/linked.log")}) {
    linked.Within(dir_);
    auto tail = linked.Tail(0);
    ASSERT_FALSE(tail);
    EXPECT_TRUE(tail.error().Is(ErrNotAFile));
    EXPECT_EQ(tail.error().Message(), dir_ + "/linked.log is a symbolic link, not a regular file");
    EXPECT_TRUE(linked.Scan({}, [](Entry&&) { return true; }).error().Is(ErrNotAFile));
  }
}

TEST_F(AuditTest, TailSkipsBlankAndDamagedLines) {
  std::string p = dir_ + "/vault.log";
  const std::string good1 = R"({"time":"t1","op":"ingest","paths":["/a","/b"],"detail":{"k":"v"}})";
  const std::string good2 = R"({"TIME":"t2","Op":"move","extra":[1,2],"confirmed":true,"manifest":"m"})";
  const std::string good3 = R"({"time":"t3","op":"tag","actor":null})";
  WriteRaw(p, good1 + "\n\n   \t\nnot json at all\n" + good2 + "\n" +
                  R"({"time":5,"op":"bad type"})" "\n" +
                  R"({"time":"t","op":"x","confirmed":"yes"})" "\n" +
                  R"({"time":"t","op":"x","detail":{"k":1}})" "\n" +
                  R"(["an","array"])" "\n" +
                  R"({"time":"t","op":"x"} trailing)" "\n" + good3);  // no final line feed
  Log log(p);
  Damaged damaged;
  auto all = log.Tail(0, &damaged);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ(damaged, (Damaged{6, {4, 6, 7, 8, 9}}));
  EXPECT_EQ((*all)[0], (Entry{.Time = "t1", .Op = "ingest", .Paths = {"/a", "/b"}, .Detail = {{"k", "v"}}}));
  EXPECT_EQ((*all)[1], (Entry{.Time = "t2", .Op = "move", .Manifest = "m", .Confirmed = true}));
  EXPECT_EQ((*all)[2], (Entry{.Time = "t3", .Op = "tag"}));

  auto last2 = log.Tail(2);
  ASSERT_TRUE(last2);
  ASSERT_EQ(last2->size(), 2u);
  EXPECT_EQ((*last2)[0].Time, "t2");
  EXPECT_EQ((*last2)[1].Time, "t3");
  for (int n : {-1, 3, 20}) {
    auto got = log.Tail(n);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), 3u) << n;
  }
  // A final line feed (or several) changes nothing.
  WriteRaw(p, good1 + "\n" + good3 + "\n\n");
  auto again = log.Tail(0);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), 2u);
}

// A full disk cuts a line short: the log keeps ending at its last whole
// line, so the next line stands on its own and is read. A log that already
// ends inside a line (from a writer that did not take it back) still gets the
// next line on a line of its own, and the damaged line is named by number.
TEST_F(AuditTest, ALineCutShortNeverSwallowsTheNext) {
  const std::string p = dir_ + "/vault.log";
  Log log(p, Fixed);
  ASSERT_TRUE(log.Append(Entry{.Op = "first"}));
  const std::string before = Read(p);

  // The file-size limit stands in for the full disk: the write stops part-way.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit lim{static_cast<rlim_t>(before.size() + 10), static_cast<rlim_t>(before.size() + 10)};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(3);
    ::_exit(log.Append(Entry{.Op = "cut", .Paths = {"/v/a-long-enough-path.pdf"}}) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the cut write was reported as written";
  EXPECT_EQ(Read(p), before);
  ASSERT_TRUE(log.Append(Entry{.Op = "next"}));
  Damaged damaged;
  auto got = log.Tail(0, &damaged);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[1].Op, "next");
  EXPECT_EQ(damaged, Damaged{});

  WriteRaw(p, before + R"({"time":"t","op":"frag)");
  ASSERT_TRUE(log.Append(Entry{.Op = "after"}));
  got = log.Tail(0, &damaged);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[1].Op, "after");
  EXPECT_EQ(damaged, (Damaged{1, {2}}));
  // Only damaged lines among those the tail covers are named.
  ASSERT_TRUE(log.Tail(1, &damaged));
  EXPECT_EQ(damaged, Damaged{});
}

// The disk fills part-way through a line, and another command appends
// while that write is under way: the failed append takes back its own bytes
// and nothing of the other line.
TEST_F(AuditTest, AFailedAppendTakesBackOnlyItsOwnBytes) {
  const std::string p = dir_ + "/vault.log";
  Log log(p, Fixed);
  ASSERT_TRUE(log.Append(Entry{.Op = "first"}));
  const std::string before = Read(p);
  int stopped[2], resume[2];
  ASSERT_EQ(::pipe(stopped), 0);
  ASSERT_EQ(::pipe(resume), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(stopped[0]);
    ::close(resume[1]);
    gStopped = stopped[1];
    gResume = resume[0];
    // Raised by the write that meets the limit, before it returns.
    struct sigaction sa {};
    sa.sa_handler = [](int) {
      char c = 0;
      (void)!::write(gStopped, &c, 1);
      (void)!::read(gResume, &c, 1);
    };
    ::sigaction(SIGXFSZ, &sa, nullptr);
    const rlimit lim{static_cast<rlim_t>(before.size() + 10), static_cast<rlim_t>(before.size() + 10)};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(3);
    ::_exit(log.Append(Entry{.Op = "cut", .Paths = {"/v/a-long-enough-path.pdf"}}) ? 0 : 1);
  }
  ::close(stopped[1]);
  ::close(resume[0]);
  char c;
  ASSERT_EQ(::read(stopped[0], &c, 1), 1) << "the write was not stopped by the limit";
  auto other = std::async(std::launch::async, [&] { return Log(p, Fixed).Append(Entry{.Op = "tag"}); });
  // Long enough for an append that does not wait its turn to be done.
  (void)other.wait_for(std::chrono::milliseconds(200));
  ::close(resume[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(stopped[0]);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the cut write was reported as written";
  ASSERT_TRUE(other.get());
  Damaged damaged;
  auto got = log.Tail(0, &damaged);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 2u) << Read(p);
  EXPECT_EQ((*got)[0].Op, "first");
  EXPECT_EQ((*got)[1].Op, "tag");
  EXPECT_EQ(damaged, Damaged{}) << Read(p);
}

// A log inside a vault whose folder is gone (renamed meanwhile), reached
// through a link inside it, or outside it, is not written: no vault folder
// is made again, no folder is made outside, and nothing is written where
// the link leads. Checking whether it could be written makes nothing.
TEST_F(AuditTest, ALogInsideAVaultIsReachedFromItsRoot) {
  stdfs::create_directories(dir_ + "/elsewhere");
  stdfs::create_directories(dir_ + "/vault");
  ASSERT_EQ(::symlink((dir_ + "/elsewhere").c_str(), (dir_ + "/link").c_str()), 0);
  struct Case {
    std::string root, log;
  };
  const Case cases[] = {
      {dir_ + "/gone", dir_ + "/gone/vault.log"},
      {dir_ + "/gone", dir_ + "/gone/logs/vault.log"},
      {dir_, dir_ + "/link/vault.log"},
      {dir_ + "/vault", dir_ + "/outside/deep/vault.log"},
      {dir_ + "/vault", dir_ + "/vault/../outside/vault.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    Log log(c.log, Fixed);
    log.Within(c.root);
    EXPECT_FALSE(log.Writable());
    EXPECT_FALSE(log.Append(Entry{.Op = "tag"}));
    EXPECT_FALSE(stdfs::exists(dir_ + "/gone"));
    EXPECT_FALSE(stdfs::exists(dir_ + "/outside"));
    EXPECT_FALSE(stdfs::exists(dir_ + "/elsewhere/vault.log"));
  }
  Log log(dir_ + "/logs/deep/vault.log", Fixed);
  log.Within(dir_);
  ASSERT_TRUE(log.Writable());
  EXPECT_FALSE(stdfs::exists(dir_ + "/logs"));
  ASSERT_TRUE(log.Append(Entry{.Op = "tag"}));
  EXPECT_EQ(log.Tail(0)->size(), 1u);
}

TEST_F(AuditTest, TailOfMissingLogIsEmpty) {
  auto got = Log(dir_ + "/nope/vault.log").Tail(10);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
}

TEST_F(AuditTest, WhatAppendWritesTailReadsBack) {
  Log log(dir_ + "/vault.log", Fixed);
  Entry e{.Op = "resolve-for-send",
          .Actor = "me",
          .Paths = {"/v/ä <x>.pdf", "/v/b\"c\\.pdf"},
          .Confirmed = true,
          .Detail = {{"reason", "line1\nline2\t&"}}};
  ASSERT_TRUE(log.Append(e));
  auto got = log.Tail(1);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 1u);
  e.Time = "2026-03-15T09:30:00Z";
  EXPECT_EQ(got->front(), e);
}

// Any local user can open the log and hold its lock. An append waits only
// so long for its turn, then fails naming the log and who holds it, and
// writes nothing; one let go within the wait appends as ever.
TEST_F(AuditTest, AHeldLogIsWaitedForOnlySoLong) {
  const std::string path = dir_ + "/vault.log";
  Log log(path, Fixed);
  ASSERT_TRUE(log.Append(Entry{.Op = "tag", .Actor = "me"}));
  const std::string before = Read(path);
  EXPECT_EQ(log.Held(), std::nullopt);

  // Locks of two open files conflict within one process too.
  int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  log.Wait(std::chrono::milliseconds(60));
  const std::string busy = "another process holds the audit log " + path + " (pid " + std::to_string(::getpid());
  auto appended = log.Append(Entry{.Op = "tag", .Actor = "me"});
  ASSERT_FALSE(appended);
  EXPECT_TRUE(appended.error().Is(ErrLogBusy));
  EXPECT_TRUE(appended.error().Message().starts_with(busy)) << appended.error().Message();
  EXPECT_EQ(Read(path), before);
  auto awaited = log.Await();
  ASSERT_FALSE(awaited);
  EXPECT_TRUE(awaited.error().Is(ErrLogBusy));
  ASSERT_TRUE(log.Held().has_value());
  EXPECT_TRUE(log.Held()->starts_with(busy)) << *log.Held();

  log.Wait(std::chrono::seconds(30));
  std::thread letGo([holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::close(holder);
  });
  EXPECT_TRUE(log.Append(Entry{.Op = "move", .Actor = "me"}));
  letGo.join();
  EXPECT_EQ(log.Tail(0)->size(), 2u);
  EXPECT_EQ(log.Held(), std::nullopt);
  EXPECT_TRUE(log.Await());
  // A log not made yet holds nobody up.
  EXPECT_TRUE(Log(dir_ + "/none/vault.log").Await());
}

}  // namespace
}  // namespace tavro::audit
