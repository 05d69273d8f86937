// Commands run in this process while the file system refuses what it can
// refuse anyone (CI runs as root, so a mode of 000 refuses nothing): the
// refusals come from the system calls themselves, replaced below.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/context.hpp"
#include "cli/cli.hpp"
#include "cli/io.hpp"
#include "support/support.hpp"
#include "vaultkit/audit/audit.hpp"
#include "vaultkit/ingest/ingest.hpp"
#include "vaultkit/move/move.hpp"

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
// A copy renamed into place under a name holding this cancels the running
// command's context, as SIGTERM does. Set only while a command runs in this
// thread.
std::string cancelAtCopyNamed;
const tavro::Context* cancelling = nullptr;
// Opening this folder to list it fails with EACCES while set.
std::string unlistable;
// Reading the names of this folder fails with EIO, part-way, while set.
std::string cutShort;
// A file is put at the first name a rename is about to give that ends with
// this, just before it does, as another writer of the vault may (once).
std::string plantAt;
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
  // A filing record, whichever computer's name it has.
  const std::string_view p(path);
  const std::string_view name = p.substr(p.rfind('/') + 1);
  if (!name.starts_with(".tavro.") || !endsWith(name, ".filing")) return false;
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

bool refuseListing(const char* path, int flags) {
  if (unlistable.empty() || !path || !(flags & O_DIRECTORY) || unlistable != path) return false;
  errno = EACCES;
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

int open(const char* path, int flags, ...) {
  static const auto real = next<int (*)(const char*, int, ...)>("open");
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (refuseListing(path, flags)) return -1;
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  static const auto real = next<int (*)(const char*, int, ...)>("open64");
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (refuseListing(path, flags)) return -1;
  return real(path, flags, mode);
}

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
  if (!plantAt.empty() && to && endsWith(to, plantAt)) {
    plantAt.clear();
    const int fd = ::openat(toDir, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      (void)!::write(fd, "planted\n", 8);
      ::close(fd);
    }
  }
  const int rc = real(fromDir, from, toDir, to, flags);
  if (rc == 0 && cancelling && !cancelAtCopyNamed.empty() && to &&
      std::string_view(to).find(cancelAtCopyNamed) != std::string_view::npos) {
    cancelling->Cancel();
  }
  return rc;
}

struct dirent* readdir(DIR* d) {
  static const auto real = next<struct dirent* (*)(DIR*)>("readdir");
  if (!cutShort.empty() && pathOf(::dirfd(d)) == cutShort) {
    errno = EIO;
    return nullptr;
  }
  return real(d);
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
    cancelAtCopyNamed.clear();
    plantAt.clear();
    unlistable.clear();
    cutShort.clear();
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
    cancelling = &rt.Ctx;
    r.code = cli::Run(rt, args);
    cancelling = nullptr;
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
  const std::string record =
      V("_To-Delete-After-Verification/" + ingest::FilingRecordName(move::ThisComputer(V("")).Tag));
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

// A folder whose names the system stops giving part-way is not taken as
// read whole: a staging folder that cannot be listed is said (other
// computers' locks in it are not known), and a filing record whose filing
// cannot be looked for among the manifests is kept, saying why.
TEST_F(FsFault, AListingCutShortIsSaid) {
  test::WriteFile(V("_To-Delete-After-Verification/.tavro.cccc3333.lock"), "");
  cutShort = V("_To-Delete-After-Verification");
  const Run lint = Tavro({"lint"});
  cutShort.clear();
  ASSERT_TRUE(lint.out.contains("interrupted")) << lint.out.dump() << lint.err;
  EXPECT_EQ(lint.out["interrupted"][0]["code"], "unlisted_staging") << lint.out.dump();
  EXPECT_NE(Warnings(lint).find("readdir " + V("_To-Delete-After-Verification") + ": input/output error"),
            std::string::npos)
      << Warnings(lint);

  const std::string record =
      V("_To-Delete-After-Verification/" + ingest::FilingRecordName(move::ThisComputer(V("")).Tag));
  test::WriteFile(record, R"({"proposals":1,"documents":[]})");
  test::WriteFile(V("manifests/.keep"), "");
  cutShort = V("manifests");
  const Run fix = Tavro({"lint", "--fix", "--yes"});
  cutShort.clear();
  EXPECT_NE(Warnings(fix).find("the manifests folder cannot be listed to find its filing"), std::string::npos)
      << Warnings(fix);
  EXPECT_TRUE(std::filesystem::exists(record));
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

// Another writer takes the name a rollback's manifest was to get, just
// before it lands: the manifest lands at the next free name, and only that
// name is recorded. A copy of the genuine manifest put at the name it did
// not get is recorded by nothing, and sends nothing out of the vault.
TEST_F(FsFault, ARecordStandsOnlyForTheNameTheManifestGot) {
  test::WriteFile(V("Financial/a.txt"), "A");
  const std::string outside = dir_.Sub("out/a.txt");
  const Run out = Tavro({"move", "Financial/a.txt", outside, "--allow-outside-vault", "--yes"});
  ASSERT_EQ(out.code, 0) << out.err;
  plantAt = "_rollback.csv";
  const Run in = Tavro({"rollback", out.out["manifest"], "--yes"});
  ASSERT_EQ(in.code, 0) << in.err;
  ASSERT_TRUE(plantAt.empty());
  auto line = audit::Log(V("vault.log")).Tail(1);
  ASSERT_TRUE(line && line->size() == 1u);
  const std::string landed = line->back().Detail["batch"];
  ASSERT_TRUE(endsWith(landed, "_rollback_2.csv")) << landed;
  const std::string taken = landed.substr(0, landed.size() - 6) + ".csv";
  EXPECT_EQ(test::ReadFile(taken), "planted\n");
  const std::string records = std::string(std::getenv("XDG_STATE_HOME")) + "/tavro/crossings";
  for (const auto& [name, text] : test::Snapshot(records)) {
    EXPECT_NE(text.substr(0, text.find('\n')), taken) << name;
  }

  test::WriteFile(taken, test::ReadFile(landed));
  const Run copy = Tavro({"rollback", taken, "--yes"});
  EXPECT_EQ(copy.code, 1) << copy.out.dump();
  EXPECT_EQ(test::ReadFile(V("Financial/a.txt")), "A");
  EXPECT_FALSE(std::filesystem::exists(outside));
  const Run genuine = Tavro({"rollback", landed, "--yes"});
  EXPECT_EQ(genuine.code, 0) << genuine.err;
  EXPECT_EQ(test::ReadFile(outside), "A");
}

// A folder of the vault that cannot be listed may hold a filed copy of a
// document brought in again (here one put away by hand): it is not proposed
// as new, saying that folder cannot be read; once it can be, it is found
// filed there.
TEST_F(FsFault, AFolderThatCannotBeReadHidesNoFiledCopy) {
  test::WriteFile(V("vault.yaml"), "version: 1\nvault_root: .\npeople:\n  - name: Jonah Vesk\n    tag: jonah-vesk\n"
                                   "classify:\n  engine: rules\n");
  const std::string invoice =
      "TAX INVOICE\nInvoice No: INV-1\nInvoice Number: INV-1\nDate: 2024-03-15\nBill to: Jonah Vesk\n";
  test::WriteFile(dir_.Sub("inbox/acme.txt"), invoice);
  const Run filed = Tavro({"ingest", dir_.Sub("inbox"), "--yes"});
  ASSERT_EQ(filed.code, 0) << filed.err;
  const std::string folder = V("Financial/Jonah-Vesk/FY 2024/");
  std::filesystem::create_directories(V("Archive"));
  for (const std::string name : {"Invoice_Jonah-Vesk_INV-1_2024.txt", ".Invoice_Jonah-Vesk_INV-1_2024.txt.meta.yaml"}) {
    std::filesystem::rename(folder + name, V("Archive/" + name));
  }
  test::WriteFile(dir_.Sub("again/acme copy.txt"), invoice);

  unlistable = V("Archive");
  const Run hidden = Tavro({"ingest", dir_.Sub("again"), "--propose-only"});
  unlistable.clear();
  ASSERT_EQ(hidden.code, 0) << hidden.err;
  ASSERT_EQ(hidden.out["proposals"].size(), 1u) << hidden.out.dump();
  const auto& p = hidden.out["proposals"][0];
  EXPECT_EQ(p["skip"], true) << p.dump();
  EXPECT_NE(p.value("skip_reason", "").find("a folder of the vault cannot be read (list " + V("Archive") +
                                             ": permission denied)"),
            std::string::npos)
      << p.dump();

  const Run seen = Tavro({"ingest", dir_.Sub("again"), "--propose-only"});
  EXPECT_NE(seen.out["proposals"][0].value("skip_reason", "").find("already filed: the same content is at"),
            std::string::npos)
      << seen.out.dump();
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

// A filing that stops part-way answers what it filed, its manifest, and why
// it stopped as a field: told to stop (the context SIGTERM cancels) once the
// second copy is in place, or refused the second copy.
TEST_F(FsFault, AFilingStoppedPartWaySaysWhyAsAField) {
  test::WriteFile(V("vault.yaml"), "version: 1\nvault_root: .\npeople:\n  - name: Jonah Vesk\n    tag: jonah-vesk\n"
                                   "classify:\n  engine: rules\n");
  struct Case {
    const char* name;
    std::string* seam;
    const char* ids;  // the invoices' numbers begin with it
    const char* stopped;
    size_t filed;
  } cases[] = {{"cancelled", &cancelAtCopyNamed, "INV-C", "canceled", 2},
               {"a copy refused", &failCopyNamed, "INV-F", "failed", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string inbox = dir_.Sub(std::string("inbox-") + c.stopped);
    for (int n : {1, 2, 3}) {
      const std::string id = c.ids + std::to_string(n);
      test::WriteFile(inbox + "/acme-" + std::to_string(n) + ".txt",
                      "TAX INVOICE\nInvoice No: " + id + "\nInvoice Number: " + id +
                          "\nDate: 2024-03-15\nBill to: Jonah Vesk\n");
    }
    *c.seam = std::string(c.ids) + "2";
    const Run r = Tavro({"ingest", inbox, "--select", "all", "--yes"});
    c.seam->clear();
    recordsErrno = 0;
    EXPECT_EQ(r.code, 1) << r.err;
    ASSERT_TRUE(r.out.is_object()) << r.err;
    EXPECT_EQ(r.out["status"], "error");
    EXPECT_EQ(r.out.value("stopped", ""), c.stopped);
    EXPECT_TRUE(r.out.contains("message"));
    EXPECT_EQ(r.out.value("filed", json::array()).size(), c.filed);
    const std::string manifest = r.out.value("manifest", "");
    ASSERT_FALSE(manifest.empty());
    EXPECT_TRUE(std::filesystem::exists(manifest));
    EXPECT_TRUE(std::filesystem::exists(inbox + "/acme-3.txt"));
  }
  // A filing that ran to its end says no such thing.
  const std::string inbox = dir_.Sub("inbox-whole");
  test::WriteFile(inbox + "/acme.txt", "TAX INVOICE\nInvoice No: W-1\nDate: 2024-03-15\nBill to: Jonah Vesk\n");
  const Run whole = Tavro({"ingest", inbox, "--select", "all", "--yes"});
  EXPECT_EQ(whole.code, 0) << whole.err;
  EXPECT_FALSE(whole.out.contains("stopped"));
}

}  // namespace
}  // namespace tavro
