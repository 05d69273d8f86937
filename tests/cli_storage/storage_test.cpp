// Vaults where households keep them: on a network share (a FUSE file system
// that behaves as sshfs does: no extended attributes, no birth time, inodes
// numbered anew at each mount, EINVAL for a rename flag, no word of the
// server's own changes), on an exFAT stick, and restored from a backup into
// another folder and another home. Each test skips, saying why, where its
// file system cannot be mounted here.
#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/mounts.hpp"
#include "support/support.hpp"

namespace tavro::test {
namespace {

using nlohmann::json;
using Strings = std::vector<std::string>;
namespace stdfs = std::filesystem;

constexpr const char* kReceipt = "Receipt from Corner Shop\nDate: 2026-03-14\nTotal 12.00 EUR\n";

// Copies as `cp -a` does, as a backup and its restore do.
int CopyAll(const std::string& from, const std::string& to) {
  RunOptions o;
  o.root = to + ".cp";
  return RunProgram({"/bin/cp", "-a", from, to}, o).exitCode;
}

// The files under `dir` (relative paths), sorted; hidden ones too.
Strings Files(const std::string& dir) {
  Strings out;
  std::error_code ec;
  for (auto it = stdfs::recursive_directory_iterator(dir, ec); !ec && it != stdfs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) out.push_back(stdfs::relative(it->path(), dir).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

const json* Row(const json& doctor, const std::string& name) {
  for (const auto& c : doctor["checks"]) {
    if (c["name"] == name) return &c;
  }
  return nullptr;
}

// One person's computer: a home of its own, and a vault at `vault`.
struct Laptop {
  std::string root, vault;

  RunResult Run(Strings args, const std::string& workDir = {}) const {
    RunOptions o;
    o.root = root;
    if (!workDir.empty()) o.workDir = workDir;
    if (args.front() != "init" && args.front() != "use") args.insert(args.begin(), {"--vault", vault});
    return RunTavro(args, o);
  }
  json JSON(Strings args, int exitCode = 0) const {
    args.push_back("--json");
    auto r = Run(args);
    EXPECT_EQ(r.exitCode, exitCode) << r.err << r.out;
    // An error's envelope goes to standard error.
    return json::parse(r.out.empty() ? r.err : r.out, nullptr, false);
  }
  std::string Downloads() const { return root + "/home/Downloads"; }
  // Makes the vault and files one receipt from Downloads into it; returns
  // its manifest's name and where the receipt went.
  std::pair<std::string, std::string> FileReceipt(const std::string& name = "receipt.txt",
                                                  const std::string& text = kReceipt) const {
    WriteFile(Downloads() + "/" + name, text);
    const json filed = JSON({"ingest", Downloads() + "/" + name, "--set-doctype", "receipt", "--yes"});
    const std::string manifest = filed.value("manifest", "");
    EXPECT_FALSE(manifest.empty()) << filed.dump();
    std::string dest;
    for (const auto& f : filed["filed"]) dest = f.value("to", "");
    return {stdfs::path(manifest).filename().string(), dest};
  }
  void Init() const {
    stdfs::create_directories(vault);
    auto made = Run({"init", "--root", vault});
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }
};

class OnAShare : public ::testing::Test {
 protected:
  void SetUp() override {
    share = std::make_unique<Share>(world.Sub("server"), world.Sub("mnt"));
    if (!share->Skip().empty()) GTEST_SKIP() << share->Skip();
    me.Init();
  }
  void TearDown() override { share.reset(); }

  TempDir world;
  std::unique_ptr<Share> share;
  Laptop me{world.Sub("laptop"), world.Sub("mnt/vault")};
};

TEST_F(OnAShare, TagsAreRecordedInSidecarsWhereTheShareKeepsNoAttributes) {
  auto [manifest, dest] = me.FileReceipt();
  ASSERT_FALSE(dest.empty());
  const json tagged = me.JSON({"tag", dest, "--add", "confidential", "--yes"});
  EXPECT_EQ(tagged["status"], "ok");
  ASSERT_EQ(tagged["warnings"].size(), 1u) << tagged.dump();
  EXPECT_NE(tagged["warnings"][0].get<std::string>().find("recorded in the documents' sidecars"), std::string::npos);

  const json found = me.JSON({"find", "--tag", "confidential"});
  ASSERT_EQ(found["results"].size(), 1u) << found.dump();
  EXPECT_EQ(found["results"][0]["path"], dest);

  // The gate reads the same record: held back while it says confidential,
  // let out once it no longer does.
  const json held = me.JSON({"resolve", dest, "--for-send"}, 3);
  EXPECT_EQ(held["status"], "confirmation_required") << held.dump();
  EXPECT_EQ(held["gated"], true);
  const json untagged = me.JSON({"tag", dest, "--remove", "confidential", "--yes"});
  EXPECT_EQ(untagged["status"], "ok") << untagged.dump();
  const json sent = me.JSON({"resolve", dest, "--for-send"});
  EXPECT_EQ(sent["status"], "ok") << sent.dump();
  EXPECT_EQ(sent["gated"], false);
  EXPECT_EQ(me.JSON({"tag", dest, "--add", "confidential", "--yes"})["status"], "ok");

  const json doctor = me.JSON({"doctor"});
  const json* xattr = Row(doctor, "xattr");
  ASSERT_TRUE(xattr);
  EXPECT_EQ((*xattr)["reason"], "sidecar_only");
  EXPECT_EQ((*xattr)["impact"].get<std::string>().find("stored nowhere else"), std::string::npos);
  const json* storage = Row(doctor, "storage");
  ASSERT_TRUE(storage);
  EXPECT_EQ((*storage)["status"], "warn");
  const std::string lacks = (*storage)["detail"];
  for (const char* what : {"extended attributes", "renaming without replacing", "a birth time",
                           "change notification"}) {
    EXPECT_NE(lacks.find(what), std::string::npos) << what << " in " << lacks;
  }
  EXPECT_EQ(lacks.find("hard links"), std::string::npos) << lacks;
}

// The records of a filing from outside the vault name the vault's folder:
// after a remount it has new inode numbers and no birth time to match.
TEST_F(OnAShare, AFilingFromOutsideRollsBackAfterTheShareIsMountedAgain) {
  auto [manifest, dest] = me.FileReceipt();
  ASSERT_FALSE(stdfs::exists(me.Downloads() + "/receipt.txt"));
  struct stat before{}, after{};
  ASSERT_EQ(::stat(me.vault.c_str(), &before), 0);
  ASSERT_TRUE(share->Remount()) << share->Skip();
  ASSERT_EQ(::stat(me.vault.c_str(), &after), 0);
  ASSERT_NE(before.st_ino, after.st_ino) << "the share numbered the vault's folder as before";

  const json back = me.JSON({"rollback", manifest, "--yes"});
  EXPECT_EQ(back["status"], "ok") << back.dump();
  EXPECT_EQ(ReadFile(me.Downloads() + "/receipt.txt"), kReceipt);
}

// Someone else's vault made where this one was does not inherit its records,
// even holding a copy of its manifest.
TEST_F(OnAShare, AVaultMadeAgainWhereOneWasDoesNotInheritItsRecords) {
  auto [manifest, dest] = me.FileReceipt();
  // What its new owner copied over: the manifest, the audit line naming it
  // and the document, but not the old vault's mark.
  std::map<std::string, std::string> copied;
  for (const std::string rel : {"manifests/" + manifest, std::string("vault.log"),
                                stdfs::relative(dest, me.vault).string()}) {
    copied[rel] = ReadFile(me.vault + "/" + rel);
  }
  share->Unmount();
  stdfs::remove_all(world.Sub("server/vault"));
  ASSERT_TRUE(share->Remount()) << share->Skip();
  me.Init();
  for (const auto& [rel, bytes] : copied) WriteFile(me.vault + "/" + rel, bytes);

  const json back = me.JSON({"rollback", manifest, "--yes"}, 1);
  ASSERT_TRUE(back.is_object());
  EXPECT_NE(back.value("message", "").find("across the edge of the vault"), std::string::npos) << back.dump();
  EXPECT_FALSE(stdfs::exists(me.Downloads() + "/receipt.txt"));
}

// A filing killed between its copy and the retirement of its source (a cut
// connection) is finished by the next command, which puts the copy aside:
// the share answers EINVAL to a rename that never replaces.
TEST_F(OnAShare, TheCopyOfAKilledFilingIsPutAsideWhenItIsFinished) {
  auto [first, kept] = me.FileReceipt("first.txt", "Receipt from Corner Shop\nDate: 2026-03-15\nTotal 3.00 EUR\n");
  auto [manifest, dest] = me.FileReceipt();
  // The state a kill leaves: the source back in Downloads, the verified
  // copy at its destination, the batch noted on the lock.
  WriteFile(me.Downloads() + "/receipt.txt", kReceipt);
  std::string lock;
  for (const auto& e : stdfs::directory_iterator(me.vault + "/_To-Delete-After-Verification")) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(".tavro.") && name.ends_with(".lock")) lock = e.path().string();
  }
  ASSERT_FALSE(lock.empty());
  WriteFile(lock, me.vault + "/manifests/" + manifest + "\n");

  auto next = me.Run({"tag", kept, "--add", "confidential", "--yes"});
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(next.err.find("left in place"), std::string::npos) << next.err;
  EXPECT_FALSE(stdfs::exists(dest)) << "the copy stays in the vault, accounted for by nothing";
  bool staged = false;
  for (const auto& f : Files(me.vault + "/_To-Delete-After-Verification")) {
    if (stdfs::path(f).filename() == stdfs::path(dest).filename()) staged = true;
  }
  EXPECT_TRUE(staged) << "the copy was not put aside in the staging folder";
  EXPECT_EQ(ReadFile(me.Downloads() + "/receipt.txt"), kReceipt);
  // Filed again, as the first filing did not happen.
  auto again = me.JSON({"ingest", me.Downloads() + "/receipt.txt", "--set-doctype", "receipt", "--yes"});
  EXPECT_EQ(again["filed"].size(), 1u) << again.dump();
}

TEST_F(OnAShare, ADroppedShareIsSaidUnreachableAndNotGone) {
  ASSERT_EQ(me.Run({"use", me.vault + "/vault.yaml"}).exitCode, 0);
  share->Cut();
  RunOptions o;
  o.root = me.root;
  auto found = RunTavro({"find", "--json"}, o);
  EXPECT_EQ(found.exitCode, 1);
  const json e = json::parse(found.err, nullptr, false);
  ASSERT_TRUE(e.is_object()) << found.out << found.err;
  EXPECT_EQ(e.value("reason", ""), "vault_unreachable") << found.out << found.err;
  const std::string message = e.value("message", "");
  EXPECT_NE(message.find("Transport endpoint is not connected"), std::string::npos) << message;
  EXPECT_EQ(message.find("tavro init"), std::string::npos) << message;
  EXPECT_EQ(message.find("no longer there"), std::string::npos) << message;

  auto doctor = RunTavro({"doctor", "--json"}, o);
  const json report = json::parse(doctor.out, nullptr, false);
  const json* vault = Row(report, "vault");
  ASSERT_TRUE(vault) << doctor.out;
  EXPECT_EQ((*vault)["reason"], "unreachable");
  EXPECT_EQ((*vault)["fix"].get<std::string>().find("tavro init"), std::string::npos);
}

// Another computer drops a paper into a folder of the share: no inotify
// event reaches this one, so the folder is looked at again on a clock.
TEST_F(OnAShare, WatchSeesAFileDroppedOnTheServer) {
  stdfs::create_directories(world.Sub("server/drop"));
  RunOptions o;
  o.root = me.root;
  auto watch = StartTavro({"--vault", me.vault, "watch", world.Sub("mnt/drop"), "--debounce", "100ms", "--once",
                           "--json"},
                          o);
  ASSERT_TRUE(watch->ReadUntil([](const std::string& out) { return out.find("\"polled\"") != std::string::npos; },
                               std::chrono::seconds(20)))
      << watch->Out() << watch->Err();
  WriteFile(world.Sub("server/drop/receipt.txt"), kReceipt);
  EXPECT_TRUE(watch->ReadUntil(
      [](const std::string& out) { return out.find("receipt.txt\"") != std::string::npos &&
                                          out.find("\"proposed\"") != std::string::npos; },
      std::chrono::seconds(20)))
      << watch->Out() << watch->Err();
  EXPECT_EQ(watch->Wait(std::chrono::seconds(10)), 0);
}

// A backup restored onto a new laptop: another folder, another home.
TEST(Restored, AMoveInsideTheVaultRollsBackWhereverTheVaultNowIs) {
  TempDir world;
  Laptop old{world.Sub("old"), world.Sub("old/home/Papers")};
  old.Init();
  auto [filed, dest] = old.FileReceipt();
  const std::string elsewhere = old.vault + "/Archive/" + stdfs::path(dest).filename().string();
  const json moved = old.JSON({"move", dest, elsewhere, "--yes"});
  const std::string manifest = stdfs::path(moved.value("manifest", "")).filename().string();
  ASSERT_FALSE(manifest.empty()) << moved.dump();

  Laptop now{world.Sub("new"), world.Sub("new/home/Restored/Papers")};
  stdfs::create_directories(stdfs::path(now.vault).parent_path());
  ASSERT_EQ(CopyAll(old.vault, now.vault), 0);
  const json back = now.JSON({"rollback", manifest, "--yes"});
  EXPECT_EQ(back["status"], "ok") << back.dump();
  const std::string rel = stdfs::relative(dest, old.vault).string();
  EXPECT_TRUE(stdfs::exists(now.vault + "/" + rel));
  EXPECT_FALSE(stdfs::exists(now.vault + "/Archive/" + stdfs::path(dest).filename().string()));
  // The vault it was copied from is left as it is.
  EXPECT_TRUE(stdfs::exists(elsewhere));
}

// The owner's restore at the same place, on a local disk: a new folder (new
// inode, new birth time) holding the vault's own files.
TEST(Restored, AFilingFromOutsideRollsBackAfterARestoreInPlace) {
  TempDir world;
  Laptop me{world.Sub("laptop"), world.Sub("laptop/home/Papers")};
  me.Init();
  auto [manifest, dest] = me.FileReceipt();
  ASSERT_EQ(CopyAll(me.vault, world.Sub("backup")), 0);
  stdfs::remove_all(me.vault);
  ASSERT_EQ(CopyAll(world.Sub("backup"), me.vault), 0);

  const json back = me.JSON({"rollback", manifest, "--yes"});
  EXPECT_EQ(back["status"], "ok") << back.dump();
  EXPECT_EQ(ReadFile(me.Downloads() + "/receipt.txt"), kReceipt);
}

class OnExfat : public ::testing::Test {
 protected:
  void SetUp() override {
    disk = std::make_unique<ExfatDisk>(world.Sub("stick.img"), world.Sub("stick"));
    if (!disk->Skip().empty()) GTEST_SKIP() << disk->Skip();
    me.Init();
  }
  void TearDown() override { disk.reset(); }

  TempDir world;
  std::unique_ptr<ExfatDisk> disk;
  Laptop me{world.Sub("laptop"), world.Sub("stick/vault")};
};

// exFAT has neither hard links nor a rename that never replaces.
TEST_F(OnExfat, FilingWorksAndDoctorSaysWhatTheDiskLacks) {
  auto [manifest, dest] = me.FileReceipt();
  EXPECT_EQ(ReadFile(dest), kReceipt);
  EXPECT_FALSE(stdfs::exists(me.Downloads() + "/receipt.txt"));

  const json doctor = me.JSON({"doctor"});
  const json* storage = Row(doctor, "storage");
  ASSERT_TRUE(storage);
  EXPECT_NE((*storage)["detail"].get<std::string>().find("renaming without replacing, and hard links"),
            std::string::npos)
      << (*storage)["detail"];

  const json back = me.JSON({"rollback", manifest, "--yes"});
  EXPECT_EQ(back["status"], "ok") << back.dump();
  EXPECT_EQ(ReadFile(me.Downloads() + "/receipt.txt"), kReceipt);
}

}  // namespace
}  // namespace tavro::test
