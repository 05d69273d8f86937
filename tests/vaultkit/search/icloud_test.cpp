/*
 * Checks how an evicted iCloud file is brought back: brctl is run, then the file is awaited until
 * it is there or time runs out. A shell script takes the place of brctl, and a marker file shows
 * whether it ran. Each test puts the document and its placeholder in some state, calls Materialize
 * and checks the outcome and message. The wait, its reasons and the text helpers are also called
 * directly, which allows limits such as 60s without waiting for them.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/strings.hpp"
#include "fixture.hpp"

namespace tavro::search {
namespace {

using testing::Script;
using namespace std::chrono_literals;

// The members only name paths; a test creates the files it needs. googletest makes a new fixture
// for each test, so no state carries over.
class MaterializeTest : public ::testing::Test {
 protected:
  // Options whose brctl is the fake script, with a short time limit.
  MaterializeOptions With(const std::string& body) {
    // Each call rewrites the script at the same path, so only the latest body is in effect.
    Script(brctl, body);
    MaterializeOptions o;
    // Captures the fixture, so the options must not outlive it. An empty result stands for a
    // program that was not found.
    o.LookPath = [this](std::string_view name) { return name == "brctl" ? brctl : ""; };
    // A wait that is meant to fail lasts this long, so it is kept short; the interval fits into it
    // fifteen times.
    o.Limit = 300ms;
    o.Interval = 20ms;
    return o;
  }

  // Declared first because members are initialised in order and the paths below call dir.Sub.
  test::TempDir dir;
  std::string brctl = dir.Sub("bin/brctl");
  std::string marker = dir.Sub("ran");
  std::string doc = dir.Sub("v/report.pdf");
  std::string placeholder = dir.Sub("v/.report.pdf.icloud");
};

TEST_F(MaterializeTest, PresentFileRunsNothing) {
  test::WriteFile(doc, "bytes");
  EXPECT_TRUE(Materialized(doc));
  auto o = With("touch '" + marker + "'\n");
  EXPECT_TRUE(Materialize(Context(), doc, o).has_value());
  EXPECT_FALSE(fs::Exists(marker));
}

TEST_F(MaterializeTest, MissingFileWithoutPlaceholder) {
  auto o = With("touch '" + marker + "'\n");
  auto s = Materialize(Context(), doc, o);
  ASSERT_FALSE(s.has_value());
  // With neither file nor placeholder there is nothing to download, so the lstat error is returned
  // and the script does not run.
  EXPECT_EQ(s.error().Message(),
            "materialize " + doc + ": lstat " + doc + ": no such file or directory");
  EXPECT_FALSE(fs::Exists(marker));
}

TEST_F(MaterializeTest, NoBrctl) {
  // The placeholder gets the call past the missing-file error, so that the lookup is what fails.
  test::WriteFile(placeholder, "");
  MaterializeOptions o;
  o.LookPath = [](std::string_view) { return std::string(); };
  auto s = Materialize(Context(), doc, o);
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(s.error().Is(ErrBrctlNotFound));
  EXPECT_EQ(s.error().Message(),
            "materialize " + doc + ": brctl not found; cannot download an evicted iCloud file");
}

TEST_F(MaterializeTest, BrctlFailureShowsFirstLineOfItsMessage) {
  test::WriteFile(placeholder, "");
  // Only the first line of stderr reaches the message, without its leading spaces.
  auto s = Materialize(Context(), doc, With("echo '  first line' >&2; echo second >&2; exit 2\n"));
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().Message(),
            "materialize " + doc + ": brctl download: exit status 2: first line");
}

TEST_F(MaterializeTest, DownloadThatArrives) {
  // The script writes to its second argument, so the document's path must come right after the
  // subcommand.
  test::WriteFile(placeholder, "");
  // The fake download replaces the placeholder by the file's bytes.
  auto o = With("rm -f '" + placeholder + "'; printf data > \"$2\"; touch '" + marker + "'\n");
  EXPECT_TRUE(Materialize(Context(), doc, o).has_value());
  EXPECT_TRUE(fs::Exists(marker));
  EXPECT_EQ(test::ReadFile(doc), "data");
}

TEST_F(MaterializeTest, WaitEndsWithTheReason) {
  // Still a placeholder when the time is up.
  test::WriteFile(placeholder, "");
  // A successful exit is not enough: the file itself must arrive.
  auto s = Materialize(Context(), doc, With("exit 0\n"));
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(s.error().Is(errNotMaterialized));
  // Only the start is compared here; the endings are checked with fixed durations below.
  EXPECT_TRUE(str::HasPrefix(s.error().Message(), doc + ": file did not materialize: "));

  // An empty regular file is not materialized: brctl runs, the wait fails.
  ::unlink(placeholder.c_str());
  test::WriteFile(doc, "");
  s = Materialize(Context(), doc, With("touch '" + marker + "'\n"));
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(fs::Exists(marker));
  EXPECT_TRUE(s.error().Is(errNotMaterialized));

  // The reasons, checked directly.
  EXPECT_EQ(notMaterialized(doc, 60s).Message(),
            doc + ": file did not materialize: file is empty after 1m0s");
  // The empty document still exists, so this also shows that the placeholder is reported ahead of
  // the empty file.
  test::WriteFile(placeholder, "");
  EXPECT_EQ(notMaterialized(doc, 60s).Message(),
            doc + ": file did not materialize: still an iCloud placeholder after 1m0s");
  ::unlink(placeholder.c_str());
  ::unlink(doc.c_str());
  EXPECT_EQ(notMaterialized(doc, 1500ms).Message(),
            doc + ": file did not materialize: file does not exist after 1.5s");
  ASSERT_EQ(::mkdir(doc.c_str(), 0755), 0);
  EXPECT_EQ(notMaterialized(doc, 250ms).Message(),
            doc + ": file did not materialize: not a regular file after 250ms");
}

TEST_F(MaterializeTest, SymlinkIsNeverMaterialized) {
  std::string target = dir.Sub("v/target.pdf");
  test::WriteFile(target, "bytes");
  // The target is a regular file with bytes, so the refusal comes from the link itself.
  ASSERT_EQ(::symlink(target.c_str(), doc.c_str()), 0);
  EXPECT_FALSE(Materialized(doc));
}

TEST_F(MaterializeTest, CanceledWaitReturnsAtOnce) {
  test::WriteFile(placeholder, "");
  Context ctx;
  ctx.Cancel();
  // With a 60s limit, a wait that ignored the cancellation would hold the test for a minute.
  auto s = waitMaterialized(ctx, doc, 60s, 250ms);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().Message(), doc + ": file did not materialize: context canceled");
  EXPECT_TRUE(s.error().Is(errNotMaterialized));

  // Unless the file has arrived.
  ::unlink(placeholder.c_str());
  test::WriteFile(doc, "bytes");
  // The context is still canceled, yet a file that is present counts as success.
  EXPECT_TRUE(waitMaterialized(ctx, doc, 60s, 250ms).has_value());
}

// Below a second the unit is ms; above it, larger units lead and zeros after them are kept.
// 61050ms is one minute and 1.05 seconds, hence "1m1.05s".
TEST(CompactDuration, Forms) {
  struct {
    std::chrono::milliseconds d;
    const char* want;
  } cases[] = {{0ms, "0s"},       {250ms, "250ms"}, {1500ms, "1.5s"},
               {60s, "1m0s"},     {61050ms, "1m1.05s"}, {3600s, "1h0m0s"}};
  for (const auto& c : cases) EXPECT_EQ(compactDuration(c.d), c.want);
  // Leading spaces go, but the one before the line break stays.
  EXPECT_EQ(firstLine("  a b \n c\n"), "a b ");
}

}  // namespace
}  // namespace tavro::search
