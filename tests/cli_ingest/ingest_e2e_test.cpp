// `tavro ingest` as a new user meets it: a fresh vault, a folder of loose
// files, proposals first, then filing by number, then a rollback.

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/sha256.hpp"
#include "support/support.hpp"
#include "vaultkit/audit/audit.hpp"
#include "vaultkit/config/config.hpp"
#include "vaultkit/ingest/ingest.hpp"
#include "vaultkit/move/move.hpp"
#include "vaultkit/ocr/fixture.hpp"
#include "vaultkit/sidecar/sidecar.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro {
namespace {

using nlohmann::json;
using test::RunResult;
using test::Snapshot;

std::string Invoice(const std::string& number) {
  return "TAX INVOICE\nInvoice No: " + number + "\nInvoice Number: " + number +
         "\nDate: 2024-03-15\nBill to: Jonah Vesk\n";
}

// A vault with one person and rules-only classification, and an inbox of
// six loose files; in byte order of their paths:
//   1 "a b.txt" (text nobody recognises), 2-4 three text invoices,
//   5 a one-page PDF invoice with a text layer, 6 "notes" (no extension).
class IngestE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(Vault() + "/vault.yaml", "version: 1\nvault_root: " + Vault() +
                                                 "\npeople:\n  - name: Jonah Vesk\n    tag: jonah-vesk\n"
                                                 "classify:\n  engine: rules\n");
    test::WriteFile(In("a b.txt"), "a shopping list: eggs, milk\n");
    for (int i = 1; i <= 3; ++i) test::WriteFile(In("acme-" + std::to_string(i) + ".txt"), Invoice("INV-" + std::to_string(i)));
    test::WriteFile(In("invoice.pdf"),
                    ocr::testing::MakePDF({{"TAX INVOICE", "Invoice No: INV-500", "Invoice Number: INV-500",
                                            "Date: 2024-03-15", "Bill to: Jonah Vesk",
                                            "Thank you for your business with Acme Office Supplies Limited",
                                            "Payment is due within thirty days of the invoice date"}}));
    test::WriteFile(In("notes"), "remember the milk\n");
  }

  std::string Vault() const { return dir_.Sub("vault"); }
  // The batches' manifests, without the vault's mark kept among them.
  std::map<std::string, std::string> Manifests() const {
    auto all = Snapshot(Vault() + "/manifests");
    std::erase_if(all, [](const auto& e) { return e.first.starts_with("/."); });
    return all;
  }
  std::string In(const std::string& name = "") const { return name.empty() ? dir_.Sub("in") : dir_.Sub("in/" + name); }
  std::string Filed(int n) const {
    return Vault() + "/Financial/Jonah-Vesk/FY 2024/Invoice_Jonah-Vesk_INV-" + std::to_string(n) + "_2024." +
           (n == 500 ? "pdf" : "txt");
  }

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

  test::TempDir dir_;
};

TEST_F(IngestE2E, ProposeOnlyChangesNothing) {
  const auto before = Snapshot(In());
  RunResult r = Tavro({"ingest", In(), "--propose-only", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  json j = Parse(r);
  EXPECT_EQ(j["status"], "proposed");
  ASSERT_EQ(j["proposals"].size(), 6u);
  const std::vector<std::string> names = {"a b.txt", "acme-1.txt", "acme-2.txt", "acme-3.txt", "invoice.pdf", "notes"};
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(j["proposals"][i]["index"], i + 1);
    EXPECT_EQ(j["proposals"][i]["source"], In(names[i]));
  }
  const json& pdf = j["proposals"][4];
  EXPECT_EQ(pdf["ocr_engine"], "pdftotext");
  EXPECT_EQ(pdf["doctype"], "invoice");
  EXPECT_EQ(pdf["dest"], Filed(500));
  EXPECT_EQ(j["proposals"][1]["dest"], Filed(1));
  EXPECT_FALSE(j["proposals"][1].contains("warnings"));

  // Guidance for the two skipped files, with quoted paths in the next steps.
  ASSERT_EQ(j["guidance"].size(), 2u);
  EXPECT_EQ(j["guidance"][0]["source"], In("a b.txt"));
  EXPECT_EQ(j["guidance"][0]["next_step"].get<std::string>().rfind("tavro ingest '" + In("a b.txt") +
                                                                    "' --set-doctype <name> --yes   (",
                                                                    0),
            0u);
  EXPECT_EQ(j["guidance"][1]["source"], In("notes"));
  EXPECT_EQ(j["guidance"][1]["next_step"].get<std::string>().rfind("tavro move " + In("notes") + " <destination>", 0),
            0u);
  EXPECT_EQ(j["executed"], false);
  EXPECT_FALSE(j.contains("selected"));

  EXPECT_EQ(Snapshot(In()), before);
  EXPECT_EQ(::access((Vault() + "/manifests").c_str(), F_OK), -1);
}

// A declined document's copy is named as its copy, and only the original
// is given a command that says what it is.
TEST_F(IngestE2E, ADeclinedDocumentsCopyIsNamedAsItsCopy) {
  test::WriteFile(In("a b copy.txt"), test::ReadFile(In("a b.txt")));
  RunResult r = Tavro({"ingest", In(), "--propose-only", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  json j = Parse(r);
  ASSERT_EQ(j["proposals"].size(), 7u);
  ASSERT_EQ(j["proposals"][0]["source"], In("a b copy.txt"));
  EXPECT_EQ(j["proposals"][0]["skip_reason"], "the same content as a b.txt, which is left out too, for the reason it gives");
  EXPECT_EQ(j["proposals"][1]["doctype"], "unclassified");
  std::vector<std::string> guided;
  for (const auto& g : j["guidance"]) guided.push_back(g["source"]);
  EXPECT_EQ(guided, (std::vector<std::string>{In("a b.txt"), In("notes")}));
}

TEST_F(IngestE2E, NoApprovalWithoutATerminal) {
  const auto before = Snapshot(In());
  RunResult r = Tavro({"ingest", In(), "--json"});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  json j = Parse(r);
  EXPECT_EQ(j["status"], "confirmation_required");
  EXPECT_EQ(j["warnings"][0], "nothing was changed: re-run with --select all (or a subset like 1,3-5), or --yes");
  EXPECT_EQ(Snapshot(In()), before);

  RunResult human = Tavro({"ingest", In()});
  EXPECT_EQ(human.exitCode, 3);
  EXPECT_NE(human.out.find("1. " + In("a b.txt") + "\n   SKIP  "), std::string::npos) << human.out;
  EXPECT_EQ(Snapshot(In()), before);
}

TEST_F(IngestE2E, SelectFilesOneBatchAndRollbackRestoresIt) {
  const auto before = Snapshot(In());
  RunResult r = Tavro({"ingest", In(), "--select", "1,3-5", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  json j = Parse(r);
  EXPECT_EQ(j["status"], "ok");
  EXPECT_EQ(j["selected"], json({1, 3, 4, 5}));
  EXPECT_EQ(j["executed"], true);
  ASSERT_EQ(j["filed"].size(), 3u);
  const std::vector<std::pair<std::string, std::string>> moved = {
      {In("acme-2.txt"), Filed(2)}, {In("acme-3.txt"), Filed(3)}, {In("invoice.pdf"), Filed(500)}};
  for (size_t i = 0; i < moved.size(); ++i) {
    EXPECT_EQ(j["filed"][i]["from"], moved[i].first);
    EXPECT_EQ(j["filed"][i]["to"], moved[i].second);
    EXPECT_EQ(::access(moved[i].first.c_str(), F_OK), -1) << moved[i].first;
    auto meta = sidecar::Read(moved[i].second);
    ASSERT_TRUE(meta.has_value() && meta->has_value()) << moved[i].second;
    EXPECT_EQ((*meta)->DocType, "invoice");
    EXPECT_EQ(*tags::Read(moved[i].second), (std::vector<std::string>{"active", "fy2024", "jonah-vesk"}));
    EXPECT_EQ(j["sidecars"][i], sidecar::Path(moved[i].second));
  }
  // Unselected and skipped files stay where they were.
  for (const char* name : {"a b.txt", "acme-1.txt", "notes"}) EXPECT_EQ(::access(In(name).c_str(), F_OK), 0) << name;

  // Sources retired into the staging folder, one manifest, one audit line.
  std::map<std::string, std::string> staged = Snapshot(Vault() + "/_To-Delete-After-Verification");
  // The vault's lock, taken for the filing.
  EXPECT_EQ(staged.erase("/" + move::LockName(move::ThisComputer().Tag)), 1u);
  ASSERT_EQ(staged.size(), 3u);
  const std::string manifest = j["manifest"];
  auto m = move::ReadManifest(manifest);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->Rows.size(), 3u);
  EXPECT_EQ(Manifests().size(), 1u);
  auto lines = audit::Log(Vault() + "/vault.log").Tail(0);
  ASSERT_TRUE(lines.has_value());
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_EQ((*lines)[0].Op, "ingest");
  EXPECT_EQ((*lines)[0].Manifest, manifest);
  EXPECT_EQ((*lines)[0].Detail.at("documents"), "3");
  EXPECT_EQ((*lines)[0].Detail.at("skipped"), "1");

  // Every document comes back with its bytes (its sidecar travels with it).
  RunResult back = Tavro({"rollback", manifest.substr(manifest.rfind('/') + 1), "--yes"});
  ASSERT_EQ(back.exitCode, 0) << back.err << back.out;
  auto restored = Snapshot(In());
  std::erase_if(restored, [](const auto& kv) { return sidecar::IsSidecar(kv.first); });
  EXPECT_EQ(restored, before);
  for (const auto& [src, dest] : moved) EXPECT_EQ(::access(dest.c_str(), F_OK), -1) << dest;
}

// A file rewritten between review and approval is not filed under the
// proposal made from its old bytes, and the filing fails saying so; an
// unchanged one is filed.
TEST_F(IngestE2E, ExpectedDigestsFileOnlyTheReviewedBytes) {
  RunResult review = Tavro({"ingest", In("acme-1.txt"), In("acme-2.txt"), "--propose-only", "--json"});
  ASSERT_EQ(review.exitCode, 0) << review.err;
  json proposed = Parse(review);
  ASSERT_EQ(proposed["proposals"].size(), 2u);
  std::vector<std::string> expect;
  for (const json& p : proposed["proposals"]) {
    expect.push_back("--expect-sha256");
    expect.push_back(p["source_sha256"].get<std::string>() + "=" + p["source"].get<std::string>());
  }
  test::WriteFile(In("acme-2.txt"), Invoice("INV-9"));

  std::vector<std::string> args = {"ingest", "--select", "all", "--json"};
  args.insert(args.end(), expect.begin(), expect.end());
  args.insert(args.end(), {In("acme-1.txt"), In("acme-2.txt")});
  RunResult r = Tavro(args);
  ASSERT_EQ(r.exitCode, 1) << r.err << r.out;
  json j = Parse(r);
  EXPECT_EQ(j["status"], "error");
  ASSERT_EQ(j["filed"].size(), 1u);
  EXPECT_EQ(j["filed"][0]["from"], In("acme-1.txt"));
  EXPECT_EQ(j["proposals"][1]["skip"], true);
  EXPECT_EQ(j["proposals"][1]["skip_reason"], "changed since it was analysed; run ingest again");
  EXPECT_EQ(j["warnings"][0], "acme-2.txt: not filed: changed since it was analysed; run ingest again");
  ASSERT_EQ(j["guidance"].size(), 1u);
  EXPECT_EQ(j["guidance"][0]["next_step"],
            "tavro ingest " + In("acme-2.txt") +
                " --propose-only   (the file changed after it was analysed; review what it is now before filing it)");
  EXPECT_EQ(::access(In("acme-2.txt").c_str(), F_OK), 0);
  EXPECT_EQ(::access(Filed(9).c_str(), F_OK), -1);

  const std::string digest(64, 'a');
  const std::string reviewed = *hash::SHA256File(In("acme-3.txt"));
  const struct {
    std::vector<std::string> args;
    std::string err;
    std::string out = "";  // what ran before the refusal
  } refused[] = {
      // A wrong digest and then the right one for the same file: neither wins.
      {{"ingest", "--select", "all", "--expect-sha256", digest + "=" + In("acme-3.txt"), "--expect-sha256",
        reviewed + "=" + In("acme-3.txt"), In("acme-3.txt")},
       "tavro: --expect-sha256 is given twice for \"" + In("acme-3.txt") + "\" with different digests (" + digest +
           " and " + reviewed + "); give the one you reviewed\n"},
      {{"ingest", "--select", "all", "--expect-sha256", "abc=" + In("notes"), In("notes")},
       "tavro: --expect-sha256 \"abc=" + In("notes") +
           "\": write the file's SHA-256 (64 hex digits), \"=\" and its path\n"},
      {{"ingest", "--select", "all", "--expect-sha256", digest + "=" + In("acme-3.txt"), In("notes")},
       "tavro: --expect-sha256 names \"" + In("acme-3.txt") + "\", which is not among the files to ingest\n",
       "analysing 1 path(s)…\n"},
  };
  for (const auto& c : refused) {
    RunResult bad = Tavro(c.args);
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, c.err);
    EXPECT_EQ(bad.out, c.out);
  }
  EXPECT_EQ(::access(In("notes").c_str(), F_OK), 0);
  EXPECT_EQ(::access(In("acme-3.txt").c_str(), F_OK), 0);

  // The same digest twice, by two spellings of the path, is one review.
  RunResult twice = Tavro({"ingest", "--select", "all", "--json", "--expect-sha256", reviewed + "=" + In("acme-3.txt"),
                           "--expect-sha256", reviewed + "=" + In("./acme-3.txt"), In("acme-3.txt")});
  ASSERT_EQ(twice.exitCode, 0) << twice.err;
  EXPECT_EQ(Parse(twice)["filed"].size(), 1u) << twice.out;
}

// A batch too long for a command line comes in lists, each entry ended by a
// NUL byte: the paths on the standard input or in a file, the reviewed
// digests likewise, and they act as the same flags would.
TEST_F(IngestE2E, ListsGiveTheFilesAndTheirReviewedBytes) {
  const std::string odd = In("-acme, 7.txt");
  test::WriteFile(odd, Invoice("INV-7"));
  RunResult review = Tavro({"ingest", In("acme-1.txt"), In("acme-2.txt"), odd, "--propose-only", "--json"});
  ASSERT_EQ(review.exitCode, 0) << review.err;
  std::string paths, digests;
  const json proposed = Parse(review);
  for (const json& p : proposed["proposals"]) {
    paths += p["source"].get<std::string>() + '\0';
    digests += p["source_sha256"].get<std::string>() + "=" + p["source"].get<std::string>() + '\0';
  }
  ASSERT_EQ(std::count(paths.begin(), paths.end(), '\0'), 3);
  test::WriteFile(In("acme-2.txt"), Invoice("INV-9"));
  const std::string digestList = dir_.Sub("digests");
  test::WriteFile(digestList, digests);

  test::RunOptions o;
  o.root = dir_.Sub("world");
  o.stdinText = paths;
  RunResult r = test::RunTavro({"--vault", Vault(), "ingest", "--select", "1-3", "--json", "--files-from", "-",
                                "--expect-sha256-from", digestList},
                               o);
  ASSERT_EQ(r.exitCode, 1) << r.err << r.out;
  json j = Parse(r);
  std::set<std::string> filed;
  for (const json& f : j["filed"]) filed.insert(f["from"].get<std::string>());
  EXPECT_EQ(filed, (std::set<std::string>{In("acme-1.txt"), odd})) << r.out;
  ASSERT_EQ(j["warnings"].size(), 1u) << r.out;
  EXPECT_EQ(j["warnings"][0], "acme-2.txt: not filed: changed since it was analysed; run ingest again");
  EXPECT_EQ(::access(In("acme-2.txt").c_str(), F_OK), 0);

  const std::string folder = In();
  const std::string missing = dir_.Sub("no-such-list");
  test::WriteFile(dir_.Sub("empty-entry"), In("acme-3.txt") + '\0' + '\0');
  const struct {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"--files-from", "-", "--expect-sha256-from", "-"},
       "tavro: --files-from and --expect-sha256-from cannot both read the standard input\n"},
      {{"--files-from", dir_.Sub("empty-entry")},
       "tavro: --files-from \"" + dir_.Sub("empty-entry") +
           "\": entry 2 is empty; end each entry with one NUL byte (find -print0 writes them so)\n"},
      {{"--files-from", folder},
       "tavro: --files-from \"" + folder + "\": a folder, not a list of entries each ended by a NUL byte\n"},
      {{"--expect-sha256-from", missing, In("acme-3.txt")},
       "tavro: --expect-sha256-from: open " + missing + ": no such file or directory\n"},
  };
  for (const auto& c : refused) {
    std::vector<std::string> args = {"ingest", "--select", "all"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult bad = Tavro(args);
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, c.err);
    EXPECT_EQ(bad.out, "");
  }
  EXPECT_EQ(::access(In("acme-3.txt").c_str(), F_OK), 0);
}

TEST_F(IngestE2E, HumanReportEndsWithTheManifestAndItsRollback) {
  RunResult r = Tavro({"ingest", In("acme-1.txt"), "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto manifests = Manifests();
  ASSERT_EQ(manifests.size(), 1u);
  const std::string name = manifests.begin()->first.substr(1);
  EXPECT_EQ(r.out, "analysing 1 path(s)…\nfiled " + In("acme-1.txt") + "\n   -> " + Filed(1) +
                       "\n\n1 document(s) filed, 1 sidecar(s) written\nmanifest: " + Vault() + "/manifests/" +
                       name + " (reverse with `tavro rollback " + name + "`)\n");
}

// The vault's own files are never documents to file, whichever path names
// them: a whole vault ingested with every proposal approved stays as it was.
TEST_F(IngestE2E, TheVaultsOwnFilesAreNeverFiled) {
  test::WriteFile(Vault() + "/vault.yaml", test::ReadFile(Vault() + "/vault.yaml") +
                                                "confidential:\n  audit_log: logs/audit.jsonl\n");
  ASSERT_EQ(Tavro({"index"}).exitCode, 0);
  test::WriteFile(Vault() + "/README.md", "my vault\n");
  test::WriteFile(Vault() + "/logs/audit.jsonl", "{\"op\":\"ingest\"}\n");
  test::WriteFile(Vault() + "/manifests/20260101-000000_ingest.csv", "current_path,original_path,sha256\n");
  test::WriteFile(Vault() + "/_To-Delete-After-Verification/20260101-000000/old.txt", "old\n");
  const auto before = Snapshot(Vault());

  test::RunOptions o;
  o.root = dir_.Sub("world");
  o.workDir = Vault();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"ingest", ".", "--set-doctype", "invoice", "--select", "all", "--json"},
        {"ingest", "vault.yaml", "INDEX.md", "AGENTS.md", "README.md", "logs/audit.jsonl", "manifests",
         "_To-Delete-After-Verification/20260101-000000/old.txt", "--set-doctype", "invoice", "--yes", "--json"}}) {
    RunResult r = test::RunTavro(args, o);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(Parse(r)["proposals"], json::array()) << r.out;
    EXPECT_EQ(Snapshot(Vault()), before);
  }
}

// In a vault whose fiscal year starts in April, an invoice of January 2026
// belongs to FY 25-26: its folder, name, tag and the period search agree.
TEST_F(IngestE2E, AprilVaultFilesAJanuaryInvoiceUnderTheFiscalYearBefore) {
  test::WriteFile(Vault() + "/vault.yaml",
                  test::ReadFile(Vault() + "/vault.yaml") + "fiscal_year:\n  start_month: 4\n");
  test::WriteFile(In("january.txt"),
                  "TAX INVOICE\nInvoice No: INV-9\nInvoice Number: INV-9\nInvoice Date: 15/01/2026\nBill to: Jonah Vesk\n");
  const std::string dest = Vault() + "/Financial/Jonah-Vesk/FY 25-26/Invoice_Jonah-Vesk_INV-9_2025.txt";

  RunResult proposed = Tavro({"ingest", In("january.txt"), "--propose-only", "--json"});
  ASSERT_EQ(proposed.exitCode, 0) << proposed.err;
  const json p = Parse(proposed)["proposals"][0];
  EXPECT_EQ(p["year"], 2025);
  EXPECT_EQ(p["dest"], dest);
  EXPECT_EQ(p["tags_after"], json({"active", "fy25-26", "jonah-vesk"}));
  EXPECT_EQ(p["why"]["year"]["detail"], "year 2025: the fiscal year of the extracted date field (\"15/01/2026\")");

  ASSERT_EQ(Tavro({"ingest", In("january.txt"), "--yes"}).exitCode, 0);
  EXPECT_EQ(::access(dest.c_str(), F_OK), 0);
  RunResult found = Tavro({"find", "--period", "FY 25-26", "--json"});
  ASSERT_EQ(found.exitCode, 0) << found.err;
  EXPECT_EQ(Parse(found)["results"][0]["path"], dest) << found.out;
  RunResult later = Tavro({"find", "--period", "FY 26-27", "--json"});
  EXPECT_EQ(Parse(later)["count"], 0) << later.out;
}

// A statement is dated by the day it states it was drawn up and a bill by the
// day it was issued, not by the download's date nor the bill's due date.
TEST_F(IngestE2E, AStatementAndABillAreDatedByTheDatesTheyState) {
  test::WriteFile(In("dated/statement.txt"),
                  "Northwind Bank\nAccount statement\nAccount holder: Jonah Vesk\nStatement date: 28/02/2025\n"
                  "Opening balance 1,000.00\nClosing balance 1,250.00\n");
  test::WriteFile(In("dated/bill.txt"),
                  "Electricity bill\nAccount number: EL-40917\nBill date: 20 December 2024\n"
                  "Previous balance 0.00\nAmount due: 80.00\nDue date: 10/01/2025\nJonah Vesk\n");
  RunResult r = Tavro({"ingest", In("dated"), "--propose-only", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, json> byType;
  const json all = Parse(r);
  for (const auto& p : all["proposals"]) byType[p["doctype"]] = p;
  ASSERT_TRUE(byType.contains("statement") && byType.contains("bill")) << r.out;
  EXPECT_EQ(byType["statement"]["year"], 2025);
  EXPECT_EQ(byType["statement"]["why"]["year"]["detail"],
            "year 2025: from the extracted statement_date field (\"28/02/2025\")");
  EXPECT_EQ(byType["bill"]["year"], 2024);
  EXPECT_EQ(byType["bill"]["why"]["year"]["detail"],
            "year 2024: from the extracted issue_date field (\"20 December 2024\")");
}

// A household's own doctypes in its own words: a keyword that begins or ends
// with an accented letter stands whole, a phrase wrapped over two lines or
// spaced with a no-break space is the same phrase, and a longer word holding
// a keyword is not it. The papers are then filed as those doctypes.
TEST_F(IngestE2E, AVaultsOwnKeywordsMatchAsWholeWordsOfItsLanguage) {
  test::WriteFile(Vault() + "/vault.yaml",
                  "version: 1\nvault_root: " + Vault() +
                      "\nclassify:\n  engine: rules\ndoctypes:\n"
                      "  - name: releve\n    category: financial\n    match:\n      keywords: [relevé, échéancier, solde]\n"
                      "  - name: electricite\n    category: utility\n    match:\n"
                      "      keywords: [électricité, donne quittance, kWh]\n");
  test::WriteFile(In("fr/releve.txt"), "Banque Populaire\nRelevé de compte n° 12\nÉchéancier des prélèvements\nSolde 120,00\n");
  test::WriteFile(In("fr/edf.txt"), "Fourniture d'électricité, 320 kWh\nLe fournisseur donne\nquittance de la somme.\n");
  test::WriteFile(In("fr/edf-insecable.txt"), "ÉLECTRICITÉ 95 KWH\nle bailleur donne\u00a0quittance\n");
  test::WriteFile(In("fr/pluriels.txt"), "Relevés et échéanciers\nprérelevé, électricités, soldes\n");

  RunResult r = Tavro({"ingest", In("fr"), "--propose-only", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json proposed = Parse(r);
  std::map<std::string, json> bySource;
  for (const auto& p : proposed["proposals"]) bySource[p["source"]] = p;
  const std::pair<std::string, std::string> want[] = {
      {"releve.txt", "releve"}, {"edf.txt", "electricite"}, {"edf-insecable.txt", "electricite"},
      {"pluriels.txt", "unclassified"}};
  for (const auto& [file, doctype] : want) {
    EXPECT_EQ(bySource[In("fr/" + file)]["doctype"], doctype) << file << ": " << bySource[In("fr/" + file)].dump();
  }

  RunResult filed = Tavro({"ingest", In("fr"), "--yes", "--json"});
  EXPECT_EQ(filed.exitCode, 0) << filed.err << filed.out;
  for (const auto& [file, doctype] : want) {
    const std::string dest = bySource[In("fr/" + file)].value("dest", "");
    if (doctype == "unclassified") {
      EXPECT_TRUE(std::filesystem::exists(In("fr/" + file))) << file;
      continue;
    }
    EXPECT_TRUE(std::filesystem::exists(dest)) << file << " -> " << dest;
    EXPECT_FALSE(std::filesystem::exists(In("fr/" + file))) << file;
  }
}

// Next month's document meets the name an earlier batch filed: another
// document there gets the first free modifier and says why, the same bytes
// there are simply already filed, and the rest of the batch is filed.
TEST_F(IngestE2E, LaterBatchNamesADifferentDocumentWithTheFirstFreeModifier) {
  ASSERT_EQ(Tavro({"ingest", In("acme-1.txt"), In("acme-2.txt"), "--yes"}).exitCode, 0);
  test::WriteFile(In("later/acme-1-corrected.txt"), Invoice("INV-1") + "corrected\n");
  test::WriteFile(In("later/acme-2-again.txt"), Invoice("INV-2"));
  test::WriteFile(In("later/acme-7.txt"), Invoice("INV-7"));
  const std::string second = Vault() + "/Financial/Jonah-Vesk/FY 2024/Invoice_Jonah-Vesk_INV-1_2024_2.txt";

  RunResult proposed = Tavro({"ingest", In("later"), "--propose-only"});
  ASSERT_EQ(proposed.exitCode, 0) << proposed.err;
  EXPECT_NE(proposed.out.find("   ->    " + second + "\n"), std::string::npos) << proposed.out;
  // The copy is never offered for filing: the proposal says where it is.
  EXPECT_NE(proposed.out.find("2. " + In("later/acme-2-again.txt") +
                              "\n   SKIP  already filed: the same content is at " + Filed(2) + "\n"),
            std::string::npos)
      << proposed.out;
  EXPECT_NE(proposed.out.find("   why   \"Invoice_Jonah-Vesk_INV-1_2024.txt\" is the conventional name, but it "
                              "holds a different document (a document already in the vault), so this one is "
                              "named with the modifier 2, the first free one\n"),
            std::string::npos)
      << proposed.out;

  RunResult r = Tavro({"ingest", In("later"), "--yes", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  json j = Parse(r);
  EXPECT_EQ(j["status"], "ok");
  ASSERT_EQ(j["filed"].size(), 2u);
  EXPECT_EQ(j["filed"][0]["to"], second);
  EXPECT_EQ(j["filed"][1]["to"], Filed(7));
  const json& why = j["proposals"][0]["why"]["destination"];
  EXPECT_EQ(why["value"], "2");
  EXPECT_EQ(why["source"], "vault");
  const json& twin = j["proposals"][1];
  EXPECT_EQ(twin["skip"], true);
  EXPECT_EQ(twin["skip_reason"], "already filed: the same content is at " + Filed(2));
  EXPECT_FALSE(j.contains("guidance")) << "the twin needs nothing more";
  EXPECT_EQ(test::ReadFile(Filed(1)), Invoice("INV-1"));
  EXPECT_EQ(test::ReadFile(second), Invoice("INV-1") + "corrected\n");

  // The filed modified name is that document's conventional path.
  const json findings = Parse(Tavro({"lint", "--json"}))["findings"];
  for (const auto& f : findings) EXPECT_NE(f["path"], second.substr(Vault().size() + 1)) << f.dump();
}

// The 1,000th document of one name: the name and every modified one are
// taken, so the proposal says so and how to go on, rather than being
// approved and then refused; an identifier of its own files it.
TEST_F(IngestE2E, WhenEveryModifiedNameIsTakenTheProposalSaysHowToGoOn) {
  const std::string name = Filed(1);
  const std::string stem = name.substr(0, name.size() - 4);
  test::WriteFile(name, "the first");
  for (int n = 2; n <= 999; ++n) test::WriteFile(fmt::format("{}_{}.txt", stem, n), fmt::format("number {}", n));

  RunResult r = Tavro({"ingest", In("acme-1.txt"), "--yes", "--json"});
  json j = Parse(r);
  const json& p = j["proposals"][0];
  EXPECT_EQ(p["skip"], true) << r.out;
  EXPECT_EQ(p["skip_reason"],
            "no free name: \"Invoice_Jonah-Vesk_INV-1_2024.txt\" and the names with the modifiers 2 to 999 all hold "
            "other documents; give this one an identifier of its own with --set-identifier");
  ASSERT_EQ(j["guidance"].size(), 1u) << r.out;
  EXPECT_EQ(j["guidance"][0]["next_step"].get<std::string>().rfind(
                "tavro ingest " + In("acme-1.txt") + " --set-identifier <identifier> --yes", 0),
            0u)
      << j["guidance"].dump();
  EXPECT_FALSE(j.contains("filed")) << r.out;
  EXPECT_TRUE(fs::Exists(In("acme-1.txt")));

  RunResult named = Tavro({"ingest", In("acme-1.txt"), "--set-identifier", "INV-1b", "--yes", "--json"});
  ASSERT_EQ(named.exitCode, 0) << named.err << named.out;
  EXPECT_EQ(Parse(named)["filed"][0]["to"], Vault() + "/Financial/Jonah-Vesk/FY 2024/Invoice_Jonah-Vesk_INV-1b_2024.txt");
}

// A name only an unticked proposal held is free: the second of two
// documents of one name, filed alone, takes the name itself.
TEST_F(IngestE2E, ANameHeldOnlyByAProposalNotFiledIsFree) {
  test::WriteFile(In("month/a.txt"), Invoice("INV-8"));
  test::WriteFile(In("month/b.txt"), Invoice("INV-8") + "second\n");
  const json proposed = Parse(Tavro({"ingest", In("month"), "--propose-only", "--json"}));
  ASSERT_EQ(proposed["proposals"].size(), 2u);
  ASSERT_EQ(proposed["proposals"][1]["dest"], Filed(8).substr(0, Filed(8).size() - 4) + "_2.txt");

  RunResult r = Tavro({"ingest", "--select", "2", "--json", In("month")});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  json j = Parse(r);
  ASSERT_EQ(j["filed"].size(), 1u);
  EXPECT_EQ(j["filed"][0]["to"], Filed(8));
  EXPECT_EQ(j["proposals"][1]["dest"], Filed(8));
  EXPECT_FALSE(j["proposals"][1]["why"].contains("destination"));
  EXPECT_EQ(test::ReadFile(Filed(8)), Invoice("INV-8") + "second\n");
}

// A selected document that is not the one reviewed any more (rewritten,
// replaced by a FIFO, deleted) is left where it is with its reason, the
// others are filed, and the filing fails, whichever of the three it was.
TEST_F(IngestE2E, ASelectedDocumentNotAsReviewedFailsTheFiling) {
  const std::string changed = "changed since it was analysed; run ingest again";
  const std::string gone = "no longer there: another run may have filed it, or it was moved or deleted";
  const struct {
    std::string what;
    std::function<void(const std::string&)> change;
    std::string reason;
  } cases[] = {
      {"rewritten", [](const std::string& f) { test::WriteFile(f, Invoice("INV-99")); }, changed},
      {"replaced by a FIFO",
       [](const std::string& f) {
         ASSERT_EQ(::unlink(f.c_str()), 0);
         ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0);
       },
       changed},
      {"deleted", [](const std::string& f) { ASSERT_EQ(::unlink(f.c_str()), 0); }, gone},
  };
  int n = 10;
  for (const auto& c : cases) {
    const std::string kept = In(c.what + "/kept.txt");
    const std::string other = In(c.what + "/other.txt");
    test::WriteFile(kept, Invoice("INV-" + std::to_string(++n)));
    test::WriteFile(other, Invoice("INV-" + std::to_string(++n)));
    const json proposed = Parse(Tavro({"ingest", kept, other, "--propose-only", "--json"}));
    ASSERT_EQ(proposed["proposals"].size(), 2u) << c.what;
    c.change(other);

    std::vector<std::string> args = {"ingest", "--select", "all", "--json"};
    for (const json& p : proposed["proposals"]) {
      args.push_back("--expect-sha256");
      args.push_back(p["source_sha256"].get<std::string>() + "=" + p["source"].get<std::string>());
    }
    args.insert(args.end(), {kept, other});
    RunResult r = Tavro(args);
    EXPECT_EQ(r.exitCode, 1) << c.what << r.err << r.out;
    json j = Parse(r);
    EXPECT_EQ(j["status"], "error") << c.what;
    EXPECT_FALSE(j.contains("message")) << c.what;
    ASSERT_EQ(j["filed"].size(), 1u) << c.what;
    EXPECT_EQ(j["filed"][0]["from"], kept) << c.what;
    EXPECT_EQ(j["proposals"][1]["skip"], true) << c.what;
    EXPECT_EQ(j["proposals"][1]["skip_reason"], c.reason) << c.what;
    EXPECT_EQ(j["warnings"], json({"other.txt: not filed: " + c.reason})) << c.what;

    RunResult human = Tavro({"ingest", "--select", "1", "--expect-sha256", args[7], other});
    EXPECT_EQ(human.exitCode, 1) << c.what << human.err << human.out;
    EXPECT_NE(human.out.find("1 selected document(s) not filed\n"), std::string::npos) << c.what << human.out;
  }
}

// A named file that another run filed after it was proposed says where the
// vault holds its bytes; one moved away is left out with its reason; the
// others are filed, and the run reports the batch without passing for done.
TEST_F(IngestE2E, ANamedFileGoneSinceItWasProposedIsLeftOut) {
  const std::vector<std::string> files = {In("acme-1.txt"), In("acme-2.txt"), In("acme-3.txt")};
  std::vector<std::string> args = {"ingest", "--propose-only", "--json"};
  args.insert(args.end(), files.begin(), files.end());
  const json proposed = Parse(Tavro(args));
  ASSERT_EQ(proposed["proposals"].size(), 3u);
  ASSERT_EQ(Tavro({"ingest", files[0], "--yes"}).exitCode, 0);
  ASSERT_EQ(::access(files[0].c_str(), F_OK), -1);
  const std::string moved = dir_.Sub("moved.txt");
  ASSERT_EQ(::rename(files[1].c_str(), moved.c_str()), 0);

  args = {"ingest", "--select", "1,2,3", "--yes", "--json"};
  for (const json& p : proposed["proposals"]) {
    args.push_back("--expect-sha256");
    args.push_back(p["source_sha256"].get<std::string>() + "=" + p["source"].get<std::string>());
  }
  args.insert(args.end(), files.begin(), files.end());
  RunResult r = Tavro(args);
  // A selected file nobody filed: the run failed, and says so in both.
  EXPECT_EQ(r.exitCode, 1) << r.err << r.out;
  json j = Parse(r);
  EXPECT_EQ(j["status"], "error");
  EXPECT_FALSE(j.contains("message"));
  ASSERT_EQ(j["proposals"].size(), 3u);
  EXPECT_EQ(j["proposals"][0]["source"], files[0]);
  EXPECT_EQ(j["proposals"][0]["skip"], true);
  EXPECT_EQ(j["proposals"][0]["skip_reason"], "already filed: the same content is at " + Filed(1));
  EXPECT_EQ(j["proposals"][0]["dest"], Filed(1));
  EXPECT_EQ(j["proposals"][1]["skip_reason"],
            "no longer there: another run may have filed it, or it was moved or deleted");
  ASSERT_EQ(j["filed"].size(), 1u);
  EXPECT_EQ(j["filed"][0]["to"], Filed(3));
  EXPECT_EQ(j["warnings"], json({"acme-2.txt: not filed: no longer there: another run may have filed it, or it "
                                 "was moved or deleted"}));
  ASSERT_EQ(j["guidance"].size(), 1u);
  EXPECT_EQ(j["guidance"][0]["source"], files[1]);
  EXPECT_EQ(j["guidance"][0]["next_step"],
            "tavro ingest " + In() +
                " --propose-only   (the file is no longer at this path: if another run filed it, it is in the "
                "vault; if it was moved, give ingest the folder it is in now)");

  // Filed elsewhere alone: nothing was refused.
  const json again = Parse(Tavro({"ingest", "--propose-only", "--json", moved}));
  ASSERT_EQ(Tavro({"ingest", moved, "--yes"}).exitCode, 0);
  RunResult held = Tavro({"ingest", "--select", "1", "--yes", "--json", "--expect-sha256",
                          again["proposals"][0]["source_sha256"].get<std::string>() + "=" + moved, moved});
  EXPECT_EQ(held.exitCode, 0) << held.err << held.out;
  EXPECT_EQ(Parse(held)["proposals"][0]["skip_reason"], "already filed: the same content is at " + Filed(2));
}

// A vault whose names have no modifier leaves next month's document where it
// is, says why with a runnable next step, and the run does not pass for done.
TEST_F(IngestE2E, ADestinationTakenWithNoModifierToGiveFailsTheRun) {
  test::WriteFile(Vault() + "/vault.yaml",
                  test::ReadFile(Vault() + "/vault.yaml") + "filename:\n  pattern: \"{DocType}_{Names}_{Identifier}[_{Year}]\"\n");
  ASSERT_EQ(Tavro({"ingest", In("acme-1.txt"), "--yes"}).exitCode, 0);
  test::WriteFile(In("later/acme-1-corrected.txt"), Invoice("INV-1") + "corrected\n");
  test::WriteFile(In("later/acme-7.txt"), Invoice("INV-7"));

  RunResult r = Tavro({"ingest", In("later"), "--yes", "--json"});
  EXPECT_EQ(r.exitCode, 1) << r.err << r.out;
  json j = Parse(r);
  EXPECT_EQ(j["status"], "error");
  ASSERT_EQ(j["filed"].size(), 1u);
  EXPECT_EQ(j["filed"][0]["to"], Filed(7));
  EXPECT_EQ(j["proposals"][0]["skip_reason"], "destination already exists: " + Filed(1));
  EXPECT_EQ(j["warnings"][0], "acme-1-corrected.txt: not filed: destination already exists: " + Filed(1));
  ASSERT_EQ(j["guidance"].size(), 1u);
  EXPECT_TRUE(j["guidance"][0]["next_step"].get<std::string>().starts_with("tavro move " +
                                                                          In("later/acme-1-corrected.txt")))
      << j["guidance"][0]["next_step"];
  EXPECT_EQ(test::ReadFile(Filed(1)), Invoice("INV-1"));

  RunResult human = Tavro({"ingest", In("later"), "--yes"});
  EXPECT_EQ(human.exitCode, 1) << human.err << human.out;
  EXPECT_NE(human.out.find("1 selected document(s) not filed\n"), std::string::npos) << human.out;
}

// A batch that fails part-way prints what it filed and the manifest, then
// fails; the rollback it names restores exactly those files.
TEST_F(IngestE2E, BatchFailingPartWayReportsWhatItFiled) {
  // The second document belongs to FY 2023, whose folder cannot be made.
  test::WriteFile(In("acme-2.txt"), "TAX INVOICE\nInvoice No: INV-2\nInvoice Number: INV-2\nDate: 2023-05-01\n"
                                    "Bill to: Jonah Vesk\n");
  test::WriteFile(Vault() + "/Financial/Jonah-Vesk/FY 2023", "in the way");
  RunResult r = Tavro({"ingest", In("acme-1.txt"), In("acme-2.txt"), In("acme-3.txt"), "--yes", "--json"});
  EXPECT_EQ(r.exitCode, 1) << r.err << r.out;
  json j = Parse(r);
  EXPECT_EQ(j["status"], "error");
  EXPECT_NE(j["message"].get<std::string>().find(In("acme-2.txt")), std::string::npos) << j["message"];
  ASSERT_EQ(j["filed"].size(), 1u);
  EXPECT_EQ(j["filed"][0]["to"], Filed(1));
  const std::string manifest = j["manifest"];
  EXPECT_EQ(j["proposals"][0]["skip"], false);
  for (int i : {1, 2}) {
    EXPECT_TRUE(j["proposals"][i]["skip_reason"].get<std::string>().starts_with("not filed: the batch stopped: "))
        << j["proposals"][i];
  }

  // The same in human text: the filed list and the rollback, then the error.
  test::WriteFile(In("acme-0.txt"), Invoice("INV-4"));
  RunResult human = Tavro({"ingest", In("acme-0.txt"), In("acme-2.txt"), "--yes"});
  EXPECT_EQ(human.exitCode, 1);
  EXPECT_NE(human.out.find("filed " + In("acme-0.txt") + "\n   -> " + Filed(4) + "\n"), std::string::npos) << human.out;
  EXPECT_NE(human.out.find("1 document(s) filed, 1 sidecar(s) written\n1 selected document(s) not filed\n"
                           "manifest: "),
            std::string::npos)
      << human.out;
  EXPECT_TRUE(human.err.starts_with("tavro: " + In("acme-2.txt") + " -> ")) << human.err;
  EXPECT_NE(human.err.find("not a directory"), std::string::npos) << human.err;

  RunResult back = Tavro({"rollback", manifest, "--yes", "--json"});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  json b = Parse(back);
  ASSERT_EQ(b["restored"].size(), 1u);
  EXPECT_EQ(b["restored"][0]["to"], In("acme-1.txt"));
  EXPECT_EQ(::access(In("acme-1.txt").c_str(), F_OK), 0);
  EXPECT_EQ(::access(In("acme-3.txt").c_str(), F_OK), 0);
}

// A rollback of an ingest returns the documents to the inbox; rolling that
// rollback back files them again, sidecar and all.
TEST_F(IngestE2E, RollingBackTheRollbackFilesAgain) {
  RunResult filed = Tavro({"ingest", In("acme-1.txt"), "--yes", "--json"});
  ASSERT_EQ(filed.exitCode, 0) << filed.err;
  RunResult back = Tavro({"rollback", Parse(filed)["manifest"], "--yes"});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  ASSERT_EQ(::access(In("acme-1.txt").c_str(), F_OK), 0);
  std::string rollbackManifest;
  for (const auto& [rel, text] : Manifests()) {
    if (rel.ends_with("_rollback.csv")) rollbackManifest = Vault() + "/manifests" + rel;
  }
  ASSERT_NE(rollbackManifest, "");

  RunResult again = Tavro({"rollback", rollbackManifest, "--yes", "--json"});
  ASSERT_EQ(again.exitCode, 0) << again.err << again.out;
  EXPECT_EQ(Parse(again)["restored"], json::array({{{"from", In("acme-1.txt")}, {"to", Filed(1)}}}));
  EXPECT_EQ(::access(In("acme-1.txt").c_str(), F_OK), -1);
  auto meta = sidecar::Read(Filed(1));
  ASSERT_TRUE(meta.has_value() && meta->has_value());
  EXPECT_EQ((*meta)->Identifier, "INV-1");
}

// Filed as 2024, rolled back (its tags go back with it) and filed again as
// 2023: the document carries 2023's tag only, and find by 2024 no longer
// lists it.
TEST_F(IngestE2E, RefilingUnderAnotherYearReplacesTheOldYearsTag) {
  RunResult filed = Tavro({"ingest", In("acme-1.txt"), "--yes", "--json"});
  ASSERT_EQ(filed.exitCode, 0) << filed.err;
  RunResult back = Tavro({"rollback", Parse(filed)["manifest"], "--yes"});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  ASSERT_EQ(*tags::Read(In("acme-1.txt")), (std::vector<std::string>{"active", "fy2024", "jonah-vesk"}));

  RunResult again = Tavro({"ingest", In("acme-1.txt"), "--set-year", "2023", "--yes", "--json"});
  ASSERT_EQ(again.exitCode, 0) << again.err << again.out;
  const json j = Parse(again);
  const std::string dest = j["filed"][0]["to"];
  EXPECT_EQ(dest, Vault() + "/Financial/Jonah-Vesk/FY 2023/Invoice_Jonah-Vesk_INV-1_2023.txt");
  EXPECT_EQ(*tags::Read(dest), (std::vector<std::string>{"active", "fy2023", "jonah-vesk"}));
  EXPECT_EQ(j["proposals"][0]["tags_after"], json({"active", "fy2023", "jonah-vesk"}));
  const json replaced = {{"tag", "fy2024"},
                         {"reason",
                          "already on the source file, but it is the tag of another fiscal year; the document "
                          "is filed under fy2023, which replaces it"}};
  const json& dropped = j["proposals"][0]["dropped_tags"];
  EXPECT_NE(std::find(dropped.begin(), dropped.end(), replaced), dropped.end()) << dropped.dump();

  RunResult old = Tavro({"find", "--tag", "fy2024", "--json"});
  ASSERT_EQ(old.exitCode, 0) << old.err;
  EXPECT_EQ(Parse(old)["results"], json::array()) << old.out;
  RunResult now = Tavro({"find", "--tag", "fy2023", "--json"});
  ASSERT_EQ(Parse(now)["results"].size(), 1u) << now.out;
}

// A loose file moved into the vault by hand (the app's "Correct
// destination…" runs the same move) ends as filing would leave it: sidecar,
// tags, one audit line; its rollback takes all of it out again.
TEST_F(IngestE2E, MovingALooseFileIntoTheVaultFilesIt) {
  ASSERT_TRUE(tags::Write(In("acme-1.txt"), {"fy2019", "jonah-vesk"}).has_value());
  const std::string dest = Vault() + "/Elsewhere/acme.txt";
  RunResult r = Tavro({"move", In("acme-1.txt"), dest, "--yes", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  const json j = Parse(r);
  EXPECT_EQ(j["moves"], json::array({{{"from", In("acme-1.txt")}, {"to", dest}}}));
  EXPECT_FALSE(j.contains("warnings")) << r.out;
  auto meta = sidecar::Read(dest);
  ASSERT_TRUE(meta.has_value() && meta->has_value()) << dest;
  EXPECT_EQ((*meta)->DocType, "invoice");
  EXPECT_EQ((*meta)->Owners, std::vector<std::string>{"Jonah Vesk"});
  EXPECT_EQ((*meta)->Identifier, "INV-1");
  EXPECT_EQ((*meta)->Year, 2024);
  EXPECT_EQ(*tags::Read(dest), (std::vector<std::string>{"active", "fy2024", "jonah-vesk"}));
  auto lines = audit::Log(Vault() + "/vault.log").Tail(0);
  ASSERT_TRUE(lines.has_value());
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_EQ((*lines)[0].Op, "move");
  EXPECT_EQ((*lines)[0].Manifest, j["manifest"]);
  RunResult found = Tavro({"find", "--tag", "jonah-vesk", "--json"});
  ASSERT_EQ(Parse(found)["results"].size(), 1u) << found.out;

  // A file tavro cannot tell anything about is moved with no facts made up.
  const std::string notes = Vault() + "/Elsewhere/notes";
  RunResult bare = Tavro({"move", In("notes"), notes, "--yes", "--json"});
  ASSERT_EQ(bare.exitCode, 0) << bare.err << bare.out;
  EXPECT_EQ(Parse(bare)["warnings"],
            json({"notes: no sidecar or tags written: tavro could not tell what document it is, so it has no "
                  "facts to record"}));
  EXPECT_EQ(::access(sidecar::Path(notes).c_str(), F_OK), -1);

  RunResult back = Tavro({"rollback", j["manifest"], "--yes"});
  ASSERT_EQ(back.exitCode, 0) << back.err << back.out;
  EXPECT_EQ(::access(dest.c_str(), F_OK), -1);
  EXPECT_EQ(::access(sidecar::Path(dest).c_str(), F_OK), -1);
  EXPECT_EQ(test::ReadFile(In("acme-1.txt")), Invoice("INV-1"));
  RunResult gone = Tavro({"find", "--tag", "jonah-vesk", "--json"});
  EXPECT_EQ(Parse(gone)["results"], json::array()) << gone.out;
}

// A receipt placed under a name of the person's choosing and handed in again
// is already filed there, not filed a second time under its conventional name.
TEST_F(IngestE2E, TheSameBytesUnderAnotherNameInTheVaultAreAlreadyFiled) {
  const std::string placed = Vault() + "/Financial/Receipt_Jonah-Vesk_Acme_2024.txt";
  ASSERT_EQ(Tavro({"move", In("acme-1.txt"), placed, "--yes"}).exitCode, 0);
  test::WriteFile(In("downloads/acme-1.txt"), Invoice("INV-1"));

  RunResult r = Tavro({"ingest", In("downloads/acme-1.txt"), "--yes", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
  json j = Parse(r);
  ASSERT_EQ(j["proposals"].size(), 1u);
  EXPECT_EQ(j["proposals"][0]["skip_reason"], "already filed: the same content is at " + placed);
  EXPECT_FALSE(j.contains("filed")) << r.out;
  EXPECT_EQ(::access(Filed(1).c_str(), F_OK), -1);
  EXPECT_EQ(test::ReadFile(In("downloads/acme-1.txt")), Invoice("INV-1"));
}

// A path given on the command line that is not there was mistyped or never
// existed: the run fails naming it, whether or not approval was given.
TEST_F(IngestE2E, APathGivenThatIsNotThereFailsNamingIt) {
  for (const std::vector<std::string>& extra : {std::vector<std::string>{"--yes"}, std::vector<std::string>{}}) {
    std::vector<std::string> args = {"ingest", In("bil.txt"), In("acme-1.txt"), "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = Tavro(args);
    EXPECT_EQ(r.exitCode, 1) << r.err << r.out;
    const json e = json::parse(r.err, nullptr, false);
    EXPECT_EQ(e["status"], "error") << r.err << r.out;
    EXPECT_EQ(e["message"], "ingest: stat " + In("bil.txt") + ": no such file or directory") << r.err;
    EXPECT_EQ(test::ReadFile(In("acme-1.txt")), Invoice("INV-1"));
  }
}

// With nothing that can be filed there is no approval to ask for, and no
// re-run to advise.
TEST_F(IngestE2E, NothingThatCanBeFiledAsksForNoApproval) {
  RunResult r = Tavro({"ingest", In("a b.txt"), In("notes"), "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
  json j = Parse(r);
  EXPECT_EQ(j["status"], "proposed");
  EXPECT_EQ(j["warnings"], json({"nothing to file: every proposal is left out, each for the reason it gives"}));
  ASSERT_EQ(j["guidance"].size(), 2u);
  for (const json& g : j["guidance"]) EXPECT_EQ(g["next_step"].get<std::string>().find("--select"), std::string::npos) << g;
}

// Reindexing is for documents in the vault: a path elsewhere is refused and
// gets no sidecar.
TEST_F(IngestE2E, ReindexRefusesPathsOutsideTheVault) {
  const auto before = Snapshot(In());
  RunResult r = Tavro({"ingest", "--reindex", In(), "--yes"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "tavro: --reindex " + In() + ": not inside the vault (" + Vault() +
                       "); reindex rewrites the sidecars of documents already filed there and writes nothing "
                       "elsewhere. File it first with `tavro ingest " + In() + "`\n");
  EXPECT_EQ(Snapshot(In()), before);
  EXPECT_EQ(Tavro({"ingest", "--reindex", In("acme-1.txt"), "--yes"}).exitCode, 1);
  EXPECT_EQ(Snapshot(In()), before);
}

TEST_F(IngestE2E, UsageAndSelectionErrors) {
  const auto before = Snapshot(In());
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string err;
  };
  const Case cases[] = {
      {{"ingest", In(), "--select", "2,2"}, 1, "tavro: selection \"2,2\": 2 is selected more than once\n"},
      {{"ingest", In(), "--select", "0"}, 1, "tavro: selection \"0\": 0 is out of range 1-6\n"},
      // The year is refused before any path is looked at.
      {{"ingest", In("missing.txt"), "--set-year", "99"}, 1, "tavro: --set-year 99 is not a four-digit year\n"},
      {{"ingest", In(), "--set-year", "4294969296"}, 1, "tavro: --set-year 4294969296 is not a four-digit year\n"},
      {{"ingest"}, 1, "tavro: nothing to ingest: name one or more files or directories\n"},
      {{"ingest", "--reindex", "--set-year", "2024"}, 1,
       "tavro: --set-* cannot be combined with --reindex: reindex rewrites the sidecar of a document that is "
       "already filed and never moves it, so a stated doctype would leave it at the wrong path. Use `tavro "
       "move` to re-file a filed document\n"},
  };
  for (const auto& c : cases) {
    RunResult r = Tavro(c.args);
    EXPECT_EQ(r.exitCode, c.exit) << c.args.back();
    EXPECT_EQ(r.err, c.err);
  }
  RunResult word = Tavro({"ingest", In(), "--set-year", "abc"});
  EXPECT_EQ(word.exitCode, 2);
  EXPECT_NE(word.err.find("invalid argument"), std::string::npos) << word.err;
  EXPECT_EQ(Snapshot(In()), before);
}

TEST_F(IngestE2E, StatedDoctypeIsTaught) {
  RunResult r = Tavro({"ingest", In("a b.txt"), "--set-doctype", "invoice", "--propose-only", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  json j = Parse(r);
  EXPECT_EQ(j["proposals"][0]["classifier"], "human");
  EXPECT_EQ(j["warnings"][0],
            "you assigned \"invoice\" to 1 document(s); Tavro does not learn from that on its own. To have it "
            "recognise them next time, add a distinctive phrase from these documents to the \"invoice\" entry "
            "under doctypes: in vault.yaml (tavro never edits your config for you)");
}

// A PDF half written is said to be cut short, with no advice to state its
// type; a type stated for it files it no more; once whole it is proposed.
TEST_F(IngestE2E, AFileCutShortIsNotFiledUntilItIsWhole) {
  const std::string whole = test::ReadFile(In("invoice.pdf"));
  test::WriteFile(In("invoice.pdf"), whole.substr(0, whole.size() / 2));
  RunResult r = Tavro({"ingest", In("invoice.pdf"), "--propose-only", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  json j = Parse(r);
  const json& p = j["proposals"][0];
  EXPECT_EQ(p["skip"], true);
  EXPECT_EQ(p["skip_reason"],
            "cut short: the PDF stops before its end-of-file marker (%%EOF), as a file still being written, or a "
            "download or copy that was interrupted, does; nothing is proposed for it until it is whole");
  ASSERT_EQ(j["guidance"].size(), 1u);
  EXPECT_EQ(j["guidance"][0]["cause"],
            "this .pdf is not whole: the PDF stops before its end-of-file marker (%%EOF), as a file still being "
            "written, or a download or copy that was interrupted, does; nothing is proposed for it until it is whole");
  EXPECT_EQ(j["guidance"][0]["next_step"],
            "tavro ingest " + In("invoice.pdf") +
                "   (once the file is whole: when whatever writes it has finished, or after downloading or copying it "
                "again)");
  EXPECT_EQ(r.out.find("--set-doctype"), std::string::npos) << r.out;

  RunResult stated = Tavro({"ingest", In("invoice.pdf"), "--set-doctype", "invoice", "--yes", "--json"});
  ASSERT_EQ(stated.exitCode, 0) << stated.err << stated.out;
  EXPECT_EQ(Parse(stated).value("filed", json::array()).size(), 0u) << stated.out;
  EXPECT_TRUE(fs::Exists(In("invoice.pdf")));
  EXPECT_FALSE(fs::Exists(Filed(500)));

  test::WriteFile(In("invoice.pdf"), whole);
  json now = Parse(Tavro({"ingest", In("invoice.pdf"), "--propose-only", "--json"}));
  EXPECT_EQ(now["proposals"][0]["dest"], Filed(500)) << now.dump();
}

TEST_F(IngestE2E, ReindexRegeneratesSidecarsOfFiledDocuments) {
  ASSERT_EQ(Tavro({"ingest", In("acme-1.txt"), In("acme-2.txt"), "--yes"}).exitCode, 0);
  // A filed document's sidecar is lost; reindex writes it again.
  ASSERT_EQ(::unlink(sidecar::Path(Filed(1)).c_str()), 0);
  RunResult r = Tavro({"ingest", "--reindex", "--yes", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  json j = Parse(r);
  EXPECT_EQ(j["status"], "ok");
  EXPECT_EQ(j["reindexed"], json({Filed(1), Filed(2)}));
  EXPECT_FALSE(j.contains("guidance")) << "documents at their conventional path need no guidance";
  EXPECT_TRUE(!j.contains("warnings") || j["warnings"].empty()) << j["warnings"];
  auto meta = sidecar::Read(Filed(1));
  ASSERT_TRUE(meta.has_value() && meta->has_value());
  EXPECT_EQ((*meta)->Identifier, "INV-1");
  EXPECT_EQ(Manifests().size(), 1u) << "reindex writes no manifest";
}

// A file name or document text holding terminal controls is shown escaped.
TEST_F(IngestE2E, HumanOutputEscapesControlCharacters) {
  const std::string name = "evil\x1b]0;owned\a\x1b[2J\r.txt";
  test::WriteFile(In(name), "\x1b[31mred\x1b[0m shopping list\n");
  RunResult r = Tavro({"ingest", In(name), "--propose-only"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const std::string& text : {r.out, r.err}) {
    for (char c : text) EXPECT_TRUE(c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 0x20) << text;
  }
  EXPECT_NE(r.out.find(R"(evil\x1b]0;owned\a\x1b[2J\r.txt)"), std::string::npos) << r.out;
  // Machine-readable output keeps the name exact, in its own escapes.
  RunResult j = Tavro({"ingest", In(name), "--propose-only", "--json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  EXPECT_EQ(Parse(j)["proposals"][0]["source"], In(name));
  // It is skipped with its reason, never filed: its manifest row could not be rolled back.
  RunResult y = Tavro({"ingest", In(name), "--set-doctype", "invoice", "--yes"});
  EXPECT_NE((y.out + y.err).find("control character"), std::string::npos) << y.out << y.err;
  EXPECT_EQ(test::ReadFile(In(name)), "\x1b[31mred\x1b[0m shopping list\n");
}

// Everything under `dir`, folders and links included: path -> what it is.
std::map<std::string, std::string> Tree(const std::string& dir) {
  namespace stdfs = std::filesystem;
  std::map<std::string, std::string> out;
  for (const auto& e : stdfs::recursive_directory_iterator(dir)) {
    const std::string rel = e.path().string().substr(dir.size());
    if (e.is_symlink()) {
      out[rel] = "link " + stdfs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      out[rel] = "folder";
    } else {
      out[rel] = "file " + test::ReadFile(e.path().string());
    }
  }
  return out;
}

// Approved batches that change nothing leave no trace: no staging folder, no
// lock file, no audit line, no manifest.
TEST_F(IngestE2E, ABatchThatChangesNothingLeavesTheVaultAsItWas) {
  const std::string doc = Vault() + "/Financial/Jonah-Vesk/FY 2024/Old.txt";
  const std::string next = Vault() + "/Financial/Jonah-Vesk/FY 2024/New.txt";
  test::WriteFile(doc, "old\n");
  test::WriteFile(next, "new\n");
  ASSERT_TRUE(tags::Write(doc, {"superseded"}));
  ASSERT_TRUE(tags::Write(next, {"active"}));
  const auto before = Tree(Vault());

  // Every proposal is skipped: one unreadable file, one nobody recognises.
  RunResult r = Tavro({"ingest", In("notes"), In("a b.txt"), "--yes", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Parse(r)["executed"], false);
  EXPECT_EQ(Tree(Vault()), before);

  for (const auto& args : std::vector<std::vector<std::string>>{{"tag", next, "--add", "active", "--yes"},
                                                                {"tag", doc, next, "--remove", "expired", "--yes"},
                                                                {"supersede", doc, next, "--yes"}}) {
    RunResult t = Tavro(args);
    EXPECT_EQ(t.exitCode, 0) << args[0] << ": " << t.err;
    EXPECT_NE((t.out + t.err).find("nothing was changed: the tags are already as asked"), std::string::npos)
        << t.out << t.err;
    EXPECT_EQ(Tree(Vault()), before) << args[0];
  }
  RunResult m = Tavro({"move", doc, doc, "--yes"});
  EXPECT_EQ(m.exitCode, 0) << m.err;
  EXPECT_EQ(Tree(Vault()), before);
  auto kept = tags::Read(next);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, (std::vector<std::string>{"active"}));
}

TEST_F(IngestE2E, ChangeWaitsForTheVaultLockThenGivesUp) {
  move::Engine e;
  e.StagingDir = Vault() + "/_To-Delete-After-Verification";
  e.VaultRoot = Vault();
  e.Computer = move::ThisComputer();
  auto held = move::LockVault(e);
  ASSERT_TRUE(held.has_value());
  const auto before = Snapshot(In());
  RunResult r = Tavro({"ingest", In(), "--yes", "--json"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(json::parse(r.err, nullptr, false)["message"], "another tavro is changing this vault") << r.err;
  EXPECT_EQ(Snapshot(In()), before);
}

// Whether a copy's twin in the vault still holds its bytes is judged under
// the vault's lock: a change holding it meanwhile may remove or rewrite the
// twin, and the copy is then filed itself.
TEST_F(IngestE2E, ACopyIsFoundAlreadyFiledUnderTheVaultsLock) {
  ASSERT_EQ(Tavro({"ingest", In("acme-1.txt"), "--yes"}).exitCode, 0);
  const std::string lockPath = Vault() + "/_To-Delete-After-Verification/" + move::LockName(move::ThisComputer().Tag);
  // Whether `pid` has the vault's lock file open.
  const auto opened = [&](pid_t pid) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator(fds, ec)) {
      if (std::filesystem::read_symlink(fd.path(), ec) == lockPath) return true;
    }
    return false;
  };
  const auto removed = [](const std::string& twin) { ASSERT_EQ(::unlink(twin.c_str()), 0); };
  const auto rewritten = [](const std::string& twin) { test::WriteFile(twin, "another document now\n"); };
  const std::string changedAside = Vault() + "/Financial/Jonah-Vesk/FY 2024/Invoice_Jonah-Vesk_INV-1_2024_2.txt";
  struct Case {
    std::string what;
    std::function<void(const std::string&)> change;
    std::string filedAt;
  };
  // The first round files the copy where its twin was, so the second has a
  // filed twin to rewrite.
  const std::vector<Case> cases = {{"removed", removed, Filed(1)}, {"rewritten", rewritten, changedAside}};
  int round = 0;
  for (const auto& c : cases) {
    const std::string inbox = dir_.Sub("round" + std::to_string(++round));
    test::WriteFile(inbox + "/scan0001.txt", Invoice("INV-1"));
    test::WriteFile(inbox + "/acme-" + std::to_string(10 + round) + ".txt", Invoice("INV-" + std::to_string(10 + round)));
    move::Engine e;
    e.StagingDir = Vault() + "/_To-Delete-After-Verification";
    e.VaultRoot = Vault();
    e.Computer = move::ThisComputer();
    auto got = move::LockVault(e);
    ASSERT_TRUE(got.has_value());
    std::optional<move::VaultLock> held(std::move(*got));
    test::RunOptions o;
    o.root = dir_.Sub("world");
    auto run = test::StartTavro({"--vault", Vault(), "ingest", inbox, "--select", "all", "--json"}, o);
    bool waiting = false;
    for (int i = 0; i < 6000 && !waiting; ++i) {
      waiting = opened(run->Pid());
      if (!waiting) ::usleep(10000);
    }
    ASSERT_TRUE(waiting) << c.what << ": " << run->Err();
    c.change(Filed(1));
    held.reset();
    ASSERT_EQ(run->Wait(std::chrono::seconds(60)), 0) << c.what << ": " << run->Err();
    json j = json::parse(run->Out(), nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << run->Out();
    std::map<std::string, std::string> filed;
    for (const auto& f : j["filed"]) filed[f["from"]] = f["to"];
    EXPECT_EQ(filed[inbox + "/scan0001.txt"], c.filedAt) << c.what << ": " << j.dump();
    EXPECT_EQ(test::ReadFile(c.filedAt), Invoice("INV-1")) << c.what;
  }
}

// Two runs filing the same inbox at once: the vault's lock lets one file at a
// time, the other files only what is still there as it was analysed. Every
// file is filed once, each run that filed something leaves one manifest of
// exactly its moves, and each manifest rolls back exactly those.
TEST_F(IngestE2E, ConcurrentRunsFileEachDocumentOnce) {
  for (int i = 4; i <= 15; ++i) test::WriteFile(In("acme-" + std::to_string(i) + ".txt"), Invoice("INV-" + std::to_string(i)));
  test::RunOptions o;
  o.root = dir_.Sub("world");
  std::vector<std::unique_ptr<test::Child>> runs;
  for (int i = 0; i < 2; ++i) runs.push_back(test::StartTavro({"--vault", Vault(), "ingest", In(), "--yes", "--json"}, o));
  std::set<std::string> manifests;
  std::map<std::string, std::string> filedBy;  // destination -> manifest
  for (auto& run : runs) {
    ASSERT_EQ(run->Wait(std::chrono::seconds(120)), 0) << run->Err();
    json j = json::parse(run->Out(), nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << run->Out();
    if (!j.contains("filed")) {
      EXPECT_FALSE(j.contains("manifest"));
      continue;
    }
    const std::string m = j["manifest"];
    EXPECT_TRUE(manifests.insert(m).second);
    for (const auto& f : j["filed"]) EXPECT_TRUE(filedBy.emplace(f["to"], m).second) << f["to"];
  }
  ASSERT_EQ(filedBy.size(), 16u);  // 15 text invoices and the PDF
  for (int n : {1, 2, 3, 4, 15, 500}) EXPECT_TRUE(filedBy.count(Filed(n))) << n;
  std::set<std::string> onDisk;
  for (const auto& [rel, _] : Manifests()) onDisk.insert(Vault() + "/manifests" + rel);
  EXPECT_EQ(onDisk, manifests);

  for (const auto& m : manifests) {
    auto read = move::ReadManifest(m);
    ASSERT_TRUE(read.has_value());
    std::set<std::string> own, restored;
    for (const auto& [dst, by] : filedBy) {
      if (by == m) own.insert(dst);
    }
    RunResult r = Tavro({"rollback", m, "--yes", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    json j = Parse(r);
    for (const auto& x : j["restored"]) restored.insert(x["from"]);
    EXPECT_EQ(restored, own);
    EXPECT_FALSE(j.contains("skipped"));
  }
  for (int i = 1; i <= 15; ++i) EXPECT_EQ(::access(In("acme-" + std::to_string(i) + ".txt").c_str(), F_OK), 0) << i;
  EXPECT_EQ(::access(In("invoice.pdf").c_str(), F_OK), 0);
}

// A filing killed while moving is finished by the next command that changes
// the vault: the document it moved gets its sidecar, tags and audit line.
// When its record is unreadable, that command names the document and the
// repair left among its own warnings.
TEST_F(IngestE2E, NextCommandFinishesAFilingThatWasKilled) {
  auto cfg = config::LoadFile(Vault() + "/vault.yaml");
  ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
  // Files `names` as `tavro ingest` does, killed as the second source is
  // retired: the first is filed, nothing after its move is written.
  auto killedFiling = [&](const std::vector<std::string>& names) {
    auto pl = ingest::New(&*cfg);
    ASSERT_TRUE(pl.has_value());
    std::vector<std::string> paths;
    for (const auto& n : names) paths.push_back(In(n));
    auto props = pl->Analyze(Context(), paths);
    ASSERT_TRUE(props.has_value());
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto lock = move::LockVault(*pl->Engine);
      if (!lock) ::_exit(2);
      pl->Engine->Held = &*lock;
      int retired = 0;
      pl->Engine->Rename = [&retired](const std::string& from, const std::string& to) -> Status {
        if (++retired == 2) ::raise(SIGKILL);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
          return Fail(Error::FromErrno(errno, "rename", from));
        }
        return {};
      };
      (void)pl->Execute(Context(), *props);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  };
  auto manifests = [&] {
    std::vector<std::string> out;
    for (const auto& [rel, _] : Manifests()) out.push_back(Vault() + "/manifests" + rel);
    return out;
  };

  killedFiling({"acme-1.txt", "acme-2.txt"});
  ASSERT_FALSE(sidecar::Read(Filed(1))->has_value());
  const std::string killed = manifests().at(0);
  RunResult r = Tavro({"ingest", In("acme-3.txt"), "--yes", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(Parse(r).contains("warnings")) << r.out;
  auto meta = sidecar::Read(Filed(1));
  ASSERT_TRUE(meta.has_value() && meta->has_value());
  EXPECT_EQ((*meta)->Identifier, "INV-1");
  EXPECT_EQ(*tags::Read(Filed(1)), (std::vector<std::string>{"active", "fy2024", "jonah-vesk"}));
  EXPECT_EQ(test::ReadFile(In("acme-2.txt")), Invoice("INV-2"));
  EXPECT_FALSE(std::filesystem::exists(Filed(2)));
  auto lines = audit::Log(Vault() + "/vault.log").Tail(0);
  ASSERT_TRUE(lines.has_value());
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ((*lines)[0].Paths, std::vector<std::string>{Filed(1)});
  EXPECT_EQ((*lines)[0].Manifest, killed);
  EXPECT_EQ((*lines)[0].Detail, (std::map<std::string, std::string>{{"documents", "1"}, {"skipped", "1"}}));
  EXPECT_EQ((*lines)[1].Paths, std::vector<std::string>{Filed(3)});

  for (int n : {4, 5}) test::WriteFile(In("acme-" + std::to_string(n) + ".txt"), Invoice("INV-" + std::to_string(n)));
  killedFiling({"acme-4.txt", "acme-5.txt"});
  test::WriteFile(Vault() + "/_To-Delete-After-Verification/" + ingest::FilingRecordName(), "{");
  RunResult damaged = Tavro({"ingest", In("acme-2.txt"), "--yes", "--json"});
  ASSERT_EQ(damaged.exitCode, 0) << damaged.err;
  json warnings = Parse(damaged)["warnings"];
  ASSERT_FALSE(warnings.empty()) << damaged.out;
  const std::string w = warnings[0];
  EXPECT_TRUE(w.starts_with("finishing an interrupted ingest (")) << w;
  EXPECT_TRUE(w.ends_with("`tavro ingest --reindex '" + Filed(4) + "'` writes its sidecar")) << w;
  EXPECT_FALSE(sidecar::Read(Filed(4))->has_value());
}

}  // namespace
}  // namespace tavro
