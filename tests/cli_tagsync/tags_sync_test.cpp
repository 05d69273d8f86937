// One vault on two laptops kept in step by a sync tool that does not carry
// extended attributes (as Syncthing and Nextcloud do not): laptop A writes,
// the sync copies each changed file into laptop B's folder the way such a
// tool does (new bytes by a rename, the modification time kept, no extended
// attributes), and each laptop runs tavro in a home of its own.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/sha256.hpp"
#include "support/support.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro::test {
namespace {

using nlohmann::json;
using Strings = std::vector<std::string>;
namespace stdfs = std::filesystem;

constexpr const char* kPassport = "Identity/Jonah-Vesk/Passport_Jonah-Vesk_Passport-Office_2024.pdf";

class SyncedTags : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = On(a, {"init", "--root", a, "--demo"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ASSERT_TRUE(stdfs::exists(a + "/" + kPassport));
  }

  // tavro on laptop `vault`'s computer, with that laptop's own home.
  RunResult On(const std::string& vault, Strings args) {
    RunOptions o;
    o.root = vault == a ? world.Sub("laptop-a") : world.Sub("laptop-b");
    if (args.front() != "init") args.insert(args.begin(), {"--vault", vault});
    return RunTavro(args, o);
  }
  json OnJSON(const std::string& vault, Strings args, int exitCode = 0) {
    args.push_back("--json");
    auto r = On(vault, args);
    EXPECT_EQ(r.exitCode, exitCode) << r.err << r.out;
    return json::parse(r.out, nullptr, false);
  }

  // Brings every file of `from` whose bytes `to` lacks over to `to`, as the
  // tools do: written beside and renamed into place, its modification time
  // kept, its extended attributes left behind. The staging folder, with the
  // lock and its note, stays on its own computer here.
  static void Sync(const std::string& from, const std::string& to) {
    for (const auto& e : stdfs::recursive_directory_iterator(from)) {
      const std::string rel = stdfs::relative(e.path(), from).string();
      if (rel.starts_with("_To-Delete-After-Verification") || !e.is_regular_file()) continue;
      const std::string there = to + "/" + rel;
      const std::string bytes = ReadFile(e.path().string());
      if (stdfs::exists(there) && ReadFile(there) == bytes) continue;
      WriteFile(there + ".sync-tmp", bytes);
      stdfs::last_write_time(there + ".sync-tmp", stdfs::last_write_time(e.path()));
      stdfs::rename(there + ".sync-tmp", there);
    }
  }

  Strings Confidential(const std::string& vault) {
    Strings out;
    const json found = OnJSON(vault, {"find", "--tag", "confidential"});
    for (const auto& d : found["results"]) out.push_back(d["rel_path"]);
    std::sort(out.begin(), out.end());
    return out;
  }
  // The messages (or the named `field`) of the findings of `rule` on `path`.
  static Strings Rules(const json& lint, const std::string& rule, const std::string& path,
                       const std::string& field = "message") {
    Strings out;
    for (const auto& f : lint["findings"]) {
      if (f["rule"] == rule && f["path"] == path) out.push_back(f.value(field, ""));
    }
    return out;
  }
  static Strings FileTags(const std::string& p) {
    auto t = tags::Read(p);
    EXPECT_TRUE(t);
    return t ? *t : Strings{};
  }

  TempDir world;
  std::string a = world.Sub("a/vault");
  std::string b = world.Sub("b/vault");
};

TEST_F(SyncedTags, TagsTheSyncDroppedStillGateAndLintRestoresThem) {
  const Strings confidential = Confidential(a);
  ASSERT_EQ(confidential.size(), 4u);
  Sync(a, b);
  ASSERT_EQ(FileTags(b + "/" + kPassport), Strings{});

  // The gate holds on B as on A.
  json sent = OnJSON(b, {"resolve", "--for-send", b + "/" + kPassport}, 3);
  EXPECT_EQ(sent["status"], "confirmation_required");
  EXPECT_EQ(sent["gated"], true);
  EXPECT_EQ(sent["reason"], "tagged confidential");
  EXPECT_FALSE(sent.contains("resolved_path"));
  EXPECT_EQ(Confidential(b), confidential);

  // Doctor and lint say what was lost; the repair puts it back on the file.
  auto xattrRow = [&] {
    auto r = On(b, {"doctor", "--json"});
    const json doctor = json::parse(r.out, nullptr, false);
    for (const auto& c : doctor["checks"]) {
      if (c["name"] == "xattr") return c;
    }
    ADD_FAILURE() << r.out << r.err;
    return json();
  };
  json row = xattrRow();
  EXPECT_EQ(row["status"], "warn");
  EXPECT_EQ(row["reason"], "tags_lost");
  EXPECT_EQ(row["documents"], 18);
  json lint = OnJSON(b, {"lint"});
  EXPECT_EQ(Rules(lint, "lost-tag", kPassport),
            (Strings{"Finder tag \"active\" is recorded in the sidecar but not on the file (a copy or a sync tool that "
                     "drops extended attributes lost it); --fix restores it",
                     "Finder tag \"confidential\" is recorded in the sidecar but not on the file (a copy or a sync "
                     "tool that drops extended attributes lost it); --fix restores it",
                     "Finder tag \"fy2024\" is recorded in the sidecar but not on the file (a copy or a sync tool "
                     "that drops extended attributes lost it); --fix restores it",
                     "Finder tag \"jonah-vesk\" is recorded in the sidecar but not on the file (a copy or a sync tool "
                     "that drops extended attributes lost it); --fix restores it"}));
  EXPECT_EQ(Rules(lint, "lost-tag", kPassport, "tag"), (Strings{"active", "confidential", "fy2024", "jonah-vesk"}));
  const std::string sidecar = b + "/" + stdfs::path(kPassport).parent_path().string() + "/." +
                              stdfs::path(kPassport).filename().string() + ".meta.yaml";
  const std::string before = ReadFile(sidecar);
  json fixed = OnJSON(b, {"lint", "--fix", "--yes"});
  EXPECT_EQ(fixed["status"], "ok");
  EXPECT_EQ(FileTags(b + "/" + kPassport), (Strings{"active", "confidential", "fy2024", "jonah-vesk"}));
  // The repair wrote the files' tags only: nothing for the sync to carry back.
  EXPECT_EQ(ReadFile(sidecar), before);
  EXPECT_EQ(Rules(OnJSON(b, {"lint"}), "lost-tag", kPassport), Strings{});
  EXPECT_EQ(xattrRow()["status"], "ok");
}

TEST_F(SyncedTags, ATagTakenOffOnOneLaptopDoesNotComeBackFromTheOther) {
  Sync(a, b);
  ASSERT_EQ(OnJSON(b, {"lint", "--fix", "--yes"})["status"], "ok");
  ASSERT_EQ(FileTags(b + "/" + kPassport), (Strings{"active", "confidential", "fy2024", "jonah-vesk"}));

  ASSERT_EQ(OnJSON(a, {"tag", a + "/" + kPassport, "--remove", "confidential", "--yes"})["status"], "ok");
  Sync(a, b);  // the sidecar changed; the document did not, and keeps B's tags
  ASSERT_EQ(FileTags(b + "/" + kPassport), (Strings{"active", "confidential", "fy2024", "jonah-vesk"}));

  EXPECT_EQ(Confidential(b).size(), 3u);
  json lint = OnJSON(b, {"lint", "--fix", "--yes"});
  EXPECT_EQ(Rules(lint, "unrecorded-tag", kPassport),
            (Strings{"Finder tag \"confidential\" is on the file but not among the tags its sidecar records (taken "
                     "off on another computer, or set by a program other than tavro), so tavro goes by the sidecar; "
                     "`tavro tag --add` keeps it, `tavro tag --remove` takes it off the file"}));
  EXPECT_EQ(Rules(lint, "unrecorded-tag", kPassport, "tag"), Strings{"confidential"});
  EXPECT_EQ(Rules(lint, "lost-tag", kPassport), Strings{});
  // The file still says confidential here: asked, not refused outright.
  json sent = OnJSON(b, {"resolve", "--for-send", b + "/" + kPassport}, 3);
  EXPECT_EQ(sent["gated"], true);
  EXPECT_EQ(sent["tags"], json({"active", "fy2024", "jonah-vesk"}));

  // B's next change of the document's tags changes only the tag it was
  // asked to, in each place: the file keeps what B's disk holds, the record
  // stays without it, and the sync brings nothing back to A.
  ASSERT_EQ(OnJSON(b, {"tag", b + "/" + kPassport, "--add", "tax", "--yes"})["status"], "ok");
  EXPECT_EQ(FileTags(b + "/" + kPassport), (Strings{"active", "confidential", "fy2024", "jonah-vesk", "tax"}));
  Sync(b, a);
  EXPECT_EQ(Confidential(a).size(), 3u);
  EXPECT_EQ(Confidential(b).size(), 3u);
  EXPECT_EQ(OnJSON(a, {"resolve", "--for-send", a + "/" + kPassport})["gated"], false);
  EXPECT_EQ(OnJSON(b, {"resolve", "--for-send", b + "/" + kPassport}, 3)["gated"], true);
}

// Whatever stands for a confidential document on the laptop that lost its
// attributes is gated as the document is: a sync tool's conflict copy of
// it, and a link to it. find says so of each result, as resolve does.
TEST_F(SyncedTags, CopiesAndLinksOfAConfidentialDocumentAreGated) {
  Sync(a, b);
  const std::string dir = stdfs::path(kPassport).parent_path().string();
  const std::string syncthing = dir + "/Passport_Jonah-Vesk_Passport-Office_2024.sync-conflict-20261217-120000-ABCDEFG.pdf";
  const std::string nextcloud = dir + "/Passport_Jonah-Vesk_Passport-Office_2024 (conflicted copy 2026-12-17 120000).pdf";
  WriteFile(b + "/" + syncthing, "%PDF-1.4 the passport as the other laptop saved it");
  WriteFile(b + "/" + nextcloud, "%PDF-1.4 and as a third one did");
  stdfs::create_directories(b + "/Legal");
  stdfs::create_symlink(b + "/" + kPassport, b + "/Legal/travel-scan.pdf");

  for (const auto& [doc, reason] :
       {std::pair{syncthing, std::string("a sync tool's conflict copy of ") + kPassport + ", which is tagged confidential"},
        std::pair{nextcloud, std::string("a sync tool's conflict copy of ") + kPassport + ", which is tagged confidential"},
        std::pair{std::string("Legal/travel-scan.pdf"),
                  std::string("a link to ") + kPassport + ", which is tagged confidential"}}) {
    SCOPED_TRACE(doc);
    json sent = OnJSON(b, {"resolve", "--for-send", b + "/" + doc}, 3);
    EXPECT_EQ(sent["status"], "confirmation_required");
    EXPECT_EQ(sent["gated"], true);
    EXPECT_EQ(sent["reason"], reason);
    EXPECT_FALSE(sent.contains("resolved_path"));
  }
  json found = OnJSON(b, {"find", "passport"});
  std::map<std::string, json> byPath;
  for (const auto& r : found["results"]) byPath[r["rel_path"]] = r;
  EXPECT_EQ(byPath[syncthing]["gated"], true);
  EXPECT_EQ(byPath[syncthing]["gate_reason"],
            std::string("a sync tool's conflict copy of ") + kPassport + ", which is tagged confidential");
  EXPECT_EQ(byPath[kPassport]["gated"], true);
  EXPECT_EQ(byPath["Identity/Jonah-Vesk/Passport_Jonah-Vesk_Passport-Office_2014.pdf"]["gated"], false);
}

// Two laptops filed two payslips under one name while one was offline: the
// sync kept laptop A's document with laptop B's sidecar, and made A's own
// sidecar (which records the tag) a hidden conflict copy. Neither laptop
// lets the payslip out unasked, a tag change on A takes nothing else away,
// and lint names the copy.
TEST_F(SyncedTags, TheOtherLaptopsSidecarNeitherOpensTheGateNorTakesATagAway) {
  const json payslips = OnJSON(a, {"find", "--doctype", "payslip"});
  ASSERT_EQ(payslips["results"].size(), 1u);
  const std::string payslip = payslips["results"][0]["rel_path"];
  const stdfs::path rel(payslip);
  const std::string sidecar = rel.parent_path().string() + "/." + rel.filename().string() + ".meta.yaml";
  const std::string copy =
      rel.parent_path().string() + "/." + rel.filename().string() + ".meta.sync-conflict-20261217-120000-ABCDEFG.yaml";
  Sync(a, b);
  const std::string bBytes = "%PDF-1.4 laptop B's payslip";
  const std::string bSidecar = "source_sha256: " + hash::SHA256Hex(bBytes) +
                               "\ntags:\n    - active\n    - fy2026\n    - initech\n    - nina-vesk\n";
  for (const std::string& vault : {a, b}) {
    stdfs::rename(vault + "/" + sidecar, vault + "/" + copy);
    WriteFile(vault + "/" + sidecar, bSidecar);
  }
  ASSERT_EQ(FileTags(b + "/" + payslip), Strings{});

  json onB = OnJSON(b, {"resolve", "--for-send", b + "/" + payslip}, 3);
  EXPECT_EQ(onB["gated"], true);
  EXPECT_EQ(onB["reason"], "tagged confidential in " + stdfs::path(copy).filename().string() +
                               ", a sync tool's conflict copy of its sidecar made from these very bytes");

  json tagged = OnJSON(a, {"tag", a + "/" + payslip, "--add", "superseded", "--yes"});
  EXPECT_EQ(tagged["status"], "ok");
  EXPECT_EQ(FileTags(a + "/" + payslip), (Strings{"active", "confidential", "fy2026", "initech", "nina-vesk", "superseded"}));
  // B's sidecar is no record of A's bytes: nothing is written into it.
  EXPECT_EQ(ReadFile(a + "/" + sidecar), bSidecar);
  EXPECT_EQ(OnJSON(a, {"resolve", "--for-send", a + "/" + payslip}, 3)["reason"], "tagged confidential");

  // A's lint names the copy, and goes by no record of other bytes.
  json lint = OnJSON(a, {"lint"});
  EXPECT_EQ(Rules(lint, "conflict-copy", copy).size(), 1u);
  EXPECT_EQ(Rules(lint, "foreign-sidecar", payslip).size() + Rules(lint, "stale-sidecar", payslip).size(), 1u);
  EXPECT_EQ(Rules(lint, "unrecorded-tag", payslip), Strings{});
}

// A document tavro never filed has no sidecar: tagging it makes one that
// records the tags, so they travel too; the sidecar says whose bytes it is.
TEST_F(SyncedTags, TaggingADocumentWithoutASidecarRecordsItsTags) {
  WriteFile(a + "/Identity/Jonah-Vesk/visa-scan.pdf", "%PDF-1.4 visa");
  ASSERT_EQ(OnJSON(a, {"tag", a + "/Identity/Jonah-Vesk/visa-scan.pdf", "--add", "confidential", "--yes"})["status"],
            "ok");
  const std::string sidecar = ReadFile(a + "/Identity/Jonah-Vesk/.visa-scan.pdf.meta.yaml");
  EXPECT_NE(sidecar.find("\ntags:\n    - confidential\n"), std::string::npos) << sidecar;
  Sync(a, b);
  json sent = OnJSON(b, {"resolve", "--for-send", b + "/Identity/Jonah-Vesk/visa-scan.pdf"}, 3);
  EXPECT_EQ(sent["gated"], true);
  json lint = OnJSON(b, {"lint"}, 4);
  ASSERT_EQ(Rules(lint, "lost-tag", "Identity/Jonah-Vesk/visa-scan.pdf").size(), 1u);
  EXPECT_EQ(Rules(lint, "stale-sidecar", "Identity/Jonah-Vesk/visa-scan.pdf"), Strings{});
}

}  // namespace
}  // namespace tavro::test
