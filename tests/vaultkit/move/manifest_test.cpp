/*
 * Takes batch manifests through their whole life: rows are encoded as CSV, written under a stamped
 * name, read back and handed to a rollback. The first test pairs encodeCSV with parseCSV, then
 * sends rows through writeManifest and ReadManifest, so that a failure shows whether the codec or
 * the layer above it is at fault. A malformed file fails the whole read, while a row with a
 * control character is set aside in Refused and the other rows are kept. Where file names matter,
 * the clock is pinned to Fixed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/sha256.hpp"
#include "fixed_time.hpp"
#include "support/support.hpp"
#include "vaultkit/move/internal.hpp"
#include "vaultkit/move/move.hpp"

namespace tavro::move {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using ::testing::IsEmpty;

TEST(Manifest, FieldsAreQuotedOnlyWhenNeededAndReadBackUnchanged) {
  // A comma, a quote, a line feed, a carriage return or a leading space calls for quotes, and the
  // Unicode em space counts as a space; an empty field stays bare. The em space literal is in two
  // pieces because its last hex escape would otherwise take in the "e" that follows.
  const std::vector<std::vector<std::string>> records = {
      {"current_path", "original_path", "sha256"},
      {"/v/Acme, Inc/a.pdf", "/in/say \"hi\".pdf", "ab"},
      {" leading space", "/in/line\nfeed", "/in/carriage\rreturn"},
      {"", "plain", "\xe2\x80\x83" "em space first"},
      {"/in/crlf\r\nname", "/in/cr at end\r", "x"},
  };
  const std::string text = encodeCSV(records);
  EXPECT_EQ(text,
            "current_path,original_path,sha256\n"
            "\"/v/Acme, Inc/a.pdf\",\"/in/say \"\"hi\"\".pdf\",ab\n"
            "\" leading space\",\"/in/line\nfeed\",\"/in/carriage\rreturn\"\n"
            ",plain,\"\xe2\x80\x83" "em space first\"\n"
            "\"/in/crlf\r\nname\",\"/in/cr at end\r\",x\n");
  auto back = parseCSV(text);
  ASSERT_TRUE(back) << back.error().Message();
  EXPECT_EQ(*back, records);

  // Through the engine's own writer and reader.
  TempDir d;
  Engine e;
  e.ManifestDir = d.Sub("manifests");
  e.Now = Fixed;
  // The CSV carries any path, CR LF included; a row holding a control
  // character is still refused on reading, with its line, and the others read.
  const std::vector<Row> rows = {{"/v/Acme, Inc/a.pdf", "/in/\"x\", y.pdf", hash::SHA256Hex("a")},
                                 {"/v/crlf\r\n.pdf", "/in/crlf\r\n.pdf", hash::SHA256Hex("b")}};
  auto p = writeManifest(e, "ingest", rows);
  ASSERT_TRUE(p);
  auto written = parseCSV(ReadFile(*p));
  ASSERT_TRUE(written);
  // Three records are the header and both rows, so index 2 below is rows[1]. At this level the CR
  // LF in its paths comes back unharmed.
  ASSERT_EQ(written->size(), 3u);
  EXPECT_EQ((*written)[2], (std::vector<std::string>{rows[1].CurrentPath, rows[1].OriginalPath, rows[1].SHA256}));
  auto m = ReadManifest(*p);
  ASSERT_TRUE(m) << m.error().Message();
  EXPECT_EQ(m->Rows, std::vector<Row>{rows[0]});
  EXPECT_EQ(m->Refused,
            std::vector<std::string>{*p + ": line 3: malformed row (a control character in a field), refused"});
  EXPECT_EQ(m->Path, *p);
}

TEST(Manifest, BatchesInOneSecondGetDistinctNames) {
  TempDir d;
  Engine e;
  e.ManifestDir = d.Sub("manifests");
  e.Now = Fixed;
  const std::string stamp = clock::LocalStamp(Fixed());
  std::vector<std::string> got;
  for (int i = 0; i < 3; ++i) {
    auto p = writeManifest(e, "ingest", {});
    ASSERT_TRUE(p);
    got.push_back(*p);
  }
  EXPECT_EQ(got, (std::vector<std::string>{d.Sub("manifests/" + stamp + "_ingest.csv"),
                                           d.Sub("manifests/" + stamp + "_ingest_2.csv"),
                                           d.Sub("manifests/" + stamp + "_ingest_3.csv")}));
  EXPECT_EQ(ReadManifest(got[0])->Op, "ingest");
  // The counter follows the op in the file name, so it reads back as part of the op: the name is
  // not cut at its last underscore.
  EXPECT_EQ(ReadManifest(got[1])->Op, "ingest_2");
  EXPECT_EQ(ReadFile(got[2]), "current_path,original_path,sha256\n");
}

TEST(Manifest, ReadingChecksFormAndNamesTheLine) {
  struct Case {
    std::string name, file, text, wantErr;  // wantErr: "$" stands for the path
    std::string wantOp;
    size_t wantRows = 0;
  };
  const std::vector<Case> cases = {
      {"header only", "20260315-093000_lint-fix.csv", "current_path,original_path,sha256\n", "",
       "lint-fix", 0},
      {"other column names", "20260315-093000_move.csv", "current_path,from,digest\n/a,/b,c\n", "",
       "move", 1},
      {"blank lines and CRLF", "x_move.csv", "\ncurrent_path,original_path,sha256\r\n\r\n/a,/b,c\r\n",
       "", "move", 1},
      {"no underscore", "manifest.csv", "current_path,o,s\n", "", "", 0},
      {"foreign header", "a_b.csv", "path,from,sha256\n/a,/b,c\n",
       "$: not a tavro manifest (unexpected header)"},
      {"four columns", "a_b.csv", "current_path,a,b,c\n", "$: not a tavro manifest (unexpected header)"},
      {"empty", "a_b.csv", "", "$: empty manifest"},
      {"only blank lines", "a_b.csv", "\n\n", "$: empty manifest"},
      {"short row", "a_b.csv", "current_path,original_path,sha256\n/a,/b,c\n/a,/b\n",
       "$: line 3: expected 3 fields, got 2"},
      {"row after a multi-line field", "a_b.csv", "current_path,o,s\n\"/a\nb\",/b,c\n/x\n",
       "$: line 4: expected 3 fields, got 1"},
      {"bare quote", "a_b.csv", "current_path,o,s\n/a\"b,/b,c\n",
       "$: line 2: bare \" in non-quoted field"},
      {"unterminated quote", "a_b.csv", "current_path,o,s\n\"/a,/b,c\n",
       "$: line 3: extraneous or missing \" in quoted-field"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    const std::string p = d.Sub(c.file);
    WriteFile(p, c.text);
    auto m = ReadManifest(p);
    if (!c.wantErr.empty()) {
      ASSERT_FALSE(m);
      // Swaps the leading "$" for the real path, so "$: empty manifest" becomes the path followed
      // by ": empty manifest".
      EXPECT_EQ(m.error().Message(), c.wantErr.substr(1).insert(0, p));
      continue;
    }
    ASSERT_TRUE(m) << m.error().Message();
    EXPECT_EQ(m->Op, c.wantOp);
    EXPECT_EQ(m->Rows.size(), c.wantRows);
  }
  TempDir d;
  EXPECT_EQ(ReadManifest(d.Sub("none_x.csv")).error().Message(),
            "open " + d.Sub("none_x.csv") + ": no such file or directory");
}

TEST(Manifest, RollbackOfAnEmptyManifestDoesNothing) {
  TempDir d;
  Engine e;
  e.ManifestDir = d.Sub("manifests");
  e.StagingDir = d.Sub("staging");
  e.VaultRoot = d.Path();
  // Rollback works from the struct it is given: x_move.csv is never created, and its absence is no
  // error.
  auto out = e.Rollback(Manifest{d.Sub("x_move.csv"), "move", {}});
  ASSERT_TRUE(out.Ok());
  EXPECT_THAT(out.Result->Moved, IsEmpty());
  EXPECT_THAT(out.Result->Warnings, IsEmpty());
  // With no row to reverse no manifest is written, which the empty path tells the caller; the op
  // is filled in all the same.
  EXPECT_EQ(out.Result->Manifest.Path, "");
  EXPECT_EQ(out.Result->Manifest.Op, "rollback");
}

}  // namespace
}  // namespace tavro::move
