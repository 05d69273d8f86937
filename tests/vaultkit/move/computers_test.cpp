// One vault on two computers: what each computer's engine names as its own,
// and what it leaves to the other.
#include <filesystem>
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
  EXPECT_TRUE(Owns(kLaptopB, RecordTag(stamp + "_ingest.csv")));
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

  // A batch of the layout before, and the lock note B's older tavro left of
  // it when it was killed.
  WriteFile(v.Sub("inbox/old.pdf"), "an older bill");
  auto old = EngineOf(v, Computer{}).Execute("ingest", {{v.Sub("inbox/old.pdf"), v.Sub("Bills/old.pdf")}});
  ASSERT_TRUE(old.Ok());
  const std::string before = old.Result->Manifest.Path;
  EXPECT_EQ(path::Base(before), clock::LocalStamp(Fixed()) + "_ingest.csv");
  WriteFile(v.Sub("_To-Delete-After-Verification/.tavro.lock"), before + "\n");
  EXPECT_EQ(Pending(b).Batches.size(), 1u);
  {
    auto lock = LockVault(b, Context(), std::chrono::milliseconds(0));
    ASSERT_TRUE(lock.has_value()) << lock.error().Message();
  }
  EXPECT_THAT(finished, ElementsAre(before));
  EXPECT_EQ(ReadFile(v.Sub("_To-Delete-After-Verification/.tavro.lock")), "");
  EXPECT_THAT(Pending(b).Batches, IsEmpty());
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
