// `tavro move`, `tag`, `supersede` and `resolve` run as a person or a script
// runs them, on a vault in a temporary folder. Finder tags are real extended
// attributes; the roads of a file system without them are in seams_test.cpp.
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "support/support.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro::test {
namespace {

using Json = nlohmann::json;
using Strings = std::vector<std::string>;

// A name that fits the vault grammar: doctype, owner and number, parted by underscores.
// MoveWithNothingToDo uses it without a sidecar and the conventional folder is still worked out,
// so the name alone is enough. It is a plain C string, so tests wrap one side in std::string
// before adding to it.
constexpr const char* kPassport = "Passport_Jonah-Vesk_X1234567.pdf";

// Fixture: a vault with one person, and beside it the folder elsewhere, from which commands run by
// default. Tests lay out files with File and Tag, run the built program with Run or RunJSON, then
// look at the disk, the tags and the audit log.
class DocsE2E : public ::testing::Test {
 protected:
  // The folder elsewhere has to exist before the first run, because Run uses it as working folder.
  void SetUp() override {
    Vault();
    ASSERT_TRUE(fs::MkdirAll(world.Sub("elsewhere")));
  }
  // Writes the whole vault.yaml anew, with extra added at the top level. A test may call it again
  // halfway to change the configuration; documents, tags and log stay as they are. The vault_root
  // of a dot means the folder that holds vault.yaml, and the person's tag makes jonah a known tag.
  void Vault(const std::string& extra = "") {
    WriteFile(V("vault.yaml"),
              "version: 1\nvault_root: .\npeople:\n  - name: Jonah Vesk\n    tag: jonah\n" + extra);
  }
  std::string V(const std::string& rel) const { return vault + "/" + rel; }
  // Returns the absolute path, the form in which commands report documents. Files made with the
  // default text all have the same bytes, which matters where content is compared: pass a text of
  // its own to a file that must count as different.
  std::string File(const std::string& rel, const std::string& text = "bytes") {
    WriteFile(V(rel), text);
    return V(rel);
  }
  void Tag(const std::string& p, const Strings& t) { ASSERT_TRUE(tags::Write(p, t)); }
  // Uses EXPECT because the ASSERT macros need a function that returns void. A failed read is
  // recorded as a failure and gives an empty list.
  Strings Tags(const std::string& p) {
    auto t = tags::Read(p);
    EXPECT_TRUE(t);
    return t ? *t : Strings{};
  }
  // Runs from a folder outside the vault unless `workDir` says otherwise.
  RunResult Run(Strings args, std::map<std::string, std::string> env = {}, std::string workDir = "") const {
    // The --vault option goes in front of the command's name. It names the vault's folder here,
    // not vault.yaml itself.
    args.insert(args.begin(), {"--vault", vault});
    RunOptions o;
    o.root = world.Path();
    // Being outside the vault by default, a relative name in a test is found in the vault only
    // when elsewhere has no file of that name.
    o.workDir = workDir.empty() ? world.Sub("elsewhere") : workDir;
    o.env = std::move(env);
    return RunTavro(args, o);
  }
  // Adds --json and checks the exit code, then parses stdout only. It has no workDir, so it runs
  // from elsewhere.
  Json RunJSON(Strings args, int wantExit, std::map<std::string, std::string> env = {}) const {
    args.push_back("--json");
    auto r = Run(args, std::move(env));
    EXPECT_EQ(r.exitCode, wantExit) << r.out << r.err;
    // The last argument turns exceptions off: output that is not JSON gives a discarded value, and
    // the failure below can show the raw text.
    auto j = Json::parse(r.out, nullptr, false);
    if (j.is_discarded()) ADD_FAILURE() << "not JSON: " << r.out << r.err;
    return j;
  }
  // The audit log's lines, parsed.
  std::vector<Json> AuditLines() const {
    std::vector<Json> out;
    // No log file counts as no lines, so an empty result means that nothing was audited. Only the
    // default vault.log is read; a test that sets audit_log elsewhere has to read that file
    // itself.
    if (!fs::Exists(V("vault.log"))) return out;
    std::string text = ReadFile(V("vault.log"));
    size_t pos = 0;
    while (pos < text.size()) {
      // The last line may lack its line feed. With two entries of two bytes, the first line feed
      // is at 2 and the next entry starts at 3; then find gives npos, substr takes the rest, and
      // pos is set to the size, which ends the loop.
      size_t nl = text.find('\n', pos);
      out.push_back(Json::parse(text.substr(pos, nl - pos)));
      pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
  }

  // Declared before vault, whose initial value is made from it.
  TempDir world;
  std::string vault = world.Sub("vault");
};

// ---- move ----

TEST_F(DocsE2E, MoveProposesThenFilesDocumentSidecarAndTagsAndRollsBackExactly) {
  const std::string src = File(std::string("inbox/") + kPassport, "passport bytes");
  // A sidecar lies beside its document and is named after it: a dot, the full file name, then
  // .meta.yaml.
  File(std::string("inbox/.") + kPassport + ".meta.yaml", "doctype: passport\n");
  Tag(src, {"jonah"});
  // The conventional place: the category's folder, the owner's folder, and the file name
  // unchanged.
  const std::string dst = V(std::string("Identity/Jonah-Vesk/") + kPassport);

  // A script without a terminal gets the proposal and exit code 3; nothing moves.
  Json ask = RunJSON({"move", src}, 3);
  EXPECT_EQ(ask["status"], "confirmation_required");
  EXPECT_EQ(ask["moves"], (Json::array({{{"from", src}, {"to", dst}}})));
  EXPECT_EQ(ask["derived"], true);
  EXPECT_EQ(ask["outside_vault"], false);
  EXPECT_EQ(ask["vault_root"], vault);
  EXPECT_FALSE(ask.contains("manifest"));
  EXPECT_FALSE(ask.contains("skipped"));
  // A proposal leaves no trace, not even an empty manifests folder.
  EXPECT_FALSE(fs::Exists(V("manifests")));
  EXPECT_TRUE(fs::Exists(src));

  auto human = Run({"move", src, "--propose-only"});
  // Asking only for the proposal is a success with exit 0; the same proposal given because nobody
  // could confirm it was exit 3 above.
  EXPECT_EQ(human.exitCode, 0);
  EXPECT_EQ(human.out, src + "\n  -> " + dst + "\n(destination derived from the vault's conventions)\n");

  auto done = Run({"move", src, "--yes"});
  ASSERT_EQ(done.exitCode, 0) << done.err;
  const auto log = AuditLines();
  // One line after three runs: neither of the two proposals was audited.
  ASSERT_EQ(log.size(), 1u);
  // The manifest's name is not known beforehand, so it is taken from the audit line and then used
  // to build the expected output. Rollback is given the bare file name after the last slash.
  const std::string manifest = log[0]["manifest"];
  const std::string name = manifest.substr(manifest.rfind('/') + 1);
  EXPECT_EQ(done.out, "moved " + src + "\n   -> " + dst + "\nmanifest: " + manifest +
                          " (reverse with `tavro rollback " + name + "`)\n");
  EXPECT_EQ(done.err, "");
  EXPECT_EQ(log[0]["op"], "move");
  EXPECT_EQ(log[0]["paths"], Json::array({dst}));
  // The second pair of parentheses is needed: the macro would otherwise split its arguments at the
  // comma inside the braces.
  EXPECT_EQ(log[0]["detail"], (Json{{"from", src}}));
  EXPECT_FALSE(log[0].contains("confirmed"));
  // rfind with position 0 can match only at the start, so this is a test for a prefix.
  EXPECT_EQ(manifest.rfind(V("manifests/"), 0), 0u);
  EXPECT_FALSE(fs::Exists(src));
  EXPECT_EQ(ReadFile(dst), "passport bytes");
  EXPECT_EQ(ReadFile(V(std::string("Identity/Jonah-Vesk/.") + kPassport + ".meta.yaml")), "doctype: passport\n");
  // The tag was set on the source path, so finding it here shows that extended attributes travel
  // with the file.
  EXPECT_EQ(Tags(dst), Strings{"jonah"});

  // Bytes, sidecar and tags must all be back at the old path, and the new path must be empty
  // again.
  auto back = Run({"rollback", name, "--yes"});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_EQ(ReadFile(src), "passport bytes");
  EXPECT_EQ(ReadFile(V(std::string("inbox/.") + kPassport + ".meta.yaml")), "doctype: passport\n");
  EXPECT_EQ(Tags(src), Strings{"jonah"});
  EXPECT_FALSE(fs::Exists(dst));
}

TEST_F(DocsE2E, MoveRefusals) {
  // The name does not fit the grammar and there is no sidecar, so move has nothing to derive a
  // folder from.
  const std::string odd = File("inbox/scan.pdf");
  const std::string widget = File("inbox/widget.pdf");
  // Here a sidecar does give a doctype, but one the catalog lacks. The refusal shows it as
  // widget-thing: lower case, with a hyphen for the space.
  File("inbox/.widget.pdf.meta.yaml", "doctype: Widget Thing\n");
  const std::string taken = File("Identity/taken.pdf", "other bytes");
  // The link's own path is inside the vault while its target is outside, so a check of the path's
  // text alone would let it through.
  ASSERT_EQ(::symlink(world.Sub("elsewhere").c_str(), V("out").c_str()), 0);
  const std::string outside = world.Sub("x/outside.pdf");
  // The message names the destination as a full path, so the relative out/scan.pdf is expected
  // back under the vault.
  auto refusal = [&](const std::string& dst) {
    return "tavro: destination " + dst + " is outside the vault (" + vault +
           "); tavro refuses to file a document out of the vault it manages. Give a destination inside the "
           "vault, or pass --allow-outside-vault to do this deliberately\n";
  };
  // Exit 1 is for a refusal by the command itself, exit 2 for a wrong number of arguments.
  struct Case {
    Strings args;
    int exit;
    std::string err;
  } cases[] = {
      {{"move", odd, outside, "--yes"}, 1, refusal(outside)},
      // A folder link that leads out of the vault does not make a place inside it.
      {{"move", odd, "out/scan.pdf", "--yes"}, 1, refusal(V("out/scan.pdf"))},
      {{"move", "inbox/nothing.pdf", "--yes"}, 1, "tavro: no such document: inbox/nothing.pdf\n"},
      {{"move", odd, "--yes"},
       1,
       "tavro: this filename does not match the vault grammar and there is no sidecar to read its facts from; "
       "give an explicit destination, or re-ingest it with `tavro ingest --reindex`\n"},
      {{"move", widget, "--yes"},
       1,
       "tavro: doctype \"widget-thing\" is not in this vault's catalog, so its conventional folder is "
       "undefined\n"},
      {{"move", odd, taken, "--yes"}, 1, "tavro: destination already exists: " + taken + "\n"},
      {{"move"}, 2, "tavro: accepts between 1 and 2 arg(s), received 0\n"},
      {{"move", "a", "b", "c"}, 2, "tavro: accepts between 1 and 2 arg(s), received 3\n"},
  };
  // The cases share one vault, which works because none of them may change it; the checks after
  // the loop confirm that.
  for (const auto& c : cases) {
    auto r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exit) << c.args.back();
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(ReadFile(odd), "bytes");
  EXPECT_EQ(ReadFile(taken), "other bytes");
  EXPECT_FALSE(fs::Exists(outside));
  // Although most cases pass --yes, no manifest is begun: the refusal comes before any record is
  // written.
  EXPECT_FALSE(fs::Exists(V("manifests")));
  EXPECT_TRUE(AuditLines().empty());
}

TEST_F(DocsE2E, MoveDestinations) {
  const std::string src = File("inbox/scan.pdf");
  ASSERT_TRUE(fs::MkdirAll(V("Legal")));
  // The opposite of the link in MoveRefusals: its path is outside the vault, but it leads inside.
  ASSERT_EQ(::symlink(V("Legal").c_str(), world.Sub("legal-link").c_str()), 0);
  struct Case {
    std::string dest, want;
  } cases[] = {
      {"Legal/new/name.pdf", V("Legal/new/name.pdf")},  // exists nowhere: under the vault root
      {"Legal", V("Legal/scan.pdf")},                   // a folder receives the file name
      {"Archive/", V("Archive/scan.pdf")},              // so does one written as a folder
      {"Archive/2026/", V("Archive/2026/scan.pdf")},
      {world.Sub("legal-link/x.pdf"), world.Sub("legal-link/x.pdf")},  // a link into the vault is inside
  };
  for (const auto& c : cases) {
    // With --propose-only no case makes a folder, so Archive/ is still missing when its turn comes
    // and the trailing slash alone marks it as a folder. The relative source is not in elsewhere,
    // so it is taken from the vault and reported by its full path.
    Json j = RunJSON({"move", "inbox/scan.pdf", c.dest, "--propose-only"}, 0);
    EXPECT_EQ(j["moves"], (Json::array({{{"from", src}, {"to", c.want}}}))) << c.dest;
    EXPECT_EQ(j["derived"], false);
    // False for the link as well, so the place is judged by where the path leads.
    EXPECT_EQ(j["outside_vault"], false);
  }

  // A folder written with a trailing slash is made as filing makes one, and
  // the document keeps its name in it.
  auto preview = Run({"move", src, "Archive/", "--propose-only"});
  // There is no line about a derived destination here, since the command line gave one.
  EXPECT_EQ(preview.out, src + "\n  -> " + V("Archive/scan.pdf") + "\n");
  auto filed = Run({"move", src, "Archive/", "--yes"});
  ASSERT_EQ(filed.exitCode, 0) << filed.err;
  EXPECT_EQ(ReadFile(V("Archive/scan.pdf")), "bytes");
  // The move above took the source away; the next part needs it again.
  File("inbox/scan.pdf");

  // Deliberately out of the vault.
  const std::string outside = world.Sub("elsewhere/scan.pdf");
  preview = Run({"move", src, outside, "--allow-outside-vault", "--propose-only"});
  // The preview has to warn before the document goes, while the run below says so once more after
  // the fact.
  EXPECT_EQ(preview.out, src + "\n  -> " + outside + "\nOUTSIDE THE VAULT: this destination is not under " + vault +
                             ".\nThe document leaves the vault and tavro will no longer find, lint or tag it.\n");
  auto out = Run({"move", src, outside, "--allow-outside-vault", "--yes"});
  EXPECT_EQ(out.exitCode, 0) << out.err;
  EXPECT_NE(out.out.find("this document is now outside the vault (" + vault + ") and tavro no longer manages it\n"),
            std::string::npos)
      << out.out;
  EXPECT_EQ(ReadFile(outside), "bytes");
}

TEST_F(DocsE2E, MoveNeverTakesOrFillsTheVaultsOwnFiles) {
  // The audit log gets a place of its own, so it must be recognised by the configured path and not
  // by the name vault.log.
  Vault("confidential:\n  audit_log: records/audit.log\n");
  const std::string doc = File("inbox/scan.pdf");
  for (const char* own : {"INDEX.md", "AGENTS.md", "README.md", "manifests/m.csv",
                          "_To-Delete-After-Verification/2026/x.pdf", "inbox/.scan.pdf.meta.yaml"}) {
    File(own, "own");
  }
  // A raw string has no escapes, so the line feed is a separate literal joined to it.
  const std::string line = R"({"time":"2026-01-01T00:00:00Z","op":"tag"})" "\n";
  File("records/audit.log", line);
  // The first eight cases try to take one of the vault's own files away; the last two try to put a
  // document into a folder kept for tavro's records.
  struct Case {
    Strings args;
    std::string err;
  } cases[] = {
      {{"move", "vault.yaml", "Legal/"},
       "tavro: cannot move vault.yaml: " + V("vault.yaml") + " is the vault's configuration, not a document\n"},
      {{"move", "INDEX.md", "Legal/"},
       "tavro: cannot move INDEX.md: " + V("INDEX.md") + " is one of the vault's own files, not a document\n"},
      {{"move", "AGENTS.md", "Legal/x.md"},
       "tavro: cannot move AGENTS.md: " + V("AGENTS.md") + " is one of the vault's own files, not a document\n"},
      {{"move", "README.md", "Legal/"},
       "tavro: cannot move README.md: " + V("README.md") + " is one of the vault's own files, not a document\n"},
      {{"move", "records/audit.log", "Legal/"},
       "tavro: cannot move records/audit.log: " + V("records/audit.log") +
           " is the vault's audit log, not a document\n"},
      {{"move", "manifests/m.csv", "Legal/"},
       "tavro: cannot move manifests/m.csv: " + V("manifests/m.csv") +
           " lies in the manifests folder, which holds tavro's own records, not documents\n"},
      {{"move", "_To-Delete-After-Verification/2026/x.pdf", "Legal/"},
       "tavro: cannot move _To-Delete-After-Verification/2026/x.pdf: " +
           V("_To-Delete-After-Verification/2026/x.pdf") +
           " lies in the staging folder, which holds tavro's own records, not documents\n"},
      {{"move", "inbox/.scan.pdf.meta.yaml", "Legal/"},
       "tavro: cannot move inbox/.scan.pdf.meta.yaml: " + V("inbox/.scan.pdf.meta.yaml") +
           " is a sidecar, not a document; it travels with its document\n"},
      {{"move", doc, "manifests/"},
       "tavro: cannot move " + doc + " there: " + V("manifests/scan.pdf") +
           " lies in the manifests folder, which holds tavro's own records, not documents\n"},
      {{"move", doc, "_To-Delete-After-Verification/new/y.pdf"},
       "tavro: cannot move " + doc + " there: " + V("_To-Delete-After-Verification/new/y.pdf") +
           " lies in the staging folder, which holds tavro's own records, not documents\n"},
  };
  for (const auto& c : cases) {
    Strings args = c.args;
    args.push_back("--yes");
    // Runs inside the vault, so that vault.yaml and the other relative names mean the vault's own
    // files.
    auto r = Run(args, {}, vault);
    EXPECT_EQ(r.exitCode, 1) << c.args[1];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(fs::Exists(V("vault.yaml")));
  // Legal/ is the destination in most cases and must not have been made on the way to a refusal.
  EXPECT_FALSE(fs::Exists(V("Legal")));
  EXPECT_EQ(ReadFile(doc), "bytes");
  // The log is unchanged byte for byte: it was not moved, and the refused moves added no line to
  // it.
  EXPECT_EQ(ReadFile(V("records/audit.log")), line);
}

TEST_F(DocsE2E, MoveRefusesNamesTheFileSystemCannotHold) {
  const std::string src = File("inbox/scan.pdf");
  File("inbox/.scan.pdf.meta.yaml", "doctype: x\n");
  Tag(src, {"confidential"});
  // 250 + 4 = 254 bytes fits the limit of 255, but the sidecar adds a dot and the ten bytes of
  // .meta.yaml, which makes 265.
  const std::string longName = std::string(250, 'n') + ".pdf";  // fits; its sidecar's name does not
  // Each round adds a slash and 200 letters, 201 bytes. From the 5 of Legal it takes 21 rounds to
  // pass 4200, ending at 4226. Each folder name is within 255 bytes, so only the length of the
  // whole path is too great.
  std::string deep = "Legal";
  while (deep.size() < 4200) deep += "/" + std::string(200, 'd');
  struct Case {
    std::string dest, errEnd;
  } cases[] = {
      {"Legal/" + longName,
       "is 254 bytes: its sidecar's name would be longer than the file system allows (255 bytes)\n"},
      {"Legal/" + std::string(256, 'x') + ".pdf", "is 260 bytes, longer than the file system allows (255 bytes)\n"},
      {deep + "/scan.pdf", "bytes, longer than the system allows (4095 bytes)\n"},
  };
  for (const auto& c : cases) {
    auto r = Run({"move", src, c.dest, "--yes"});
    EXPECT_EQ(r.exitCode, 1) << c.dest.size();
    // Start and end are compared apart because a full path's length, printed between them, varies
    // with the temporary folder. The failure text is cut to 300 bytes to keep it readable.
    EXPECT_TRUE(r.err.starts_with("tavro: destination " + V(c.dest) + ": ")) << r.err.substr(0, 300);
    EXPECT_TRUE(r.err.ends_with(c.errEnd)) << r.err.substr(r.err.size() > 300 ? r.err.size() - 300 : 0);
  }
  EXPECT_EQ(ReadFile(src), "bytes");
  EXPECT_EQ(Tags(src), Strings{"confidential"});
  EXPECT_TRUE(fs::Exists(V("inbox/.scan.pdf.meta.yaml")));
  // The lengths are checked before any folder is made, so not even the first part of the
  // destination exists.
  EXPECT_FALSE(fs::Exists(V("Legal")));
  EXPECT_FALSE(fs::Exists(V("manifests")));
}

TEST_F(DocsE2E, MoveWithNothingToDo) {
  const std::string filed = File(std::string("Identity/Jonah-Vesk/") + kPassport, "same");
  Json derived = RunJSON({"move", filed}, 0);
  // Succeeds without --yes and without exit 3, because there is nothing to confirm.
  EXPECT_EQ(derived["status"], "ok");
  EXPECT_EQ(derived["moves"], Json::array());
  EXPECT_EQ(derived["skipped"], (Json::array({{{"from", filed}, {"to", filed}}})));
  EXPECT_EQ(derived["warnings"], Json::array({"the document is already at its conventional path; nothing to do"}));
  auto explicitDest = Run({"move", filed, filed});
  EXPECT_EQ(explicitDest.exitCode, 0);
  EXPECT_EQ(explicitDest.out, "skipped " + filed + "\n");
  // The human form puts the warning on stderr, where the JSON form has it in the warnings list.
  // The wording differs from the one for a derived destination.
  EXPECT_EQ(explicitDest.err, "warning: the document is already there; nothing to do\n");
  EXPECT_TRUE(AuditLines().empty());

  // The same bytes already at the destination: skipped, no manifest, still audited.
  const std::string copy = File("inbox/copy.pdf", "same");
  Json same = RunJSON({"move", copy, filed, "--yes"}, 0);
  EXPECT_EQ(same["moves"], Json::array());
  EXPECT_EQ(same["skipped"], (Json::array({{{"from", copy}, {"to", filed}}})));
  EXPECT_FALSE(same.contains("manifest"));
  EXPECT_FALSE(fs::Exists(V("manifests")));
  // The one line is from this last run; the two runs that named the document's own path left none.
  ASSERT_EQ(AuditLines().size(), 1u);
  EXPECT_FALSE(AuditLines()[0].contains("manifest"));
}

TEST_F(DocsE2E, DocumentArgumentPrefersTheWorkingDirectory) {
  // The name a.pdf exists both in the vault and in the working folder, b.pdf only in the vault.
  // This shows the order of the search: the working folder first, then the vault.
  const std::string inVault = File("a.pdf");
  const std::string here = world.Sub("elsewhere/a.pdf");
  WriteFile(here, "here");
  const std::string vaultOnly = File("b.pdf");
  for (const auto& [arg, want] : std::vector<std::pair<std::string, std::string>>{{"a.pdf", here},
                                                                                 {"b.pdf", vaultOnly}}) {
    Json j = RunJSON({"move", arg, "Legal", "--propose-only"}, 0);
    EXPECT_EQ(j["moves"][0]["from"], want) << arg;
  }
  EXPECT_EQ(ReadFile(inVault), "bytes");
}

TEST_F(DocsE2E, ALineFeedInANameCannotForgeALine) {
  // A real line feed in the name: printed as it is, the rest would look like a line of output of
  // its own, "filed b.pdf".
  const std::string odd = File("Legal/a\nfiled b.pdf");
  // Commands that print a document's name, each by its own route. Exit codes are not compared,
  // since the test is about the output alone.
  const Strings commands[] = {{"find", "filed"},
                              {"lint"},
                              {"resolve", odd},
                              {"tag", odd, "--add", "jonah", "--propose-only"},
                              {"move", odd, "Archive/", "--propose-only"},
                              {"ingest", odd, "--propose-only"}};
  for (const auto& args : commands) {
    auto r = Run(args);
    // The line feed must show as a backslash and the letter n, two characters on the same line.
    EXPECT_NE(r.out.find("a\\nfiled b.pdf"), std::string::npos) << args[0] << ": " << r.out;
    EXPECT_EQ(r.out.find("\nfiled b.pdf"), std::string::npos) << args[0] << ": " << r.out;
  }
}

// ---- tag ----

TEST_F(DocsE2E, TagProposals) {
  const std::string a = File("a.pdf");
  // In the first case " JONAH " becomes jonah and "jonah,Active" becomes jonah and active; the
  // double is dropped and the result sorted, giving active, jonah. The keys added and removed
  // appear only when there is something in them.
  struct Case {
    Strings args;
    Json changes;
    Json unvalidated;  // null: the key is absent
    bool forced;
  } cases[] = {
      // Case and white space normalise away; a comma list holds two tags.
      {{"--add", " JONAH ", "--add", "jonah,Active"},
       Json::array({{{"path", a}, {"before", nullptr}, {"after", {"active", "jonah"}}, {"added", {"active", "jonah"}}}}),
       nullptr,
       false},
      {{"--add", "Foo", "--force"},
       Json::array({{{"path", a}, {"before", nullptr}, {"after", {"foo"}}, {"added", {"foo"}}}}),
       Json::array({"foo"}),
       true},
      {{"--add", "jonah", "--force"},
       Json::array({{{"path", a}, {"before", nullptr}, {"after", {"jonah"}}, {"added", {"jonah"}}}}),
       nullptr,
       true},
      // A removal is never checked against the vocabulary, nor reported when absent.
      {{"--remove", "not-in-vocabulary"}, Json::array({{{"path", a}, {"before", nullptr}, {"after", Json::array()}}}),
       nullptr, false},
  };
  // All cases use the same untagged document, which stays untagged because they only propose.
  for (const auto& c : cases) {
    Strings args{"tag", "a.pdf", "--propose-only"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Json j = RunJSON(args, 0);
    EXPECT_EQ(j["status"], "proposed");
    EXPECT_EQ(j["changes"], c.changes) << c.args[1];
    // An absent key is turned into null, so one comparison covers both kinds of case. A forced tag
    // that is in the vocabulary leaves the key out, although forced is still true.
    EXPECT_EQ(j.contains("unvalidated") ? j["unvalidated"] : Json(nullptr), c.unvalidated);
    EXPECT_EQ(j["forced"], c.forced);
  }

  auto preview = Run({"tag", "a.pdf", "--add", "foo", "--force", "--propose-only"});
  EXPECT_EQ(preview.out, a + "\n  (no tags) -> foo\n\n--force: foo are outside the vocabulary and will be lint findings\n");

  auto unknown = Run({"tag", "a.pdf", "--add", "Foo,bar"});
  EXPECT_EQ(unknown.exitCode, 1);
  // The unknown tags are listed in lower case and sorted, so Foo,bar comes back as bar, foo.
  EXPECT_EQ(unknown.err,
            "tavro: tag(s) bar, foo are not in this vault's vocabulary; add them to tags: in vault.yaml, or pass "
            "--force\n");
  auto nothing = Run({"tag", "a.pdf"});
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_EQ(nothing.err, "tavro: nothing to do: pass --add and/or --remove\n");
  // a.pdf exists and comes first, yet it must stay untagged: every document has to be found before
  // any tag is written. The check on its tags below depends on this.
  auto missing = Run({"tag", "a.pdf", "gone.pdf", "--add", "jonah", "--yes"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "tavro: no such document: gone.pdf\n");
  auto none = Run({"tag"});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_EQ(none.err, "tavro: requires at least 1 arg(s), only received 0\n");
  EXPECT_TRUE(Tags(a).empty());
  EXPECT_TRUE(AuditLines().empty());
}

TEST_F(DocsE2E, TagAppliesToEveryDocumentAndAuditsOnce) {
  const std::string a = File("a.pdf");
  const std::string b = File("b.pdf");
  Tag(b, {"active", "to-action"});
  auto ask = Run({"tag", "a.pdf", "b.pdf", "--add", "jonah", "--remove", "to-action"});
  EXPECT_EQ(ask.exitCode, 3);
  // Only b.pdf has to-action; asking to remove it from a.pdf as well is no error and is not shown.
  EXPECT_EQ(ask.out, a + "\n  (no tags) -> jonah\n" + b + "\n  active, to-action -> active, jonah\n");
  EXPECT_TRUE(Tags(a).empty());

  auto r = Run({"tag", "a.pdf", "b.pdf", "--add", "jonah", "--remove", "to-action", "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The result repeats the names as they were typed, while the proposal above shows full paths.
  EXPECT_EQ(r.out, "a.pdf: jonah\nb.pdf: active, jonah\n");
  EXPECT_EQ(Tags(a), Strings{"jonah"});
  EXPECT_EQ(Tags(b), (Strings{"active", "jonah"}));
  const auto log = AuditLines();
  // One line for the whole command, with both paths in it. The unconfirmed run before it left
  // none.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["op"], "tag");
  EXPECT_EQ(log[0]["paths"], (Json::array({a, b})));
  EXPECT_EQ(log[0]["detail"], (Json{{"added", "jonah"}, {"removed", "to-action"}}));
}

// ---- supersede ----

TEST_F(DocsE2E, SupersedeMovesTheActiveTag) {
  const std::string oldDoc = File("Legal/old.pdf");
  const std::string newDoc = File("Legal/new.pdf");
  Tag(oldDoc, {"active", "jonah"});

  // The same file given once by a relative and once by its full path, so the two must be compared
  // after they are resolved and not as text.
  auto self = Run({"supersede", "Legal/old.pdf", oldDoc, "--yes"});
  EXPECT_EQ(self.exitCode, 1);
  EXPECT_EQ(self.err, "tavro: a document cannot supersede itself\n");
  auto count = Run({"supersede", "Legal/old.pdf"});
  EXPECT_EQ(count.exitCode, 2);
  EXPECT_EQ(count.err, "tavro: accepts 2 arg(s), received 1\n");

  Json p = RunJSON({"supersede", "Legal/old.pdf", "Legal/new.pdf", "--propose-only"}, 0);
  // Only the status tag changes: active gives way to superseded and jonah stays.
  EXPECT_EQ(p["superseded"], (Json{{"path", oldDoc},
                                   {"before", {"active", "jonah"}},
                                   {"after", {"jonah", "superseded"}},
                                   {"added", {"superseded"}},
                                   {"removed", {"active"}}}));
  // A document without tags has an empty list as before here, where the tag command reports null.
  EXPECT_EQ(p["current"], (Json{{"path", newDoc}, {"before", Json::array()}, {"after", {"active"}}, {"added", {"active"}}}));
  auto preview = Run({"supersede", "Legal/old.pdf", "Legal/new.pdf", "--propose-only"});
  EXPECT_EQ(preview.out, "superseded: " + oldDoc + "\n  active, jonah -> jonah, superseded\ncurrent:    " + newDoc +
                             "\n  (no tags) -> active\n");

  auto r = Run({"supersede", "Legal/old.pdf", "Legal/new.pdf", "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "old.pdf is now superseded\nnew.pdf is now active\n");
  EXPECT_EQ(Tags(oldDoc), (Strings{"jonah", "superseded"}));
  EXPECT_EQ(Tags(newDoc), Strings{"active"});
  // Looks at the outcome through another command: after the swap exactly one document is active.
  Json active = RunJSON({"find", "--active"}, 0);
  ASSERT_EQ(active["results"].size(), 1u);
  EXPECT_EQ(active["results"][0]["path"], newDoc);
  const auto log = AuditLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["op"], "supersede");
  // The old document comes first, then the new one, as on the command line.
  EXPECT_EQ(log[0]["paths"], (Json::array({oldDoc, newDoc})));
  EXPECT_EQ(log[0]["detail"], (Json{{"current", newDoc}, {"superseded", oldDoc}}));
}

// ---- resolve ----

TEST_F(DocsE2E, ResolveFindsExactlyOneDocument) {
  // The two digits make the order by name the same as the order by number, which the list below
  // relies on.
  for (int i = 1; i <= 12; ++i) File(fmt::format("Financial/statement-{:02d}.pdf", i));
  const std::string inVault = File("Legal/contract.pdf");
  // The same file name in the working folder, to show that an existing file is taken before a
  // search in the vault is tried.
  WriteFile(world.Sub("elsewhere/contract.pdf"), "outside");

  auto many = Run({"resolve", "statement"});
  EXPECT_EQ(many.exitCode, 1);
  // The list stops after eight names: 12 matches less 8 shown leaves the 4 in the last line.
  EXPECT_EQ(many.err,
            "tavro: that reference matches 12 documents; narrow it:\n  Financial/statement-01.pdf\n"
            "  Financial/statement-02.pdf\n  Financial/statement-03.pdf\n  Financial/statement-04.pdf\n"
            "  Financial/statement-05.pdf\n  Financial/statement-06.pdf\n  Financial/statement-07.pdf\n"
            "  Financial/statement-08.pdf\n  \u2026 and 4 more\n");
  // Several arguments are accepted as one reference.
  auto none = Run({"resolve", "nothing", "like", "it"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.err, "tavro: no document matched that reference\n");
  // An existing file must be that very document, even when one of its name is inside.
  auto outside = Run({"resolve", "contract.pdf"});
  EXPECT_EQ(outside.exitCode, 1);
  EXPECT_EQ(outside.err, "tavro: " + world.Sub("elsewhere/contract.pdf") + " is not a document in this vault (" +
                             vault + ")\n");

  // A vault-relative path that does not exist here is searched as text.
  Json one = RunJSON({"resolve", "Legal/contract.pdf"}, 0);
  // The whole object is compared, so a new field must be added here as well. The path is relative
  // to the vault, the resolved path is absolute.
  EXPECT_EQ(one, (Json{{"command", "resolve"},
                       {"status", "ok"},
                       {"schema_version", 1},
                       {"path", "Legal/contract.pdf"},
                       {"resolved_path", inVault},
                       {"for_send", false},
                       {"gated", false},
                       {"confirmed", false},
                       {"materialized", true}}));
  auto human = Run({"resolve", "statement-07"});
  EXPECT_EQ(human.exitCode, 0);
  EXPECT_EQ(human.out, V("Financial/statement-07.pdf") + "\n");
  // Resolving without --for-send is not audited, whether it succeeds or fails.
  EXPECT_TRUE(AuditLines().empty());
}

TEST_F(DocsE2E, ResolveForSendGatesConfidentialDocuments) {
  const std::string secret = File("Medical/report.pdf", "a lab report");
  Tag(secret, {"confidential"});
  // Other bytes: the same bytes as the report would be held back too.
  const std::string plain = File("Legal/contract.pdf", "a contract");

  Json gated = RunJSON({"resolve", "report", "--for-send"}, 3);
  EXPECT_EQ(gated["status"], "confirmation_required");
  EXPECT_EQ(gated["gated"], true);
  EXPECT_EQ(gated["confirmed"], false);
  EXPECT_EQ(gated["reason"], "tagged confidential");
  EXPECT_EQ(gated["message"], "re-run with --confirm to resolve this document for external send");
  EXPECT_EQ(gated["tags"], Json::array({"confidential"}));
  // While the gate holds, the full path is left out, so a script cannot take it by ignoring the
  // status.
  EXPECT_FALSE(gated.contains("resolved_path"));

  auto human = Run({"resolve", "report", "--for-send"});
  EXPECT_EQ(human.exitCode, 3);
  EXPECT_EQ(human.out,
            "Medical/report.pdf: confirmation required (tagged confidential)\n"
            "re-run with --confirm to resolve this document for external send\n");

  Json confirmed = RunJSON({"resolve", "Medical/report.pdf", "--for-send", "--confirm"}, 0);
  EXPECT_EQ(confirmed["resolved_path"], secret);
  EXPECT_EQ(confirmed["confirmed"], true);
  EXPECT_EQ(confirmed["gated"], true);

  Json open = RunJSON({"resolve", plain, "--for-send"}, 0);
  EXPECT_EQ(open["gated"], false);
  // Nothing gated this document, so it counts as confirmed without --confirm.
  EXPECT_EQ(open["confirmed"], true);
  EXPECT_EQ(open["resolved_path"], plain);

  const auto log = AuditLines();
  // Four runs, four lines, in order: the refusal as JSON, the refusal as text, the confirmed one
  // and the open one. Refused attempts are recorded too.
  ASSERT_EQ(log.size(), 4u);
  const Json refused = {{"gated", "true"}, {"outcome", "not confirmed"}, {"reason", "tagged confidential"}};
  for (int i : {0, 1}) {
    EXPECT_EQ(log[i]["op"], "resolve-for-send");
    EXPECT_EQ(log[i]["paths"], Json::array({secret}));
    // A refused attempt has no confirmed key at all, rather than one set to false; the outcome in
    // its detail tells the story.
    EXPECT_FALSE(log[i].contains("confirmed"));
    EXPECT_EQ(log[i]["detail"], refused);
  }
  EXPECT_EQ(log[2]["confirmed"], true);
  EXPECT_EQ(log[2]["detail"], (Json{{"gated", "true"}, {"reason", "tagged confidential"}}));
  EXPECT_EQ(log[3]["paths"], Json::array({plain}));
  EXPECT_EQ(log[3]["confirmed"], true);
  // The reason is kept as an empty string when there was no gate, and gated is text here, not a
  // boolean.
  EXPECT_EQ(log[3]["detail"], (Json{{"gated", "false"}, {"reason", ""}}));

  // The vault may switch the gate off.
  Vault("confidential:\n  require_confirmation_on_resolve_for_send: false\n");
  // The document is still tagged confidential; only the setting has changed, and the same command
  // now resolves it.
  Json off = RunJSON({"resolve", "report", "--for-send"}, 0);
  EXPECT_EQ(off["gated"], false);
  EXPECT_EQ(off["resolved_path"], secret);
}

TEST_F(DocsE2E, ResolveForSendJudgesTheFileALinkLeadsTo) {
  const std::string secret = File("Medical/report.pdf");
  Tag(secret, {"confidential"});
  ASSERT_TRUE(fs::MkdirAll(V("Shared")));
  // The link's name and folder say nothing of the tag, which is on the target file.
  ASSERT_EQ(::symlink(secret.c_str(), V("Shared/handout.pdf").c_str()), 0);

  Json gated = RunJSON({"resolve", V("Shared/handout.pdf"), "--for-send"}, 3);
  EXPECT_EQ(gated["gated"], true);
  EXPECT_EQ(gated["reason"], "a link to Medical/report.pdf, which is tagged confidential");
  Json confirmed = RunJSON({"resolve", V("Shared/handout.pdf"), "--for-send", "--confirm"}, 0);
  // The answer is the file the link leads to, not the link, so what was judged is also what gets
  // sent.
  EXPECT_EQ(confirmed["resolved_path"], secret);
  const auto log = AuditLines();
  ASSERT_EQ(log.size(), 2u);
  // Both the refused and the confirmed line name the target, so the log shows which document was
  // meant.
  for (const auto& line : log) EXPECT_EQ(line["paths"], Json::array({secret}));
  EXPECT_EQ(log[0]["detail"]["gated"], "true");
}

TEST_F(DocsE2E, ResolveForSendRefusesWithoutAnAuditLine) {
  File("Legal/contract.pdf");
  // A folder in the log's place makes writing the line fail for any user; permission bits would
  // not stop a run as root.
  ASSERT_TRUE(fs::MkdirAll(V("log-is-a-folder")));
  Vault("confidential:\n  audit_log: log-is-a-folder\n");
  auto r = Run({"resolve", "contract", "--for-send"});
  EXPECT_EQ(r.exitCode, 1);
  // The document is untagged and would pass the gate, yet its path is not given out: without an
  // audit line nothing is resolved for sending.
  EXPECT_EQ(r.out, "");
  // Only the start is compared, because the cause that follows is not fixed by this test.
  EXPECT_EQ(r.err.rfind("tavro: refusing to resolve for send: the audit line could not be written: ", 0), 0u)
      << r.err;
}

TEST_F(DocsE2E, ResolveDownloadsAnEvictedPlaceholderThroughBrctl) {
  // Only the placeholder exists, named as a dot, the document's name and .icloud. The reference
  // contract still has to find it and report the name without those additions.
  File("Legal/.contract.pdf.icloud", "placeholder");
  const std::string doc = V("Legal/contract.pdf");
  // PATH holds the system folders alone, so that no brctl from another folder is picked up.
  auto without = Run({"resolve", "contract"}, {{"PATH", "/usr/bin:/bin"}});
  EXPECT_EQ(without.exitCode, 1);
  EXPECT_EQ(without.err, "tavro: " + doc +
                             " is an iCloud placeholder and brctl is not available to download it: materialize " +
                             doc + ": brctl not found; cannot download an evicted iCloud file\n");
  EXPECT_EQ(without.out, "");

  // A stand-in for brctl that brings the bytes and drops the placeholder.
  const std::string bin = world.Sub("bin");
  // Takes the document's path as its second argument, writes the bytes there and removes the
  // placeholder beside it: for Legal/contract.pdf that is Legal/.contract.pdf.icloud. Called with
  // anything but download it exits with 2, so a wrong call fails the test.
  WriteFile(bin + "/brctl",
            "#!/bin/sh\n[ \"$1\" = download ] || exit 2\nprintf downloaded > \"$2\"\n"
            "rm -f \"$(dirname \"$2\")/.$(basename \"$2\").icloud\"\n");
  ASSERT_EQ(::chmod((bin + "/brctl").c_str(), 0755), 0);
  // The system folders must stay on PATH behind bin, because the script itself calls rm, dirname
  // and basename.
  auto with = Run({"resolve", "contract"}, {{"PATH", bin + ":/usr/bin:/bin"}});
  EXPECT_EQ(with.exitCode, 0) << with.err;
  EXPECT_EQ(with.out, doc + "\n");
  EXPECT_EQ(ReadFile(doc), "downloaded");
}

}  // namespace
}  // namespace tavro::test
