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

bool refuseNote(int fd) {
  if (!noteFailing.load() || !endsWith(pathOf(fd), "/.tavro.lock")) return false;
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
  if (refuseOpen(path, flags)) return -1;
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
  if (refuseOpen(path, flags)) return -1;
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

}  // namespace
}  // namespace tavro
