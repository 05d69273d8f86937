// One vault on two laptops kept in step by a sync tool. Each laptop is a
// home of its own (its state folder, its machine identity) over the one
// vault folder; the sync is played by copying files as the tools do: what
// one side has arrives on the other, and a file both changed keeps one
// side's bytes under its name and the other's under the tool's conflict name.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/support.hpp"
#include "vaultkit/audit/audit.hpp"
#include "vaultkit/sidecar/sidecar.hpp"

namespace tavro {
namespace two_computers {
namespace {

using nlohmann::json;
using test::ReadFile;
using test::RunResult;
using test::WriteFile;
namespace stdfs = std::filesystem;

std::string InvoiceText(int n) {
  const std::string id = "INV-" + std::to_string(n);
  return "TAX INVOICE\nInvoice No: " + id + "\nInvoice Number: " + id + "\nDate: 2024-03-15\nBill to: Jonah Vesk\n";
}

// The name Syncthing gives the losing side's copy of `file`.
std::string SyncthingCopy(const std::string& file, const std::string& device) {
  const std::string dir = stdfs::path(file).parent_path();
  const std::string stem = stdfs::path(file).stem();
  const std::string ext = stdfs::path(file).extension();
  return dir + "/" + stem + ".sync-conflict-20261217-093822-" + device + ext;
}

class TwoComputers : public ::testing::Test {
 protected:
  struct Laptop {
    std::string Name;  // "a" or "b"
    std::string Device;  // its Syncthing device id, as conflict names carry it
  };
  const Laptop A{"a", "AAAAAAA"};
  const Laptop B{"b", "BBBBBBB"};

  void SetUp() override {
    WriteFile(V("vault.yaml"), VaultYaml());
    WriteFile(dir_.Sub("a/machine-id"), "0123456789abcdef0123456789abcdef\n");
    WriteFile(dir_.Sub("b/machine-id"), "fedcba9876543210fedcba9876543210\n");
  }
  static std::string VaultYaml() {
    return "version: 1\nvault_root: .\npeople:\n  - name: Jonah Vesk\n    tag: jonah-vesk\n"
           "classify:\n  engine: rules\n";
  }

  std::string Vault() const { return dir_.Sub("vault"); }
  std::string V(const std::string& rel) const { return Vault() + "/" + rel; }
  std::string Inbox(const Laptop& l, int n) const {
    return dir_.Sub(l.Name + "/inbox/acme-" + std::to_string(n) + ".txt");
  }
  std::string Filed(int n) const {
    return V("Financial/Jonah-Vesk/FY 2024/Invoice_Jonah-Vesk_INV-" + std::to_string(n) + "_2024.txt");
  }

  test::RunOptions On(const Laptop& l) const {
    test::RunOptions o;
    o.root = dir_.Sub(l.Name + "/world");
    o.env = {{"TAVRO_MACHINE_ID_FILE", dir_.Sub(l.Name + "/machine-id")}};
    return o;
  }
  RunResult Tavro(const Laptop& l, std::vector<std::string> args) const {
    args.insert(args.begin(), {"--vault", Vault()});
    return test::RunTavro(args, On(l));
  }
  static json Parse(const RunResult& r) {
    json j = json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.out << r.err;
    return j;
  }
  // Files invoice `n` from the laptop's own inbox; the manifest it wrote.
  std::string Ingest(const Laptop& l, int n) const {
    WriteFile(Inbox(l, n), InvoiceText(n));
    RunResult r = Tavro(l, {"ingest", Inbox(l, n), "--yes", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
    return Parse(r)["manifest"];
  }

  // Every file under `root`, relative to it.
  static std::vector<std::string> Files(const std::string& root) {
    std::vector<std::string> out;
    for (const auto& e : stdfs::recursive_directory_iterator(root)) {
      if (e.is_regular_file()) out.push_back(stdfs::relative(e.path(), root));
    }
    return out;
  }
  // Brings the copy `theirs` of laptop `from` into the vault folder, the
  // copy of laptop `to`, as Syncthing does: a file only they have arrives; a
  // file both sides changed keeps one side's bytes under its name (theirs
  // for the paths in `theirsWin`, the newer) and the other's under the
  // conflict name of the device that wrote them.
  void Sync(const std::string& theirs, const Laptop& from, const Laptop& to,
            const std::set<std::string>& theirsWin = {}) const {
    for (const auto& rel : Files(theirs)) {
      const std::string here = V(rel);
      const std::string there = theirs + "/" + rel;
      if (!stdfs::exists(here)) {
        stdfs::create_directories(stdfs::path(here).parent_path());
        stdfs::copy_file(there, here);
      } else if (ReadFile(here) != ReadFile(there) && theirsWin.count(rel)) {
        stdfs::rename(here, SyncthingCopy(here, to.Device));
        stdfs::copy_file(there, here);
      } else if (ReadFile(here) != ReadFile(there)) {
        stdfs::copy_file(there, SyncthingCopy(here, from.Device));
      }
    }
  }
  // The vault as laptop `l` changes it alone, while the other laptop's
  // changes stay on the other side: `change` runs on a copy that has only
  // vault.yaml, which then stands aside at the path returned. The copy is
  // made in the vault's own folder, as each laptop's records of changes
  // across the vault's edge name the folder it keeps its vault in.
  std::string Apart(const Laptop& l, const std::function<void()>& change) const {
    const std::string mine = dir_.Sub("vault-of-" + l.Name);
    const std::string aside = dir_.Sub("vault-aside");
    MoveEntries(Vault(), aside);
    WriteFile(V("vault.yaml"), VaultYaml());
    change();
    MoveEntries(Vault(), mine);
    MoveEntries(aside, Vault());
    return mine;
  }
  static void MoveEntries(const std::string& from, const std::string& to) {
    stdfs::create_directories(to);
    for (const auto& e : stdfs::directory_iterator(from)) stdfs::rename(e.path(), to / e.path().filename());
  }

  test::TempDir dir_;
};

// Laptop A's filing dies part-way; its lock note, its filing record and its
// manifest reach laptop B. B's next change (a plain `tavro index`) leaves
// the batch as A left it, lint and doctor on B name it as A's, and B's
// rollback of it is refused; A then finishes it itself.
TEST_F(TwoComputers, AFilingInterruptedOnOneLaptopIsFinishedThereOnly) {
  for (int n = 1; n <= 3; ++n) {
    std::string text = InvoiceText(n);
    // The second is larger than the process may write, so the filing dies
    // copying it, after the first is filed.
    for (int line = 0; n == 2 && line < 200000; ++line) text += "Item line " + std::to_string(line) + "\n";
    WriteFile(Inbox(A, n), text);
  }
  test::RunOptions o = On(A);
  const RunResult killed =
      test::RunProgram({"/bin/sh", "-c", "ulimit -f 1024; exec \"$0\" \"$@\"", test::TavroBinary(), "--vault",
                        Vault(), "ingest", dir_.Sub("a/inbox"), "--yes", "--json"},
                       o);
  ASSERT_EQ(killed.exitCode, -1) << killed.out << killed.err;
  std::string manifest;
  for (const auto& e : stdfs::directory_iterator(V("manifests")))
    if (!e.path().filename().string().starts_with(".")) manifest = e.path();
  ASSERT_FALSE(manifest.empty());
  const std::string written = ReadFile(manifest);
  ASSERT_TRUE(stdfs::exists(Filed(1)));

  RunResult index = Tavro(B, {"index", "--json"});
  EXPECT_EQ(index.exitCode, 0) << index.err;
  EXPECT_EQ(ReadFile(manifest), written) << "B rewrote A's manifest";
  EXPECT_FALSE(sidecar::Read(Filed(1))->has_value()) << "B finished A's filing";
  EXPECT_TRUE(audit::Log(V("vault.log")).Tail(0)->empty());

  const json lint = Parse(Tavro(B, {"lint", "--json"}));
  ASSERT_TRUE(lint.contains("interrupted")) << lint;
  ASSERT_EQ(lint["interrupted"].size(), 1u) << lint;
  EXPECT_EQ(lint["interrupted"][0]["code"], "elsewhere");
  EXPECT_EQ(lint["interrupted"][0]["manifest"], manifest);
  // Whose it is, as fields: A's tag, as A's manifest names carry it, and A's
  // host name.
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof(host) - 1), 0);
  const std::string tagOfA = stdfs::path(manifest).filename().string().substr(16, 8);
  EXPECT_EQ(lint["interrupted"][0]["computer"], tagOfA);
  EXPECT_EQ(lint["interrupted"][0]["host"], host);
  const std::string what = lint["pending"][0];
  EXPECT_TRUE(what.starts_with("a filing running or interrupted on ")) << what;
  EXPECT_TRUE(what.ends_with(": finish it there")) << what;
  std::string doctorRow;
  const json doctor = Parse(Tavro(B, {"doctor", "--json"}));
  for (const auto& check : doctor["checks"]) {
    if (check["name"] != "pending-batch") continue;
    doctorRow = check["detail"];
    EXPECT_EQ(check["computer"], tagOfA);
    EXPECT_EQ(check["host"], host);
  }
  EXPECT_EQ(doctorRow, what);
  RunResult rollback = Tavro(B, {"rollback", stdfs::path(manifest).filename(), "--yes"});
  EXPECT_EQ(rollback.exitCode, 1) << rollback.out;
  EXPECT_NE(rollback.err.find(what), std::string::npos) << rollback.err;
  EXPECT_TRUE(stdfs::exists(Filed(1)));

  // A finishes its own batch, and B has nothing left to say of it.
  ASSERT_EQ(Tavro(A, {"lint", "--fix", "--yes", "--json"}).exitCode, 0);
  EXPECT_TRUE(sidecar::Read(Filed(1))->has_value());
  EXPECT_FALSE(Parse(Tavro(B, {"lint", "--json"})).contains("interrupted"));
}

// Both laptops file while apart; the sync keeps A's audit log under its name
// and B's as a conflict copy. Each laptop lists and rolls back its own
// filing, `tavro log` shows B's line and where it lives, and neither laptop
// takes the other's filing back across the vault's edge.
TEST_F(TwoComputers, EachLaptopRollsBackItsOwnFilingAfterTheLogConflicted) {
  std::string ofA, ofB;
  const std::string copyA = Apart(A, [&] { ofA = Ingest(A, 1); });
  ofB = Ingest(B, 2);
  // Syncthing kept A's log (the newer), and B's as a conflict copy.
  Sync(copyA, A, B, {"vault.log"});
  const std::string logOfB = SyncthingCopy(V("vault.log"), B.Device);
  ASSERT_NE(stdfs::path(ofA).filename(), stdfs::path(ofB).filename());

  std::vector<std::string> both{ofA, ofB};
  std::sort(both.begin(), both.end());
  const json list = Parse(Tavro(B, {"rollback", "--json"}));
  EXPECT_EQ(list["manifests"], json(both)) << list;
  EXPECT_FALSE(list.contains("unrecorded")) << list;

  const json log = Parse(Tavro(B, {"log", "--json"}));
  ASSERT_EQ(log["entries"].size(), 1u) << log;
  EXPECT_EQ(log["entries"][0]["manifest"], ofA);
  ASSERT_TRUE(log.contains("conflict_copies")) << log;
  ASSERT_EQ(log["conflict_copies"].size(), 1u) << log;
  EXPECT_EQ(log["conflict_copies"][0]["path"], logOfB);
  ASSERT_EQ(log["conflict_copies"][0]["entries"].size(), 1u) << log;
  EXPECT_EQ(log["conflict_copies"][0]["entries"][0]["manifest"], ofB);
  const RunResult human = Tavro(B, {"log"});
  EXPECT_NE(human.out.find("only in " + logOfB + ", a conflict copy of the log made by a sync tool:\n"),
            std::string::npos)
      << human.out;

  // The other laptop's filing came in from its own inbox: not this one's to take back.
  RunResult refused = Tavro(A, {"rollback", stdfs::path(ofB).filename(), "--yes"});
  EXPECT_EQ(refused.exitCode, 1) << refused.out;
  EXPECT_NE(refused.err.find("written on another computer"), std::string::npos) << refused.err;
  for (const auto& [laptop, manifest, n] : {std::tuple{B, ofB, 2}, std::tuple{A, ofA, 1}}) {
    SCOPED_TRACE(laptop.Name);
    RunResult r = Tavro(laptop, {"rollback", stdfs::path(manifest).filename(), "--yes", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(Parse(r)["restored"].size(), 1u) << r.out;
    EXPECT_EQ(ReadFile(Inbox(laptop, n)), InvoiceText(n));
  }
}

// What a sync tool's conflict copies are is said, and nothing is repaired
// by their names: a document's copy beside it in its year folder, a copy
// of vault.yaml holding the other laptop's new doctype, the log's copy, and
// a document left with the sidecar of the other laptop's version (whose
// bytes are in the copy).
TEST_F(TwoComputers, ConflictCopiesAreNamedForWhatTheyAre) {
  Ingest(A, 1);
  Ingest(A, 3);
  // Laptop B's version of invoice 1 lost to A's: B's bytes in the copy, and
  // the sidecar B extracted from them kept beside A's bytes.
  const std::string copy = SyncthingCopy(Filed(1), B.Device);
  stdfs::copy_file(Filed(1), copy);
  WriteFile(Filed(1), InvoiceText(1) + "Paid in full\n");
  // Invoice 3's sidecar came from another document altogether.
  auto meta = sidecar::Read(Filed(3));
  ASSERT_TRUE(meta && *meta);
  (*meta)->Identifier = "INV-7";
  (*meta)->SourceSHA = std::string(64, 'e');
  ASSERT_TRUE(sidecar::Write(Filed(3), **meta));
  const std::string yamlCopy = SyncthingCopy(V("vault.yaml"), B.Device);
  WriteFile(yamlCopy, VaultYaml() + "doctypes:\n  - name: gas-bill\n    category: financial\n");
  WriteFile(SyncthingCopy(V("vault.log"), B.Device), ReadFile(V("vault.log")));

  const json lint = Parse(Tavro(A, {"lint", "--json"}));
  std::map<std::string, std::vector<std::string>> rules;
  std::map<std::string, std::string> messages;
  for (const auto& f : lint["findings"]) {
    rules[f["path"]].push_back(f["rule"]);
    messages[std::string(f["path"]) + " " + std::string(f["rule"])] = f["message"];
    EXPECT_FALSE(f["fixable"].get<bool>()) << f;
  }
  const std::string rel = stdfs::relative(copy, Vault());
  const std::string relFiled = stdfs::relative(Filed(1), Vault());
  const std::string relYaml = stdfs::path(yamlCopy).filename();
  const std::map<std::string, std::vector<std::string>> want = {
      {rel, {"conflict-copy"}},
      {relFiled, {"foreign-sidecar"}},
      {std::string(stdfs::relative(Filed(3), Vault())), {"foreign-sidecar"}},
      {relYaml, {"conflict-copy"}},
  };
  EXPECT_EQ(rules, want) << lint;
  EXPECT_TRUE(messages[rel + " conflict-copy"].starts_with("a conflict copy of \"" + relFiled +
                                                            "\" made by a sync tool (Syncthing)"))
      << messages[rel + " conflict-copy"];
  EXPECT_NE(messages[relYaml + " conflict-copy"].find("merge what it adds into vault.yaml"), std::string::npos);
  EXPECT_NE(messages[relFiled + " foreign-sidecar"].find("extracted from the bytes of \"" + rel + "\""),
            std::string::npos)
      << messages[relFiled + " foreign-sidecar"];
  EXPECT_NE(messages[std::string(stdfs::relative(Filed(3), Vault())) + " foreign-sidecar"].find("\"INV-7\""),
            std::string::npos);

  // Nothing to repair: the copy stays where the sync tool put it.
  RunResult fix = Tavro(A, {"lint", "--fix", "--yes", "--json"});
  EXPECT_EQ(Parse(fix)["fixable"], 0) << fix.out;
  EXPECT_TRUE(stdfs::exists(copy));

  const json found = Parse(Tavro(A, {"find", "--doctype", "invoice", "--json"}));
  bool sawCopy = false;
  for (const auto& r : found["results"]) {
    EXPECT_FALSE(r.contains("modifier")) << r;
    if (r["path"] == copy) {
      sawCopy = true;
      EXPECT_EQ(r["conflict_copy_of"], relFiled);
      EXPECT_EQ(r["identifier"], "INV 1");
    }
  }
  EXPECT_TRUE(sawCopy) << found;

  std::string reason;
  const json doctor = Parse(Tavro(A, {"doctor", "--json"}));
  for (const auto& check : doctor["checks"]) {
    if (check["name"] == "vault-copy") reason = check["reason"];
  }
  EXPECT_EQ(reason, "conflict_copy");
}

}  // namespace
}  // namespace two_computers
}  // namespace tavro
