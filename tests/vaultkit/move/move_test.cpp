/*
 * Drives the move engine over real temporary folders and checks both its answers and what is left
 * on disk. Execute plans the whole batch, writes the manifest, then for each op copies, verifies
 * and retires the source to a stamped staging folder; Rollback sends a manifest's rows the other
 * way. A refusal in planning yields an error without a Result, while a later stop yields an error
 * with a Result telling what was done. The tests act between those steps through the engine's
 * replaceable Now, Rename and Tags. The closing tests call the ledger, naming, rename and copy
 * functions directly.
 */
#include "vaultkit/move/move.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/sha256.hpp"
#include "base/strings.hpp"
#include "fixed_time.hpp"
#include "hook_backend.hpp"
#include "support/support.hpp"
#include "vaultkit/config/config.hpp"
#include "vaultkit/move/internal.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro::move {
namespace {

namespace stdfs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A fixed moment: 2026-03-15 09:30:00 UTC.
class MoveTest : public ::testing::Test {
 public:
  // The helpers are public because lambdas in a case table call them through a MoveTest&, and a
  // test body, being a derived class, could not reach protected members that way.
  std::string Root() const { return dir_.Path(); }
  std::string P(const std::string& rel) const { return dir_.Sub(rel); }
  std::string Staging() const { return P("_To-Delete-After-Verification"); }
  // Builds the stamp from Fixed, so it names the right folder only for an engine whose Now also
  // returns Fixed.
  std::string StampDir() const { return Staging() + "/" + clock::LocalStamp(Fixed()); }

  // The vault root is the temporary folder itself, so paths made with P lie inside the vault and
  // need no crossing record. Rename, Tags, Crossings and the collision policy keep their defaults
  // until a test replaces them.
  Engine MakeEngine() const {
    Engine e;
    e.ManifestDir = P("manifests");
    e.StagingDir = Staging();
    e.Now = Fixed;
    e.VaultRoot = Root();
    return e;
  }
  bool Exists(const std::string& p) const { return fs::LstatKind(p) != fs::Kind::missing; }
  // Every entry under `rel`, relative to the vault, sorted.
  std::vector<std::string> Tree(const std::string& rel = "") const {
    std::vector<std::string> out;
    for (auto& e : stdfs::recursive_directory_iterator(P(rel))) {
      // Folders are left out, so an empty folder does not show in the list. Paths are relative to
      // the vault root and not to `rel`: Tree("out") gives "out/a.pdf".
      if (!e.is_directory()) out.push_back(stdfs::relative(e.path(), Root()).string());
    }
    // A directory iterator promises no order, and the tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
  }

  // GoogleTest builds a new fixture for each test, so tests share no files. The cases of one table
  // do share this folder, and clear it themselves where that matters.
  TempDir dir_;
};

TEST_F(MoveTest, MoveCarriesTagsAndSidecarAndRetiresSources) {
  WriteFile(P("inbox/a/scan.pdf"), "first scan");
  WriteFile(P("inbox/a/.scan.pdf.meta.yaml"), "doctype: invoice\n");
  WriteFile(P("inbox/b/scan.pdf"), "second scan");
  ASSERT_TRUE(tags::Write(P("inbox/a/scan.pdf"), {"acme", "fy2026"}));
  ::chmod(P("inbox/a/scan.pdf").c_str(), 0640);
  // UTIME_OMIT leaves the access time alone; only the modification time is set, to a value in the
  // past that a fresh copy would not have by chance.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
  ::utimensat(AT_FDCWD, P("inbox/a/scan.pdf").c_str(), times, 0);

  Engine e = MakeEngine();
  // Both sources are called scan.pdf, though in different folders, so they clash only once both
  // are retired into the same stamp folder.
  auto out = e.Execute("move", {{P("inbox/a/scan.pdf"), P("filed/x/scan.pdf")},
                                {P("inbox/b/scan.pdf"), P("filed/y/scan.pdf")}});
  ASSERT_TRUE(out.Ok()) << out.Err->Message();
  ASSERT_TRUE(out.Result);
  const auto& r = *out.Result;
  EXPECT_THAT(r.Moved, ElementsAre(Op{P("inbox/a/scan.pdf"), P("filed/x/scan.pdf")},
                                   Op{P("inbox/b/scan.pdf"), P("filed/y/scan.pdf")}));
  EXPECT_THAT(r.Skipped, IsEmpty());
  EXPECT_THAT(r.Warnings, IsEmpty());

  const std::string stamp = clock::LocalStamp(Fixed());
  EXPECT_EQ(r.Manifest.Path, P("manifests/" + stamp + "_move.csv"));
  // Rows follow the order of the ops, with the new place first and the old one second. The hash is
  // that of the content, so a rollback can tell whether the file has changed since.
  EXPECT_EQ(ReadFile(r.Manifest.Path),
            "current_path,original_path,sha256\n" + P("filed/x/scan.pdf") + "," +
                P("inbox/a/scan.pdf") + "," + hash::SHA256Hex("first scan") + "\n" +
                P("filed/y/scan.pdf") + "," + P("inbox/b/scan.pdf") + "," +
                hash::SHA256Hex("second scan") + "\n");

  // Both sources retired into one stamp folder, the second under a suffix;
  // the sidecar travelled and its old copy is retired too.
  const std::string s = "_To-Delete-After-Verification/" + stamp + "/";
  // The order is by byte: "_" sorts before "f", and "." before both "s" and "_", which puts
  // scan.pdf ahead of scan_2.pdf.
  EXPECT_THAT(Tree(), ElementsAre(s + ".scan.pdf.meta.yaml", s + "scan.pdf", s + "scan_2.pdf",
                                  "filed/x/.scan.pdf.meta.yaml", "filed/x/scan.pdf",
                                  "filed/y/scan.pdf", "manifests/" + stamp + "_move.csv"));
  EXPECT_EQ(ReadFile(P("filed/x/scan.pdf")), "first scan");
  EXPECT_EQ(ReadFile(P(s + "scan_2.pdf")), "second scan");
  EXPECT_EQ(ReadFile(P("filed/x/.scan.pdf.meta.yaml")), "doctype: invoice\n");
  auto t = tags::Read(P("filed/x/scan.pdf"));
  ASSERT_TRUE(t);
  EXPECT_THAT(*t, ElementsAre("acme", "fy2026"));

  struct stat st{};
  ASSERT_EQ(::stat(P("filed/x/scan.pdf").c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions. 0640 was set on the source, so the
  // copy has to carry the mode across and not take a default.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);

  // The manifest reads back and reverses the batch.
  auto m = ReadManifest(r.Manifest.Path);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Op, "move");
  EXPECT_EQ(m->Rows, r.Manifest.Rows);
  // The original paths are free again because the sources were retired, so the rollback can put
  // the files back without a collision.
  auto back = e.Rollback(*m);
  ASSERT_TRUE(back.Ok()) << back.Err->Message();
  EXPECT_THAT(back.Result->Moved, ElementsAre(Op{P("filed/x/scan.pdf"), P("inbox/a/scan.pdf")},
                                              Op{P("filed/y/scan.pdf"), P("inbox/b/scan.pdf")}));
  EXPECT_EQ(back.Result->Manifest.Path, P("manifests/" + stamp + "_rollback.csv"));
  EXPECT_EQ(ReadFile(P("inbox/a/scan.pdf")), "first scan");
  EXPECT_EQ(ReadFile(P("inbox/a/.scan.pdf.meta.yaml")), "doctype: invoice\n");
  EXPECT_FALSE(Exists(P("filed/x/scan.pdf")));
  // Tags and sidecar have now made two moves, out and back, and must still be whole.
  t = tags::Read(P("inbox/a/scan.pdf"));
  ASSERT_TRUE(t);
  EXPECT_THAT(*t, ElementsAre("acme", "fy2026"));
}

TEST_F(MoveTest, PlanningRefusesOrSkipsBeforeAnythingIsWritten) {
  // Its sidecar's name is as long as a name may be.
  const std::string kLong(240, 'n');
  struct Case {
    std::string name;
    Collision policy;
    std::vector<std::pair<std::string, std::string>> ops;  // relative src, dst
    // Written with the fixture's root, as the table is built before a case has its own folder; the
    // root is swapped in the loop below.
    std::string wantErr;                                    // "" = success
    std::vector<std::string> moved;                         // relative destinations
    std::vector<std::string> skipped;                       // relative sources
  };
  // Nothing is on disk while a batch is planned, so destinations promised to earlier ops have to
  // count as taken: two ops aimed at taken.pdf get taken_2.pdf and taken_3.pdf. Under the refusing
  // policy a clash is an error only if the contents differ; equal content makes the later source a
  // skipped duplicate. One bad op refuses the good ones beside it too. Collision(7) is no named
  // policy and must fall back to refusing.
  const std::vector<Case> cases = {
      {"different content refuses the whole batch", CollisionRefuse,
       {{"in/ok.pdf", "out/ok.pdf"}, {"in/a.pdf", "out/taken.pdf"}},
       "destination already exists: " + P("out/taken.pdf"), {}, {}},
      {"identical content is a duplicate", CollisionRefuse,
       {{"in/same.pdf", "out/taken.pdf"}, {"in/ok.pdf", "out/ok.pdf"}}, "", {"out/ok.pdf"},
       {"in/same.pdf"}},
      {"same destination twice, identical", CollisionRefuse,
       {{"in/same.pdf", "out/new.pdf"}, {"in/same2.pdf", "out/new.pdf"}}, "", {"out/new.pdf"},
       {"in/same2.pdf"}},
      {"same destination twice, different", CollisionRefuse,
       {{"in/a.pdf", "out/new.pdf"}, {"in/ok.pdf", "out/new.pdf"}},
       "destination already exists: " + P("out/new.pdf"), {}, {}},
      {"a folder at the destination", CollisionRefuse, {{"in/a.pdf", "out"}},
       "destination already exists: " + P("out"), {}, {}},
      {"unknown policy refuses", Collision(7), {{"in/a.pdf", "out/taken.pdf"}},
       "destination already exists: " + P("out/taken.pdf"), {}, {}},
      {"suffix takes the next free name", CollisionSuffix,
       {{"in/a.pdf", "out/taken.pdf"}, {"in/ok.pdf", "out/taken.pdf"}}, "",
       {"out/taken_2.pdf", "out/taken_3.pdf"}, {}},
      {"a free name too long for its sidecar", CollisionSuffix, {{"in/a.pdf", "out/" + kLong + ".pdf"}},
       "destination " + P("out/" + kLong + "_2.pdf") + ": \"" + kLong + "_2.pdf\" is 246 bytes: its sidecar's name "
       "would be longer than the file system allows (255 bytes)", {}, {}},
      {"skip policy", CollisionSkip, {{"in/a.pdf", "out/taken.pdf"}}, "", {}, {"in/a.pdf"}},
      {"source is the destination", CollisionRefuse, {{"in/a.pdf", "in/../in/a.pdf"}}, "", {},
       {"in/a.pdf"}},
      {"missing source", CollisionRefuse, {{"in/none.pdf", "out/x.pdf"}},
       "source " + P("in/none.pdf") + ": stat " + P("in/none.pdf") + ": no such file or directory", {},
       {}},
      {"folder source", CollisionRefuse, {{"in", "out/x"}},
       "source " + P("in") + " is a directory; tavro moves files", {}, {}},
      {"a control character in the source's name", CollisionRefuse,
       {{"in/ok.pdf", "out/ok.pdf"}, {"in/bell\a.pdf", "out/b.pdf"}},
       "source " + P("in/bell\a.pdf") + " holds a control character, and tavro could not roll such a move "
       "back; give the file a name without one", {}, {}},
      {"a control character in the destination's name", CollisionRefuse, {{"in/a.pdf", "out/line\nbreak.pdf"}},
       "destination " + P("out/line\nbreak.pdf") + " holds a control character, and tavro could not "
       "roll such a move back; give the file a name without one", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that files moved in one cannot satisfy or upset the next.
    TempDir d;
    WriteFile(d.Sub("in/a.pdf"), "A");
    WriteFile(d.Sub("in/ok.pdf"), "OK");
    WriteFile(d.Sub("in/bell\a.pdf"), "BELL");
    // Three files share the content TAKEN, this one, same2.pdf and the one at the destination,
    // which is what makes the duplicate cases duplicates.
    WriteFile(d.Sub("in/same.pdf"), "TAKEN");
    WriteFile(d.Sub("in/same2.pdf"), "TAKEN");
    WriteFile(d.Sub("out/taken.pdf"), "TAKEN");
    // This name has 244 bytes; a leading dot and ".meta.yaml" bring its sidecar to exactly 255.
    // Being taken, it forces the suffix "_2", which makes 246 bytes and a sidecar of 257, over the
    // limit.
    WriteFile(d.Sub("out/" + kLong + ".pdf"), "TAKEN");
    // No vault root is set here, so these cases turn on collisions and names and not on the
    // vault's edge.
    Engine e;
    e.ManifestDir = d.Sub("manifests");
    e.StagingDir = d.Sub("staging");
    e.OnCollision = c.policy;
    std::vector<Op> ops;
    for (auto& [s, t] : c.ops) ops.push_back({d.Sub(s), d.Sub(t)});
    auto out = e.Execute("move", ops);
    if (!c.wantErr.empty()) {
      ASSERT_FALSE(out.Ok());
      // A batch refused in planning has no Result at all, unlike one stopped later, which still
      // reports what it did.
      EXPECT_FALSE(out.Result);
      // The expected texts name paths under the case's own folder.
      std::string want = str::ReplaceAll(c.wantErr, Root(), d.Path());
      EXPECT_EQ(out.Err->Message(), want);
      // The error kind has to agree with the text. The message on an overlong name also begins
      // with "destination", but must not count as a collision.
      EXPECT_EQ(out.Err->Is(ErrDestinationExists), want.starts_with("destination already exists"));
      EXPECT_FALSE(fs::Exists(d.Sub("manifests")));
      EXPECT_FALSE(fs::Exists(d.Sub("staging")));
      continue;
    }
    ASSERT_TRUE(out.Ok()) << out.Err->Message();
    std::vector<std::string> moved, skipped;
    for (auto& o : out.Result->Moved) moved.push_back(o.Dst.substr(d.Path().size() + 1));
    for (auto& o : out.Result->Skipped) skipped.push_back(o.Src.substr(d.Path().size() + 1));
    EXPECT_EQ(moved, c.moved);
    EXPECT_EQ(skipped, c.skipped);
    // A batch of nothing but skips succeeds without writing a manifest, and does not even create
    // the folder for one.
    EXPECT_EQ(out.Result->Manifest.Path.empty(), c.moved.empty());
    EXPECT_EQ(fs::Exists(d.Sub("manifests")), !c.moved.empty());
    // Whatever the policy, the file that was there first keeps its content.
    EXPECT_EQ(ReadFile(d.Sub("out/taken.pdf")), "TAKEN");
    for (auto& m : c.moved) EXPECT_TRUE(fs::Exists(d.Sub(m)));
  }
}

TEST_F(MoveTest, DryRunPlansWithoutTouchingTheDisk) {
  WriteFile(P("in/a.pdf"), "A");
  Engine e = MakeEngine();
  e.DryRun = true;
  auto out = e.Execute("ingest", {{P("in/a.pdf"), P("out/a.pdf")}});
  ASSERT_TRUE(out.Ok());
  EXPECT_THAT(out.Result->Moved, ElementsAre(Op{P("in/a.pdf"), P("out/a.pdf")}));
  EXPECT_TRUE(out.Result->Manifest.Path.empty());
  // The row is complete, hash included, so a dry run does read the source although it writes no
  // file.
  ASSERT_EQ(out.Result->Manifest.Rows.size(), 1u);
  EXPECT_EQ(out.Result->Manifest.Rows[0].SHA256, hash::SHA256Hex("A"));
  EXPECT_THAT(Tree(), ElementsAre("in/a.pdf"));
}

TEST_F(MoveTest, PartialBatchKeepsOnlyWhatWasDoneInItsManifest) {
  // The same source twice: the second op finds it already retired.
  WriteFile(P("in/a.pdf"), "A");
  WriteFile(P("in/c.pdf"), "C");
  Engine e = MakeEngine();
  // Planning accepts both ops on a.pdf, since the file is still there and the destinations differ.
  // The second fails only when it is carried out, and the third is then not begun.
  auto out = e.Execute("ingest", {{P("in/a.pdf"), P("out/x.pdf")},
                                  {P("in/a.pdf"), P("out/y.pdf")},
                                  {P("in/c.pdf"), P("out/z.pdf")}});
  ASSERT_FALSE(out.Ok());
  // Error and Result come together here: the caller needs the Result to learn what was moved and
  // which manifest undoes it.
  ASSERT_TRUE(out.Result);
  const std::string manifest = out.Result->Manifest.Path;
  EXPECT_EQ(out.Err->Message(), P("in/a.pdf") + " -> " + P("out/y.pdf") + ": open " + P("in/a.pdf") +
                                    ": no such file or directory (manifest: " + manifest + ")");
  EXPECT_THAT(out.Result->Moved, ElementsAre(Op{P("in/a.pdf"), P("out/x.pdf")}));
  const std::vector<Row> done = {{P("out/x.pdf"), P("in/a.pdf"), hash::SHA256Hex("A")}};
  EXPECT_EQ(out.Result->Manifest.Rows, done);
  // c.pdf comes after the failed op, so it must still be at its source.
  EXPECT_TRUE(Exists(P("in/c.pdf")));

  // The file on disk was rewritten to the move that was made, and rolls
  // back exactly that.
  auto m = ReadManifest(manifest);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Rows, done);
  auto back = e.Rollback(*m);
  ASSERT_TRUE(back.Ok()) << back.Err->Message();
  EXPECT_THAT(back.Result->Moved, ElementsAre(Op{P("out/x.pdf"), P("in/a.pdf")}));
  EXPECT_THAT(back.Result->Warnings, IsEmpty());
  EXPECT_EQ(ReadFile(P("in/a.pdf")), "A");
  EXPECT_FALSE(back.Result->Manifest.Path.empty());

  // Twice: every row is now skipped and nothing is written.
  auto again = e.Rollback(*m);
  ASSERT_TRUE(again.Ok());
  EXPECT_THAT(again.Result->Moved, IsEmpty());
  // A row whose file has left its recorded place gives a warning and not an error, so repeating a
  // rollback does no harm and succeeds.
  EXPECT_THAT(again.Result->Warnings, ElementsAre(P("out/x.pdf") + ": not at its post-operation path, skipping"));
  EXPECT_EQ(again.Result->Manifest.Path, "");
  EXPECT_EQ(again.Result->Manifest.Op, "rollback");
  // The rollback's own manifest reverses the rollback.
  auto own = ReadManifest(back.Result->Manifest.Path);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->Op, "rollback");
  // The columns have changed sides: the current path is now the inbox one. The hash stays the same
  // because the content did.
  EXPECT_EQ(own->Rows, (std::vector<Row>{{P("in/a.pdf"), P("out/x.pdf"), hash::SHA256Hex("A")}}));
}

TEST_F(MoveTest, BatchStoppedBeforeAnyMoveLeavesNoManifest) {
  WriteFile(P("in/a.pdf"), "A");
  Engine e = MakeEngine();
  // Cancelled once the manifest is written, before the first move.
  Context ctx;
  // The engine reads the clock to name the manifest, after planning has passed, so cancelling here
  // lands between planning and the first move.
  e.Now = [&] {
    ctx.Cancel();
    return Fixed();
  };
  auto out = e.Execute("ingest", {{P("in/a.pdf"), P("out/x.pdf")}}, ctx);
  ASSERT_FALSE(out.Ok());
  ASSERT_TRUE(out.Result);
  // The message names no manifest, since none was kept: with no move made there is nothing to roll
  // back.
  EXPECT_EQ(out.Err->Message(), P("in/a.pdf") + " -> " + P("out/x.pdf") + ": context canceled");
  EXPECT_EQ(out.Result->Manifest.Path, "");
  // The source is the one file left, so the manifest did not stay behind in its folder.
  EXPECT_THAT(Tree(), ElementsAre("in/a.pdf"));
}

TEST_F(MoveTest, ChangesAfterPlanningFailTheOpAndKeepEveryFile) {
  struct Case {
    std::string name;
    // Takes the fixture as an argument because the table's lambdas capture nothing and need P to
    // find their files.
    std::function<void(MoveTest&)> meanwhile;  // runs after planning
    std::string wantCause;
    std::string wantDst;  // content at the destination afterwards; "" = none
    std::string wantSrc;
  };
  // The hash is taken in planning, so a source edited afterwards shows up when its copy is
  // checked: the plan holds the hash of "B", the copy that of "B changed". The message quotes the
  // first 12 hex digits of each. In the second case the file that appeared belongs to someone else
  // and must be neither replaced nor removed.
  const std::vector<Case> cases = {
      {"source changed",
       [](MoveTest& t) { WriteFile(t.P("in/b.pdf"), "B changed"); },
       "checksum mismatch after copy (want " + hash::SHA256Hex("B").substr(0, 12) + ", got " +
           hash::SHA256Hex("B changed").substr(0, 12) + "); destination removed, source untouched",
       "", "B changed"},
      {"destination appeared",
       [](MoveTest& t) { WriteFile(t.P("out/b.pdf"), "someone else's"); },
       "destination already exists: " + P("out/b.pdf"), "someone else's", "B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the fixture's folder, so it is emptied and made anew; otherwise out/a.pdf
    // from the first case would collide in the second.
    stdfs::remove_all(Root());
    stdfs::create_directories(Root());
    WriteFile(P("in/a.pdf"), "A");
    WriteFile(P("in/b.pdf"), "B");
    Engine e = MakeEngine();
    // The clock is first read for the manifest's name, between planning and
    // the first move.
    bool first = true;
    // The flag limits the interference to the first reading of the clock. Without it a later
    // reading would make the change again.
    e.Now = [&] {
      if (first) c.meanwhile(*this);
      first = false;
      return Fixed();
    };
    auto out = e.Execute("move", {{P("in/a.pdf"), P("out/a.pdf")}, {P("in/b.pdf"), P("out/b.pdf")}});
    ASSERT_FALSE(out.Ok());
    EXPECT_EQ(out.Err->Message(), P("in/b.pdf") + " -> " + P("out/b.pdf") + ": " + c.wantCause +
                                      " (manifest: " + out.Result->Manifest.Path + ")");
    // The checksum message mentions the destination too, but further on, so the test on its
    // beginning tells the two cases apart.
    EXPECT_EQ(out.Err->Is(ErrDestinationExists), c.wantCause.starts_with("destination"));
    // The failure of b.pdf does not undo a.pdf, which was finished before it.
    EXPECT_THAT(out.Result->Moved, ElementsAre(Op{P("in/a.pdf"), P("out/a.pdf")}));
    EXPECT_EQ(ReadFile(P("in/b.pdf")), c.wantSrc);
    if (c.wantDst.empty()) {
      EXPECT_FALSE(Exists(P("out/b.pdf")));
    } else {
      EXPECT_EQ(ReadFile(P("out/b.pdf")), c.wantDst);
    }
    // No temporary copy is left behind.
    std::vector<std::string> wantOut = {"out/a.pdf"};
    if (!c.wantDst.empty()) wantOut.push_back("out/b.pdf");
    // The exact listing would also show a leftover under a temporary name, which checks on known
    // names would miss.
    EXPECT_EQ(Tree("out"), wantOut);
  }
}

TEST_F(MoveTest, StagingAcrossFileSystemsCopiesVerifiesAndRemoves) {
  WriteFile(P("in/a.pdf"), "A");
  WriteFile(P("in/.a.pdf.meta.yaml"), "doctype: x\n");
  struct timespec times[2] = {{0, UTIME_OMIT}, {1500000000, 0}};
  ::utimensat(AT_FDCWD, P("in/a.pdf").c_str(), times, 0);
  Engine e = MakeEngine();
  int calls = 0;
  // EXDEV is what rename reports when source and target lie on different file systems. Returning
  // it each time forces the way by copy without needing a second file system.
  e.Rename = [&](const std::string&, const std::string&) -> Status {
    ++calls;
    return Fail(Error::FromErrno(EXDEV, "rename"));
  };
  auto out = e.Execute("move", {{P("in/a.pdf"), P("out/a.pdf")}});
  ASSERT_TRUE(out.Ok()) << out.Err->Message();
  // Two calls in total also show that putting the new copies at their destination does not go
  // through this hook.
  EXPECT_EQ(calls, 2);  // the document and its sidecar
  EXPECT_FALSE(Exists(P("in/a.pdf")));
  EXPECT_FALSE(Exists(P("in/.a.pdf.meta.yaml")));
  // The staged files must be whole, because by now the originals have been removed.
  EXPECT_EQ(ReadFile(StampDir() + "/a.pdf"), "A");
  EXPECT_EQ(ReadFile(StampDir() + "/.a.pdf.meta.yaml"), "doctype: x\n");
  struct stat st{};
  ASSERT_EQ(::stat((StampDir() + "/a.pdf").c_str(), &st), 0);
  // The modification time has to survive the copy into staging as well, not just the copy to the
  // destination.
  EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
}

TEST_F(MoveTest, SourceThatCannotBeRetiredTakesItsCopyBack) {
  // A staging folder that cannot be made (standing for a full disk), and a
  // rename refused (standing for a read-only inbox) that then cannot retire
  // by copy either.
  struct Case {
    std::string name;
    std::function<void(Engine&)> setup;
    std::string cause;
  };
  // The blocker is a plain file, so no folder can be made beneath it. Its lambda writes it during
  // setup, as the folder is wiped at the start of each case.
  const std::vector<Case> cases = {
      {"no staging folder", [](Engine& e) { e.StagingDir.clear(); }, "staging directory is not configured"},
      {"staging folder blocked",
       [this](Engine& e) {
         WriteFile(P("blocker"), "");
         e.StagingDir = P("blocker/staging");
       },
       "open " + P("blocker") + ": not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stdfs::remove_all(Root());
    stdfs::create_directories(Root());
    WriteFile(P("in/a.pdf"), "A");
    WriteFile(P("in/.a.pdf.meta.yaml"), "doctype: x\n");
    WriteFile(P("in/b.pdf"), "B");
    Engine e = MakeEngine();
    // Setup runs last, since it alters both the finished engine and the files in the vault.
    c.setup(e);
    auto out = e.Execute("move", {{P("in/a.pdf"), P("out/a.pdf")}, {P("in/b.pdf"), P("out/b.pdf")}});
    ASSERT_FALSE(out.Ok());
    // The source is retired after the copy is made, so a failure here has to take the copy back,
    // or the document would exist twice.
    EXPECT_EQ(out.Err->Message(), P("in/a.pdf") + " -> " + P("out/a.pdf") + ": cannot retire the source: " + c.cause +
                                      "; the copy was removed, the source is untouched");
    EXPECT_THAT(out.Result->Moved, IsEmpty());
    EXPECT_EQ(out.Result->Manifest.Path, "");
    EXPECT_EQ(ReadFile(P("in/a.pdf")), "A");
    EXPECT_EQ(ReadFile(P("in/.a.pdf.meta.yaml")), "doctype: x\n");
    // Neither the copy, its sidecar's copy, nor a manifest of moves never made.
    EXPECT_FALSE(Exists(P("out/a.pdf")));
    EXPECT_FALSE(Exists(P("out/.a.pdf.meta.yaml")));
    // The folder may remain, as the manifest is written before the first move, but it must be
    // empty once no move stands.
    EXPECT_FALSE(Exists(P("manifests")) && !stdfs::is_empty(P("manifests")));
  }
}

TEST_F(MoveTest, CancelStopsBetweenFilesAndReportsTheManifest) {
  WriteFile(P("in/a.pdf"), "A");
  WriteFile(P("in/b.pdf"), "B");
  // The hook installed below holds a reference to this context, so the context is declared before
  // the engine and outlives it.
  Context ctx;
  Engine e = MakeEngine();
  // The batch is cancelled while the first file is being moved.
  e.Tags = tags::Store(std::make_shared<testing::HookBackend>([&ctx] { ctx.Cancel(); }));
  // The hook fires during the work on a.pdf. The engine looks at the context again before b.pdf,
  // so a file is not left half moved.
  auto out = e.Execute("move", {{P("in/a.pdf"), P("out/a.pdf")}, {P("in/b.pdf"), P("out/b.pdf")}}, ctx);
  ASSERT_FALSE(out.Ok());
  // The kind of error lets a caller tell a cancelled batch from a failed one without reading the
  // message.
  EXPECT_TRUE(out.Err->Is(ErrCanceled));
  EXPECT_EQ(out.Err->Message(), P("in/b.pdf") + " -> " + P("out/b.pdf") +
                                    ": context canceled (manifest: " + out.Result->Manifest.Path + ")");
  // The move in progress was finished; the next one was not begun.
  EXPECT_THAT(out.Result->Moved, ElementsAre(Op{P("in/a.pdf"), P("out/a.pdf")}));
  EXPECT_TRUE(Exists(StampDir() + "/a.pdf"));
  EXPECT_EQ(ReadFile(P("in/b.pdf")), "B");
  EXPECT_FALSE(Exists(P("out/b.pdf")));

  // Cancelled before anything is written: no result, nothing on disk.
  auto early = e.Execute("move", {{P("in/b.pdf"), P("out/b.pdf")}}, ctx);
  // The context is still cancelled, so this batch stops before it has a manifest and has no
  // Result. A batch cancelled after that point does have one.
  EXPECT_FALSE(early.Result);
  EXPECT_TRUE(early.Err->Is(ErrCanceled));
}

// A manifest no record vouches for moves nothing across the vault's edge,
// nor through a link out of it.
TEST_F(MoveTest, RollbackStaysInsideTheVault) {
  TempDir outside;
  WriteFile(outside.Sub("theirs.txt"), "not the vault's");
  ASSERT_EQ(::symlink(outside.Path().c_str(), P("link").c_str()), 0);
  Engine e = MakeEngine();
  // Three ways out of the vault: an absolute path elsewhere, a path that leaves through "../"
  // although it starts with the vault's root, and one that looks inside but passes through a link.
  // The first two show in the path itself; the third only when the link is followed.
  Manifest m{"", "move",
             {{outside.Sub("theirs.txt"), P("in/a.txt"), ""},
              {P("../") + path::Base(outside.Path()) + "/theirs.txt", P("in/b.txt"), ""},
              {P("link/theirs.txt"), P("in/c.txt"), ""}}};
  auto out = e.Rollback(m);
  // When each row is refused the rollback is an error, so the caller cannot take it for a success.
  // The warnings still give a reason for each row.
  ASSERT_FALSE(out.Ok());
  EXPECT_THAT(out.Err->Message(), HasSubstr("nothing was reversed: 3 of the 3 row(s)"));
  EXPECT_THAT(out.Result->Moved, IsEmpty());
  ASSERT_EQ(out.Result->Warnings.size(), 3u);
  EXPECT_THAT(out.Result->Warnings[0], HasSubstr("across the edge of the vault"));
  EXPECT_THAT(out.Result->Warnings[1], HasSubstr("across the edge of the vault"));
  EXPECT_THAT(out.Result->Warnings[2], HasSubstr("leads out of the vault through a link"));
  EXPECT_EQ(ReadFile(outside.Sub("theirs.txt")), "not the vault's");
  // Not even the target folder is created, so the refusal comes before any preparation on disk.
  EXPECT_FALSE(Exists(P("in")));

  // Without a vault root there is no edge to measure against, and the same manifest must still
  // fail.
  e.VaultRoot.clear();
  EXPECT_FALSE(e.Rollback(m).Ok());
}

// Documents an ingest filed from an inbox go back to it, and come in again
// when that rollback is rolled back: each manifest is one the engine
// recorded writing, outside the vault. A manifest whose bytes differ from
// the record by one byte, one the record never saw, or an engine without a
// record moves nothing across the edge; rows inside the vault are reversed
// all the same.
TEST_F(MoveTest, OnlyARecordedManifestCrossesTheVaultsEdge) {
  TempDir inbox, state;
  WriteFile(inbox.Sub("a.txt"), "A");
  WriteFile(inbox.Sub("b.txt"), "B");
  Engine e = MakeEngine();
  // The record is kept in a folder apart from both the vault and the inbox.
  e.Crossings = Ledger::In(state.Sub("crossings"));
  auto filed = e.Execute("ingest", {{inbox.Sub("a.txt"), P("Filed/a.txt")}, {inbox.Sub("b.txt"), P("Filed/b.txt")}});
  ASSERT_TRUE(filed.Ok());
  EXPECT_THAT(filed.Result->Warnings, IsEmpty());
  // A batch within the vault is not recorded, and needs no record.
  WriteFile(P("in/d.txt"), "D");
  auto within = e.Execute("lint-fix", {{P("in/d.txt"), P("Filed/d.txt")}});
  ASSERT_TRUE(within.Ok());
  // One entry, for the ingest; the lint-fix batch stayed within the vault and added none.
  EXPECT_EQ(std::distance(stdfs::directory_iterator(state.Sub("crossings")), stdfs::directory_iterator()), 1);

  // The ingest's manifest with the lint row added: the bytes are no longer
  // the ones recorded.
  const std::string manifest = filed.Result->Manifest.Path;
  const std::string text = ReadFile(manifest);
  // The new row carries the true hash of d.txt, so it can be reversed on its own merits; only the
  // manifest as a whole no longer matches its record.
  WriteFile(manifest, text + P("Filed/d.txt") + "," + P("in/d.txt") + "," + *SHA256(P("Filed/d.txt")) + "\n");
  auto edited = e.Rollback(*ReadManifest(manifest));
  // One row moved, so the outcome is a success, and the two refused rows appear as warnings.
  ASSERT_TRUE(edited.Ok()) << edited.Err->Message();
  EXPECT_THAT(edited.Result->Moved, ElementsAre(Op{P("Filed/d.txt"), P("in/d.txt")}));
  ASSERT_EQ(edited.Result->Warnings.size(), 2u);
  EXPECT_THAT(edited.Result->Warnings[0], HasSubstr(inbox.Sub("a.txt") + "\": would move a file out"));
  EXPECT_FALSE(Exists(inbox.Sub("a.txt")));

  // Putting the old bytes back is enough for the record to cover the manifest again, as it depends
  // on content and not on when the file was written.
  WriteFile(manifest, text);
  auto back = e.Rollback(*ReadManifest(manifest));
  ASSERT_TRUE(back.Ok()) << back.Err->Message();
  EXPECT_EQ(back.Result->Moved.size(), 2u);
  EXPECT_EQ(ReadFile(inbox.Sub("a.txt")), "A");
  // This rollback carried files out of the vault, so its own manifest was recorded as well; that
  // is what lets it be rolled back further down.
  const std::string rolled = back.Result->Manifest.Path;
  // The content no longer has the hash in the manifest, so a later rollback must leave this file
  // where it is.
  WriteFile(inbox.Sub("b.txt"), "B, edited since");

  // No record kept, or none of these bytes: nothing comes in.
  Engine bare = MakeEngine();
  // A relative folder gives a ledger that keeps no record, so even a genuine manifest cannot bring
  // files in.
  bare.Crossings = Ledger::In("relative/crossings");
  auto refused = bare.Rollback(*ReadManifest(rolled));
  ASSERT_FALSE(refused.Ok());
  EXPECT_THAT(refused.Err->Message(), HasSubstr("nothing was reversed: 2 of the 2 row(s)"));
  EXPECT_THAT(refused.Err->Message(), HasSubstr("none is kept"));
  const std::string rows = ReadFile(rolled);
  // One line feed more makes a blank line, which the reader passes over, so the rows are the same
  // but the bytes are not those recorded.
  WriteFile(P("manifests/20240102-030405_rollback.csv"), rows + "\n");
  refused = e.Rollback(*ReadManifest(P("manifests/20240102-030405_rollback.csv")));
  ASSERT_FALSE(refused.Ok());
  EXPECT_THAT(refused.Err->Message(), HasSubstr("kept in " + state.Sub("crossings")));
  EXPECT_EQ(ReadFile(inbox.Sub("a.txt")), "A");
  EXPECT_FALSE(Exists(P("Filed/a.txt")));

  // The genuine manifest still works after the refusals, which therefore used nothing up. Its two
  // rows part ways: a.txt comes in, and b.txt is held back by its changed hash.
  auto again = e.Rollback(*ReadManifest(rolled));
  ASSERT_TRUE(again.Ok()) << again.Err->Message();
  EXPECT_THAT(again.Result->Moved, ElementsAre(Op{inbox.Sub("a.txt"), P("Filed/a.txt")}));
  EXPECT_THAT(again.Result->Warnings,
              ElementsAre(inbox.Sub("b.txt") + ": changed since the manifest was written, skipping"));
  EXPECT_EQ(ReadFile(P("Filed/a.txt")), "A");
  EXPECT_EQ(ReadFile(inbox.Sub("b.txt")), "B, edited since");

  // A batch whose record cannot be kept is refused before anything moves.
  WriteFile(state.Sub("file"), "not a folder");
  // "file" is a plain file, so the folder for the record cannot be made inside it.
  e.Crossings = Ledger::In(state.Sub("file/crossings"));
  const auto manifests = Tree("manifests");
  auto unkept = e.Execute("ingest", {{inbox.Sub("b.txt"), P("Filed/b.txt")}});
  ASSERT_FALSE(unkept.Ok());
  // The record has to be possible before the batch starts. Otherwise files would cross the edge
  // with no way of rolling them back.
  EXPECT_FALSE(unkept.Result.has_value());
  EXPECT_THAT(unkept.Err->Message(), HasSubstr("refusing to move files across the edge of the vault"));
  EXPECT_THAT(unkept.Err->Message(), HasSubstr("move away the file that stands where the folder"));
  EXPECT_EQ(ReadFile(inbox.Sub("b.txt")), "B, edited since");
  // Compared with the listing taken just before, so that a manifest written and then left behind
  // would show.
  EXPECT_EQ(Tree("manifests"), manifests);
}

// The engine of a vault keeps its record of crossings in the user's state
// folder without being given one, and refuses a crossing it could not
// record there.
TEST(MoveNew, AVaultsEngineRecordsItsCrossingsInTheUsersStateFolder) {
  TempDir vault, inbox, state;
  const std::string before = std::getenv("XDG_STATE_HOME");
  // The environment belongs to the whole process, so the old value has to come back for later
  // tests. A destructor does this even when a failed ASSERT leaves the test early.
  struct Restore {
    std::string value;
    ~Restore() { ::setenv("XDG_STATE_HOME", value.c_str(), 1); }
  } restore{before};
  WriteFile(vault.Sub("vault.yaml"), "version: 1\nvault_root: .\n");
  auto cfg = config::LoadFile(vault.Sub("vault.yaml"));
  ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
  WriteFile(inbox.Sub("a.txt"), "A");

  ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
  // The engine is built after the variable is set, so it takes the temporary state folder.
  auto filed = New(*cfg).Execute("ingest", {{inbox.Sub("a.txt"), vault.Sub("Filed/a.txt")}});
  ASSERT_TRUE(filed.Ok()) << filed.Err->Message();
  EXPECT_EQ(test::Snapshot(state.Sub("tavro/crossings")).size(), 1u);
  // A second engine, built from the same configuration, finds the record on disk; nothing is
  // handed over in memory.
  auto back = New(*cfg).Rollback(*ReadManifest(filed.Result->Manifest.Path));
  ASSERT_TRUE(back.Ok()) << back.Err->Message();
  EXPECT_EQ(ReadFile(inbox.Sub("a.txt")), "A");

  ::setenv("XDG_STATE_HOME", vault.Sub("state").c_str(), 1);
  // The state folder now lies in the vault, where a record must not be kept, so the crossing is
  // refused although the ingest itself is in order.
  auto refused = New(*cfg).Execute("ingest", {{inbox.Sub("a.txt"), vault.Sub("Filed/a.txt")}});
  ASSERT_FALSE(refused.Ok());
  EXPECT_THAT(refused.Err->Message(), HasSubstr("lies inside the vault"));
  EXPECT_EQ(ReadFile(inbox.Sub("a.txt")), "A");
  // The refusal comes before the folder is created.
  EXPECT_FALSE(fs::Exists(vault.Sub("state")));
}

// Manifests of the very same bytes (a document moved out and back again
// and again) each keep a record of their own, however many records of
// those bytes there are already (here 999, as tavro used to name them),
// and each is covered by its own.
TEST(MoveLedger, ManifestsOfTheSameBytesEachKeepTheirRecordHoweverMany) {
  TempDir vault, state;
  const Ledger ledger = Ledger::In(state.Sub("crossings"));
  const std::string sha = hash::SHA256Hex("the same bytes");
  // Gives a distinct path for each number, such as 20260001_move.csv for 1. The files are never
  // written, as the ledger is asked about paths and a hash.
  const auto manifest = [&](int n) { return vault.Sub("manifests/" + std::to_string(20260000 + n) + "_move.csv"); };
  // Lays down the older records by hand: the first is named by the bare hash, the next ones run
  // from "-2" to "-999". Each holds the manifest's path on one line and the vault's root on the
  // next.
  for (int n = 1; n <= 999; ++n) {
    WriteFile(state.Sub("crossings/" + sha + (n == 1 ? "" : "-" + std::to_string(n))),
              manifest(n) + "\n" + vault.Path() + "\n");
  }
  // With the numbers up to 999 used, Keep has to find names beyond them, twice in a row.
  for (int n : {1000, 1001}) {
    auto kept = ledger.Keep(sha, manifest(n), vault.Path(), vault.Path());
    ASSERT_TRUE(kept) << n << ": " << kept.error().Message();
  }
  // Tries the first and last older record and both new ones. The answer is the root from the
  // record that names this very manifest, so older records stay readable.
  for (int n : {1, 999, 1000, 1001}) EXPECT_EQ(ledger.Covering(sha, manifest(n), vault.Path()), vault.Path()) << n;
  // The hash is known a thousand times over, but no record names this path, so equal bytes alone
  // do not cover a manifest.
  EXPECT_EQ(ledger.Covering(sha, manifest(1002), vault.Path()), std::nullopt);
}

TEST(MoveNames, SplitAndUniqueNames) {
  TempDir d;
  struct Case {
    std::string base, want;
  };
  // The number goes before the last extension. ".profile" counts as nothing but an extension, so
  // the number comes first. A sidecar name is numbered inside the document's part, so that
  // ".scan_2.pdf.meta.yaml" still belongs to "scan_2.pdf".
  const std::vector<Case> cases = {
      {"scan.pdf", "scan_2.pdf"},
      {"report.final.pdf", "report.final_2.pdf"},
      {"README", "README_2"},
      {".profile", "_2.profile"},
      {".scan.pdf.meta.yaml", ".scan_2.pdf.meta.yaml"},
      {".meta.yaml", ".meta_2.yaml"},  // too short to be a sidecar name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    WriteFile(d.Sub(c.base), "x");
    auto u = uniquePathExcluding(d.Sub(c.base), {});
    ASSERT_TRUE(u);
    EXPECT_EQ(*u, d.Sub(c.want));
    // Reserved names count as taken too.
    auto v = uniquePathExcluding(d.Sub(c.base), {{d.Sub(c.want), ""}});
    ASSERT_TRUE(v);
    // With "_2" reserved though not on disk, the search has to go on to another name. That is how
    // two ops in one batch are kept apart.
    EXPECT_NE(*v, d.Sub(c.want));
  }
  // A dangling link is taken: a rename that never replaces would stop at it.
  ASSERT_EQ(::symlink("nowhere", d.Sub("dangling.pdf").c_str()), 0);
  EXPECT_EQ(*uniquePathExcluding(d.Sub("dangling.pdf"), {}), d.Sub("dangling_2.pdf"));
  // No free name at all is an error, never a replacement.
  Reserved all;
  // scan.pdf is still on disk from the table above, and the numbers 2 to 999 are reserved here, so
  // the search runs out.
  for (int n = 2; n <= 999; ++n) all[d.Sub(fmt::format("scan_{}.pdf", n))] = "";
  EXPECT_FALSE(uniquePathExcluding(d.Sub("scan.pdf"), all));
}

TEST(MoveRename, NeverReplaces) {
  TempDir d;
  // Both functions have to keep the same promise, so they run through the same steps. Each round
  // writes both files anew, as the one before ends with "to" alone.
  for (auto fn : {&renameNoReplace, &linkRename}) {
    WriteFile(d.Sub("from"), "new");
    WriteFile(d.Sub("to"), "old");
    auto st = fn(d.Sub("from"), d.Sub("to"));
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().Is(ErrDestinationExists));
    EXPECT_EQ(ReadFile(d.Sub("to")), "old");
    // A refused rename must leave the source as well, or the content would be lost.
    EXPECT_EQ(ReadFile(d.Sub("from")), "new");
    ::unlink(d.Sub("to").c_str());
    // Once the target is gone the same call goes through, so it was the existing file that stopped
    // it.
    ASSERT_TRUE(fn(d.Sub("from"), d.Sub("to")));
    EXPECT_EQ(ReadFile(d.Sub("to")), "new");
    EXPECT_FALSE(fs::Exists(d.Sub("from")));
  }
}

TEST(MoveCopy, CopyFileRefusesToReplaceUnlessAsked) {
  TempDir d;
  WriteFile(d.Sub("src"), "new");
  WriteFile(d.Sub("dst"), "old");
  auto st = CopyFile(d.Sub("src"), d.Sub("dst"));
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Is(ErrDestinationExists));
  EXPECT_EQ(ReadFile(d.Sub("dst")), "old");
  // Replacing has to be asked for by name; the same call without the flag failed above.
  ASSERT_TRUE(CopyFile(d.Sub("src"), d.Sub("dst"), Overwrite::yes));
  EXPECT_EQ(ReadFile(d.Sub("dst")), "new");
  // A named pipe is not a regular file. Opened for reading in the usual way it would wait for a
  // writer, so the copy has to refuse it and not hang.
  ASSERT_EQ(::mkfifo(d.Sub("fifo").c_str(), 0644), 0);
  EXPECT_FALSE(CopyFile(d.Sub("fifo"), d.Sub("out")));
  std::vector<std::string> names;
  for (auto& e : stdfs::directory_iterator(d.Path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  // The exact listing shows that neither "out" nor a temporary file is left by the refused copies.
  EXPECT_THAT(names, ElementsAre("dst", "fifo", "src"));
}

}  // namespace
}  // namespace tavro::move
