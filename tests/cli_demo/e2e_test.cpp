// The demo vault and the doctor as a new user meets them: through the built
// program, in a private home, with the real poppler and qpdf tools judging
// the PDFs.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include "base/path.hpp"
#include "base/process.hpp"
#include "support/support.hpp"

namespace tavro::cli {
namespace {

using nlohmann::json;
using Strings = std::vector<std::string>;
namespace stdfs = std::filesystem;

// Fixture: world_ is one temporary folder per test, handed to every run as its root. Tavro runs
// the built program and Tool runs an outside judge such as qpdf; both return exit code, stdout and
// stderr, which the tests compare with exact text. The vault itself is made by each test, under a
// name of its own.
class DemoE2E : public ::testing::Test {
 protected:
  // PATH is set outright, not extended: bin_ comes first, so a program put there by FakeTool wins
  // over a system one, and a tool installed in some other folder is not seen. Without this the
  // rows doctor prints would depend on the machine of whoever runs the tests.
  test::RunResult Tavro(const Strings& args, std::optional<std::string> workDir = std::nullopt) {
    test::RunOptions o;
    o.root = world_.Path();
    o.workDir = workDir;
    o.env["PATH"] = bin_ + ":/usr/bin:/bin";
    return test::RunTavro(args, o);
  }
  // Sets no PATH for the run, so callers look the tool up with proc::LookPath first and pass the
  // result as argv[0].
  test::RunResult Tool(const Strings& argv) {
    test::RunOptions o;
    o.root = world_.Path();
    return test::RunProgram(argv, o);
  }
  // A fake program on the runs' PATH.
  void FakeTool(const std::string& name) {
    // Must land in bin_, the first folder on the PATH that Tavro() sets; the script does nothing
    // but succeed.
    const std::string p = bin_ + "/" + name;
    test::WriteFile(p, "#!/bin/sh\nexit 0\n");
    // A PATH lookup passes over a file without execute bits. ASSERT_EQ leaves only this helper
    // when it fails; the calling test carries on with the failure recorded.
    ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
  }
  // Walks all folders below root and keeps files whose last extension is exactly .pdf, so a
  // sidecar such as .x.pdf.meta.yaml is not counted.
  Strings PDFs(const std::string& root) const {
    Strings out;
    for (const auto& e : stdfs::recursive_directory_iterator(root))
      if (e.path().extension() == ".pdf") out.push_back(e.path().string());
    // Directory iteration has no defined order; sorting makes failures come in the same order on
    // each run.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Keeps the report's own order, so comparing the result checks the order of the rows as well as
  // their presence. Tests that read checks by index depend on that order.
  static Strings Names(const json& doc) {
    Strings out;
    for (const auto& c : doc["checks"]) out.push_back(c["name"]);
    return out;
  }

  // Must stay above bin_: members are initialised in the order they are declared, and bin_ calls
  // world_.Sub.
  test::TempDir world_;
  std::string bin_ = world_.Sub("bin");
};

TEST_F(DemoE2E, InitDemoWritesEighteenValidPDFsAndTheAuditLine) {
  const std::string root = world_.Sub("vault");
  auto r = Tavro({"init", "--root", root, "--demo", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  const json out = json::parse(r.out);
  EXPECT_EQ(out["status"], "ok");
  EXPECT_EQ(out["demo"], true);
  EXPECT_EQ(out["documents"], 18);
  // An absent warnings key and an empty list both pass, since value() supplies the empty array
  // when the key is missing.
  EXPECT_EQ(out.value("warnings", json::array()), json::array());

  const Strings pdfs = PDFs(root);
  // Counts the files on disk, apart from the number the command reported, and stops here if it is
  // off, so that the loop below cannot pass on too few PDFs.
  ASSERT_EQ(pdfs.size(), 18u);
  for (const auto& pdf : pdfs) {
    auto info = Tool({proc::LookPath("pdfinfo"), pdf});
    ASSERT_EQ(info.exitCode, 0) << pdf << info.err;
    // (?m) lets ^ and $ match at each line of pdfinfo's report instead of only at the ends of the
    // whole text. The $ matters: without it a count of 12 pages would match too.
    EXPECT_TRUE(RE2::PartialMatch(info.out, R"((?m)^Pages:\s+1$)")) << info.out;
    auto check = Tool({proc::LookPath("qpdf"), "--check", pdf});
    EXPECT_EQ(check.exitCode, 0) << pdf << check.out << check.err;
    // The dash sends the text to stdout, so nothing is written beside the PDF in the vault.
    auto text = Tool({proc::LookPath("pdftotext"), pdf, "-"});
    ASSERT_EQ(text.exitCode, 0) << pdf;
    // The file name begins with the title-cased doctype and then the owners.
    const std::string name = stdfs::path(pdf).filename().string();
    // Hyphens join words within a part and underscores part the fields, so
    // Tax-Return_Jonah-Vesk_Revenue-Service_2025.pdf gives Tax-Return and the text must open with
    // "Tax-Return - ".
    const std::string doctype = name.substr(0, name.find('_'));
    EXPECT_TRUE(text.out.starts_with(doctype + " - ")) << pdf << "\n" << text.out;
  }
  // One document is checked in full: its exact folder and name, and a heading where the issuer is
  // written with a space, though the file name has a hyphen there.
  auto tax = Tool({proc::LookPath("pdftotext"),
                   root + "/Financial/Jonah-Vesk/FY 2025/Tax-Return_Jonah-Vesk_Revenue-Service_2025.pdf", "-"});
  EXPECT_TRUE(tax.out.starts_with("Tax-Return - Revenue Service\n")) << tax.out;
  EXPECT_NE(tax.out.find("INCOME TAX RETURN - SELF ASSESSMENT"), std::string::npos);

  const std::string log = test::ReadFile(root + "/vault.log");
  // Exactly one line feed means one entry, which is what lets the whole file be parsed below as a
  // single JSON value.
  ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
  const json entry = json::parse(log);
  EXPECT_EQ(entry["op"], "init-demo");
  EXPECT_EQ(entry["paths"].size(), 18u);
  // Values in an audit line's detail are strings, so this is "18" where the command's own output
  // has the number 18.
  EXPECT_EQ(entry["detail"], json({{"documents", "18"}}));

  // The vault is usable at once: find sees every document, the log shows the line.
  auto found = Tavro({"find", "--json"}, root);
  // This run gets no --vault, only root as its working folder, so it also shows that the vault is
  // found from there.
  ASSERT_EQ(found.exitCode, 0) << found.err;
  EXPECT_EQ(json::parse(found.out)["count"], 18);
  auto logged = Tavro({"log", "--json"}, root);
  ASSERT_EQ(logged.exitCode, 0) << logged.err;
  const json entries = json::parse(logged.out)["entries"];
  // Still one entry after the find above: searching leaves no audit line.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["op"], "init-demo");

  const std::string yaml = test::ReadFile(root + "/vault.yaml");
  // Compared as raw text, so the order of the people and the indentation count; a change in how
  // the YAML is laid out fails here even if it would parse to the same values.
  EXPECT_NE(yaml.find("people:\n  - name: Jonah Vesk\n    tag: jonah-vesk\n  - name: Nina Vesk\n    tag: nina-vesk\n"),
            std::string::npos);
  EXPECT_NE(yaml.find("  areas:\n    - tax\n    - warranty\n"), std::string::npos);
}

TEST_F(DemoE2E, DemoIntoAnOccupiedFolderRefusesAndWithForceKeepsEverything) {
  const std::string root = world_.Sub("full");
  // Written as b, a, c on purpose: the refusal must name a.txt first, whatever order the files
  // were made in.
  test::WriteFile(root + "/b.txt", "b");
  test::WriteFile(root + "/a.txt", "a");
  test::WriteFile(root + "/c.txt", "c");
  test::WriteFile(root + "/.hidden", "h");
  // This file is written only after the refused run, so that the refusal's list is about the four
  // files above alone.
  const std::string taken = root + "/Travel/Nina-Vesk/Boarding-Pass_Nina-Vesk_Corvid-Airways_2026.pdf";

  auto refused = Tavro({"init", "--root", root, "--demo"});
  EXPECT_EQ(refused.exitCode, 1);
  // Two names are shown and the rest counted: a.txt and b.txt, then 1 more for c.txt. The hidden
  // file is left out, or it would say 2 more.
  EXPECT_EQ(refused.err, "tavro: " + root +
                             " already holds \"a.txt\", \"b.txt\" and 1 more; --demo writes 18 invented documents "
                             "and would mix them in among these. Point --root at an empty folder, or pass --force "
                             "to do it here anyway (nothing existing is overwritten either way)\n")
      << refused.err;
  // A file where a demo document goes: --force must keep it.
  test::WriteFile(taken, "not a demo");
  // The refusal comes before anything is written, so there is no configuration left behind either.
  EXPECT_FALSE(stdfs::exists(root + "/vault.yaml"));

  auto forced = Tavro({"init", "--root", root, "--demo", "--force", "--json"});
  ASSERT_EQ(forced.exitCode, 0) << forced.err;
  const json out = json::parse(forced.out);
  // One of the 18 places is taken, so 17 are written and the warning names the one that was kept.
  EXPECT_EQ(out["documents"], 17);
  EXPECT_EQ(out.value("warnings", json::array()), json::array({taken + " already exists; kept it and skipped that demo document"}));
  EXPECT_EQ(test::ReadFile(taken), "not a demo");
  EXPECT_EQ(test::ReadFile(root + "/a.txt"), "a");
  EXPECT_EQ(test::ReadFile(root + "/.hidden"), "h");
  // 17 new documents and the kept file, which also ends in .pdf.
  EXPECT_EQ(PDFs(root).size(), 18u);
}

TEST_F(DemoE2E, DoctorOutsideAnyVaultFailsTheVaultRowOnly) {
  test::TempDir nowhere;
  auto r = Tavro({"doctor", "--json"}, nowhere.Path());
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // A failing check is part of the report on stdout; stderr stays empty although the exit code is
  // 1.
  EXPECT_EQ(r.err, "");
  const json out = json::parse(r.out);
  EXPECT_EQ(out["command"], "doctor");
  EXPECT_EQ(out["status"], "error");
  EXPECT_EQ(out["ok"], false);
  EXPECT_FALSE(out.contains("vault_name"));
  // Without a vault only these six rows appear; those that need its configuration, such as storage
  // or classify:chain, are left out. The indexes used below count along this list.
  EXPECT_EQ(Names(out), (Strings{"vault", "spotlight", "pdftotext", "tavro-nativa", "brctl", "ollama"}));
  EXPECT_EQ(out["checks"][0]["status"], "fail");
  EXPECT_EQ(out["checks"][0]["fix"], "run `tavro init`, or pass --vault <path to vault.yaml>");
  EXPECT_EQ(out["checks"][1]["status"], "unavailable");
  EXPECT_EQ(out["checks"][1]["detail"], "not available on Linux: mdfind is the macOS Spotlight tool");
  EXPECT_EQ(out["checks"][2]["detail"], "/usr/bin/pdftotext");
  // The OCR helper is built beside tavro, where it is installed too.
  EXPECT_EQ(out["checks"][3], json({{"name", "tavro-nativa"},
                                    {"status", "ok"},
                                    {"detail", path::Dir(test::TavroBinary()) +
                                                   "/tavro-nativa (OCR available; Apple's on-device model is not)"},
                                    {"reason", "ocr_only"},
                                    {"path", path::Dir(test::TavroBinary()) + "/tavro-nativa"}}));
  // The counts add up to the six rows: vault fails, pdftotext and tavro-nativa are ok, spotlight
  // and brctl are unavailable, and ollama is the one warning.
  EXPECT_EQ(out["counts"], json({{"fail", 1}, {"ok", 2}, {"unavailable", 2}, {"warn", 1}}));
  // Depends on the machine the test runs on, so either value will do.
  EXPECT_TRUE(out["platform"] == "linux/amd64" || out["platform"] == "linux/arm64");

  // Tools of macOS: what tavro does without them, never a package to install.
  EXPECT_EQ(out["checks"][1]["impact"],
            "full-text queries fall back to a filesystem walk, which is slower but complete");
  EXPECT_FALSE(out["checks"][1].contains("fix"));
  EXPECT_EQ(out["checks"][4]["detail"], "not available on Linux: brctl is the macOS tool for iCloud Drive");
  EXPECT_FALSE(out["checks"][4].contains("fix"));

  auto human = Tavro({"doctor"}, nowhere.Path());
  EXPECT_EQ(human.exitCode, 1);
  EXPECT_NE(human.out.find("\nFAIL  vault                  no vault.yaml found"), std::string::npos) << human.out;
  // The same counts as in the JSON report. The two tools unavailable on Linux stand apart from the
  // warnings and failures and do not add to either.
  EXPECT_TRUE(human.out.ends_with(
      "\n2 ok, 1 warning(s), 1 failure(s); 2 not available on Linux\ncore function is NOT available: fix the 1 "
      "FAIL row(s) above\n"))
      << human.out;
}

// What a program needs of doctor's rows and of a failed command stands in
// fields beside the sentences: a vault.yaml mistake's kind, key and line, a
// row's reason, the classifier chain's plan, where a tool was found.
TEST_F(DemoE2E, ProblemsAndReasonsAreFieldsBesideTheSentences) {
  const std::string root = world_.Sub("v");
  ASSERT_EQ(Tavro({"init", "--root", root}).exitCode, 0);
  const std::string file = root + "/vault.yaml";
  const std::string yaml = test::ReadFile(file);
  const int lines = static_cast<int>(std::count(yaml.begin(), yaml.end(), '\n'));
  // Finds a row by name, because the indexes differ with and without a vault. It returns a copy,
  // or null when there is no such row; a field read from null is null, so comparing it with text
  // fails the check instead of stopping the test.
  const auto row = [](const json& report, const std::string& name) {
    for (const auto& c : report["checks"]) {
      if (c["name"] == name) return c;
    }
    return json();
  };

  const json fine = json::parse(Tavro({"--vault", file, "doctor", "--json"}).out);
  // The chosen engine is apple, but it cannot run here, so it moves to skipped and the rules are
  // all that is left in order. Each one-element brace list becomes a JSON array.
  EXPECT_EQ(row(fine, "classify:chain")["plan"],
            json({{"engine", "apple"}, {"order", {"rules"}}, {"skipped", {"apple"}}}));
  EXPECT_EQ(row(fine, "classify:chain")["detail"], "apple: rules (skipped, unavailable: apple)");
  // Two rows about the same tool with different reasons: the OCR tier is not switched on in the
  // vault, while the program itself is not on PATH.
  EXPECT_EQ(row(fine, "ocr:ollama")["reason"], "not_enabled");
  EXPECT_EQ(row(fine, "ollama")["reason"], "not_installed");
  EXPECT_EQ(row(fine, "ollama")["detail"], "ollama not found on PATH");
  EXPECT_EQ(row(fine, "pdftotext")["path"], "/usr/bin/pdftotext");
  EXPECT_EQ(row(fine, "spotlight")["reason"], "mac_only");
  EXPECT_EQ(row(fine, "tavro-nativa")["reason"], "ocr_only");
  EXPECT_EQ(row(fine, "tavro-nativa")["path"], path::Dir(test::TavroBinary()) + "/tavro-nativa");
  EXPECT_FALSE(row(fine, "vault").contains("problem"));

  // Starts again from the text that init wrote, so each mistake in this test is the only one in
  // the file.
  test::WriteFile(file, yaml + "doctypes:\n  - name: receipt\n    category: financal\n");
  const json wrong = json::parse(Tavro({"--vault", file, "doctor", "--json"}).out);
  const json vault = row(wrong, "vault");
  EXPECT_EQ(vault["detail"], file + ": doctypes.receipt: category \"financal\" is not defined in structure");
  // The key gives the entry by its index, doctypes[0], where the sentence gives it by its name,
  // doctypes.receipt.
  EXPECT_EQ(vault["problem"], json({{"code", "undefined_category"},
                                    {"key", "doctypes[0].category"},
                                    {"line", lines + 3},
                                    {"value", "financal"},
                                    {"file", file}}));
  // Any command that needs the vault fails with the same fields.
  auto find = Tavro({"--vault", file, "find", "--json"});
  EXPECT_EQ(find.exitCode, 1);
  // A failed find writes its JSON to stderr, unlike doctor, whose report goes to stdout even when
  // a row fails.
  const json failed = json::parse(find.err);
  EXPECT_EQ(failed["message"], vault["detail"]);
  EXPECT_EQ(failed["problem"], vault["problem"]);

  // The category is valid this time and only the expression is wrong: its group is never closed.
  // It stands on the fifth appended line, hence lines + 5.
  test::WriteFile(file, yaml + "doctypes:\n  - name: receipt\n    category: financial\n    extract:\n"
                               "      total: 'total ([0-9]+'\n");
  // The configuration as a whole loads, so the problem shows in the doctypes row and not in the
  // vault row.
  const json doctypes = row(json::parse(Tavro({"--vault", file, "doctor", "--json"}).out), "doctypes");
  EXPECT_EQ(doctypes["status"], "fail");
  EXPECT_EQ(doctypes["problem"], json({{"code", "bad_expression"},
                                       {"key", "doctypes[0].extract.total"},
                                       {"line", lines + 5},
                                       {"value", "total ([0-9]+"},
                                       {"reason", "missing_paren"},
                                       {"file", file}}));

  // A quote left open is placed where it opened, though the reading goes on
  // to the next quote, lines below.
  const size_t version = yaml.find("version: 1\n");
  ASSERT_NE(version, std::string::npos);
  // The line feeds before version give the lines above it; one more is its own line, and the
  // inserted line comes right after. With version on the first line that is 0 + 2 = 2.
  const int opened = static_cast<int>(std::count(yaml.begin(), yaml.begin() + version, '\n')) + 2;
  // 11 is the length of "version: 1" with its line feed, so the text goes in at the start of the
  // next line. The apostrophe does not close the double quote.
  test::WriteFile(file, std::string(yaml).insert(version + 11, "name: \"Anna's papers\n"));
  const json open = json::parse(Tavro({"--vault", file, "find", "--json"}).err);
  EXPECT_EQ(open["problem"]["code"], "syntax");
  EXPECT_EQ(open["problem"]["line"], opened) << open;
  EXPECT_NE(open["message"].get<std::string>().find("line " + std::to_string(opened) + ": a quote opened on this line"),
            std::string::npos)
      << open;

  // No vault at all is no mistake in one.
  test::TempDir nowhere;
  const json none = json::parse(Tavro({"doctor", "--json"}, nowhere.Path()).out);
  // The row carries a reason code instead of a problem, because there is no file, key or line to
  // point at.
  EXPECT_EQ(row(none, "vault")["reason"], "not_found");
  EXPECT_FALSE(row(none, "vault").contains("problem"));
  const json noVault = json::parse(Tavro({"find", "--json"}, nowhere.Path()).err);
  EXPECT_FALSE(noVault.contains("problem")) << noVault;
}

// A helper chosen with TAVRO_NATIVA is the only one looked at: when it is
// not there, the row says so.
TEST_F(DemoE2E, DoctorNamesAMissingChosenHelper) {
  test::TempDir nowhere;
  // Options are built by hand here because Tavro() has no way to pass TAVRO_NATIVA. PATH is left
  // unset, so only the helper's row is checked.
  test::RunOptions o;
  o.root = world_.Path();
  o.workDir = nowhere.Path();
  o.env["TAVRO_NATIVA"] = world_.Sub("missing/tavro-nativa");
  const json out = json::parse(test::RunTavro({"doctor", "--json"}, o).out);
  EXPECT_EQ(out["checks"][3]["detail"],
            "tavro-nativa not found: TAVRO_NATIVA is set to " + world_.Sub("missing/tavro-nativa") +
                ", and there is no file there");
  EXPECT_EQ(out["checks"][3]["impact"],
            "scanned PDFs and images yield no text (no OCR), and there is no Apple Foundation Models classifier; "
            "pdftotext and the offline rules classifier still work");
  EXPECT_TRUE(out["checks"][3]["fix"].get<std::string>().starts_with(
      "tavro-nativa is installed beside tavro by the tavro Debian package and by `cmake --install`"))
      << out["checks"][3];
  // The second way a chosen helper can be wrong: the file exists but cannot be run, and the
  // message has to tell the two apart.
  test::WriteFile(world_.Sub("plain"), "not a program");
  o.env["TAVRO_NATIVA"] = world_.Sub("plain");
  const json plain = json::parse(test::RunTavro({"doctor", "--json"}, o).out);
  EXPECT_EQ(plain["checks"][3]["detail"],
            "tavro-nativa not found: TAVRO_NATIVA is set to " + world_.Sub("plain") + ", which is not an executable file");
}

// The example vault of the repository is one `tavro doctor` accepts.
TEST_F(DemoE2E, DoctorAcceptsTheExampleVault) {
  const std::string root = world_.Sub("example");
  // Works on a copy because doctor puts a probe file in the vault it examines, which should not
  // happen in the source tree.
  test::WriteFile(root + "/vault.yaml", test::ReadFile(test::SourceDir() + "/examples/vault.yaml"));
  auto r = Tavro({"--vault", root + "/vault.yaml", "doctor", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const json out = json::parse(r.out);
  EXPECT_EQ(out["ok"], true);
  EXPECT_EQ(out["vault_name"], "Vesk Family");
  // Only failures must be zero; warnings may differ with the tools at hand.
  EXPECT_EQ(out["counts"]["fail"], 0);
}

TEST_F(DemoE2E, DoctorInsideTheDemoVaultPasses) {
  const std::string root = world_.Sub("demo");
  ASSERT_EQ(Tavro({"init", "--root", root, "--name", "Vesk Family", "--demo"}).exitCode, 0);
  FakeTool("ollama");
  FakeTool("mdfind");

  // Started in a subfolder and without --vault, so the vault has to be found in a folder above.
  auto r = Tavro({"doctor", "--json"}, root + "/Travel");
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  const json out = json::parse(r.out);
  EXPECT_EQ(out["status"], "ok");
  EXPECT_EQ(out["ok"], true);
  EXPECT_EQ(out["vault_name"], "Vesk Family");
  // All 22 rows of a vault that loads, in order. The indexes below count from zero: 9 is
  // classify:chain, 11 classify:apple, 19 ocr:vision and 21 ollama. A row added in the middle
  // shifts those after it.
  EXPECT_EQ(Names(out), (Strings{"vault", "vault-root", "xattr", "storage", "doctypes", "spotlight", "pdftotext",
                                 "tavro-nativa", "brctl", "classify:chain", "classify:rules", "classify:apple",
                                 "classify:mlx", "classify:ollama", "ocr:plaintext", "ocr:office", "ocr:textutil",
                                 "ocr:legacyoffice", "ocr:pdftotext", "ocr:vision", "ocr:ollama", "ollama"}));
  const json& checks = out["checks"];
  EXPECT_EQ(checks[0]["detail"], root + "/vault.yaml");
  EXPECT_EQ(checks[1]["detail"], root);
  EXPECT_EQ(checks[2]["status"], "ok");
  EXPECT_EQ(checks[3]["status"], "ok");
  // The fake mdfind is found through PATH, so even on Linux the row gives its path; without it the
  // row says not available.
  EXPECT_EQ(checks[5]["detail"], bin_ + "/mdfind");
  EXPECT_EQ(checks[9]["detail"], "apple: rules (skipped, unavailable: apple)");
  EXPECT_EQ(checks[11]["impact"], "documents are read by the rules tier instead of apple");
  // The limits are reported even though this tier is unavailable.
  EXPECT_EQ(checks[11]["timeouts"], json({{"probe_timeout_ms", 20000}, {"classify_timeout_ms", 90000}}));
  // The helper beside tavro reads scans; Apple's model it has not.
  EXPECT_EQ(checks[7]["status"], "ok");
  EXPECT_EQ(checks[11]["reason"], "unknown");
  EXPECT_EQ(checks[11]["status"], "unavailable");
  EXPECT_EQ(checks[11]["detail"], "not available on Linux: Apple's on-device model runs on macOS only");
  EXPECT_EQ(checks[19]["name"], "ocr:vision");
  // The same helper is ok for reading scans and unavailable for classifying, so the two rows are
  // judged apart.
  EXPECT_EQ(checks[19]["status"], "ok");
  EXPECT_EQ(checks[19]["detail"], path::Dir(test::TavroBinary()) + "/tavro-nativa (langs en-US)");
  // The Office and word-processing readers are built in, so available on every machine.
  EXPECT_EQ(checks[16], json({{"name", "ocr:textutil"},
                              {"status", "ok"},
                              {"detail", "built in; reads .doc (Word 97-2003, from its compound file), .rtf and .rtfd "
                                         "(Rich Text), .odt (OpenDocument, a ZIP of XML) and .wordml (Word 2003 XML) "
                                         "with no external tool"}}));
  EXPECT_EQ(checks[15], json({{"name", "ocr:office"},
                              {"status", "ok"},
                              {"detail", "built in; reads .docx, .xlsx, .pptx with no external tool (.doc, .xls, .ppt "
                                         "are handled by the textutil and legacyoffice tiers)"}}));
  EXPECT_EQ(checks[17], json({{"name", "ocr:legacyoffice"},
                              {"status", "ok"},
                              {"detail", "built in; reads .xls, .ppt (OLE2 compound files) with no external tool"}}));
  EXPECT_EQ(checks[21], json({{"name", "ollama"},
                              {"status", "ok"},
                              {"detail", "installed; configured endpoint http://127.0.0.1:11434"},
                              {"path", bin_ + "/ollama"}}));
  // The probe file is gone.
  for (const auto& e : stdfs::directory_iterator(root))
    EXPECT_FALSE(e.path().filename().string().starts_with(".tavro-doctor-")) << e.path();
}

}  // namespace
}  // namespace tavro::cli
