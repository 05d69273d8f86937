// The engine under a changing vault: folders swapped for links while a batch
// runs, files that are not what a manifest recorded, the vault's lock and
// the repair of a batch whose process was killed.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "base/sha256.hpp"
#include "fixed_time.hpp"
#include "hook_backend.hpp"
#include "support/support.hpp"
#include "vaultkit/move/internal.hpp"
#include "vaultkit/move/move.hpp"

namespace tavro::move {
namespace {

namespace stdfs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::HookBackend;

// Each test builds a small vault in its own temporary folder, runs the real engine on it and then
// compares the files on disk, the result lists and the exact messages. The manifest and staging
// folders lie inside the vault root, so the link and lock checks cover them too. The clock is
// pinned, which lets tests write the batch stamp 20260315-093000 into paths by hand. A second
// TempDir named outside stands for a place the engine must not touch.
class SafetyTest : public ::testing::Test {
 public:
  std::string P(const std::string& rel) const { return dir_.Sub(rel); }
  // Looks at the entry itself, not at what a link points to, so a dangling link still counts as
  // existing.
  bool Exists(const std::string& p) const { return fs::LstatKind(p) != fs::Kind::missing; }
  Engine MakeEngine() const {
    Engine e;
    e.ManifestDir = P("manifests");
    e.StagingDir = P("_To-Delete-After-Verification");
    e.Now = Fixed;
    e.VaultRoot = dir_.Path();
    return e;
  }
  // Returns bare names from every depth, folders included, so an empty list means that nothing at
  // all was created. Sorting is needed because directory iteration has no fixed order; names with
  // a leading dot come before letters. A missing folder throws instead of giving an empty list.
  std::vector<std::string> FilesIn(const std::string& dir) const {
    std::vector<std::string> out;
    for (auto& f : stdfs::recursive_directory_iterator(dir)) out.push_back(f.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  TempDir dir_;
};

TEST_F(SafetyTest, FolderSwappedForALinkMidBatchIsNotWrittenThrough) {
  TempDir outside;
  WriteFile(P("in/a.pdf"), "A");
  WriteFile(P("in/b.pdf"), "B");
  WriteFile(P("in/.b.pdf.meta.yaml"), "doctype: x\n");
  stdfs::create_directories(P("Filed/Later"));
  Engine e = MakeEngine();
  // Once the first document is on its way, the second one's folder becomes
  // a link to a place outside the vault.
  e.Tags = tags::Store(std::make_shared<HookBackend>([&] {
    // Removes the empty folder, or the link itself if the hook has already run, so running it
    // again gives the same state.
    stdfs::remove(P("Filed/Later"));
    stdfs::create_directory_symlink(outside.Path(), P("Filed/Later"));
  }));
  auto out = e.Execute("ingest", {{P("in/a.pdf"), P("Filed/a.pdf")}, {P("in/b.pdf"), P("Filed/Later/b.pdf")}});
  ASSERT_FALSE(out.Ok());
  // The message names the move, the link that leads out and the manifest, since the first move
  // stands and the manifest is what a rollback needs.
  EXPECT_EQ(out.Err->Message(), P("in/b.pdf") + " -> " + P("Filed/Later/b.pdf") + ": destination \"" +
                                    P("Filed/Later/b.pdf") + "\" is outside the vault (" + P("Filed/Later") +
                                    ": a link on the way) (manifest: " + out.Result->Manifest.Path + ")");
  // A failed batch still returns a result listing the moves finished before the error.
  EXPECT_THAT(out.Result->Moved, ElementsAre(Op{P("in/a.pdf"), P("Filed/a.pdf")}));
  EXPECT_THAT(FilesIn(outside.Path()), IsEmpty());
  EXPECT_EQ(ReadFile(P("in/b.pdf")), "B");
  EXPECT_EQ(ReadFile(P("in/.b.pdf.meta.yaml")), "doctype: x\n");
  // Two moves were asked for, but the manifest keeps a row only for the finished one.
  ASSERT_EQ(out.Result->Manifest.Rows.size(), 1u);

  // The staging and manifest folders are reached the same way.
  stdfs::remove(P("Filed/Later"));
  stdfs::remove_all(P("_To-Delete-After-Verification"));
  // The vault's lock file lives in the staging folder as well, so the emptiness check below also
  // shows that no lock file was created through the link.
  stdfs::create_directory_symlink(outside.Path(), P("_To-Delete-After-Verification"));
  out = e.Execute("ingest", {{P("in/b.pdf"), P("Filed/b.pdf")}});
  ASSERT_FALSE(out.Ok());
  EXPECT_THAT(out.Err->Message(), ::testing::HasSubstr("is outside the vault"));
  EXPECT_FALSE(Exists(P("Filed/b.pdf")));
  EXPECT_THAT(FilesIn(outside.Path()), IsEmpty());
  stdfs::remove(P("_To-Delete-After-Verification"));
  stdfs::remove_all(P("manifests"));
  stdfs::create_directory_symlink(outside.Path(), P("manifests"));
  out = e.Execute("ingest", {{P("in/b.pdf"), P("Filed/b.pdf")}});
  ASSERT_FALSE(out.Ok());
  // Here the batch stops before it has anything to report, so there is no result, unlike the
  // half-finished batch above.
  EXPECT_FALSE(out.Result);
  EXPECT_THAT(FilesIn(outside.Path()), IsEmpty());
}

TEST_F(SafetyTest, TagsAreNotWrittenThroughAFolderSwappedAfterTheCopy) {
  TempDir outside;
  WriteFile(outside.Sub("a.pdf"), "theirs");
  WriteFile(P("in/a.pdf"), "A");
  ASSERT_TRUE(tags::Write(P("in/a.pdf"), {"confidential"}));
  Engine e = MakeEngine();
  // The copy is in place when the source's tags are read; then its folder
  // becomes a link to a folder outside holding a file of the same name.
  e.Tags = tags::Store(std::make_shared<HookBackend>([&] {
    // Renaming keeps the finished copy reachable as Filed.real/a.pdf, where its content is checked
    // at the end.
    stdfs::rename(P("Filed"), P("Filed.real"));
    stdfs::create_directory_symlink(outside.Path(), P("Filed"));
  }));
  auto out = e.Execute("move", {{P("in/a.pdf"), P("Filed/a.pdf")}});
  ASSERT_TRUE(out.Ok()) << out.Err->Message();
  // Losing the tags is a warning and not an error: the document itself has been moved.
  EXPECT_THAT(out.Result->Warnings,
              ElementsAre("a.pdf: could not carry Finder tags across: " + P("Filed") + ": a link on the way"));
  // Had the path been followed again, the outside file of the same name would now carry
  // "confidential".
  EXPECT_EQ(*tags::Read(outside.Sub("a.pdf")), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(P("Filed.real/a.pdf")), "A");
}

TEST_F(SafetyTest, SidecarThatIsALinkStaysWhereItIs) {
  TempDir outside;
  WriteFile(outside.Sub("secret"), "not the vault's");
  WriteFile(P("in/a.pdf"), "A");
  // A sidecar is found by name, a dot, the document's name and .meta.yaml, so this link sits
  // exactly where one is expected.
  stdfs::create_symlink(outside.Sub("secret"), P("in/.a.pdf.meta.yaml"));
  Engine e = MakeEngine();
  auto out = e.Execute("move", {{P("in/a.pdf"), P("Filed/a.pdf")}});
  ASSERT_TRUE(out.Ok()) << out.Err->Message();
  EXPECT_THAT(out.Result->Warnings,
              ElementsAre("a.pdf: sidecar not moved: " + P("in/.a.pdf.meta.yaml") + " is a link; left where it is"));
  EXPECT_EQ(ReadFile(P("Filed/a.pdf")), "A");
  EXPECT_FALSE(Exists(P("Filed/.a.pdf.meta.yaml")));
  EXPECT_EQ(fs::LstatKind(P("in/.a.pdf.meta.yaml")), fs::Kind::symlink);
}

TEST_F(SafetyTest, SourceNoLongerAsCheckedIsSkipped) {
  WriteFile(P("in/a.pdf"), "A, edited");
  Engine e = MakeEngine();
  // The third field is the hash the source had when it was checked. The file now holds "A,
  // edited", so the hash of "A" no longer matches and the move is skipped without an error.
  auto out = e.Execute("ingest", {{P("in/a.pdf"), P("Filed/a.pdf"), hash::SHA256Hex("A")}});
  ASSERT_TRUE(out.Ok());
  EXPECT_THAT(out.Result->Moved, IsEmpty());
  EXPECT_THAT(out.Result->Skipped, ElementsAre(Op{P("in/a.pdf"), P("Filed/a.pdf")}));
  EXPECT_EQ(out.Result->Manifest.Path, "");
  // A skipped move must not leave even an empty destination folder behind.
  EXPECT_FALSE(Exists(P("Filed")));
}

TEST_F(SafetyTest, RollbackTakesBackOnlyWhatTheManifestRecorded) {
  TempDir outside;
  WriteFile(outside.Sub("secret"), "SECRET");
  WriteFile(P("Filed/a.pdf"), "A");
  WriteFile(P("Filed/c.pdf"), "C, edited since");
  // The manifest below records the hash of the link's target, so a check that followed the link
  // would pass; only the file's kind gives it away.
  stdfs::create_symlink(outside.Sub("secret"), P("Filed/b.pdf"));
  WriteFile(P("Filed/d.pdf"), "D");
  const std::string manifest = P("manifests/20260315-093000_ingest.csv");
  const std::string text = "current_path,original_path,sha256\n" +
                           P("Filed/a.pdf") + "," + P("in/a.pdf") + "," + hash::SHA256Hex("A") + "\n" +
                           P("Filed/b.pdf") + "," + P("in/b.pdf") + "," + hash::SHA256Hex("SECRET") + "\n" +
                           P("Filed/c.pdf") + "," + P("in/c.pdf") + "," + hash::SHA256Hex("C") + "\n" +
                           P("Filed/d.pdf") + "," + P("in/d.pdf") + std::string("\0x", 2) + "," +
                           hash::SHA256Hex("D") + "\n" +
                           "\"" + P("Filed/d.pdf") + "\"," + P("in/\x1b[2Jd.pdf") + "," + hash::SHA256Hex("D") + "\n";
  WriteFile(manifest, text);
  auto m = ReadManifest(manifest);
  ASSERT_TRUE(m) << m.error().Message();
  EXPECT_THAT(m->Refused,
              ElementsAre(manifest + ": line 5: malformed row (a control character in a field), refused",
                          manifest + ": line 6: malformed row (a control character in a field), refused"));
  Engine e = MakeEngine();
  auto out = e.Rollback(*m);
  ASSERT_TRUE(out.Ok()) << out.Err->Message();
  EXPECT_THAT(out.Result->Moved, ElementsAre(Op{P("Filed/a.pdf"), P("in/a.pdf")}));
  // Refused lines come first, then the rows that failed their checks, in manifest order. None of
  // them stops a.pdf from going back.
  EXPECT_THAT(out.Result->Warnings,
              ElementsAre(m->Refused[0], m->Refused[1], P("Filed/b.pdf") + ": not a regular file, refusing",
                          P("Filed/c.pdf") + ": changed since the manifest was written, skipping"));
  EXPECT_EQ(ReadFile(P("in/a.pdf")), "A");
  EXPECT_THAT(FilesIn(P("in")), ElementsAre("a.pdf"));
  EXPECT_EQ(ReadFile(outside.Sub("secret")), "SECRET");
  EXPECT_EQ(ReadFile(P("Filed/d.pdf")), "D");
}

TEST_F(SafetyTest, ASecondHolderWaitsThenGivesUp) {
  Engine e = MakeEngine();
  auto first = LockVault(e);
  ASSERT_TRUE(first) << first.error().Message();
  EXPECT_EQ(fs::LstatKind(P("_To-Delete-After-Verification/.tavro.lock")), fs::Kind::regular);
  // Both holders are in one process, so the lock has to exclude a second open here too; POSIX
  // record locks, which belong to the process, would let it through.
  auto second = LockVault(e, Context(), std::chrono::milliseconds(60));
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().Is(ErrVaultBusy));
  EXPECT_EQ(second.error().Message(), "another tavro is changing this vault");
  Context cancelled;
  cancelled.Cancel();
  // The first lock is still held, yet a cancelled context reports cancellation and not a busy
  // vault.
  EXPECT_TRUE(LockVault(e, cancelled).error().Is(ErrCanceled));
  { auto gone = std::move(*first); }
  // The moved-out lock was released at the end of its block, so even a wait of zero succeeds.
  EXPECT_TRUE(LockVault(e, Context(), std::chrono::milliseconds(0)));
}

// What a batch killed part-way leaves: one move made, one copy made but its
// source not retired, one partial copy, and one move not begun. The next
// holder of the lock finishes it; the copy that goes again (with its
// sidecar) is staged, not unlinked.
TEST_F(SafetyTest, NextHolderFinishesABatchWhoseProcessDied) {
  Engine e = MakeEngine();
  WriteFile(P("Filed/a.pdf"), "A");  // moved, its source retired
  WriteFile(P("_To-Delete-After-Verification/20260315-093000/a.pdf"), "A");
  WriteFile(P("Filed/b.pdf"), "B");  // copied, its source still there
  WriteFile(P("Filed/.b.pdf.meta.yaml"), "doctype: x\n");
  WriteFile(P("in/b.pdf"), "B");
  WriteFile(P("in/.b.pdf.meta.yaml"), "doctype: x\n");
  WriteFile(P("Filed/.tavro-copy-AAAAAAAAAA"), "C, half");  // being copied
  WriteFile(P("in/c.pdf"), "C");
  WriteFile(P("in/d.pdf"), "D");  // not begun
  WriteFile(P("_To-Delete-After-Verification/20260315-093000/.tavro-copy-BBBBBBBBBB"), "half");
  // A copy whose writer is still at work elsewhere stays.
  WriteFile(P("Filed/.tavro-copy-LLLLLLLLLL"), "live");
  fs::Fd live(::open(P("Filed/.tavro-copy-LLLLLLLLLL").c_str(), O_RDONLY | O_CLOEXEC));
  // An flock belongs to the open file, so live must stay open until the checks are done; its lock
  // is what tells this copy from the two abandoned ones.
  ASSERT_EQ(::flock(live.get(), LOCK_EX), 0);
  const std::vector<Row> rows = {{P("Filed/a.pdf"), P("in/a.pdf"), hash::SHA256Hex("A")},
                                 {P("Filed/b.pdf"), P("in/b.pdf"), hash::SHA256Hex("B")},
                                 {P("Filed/c.pdf"), P("in/c.pdf"), hash::SHA256Hex("C")},
                                 {P("Filed/d.pdf"), P("in/d.pdf"), hash::SHA256Hex("D")}};
  // All four rows are written although one move is complete, as when a batch records its plan
  // before it starts.
  auto manifest = writeManifest(e, "ingest", rows);
  ASSERT_TRUE(manifest);
  {
    auto dead = LockVault(e);
    ASSERT_TRUE(dead);
    // Leaving the block releases the lock but keeps the noted manifest path, which is how the next
    // holder learns of the unfinished batch.
    ASSERT_TRUE(dead->Note(*manifest));
  }

  // Taking the lock does the repair itself, before it returns.
  auto next = LockVault(e);
  ASSERT_TRUE(next) << next.error().Message();
  auto m = ReadManifest(*manifest);
  ASSERT_TRUE(m);
  // Only a.pdf keeps its row: its source was retired, so the move counts as done. The manifest on
  // disk is rewritten to match.
  EXPECT_EQ(m->Rows, std::vector<Row>{rows[0]});
  EXPECT_THAT(FilesIn(P("Filed")), ElementsAre(".tavro-copy-LLLLLLLLLL", "a.pdf"));
  // b.pdf is undone, not completed: its source and sidecar stay here, and the copies go to the
  // batch's staging folder.
  EXPECT_THAT(FilesIn(P("in")), ElementsAre(".b.pdf.meta.yaml", "b.pdf", "c.pdf", "d.pdf"));
  EXPECT_THAT(FilesIn(P("_To-Delete-After-Verification/20260315-093000")),
              ElementsAre(".b.pdf.meta.yaml", "a.pdf", "b.pdf"));
  EXPECT_EQ(ReadFile(P("_To-Delete-After-Verification/20260315-093000/b.pdf")), "B");
  // The note is cleared after the repair, so a later holder does not repeat it.
  EXPECT_EQ(ReadFile(P("_To-Delete-After-Verification/.tavro.lock")), "");
}

}  // namespace
}  // namespace tavro::move
