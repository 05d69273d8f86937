// The audit log as the commands meet it: a change whose line the log could
// not take is refused before anything moves; a line any JSON writer may
// have written records its change as a compact one does; and `log` shows
// every entry asked for, however long the log.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "support/support.hpp"
#include "vaultkit/audit/audit.hpp"

namespace tavro::test {
namespace {

namespace stdfs = std::filesystem;

std::string TaxInvoice(int n) {
  const std::string id = "INV-" + std::to_string(n);
  return "TAX INVOICE\nInvoice No: " + id + "\nInvoice Number: " + id + "\nDate: 2024-03-15\nBill to: Jonah Vesk\n";
}

struct AuditLogE2E : ::testing::Test {
  TempDir world;
  std::string vault = world.Sub("vault");

  void SetUp() override {
    WriteFile(vault + "/vault.yaml",
              "version: 1\nvault_root: .\npeople:\n  - name: Jonah Vesk\n    tag: jonah-vesk\n"
              "classify:\n  engine: rules\n");
    ASSERT_TRUE(fs::MkdirAll(world.Sub("elsewhere")));
  }
  RunResult run(std::vector<std::string> args) const {
    RunOptions o;
    o.root = world.Path();
    o.workDir = world.Sub("elsewhere");
    args.insert(args.begin(), {"--vault", vault});
    return RunTavro(args, o);
  }
  std::string V(const std::string& rel) const { return vault + "/" + rel; }
  static nlohmann::json Parse(const RunResult& r) { return nlohmann::json::parse(r.out); }

  // Every file and folder of the vault but its log: its bytes and its
  // extended attributes (the Finder tags among them).
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> out;
    for (const auto& it : stdfs::recursive_directory_iterator(vault)) {
      const std::string p = it.path().string();
      if (p == V("vault.log")) continue;
      std::string state = it.is_directory() ? "folder" : ReadFile(p);
      char names[4096];
      const ssize_t n = ::llistxattr(p.c_str(), names, sizeof names);
      for (ssize_t i = 0; i < n; i += static_cast<ssize_t>(std::strlen(names + i)) + 1) {
        char value[4096];
        const ssize_t v = ::lgetxattr(p.c_str(), names + i, value, sizeof value);
        state += std::string("\n") + (names + i) + "=" + std::string(value, v > 0 ? static_cast<size_t>(v) : 0);
      }
      out[p] = state;
    }
    return out;
  }
};

// With vault.log a FIFO, a link or a folder, each change that appends its
// line after it has changed the vault (ingest, move, tag, supersede,
// rollback) is refused before it changes anything, saying why; a regular
// log put back lets them go on, and the one refused filing is filed.
TEST_F(AuditLogE2E, ALogThatCannotTakeTheLineStopsTheChangeBeforeItBegins) {
  WriteFile(V("inbox/one.txt"), TaxInvoice(1));
  WriteFile(V("inbox/two.txt"), TaxInvoice(2));
  auto filed = run({"ingest", V("inbox"), "--yes", "--json"});
  ASSERT_EQ(filed.exitCode, 0) << filed.err << filed.out;
  const auto answer = Parse(filed);
  const std::string manifest = answer["manifest"];
  std::vector<std::string> docs;
  for (const auto& f : answer["filed"]) docs.push_back(f["to"]);
  ASSERT_EQ(docs.size(), 2u);
  WriteFile(V("inbox/three.txt"), TaxInvoice(3));
  const std::string log = ReadFile(V("vault.log"));
  ASSERT_EQ(::rename(V("vault.log").c_str(), world.Sub("kept.log").c_str()), 0);

  struct Kind {
    std::string name, says;
    std::function<void()> plant;
  };
  const std::vector<Kind> kinds = {
      {"fifo", "is a FIFO (named pipe), not a regular file: put the log there as a regular file",
       [&] { ASSERT_EQ(::mkfifo(V("vault.log").c_str(), 0644), 0); }},
      {"link",
       "leads through the link " + V("vault.log") + ": tavro writes its audit log only beneath the vault root, never "
       "through a link",
       [&] { ASSERT_EQ(::symlink(world.Sub("kept.log").c_str(), V("vault.log").c_str()), 0); }},
      {"folder", "is a folder, not a regular file: put the log there as a regular file",
       [&] { ASSERT_EQ(::mkdir(V("vault.log").c_str(), 0755), 0); }},
  };
  const std::vector<std::vector<std::string>> changes = {
      {"ingest", V("inbox"), "--yes"},
      {"move", docs[0], V("Financial/moved.txt"), "--yes"},
      {"tag", docs[0], "--add", "tax", "--force", "--yes"},
      {"supersede", docs[0], docs[1], "--yes"},
      {"rollback", manifest, "--yes"},
  };
  // Every change with a FIFO there; the filing with each kind, and a
  // rollback with a link (a log it can read through the link).
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    kind.plant();
    for (const auto& change : changes) {
      if (kind.name != "fifo" && change[0] != "ingest" && (kind.name != "link" || change[0] != "rollback")) continue;
      SCOPED_TRACE(change[0]);
      const auto before = Snapshot();
      auto r = run(change);
      EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
      // A rollback reads the log first for the line of its change, and
      // stops there on a log it cannot read; a link there fails every
      // command as vault.yaml is read.
      const std::string says =
          kind.name == "link"        ? "confidential.audit_log \"vault.log\" " + kind.says
          : change[0] == "rollback" ? "the audit log " + V("vault.log") + " cannot be read (" + V("vault.log") +
                                          " is a FIFO (named pipe), not a regular file)"
                                    : "tavro: nothing was changed: the audit log cannot take this change's line: " +
                                          V("vault.log") + " " + kind.says + "\n";
      EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
      EXPECT_EQ(Snapshot(), before);
    }
    // A program reads why, and that nothing began, from fields: a link
    // there is the vault.yaml key's mistake, with its line.
    const auto refused = nlohmann::json::parse(run({"ingest", V("inbox"), "--yes", "--json"}).err);
    if (kind.name == "link") {
      ASSERT_TRUE(refused.contains("problem")) << refused;
      EXPECT_EQ(refused["problem"]["key"], "confidential.audit_log") << refused;
    } else {
      EXPECT_EQ(refused["reason"], "audit_log_unusable") << refused;
      EXPECT_EQ(refused["refused"], true);
      EXPECT_EQ(refused["path"], V("vault.log"));
    }
    std::error_code ec;
    stdfs::remove(V("vault.log"), ec);
  }
  EXPECT_EQ(ReadFile(world.Sub("kept.log")), log);

  ASSERT_EQ(::rename(world.Sub("kept.log").c_str(), V("vault.log").c_str()), 0);
  auto again = run({"ingest", V("inbox"), "--yes", "--json"});
  ASSERT_EQ(again.exitCode, 0) << again.err << again.out;
  EXPECT_EQ(Parse(again)["filed"].size(), 1u);
  auto last = Parse(run({"log", "-n", "1", "--json"}))["entries"];
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0]["op"], "ingest");
  EXPECT_EQ(last[0]["manifest"], Parse(again)["manifest"]);
}

// A vault.yaml whose audit log lies outside the vault (climbing out of it,
// an absolute path elsewhere, a folder on the way that is a link out): every
// command refuses it as it reads vault.yaml, naming the key and what to
// write instead, and doctor fails its row; nothing is written or made
// outside. A log beneath the root, in a folder not there yet, is made there.
TEST_F(AuditLogE2E, AVaultYamlSendingTheLogOutsideIsRefusedByEveryCommand) {
  WriteFile(V("Financial/a.txt"), "A");
  WriteFile(world.Sub("home/.bashrc"), "# the user's own\n");
  ASSERT_EQ(::symlink(world.Sub("home").c_str(), V("logs").c_str()), 0);
  const std::string yaml = ReadFile(V("vault.yaml"));
  for (const std::string& log : {std::string("../home/.bashrc"), std::string("../home/made/audit.log"),
                                 world.Sub("home/.bashrc"), std::string("logs/.bashrc")}) {
    SCOPED_TRACE(log);
    WriteFile(V("vault.yaml"), yaml + "confidential:\n  audit_log: " + log + "\n");
    auto tag = run({"tag", V("Financial/a.txt"), "--add", "tax", "--force", "--yes"});
    EXPECT_EQ(tag.exitCode, 1) << tag.out;
    EXPECT_NE(tag.err.find("confidential.audit_log \"" + log + "\""), std::string::npos) << tag.err;
    EXPECT_NE(tag.err.find("such as \"vault.log\""), std::string::npos) << tag.err;
    EXPECT_EQ(ReadFile(world.Sub("home/.bashrc")), "# the user's own\n");
    EXPECT_FALSE(stdfs::exists(world.Sub("home/made")));
  }
  auto doctor = run({"doctor", "--json"});
  EXPECT_EQ(doctor.exitCode, 1) << doctor.out;
  const auto checks = Parse(doctor)["checks"];
  ASSERT_FALSE(checks.empty()) << doctor.out;
  EXPECT_EQ(checks[0]["name"], "vault");
  EXPECT_EQ(checks[0]["status"], "fail");
  EXPECT_NE(checks[0]["detail"].get<std::string>().find("confidential.audit_log \"logs/.bashrc\" leads through"),
            std::string::npos);
  ::unlink(V("logs").c_str());
  for (const std::string& log : {std::string("records/audit.log"), V("records/deep/audit.log")}) {
    SCOPED_TRACE(log);
    WriteFile(V("vault.yaml"), yaml + "confidential:\n  audit_log: " + log + "\n");
    auto tag = run({"tag", V("Financial/a.txt"), "--add", "tax", "--force", "--yes"});
    EXPECT_EQ(tag.exitCode, 0) << tag.err;
    EXPECT_NE(ReadFile(V(log.starts_with("/") ? "records/deep/audit.log" : log)).find(R"("op":"tag")"),
              std::string::npos);
    run({"tag", V("Financial/a.txt"), "--remove", "tax", "--yes"});
  }
}

// A vault.yaml whose audit log is one of the vault's documents, or one of
// tavro's own files: every command refuses it as it reads vault.yaml, naming
// the key, and doctor fails its row; the document keeps its bytes. A log of
// its own beside them takes the line.
TEST_F(AuditLogE2E, TheLogIsAFileOfItsOwn) {
  WriteFile(V("inbox/one.txt"), TaxInvoice(1));
  auto filed = run({"ingest", V("inbox"), "--yes", "--json"});
  ASSERT_EQ(filed.exitCode, 0) << filed.err << filed.out;
  const std::string doc = Parse(filed)["filed"][0]["to"];
  const std::string rel = doc.substr(vault.size() + 1);
  const std::string sidecar =
      stdfs::path(rel).parent_path().string() + "/." + stdfs::path(rel).filename().string() + ".meta.yaml";
  ASSERT_TRUE(fs::Exists(V(sidecar)));
  WriteFile(V("Legal/contract.pdf"), "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n%%EOF\n");
  const std::string yaml = ReadFile(V("vault.yaml"));
  for (const std::string& log : {std::string("Legal/contract.pdf"), rel, sidecar, std::string("vault.yaml")}) {
    SCOPED_TRACE(log);
    WriteFile(V("vault.yaml"), yaml + "confidential:\n  audit_log: " + log + "\n");
    const auto before = Snapshot();
    auto moved = run({"move", V("Legal/contract.pdf"), V("Legal/contract-2.pdf"), "--yes"});
    EXPECT_EQ(moved.exitCode, 1) << moved.out;
    EXPECT_NE(moved.err.find("confidential.audit_log \"" + log + "\" names "), std::string::npos) << moved.err;
    EXPECT_EQ(Snapshot(), before);
  }
  auto doctor = run({"doctor", "--json"});
  EXPECT_EQ(doctor.exitCode, 1);
  const auto row = Parse(doctor)["checks"][0];
  EXPECT_EQ(row["name"], "vault");
  EXPECT_EQ(row["status"], "fail");
  EXPECT_EQ(row["problem"]["key"], "confidential.audit_log") << row;
  WriteFile(V("vault.yaml"), yaml + "confidential:\n  audit_log: Legal/audit.log\n");
  auto moved = run({"move", V("Legal/contract.pdf"), V("Legal/contract-2.pdf"), "--yes"});
  EXPECT_EQ(moved.exitCode, 0) << moved.err;
  EXPECT_EQ(ReadFile(V("Legal/contract-2.pdf")), "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n%%EOF\n");
  EXPECT_NE(ReadFile(V("Legal/audit.log")).find(R"("op":"move")"), std::string::npos);
}

// What stands under a conflict copy's name of the log but is no file (a
// FIFO, a link to a log elsewhere) is said and not read: `log` shows the
// log, and a rollback finds the line of its change.
TEST_F(AuditLogE2E, AConflictCopyThatIsNoFileIsNotRead) {
  WriteFile(V("inbox/one.txt"), TaxInvoice(1));
  auto filed = run({"ingest", V("inbox"), "--yes", "--json"});
  ASSERT_EQ(filed.exitCode, 0) << filed.err << filed.out;
  const std::string manifest = Parse(filed)["manifest"];
  const audit::Entry foreign{.Time = "2026-01-02T03:04:05Z", .Op = "tag", .Actor = "x", .Paths = {V("b.pdf")}};
  WriteFile(world.Sub("elsewhere/other.log"), audit::Encode(foreign) + "\n");
  const std::string fifo = V("vault.sync-conflict-20261217-093822-AAAAAAA.log");
  const std::string link = V("vault.sync-conflict-20261217-093822-BBBBBBB.log");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(::symlink(world.Sub("elsewhere/other.log").c_str(), link.c_str()), 0);
  for (const char* n : {"0", "5"}) {
    SCOPED_TRACE(n);
    auto r = run({"log", "-n", n, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto env = Parse(r);
    EXPECT_EQ(env["entries"].size(), 1u);
    EXPECT_FALSE(env.contains("conflict_copies")) << env;
    EXPECT_EQ(env["warnings"],
              nlohmann::json::array({fifo + " is a FIFO (named pipe), not a regular file; it is not read as a "
                                            "conflict copy of the log",
                                     link + " is a symbolic link, not a regular file; it is not read as a conflict "
                                            "copy of the log"}));
  }
  auto back = run({"rollback", manifest, "--yes", "--json"});
  EXPECT_EQ(back.exitCode, 0) << back.err << back.out;
  EXPECT_TRUE(fs::Exists(V("inbox/one.txt")));
}

// A change that appends no line (a reindex, lint's repairs) needs no log
// that can take one, and a first change makes the log where there is none.
TEST_F(AuditLogE2E, AChangeThatWritesNoLineNeedsNoLog) {
  WriteFile(V("inbox/one.txt"), TaxInvoice(1));
  auto filed = run({"ingest", V("inbox"), "--yes", "--json"});
  ASSERT_EQ(filed.exitCode, 0) << filed.err << filed.out;
  EXPECT_TRUE(fs::Exists(V("vault.log")));
  const std::string doc = Parse(filed)["filed"][0]["to"];
  ASSERT_EQ(::unlink(V("vault.log").c_str()), 0);
  ASSERT_EQ(::mkfifo(V("vault.log").c_str(), 0644), 0);

  auto reindex = run({"ingest", "--reindex", doc, "--yes"});
  EXPECT_EQ(reindex.exitCode, 0) << reindex.err << reindex.out;
  // Filed by hand under another name: lint puts it back at its own.
  const std::string aside = V("Financial/aside.txt");
  ASSERT_EQ(::rename(doc.c_str(), aside.c_str()), 0);
  const std::string sidecar = stdfs::path(doc).parent_path().string() + "/." + stdfs::path(doc).filename().string() +
                              ".meta.yaml";
  ASSERT_EQ(::rename(sidecar.c_str(), V("Financial/.aside.txt.meta.yaml").c_str()), 0);
  auto fix = run({"lint", "--fix", "--yes", "--json"});
  EXPECT_NE(fix.exitCode, 1) << fix.err << fix.out;
  EXPECT_TRUE(fs::Exists(doc)) << fix.out;
  EXPECT_FALSE(fs::Exists(aside));
}

// The audit line of a genuine change, written again as any JSON writer
// may (blanks around its colons and commas, characters as escapes): it is
// the same line, so the change is as reversible as with tavro's own.
TEST_F(AuditLogE2E, ALineWrittenWithBlanksOrEscapesStillRecordsItsChange) {
  const std::map<std::string, std::function<std::string(std::string)>> rewrites = {
      {"blanks",
       [](std::string line) {
         std::string out;
         bool inString = false;
         for (size_t i = 0; i < line.size(); ++i) {
           const char c = line[i];
           out += c;
           if (c == '"' && (i == 0 || line[i - 1] != '\\')) inString = !inString;
           if (!inString && (c == ':' || c == ',')) out += ' ';
         }
         return "{ " + out.substr(1, out.size() - 2) + " }";
       }},
      {"escapes",
       [](std::string line) {
         std::string out;
         for (char c : line) {
           if (c == '/') {
             out += "\\/";
           } else if (c == 'm' || c == '_') {
             out += c == 'm' ? "\\u006d" : "\\u005f";
           } else {
             out += c;
           }
         }
         return out;
       }},
  };
  int round = 0;
  for (const auto& [name, rewrite] : rewrites) {
    SCOPED_TRACE(name);
    const std::string from = V("Financial/" + name + ".txt");
    WriteFile(from, name);
    auto moved = run({"move", from, V("Financial/" + name + "-moved.txt"), "--yes", "--json"});
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    const std::string manifest = Parse(moved)["manifest"];
    // Each line of the log written again that way.
    std::string text, line;
    for (const std::string& l : str::Split(ReadFile(V("vault.log")), "\n")) {
      if (!l.empty()) text += rewrite(l) + "\n";
    }
    WriteFile(V("vault.log"), text);
    auto shown = Parse(run({"log", "-n", "1", "--json"}))["entries"];
    ASSERT_EQ(shown.size(), 1u) << text;
    ASSERT_EQ(shown[0]["manifest"], manifest) << text;

    auto list = run({"rollback", "--json"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(Parse(list)["manifests"].dump().find(manifest), std::string::npos) << list.out;
    EXPECT_FALSE(Parse(list).contains("unrecorded")) << list.out;
    auto back = run({"rollback", manifest, "--yes", "--json"});
    ASSERT_EQ(back.exitCode, 0) << back.err << back.out;
    EXPECT_EQ(Parse(back)["restored"].size(), 1u);
    EXPECT_EQ(ReadFile(from), name);
    ++round;
  }
  EXPECT_EQ(round, 2);
}

// A blank around a line is part of the line as the decoder reads it: only
// JSON's own blanks (and a byte-order mark in front) leave it an entry. Every
// reader takes exactly that: a line with another blank-like character around
// it records no change for rollback, and `log` names it as damaged.
TEST_F(AuditLogE2E, OnlyTheBlanksTheDecoderTakesLeaveALineAnEntry) {
  const std::string from = V("Financial/a.txt");
  WriteFile(from, "a");
  auto moved = run({"move", from, V("Financial/b.txt"), "--yes", "--json"});
  ASSERT_EQ(moved.exitCode, 0) << moved.err;
  const std::string manifest = Parse(moved)["manifest"];
  const std::string line = str::Split(ReadFile(V("vault.log")), "\n")[0];
  ASSERT_NE(line.find(manifest), std::string::npos) << line;
  const struct {
    const char* name;
    std::string blank;
    bool before, after;  // a line with it in front, or after it, is an entry
  } blanks[] = {
      {"space", " ", true, true},
      {"tab", "\t", true, true},
      {"carriage return", "\r", true, true},
      {"byte-order mark", "\ufeff", true, false},
      {"form feed", "\f", false, false},
      {"vertical tab", "\v", false, false},
      {"no-break space", "\u00a0", false, false},
      {"next line", "\u0085", false, false},
      {"line separator", "\u2028", false, false},
      {"ideographic space", "\u3000", false, false},
  };
  // Each case's line names a copy of the manifest of its own.
  const std::string stamp = path::Base(manifest).substr(0, path::Base(manifest).find('_'));
  std::string log = line + "\n";
  std::set<std::string> entries, unrecorded;
  std::vector<size_t> damaged;
  for (const auto& b : blanks) {
    for (bool front : {true, false}) {
      const std::string copy = path::Dir(manifest) + "/" + stamp + "c" + std::to_string(entries.size() +
                               unrecorded.size()) + "_move.csv";
      WriteFile(copy, ReadFile(manifest));
      std::string l = line;
      l.replace(l.find(manifest), manifest.size(), copy);
      log += (front ? b.blank + l : l + b.blank) + "\n";
      ((front ? b.before : b.after) ? entries : unrecorded).insert(copy);
      if (!(front ? b.before : b.after)) damaged.push_back(2 + entries.size() + unrecorded.size() - 1);
    }
  }
  WriteFile(V("vault.log"), log);

  auto list = Parse(run({"rollback", "--json"}));
  EXPECT_EQ(list.value("unrecorded", std::set<std::string>{}), unrecorded) << list.dump();
  auto shown = run({"log", "-n", "0", "--json"});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  const auto env = Parse(shown);
  std::set<std::string> read;
  for (const auto& e : env["entries"]) read.insert(e["manifest"].get<std::string>());
  entries.insert(manifest);
  EXPECT_EQ(read, entries);
  // The first few damaged lines are named, the rest counted.
  std::vector<std::string> warnings;
  for (size_t i = 0; i < 5; ++i) {
    warnings.push_back(V("vault.log") + ": line " + std::to_string(damaged[i]) +
                       " cannot be read as an audit entry; it is not shown");
  }
  warnings.push_back(fmt::format("{}: {} more line(s) after line {} cannot be read as audit entries; they are not shown",
                                 V("vault.log"), damaged.size() - 5, damaged[4]));
  EXPECT_EQ(env["warnings"], nlohmann::json(warnings));
}

// A log of damaged lines, however many, costs `log` what it shows: the first
// few are named and the rest counted, and a long line that cannot be an
// entry by how it begins is passed over unread.
TEST_F(AuditLogE2E, DamagedLinesAreCountedAndTheFirstFewNamed) {
  const audit::Entry entry{.Time = "2026-01-02T03:04:05Z", .Op = "tag", .Actor = "me", .Paths = {V("a.pdf")}};
  std::string log = audit::Encode(entry) + "\n";
  for (int i = 0; i < 20000; ++i) log += "x\n";
  log += std::string(200 << 10, '\xff') + "\n";
  WriteFile(V("vault.log"), log);
  for (const char* n : {"0", "1"}) {
    SCOPED_TRACE(n);
    auto r = run({"log", "-n", n, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto env = Parse(r);
    EXPECT_EQ(env["entries"].size(), 1u);
    ASSERT_EQ(env["warnings"].size(), 6u) << r.out.substr(0, 2000);
    EXPECT_EQ(env["warnings"][0], V("vault.log") + ": line 2 cannot be read as an audit entry; it is not shown");
    EXPECT_EQ(env["warnings"][5], V("vault.log") +
                                      ": 19996 more line(s) after line 6 cannot be read as audit entries; they are "
                                      "not shown");
  }
}

// `log -n 0` shows every entry, also those further back than 64 MiB, and
// names a damaged line by its number from the log's first line.
TEST_F(AuditLogE2E, EveryEntryIsShownHoweverLongTheLog) {
  const audit::Entry first{.Time = "2026-01-02T03:04:05Z", .Op = "tag", .Actor = "me", .Paths = {V("a.pdf")}};
  const audit::Entry last{.Time = "2026-02-02T03:04:05Z", .Op = "tag", .Actor = "me", .Paths = {V("b.pdf")}};
  const std::string blank = std::string(1023, ' ') + "\n";
  const size_t blanks = 66 * 1024;
  {
    std::FILE* f = std::fopen(V("vault.log").c_str(), "w");
    ASSERT_NE(f, nullptr);
    const std::string head = audit::Encode(first) + "\n";
    std::fwrite(head.data(), 1, head.size(), f);
    for (size_t i = 0; i < blanks; ++i) ASSERT_EQ(std::fwrite(blank.data(), 1, blank.size(), f), blank.size());
    const std::string tail = std::string(R"({"time":"2026-01-03T00:00:00Z","op":"ing)") + "\n" + audit::Encode(last) + "\n";
    std::fwrite(tail.data(), 1, tail.size(), f);
    std::fclose(f);
  }
  ASSERT_GT(stdfs::file_size(V("vault.log")), 64u << 20);

  auto all = run({"log", "-n", "0", "--json"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  auto env = Parse(all);
  ASSERT_EQ(env["entries"].size(), 2u) << all.out.substr(0, 2000);
  EXPECT_EQ(env["entries"][0]["time"], first.Time);
  EXPECT_EQ(env["entries"][1]["time"], last.Time);
  EXPECT_EQ(env["warnings"], nlohmann::json::array({V("vault.log") + ": line " + std::to_string(blanks + 2) +
                                                    " cannot be read as an audit entry; it is not shown"}));
  auto one = run({"log", "-n", "1", "--json"});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(Parse(one)["entries"].size(), 1u);
  EXPECT_FALSE(Parse(one).contains("warnings")) << one.out;
}

}  // namespace
}  // namespace tavro::test
