// `tavro find` and `tavro doctypes` run as a user would, on vaults built in
// a temporary folder. Finder tags are real extended attributes.
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "cli/cli.hpp"
#include "cli/mcp.hpp"
#include "support/support.hpp"
#include "vaultkit/sidecar/sidecar.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro::test {
namespace {

using Strings = std::vector<std::string>;

// Builds a small vault for each test and runs the program on it with arguments and an environment.
// Found reduces a search to its relative paths, in the order printed.
class FindE2E : public ::testing::Test {
 protected:
  // A vault with the given extra vault.yaml lines.
  void MakeVault(const std::string& yaml = "") {
    // The extra text lands right after the people list, so it may begin with another "  - name:"
    // entry or with a new top-level key. Nina Vesk has no tag of her own here.
    WriteFile(root + "/vault.yaml",
              "version: 1\nvault_root: .\npeople:\n  - name: Jonah Vesk\n    tag: jonah\n"
              "  - name: Nina Vesk\n" +
                  yaml);
  }
  std::string File(const std::string& rel, const std::string& text = "bytes") {
    WriteFile(root + "/" + rel, text);
    return root + "/" + rel;
  }
  void Tag(const std::string& rel, const Strings& t) {
    auto s = tags::Write(root + "/" + rel, t);
    // A failed ASSERT leaves just this helper. The test is marked failed but its body carries on.
    ASSERT_TRUE(s.has_value()) << s.error().Message();
  }
  void Sidecar(const std::string& rel, sidecar::Meta m) {
    auto s = sidecar::Write(root + "/" + rel, m);
    ASSERT_TRUE(s.has_value()) << s.error().Message();
  }

  RunResult Run(Strings args, std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), {"--vault", root});
    RunOptions o;
    o.root = world.Path();
    // Working from "/" means the vault can be found only through --vault, not from the current
    // folder.
    o.workDir = "/";
    o.env = std::move(env);
    return RunTavro(args, o);
  }
  // The rel_paths of `find --json` with `args`.
  Strings Found(Strings args, std::map<std::string, std::string> env = {}) {
    // The command goes in front of the caller's arguments, so a case may end with "--" and words
    // that start with a dash.
    args.insert(args.begin(), {"find", "--json"});
    auto r = Run(args, std::move(env));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Strings out;
    // Parsing without exceptions turns bad output into a discarded value, which is reported with
    // the text itself instead of ending the test with a throw.
    auto j = nlohmann::json::parse(r.out, nullptr, false);
    if (j.is_discarded()) {
      ADD_FAILURE() << r.out;
      return out;
    }
    // The order is kept, so comparing with a list checks the sorting as well as the matches.
    for (const auto& res : j["results"]) out.push_back(res["rel_path"].get<std::string>());
    return out;
  }

  // Must be declared before root, whose initialiser reads its path; members are initialised in the
  // order they are declared.
  TempDir world;
  std::string root = world.Path() + "/vault";
};

TEST_F(FindE2E, ListsExactlyTheDocumentsSortedAndStable) {
  MakeVault();
  // These names are left out at the top of the vault only: Identity/INDEX.md, made below, is
  // listed as a document.
  for (const char* n : {"INDEX.md", "README.md", "AGENTS.md"}) File(n);
  File("vault.log", R"({"time":"2026-01-01T00:00:00Z","op":"tag"})" "\n");
  File("Identity/INDEX.md");
  File("Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1234567.pdf");
  File(".git/HEAD");
  File("manifests/20260101-000000.csv");
  // A placeholder for a file whose contents are not on this machine. It is listed under the name
  // it stands for, Financial/x.pdf.
  File("Financial/.x.pdf.icloud", "");
  // A sidecar whose document is gone, so neither it nor gone.pdf may appear.
  File("Financial/.gone.pdf.meta.yaml", "doctype: invoice\n");
  File("Financial/b.pdf");
  // The byte E9 alone is not valid UTF-8. JSON cannot carry it, so the listing shows the
  // replacement character, EF BF BD.
  File("Financial/caf\xe9.pdf");
  File("a.pdf");

  auto first = Run({"find", "--json"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  auto second = Run({"find", "--json"});
  // Compared byte for byte, so any order or value that varied between runs would show.
  EXPECT_EQ(first.out, second.out);

  auto j = nlohmann::json::parse(first.out);
  Strings got;
  for (const auto& r : j["results"]) got.push_back(r["rel_path"]);
  // The order is by byte, which puts capitals before small letters: a.pdf comes last, after
  // Financial and Identity.
  EXPECT_EQ(got, (Strings{"Financial/b.pdf", "Financial/caf\xEF\xBF\xBD.pdf", "Financial/x.pdf",
                          "Identity/INDEX.md",
                          "Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1234567.pdf", "a.pdf"}));
  EXPECT_EQ(j["count"], 6);
  EXPECT_EQ(j["truncated"], false);
  EXPECT_EQ(j["vault_root"], root);
  // No filter was given, so the echoed query is an empty object rather than one with empty
  // members.
  EXPECT_EQ(j["query"], nlohmann::json::object());

  // Index 2 is Financial/x.pdf, the evicted one. With no contents at hand its size is 0 and its
  // modification time is left out.
  const auto& x = j["results"][2];
  EXPECT_EQ(x["evicted"], true);
  EXPECT_EQ(x["size"], 0);
  EXPECT_FALSE(x.contains("mod_time"));
  const auto& pass = j["results"][4];
  EXPECT_EQ(pass["path"], root + "/Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1234567.pdf");
  // No sidecar or tags were written for this file, so type, owner and identifier can come only
  // from its path and name: Passport, Jonah-Vesk and X1234567.
  EXPECT_EQ(pass["doctype"], "passport");
  EXPECT_EQ(pass["category"], "identity");
  EXPECT_EQ(pass["owners"], (Strings{"Jonah Vesk"}));
  EXPECT_EQ(pass["identifier"], "X1234567");
  EXPECT_EQ(pass["parsed"], true);
  EXPECT_EQ(pass["tags"], nlohmann::json::array());
  // An unknown year is left out, while having no tags is shown as an empty list.
  EXPECT_FALSE(pass.contains("year"));
  EXPECT_EQ(pass["mod_time"].get<std::string>().size(), 20u);  // to the second, "Z"
}

TEST_F(FindE2E, FiltersFromTheShell) {
  MakeVault("tags:\n  areas: [home-office]\n");
  const std::string pass = "Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1234567.pdf";
  const std::string bank = "Financial/_Shared/FY 2026/Bank-Statement_Nina-Vesk_Acme-Corp_2026.pdf";
  const std::string scan = "Inbox/scan001.pdf";
  File(pass);
  Tag(pass, {"active", "jonah"});
  File(bank);
  Tag(bank, {"tax", "home-office", "active"});
  File(scan);
  // The file name says nothing here, so whatever finds this scan by type, person, company, year or
  // text must come from the sidecar.
  Sidecar(scan, {.DocType = "Bank Statement", .Owners = {"Nina Vesk"}, .Identifier = "Globex",
                 .Year = 2025, .Text = "Quarterly statement, ACME savings"});
  Tag(scan, {"tax"});

  // Several tags must all be present, whether split by a comma or given by repeated options: scan
  // has "tax" alone and drops out. Words work the same way, so "acme savings" misses the bank
  // statement. After "--" a word may start with a dash.
  struct Case {
    Strings args;
    Strings want;
  } cases[] = {
      {{}, {bank, pass, scan}},
      {{"--person", "jonah"}, {pass}},
      {{"--person", "Nina Vesk"}, {bank, scan}},
      {{"--company", "ACME Corp"}, {bank}},
      {{"--company", "globex"}, {scan}},
      {{"--area", "Home Office"}, {bank}},
      {{"--doctype", "Bank Statement"}, {bank, scan}},
      {{"--tag", "TAX"}, {bank, scan}},
      {{"--tag", "tax,home-office"}, {bank}},
      {{"--tag", "tax", "--tag", "active"}, {bank}},
      {{"--active"}, {bank, pass}},
      {{"--period", "2026"}, {bank}},
      {{"--period", "FY2025"}, {scan}},
      {{"acme", "savings"}, {scan}},
      {{"ACME"}, {bank, scan}},
      {{"--", "-VESK_x1234567"}, {pass}},
  };
  for (const auto& c : cases) EXPECT_EQ(Found(c.args), c.want) << ::testing::PrintToString(c.args);

  // The query as received, members left out when empty.
  auto r = Run({"find", "--json", "--tag", "a,b", "--tag", "c", "--active", "  two  words "});
  // The ordered parser keeps the members as printed, so the dump also checks that text comes
  // first, then tags, then active.
  auto j = nlohmann::ordered_json::parse(r.out);
  EXPECT_EQ(j["query"].dump(), R"({"text":"two  words","tags":["a","b","c"],"active":true})");
}

// A query and what it is matched against are read alike, accents and case
// folded: the words a person types meet the names tavro writes and the
// letters papers print.
TEST_F(FindE2E, AccentsAndCaseAreFoldedOnBothSides) {
  MakeVault("  - name: Paweł Śliwiński\n");
  const std::string bank = "Financial/Paweł-Śliwiński/FY 2019/Wyciag-Z-Rachunku_Paweł-Śliwiński_Bank-Łódź_2019.pdf";
  const std::string scan = "Inbox/scan.pdf";
  const std::string typed = "Inbox/wyciąg marzec.pdf";
  const std::string notes = "Personal/Paweł-Śliwiński/notes.pdf";
  File(bank);
  File(scan);
  // Łódź appears only in the sidecar's text and the person only in the tag below, so each lookup
  // that finds this scan rests on a single source.
  Sidecar(scan, {.DocType = "Bank Statement", .Text = "Oddział ŁÓDŹ, ul. Piotrkowska"});
  Tag(scan, {"pawel-sliwinski"});
  File(typed);
  File(notes);

  // The person is found three ways: by file name and folder in the bank statement, by tag on the
  // scan, and by folder alone for notes.pdf. The typed name may have accents, capitals or hyphens.
  struct Case {
    Strings args;
    Strings want;
  } cases[] = {
      {{"lodz"}, {bank, scan}},
      {{"ŁÓDŹ"}, {bank, scan}},
      {{"wyciag"}, {bank, typed}},
      {{"Wyciąg"}, {bank, typed}},
      {{"--person", "Pawel Sliwinski"}, {bank, scan, notes}},
      {{"--person", "paweł śliwiński"}, {bank, scan, notes}},
      {{"--person", "PAWEL-SLIWINSKI"}, {bank, scan, notes}},
  };
  for (const auto& c : cases) EXPECT_EQ(Found(c.args), c.want) << ::testing::PrintToString(c.args);
}

TEST_F(FindE2E, AprilFiscalYear) {
  MakeVault("fiscal_year:\n  start_month: 4\n");
  File("Financial/_Shared/FY 25-26/Bank-Statement_Nina-Vesk_Acme_2025.pdf");
  File("Financial/_Shared/FY 26-27/Bank-Statement_Nina-Vesk_Acme_2026.pdf");
  File("Financial/_Shared/FY 24-25/Bank-Statement_Nina-Vesk_Acme_2024.pdf");
  // With years starting in April, 2026 shares January to March with FY 25-26 and the other months
  // with FY 26-27, so both are found.
  EXPECT_EQ(Found({"--period", "2026"}),
            (Strings{"Financial/_Shared/FY 25-26/Bank-Statement_Nina-Vesk_Acme_2025.pdf",
                     "Financial/_Shared/FY 26-27/Bank-Statement_Nina-Vesk_Acme_2026.pdf"}));
  // With the FY prefix the number means the fiscal year that starts in it, so FY2024 is 24-25
  // alone.
  EXPECT_EQ(Found({"--period", "FY2024"}),
            Strings{"Financial/_Shared/FY 24-25/Bank-Statement_Nina-Vesk_Acme_2024.pdf"});
}

TEST_F(FindE2E, BadPeriodFailsBeforeTheScan) {
  MakeVault();
  File("a.pdf");
  auto r = Run({"find", "--period", "someday"});
  EXPECT_EQ(r.exitCode, 1);
  // Nothing is listed, not even a.pdf, because the period is refused before any result is printed.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tavro: unrecognised period \"someday\"\n");
}

TEST_F(FindE2E, LimitAndHumanText) {
  MakeVault();
  for (const char* n : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"}) File(n);
  Tag("a.pdf", {"tax", "active"});
  auto r = Run({"find", "--json", "--limit", "2"});
  auto j = nlohmann::json::parse(r.out);
  // The count is of all matches, not of the two returned; truncated tells a caller that the list
  // is shorter.
  EXPECT_EQ(j["count"], 5);
  EXPECT_EQ(j["truncated"], true);
  EXPECT_EQ(j["results"].size(), 2u);

  r = Run({"find", "--limit", "2"});
  // Each document takes two lines. The second is four bare spaces when there is nothing to tell,
  // and the tags are sorted although they were written as tax, active.
  EXPECT_EQ(r.out, "a.pdf\n      |  tags: active, tax\nb.pdf\n    \n\n2 shown of 5 matches (--limit)\n");
  r = Run({"find", "--limit", "-3", "e.pdf"});  // a negative limit is no limit
  EXPECT_EQ(r.out, "e.pdf\n    \n\n1 document(s)\n");
  r = Run({"find", "nothing-like-this"});
  EXPECT_EQ(r.out, "no documents matched\n");
}

// `tavro find | head -c 1`: the reader leaves while the listing (far larger
// than a pipe's buffer) is still being written. The program ends quietly, by
// SIGPIPE, as command-line tools do.
TEST_F(FindE2E, ClosedOutputPipeEndsQuietly) {
  MakeVault();
  for (int i = 0; i < 400; ++i) File(fmt::format("Unfiled/scan-{:04}-with-a-longer-name.pdf", i));
  RunOptions o;
  o.root = world.Path();
  o.workDir = "/";
  // Bash is named because PIPESTATUS is its own; it gives the exit code of the first program in
  // the pipe. The binary and the vault are passed as $0 and $1, so their paths need no quoting
  // inside the script.
  auto r = RunProgram({"/bin/bash", "-c",
                       "\"$0\" --vault \"$1\" find --json | head -c 1 >/dev/null; echo \"${PIPESTATUS[0]}\"",
                       TavroBinary(), root},
                      o);
  // This is the code of the closing echo. The program's own is the number it prints: 141, which is
  // 128 plus 13, the number of SIGPIPE.
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "141\n");
  EXPECT_EQ(r.err, "");
}

// The output breaks off while the results are written (a full disk under a
// redirection): what went out stays cut, the failure is reported as the error
// envelope on standard error with exit code 1, and that report is what an
// agent's find call answers with.
TEST_F(FindE2E, OutputBreakingOffMidwayIsReportedAsTheFailure) {
  MakeVault();
  for (int i = 0; i < 300; ++i) File(fmt::format("Unfiled/scan-{:04}.pdf", i));
  struct Breaking final : io::Writer {
    std::string got;
    Status Write(std::string_view d) override {
      // A piece that would pass 4096 bytes is refused whole, so got holds just the pieces accepted
      // before it.
      if (got.size() + d.size() > 4096) return Failf("write /dev/stdout: no space left on device");
      got += d;
      return {};
    }
  } out;
  io::StringWriter err;
  io::StringReader in;
  // Called in process with its own writers, since a child process could not be given an output
  // that fails at a chosen point.
  const int code = cli::Main(Context(), "1.0", {"--vault", root, "find", "--json"}, out, err, in, "");
  EXPECT_EQ(code, 1);
  // The count of 300 goes out ahead of the results, so the cut text claims more than it holds.
  // That is why it must not parse as JSON.
  EXPECT_TRUE(out.got.starts_with("{\n  \"command\": \"find\",\n  \"count\": 300,")) << out.got;
  EXPECT_FALSE(nlohmann::json::accept(out.got));
  const std::string report =
      "{\n  \"command\": \"find\",\n  \"message\": \"write /dev/stdout: no space left on device\",\n"
      "  \"schema_version\": 1,\n  \"status\": \"error\"\n}\n";
  EXPECT_EQ(err.str(), report);
  // Given both the cut output and the report, the answer must take the report, or the agent would
  // receive half a listing.
  cli::mcpOutput answer = cli::mcpAnswer(out.got, err.str(), code);
  EXPECT_EQ(answer.Text + "\n", report);
}

// A Spotlight answer only decides which sidecars are read early: a stale or
// failing mdfind on PATH changes nothing.
TEST_F(FindE2E, SpotlightOnPathNeverChangesTheResult) {
  MakeVault();
  File("a.pdf");
  // The word is only in this sidecar's text, so a.pdf is the result that a wrong early answer
  // could lose. acme.pdf matches by its name and b.pdf not at all.
  Sidecar("a.pdf", {.DocType = "invoice", .Text = "acme"});
  File("b.pdf");
  File("acme.pdf");
  const Strings want = {"a.pdf", "acme.pdf"};
  EXPECT_EQ(Found({"acme"}), want);

  const std::string bin = world.Path() + "/bin";
  auto withMdfind = [&](const std::string& body) {
    WriteFile(bin + "/mdfind", "#!/bin/sh\n" + body);
    ::chmod((bin + "/mdfind").c_str(), 0755);
    return std::map<std::string, std::string>{{"PATH", bin + ":/usr/bin:/bin"}};
  };
  // The stale answer names a document without the word and a path outside the vault, and omits
  // a.pdf. None of this may reach the results.
  EXPECT_EQ(Found({"acme"}, withMdfind("echo '" + root + "/b.pdf'; echo /elsewhere/z.pdf\n")), want);
  EXPECT_EQ(Found({"acme"}, withMdfind("exit 1\n")), want);
  EXPECT_EQ(Found({"acme"}, withMdfind("echo '" + root + "/a.pdf'\n")), want);
}

TEST_F(FindE2E, DoctypesTableAndPayload) {
  // The structure has just two categories, which limits the built-in types listed, and the vault
  // adds one type of its own.
  MakeVault(
      "structure:\n"
      "  identity: {path: Identity}\n"
      "  financial: {path: Financial}\n"
      "doctypes:\n"
      "  - name: Loyalty Card Statement\n"
      "    category: financial\n"
      "    match: {keywords: [loyalty]}\n");
  File("Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1.pdf");
  File("Identity/Jonah-Vesk/Passport_Jonah-Vesk_X2.pdf");
  File("Financial/x.pdf");
  // The name x.pdf tells no type, so this one filed document is counted through its sidecar.
  Sidecar("Financial/x.pdf", {.DocType = "Loyalty Card Statement"});

  auto r = Run({"doctypes", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  std::map<std::string, nlohmann::json> byName;
  for (const auto& e : j["doctypes"]) byName[e["name"]] = e;
  // The type is listed as a slug of the name in vault.yaml. Members of a plain json object are
  // sorted by key, which fixes the text of the dump.
  EXPECT_EQ(byName["loyalty-card-statement"].dump(),
            R"({"category":"financial","filed":1,"name":"loyalty-card-statement","source":"vault"})");
  EXPECT_EQ(byName["passport"]["filed"], 2);
  EXPECT_EQ(byName["passport"]["source"], "built-in");
  EXPECT_FALSE(byName.count("boarding-pass"));  // travel is not in this structure
  EXPECT_EQ(j["counts"]["total"], j["doctypes"].size());
  EXPECT_EQ(j["counts"]["vault"], 1);
  EXPECT_EQ(j["counts"]["built_in"].get<int>() + 1, j["counts"]["total"].get<int>());

  r = Run({"doctypes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Columns: the longest name (22 bytes) and the longest category (9).
  auto row = [](std::string a, std::string b, std::string c, std::string d) {
    return a + std::string(22 - a.size(), ' ') + "  " + b + std::string(9 - b.size(), ' ') + "  " + c +
           std::string(8 - c.size(), ' ') + "  " + std::string(5 - d.size(), ' ') + d + "\n";
  };
  EXPECT_TRUE(r.out.starts_with(row("DOCTYPE", "CATEGORY", "SOURCE", "FILED"))) << r.out;
  EXPECT_NE(r.out.find(row("loyalty-card-statement", "financial", "vault", "1")), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(row("passport", "identity", "built-in", "2")), std::string::npos) << r.out;
  const int total = j["counts"]["total"];
  // The summary is built from the JSON total, so the two forms of output must agree; all types but
  // one are built in.
  EXPECT_TRUE(r.out.ends_with("\n" + std::to_string(total) + " doctype(s): " +
                              std::to_string(total - 1) + " built-in, 1 vault-defined\n"))
      << r.out;
}

}  // namespace
}  // namespace tavro::test
