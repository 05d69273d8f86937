// A document already filed is known by the digest its sidecar records,
// however long the facts recorded before it: a copy is never filed twice.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/path.hpp"
#include "base/sha256.hpp"
#include "support/support.hpp"
#include "vaultkit/sidecar/internal.hpp"
#include "vaultkit/sidecar/sidecar.hpp"

namespace tavro {
namespace {

using nlohmann::json;
using test::RunResult;

class FiledCopyE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // A doctype of the vault's own whose field takes a whole line, however
    // long: a memo's remarks.
    test::WriteFile(Vault() + "/vault.yaml",
                    "version: 1\nvault_root: " + Vault() +
                        "\npeople:\n  - name: Jonah Vesk\n    tag: jonah-vesk\nclassify:\n  engine: rules\n"
                        "doctypes:\n  - name: memo\n    category: financial\n    match:\n"
                        "      keywords: [office memo, memo number, remarks, end of memo]\n    extract:\n"
                        "      memo_number: 'Memo number: (\\S+)'\n      remarks: 'Remarks: ([^\\n]+)'\n");
  }

  std::string Vault() const { return dir_.Sub("vault"); }
  std::string In(const std::string& name) const { return dir_.Sub("in/" + name); }

  RunResult Tavro(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--vault", Vault()});
    test::RunOptions o;
    o.root = dir_.Sub("world");
    return test::RunTavro(args, o);
  }
  static json Parse(const RunResult& r) {
    json j = json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.out << r.err;
    return j;
  }
  // The vault's documents holding `bytes` (the originals kept for
  // verification are none).
  size_t Holding(const std::string& bytes) const {
    size_t n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Vault() + "/Financial")) {
      if (e.is_regular_file() && test::ReadFile(e.path().string()) == bytes) ++n;
    }
    return n;
  }

  test::TempDir dir_;
};

// Filed with a field of a 70 KB line, then renamed: a copy of it is proposed
// as already filed where it now is, and filing it files nothing; the same
// with the sidecar an older tavro wrote, its digest after that field.
TEST_F(FiledCopyE2E, ALongFieldHidesNoDigest) {
  const std::string memo = "OFFICE MEMO\nMemo number: M-17\nDate: 2024-03-15\nFor: Jonah Vesk\nRemarks: " +
                           std::string(70000, 'r') + "\nEnd of memo\n";
  test::WriteFile(In("memo.txt"), memo);
  RunResult filed = Tavro({"ingest", In("memo.txt"), "--yes", "--json"});
  ASSERT_EQ(filed.exitCode, 0) << filed.err << filed.out;
  json j = Parse(filed);
  ASSERT_EQ(j["filed"].size(), 1u) << filed.out.substr(0, 2000);
  const std::string at = j["filed"][0]["to"];
  const std::string side = sidecar::Path(at);
  // The digest stands on the line after the header, before the long field.
  const std::string text = test::ReadFile(side);
  EXPECT_EQ(text.substr(sidecar::kHeader.size() + 1, 15), "source_sha256: ");
  EXPECT_LT(text.find(*hash::SHA256File(at)), size_t{200});
  auto meta = sidecar::ReadFile(side);
  ASSERT_TRUE(meta && *meta);
  ASSERT_EQ((*meta)->Fields["remarks"].size(), 70000u);

  const std::string renamed = path::Join(path::Dir(at), "Memo_kept.txt");
  RunResult moved = Tavro({"move", at, renamed, "--yes", "--json"});
  ASSERT_EQ(moved.exitCode, 0) << moved.err << moved.out;

  std::string older;
  sidecar::internal::EncodeTo(older, **meta, sidecar::internal::Layout::digestAfterFields);
  ASSERT_GT(older.find("\nsource_sha256: "), size_t{70000});
  for (const std::string* written : std::vector<const std::string*>{nullptr, &older}) {
    if (written) test::WriteFile(sidecar::Path(renamed), *written);
    const std::string what = written ? "written before" : "written now";
    test::WriteFile(In("memo again.txt"), memo);
    RunResult proposed = Tavro({"ingest", In("memo again.txt"), "--propose-only", "--json"});
    ASSERT_EQ(proposed.exitCode, 0) << what << proposed.err;
    const json p = Parse(proposed)["proposals"][0];
    EXPECT_EQ(p.value("skip_reason", ""), "already filed: the same content is at " + renamed) << what;

    RunResult again = Tavro({"ingest", In("memo again.txt"), "--yes", "--json"});
    ASSERT_EQ(again.exitCode, 0) << what << again.err << again.out.substr(0, 2000);
    EXPECT_TRUE(Parse(again)["filed"].empty()) << what;
    EXPECT_EQ(Holding(memo), 1u) << what;
  }
}

}  // namespace
}  // namespace tavro
