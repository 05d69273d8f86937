// The program run as a new user would run it: a private HOME and settings
// folder, no vault anywhere above the working folder.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "support/support.hpp"

namespace tavro::test {
namespace {

// GoogleTest builds a fresh fixture for each test, so every test gets its own world folder, and
// the settings or vaults one test writes cannot leak into the next. Nothing is set up in the
// folder beforehand: a test that needs a vault runs init first.
struct E2E : ::testing::Test {
  TempDir world;
  // Built anew on each call and returned by value, so a test can change its copy (work folder,
  // environment) without touching later runs. The work folder is "/" because a vault is looked for
  // upwards from there, and a vault.yaml above the temporary folder would otherwise be picked up.
  RunOptions opts() const {
    RunOptions o;
    o.root = world.Path();
    o.workDir = "/";
    return o;
  }
  RunResult run(const std::vector<std::string>& args) const { return RunTavro(args, opts()); }
  // For runs that need something other than the defaults: take opts(), change the copy, pass it
  // here. A run without it goes back to "/" and the plain environment.
  RunResult run(const std::vector<std::string>& args, RunOptions o) const { return RunTavro(args, o); }
  // Whether the run failed for want of a vault (whatever else it did).
  static bool foundNoVault(const RunResult& r) { return r.err.find("no vault.yaml found") != std::string::npos; }
  // The file `tavro use` writes, under the private home. VaultSelectionAndUse compares both the
  // printed path and the file's content through this, so the user's real settings are not
  // involved.
  std::string settingsFile() const { return world.Path() + "/home/.config/tavro/config.yaml"; }
};

TEST_F(E2E, HelpAndVersion) {
  auto r = run({});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  // The list must stay in alphabetical order, since the loop below walks it in step with the help
  // text. A new command goes in at its sorted place, not at the end.
  std::vector<std::string> names = {"completion", "doctor", "doctypes", "find",  "help",   "index",
                                    "ingest",     "init",   "lint",     "log",   "mcp",    "model",
                                    "move",       "resolve", "rollback", "supersede", "tag", "use", "watch"};
  size_t at = r.out.find("Available Commands:");
  ASSERT_NE(at, std::string::npos) << r.out;
  for (const auto& n : names) {
    // Each search starts where the last name was found, so a command listed too early is not found
    // and the assertion stops the test. The newline with two spaces in front and the space behind
    // tie the match to a whole name at the start of a row, not to a word inside a description.
    size_t next = r.out.find("\n  " + n + " ", at);
    ASSERT_NE(next, std::string::npos) << n;
    EXPECT_GT(next, at) << n << " is out of order";
    at = next;
  }
  // --version wins whether it stands alone, after a command or before one, and the command itself
  // does not run. The output is the bare number and a newline, so scripts can read it without
  // cutting anything off.
  for (const auto& args : {std::vector<std::string>{"--version"}, {"doctor", "--version"}, {"--version", "find"}}) {
    auto v = run(args);
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_EQ(v.out, "0.2.0\n");
    EXPECT_EQ(v.err, "");
  }
  auto model = run({"model"});
  EXPECT_EQ(model.exitCode, 0);
  EXPECT_NE(model.out.find("pull"), std::string::npos);
}

// Help is read by users: no names from inside the program (a package's
// type, a JSON key), and ingest says how to answer without a terminal.
TEST_F(E2E, HelpSpeaksInUsersWords) {
  // The first half matches a lower-case word, a dot and a capitalised word with no space between,
  // as in "config.Parse"; an ordinary sentence end has a space after the dot and passes. The
  // second half matches a snake_case word followed by " on each", as in "some_key on each".
  const std::regex inner(R"([a-z]+\.[A-Z][A-Za-z]+|[a-z]+_[a-z]+_?[a-z]* on each)");
  for (const std::string command : {"init", "use", "find", "ingest", "move", "tag", "supersede", "resolve", "lint",
                                    "index", "rollback", "log", "doctor", "watch", "mcp", "doctypes"}) {
    auto r = run({command, "--help"});
    EXPECT_EQ(r.exitCode, 0) << command;
    std::smatch m;
    EXPECT_FALSE(std::regex_search(r.out, m, inner)) << command << ": " << m.str();
  }
  const std::string ingest = run({"ingest", "--help"}).out;
  // The line break is part of the expected text, so rewrapping the ingest help fails here even
  // when the words stay the same.
  EXPECT_NE(ingest.find("the prompt\nneeds a terminal, so elsewhere give the same answer with --select.\n"),
            std::string::npos)
      << ingest;
}

TEST_F(E2E, UsageErrors) {
  auto r = run({"frobnicate", "--json"});
  EXPECT_EQ(r.exitCode, 2);
  // With --json an error is still an error: the envelope goes to stderr and stdout stays empty, so
  // a caller that pipes stdout gets no half result.
  EXPECT_EQ(r.out, "");
  auto env = nlohmann::json::parse(r.err);
  ASSERT_EQ(env.size(), 4u) << r.err;
  EXPECT_EQ(env["command"], "tavro");
  EXPECT_EQ(env["schema_version"], 1);
  EXPECT_EQ(env["status"], "error");
  EXPECT_TRUE(env["message"].get<std::string>().starts_with("unknown command")) << r.err;
  // Parsing hides layout, so these two checks look at the raw text: two-space indent, keys in
  // alphabetical order (command, message, schema_version, status) and a final newline.
  EXPECT_TRUE(r.err.starts_with("{\n  \"command\": \"tavro\",\n  \"message\": ")) << r.err;
  EXPECT_TRUE(r.err.ends_with("\",\n  \"schema_version\": 1,\n  \"status\": \"error\"\n}\n")) << r.err;

  // After "--" the word --json is an ordinary argument and no longer a flag, so the same mistake
  // is reported as plain text and not as an envelope.
  auto dashed = run({"frobnicate", "--", "--json"});
  EXPECT_EQ(dashed.exitCode, 2);
  EXPECT_TRUE(dashed.err.starts_with("tavro: unknown command \"frobnicate\" for \"tavro\"")) << dashed.err;

  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  // Exit code 2 is for a command line that cannot be understood: wrong number of arguments,
  // unknown command, a flag value that does not parse. "completion ksh" has the right shape and
  // fails on the value, so it gives 1. The last case puts --json behind "--" to keep its message
  // in plain text.
  const Case cases[] = {
      {{"supersede", "a"}, 2, "tavro: accepts 2 arg(s), received 1\n"},
      {{"move", "a", "b", "c"}, 2, "tavro: accepts between 1 and 2 arg(s), received 3\n"},
      {{"completion"}, 2, "tavro: accepts 1 arg(s), received 0\n"},
      {{"completion", "ksh"}, 1, "tavro: unsupported shell \"ksh\": use bash, zsh, fish or powershell\n"},
      {{"lint", "extra"}, 2, "tavro: unknown command \"extra\" for \"tavro lint\"\n"},
      {{"ingest", "--set-year", "twenty", "--", "--json"}, 2,
       "tavro: invalid argument \"twenty\" for \"--set-year\" flag: parsing \"twenty\": invalid syntax\n"},
  };
  for (const auto& c : cases) {
    auto res = run(c.args);
    EXPECT_EQ(res.exitCode, c.code) << c.err;
    EXPECT_EQ(res.err, c.err);
    EXPECT_EQ(res.out, "");
  }

  // The error envelope names the command the arguments reach.
  auto pull = run({"model", "pull", "a", "b", "--json"});
  EXPECT_EQ(pull.exitCode, 2);
  // The name is that of the innermost command, "pull", not "model" and not the whole path "model
  // pull". The unknown command above reached no subcommand, so there the name was "tavro".
  EXPECT_EQ(nlohmann::json::parse(pull.err)["command"], "pull");
}

TEST_F(E2E, Completion) {
  auto bash = run({"completion", "bash"});
  ASSERT_EQ(bash.exitCode, 0);
  WriteFile(world.Sub("c.bash"), bash.out);
  // With -n the shell reads the script for syntax and runs nothing, so a broken script shows up
  // here before the next step sources it.
  auto syntax = RunProgram({"/bin/bash", "-n", world.Sub("c.bash")}, opts());
  EXPECT_EQ(syntax.exitCode, 0) << syntax.err;
  // Bash normally fills COMP_WORDS and COMP_CWORD itself; here they are set by hand for each typed
  // line. `read` drops a trailing blank, so an empty word is added when the line ends in a space:
  // 'tavro model ' becomes tavro, model and "", with COMP_CWORD 2, and offers "pull". In 'tavro
  // --vault x mo' the x must be taken as the flag's value, or "mo" would not be completed as a
  // command.
  auto complete = RunProgram(
      {"/bin/bash", "-c",
       "source \"$1\"; for line in 'tavro in' 'tavro --vault x mo' 'tavro model ' 'tavro completion z' 'tavro log --l'; do "
       "read -ra COMP_WORDS <<<\"$line\"; [[ $line == *' ' ]] && COMP_WORDS+=(''); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
       "_tavro; echo \"${COMPREPLY[*]}\"; done",
       "bash", world.Sub("c.bash")},
      opts());
  EXPECT_EQ(complete.exitCode, 0) << complete.err;
  // One output line for each typed line, in the same order, with the candidates joined by spaces.
  // A case that offers nothing would show as an empty line.
  EXPECT_EQ(complete.out, "index ingest init\nmodel move\npull\nzsh\n--lines\n");

  auto zsh = run({"completion", "zsh"});
  ASSERT_EQ(zsh.exitCode, 0);
  WriteFile(world.Sub("_tavro"), zsh.out);
  EXPECT_EQ(RunProgram({"/usr/bin/zsh", "-n", world.Sub("_tavro")}, opts()).exitCode, 0);
  // -f skips the startup files, and the script's path arrives as $0 because it is the first word
  // after the -c text. compinit has to run before the script is sourced, since it sets up the
  // completion system the script registers with; its dump file goes to the private HOME. The two
  // printed lines show that _tavro is a function and that it is the one bound to tavro.
  auto zload = RunProgram({"/usr/bin/zsh", "-fc",
                           "autoload -U compinit && compinit -u -d \"$HOME/zcompdump\" && source \"$0\" && "
                           "whence -w _tavro && print -r -- $_comps[tavro]",
                           world.Sub("_tavro")},
                          opts());
  EXPECT_EQ(zload.exitCode, 0) << zload.err;
  EXPECT_EQ(zload.out, "_tavro: function\n_tavro\n");

  auto fish = run({"completion", "fish"});
  ASSERT_EQ(fish.exitCode, 0);
  WriteFile(world.Sub("tavro.fish"), fish.out);
  auto fcheck = RunProgram({"/usr/bin/fish", "-n", world.Sub("tavro.fish")}, opts());
  EXPECT_EQ(fcheck.exitCode, 0) << fcheck.err;
  // `complete -C` prints what fish would offer for a typed line, as a candidate, a tab and its
  // description. The descriptions are therefore pinned here too, and changing the short help of
  // index, ingest, init or pull means changing this text.
  auto fdone = RunProgram({"/usr/bin/fish", "--no-config", "-c",
                           "source $argv[1]; complete -C 'tavro in'; complete -C 'tavro model p'",
                           world.Sub("tavro.fish")},
                          opts());
  EXPECT_EQ(fdone.exitCode, 0) << fdone.err;
  EXPECT_EQ(fdone.out,
            "index\tRegenerate INDEX.md and AGENTS.md\n"
            "ingest\tPropose a home for loose files, then file them on approval\n"
            "init\tCreate a vault\n"
            "pull\tDownload model weights (the only command that reaches the network)\n");

  auto ps = run({"completion", "powershell", "--json"});  // no envelope, also with --json
  EXPECT_EQ(ps.exitCode, 0);
  EXPECT_TRUE(ps.out.starts_with("# powershell completion for tavro")) << ps.out.substr(0, 80);
  EXPECT_NE(ps.out.find("Register-ArgumentCompleter -Native -CommandName 'tavro'"), std::string::npos);
}

TEST_F(E2E, InitCreatesTheVaultOnce) {
  const std::string root = world.Sub("vaults/kyc");
  auto r = run({"init", "--root", root, "--name", "Personal & Family KYC", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("\"name\": \"Personal \\u0026 Family KYC\""), std::string::npos) << r.out;
  auto env = nlohmann::json::parse(r.out);
  EXPECT_EQ(env["vault"], root + "/vault.yaml");
  EXPECT_EQ(env["root"], root);
  EXPECT_EQ(env["existing"], false);
  // The created folders come back sorted by name, not in the order of the structure section in
  // vault.yaml, where Personal stands first.
  EXPECT_EQ(env["created"], nlohmann::json({"Company", "Financial", "Identity", "Insurance", "Legal", "Medical",
                                            "Personal", "Property", "Travel", "Utilities", "Vehicles"}));
  for (const auto& dir : env["created"]) EXPECT_EQ(fs::StatKind(root + "/" + dir.get<std::string>()), fs::Kind::directory);
  const std::string written = ReadFile(root + "/vault.yaml");
  EXPECT_NE(written.find("\nname: \"Personal & Family KYC\"\n"), std::string::npos);

  // The added line makes the file differ from anything init would write. Without it, a second init
  // that rewrote the same text would go unnoticed.
  WriteFile(root + "/vault.yaml", written + "# mine\n");
  auto again = run({"init", "--root", root, "--json"});
  EXPECT_EQ(again.exitCode, 0);
  // A second init is a success with a warning, not a failure, so it can be repeated in scripts.
  // The name is not given this time and still comes back, so it is read from the existing file.
  auto env2 = nlohmann::json::parse(again.out);
  EXPECT_EQ(env2["existing"], true);
  EXPECT_EQ(env2["name"], "Personal & Family KYC");
  EXPECT_EQ(env2["created"], nlohmann::json::array());
  EXPECT_EQ(env2["warnings"], nlohmann::json({root + "/vault.yaml already exists; nothing was overwritten (use --force to rewrite it)"}));
  EXPECT_EQ(ReadFile(root + "/vault.yaml"), written + "# mine\n");

  auto human = run({"init", "--root", root});
  // Without --json the result goes to stdout and the warning to stderr; with --json the same
  // warning sits in the envelope's "warnings" list.
  EXPECT_EQ(human.out, "vault already configured: " + root + "/vault.yaml (Personal & Family KYC)\n");
  EXPECT_EQ(human.err, "warning: " + root + "/vault.yaml already exists; nothing was overwritten (use --force to rewrite it)\n");

  // The two values just outside the range 1-12, one at each end. The folder must still be missing
  // after both runs, so the month has to be checked before anything is created.
  for (std::string month : {"13", "0"}) {
    auto bad = run({"init", "--root", world.Sub("never"), "--fy-start", month});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, "tavro: --fy-start must be 1-12, got " + month + "\n");
  }
  EXPECT_EQ(fs::LstatKind(world.Sub("never")), fs::Kind::missing);
}

TEST_F(E2E, InitAdoptsAnOccupiedFolder) {
  const std::string root = world.Sub("docs");
  // Written out of order and with a hidden file on purpose: the warning sorts the names, shows the
  // first two and counts the rest. Three visible files give "a.pdf", "b.pdf" and 1 more; .hidden
  // is left out of the count.
  WriteFile(root + "/b.pdf", "x");
  WriteFile(root + "/a.pdf", "x");
  WriteFile(root + "/c.txt", "x");
  WriteFile(root + "/.hidden", "x");
  auto r = run({"init", "--root", root, "--fy-start", "4"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "warning: " + root +
                       " already holds \"a.pdf\", \"b.pdf\" and 1 more; tavro adopts this folder and files alongside "
                       "them, moving nothing on its own\n");
  EXPECT_TRUE(r.out.starts_with("wrote " + root + "/vault.yaml\nvault name: docs\ncreated 11 category folders under " +
                                 root + "\n\nNext:\n"))
      << r.out;
  // A fiscal year starting in April spans two calendar years, so the label carries both: "FY
  // {yy1}-{yy2}". A start in January uses the single-year form "FY {yyyy1}".
  EXPECT_NE(ReadFile(root + "/vault.yaml").find("  label_format: \"FY {yy1}-{yy2}\"\n"), std::string::npos);

  // A single file is enough to make --demo refuse. Plain init adopts an occupied folder, as above,
  // but the demo brings documents of its own and does not mix them with what is there.
  WriteFile(world.Sub("full/x"), "x");
  auto full = run({"init", "--demo", "--root", world.Sub("full")});
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_TRUE(full.err.starts_with("tavro: " + world.Sub("full") + " already holds \"x\"; --demo writes 18")) << full.err;
}

// The next steps init prints run as printed, from wherever the user stands
// and whether or not `tavro` is on the search path; the people step taken
// exactly as its lines say leaves a vault that loads.
TEST_F(E2E, InitNextStepsRunAsPrinted) {
  // The space in the name is the point: the printed `use` line must quote the path, or the shell
  // would split it into two arguments when the line is pasted.
  const std::string root = world.Sub("my vault");
  const std::string vault = root + "/vault.yaml";
  auto r = run({"init", "--root", root});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // 8 is the length of the searched text, two newlines, "Next:" and a newline, so `next` starts at
  // the first step.
  const std::string next = r.out.substr(r.out.find("\n\nNext:\n") + 8);
  EXPECT_EQ(next, "  # Name everyone whose papers live here: in " + vault +
                      ", replace \"people: []\"\n"
                      "  # with a list, one \"- name:\" line each:\n"
                      "  #   people:\n"
                      "  #     - name: Your Name\n"
                      "  " + TavroBinary() + " use '" + vault + "'\n"
                      "  " + TavroBinary() + " doctor\n"
                      "  " + TavroBinary() + " ingest <file>\n");
  std::string people;
  // Takes the sample list out of the printed comment by following its own instructions. "  #   "
  // is 6 characters, so the text starts at at + 6, and the length runs up to and including the
  // newline. "  #     - name: Your Name" thus gives "  - name: Your Name" with the YAML indent
  // kept. The prose lines have a single space after the "#" and do not match.
  for (size_t at = next.find("  #   "); at != std::string::npos; at = next.find("  #   ", at + 1))
    people += next.substr(at + 6, next.find('\n', at) - at - 5);
  std::string yaml = ReadFile(vault);
  // 11 is the length of "people: []" with its newline. The whole line is replaced, because a list
  // placed beneath the "[]" would not parse.
  yaml.replace(yaml.find("people: []\n"), 11, people);
  WriteFile(vault, yaml);
  // Everything before the ingest line, pasted into a shell.
  const std::string pasted = next.substr(0, next.find("  " + TavroBinary() + " ingest"));
  auto ran = RunProgram({"/bin/sh", "-c", pasted}, opts());
  EXPECT_EQ(ran.exitCode, 0) << ran.out << ran.err;
  EXPECT_TRUE(ran.out.ends_with("core function is available\n")) << ran.out;
  EXPECT_NE(ran.out.find("\nok    vault                  " + vault + "\n"), std::string::npos) << ran.out;

  // Standing inside the vault, with tavro on the search path.
  ASSERT_TRUE(fs::MkdirAll(world.Sub("bin")));
  // The link gives the binary the name tavro in a folder that the changed PATH lists first. The
  // steps init prints then shorten from the full path of the binary to plain `tavro`.
  ASSERT_EQ(::symlink(TavroBinary().c_str(), world.Sub("bin/tavro").c_str()), 0);
  RunOptions inside = opts();
  inside.workDir = root;
  inside.env["PATH"] = world.Sub("bin") + ":/usr/bin:/bin";
  // --force is needed because the vault exists already. The root is given as "." but the printed
  // path is absolute, so the `use` line still works from another folder.
  auto again = run({"init", "--root", ".", "--force"}, inside);
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(again.out.ends_with("\n  tavro use '" + vault + "'\n  tavro doctor\n  tavro ingest <file>\n"))
      << again.out;
  EXPECT_EQ(RunProgram({"/bin/sh", "-c", "tavro doctor"}, inside).exitCode, 0);

  auto demo = run({"init", "--demo", "--root", world.Sub("demo")});
  ASSERT_EQ(demo.exitCode, 0) << demo.err;
  const std::string demoVault = world.Sub("demo/vault.yaml");
  // The demo vault is not saved as the one to use, so each suggested command carries its own
  // --vault. This path needs no quoting and is printed bare.
  EXPECT_TRUE(demo.out.ends_with("\nTry:\n  " + TavroBinary() + " --vault " + demoVault + " find\n  " +
                                 TavroBinary() + " --vault " + demoVault + " lint\n  " + TavroBinary() +
                                 " --vault " + demoVault + " doctor\n"))
      << demo.out;
}

// On a new vault, what Linux lacks by design is said plainly and is no
// warning; what is left to warn of is what the user can install or turn on.
TEST_F(E2E, DoctorOnANewVaultWarnsOnlyOfWhatCanBeDone) {
  const std::string root = world.Sub("v");
  ASSERT_EQ(run({"init", "--root", root}).exitCode, 0);
  auto r = run({"--vault", root, "doctor", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The parsed document is kept in a variable because the loop refers into it: looping over
  // parse(...)["checks"] directly would leave the reference pointing into a destroyed temporary.
  const auto j = nlohmann::json::parse(r.out);
  std::map<std::string, std::string> unavailable;
  int64_t warnings = 0;
  for (const auto& c : j["checks"]) {
    if (c["status"] == "unavailable") unavailable[c["name"]] = c["detail"];
    // How many warnings there are depends on the machine, so the number is not fixed. Each one
    // must concern ollama, and the total is compared with the report's own count below.
    if (c["status"] != "warn") continue;
    ++warnings;
    EXPECT_NE(c["name"].get<std::string>().find("ollama"), std::string::npos) << c.dump();
  }
  EXPECT_EQ(unavailable, (std::map<std::string, std::string>{
                             {"spotlight", "not available on Linux: mdfind is the macOS Spotlight tool"},
                             {"brctl", "not available on Linux: brctl is the macOS tool for iCloud Drive"},
                             {"classify:apple", "not available on Linux: Apple's on-device model runs on macOS only"},
                             {"classify:mlx", "not available on Linux: MLX models run on macOS only"},
                         }));
  EXPECT_EQ(j["counts"]["unavailable"], 4);
  EXPECT_EQ(j["counts"]["warn"], warnings);

  auto human = run({"--vault", root, "doctor"});
  EXPECT_NE(human.out.find("\nn/a   spotlight              not available on Linux"), std::string::npos) << human.out;
  // The text starts at the space before "warning(s)" to leave out that changing number, while the
  // 0 failures and the 4 unavailable checks stay exact.
  EXPECT_NE(human.out.find(" warning(s), 0 failure(s); 4 not available on Linux\ncore function is available\n"),
            std::string::npos)
      << human.out;

  // A helper pointed at on purpose is expected to work: its absence warns.
  RunOptions chosen = opts();
  // The variable names a path that does not exist. The same check that was "unavailable" in the
  // first run must now be "warn", so this choice turns on the setting and not on the platform
  // alone.
  chosen.env["TAVRO_NATIVA_MLX"] = world.Sub("no/tavro-nativa-mlx");
  const auto again = nlohmann::json::parse(run({"--vault", root, "doctor", "--json"}, chosen).out);
  for (const auto& c : again["checks"]) {
    if (c["name"] == "classify:mlx") {
      EXPECT_EQ(c["status"], "warn") << c.dump();
    }
  }
}

// People whose names a newer tavro writes in ASCII letters: a vault where
// two of their tags became one still loads, and doctor says which tag each
// keeps and what to change; a name with no Latin form gets no tag, said the
// same way, and finding that person's documents finds no one else's.
TEST_F(E2E, DoctorSaysWhatNamesMakeOfTheirTags) {
  const std::string root = world.Sub("v");
  ASSERT_EQ(run({"init", "--root", root}).exitCode, 0);
  std::string yaml = ReadFile(root + "/vault.yaml");
  // The order matters, since the findings name people by position from 0. Zoe Smith at 0 keeps the
  // tag and is not reported; Zoë Smith at 1 comes to the same tag and is; 王芳 at 2 and 李明 at 3 have
  // no Latin form and get none.
  yaml.replace(yaml.find("people: []\n"), 11,
               "people:\n  - name: Zoe Smith\n  - name: Zoë Smith\n  - name: 王芳\n  - name: 李明\n");
  WriteFile(root + "/vault.yaml", yaml);
  WriteFile(root + "/Personal/王芳/Note_王芳_A.txt", "a\n");
  WriteFile(root + "/Personal/李明/Note_李明_B.txt", "b\n");

  auto r = run({"--vault", root, "doctor", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::vector<std::string> said;
  const auto doctor = nlohmann::json::parse(r.out);
  for (const auto& c : doctor["checks"]) {
    if (c["name"] != "people") continue;
    EXPECT_EQ(c["status"], "warn");
    // The problem names the file, key and value separately, so a program can point at the entry to
    // change without taking the sentence apart.
    EXPECT_EQ(c["problem"]["file"], root + "/vault.yaml");
    said.push_back(c["reason"].get<std::string>() + " " + c["problem"]["key"].get<std::string>() + " " +
                   c["problem"]["value"].get<std::string>());
  }
  EXPECT_EQ(said, (std::vector<std::string>{"shared_tag people[1].tag Zoë Smith", "no_tag people[2].tag 王芳",
                                            "no_tag people[3].tag 李明"}));

  auto found = run({"--vault", root, "find", "--person", "王芳", "--json"});
  ASSERT_EQ(found.exitCode, 0) << found.err;
  const auto results = nlohmann::json::parse(found.out)["results"];
  // Two people in this vault have no tag. If the search compared empty tags it would return both
  // notes, so exactly one result, from the right folder, is required.
  ASSERT_EQ(results.size(), 1u) << found.out;
  EXPECT_EQ(results[0]["path"], root + "/Personal/王芳/Note_王芳_A.txt");
}

// A vault.yaml that does not parse is mended where it is wrong; init, which
// leaves an existing file alone, is never the advice.
TEST_F(E2E, AVaultYamlThatDoesNotParseIsMendedWhereItIsWrong) {
  const std::string root = world.Sub("v");
  ASSERT_EQ(run({"init", "--root", root}).exitCode, 0);
  std::string yaml = ReadFile(root + "/vault.yaml");
  const size_t at = yaml.find("people: []\n");
  // The newlines before the people line, plus one, give its number counted from 1. It is computed
  // so that the test keeps working when the text above that line in the generated file grows or
  // shrinks.
  const auto line = std::count(yaml.begin(), yaml.begin() + at, '\n') + 1;
  // Makes the likely slip: the items are added beneath while "[]" stays. They go in right after
  // the 11 characters of the people line, so the first item sits on line + 1, which is where the
  // error must point.
  yaml.insert(at + 11, "  - name: Nina Vesk\n  - name: Jonah Vesk\n");
  WriteFile(root + "/vault.yaml", yaml);
  const std::string what = fmt::format(
      "yaml: line {}: a list item follows \"people: []\" on line {}, which already is the whole list (an empty "
      "one); replace \"people: []\" with \"people:\" and keep the items beneath it",
      line + 1, line);

  auto r = run({"--vault", root, "doctor", "--json"});
  EXPECT_EQ(r.exitCode, 1);
  // The vault check comes first, and the report is still complete JSON on stdout although doctor
  // exits with 1.
  const auto vault = nlohmann::json::parse(r.out)["checks"][0];
  EXPECT_EQ(vault["detail"], root + "/vault.yaml: parse: " + what);
  EXPECT_EQ(vault["fix"],
            "correct vault.yaml where the message above points (every key is described in docs/configuration.md), "
            "then run `tavro doctor` again");
  auto find = run({"--vault", root, "find"});
  // Other commands give the same parse message as doctor, with the "tavro: " prefix and on stderr,
  // so the advice does not depend on which command meets the broken file.
  EXPECT_EQ(find.err, "tavro: " + root + "/vault.yaml: parse: " + what + "\n");
}

TEST_F(E2E, VaultSelectionAndUse) {
  const std::string root = world.Sub("v");
  ASSERT_EQ(run({"init", "--root", root}).exitCode, 0);

  auto none = run({"find"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.err,
            "tavro: no vault.yaml found at the current directory or any parent; run `tavro init` to create a vault, "
            "or pass --vault <path to vault.yaml>\n");

  // Without an argument, `use` reports the saved choice and changes nothing. Having none saved is
  // an ordinary state, so the exit code is 0.
  auto empty = run({"use"});
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_EQ(empty.out, "no vault saved \u2014 tavro uses whatever the working directory is inside\n"
                       "set one with `tavro use <path to vault.yaml>`\nsettings: " + settingsFile() + "\n");

  // From inside a folder of the vault, the vault above is found.
  RunOptions inside = opts();
  inside.workDir = root + "/Personal";
  EXPECT_FALSE(foundNoVault(run({"find"}, inside)));

  // Given a folder inside the vault, `use` walks up to the vault.yaml and saves that file's full
  // path, not the folder that was typed.
  auto set = run({"use", root + "/Personal"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.out, "tavro will use " + root + "/vault.yaml when no --vault is given\nsettings: " + settingsFile() + "\n");
  EXPECT_EQ(ReadFile(settingsFile()),
            "# Written by tavro and by the Tavro app. Safe to edit or delete.\n"
            "# `tavro use <path to vault.yaml>` sets the vault below.\n"
            "vault: " + root + "/vault.yaml\n");
  // Run from "/" again, where the same command failed at the start of the test; only the saved
  // setting has changed in between.
  EXPECT_FALSE(foundNoVault(run({"find"})));
  auto shown = run({"use", "--json"});
  auto env = nlohmann::json::parse(shown.out);
  EXPECT_EQ(env["vault"], root + "/vault.yaml");
  EXPECT_EQ(env["changed"], false);

  // An explicit place never falls back to the saved vault.
  auto missing = run({"--vault", world.Sub("gone"), "find"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "tavro: no vault.yaml found at " + world.Sub("gone") +
                             "; run `tavro init` to create a vault, or pass --vault <path to vault.yaml>\n");
  // The environment variable counts as an explicit place just like --vault: it names a missing
  // folder, and the run fails although a good vault is saved at this point.
  RunOptions viaEnv = opts();
  viaEnv.env["TAVRO_VAULT"] = world.Sub("gone");
  EXPECT_EQ(run({"find"}, viaEnv).exitCode, 1);

  auto notVault = run({"use", world.Sub("gone")});
  EXPECT_EQ(notVault.exitCode, 1);
  EXPECT_TRUE(notVault.err.starts_with("tavro: " + world.Sub("gone") + " is not a vault: ")) << notVault.err;

  // A path beside --clear does not get saved: clearing wins. The settings file stays, with its
  // heading and an empty mapping {}, so it is still valid YAML.
  auto cleared = run({"use", "--clear", root});
  EXPECT_EQ(cleared.exitCode, 0);
  EXPECT_EQ(cleared.out, "no vault saved; tavro will use whatever the working directory is inside\nsettings: " +
                             settingsFile() + "\n");
  EXPECT_TRUE(ReadFile(settingsFile()).ends_with("below.\n{}\n"));
  EXPECT_TRUE(foundNoVault(run({"find"})));

  // A saved vault that has gone away says so.
  ASSERT_EQ(run({"use", root}).exitCode, 0);
  // Moving the vault away leaves the saved path pointing at nothing. The message then has to name
  // that path and suggest `tavro use` first, unlike the one for a user who never saved a vault.
  ASSERT_EQ(::rename(root.c_str(), world.Sub("moved").c_str()), 0);
  auto stale = run({"index", "--json"});
  EXPECT_EQ(stale.exitCode, 1);
  auto staleEnv = nlohmann::json::parse(stale.err);
  EXPECT_EQ(staleEnv["command"], "index");
  EXPECT_EQ(staleEnv["message"], "no vault.yaml found at the current directory or any parent; the saved vault " +
                                     root + "/vault.yaml is no longer there; run `tavro use <path to vault.yaml>` "
                                            "to point at another, or `tavro init` to create one");
}

}  // namespace
}  // namespace tavro::test
