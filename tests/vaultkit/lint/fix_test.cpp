/*
 * Exercises the linter's repair step on real files in a temporary vault. Most tests lay out
 * documents, tags and sidecars, let Run report findings, and hand the fixable ones to Fix, while a
 * few build findings by hand. Fix moves files as one batch recorded in a manifest and writes tags,
 * then sorts every finding into Fixed or Skipped. A repair that cannot be done for one file
 * becomes a warning and leaves Ok true, whereas a failed batch or a cancelled context sets Err and
 * still returns the partial result.
 */
#include <errno.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "base/sha256.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "fixture.hpp"
#include "vaultkit/move/move.hpp"

namespace tavro::lint {
namespace {

using testing::Summary;
using testing::Vault;

// Keeps the findings' order, which matters because Fix lets the first target given for a file win.
std::vector<Finding> Fixable(const std::vector<Finding>& fs) {
  std::vector<Finding> out;
  for (const auto& f : fs) {
    if (f.Fixable) out.push_back(f);
  }
  return out;
}

// Looks at the entry itself without following links, so a symlink counts as present even when what
// it points to is gone.
bool Exists(const std::string& p) { return fs::LstatKind(p) != fs::Kind::missing; }

TEST(Fix, EmptyListDoesNothing) {
  Vault v;
  auto l = v.NewLinter();
  auto out = l.Fix({});
  ASSERT_TRUE(out.Ok());
  EXPECT_TRUE(out.Result.Fixed.empty());
  EXPECT_TRUE(out.Result.Skipped.empty());
  EXPECT_FALSE(out.Result.Manifest);
  EXPECT_TRUE(out.Result.Warnings.empty());
}

TEST(Fix, AFolderLinkLeadingOutOfTheVaultIsNeverARepairTarget) {
  Vault v;
  v.File("Identity/Passport_Nina-Vesk_X4.pdf", "four");
  test::TempDir outside;
  // The folder the passport belongs in already exists, but as a link to a directory outside the
  // vault, so moving the file there would carry it out.
  ASSERT_EQ(::symlink(outside.Path().c_str(), v.Abs("Identity/Nina-Vesk").c_str()), 0);
  auto l = v.NewLinter();
  auto found = l.Run(Context());
  ASSERT_TRUE(found.has_value());
  auto out = l.Fix(Fixable(*found));
  ASSERT_TRUE(out.Ok()) << out.Err->Message();
  EXPECT_TRUE(out.Result.Fixed.empty());
  // The refusal shows up as a skipped finding, not as an error; the checks below confirm that the
  // file stayed put and nothing reached the linked directory.
  EXPECT_EQ(Summary(out.Result.Skipped), (std::vector<std::string>{"wrong-folder Identity/Passport_Nina-Vesk_X4.pdf"}));
  EXPECT_EQ(test::ReadFile(v.Abs("Identity/Passport_Nina-Vesk_X4.pdf")), "four");
  EXPECT_FALSE(Exists(outside.Sub("Passport_Nina-Vesk_X4.pdf")));
}

TEST(Fix, OneBatchMovesEachFileOnceAndTagsItAtItsNewPath) {
  Vault v("lint:\n  require_lifecycle_tag: true\n");
  v.File("Identity/passport_jonah-vesk_X3.pdf", "three");  // two findings, one target
  v.Sidecar("Identity/passport_jonah-vesk_X3.pdf", {.DocType = "passport", .Fields = {{"lifecycle", "active"}}});
  v.File("Identity/Passport_Nina-Vesk_X4.pdf", "four");
  // This tag already meets the lifecycle requirement, so the file yields only a wrong-folder
  // finding. It also shows later that existing tags survive a move.
  v.Tags("Identity/Passport_Nina-Vesk_X4.pdf", {"superseded"});
  auto l = v.NewLinter();
  auto found = l.Run(Context());
  ASSERT_TRUE(found.has_value());
  auto out = l.Fix(Fixable(*found));
  ASSERT_TRUE(out.Ok()) << out.Err->Message();

  // Results are ordered by path and then by check name. Uppercase P sorts before lowercase p in
  // byte order, which puts Nina's file first.
  EXPECT_EQ(Summary(out.Result.Fixed),
            (std::vector<std::string>{"wrong-folder Identity/Passport_Nina-Vesk_X4.pdf",
                                      "missing-lifecycle-tag Identity/passport_jonah-vesk_X3.pdf",
                                      "name-normalization Identity/passport_jonah-vesk_X3.pdf",
                                      "wrong-folder Identity/passport_jonah-vesk_X3.pdf"}));
  EXPECT_TRUE(out.Result.Skipped.empty());
  ASSERT_TRUE(out.Result.Manifest);
  EXPECT_EQ(out.Result.Manifest->Op, "lint-fix");
  // Four findings were fixed but only two files moved: the name and folder findings of the
  // lowercase file share one row, and the tag repair has none.
  ASSERT_EQ(out.Result.Manifest->Rows.size(), 2u);
  EXPECT_EQ(path::Dir(out.Result.Manifest->Path), v.Abs("manifests"));

  const std::string moved = v.Abs("Identity/Jonah-Vesk/Passport_Jonah-Vesk_X3.pdf");
  EXPECT_EQ(test::ReadFile(moved), "three");
  EXPECT_FALSE(Exists(v.Abs("Identity/passport_jonah-vesk_X3.pdf")));
  // The value comes from the sidecar's lifecycle field. It has to be written at the path the file
  // has after the move, since the old path no longer exists.
  EXPECT_EQ(tags::Read(moved).value(), (std::vector<std::string>{"active"}));
  EXPECT_EQ(tags::Read(v.Abs("Identity/Nina-Vesk/Passport_Nina-Vesk_X4.pdf")).value(),
            (std::vector<std::string>{"superseded"}));

  // The manifest undoes the batch.
  auto m = move::ReadManifest(out.Result.Manifest->Path);
  // The manifest is read back from disk, so this also proves that the written form is enough to
  // undo the moves.
  ASSERT_TRUE(m.has_value());
  auto back = l.Engine->Rollback(*m);
  ASSERT_TRUE(back.Ok()) << back.Err->Message();
  EXPECT_EQ(test::ReadFile(v.Abs("Identity/passport_jonah-vesk_X3.pdf")), "three");

  // The vault is clean now, apart from what was rolled back.
  EXPECT_TRUE(Exists(v.Abs("Identity/Passport_Nina-Vesk_X4.pdf")));
}

// Two findings propose different targets for one file. The first in the list decides the move; the
// second is skipped, as moving again would contradict it. A finding without a repair is skipped
// too, so Fix accepts an unfiltered list.
TEST(Fix, FirstTargetOfAFileWins) {
  Vault v;
  v.File("Identity/a.pdf", "a");
  const std::string abs = v.Abs("Identity/a.pdf");
  std::vector<Finding> fs = {
      {"name-grammar", "error", "Identity/a.pdf", "m", true, Repair{"Identity/Jonah-Vesk/One.pdf", ""}, abs},
      {"wrong-folder", "warning", "Identity/a.pdf", "m", true, Repair{"Identity/Nina-Vesk/Two.pdf", ""}, abs},
      {"unknown-tag", "warning", "Identity/a.pdf", "m", false, std::nullopt, abs},
  };
  auto l = v.NewLinter();
  auto out = l.Fix(fs);
  ASSERT_TRUE(out.Ok());
  EXPECT_EQ(Summary(out.Result.Fixed), (std::vector<std::string>{"name-grammar Identity/a.pdf"}));
  // The expected order differs from the input order, where wrong-folder came before unknown-tag.
  EXPECT_EQ(Summary(out.Result.Skipped),
            (std::vector<std::string>{"unknown-tag Identity/a.pdf", "wrong-folder Identity/a.pdf"}));
  EXPECT_EQ(test::ReadFile(v.Abs("Identity/Jonah-Vesk/One.pdf")), "a");
}

TEST(Fix, TakenOrDisputedTargetSkipsOnlyThatFile) {
  Vault v;
  v.File("Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1.pdf", "occupant");
  v.File("Identity/Passport_Jonah-Vesk_X1.pdf", "newcomer");       // its target is taken
  // The next two names differ only in case, so this test needs a case-sensitive file system to
  // hold both files.
  v.File("Identity/passport_jonah-vesk_X2.pdf", "first");          // both of these render
  v.File("Identity/Passport_Jonah-Vesk_X2.pdf", "second");         // the same target
  v.File("Identity/Passport_Nina-Vesk_X5.pdf", "free");            // an ordinary repair
  auto l = v.NewLinter();
  auto found = l.Run(Context());
  ASSERT_TRUE(found.has_value());
  auto out = l.Fix(Fixable(*found));
  ASSERT_TRUE(out.Ok()) << out.Err->Message();

  EXPECT_EQ(Summary(out.Result.Fixed),
            (std::vector<std::string>{"wrong-folder Identity/Passport_Jonah-Vesk_X2.pdf",
                                      "wrong-folder Identity/Passport_Nina-Vesk_X5.pdf"}));
  EXPECT_EQ(Summary(out.Result.Skipped),
            (std::vector<std::string>{"wrong-folder Identity/Passport_Jonah-Vesk_X1.pdf",
                                      "name-normalization Identity/passport_jonah-vesk_X2.pdf",
                                      "wrong-folder Identity/passport_jonah-vesk_X2.pdf"}));
  // Three findings are skipped but only two warnings appear, because a warning is given per file
  // and the lowercase file has two findings. The capitalised file sorts first and so claims the
  // disputed target.
  EXPECT_EQ(out.Result.Warnings,
            (std::vector<std::string>{
                "Identity/Passport_Jonah-Vesk_X1.pdf: cannot move to Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1.pdf: "
                "destination already exists",
                "Identity/passport_jonah-vesk_X2.pdf: cannot move to Identity/Jonah-Vesk/Passport_Jonah-Vesk_X2.pdf: "
                "another repair of this run moves a file there"}));
  // Contents are compared, not just paths, to show that neither the occupant nor the losing file
  // was overwritten.
  EXPECT_EQ(test::ReadFile(v.Abs("Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1.pdf")), "occupant");
  EXPECT_EQ(test::ReadFile(v.Abs("Identity/Jonah-Vesk/Passport_Jonah-Vesk_X2.pdf")), "second");
  EXPECT_EQ(test::ReadFile(v.Abs("Identity/passport_jonah-vesk_X2.pdf")), "first");
  EXPECT_EQ(test::ReadFile(v.Abs("Identity/Nina-Vesk/Passport_Nina-Vesk_X5.pdf")), "free");
}

// The document already sits in its proper folder under its proper name, so no move is needed.
// Without moves there is no manifest, and the manifests folder is not even created.
TEST(Fix, OnlyTagRepairsRunNoBatch) {
  Vault v("lint:\n  require_lifecycle_tag: true\n");
  v.File("Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1.pdf");
  v.Sidecar("Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1.pdf", {.DocType = "passport", .Fields = {{"lifecycle", "active"}}});
  auto l = v.NewLinter();
  auto out = l.Fix(Fixable(l.Run(Context()).value()));
  ASSERT_TRUE(out.Ok());
  EXPECT_EQ(out.Result.Fixed.size(), 1u);
  EXPECT_FALSE(out.Result.Manifest);
  EXPECT_FALSE(Exists(v.Abs("manifests")));
}

TEST(Fix, TagRepairsWithoutExtendedAttributesAreRecordedInTheSidecar) {
  Vault v("lint:\n  require_lifecycle_tag: true\n");
  v.File("Identity/Passport_Jonah-Vesk_X1.pdf");
  v.Sidecar("Identity/Passport_Jonah-Vesk_X1.pdf", {.DocType = "passport",
                                                     .Fields = {{"lifecycle", "active"}},
                                                     .SourceSHA = hash::SHA256Hex("bytes")});
  auto l = v.NewLinter();
  auto found = l.Run(Context()).value();
  // The tag store is swapped only after Run, so the findings come from the normal backend and just
  // the repair meets a file system without extended attributes.
  l.Tags = tags::Store(tags::UnsupportedBackend());
  auto out = l.Fix(Fixable(found));
  ASSERT_TRUE(out.Ok());
  EXPECT_EQ(Summary(out.Result.Fixed),
            (std::vector<std::string>{"missing-lifecycle-tag Identity/Passport_Jonah-Vesk_X1.pdf",
                                      "wrong-folder Identity/Passport_Jonah-Vesk_X1.pdf"}));
  EXPECT_TRUE(out.Result.Skipped.empty());
  // Falling back to the sidecar counts as a full repair, so it must not leave a warning.
  EXPECT_TRUE(out.Result.Warnings.empty()) << str::Join(out.Result.Warnings, "\n");
  const std::string moved = v.Abs("Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1.pdf");
  EXPECT_TRUE(Exists(moved));
  // Asked for by the new path, the document reports both that attributes are unsupported and the
  // recorded tag, so the record has to stay tied to the file through the move.
  auto held = l.Tags.ReadDocument(moved);
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->Unsupported);
  EXPECT_EQ(held->Tags, (std::vector<std::string>{"active"}));
}

TEST(Fix, BatchFailingPartWayReportsWhatWasMoved) {
  Vault v;
  v.File("Identity/Passport_Jonah-Vesk_X1.pdf", "one");
  v.File("Identity/Passport_Nina-Vesk_X2.pdf", "two");
  // A regular file occupies the name of the folder that Nina's document needs, so that folder
  // cannot be created. Jonah's document comes first in path order and has already moved by then.
  v.File("Identity/Nina-Vesk", "a file where the folder should be");
  auto l = v.NewLinter();
  auto found = l.Run(Context()).value();
  auto out = l.Fix(Fixable(found));
  ASSERT_FALSE(out.Ok());
  EXPECT_TRUE(str::HasPrefix(out.Err->Message(), "lint --fix: ")) << out.Err->Message();
  // Despite the error, the result must match what is on disk: the completed move is listed as
  // fixed and the other as skipped.
  EXPECT_EQ(Summary(out.Result.Fixed),
            (std::vector<std::string>{"wrong-folder Identity/Passport_Jonah-Vesk_X1.pdf"}));
  EXPECT_EQ(Summary(out.Result.Skipped),
            (std::vector<std::string>{"wrong-folder Identity/Passport_Nina-Vesk_X2.pdf"}));
  // The manifest is returned with the failure and has a path, which leaves the caller a record of
  // the move that did happen.
  ASSERT_TRUE(out.Result.Manifest);
  EXPECT_FALSE(out.Result.Manifest->Path.empty());
  EXPECT_EQ(test::ReadFile(v.Abs("Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1.pdf")), "one");
  EXPECT_EQ(test::ReadFile(v.Abs("Identity/Passport_Nina-Vesk_X2.pdf")), "two");
}

// The finding is built by hand to give a target that climbs out of the vault. Fix has to check
// targets itself and cannot rely on the linter having produced them.
TEST(Fix, TargetOutsideTheVaultIsRefused) {
  Vault v;
  v.File("Identity/a.pdf", "a");
  std::vector<Finding> fs = {{"name-grammar", "error", "Identity/a.pdf", "m", true,
                              Repair{"../escaped.pdf", ""}, v.Abs("Identity/a.pdf")}};
  auto l = v.NewLinter();
  auto out = l.Fix(fs);
  // An unacceptable target concerns one file only, so the run as a whole still succeeds and the
  // reason goes into the warnings.
  ASSERT_TRUE(out.Ok());
  EXPECT_EQ(out.Result.Skipped.size(), 1u);
  EXPECT_EQ(out.Result.Warnings, (std::vector<std::string>{
                                     "Identity/a.pdf: cannot move to ../escaped.pdf: the target is outside the vault"}));
  EXPECT_FALSE(Exists(path::Join(v.Root(), "../escaped.pdf")));
}

// Extended attributes as a file system with a 4 KiB limit keeps them
// (ext4's), counting the writes.
class LimitedXattrs final : public tags::Backend {
 public:
  Result<std::string> Get(const std::string& p, const char* name) const override { return real_->Get(p, name); }
  Status Set(const std::string& p, const char* name, std::string_view value) const override {
    // Counted before the size check, so a refused write is counted as well. SetAt does the same,
    // and the test relies on it.
    ++writes;
    // The limit applies to a single value, and exactly 4096 bytes is still accepted. E2BIG is what
    // yields the "argument list too long" text expected in the warning.
    if (value.size() > 4096) return Fail(Error::FromErrno(E2BIG, "lsetxattr", p));
    return real_->Set(p, name, value);
  }
  Status Remove(const std::string& p, const char* name) const override { return real_->Remove(p, name); }
  Status SetAt(int dir, const std::string& entry, const std::string& p, const char* name,
               std::string_view value) const override {
    ++writes;
    if (value.size() > 4096) return Fail(Error::FromErrno(E2BIG, "fsetxattr", p));
    return real_->SetAt(dir, entry, p, name, value);
  }

  // Mutable because the overridden write methods are const.
  mutable int writes = 0;

 private:
  std::shared_ptr<const tags::Backend> real_ = tags::SystemBackend();
};

// A sidecar may record any number of tags the file lacks (a hand edit, the
// other computer's edit): their repair is one write of the file's tags, and
// one warning when the file system cannot hold them all.
TEST(Fix, TagsASidecarRecordsAreOneWriteOfTheFile) {
  // Declares all 400 names in the vault's config, so that the tags recorded below belong to its
  // vocabulary.
  std::string companies = "tags:\n  companies:\n";
  for (int i = 0; i < 400; ++i) companies += fmt::format("    - company-number-{:04}\n", i);
  Vault v(companies);
  // Each name has 19 characters, so 20 of them take 380 bytes and fit under the limit, while 400
  // take 7600 and cannot.
  for (const auto& [doc, count] : {std::pair{"Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1.pdf", 20},
                                   std::pair{"Identity/Jonah-Vesk/Passport_Jonah-Vesk_X2.pdf", 400}}) {
    v.File(doc, doc);
    std::vector<std::string> recorded;
    for (int i = 0; i < count; ++i) recorded.push_back(fmt::format("company-number-{:04}", i));
    // The file's content is its own path, so hashing that string gives the digest of the actual
    // file.
    v.Sidecar(doc, {.DocType = "passport", .Tags = recorded, .SourceSHA = hash::SHA256Hex(doc)});
  }
  auto l = v.NewLinter();
  // Held by the test as well as by the store, so the counter can be read after Fix has run.
  auto backend = std::make_shared<LimitedXattrs>();
  l.Tags = tags::Store(backend);
  auto out = l.Fix(Fixable(l.Run(Context()).value()));
  ASSERT_TRUE(out.Ok()) << out.Err->Message();
  // One write for each file, including the refused one. Writing tag by tag would have needed at
  // least 20 for the first file alone.
  EXPECT_EQ(backend->writes, 2);
  // Each missing tag is a finding of its own, so one write settles 20 of them and one refusal
  // skips 400.
  EXPECT_EQ(out.Result.Fixed.size(), 20u);
  EXPECT_EQ(out.Result.Skipped.size(), 400u);
  EXPECT_EQ(tags::Read(v.Abs("Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1.pdf")).value().size(), 20u);
  // The single warning names the first five tags and counts the rest, 400 - 5 = 395, to stay
  // readable.
  EXPECT_EQ(out.Result.Warnings,
            (std::vector<std::string>{
                "Identity/Jonah-Vesk/Passport_Jonah-Vesk_X2.pdf: cannot add tags \"company-number-0000\", "
                "\"company-number-0001\", \"company-number-0002\", \"company-number-0003\", "
                "\"company-number-0004\" and 395 more: fsetxattr " +
                v.Abs("Identity/Jonah-Vesk/Passport_Jonah-Vesk_X2.pdf") + ": argument list too long"}));
}

// A stop (SIGTERM, a deadline) is honoured between files: what is left is
// not tried, and is said to be skipped.
TEST(Fix, AStopLeavesTheTagsNotYetWritten) {
  Vault v("lint:\n  require_lifecycle_tag: true\n");
  for (const char* doc : {"Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1.pdf", "Identity/Nina-Vesk/Passport_Nina-Vesk_X2.pdf"}) {
    v.File(doc);
    v.Sidecar(doc, {.DocType = "passport", .Fields = {{"lifecycle", "active"}}});
  }
  auto l = v.NewLinter();
  auto found = Fixable(l.Run(Context()).value());
  // Both files are already in the right place, so these are one tag finding each and no batch of
  // moves is involved.
  ASSERT_EQ(found.size(), 2u);
  Context stopped;
  // Run above had a fresh context, so the findings are complete and only Fix sees the cancelled
  // one.
  stopped.Cancel();
  auto out = l.Fix(found, stopped);
  ASSERT_FALSE(out.Ok());
  EXPECT_EQ(out.Err->Message(), "lint --fix: context canceled");
  EXPECT_TRUE(out.Result.Fixed.empty());
  EXPECT_EQ(out.Result.Skipped.size(), 2u);
  // Reading the tags back shows that nothing was written, which the skipped count alone would not
  // prove.
  EXPECT_EQ(tags::Read(v.Abs("Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1.pdf")).value(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tavro::lint
