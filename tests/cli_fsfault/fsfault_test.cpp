// Commands run in this process while the file system refuses what it can
// refuse anyone (CI runs as root, so a mode of 000 refuses nothing): the
// refusals come from the system calls themselves, replaced below.

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/cli.hpp"
#include "cli/io.hpp"
#include "support/support.hpp"
#include "vaultkit/audit/audit.hpp"

namespace {

// Opening the filing record to read it fails with this errno while set.
std::atomic<int> recordErrno{0};
// Creating a file in a folder named "crossings" (the user's record of
// changes across a vault's edge) fails with this errno while set, as on a
// read-only file system.
std::atomic<int> recordsErrno{0};
// A copy renamed to a name holding this fails with EIO, and from then on
// records cannot be created (recordsErrno becomes EROFS). Set only while a
// command runs in this thread.
std::string failCopyNamed;
// While set, the first flush of the audit log makes every later write to
// the vault lock's note fail.
std::atomic<bool> failNoteAfterLine{false};
std::atomic<bool> noteFailing{false};

std::string pathOf(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char out[4096];
  const ssize_t n = ::readlink(link, out, sizeof out - 1);
  return n > 0 ? std::string(out, static_cast<size_t>(n)) : std::string();
}

bool endsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool refuseOpen(const char* path, int flags) {
  const int err = recordErrno.load();
  if (err == 0 || !path || (flags & O_ACCMODE) != O_RDONLY) return false;
  const std::string_view p(path);
  if (p != ".tavro.filing" && !endsWith(p, "/.tavro.filing")) return false;
  errno = err;
  return true;
}

// Whether creating `path` (from the folder open at `dir`) is refused as a
// record would be on a read-only file system.
bool refuseRecord(int dir, const char* path, int flags) {
  const int err = recordsErrno.load();
  if (err == 0 || !path || !(flags & O_CREAT)) return false;
  std::string full = path;
  if (full.empty() || full.front() != '/') full = (dir == AT_FDCWD ? std::string(".") : pathOf(dir)) + "/" + full;
  const std::string folder = full.substr(0, full.rfind('/'));
  if (!endsWith(folder, "/crossings")) return false;
  errno = err;
  return true;
}

bool refuseNote(int fd) {
  // The vault's lock, whichever computer's name it has.
  const std::string p = pathOf(fd);
  if (!noteFailing.load() || !endsWith(p, ".lock") || p.find("/.tavro.") == std::string::npos) return false;
  errno = EIO;
  return true;
}

template <class Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int openat(int dir, const char* path, int flags, ...) {
  static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (refuseOpen(path, flags) || refuseRecord(dir, path, flags)) return -1;
  return real(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (refuseOpen(path, flags) || refuseRecord(dir, path, flags)) return -1;
  return real(dir, path, flags, mode);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (refuseNote(fd)) return -1;
  return real(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  if (refuseNote(fd)) return -1;
  return real(fd, buf, n, at);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static const auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if (!failCopyNamed.empty() && to && std::string_view(to).find(failCopyNamed) != std::string_view::npos) {
    recordsErrno = EROFS;
    errno = EIO;
    return -1;
  }
  return real(fromDir, from, toDir, to, flags);
}

int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  const int rc = real(fd);
  if (failNoteAfterLine.load() && endsWith(pathOf(fd), "/vault.log")) noteFailing = true;
  return rc;
}

}  // extern "C"

namespace tavro {
namespace {

using nlohmann::json;

class FsFault : public ::testing::Test {
 protected:
  void SetUp() override { test::WriteFile(V("vault.yaml"), "version: 1\nvault_root: .\n"); }
  void TearDown() override {
    recordErrno = 0;
    recordsErrno = 0;
    failCopyNamed.clear();
    failNoteAfterLine = false;
    noteFailing = false;
  }
  std::string V(const std::string& rel) const { return dir_.Sub("vault/" + rel); }

  struct Run {
    int code = -1;
    json out;
    std::string err;
  };
  Run Tavro(std::vector<std::string> args) const {
    io::StringWriter out, err;
    io::StringReader in;
    cli::Runtime rt("test", out, err, in);
    args.insert(args.begin(), {"--vault", V("vault.yaml"), "--json"});
    Run r;
    r.code = cli::Run(rt, args);
    r.out = json::parse(out.Take(), nullptr, false);
    r.err = err.Take();
    return r;
  }
  static std::string Warnings(const Run& r) {
    return r.out.is_object() ? r.out.value("warnings", json::array()).dump() : r.err;
  }

  test::TempDir dir_;
};

// A filing record the system would not open is reported and kept, however
// it failed; one read that is no record is removed.
TEST_F(FsFault, AFilingRecordTheSystemWouldNotGiveIsKept) {
  const std::string record = V("_To-Delete-After-Verification/.tavro.filing");
  const std::string text = R"({"proposals":1,"documents":[]})";
  test::WriteFile(record, text);
  for (int err : {EACCES, EIO, EMFILE}) {
    SCOPED_TRACE(std::strerror(err));
    recordErrno = err;
    const Run fix = Tavro({"lint", "--fix", "--yes"});
    recordErrno = 0;
    EXPECT_NE(fix.code, -1) << fix.err;
    const std::string said = Warnings(fix);
    EXPECT_NE(said.find("cannot be opened or read"), std::string::npos) << said;
    EXPECT_NE(said.find("it was kept"), std::string::npos) << said;
    EXPECT_EQ(said.find("removed"), std::string::npos) << said;
    EXPECT_EQ(test::ReadFile(record), text);
  }
  test::WriteFile(record, "{garbage");
  const Run fix = Tavro({"lint", "--fix", "--yes"});
  EXPECT_NE(Warnings(fix).find("it was removed"), std::string::npos) << Warnings(fix);
  EXPECT_FALSE(std::filesystem::exists(record));
}

// A rollback whose note on the vault's lock cannot be cleared once its line
// is written says so; the next change finishes it without a second line.
TEST_F(FsFault, ARollbackWhoseNoteCannotBeClearedWritesItsLineOnce) {
  test::WriteFile(V("Financial/a.txt"), "A");
  const Run moved = Tavro({"move", "Financial/a.txt", "Financial/b.txt", "--yes"});
  ASSERT_EQ(moved.code, 0) << moved.err;
  failNoteAfterLine = true;
  const Run back = Tavro({"rollback", moved.out["manifest"], "--yes"});
  failNoteAfterLine = false;
  noteFailing = false;
  ASSERT_EQ(back.code, 0) << back.err;
  EXPECT_NE(Warnings(back).find("the note on the vault's lock could not be brought up to date"), std::string::npos)
      << Warnings(back);
  EXPECT_EQ(test::ReadFile(V("Financial/a.txt")), "A");

  const Run next = Tavro({"lint", "--fix", "--yes"});
  EXPECT_NE(next.code, -1) << next.err;
  auto lines = audit::Log(V("vault.log")).Tail(0);
  ASSERT_TRUE(lines.has_value());
  size_t rollbacks = 0;
  for (const auto& e : *lines) rollbacks += e.Op == "rollback";
  EXPECT_EQ(rollbacks, 1u);
  const Run doctor = Tavro({"doctor"});
  EXPECT_EQ(doctor.out.dump().find("interrupted"), std::string::npos) << doctor.out.dump();
}

// A state folder that takes no new record (a read-only file system): a
// move into the vault, one out of it, and the rollback of a recorded one are
// refused before anything moves, saying why and what to change.
TEST_F(FsFault, ACrossingTheStateFolderCannotRecordIsRefused) {
  test::WriteFile(dir_.Sub("inbox/a.txt"), "A");
  test::WriteFile(dir_.Sub("inbox/b.txt"), "B");
  const Run in = Tavro({"move", dir_.Sub("inbox/a.txt"), "Financial/a.txt", "--yes"});
  ASSERT_EQ(in.code, 0) << in.err;
  recordsErrno = EROFS;
  const std::vector<std::vector<std::string>> commands = {
      {"rollback", in.out["manifest"], "--yes"},
      {"move", "Financial/a.txt", dir_.Sub("out/a.txt"), "--allow-outside-vault", "--yes"},
      {"move", dir_.Sub("inbox/b.txt"), "Financial/b.txt", "--yes"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const Run r = Tavro(args);
    EXPECT_EQ(r.code, 1) << r.out.dump();
    EXPECT_NE(r.err.find("refusing to move files across the edge of the vault"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("writable, or set XDG_STATE_HOME to a folder outside the vault"), std::string::npos)
        << r.err;
  }
  EXPECT_EQ(test::ReadFile(V("Financial/a.txt")), "A");
  EXPECT_FALSE(std::filesystem::exists(dir_.Sub("inbox/a.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir_.Sub("out")));
  EXPECT_EQ(test::ReadFile(dir_.Sub("inbox/b.txt")), "B");
  EXPECT_FALSE(std::filesystem::exists(V("Financial/b.txt")));
}

// A filing from outside the vault stopped at its second document (its copy
// fails) while the state folder stops taking records: its manifest, cut to
// the move that was made, cannot be recorded again, and the user hears that
// its rollback will not bring that document back across the edge.
TEST_F(FsFault, AStoppedBatchWhoseShortenedManifestCannotBeRecordedSaysSo) {
  test::WriteFile(V("vault.yaml"), "version: 1\nvault_root: .\npeople:\n  - name: Jonah Vesk\n    tag: jonah-vesk\n"
                                   "classify:\n  engine: rules\n");
  for (int n : {1, 2}) {
    const std::string id = "INV-" + std::to_string(n);
    test::WriteFile(dir_.Sub("inbox/acme-" + std::to_string(n) + ".txt"),
                    "TAX INVOICE\nInvoice No: " + id + "\nInvoice Number: " + id +
                        "\nDate: 2024-03-15\nBill to: Jonah Vesk\n");
  }
  failCopyNamed = "INV-2";
  const Run r = Tavro({"ingest", dir_.Sub("inbox"), "--yes"});
  failCopyNamed.clear();
  EXPECT_EQ(r.code, 1) << r.err;
  const std::string said = Warnings(r) + r.err;
  EXPECT_NE(said.find("now lists only the moves that were made, and no record of it as it is now could be kept"),
            std::string::npos)
      << said;
  EXPECT_TRUE(std::filesystem::exists(V("Financial/Jonah-Vesk/FY 2024/Invoice_Jonah-Vesk_INV-1_2024.txt")));
  EXPECT_TRUE(std::filesystem::exists(dir_.Sub("inbox/acme-2.txt")));
}

}  // namespace
}  // namespace tavro
