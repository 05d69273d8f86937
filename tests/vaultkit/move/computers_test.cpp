// One vault on two computers: what each computer's engine names as its own,
// and what it leaves to the other.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "fixed_time.hpp"
#include "support/support.hpp"
#include "vaultkit/audit/audit.hpp"
#include "vaultkit/move/move.hpp"

namespace tavro::move {
namespace {

namespace stdfs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const Computer kLaptopA{"aaaa1111", "laptop-a", "nina"};
const Computer kLaptopB{"bbbb2222", "laptop-b", "jonah"};

Engine EngineOf(const TempDir& vault, const Computer& c) {
  Engine e;
  e.ManifestDir = vault.Sub("manifests");
  e.StagingDir = vault.Sub("_To-Delete-After-Verification");
  e.Now = Fixed;
  e.VaultRoot = vault.Path();
  e.Computer = c;
  return e;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : stdfs::directory_iterator(dir)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// Two laptops filing in the same second write manifests and staging folders
// of their own names, which a sync tool brings together without a conflict;
// each name still reads as its stamp and operation.
TEST(TwoComputers, FilingsInOneSecondNameTheirOwnRecords) {
  TempDir a, b;
  for (const auto* v : {&a, &b}) WriteFile(v->Sub("inbox/bill.pdf"), "a bill from " + v->Path());
  auto onA = EngineOf(a, kLaptopA).Execute("ingest", {{a.Sub("inbox/bill.pdf"), a.Sub("Bills/bill.pdf")}});
  auto onB = EngineOf(b, kLaptopB).Execute("ingest", {{b.Sub("inbox/bill.pdf"), b.Sub("Bills/bill.pdf")}});
  ASSERT_TRUE(onA.Ok() && onB.Ok());
  const std::string stamp = clock::LocalStamp(Fixed());
  EXPECT_THAT(Names(a.Sub("manifests")), ElementsAre(stamp + "-aaaa1111_ingest.csv"));
  EXPECT_THAT(Names(b.Sub("manifests")), ElementsAre(stamp + "-bbbb2222_ingest.csv"));
  EXPECT_THAT(Names(b.Sub("_To-Delete-After-Verification")), ElementsAre(stamp + "-bbbb2222"));
  auto m = ReadManifest(onB.Result->Manifest.Path);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->Op, "ingest");
  EXPECT_EQ(RecordTag(path::Base(m->Path)), "bbbb2222");
  // Names of the layout before, and a sync tool's conflict copy of one.
  EXPECT_EQ(RecordTag(stamp + "_ingest.csv"), "");
  EXPECT_EQ(ManifestOp(stamp + "_ingest_2.csv"), "ingest_2");
  EXPECT_EQ(ManifestOp(stamp + "_ingest.sync-conflict-20261217-093901-QWERTY7.csv"), "ingest");
  // A name of an older tavro's names no computer, so it is no computer's by
  // its name.
  EXPECT_FALSE(Owns(kLaptopB, RecordTag(stamp + "_ingest.csv")));
  EXPECT_FALSE(Owns(kLaptopB, RecordTag(path::Base(onA.Result->Manifest.Path))));
}

// Laptop A's lock note, brought over by the sync tool while A files, is
// never finished here: B's lock is its own, B's next change neither waits
// for A nor touches A's batch, and B's reports name A's batch as A's. A
// note of the layout before locks named a computer is this computer's, and
// is finished here as it was before.
TEST(TwoComputers, AnotherComputersLockNoteIsLeftToIt) {
  TempDir v;
  WriteFile(v.Sub("inbox/bill.pdf"), "a bill");
  Engine a = EngineOf(v, kLaptopA);
  auto heldByA = LockVault(a);
  ASSERT_TRUE(heldByA.has_value());
  a.Held = &*heldByA;
  a.KeepNote = true;
  auto filed = a.Execute("ingest", {{v.Sub("inbox/bill.pdf"), v.Sub("Bills/bill.pdf")}});
  ASSERT_TRUE(filed.Ok());
  const std::string manifest = filed.Result->Manifest.Path;
  const std::string written = ReadFile(manifest);
  // A's process is gone from B's sight: its lock here is only a file.
  heldByA = tavro::Result<VaultLock>(Fail(Error("synced")));

  Engine b = EngineOf(v, kLaptopB);
  const auto noted = Pending(b);
  EXPECT_FALSE(noted.Busy);
  EXPECT_THAT(noted.Batches, IsEmpty());
  ASSERT_EQ(noted.Elsewhere.size(), 1u);
  EXPECT_EQ(noted.Elsewhere[0].Manifest, manifest);
  EXPECT_EQ(noted.Elsewhere[0].Computer.Host, "laptop-a");
  EXPECT_EQ(noted.Elsewhere[0].What(),
            "a filing running or interrupted on laptop-a (computer aaaa1111, user nina): finish it there");
  std::vector<std::string> finished;
  b.Finish = [&](const Recovered& r) -> Status {
    finished.push_back(r.Manifest.Path);
    return {};
  };
  {
    auto lock = LockVault(b, Context(), std::chrono::milliseconds(0));
    ASSERT_TRUE(lock.has_value()) << lock.error().Message();
  }
  EXPECT_THAT(finished, IsEmpty());
  EXPECT_EQ(ReadFile(manifest), written);
  EXPECT_EQ(Pending(a).Batches.size(), 1u) << "A still finds its own batch";
}

// An older tavro, of the layout before records named a computer, filed
// from laptop A's inbox and was killed: its note on ".tavro.lock" and its
// manifest name no computer, and a sync tool brings them to laptop B. Only
// the record of crossings A keeps outside the vault shows the batch to be
// A's: B leaves it as it stands and names it as an older tavro's of a
// computer unknown; A's tavro of today finishes it.
TEST(TwoComputers, AnOlderTavrosBatchIsFinishedOnlyWhereItWasWritten) {
  TempDir v, inbox, stateA, stateB;
  for (const char* name : {"one.pdf", "two.pdf", "three.pdf"}) WriteFile(inbox.Sub(name), std::string("bill ") + name);
  Engine older = EngineOf(v, Computer{});
  older.Crossings = Ledger::In(stateA.Sub("crossings"));
  std::string manifest, written;
  {
    auto held = LockVault(older);
    ASSERT_TRUE(held.has_value()) << held.error().Message();
    older.Held = &*held;
    older.KeepNote = true;
    auto filed = older.Execute("ingest", {{inbox.Sub("one.pdf"), v.Sub("Bills/one.pdf")},
                                          {inbox.Sub("two.pdf"), v.Sub("Bills/two.pdf")},
                                          {inbox.Sub("three.pdf"), v.Sub("Bills/three.pdf")}});
    ASSERT_TRUE(filed.Ok());
    manifest = filed.Result->Manifest.Path;
    written = ReadFile(manifest);
  }
  const std::string note = ReadFile(v.Sub("_To-Delete-After-Verification/.tavro.lock"));
  ASSERT_EQ(note, manifest);
  ASSERT_EQ(RecordTag(path::Base(manifest)), "");

  auto finisher = [](std::vector<std::string>& into) {
    return [&into](const Recovered& r) -> Status {
      into.push_back(r.Manifest.Path);
      return {};
    };
  };
  Engine b = EngineOf(v, kLaptopB);
  b.Crossings = Ledger::In(stateB.Sub("crossings"));
  std::vector<std::string> byB;
  b.Finish = finisher(byB);
  const auto seen = Pending(b);
  EXPECT_THAT(seen.Batches, IsEmpty());
  ASSERT_EQ(seen.Elsewhere.size(), 1u);
  EXPECT_EQ(seen.Elsewhere[0].Manifest, manifest);
  EXPECT_EQ(seen.Elsewhere[0].What(),
            "a filing by an older tavro, computer unknown: finish it with that tavro where it ran");
  EXPECT_EQ(seen.Elsewhere[0].ReleaseCommand(), "tavro release-computer older");
  ASSERT_TRUE(LockVault(b, Context(), std::chrono::milliseconds(0)).has_value());
  EXPECT_THAT(byB, IsEmpty());
  EXPECT_EQ(ReadFile(manifest), written) << "B cut the older tavro's manifest";
  EXPECT_EQ(ReadFile(v.Sub("_To-Delete-After-Verification/.tavro.lock")), note);

  Engine a = EngineOf(v, kLaptopA);
  a.Crossings = Ledger::In(stateA.Sub("crossings"));
  std::vector<std::string> byA;
  a.Finish = finisher(byA);
  EXPECT_EQ(Pending(a).Batches.size(), 1u);
  ASSERT_TRUE(LockVault(a, Context(), std::chrono::milliseconds(0)).has_value());
  EXPECT_THAT(byA, ElementsAre(manifest));
  EXPECT_EQ(ReadFile(v.Sub("_To-Delete-After-Verification/.tavro.lock")), "");
  EXPECT_THAT(Pending(b).Elsewhere, IsEmpty());
}

// Every tavro on one computer takes the lock that names no computer before
// its own, so none changes the vault while another does: one of another
// identity (another user, a container), or an older tavro, which takes that
// lock alone.
TEST(TwoComputers, TavrosOnOneComputerExcludeEachOtherWhateverTheirIdentity) {
  TempDir v;
  const std::string common = v.Sub("_To-Delete-After-Verification/.tavro.lock");
  auto busyForB = [&] {
    auto byB = LockVault(EngineOf(v, kLaptopB), Context(), std::chrono::milliseconds(0));
    return !byB.has_value() && byB.error().Is(ErrVaultBusy);
  };
  {
    auto heldByA = LockVault(EngineOf(v, kLaptopA));
    ASSERT_TRUE(heldByA.has_value());
    EXPECT_TRUE(busyForB()) << "held by a tavro of another identity";
  }
  fs::Fd older(::open(common.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(older.valid());
  ASSERT_EQ(::flock(older.get(), LOCK_EX | LOCK_NB), 0);
  EXPECT_TRUE(busyForB()) << "held by an older tavro";
  ASSERT_EQ(::flock(older.get(), LOCK_UN), 0);
  EXPECT_FALSE(busyForB());
}

// A computer's lock vouches only for the batches stamped with its own tag:
// a note planted under another computer's name that names this computer's
// manifest claims nothing, and a note's holder line is read with its words
// cut and without control characters, however long, so that the batch it
// notes still shows.
TEST(TwoComputers, ALockVouchesOnlyForItsOwnComputersBatches) {
  TempDir v;
  WriteFile(v.Sub("inbox/bill.pdf"), "a bill");
  Engine a = EngineOf(v, kLaptopA);
  std::string mine;
  {
    auto held = LockVault(a);
    ASSERT_TRUE(held.has_value());
    a.Held = &*held;
    a.KeepNote = true;
    auto filed = a.Execute("ingest", {{v.Sub("inbox/bill.pdf"), v.Sub("Bills/bill.pdf")}});
    ASSERT_TRUE(filed.Ok());
    mine = filed.Result->Manifest.Path;
  }
  a.Held = nullptr;
  const std::string staging = v.Sub("_To-Delete-After-Verification/");
  WriteFile(staging + ".tavro.deadbeef.lock", "computer deadbeef otherlaptop eve 4242\n" + mine + "\n");
  const std::string theirs = v.Sub("manifests/" + clock::LocalStamp(Fixed()) + "-cccc3333_ingest.csv");
  WriteFile(theirs, "current_path,original_path,sha256\n");
  WriteFile(staging + ".tavro.cccc3333.lock",
            "computer cccc3333 " + std::string(100 * 1024, 'h') + "\x1b[2J eve\r 7\n" + theirs + "\n");

  const auto seen = Pending(a);
  ASSERT_EQ(seen.Batches.size(), 1u);
  EXPECT_EQ(seen.Batches[0].Manifest, mine);
  ASSERT_EQ(seen.Elsewhere.size(), 1u) << "a note claimed another computer's batch";
  const ForeignBatch& other = seen.Elsewhere[0];
  EXPECT_EQ(other.Manifest, theirs);
  EXPECT_EQ(other.Computer.Tag, "cccc3333");
  EXPECT_EQ(other.Computer.Host, std::string(64, 'h') + "\u2026");
  EXPECT_EQ(other.Computer.User, "eve?");
}

// Anything but a regular file where a lock belongs stops a change, saying
// what stands there and how to mend it.
TEST(TwoComputers, ALockThatIsNoFileIsNamedWithItsMend) {
  struct Case {
    std::string Name;  // the lock's file name
    std::function<void(const std::string&)> Plant;
    std::string Said;
  };
  const Case cases[] = {
      {".tavro.aaaa1111.lock", [](const std::string& p) { stdfs::create_directories(p); },
       "is a folder, where tavro keeps the vault's lock: move it out of the staging folder (tavro makes its lock "
       "again), then run the command again"},
      {".tavro.aaaa1111.lock", [](const std::string& p) { stdfs::create_symlink("/etc/passwd", p); },
       "is a link, where tavro keeps the vault's lock: remove the link (tavro makes its lock again), then run the "
       "command again"},
      {".tavro.lock", [](const std::string& p) { stdfs::create_symlink("nowhere", p); },
       "is a link, where tavro keeps the vault's lock: remove the link (tavro makes its lock again), then run the "
       "command again"},
      {".tavro.lock", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "is a named pipe, where tavro keeps the vault's lock: remove it (tavro makes its lock again), then run the "
       "command again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir v;
    const std::string at = v.Sub("_To-Delete-After-Verification/" + c.Name);
    stdfs::create_directories(v.Sub("_To-Delete-After-Verification"));
    c.Plant(at);
    auto lock = LockVault(EngineOf(v, kLaptopA), Context(), std::chrono::milliseconds(0));
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(lock.error().Message(), at + " " + c.Said);
  }
}

// Two laptops filed in one second before manifests named their computer:
// the sync tool kept the other laptop's manifest under the name, and this
// one's beside it as a conflict copy, with its audit line in the log's
// conflict copy. The copy is still this laptop's change: it is read as the
// operation it names, the line of the name it was written under vouches for
// it, and its record outside the vault takes its file back across the edge.
TEST(TwoComputers, AConflictCopyOfAManifestIsTheChangeThatWroteIt) {
  TempDir v, inbox, state;
  WriteFile(inbox.Sub("a.txt"), "A");
  Engine e = EngineOf(v, Computer{});
  e.Crossings = Ledger::In(state.Sub("crossings"));
  auto filed = e.Execute("ingest", {{inbox.Sub("a.txt"), v.Sub("Filed/a.txt")}});
  ASSERT_TRUE(filed.Ok());
  const std::string written = filed.Result->Manifest.Path;
  audit::Entry line;
  line.Op = "ingest";
  line.Manifest = written;
  line.Paths = {v.Sub("Filed/a.txt")};
  ASSERT_TRUE(audit::Log(v.Sub("vault.sync-conflict-20261217-093822-BBBBBBB.log")).Append(line));
  line.Paths = {v.Sub("Filed/theirs.txt")};
  line.Manifest = "elsewhere.csv";
  ASSERT_TRUE(audit::Log(v.Sub("vault.log")).Append(line));
  const std::string copy =
      v.Sub("manifests/" + clock::LocalStamp(Fixed()) + "_ingest.sync-conflict-20261217-093822-BBBBBBB.csv");
  stdfs::rename(written, copy);
  WriteFile(written, "current_path,original_path,sha256\n");

  auto m = ReadManifest(copy);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->Op, "ingest");
  EXPECT_EQ(Provenance::Read(e, audit::Log(v.Sub("vault.log")), {*m}).Unrecorded(*m), "");
  auto back = e.Rollback(*m);
  ASSERT_TRUE(back.Ok()) << back.Err->Message();
  EXPECT_EQ(back.Result->Moved.size(), 1u);
  EXPECT_EQ(ReadFile(inbox.Sub("a.txt")), "A");
}

}  // namespace
}  // namespace tavro::move
