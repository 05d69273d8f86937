// `tavro lint` run as a user would, on vaults built in a temporary folder.
// Finder tags are real extended attributes.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "base/sha256.hpp"
#include "support/support.hpp"
#include "vaultkit/sidecar/sidecar.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro::test {
namespace {

using Strings = std::vector<std::string>;
using nlohmann::json;

// Every test starts with an empty temporary folder, builds a vault in it by hand or with `tavro
// init`, runs the command and checks exit code, output and files on disk. The exit codes these
// tests pin are 0 for success, 1 for a repair that failed part way, 2 for wrong usage, 3 for a
// missing approval and 4 when errors were found.
class LintE2E : public ::testing::Test {
 protected:
  // The extra text is appended straight after the people list, so text that begins with an
  // indented "- name:" adds a person, while a key at column one ends the list and opens a new
  // section.
  void MakeVault(const std::string& yaml = "") {
    WriteFile(root + "/vault.yaml",
              "version: 1\nvault_root: .\npeople:\n  - name: Jonah Vesk\n    tag: jonah\n"
              "  - name: Nina Vesk\n" +
                  yaml);
  }
  // The path is joined as plain text, so a `rel` that starts with "../" lands beside the vault
  // instead of inside it.
  void File(const std::string& rel, const std::string& text = "bytes") { WriteFile(root + "/" + rel, text); }
  // The file must exist first, as the tags are attributes of the file itself. A failed ASSERT
  // leaves only this helper: the test is marked failed but runs on.
  void Tag(const std::string& rel, const Strings& t) {
    auto s = tags::Write(root + "/" + rel, t);
    ASSERT_TRUE(s.has_value()) << s.error().Message();
  }
  void Sidecar(const std::string& rel, sidecar::Meta m) {
    auto s = sidecar::Write(root + "/" + rel, m);
    ASSERT_TRUE(s.has_value()) << s.error().Message();
  }
  bool Exists(const std::string& rel) { return ::access((root + "/" + rel).c_str(), F_OK) == 0; }

  // The default working directory lies outside the vault and stdin is empty, so a test has to name
  // its vault and give its approval through the arguments.
  RunResult Run(Strings args, const std::string& workDir = "/") {
    RunOptions o;
    o.root = world.Path();
    o.workDir = workDir;
    o.stdinText = "";
    return RunTavro(args, o);
  }
  RunResult RunIn(Strings args) {
    // `--vault` is a global option here and goes in front of the subcommand.
    args.insert(args.begin(), {"--vault", root});
    return Run(std::move(args));
  }
  static json Parse(const RunResult& r) {
    // With exceptions switched off, bad JSON comes back as a discarded value, so the failure can
    // show what the command printed, stderr included.
    auto j = json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.out << r.err;
    return j;
  }
  // "rule severity path [fixable] [-> target | +tag tag]" per finding.
  static Strings Summary(const json& findings) {
    // The findings keep the order of the report, so a comparison with this list also pins the
    // sorting.
    Strings out;
    for (const auto& f : findings) {
      std::string s = f["rule"].get<std::string>() + " " + f["severity"].get<std::string>() + " " +
                      f["path"].get<std::string>();
      if (f["fixable"].get<bool>()) s += " fixable";
      // `f` is const, and reading a missing key of a const json object is undefined. Optional keys
      // are therefore probed with contains() first.
      if (f.contains("repair")) {
        const auto& r = f["repair"];
        if (r.contains("move_to")) s += " -> " + r["move_to"].get<std::string>();
        if (r.contains("add_tag")) s += " +tag " + r["add_tag"].get<std::string>();
        if (r.contains("remove_tag")) s += " -tag " + r["remove_tag"].get<std::string>();
      }
      out.push_back(s);
    }
    return out;
  }

  // A vault that breaks every rule once at least.
  void EveryRuleVault() {
    // These three rules depend on vault.yaml. The doctype is written "Passport" here and
    // "passport" in the sidecars, and the two must still match for multiple-active to fire.
    MakeVault(
        "lint:\n  require_lifecycle_tag: true\n  single_active_per_doctype_per_person:\n    - Passport\n"
        "  forbid_passwords_in_filenames: true\n");
    // The name says nothing, but the sidecar gives doctype, owner, identifier and lifecycle. That
    // is enough for two repairs: a rename to Passport_Jonah-Vesk_X9.pdf and the tag "active".
    File("Identity/Jonah-Vesk/scan.pdf", "scan");
    Sidecar("Identity/Jonah-Vesk/scan.pdf", {.DocType = "passport",
                                             .Owners = {"Jonah Vesk"},
                                             .Identifier = "X9",
                                             .Fields = {{"lifecycle", "active"}}});
    // One file with two faults: a lower-case doctype and a place outside the person's folder. Both
    // findings propose the same target. The "superseded" tag keeps it out of the lifecycle and
    // multiple-active findings.
    File("Identity/passport_jonah-vesk_X3.pdf", "x3");
    Tag("Identity/passport_jonah-vesk_X3.pdf", {"superseded"});
    // "Gizmo" is no known doctype and "Blue" no known tag, so this file yields two findings,
    // neither of them fixable.
    File("Identity/Jonah-Vesk/Gizmo_Jonah-Vesk_X1.pdf");
    Tag("Identity/Jonah-Vesk/Gizmo_Jonah-Vesk_X1.pdf", {"superseded", "Blue"});
    File("Identity/Jonah-Vesk/Passport_Jonah-Vesk_A.pdf", "a");
    Tag("Identity/Jonah-Vesk/Passport_Jonah-Vesk_A.pdf", {"active"});
    // The recorded hash is that of "before" while the file holds "a", which makes the sidecar
    // stale.
    Sidecar("Identity/Jonah-Vesk/Passport_Jonah-Vesk_A.pdf",
            {.DocType = "passport", .SourceSHA = hash::SHA256Hex("before")});
    // The second active passport of the same person. multiple-active is reported on both files,
    // not just on the later one.
    File("Identity/Jonah-Vesk/Passport_Jonah-Vesk_B.pdf", "b");
    Tag("Identity/Jonah-Vesk/Passport_Jonah-Vesk_B.pdf", {"active"});
    File("Personal/Jonah-Vesk/Bank-PIN-2024.pdf");
    Tag("Personal/Jonah-Vesk/Bank-PIN-2024.pdf", {"superseded"});
    // A sidecar without its document Gone.pdf, the only finding of severity info in this vault.
    File("Identity/Jonah-Vesk/.Gone.pdf.meta.yaml", "doctype: passport\n");
    // Nothing here tells a doctype or an owner, so its name-grammar finding carries no repair,
    // unlike that of scan.pdf.
    File("Inbox/note.txt");
    Tag("Inbox/note.txt", {"superseded"});
  }

  TempDir world;
  // Initialised from `world`, so it must stay declared after it. The folder itself does not exist
  // until a test writes into it or runs init.
  std::string root = world.Path() + "/vault";
};

TEST_F(LintE2E, ListRulesWorksOutsideAnyVault) {
  auto r = Run({"lint", "--list-rules", "--json"}, world.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto j = Parse(r);
  EXPECT_EQ(j["status"], "ok");
  // Holds for a null value and for an absent key alike, since operator[] on a non-const json adds
  // a missing key as null.
  EXPECT_TRUE(j["findings"].is_null());
  EXPECT_EQ(j["counts"], json::object());
  // A new rule changes this count and, depending on where it sorts, the positions 5 and 17 used
  // below.
  ASSERT_EQ(j["rules"].size(), 18u);
  EXPECT_EQ(j["rules"][5], json::parse(R"j({"id":"missing-lifecycle-tag","severity":"warning","fixable":true,
      "description":"no lifecycle tag, where lint.require_lifecycle_tag is set; repairable only when the sidecar names one unambiguously"})j"));
  EXPECT_EQ(j["rules"][17]["id"], "wrong-folder");

  auto human = Run({"lint", "--list-rules"}, world.Path());
  ASSERT_EQ(human.exitCode, 0) << human.err;
  // The padding is part of the expected text: the severity fills eight columns even when no
  // "[fixable]" follows, hence the blanks after "error".
  EXPECT_NE(human.out.find(
      "missing-lifecycle-tag    warning  [fixable]\n"
      "    no lifecycle tag, where lint.require_lifecycle_tag is set; repairable only when the sidecar names one "
      "unambiguously\n"
      "multiple-active          error   \n"),
            std::string::npos)
      << human.out;
}

TEST_F(LintE2E, CleanVaultAndTheOneInfoFinding) {
  ASSERT_EQ(Run({"init", "--root", root}).exitCode, 0);
  auto r = RunIn({"lint"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "clean: no findings\n");

  File("Identity/.Gone.pdf.meta.yaml", "doctype: passport\n");
  auto j = Parse(RunIn({"lint", "--json"}));
  // A single info finding is enough to turn the status from "ok" to "findings".
  EXPECT_EQ(j["status"], "findings");
  EXPECT_EQ(j["counts"], json::parse(R"({"error":0,"warning":0,"info":1})"));
  EXPECT_EQ(Summary(j["findings"]), (Strings{"orphan-sidecar info Identity/.Gone.pdf.meta.yaml"}));
}

// A change a killed tavro left unfinished: the report's own summary says
// so, with or without findings, and so does its JSON; the exit code stays
// the findings'. Once it is finished the vault is clean again.
TEST_F(LintE2E, APendingBatchIsNamedInTheSummary) {
  ASSERT_EQ(Run({"init", "--root", root}).exitCode, 0);
  // The pending state is built by hand: a manifest with nothing but its header, and a lock file
  // whose content is the path of that manifest.
  const std::string manifest = root + "/manifests/20260101-000000_move.csv";
  WriteFile(manifest, "current_path,original_path,sha256\n");
  WriteFile(root + "/_To-Delete-After-Verification/.tavro.lock", manifest);
  const std::string what = "an interrupted move (" + manifest + ") is not finished";

  auto human = RunIn({"lint"});
  EXPECT_EQ(human.exitCode, 0) << human.err;
  // With a batch pending, the report must not call the vault clean even though there are no
  // findings.
  EXPECT_EQ(human.out, "pending: " + what + "\nno findings, but 1 interrupted change(s) pending, named above\n");
  EXPECT_TRUE(human.err.starts_with("warning: " + what)) << human.err;
  auto j = Parse(RunIn({"lint", "--json"}));
  EXPECT_EQ(j["status"], "ok");
  EXPECT_EQ(j["pending"], json::array({what}));

  // An info finding leaves the exit code at 0, so this shows the pending line standing ahead of a
  // finding without altering the code.
  File("Identity/.Gone.pdf.meta.yaml", "doctype: passport\n");
  auto found = RunIn({"lint"});
  EXPECT_EQ(found.exitCode, 0) << found.err;
  EXPECT_TRUE(found.out.starts_with("pending: " + what + "\ninfo: Identity/.Gone.pdf.meta.yaml [orphan-sidecar]"))
      << found.out;
  j = Parse(RunIn({"lint", "--json"}));
  EXPECT_EQ(j["status"], "findings");
  EXPECT_EQ(j["pending"], json::array({what}));

  // Nothing is fixable here, yet this run finishes the interrupted batch: the next report has no
  // "pending" key at all. The orphan sidecar is left alone, so it is removed by hand before the
  // last check.
  ASSERT_EQ(RunIn({"lint", "--fix", "--yes"}).exitCode, 0);
  j = Parse(RunIn({"lint", "--json"}));
  EXPECT_FALSE(j.contains("pending")) << j;
  ::unlink((root + "/Identity/.Gone.pdf.meta.yaml").c_str());
  EXPECT_EQ(RunIn({"lint"}).out, "clean: no findings\n");
}

// What ingest files, its own lint accepts: an invoice numbered PW-88213 is
// filed under that number, and the password rule does not take it for one.
TEST_F(LintE2E, ANameIngestProposesPassesThePasswordRule) {
  MakeVault("classify:\n  engine: rules\nlint:\n  forbid_passwords_in_filenames: true\n");
  const std::string inbox = world.Path() + "/in/acme.txt";
  WriteFile(inbox,
            "TAX INVOICE\nInvoice No: PW-88213\nInvoice Number: PW-88213\nDate: 2024-03-15\nBill to: Jonah Vesk\n");
  auto filed = RunIn({"ingest", inbox, "--yes", "--json"});
  ASSERT_EQ(filed.exitCode, 0) << filed.err;
  // Copied into a string because the parsed document is a temporary that is gone after this
  // statement.
  const std::string to = Parse(filed)["filed"][0]["to"];
  // Makes sure the number really became a part of the name, as otherwise the loop below would
  // prove nothing about the password rule.
  EXPECT_NE(to.find("_PW-88213_"), std::string::npos) << to;
  auto j = Parse(RunIn({"lint", "--json"}));
  for (const auto& f : j["findings"]) EXPECT_NE(f["rule"], "password-in-filename") << f.dump();
}

// The vault.yaml init writes, with one person added as the README says:
// their car and home policies are both live, and lint passes.
TEST_F(LintE2E, AFirstVaultWithTwoLivePoliciesLintsClean) {
  ASSERT_EQ(Run({"init", "--root", root}).exitCode, 0);
  std::string yaml = ReadFile(root + "/vault.yaml");
  const std::string none = "people: []\n";
  // The edit relies on the exact text init writes. Without this check a changed template would
  // make replace() throw on npos instead of failing with a clear message.
  ASSERT_NE(yaml.find(none), std::string::npos);
  yaml.replace(yaml.find(none), none.size(), "people:\n  - name: Jonah Vesk\n");
  WriteFile(root + "/vault.yaml", yaml);
  const std::string dir = "Insurance/Jonah-Vesk/FY 2026/";
  // Same person, same doctype, both tagged active: the situation that is an error for passports in
  // EveryRuleVault, where the doctype is listed under single_active_per_doctype_per_person.
  for (const std::string name : {"Insurance-Policy_Jonah-Vesk_Car-1_2026.pdf", "Insurance-Policy_Jonah-Vesk_Home-7_2026.pdf"}) {
    File(dir + name, name);
    Tag(dir + name, {"active"});
  }
  auto r = RunIn({"lint", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // Only errors are ruled out; findings of lower severity would still pass.
  EXPECT_EQ(Parse(r)["counts"]["error"], 0) << r.out;
}

TEST_F(LintE2E, EveryRuleReportedWithExitFour) {
  EveryRuleVault();
  auto r = RunIn({"lint", "--json"});
  ASSERT_EQ(r.exitCode, 4) << r.err;
  auto j = Parse(r);
  EXPECT_EQ(j["command"], "lint");
  EXPECT_EQ(j["status"], "findings");
  const std::string J = "Identity/Jonah-Vesk/";
  // Sorted by path in byte order, then by rule. "." comes before "G", and "Identity/J" before
  // "Identity/p", because capitals sort ahead of small letters; for scan.pdf, "missing-" comes
  // before "name-".
  EXPECT_EQ(Summary(j["findings"]),
            (Strings{
                "orphan-sidecar info " + J + ".Gone.pdf.meta.yaml",
                "unknown-doctype warning " + J + "Gizmo_Jonah-Vesk_X1.pdf",
                "unknown-tag warning " + J + "Gizmo_Jonah-Vesk_X1.pdf",
                "multiple-active error " + J + "Passport_Jonah-Vesk_A.pdf",
                "stale-sidecar warning " + J + "Passport_Jonah-Vesk_A.pdf",
                "multiple-active error " + J + "Passport_Jonah-Vesk_B.pdf",
                "missing-lifecycle-tag warning " + J + "scan.pdf fixable +tag active",
                "name-grammar error " + J + "scan.pdf fixable -> " + J + "Passport_Jonah-Vesk_X9.pdf",
                "name-normalization warning Identity/passport_jonah-vesk_X3.pdf fixable -> " + J +
                    "Passport_Jonah-Vesk_X3.pdf",
                "wrong-folder warning Identity/passport_jonah-vesk_X3.pdf fixable -> " + J +
                    "Passport_Jonah-Vesk_X3.pdf",
                "name-grammar error Inbox/note.txt",
                "unfiled warning Inbox/note.txt",
                "name-grammar error Personal/Jonah-Vesk/Bank-PIN-2024.pdf",
                "password-in-filename error Personal/Jonah-Vesk/Bank-PIN-2024.pdf",
            }));
  // Adds up to the 14 findings listed above.
  EXPECT_EQ(j["counts"], json::parse(R"({"error":6,"warning":7,"info":1})"));
  // Counts findings, not files: two belong to scan.pdf and two to passport_jonah-vesk_X3.pdf.
  EXPECT_EQ(j["fixable"], 4);
  EXPECT_FALSE(j.contains("fixed"));
  EXPECT_FALSE(j.contains("manifest"));
  // Index 2 is the unknown-tag finding. The tag was written as "Blue" and is reported in lower
  // case.
  EXPECT_EQ(j["findings"][2]["message"],
            "Finder tag \"blue\" is not in this vault's vocabulary; add it to tags: in vault.yaml, or remove it from "
            "the file");
  EXPECT_EQ(j["findings"][3]["message"],
            "2 documents are tagged active for doctype \"passport\" and jonah-vesk (" + J +
                "Passport_Jonah-Vesk_A.pdf, " + J +
                "Passport_Jonah-Vesk_B.pdf); if one replaces another, mark the old one with `tavro supersede`; if "
                "each is live, take \"passport\" out of lint.single_active_per_doctype_per_person in vault.yaml");

  auto human = RunIn({"lint"});
  EXPECT_EQ(human.exitCode, 4);
  EXPECT_NE(human.out.find("error: Personal/Jonah-Vesk/Bank-PIN-2024.pdf [password-in-filename]\n    filename "
                           "contains a password-looking token \"PIN\";"),
            std::string::npos)
      << human.out;
  // The severities appear in alphabetical order here, not by weight.
  EXPECT_NE(human.out.find("\n14 finding(s): error=6 info=1 warning=7 (4 fixable)\n"), std::string::npos)
      << human.out;
}

TEST_F(LintE2E, FixNeedsApproval) {
  EveryRuleVault();
  auto r = RunIn({"lint", "--fix", "--json"});
  // Without `--yes` the run stops at the question of approval, and that code takes the place of
  // the 4 a plain lint gives for this vault.
  EXPECT_EQ(r.exitCode, 3);
  auto j = Parse(r);
  EXPECT_EQ(j["status"], "confirmation_required");
  EXPECT_EQ(j["fixable"], 4);
  // `--propose-only` wins over `--yes`: the plan is printed and nothing is touched, so not even
  // the manifests folder appears.
  auto p = RunIn({"lint", "--fix", "--propose-only", "--yes"});
  EXPECT_EQ(p.exitCode, 0) << p.err;
  EXPECT_NE(p.out.find("\n4 finding(s) can be repaired automatically:\n"
                       "  Identity/Jonah-Vesk/scan.pdf  +tag active\n"
                       "  Identity/Jonah-Vesk/scan.pdf  -> Identity/Jonah-Vesk/Passport_Jonah-Vesk_X9.pdf\n"),
            std::string::npos)
      << p.out;
  EXPECT_TRUE(Exists("Identity/Jonah-Vesk/scan.pdf"));
  EXPECT_FALSE(Exists("manifests"));
}

TEST_F(LintE2E, FixMovesInOneManifestTagsAndRollsBack) {
  EveryRuleVault();
  auto r = RunIn({"lint", "--fix", "--yes", "--json"});
  // Success means the repairs went through, not that the vault is in order: errors without a
  // repair, such as those of Bank-PIN-2024.pdf, are still there.
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  auto j = Parse(r);
  EXPECT_EQ(j["status"], "ok");
  EXPECT_EQ(j["counts"]["error"], 6);  // the vault as it was before the repairs
  const std::string J = "Identity/Jonah-Vesk/";
  EXPECT_EQ(Summary(j["fixed"]), (Strings{
                                     "missing-lifecycle-tag warning " + J + "scan.pdf fixable +tag active",
                                     "name-grammar error " + J + "scan.pdf fixable -> " + J + "Passport_Jonah-Vesk_X9.pdf",
                                     "name-normalization warning Identity/passport_jonah-vesk_X3.pdf fixable -> " +
                                         J + "Passport_Jonah-Vesk_X3.pdf",
                                     "wrong-folder warning Identity/passport_jonah-vesk_X3.pdf fixable -> " + J +
                                         "Passport_Jonah-Vesk_X3.pdf",
                                 }));
  EXPECT_FALSE(j.contains("skipped_fixes"));
  const std::string manifest = j["manifest"].get<std::string>();
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(manifest.rfind(root + "/manifests/", 0), 0u) << manifest;
  EXPECT_TRUE(manifest.ends_with("_lint-fix.csv")) << manifest;
  EXPECT_EQ(ReadFile(manifest).find("current_path,original_path,sha256\n"), 0u);

  EXPECT_EQ(ReadFile(root + "/" + J + "Passport_Jonah-Vesk_X9.pdf"), "scan");
  // Its two findings named one target, so a single move settles both.
  EXPECT_EQ(ReadFile(root + "/" + J + "Passport_Jonah-Vesk_X3.pdf"), "x3");
  EXPECT_FALSE(Exists(J + "scan.pdf"));
  EXPECT_EQ(tags::Read(root + "/" + J + "Passport_Jonah-Vesk_X9.pdf").value(), (Strings{"active"}));
  EXPECT_TRUE(Exists(J + ".Passport_Jonah-Vesk_X9.pdf.meta.yaml"));  // the sidecar travelled along
  EXPECT_FALSE(Exists("vault.log"));  // lint writes no audit line

  // Afterwards only what cannot be proven is left, and nothing is fixable.
  auto again = Parse(RunIn({"lint", "--json"}));
  EXPECT_EQ(again["fixable"], 0);

  // Takes the manifest of the fix run and must bring back the old names with their contents.
  auto back = RunIn({"rollback", manifest, "--yes", "--json"});
  ASSERT_EQ(back.exitCode, 0) << back.out << back.err;
  EXPECT_EQ(ReadFile(root + "/" + J + "scan.pdf"), "scan");
  EXPECT_EQ(ReadFile(root + "/Identity/passport_jonah-vesk_X3.pdf"), "x3");
  EXPECT_FALSE(Exists(J + "Passport_Jonah-Vesk_X9.pdf"));
}

// A vault filed by an earlier tavro, which dropped the letters outside ASCII
// from a doctype's slug and from a person's tag: lint names each old form,
// --fix renames the file and retags it as tavro writes them now, and the
// rename rolls back. A new filing writes the letters in ASCII from the start.
TEST_F(LintE2E, NamesAnEarlierTavroWroteWithLettersDroppedAreRepairedReversibly) {
  // The first line continues the people list of MakeVault; "doctypes:" then opens a section of its
  // own.
  MakeVault("  - name: Paweł Nowak\n"
            "doctypes:\n  - name: Wyciąg z rachunku\n    category: financial\n"
            "    match: {keywords: [wyciąg z rachunku]}\n");
  const std::string dir = "Financial/Paweł-Nowak/FY 2019/";
  // The old doctype slug has a hyphen where "ą" stood, and the old tag "pawe-nowak" simply lacks
  // the "ł". The person's name in folder and file name keeps its letters in both forms, so only
  // the doctype part changes.
  const std::string old = dir + "Wyci-G-Z-Rachunku_Paweł-Nowak_PKO_2019.pdf";
  File(old, "statement");
  Tag(old, {"pawe-nowak", "active"});

  auto j = Parse(RunIn({"lint", "--json"}));
  const std::string now = dir + "Wyciag-Z-Rachunku_Paweł-Nowak_PKO_2019.pdf";
  // One rule, two findings on one file: a rename, and a swap of tags that adds the new form and
  // removes the old one in a single repair.
  EXPECT_EQ(Summary(j["findings"]), (Strings{"dropped-letters warning " + old + " fixable -> " + now,
                                             "dropped-letters warning " + old + " fixable +tag pawel-nowak -tag pawe-nowak"}));
  EXPECT_EQ(j["findings"][0]["message"],
            "doctype \"wyci-g-z-rachunku\" is \"wyciag-z-rachunku\" as an earlier tavro wrote it, with the letters "
            "outside ASCII dropped; --fix can rename it to \"Wyciag-Z-Rachunku_Paweł-Nowak_PKO_2019.pdf\"");

  auto fixed = RunIn({"lint", "--fix", "--yes", "--json"});
  ASSERT_EQ(fixed.exitCode, 0) << fixed.out << fixed.err;
  auto f = Parse(fixed);
  EXPECT_EQ(f["fixed"].size(), 2u) << fixed.out;
  EXPECT_EQ(ReadFile(root + "/" + now), "statement");
  // The old tag must be gone, not merely joined by the new one, while the unrelated "active"
  // survives the rename.
  EXPECT_EQ(tags::Read(root + "/" + now).value(), (Strings{"active", "pawel-nowak"}));
  EXPECT_EQ(Parse(RunIn({"lint", "--json"}))["findings"], json::array());

  auto back = RunIn({"rollback", f["manifest"].get<std::string>(), "--yes", "--json"});
  ASSERT_EQ(back.exitCode, 0) << back.out << back.err;
  EXPECT_EQ(ReadFile(root + "/" + old), "statement");
  EXPECT_FALSE(Exists(now));

  // Written next to the vault, as a document still to be ingested. Its text has neither a year nor
  // a number, so the year is given as an option.
  File("../inbox/pko.txt", "Wyciąg z rachunku\nPaweł Nowak\n");
  auto proposed = Parse(RunIn({"ingest", world.Path() + "/inbox", "--propose-only", "--json",
                               "--set-doctype", "Wyciąg z rachunku", "--set-year", "2019"}));
  ASSERT_EQ(proposed["proposals"].size(), 1u) << proposed.dump();
  // "Pko" can only come from the file name pko.txt, as the text does not contain it. Unlike the
  // paths in lint findings, `dest` is absolute.
  EXPECT_EQ(proposed["proposals"][0]["dest"], root + "/" + dir + "Wyciag-Z-Rachunku_Paweł-Nowak_Pko_2019.txt");
  // The quotes are part of the search, so only a whole tag matches.
  EXPECT_NE(proposed["proposals"][0]["tags"].dump().find("\"pawel-nowak\""), std::string::npos)
      << proposed["proposals"][0].dump();
}

TEST_F(LintE2E, FixWithTwoFilesClaimingOneTargetRepairsTheRest) {
  MakeVault();
  // The names differ only in the case of the first letter, so the file system must tell cases
  // apart for both to exist. Both repairs lead to Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1.pdf.
  File("Identity/Passport_Jonah-Vesk_X1.pdf", "upper");
  File("Identity/passport_jonah-vesk_X1.pdf", "lower");
  File("Identity/Passport_Nina-Vesk_X2.pdf", "nina");
  auto r = RunIn({"lint", "--fix", "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The capital "P" sorts first and gets the target. The other file is skipped with a warning, and
  // the run still exits with 0 and repairs the unrelated file.
  EXPECT_NE(r.err.find("warning: Identity/passport_jonah-vesk_X1.pdf: cannot move to "
                       "Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1.pdf: another repair of this run moves a file there\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("repaired 2 finding(s)\nmanifest: " + root + "/manifests/"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(root + "/Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1.pdf"), "upper");
  EXPECT_EQ(ReadFile(root + "/Identity/Nina-Vesk/Passport_Nina-Vesk_X2.pdf"), "nina");
  EXPECT_EQ(ReadFile(root + "/Identity/passport_jonah-vesk_X1.pdf"), "lower");

  // Now the target is taken, and the skipped file stays reported.
  auto j = Parse(RunIn({"lint", "--fix", "--yes", "--json"}));
  EXPECT_EQ(j["status"], "ok");
  EXPECT_FALSE(j.contains("fixed"));
  // Two skipped findings but one warning: name-normalization and wrong-folder share the same
  // blocked move. With nothing moved, no manifest is written.
  EXPECT_EQ(j["skipped_fixes"].size(), 2u);
  EXPECT_FALSE(j.contains("manifest"));
  EXPECT_EQ(j["warnings"], json::array({"Identity/passport_jonah-vesk_X1.pdf: cannot move to "
                                        "Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1.pdf: destination already exists"}));
}

TEST_F(LintE2E, FixWithNothingFixableIsPlainLint) {
  MakeVault();
  File("Inbox/note.txt");
  // No `--yes` is given, yet the result is 4 and not 3: approval is asked for only when there is
  // something to repair.
  auto r = RunIn({"lint", "--fix", "--json"});
  EXPECT_EQ(r.exitCode, 4);
  auto j = Parse(r);
  EXPECT_EQ(j["status"], "findings");
  EXPECT_EQ(j["fixable"], 0);
}

TEST_F(LintE2E, FixFailingPartWayReportsWhatWasRepaired) {
  MakeVault();
  File("Identity/Passport_Jonah-Vesk_X1.pdf", "one");
  File("Identity/Passport_Nina-Vesk_X2.pdf", "two");
  // A plain file in place of the folder makes the second move fail. Jonah's file sorts before
  // Nina's, so one repair is already done by then.
  File("Identity/Nina-Vesk", "a file where the folder should be");
  auto r = RunIn({"lint", "--fix", "--yes", "--json"});
  ASSERT_EQ(r.exitCode, 1) << r.out << r.err;
  auto j = Parse(r);
  EXPECT_EQ(j["status"], "error");
  EXPECT_TRUE(j["message"].get<std::string>().starts_with("lint --fix: ")) << j["message"];
  // The error report still has to tell what changed: one warning for the finished repair and one
  // with the path of the manifest that recorded it.
  ASSERT_EQ(j["warnings"].size(), 2u) << j["warnings"];
  EXPECT_EQ(j["warnings"][0], "Identity/Passport_Jonah-Vesk_X1.pdf: repaired [wrong-folder] before the failure");
  EXPECT_TRUE(j["warnings"][1].get<std::string>().starts_with("manifest: " + root + "/manifests/"));
  // The finished move stays in place; a failure does not undo it.
  EXPECT_EQ(ReadFile(root + "/Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1.pdf"), "one");
}

TEST_F(LintE2E, PositionalArgumentIsAUsageError) {
  // The vault is valid, so the usage error can only come from the extra argument.
  MakeVault();
  EXPECT_EQ(RunIn({"lint", "extra"}).exitCode, 2);
}

}  // namespace
}  // namespace tavro::test
