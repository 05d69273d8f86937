// A loose document moved into the vault with `tavro move`: filed as ingest
// would file it, with facts from its destination's name when its content
// says nothing; not moved, and said so, when it changed since its analysis;
// finished by the next change when the move was killed before its sidecar.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/cli.hpp"
#include "cli/io.hpp"
#include "support/support.hpp"
#include "vaultkit/audit/audit.hpp"
#include "vaultkit/config/config.hpp"
#include "vaultkit/ingest/ingest.hpp"
#include "vaultkit/move/move.hpp"
#include "vaultkit/sidecar/sidecar.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro {
namespace {

using nlohmann::json;
using test::RunResult;
using Strings = std::vector<std::string>;
namespace stdfs = std::filesystem;

const std::string kInvoice =
    "TAX INVOICE\nInvoice No: INV-7\nInvoice Number: INV-7\nDate: 2024-03-15\nBill to: Jonah Vesk\n";
// Text the built-in rules recognise as nothing.
const std::string kPlain = "Dear customer, thank you for staying with us.\n";

// The system's extended attributes, with `hook` told of every read (false)
// and write (true) first: a point between the steps of a command.
class Hooked final : public tags::Backend {
 public:
  std::function<void(const std::string& path, bool write)> hook;

  Result<std::string> Get(const std::string& p, const char* name) const override {
    if (hook) hook(p, false);
    return sys_->Get(p, name);
  }
  Status Set(const std::string& p, const char* name, std::string_view value) const override {
    if (hook) hook(p, true);
    return sys_->Set(p, name, value);
  }
  Status Remove(const std::string& p, const char* name) const override {
    if (hook) hook(p, true);
    return sys_->Remove(p, name);
  }
  Status SetAt(int dir, const std::string& entry, const std::string& p, const char* name,
               std::string_view value) const override {
    if (hook) hook(p, true);
    return sys_->SetAt(dir, entry, p, name, value);
  }
  Status RemoveAt(int dir, const std::string& entry, const std::string& p, const char* name) const override {
    if (hook) hook(p, true);
    return sys_->RemoveAt(dir, entry, p, name);
  }

 private:
  std::shared_ptr<const tags::Backend> sys_ = tags::SystemBackend();
};

class MoveIntoVault : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(Vault() + "/vault.yaml", "version: 1\nvault_root: " + Vault() +
                                                 "\npeople:\n  - name: Jonah Vesk\n    tag: jonah-vesk\n"
                                                 "classify:\n  engine: rules\n");
  }

  std::string Vault(const std::string& rel = "") const {
    return rel.empty() ? dir_.Sub("vault") : dir_.Sub("vault/" + rel);
  }
  std::string Loose(const std::string& name, const std::string& text) const {
    test::WriteFile(dir_.Sub("in/" + name), text);
    return dir_.Sub("in/" + name);
  }

  RunResult Tavro(Strings args) const {
    args.insert(args.begin(), {"--vault", Vault()});
    test::RunOptions o;
    o.root = dir_.Sub("world");
    return test::RunTavro(args, o);
  }
  // The same in this process, its Finder tags read and written through `backend`.
  RunResult InProcess(Strings args, std::shared_ptr<const tags::Backend> backend) const {
    cli::StringWriter out, err;
    cli::StringReader in("");
    cli::Runtime rt("test", out, err, in);
    rt.Tags = tags::Store(std::move(backend));
    rt.interactive = [] { return false; };
    args.insert(args.begin(), {"--vault", Vault()});
    RunResult r;
    r.exitCode = cli::Run(rt, args);
    r.out = out.Take();
    r.err = err.Take();
    return r;
  }
  static json Parse(const std::string& text) {
    json j = json::parse(text, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << text;
    return j;
  }

  std::vector<audit::Entry> AuditLines() const {
    if (!stdfs::exists(Vault("vault.log"))) return {};
    auto lines = audit::Log(Vault("vault.log")).Tail(0);
    EXPECT_TRUE(lines.has_value());
    return lines ? *lines : std::vector<audit::Entry>{};
  }
  size_t Manifests() const {
    if (!stdfs::exists(Vault("manifests"))) return 0;
    return static_cast<size_t>(std::distance(stdfs::directory_iterator(Vault("manifests")), {}));
  }
  std::optional<std::string> Pending() const {
    auto cfg = config::LoadFile(Vault("vault.yaml"));
    EXPECT_TRUE(cfg.has_value());
    return cfg ? move::PendingBatch(move::New(*cfg)) : std::nullopt;
  }
  // The paths `find` lists for `args`.
  Strings Found(Strings args) const {
    args.insert(args.begin(), "find");
    args.push_back("--json");
    RunResult r = Tavro(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const json j = Parse(r.out);
    Strings out;
    for (const auto& d : j["results"]) out.push_back(d["path"]);
    return out;
  }

  test::TempDir dir_;
};

// The content says nothing tavro recognises, but the destination is a
// conventional name: its doctype, owners, identifier and year are the
// document's facts, as find reads them from that name. Any other name keeps
// the document bare, with the warning that says so.
TEST_F(MoveIntoVault, AnUnrecognisedDocumentTakesTheFactsOfItsConventionalName) {
  struct Case {
    std::string dest;
    std::string doctype, category, identifier;
    Strings owners;
    int64_t year;
    Strings tags;
  };
  const Case named[] = {
      {"Utilities/_Shared/FY 2026/Bill_Shared_City-Power_2026.txt", "bill", "utility", "City Power", {}, 2026,
       {"active", "fy2026"}},
      {"Financial/Jonah-Vesk/FY 2023/Invoice_Jonah-Vesk_Acme-Office_2023.txt", "invoice", "financial", "Acme Office",
       {"Jonah Vesk"}, 2023, {"active", "fy2023", "jonah-vesk"}},
  };
  int n = 0;
  for (const Case& c : named) {
    SCOPED_TRACE(c.dest);
    const std::string src = Loose("letter-" + std::to_string(++n) + ".txt", kPlain);
    RunResult r = Tavro({"move", src, c.dest, "--yes", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_FALSE(Parse(r.out).contains("warnings")) << r.out;
    const std::string dest = Vault(c.dest);
    auto meta = sidecar::Read(dest);
    ASSERT_TRUE(meta.has_value() && meta->has_value()) << dest;
    EXPECT_EQ((*meta)->DocType, c.doctype);
    EXPECT_EQ((*meta)->Category, c.category);
    EXPECT_EQ((*meta)->Owners, c.owners);
    EXPECT_EQ((*meta)->Identifier, c.identifier);
    EXPECT_EQ((*meta)->Year, c.year);
    EXPECT_EQ((*meta)->Text, kPlain);
    EXPECT_EQ(*tags::Read(dest), c.tags);
    EXPECT_EQ(Found({"--doctype", c.doctype, "--tag", "fy" + std::to_string(c.year)}), Strings{dest});
  }
  RunResult lint = Tavro({"lint"});
  EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;

  // Not the vault's grammar, and a doctype the catalog lacks.
  for (const std::string rel : {"Misc/notes.txt", "Misc/Receipt-ish_Shared_Corner-Shop_2026.txt"}) {
    SCOPED_TRACE(rel);
    const std::string src = Loose("letter-" + std::to_string(++n) + ".txt", kPlain);
    RunResult r = Tavro({"move", src, rel, "--yes", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(Parse(r.out)["warnings"],
              json({stdfs::path(rel).filename().string() +
                    ": no sidecar or tags written: tavro could not tell what document it is, so it has no facts "
                    "to record"}));
    EXPECT_FALSE(stdfs::exists(sidecar::Path(Vault(rel))));
    EXPECT_TRUE(tags::Read(Vault(rel))->empty());
  }
}

// A name close to the file-name limit, whose sidecar's name reaches it: the
// document is filed with its sidecar, temporary names and all, and a reindex
// rewrites that sidecar in place.
TEST_F(MoveIntoVault, ANameNearTheLimitIsFiledWithItsSidecar) {
  int n = 0;
  for (size_t length : {229u, 244u}) {
    SCOPED_TRACE(length);
    const std::string name = "invoice-" + std::string(length - 12, 'x') + ".txt";
    ASSERT_EQ(name.size(), length);
    ASSERT_EQ(stdfs::path(sidecar::Path("/v/" + name)).filename().string().size(), length + 11);
    const std::string rel = "Elsewhere/" + std::to_string(++n) + "/" + name;
    RunResult r = Tavro({"move", Loose(name, kInvoice), rel, "--yes", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_FALSE(Parse(r.out).contains("warnings")) << r.out;
    auto meta = sidecar::Read(Vault(rel));
    ASSERT_TRUE(meta.has_value() && meta->has_value()) << r.out;
    EXPECT_EQ((*meta)->Identifier, "INV-7");

    stdfs::remove(sidecar::Path(Vault(rel)));
    RunResult again = Tavro({"ingest", "--reindex", Vault(rel), "--yes", "--json"});
    ASSERT_EQ(again.exitCode, 0) << again.err << again.out;
    EXPECT_EQ(Parse(again.out)["sidecars"], json::array({sidecar::Path(Vault(rel))})) << again.out;
    meta = sidecar::Read(Vault(rel));
    ASSERT_TRUE(meta.has_value() && meta->has_value()) << again.out;
    EXPECT_EQ((*meta)->Identifier, "INV-7");
  }
}

// A document tavro can classify, moved to a conventional name: the facts the
// person gave by naming it (its identifier, year and owners) are its
// sidecar's and tags', whatever the content suggested.
TEST_F(MoveIntoVault, TheFactsANameGivesAreTheDocuments) {
  const std::string src = Loose("scan.txt", kInvoice);
  const std::string rel = "Financial/Jonah-Vesk/FY 2023/Invoice_Jonah-Vesk_Acme-Office_2023.txt";
  RunResult r = Tavro({"move", src, rel, "--yes", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  auto meta = sidecar::Read(Vault(rel));
  ASSERT_TRUE(meta.has_value() && meta->has_value());
  EXPECT_EQ((*meta)->DocType, "invoice");
  EXPECT_EQ((*meta)->Classifier, "rules");
  EXPECT_EQ((*meta)->Owners, Strings{"Jonah Vesk"});
  EXPECT_EQ((*meta)->Identifier, "Acme Office");
  EXPECT_EQ((*meta)->Year, 2023);
  EXPECT_EQ(*tags::Read(Vault(rel)), (Strings{"active", "fy2023", "jonah-vesk"}));
  RunResult lint = Tavro({"lint"});
  EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;
}

// The loose file is rewritten after tavro read its facts and before the
// move: nothing moves, and the command fails saying why, with no audit line,
// no manifest and nothing left pending. Identical bytes already at the
// destination are another matter: skipped, as ever, with the move's line.
TEST_F(MoveIntoVault, AFileChangedSinceItsFactsWereReadIsNotMovedAndSaysSo) {
  struct Case {
    const char* name;
    std::string text;
    std::string dest;
    bool json;
  };
  const Case cases[] = {
      {"recognised", kInvoice, "Elsewhere/acme.txt", false},
      {"facts from the name", kPlain, "Utilities/_Shared/FY 2026/Bill_Shared_City-Power_2026.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = Loose(std::string(c.name) + ".txt", c.text);
    auto backend = std::make_shared<Hooked>();
    // The first look at the file's tags comes after its bytes were read.
    backend->hook = [&, done = false](const std::string& p, bool) mutable {
      if (p != src || std::exchange(done, true)) return;
      test::WriteFile(src, c.text + "a line added meanwhile\n");
    };
    Strings args = {"move", src, c.dest, "--yes"};
    if (c.json) args.push_back("--json");
    RunResult r = InProcess(args, backend);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    const std::string why =
        "nothing moved: " + src + " changed since its facts were read, so it was left where it is; run the move again";
    if (c.json) {
      const json j = Parse(r.err);
      EXPECT_EQ(j["status"], "error");
      EXPECT_EQ(j["message"], why);
    } else {
      EXPECT_EQ(r.err, "tavro: " + why + "\n");
    }
    EXPECT_EQ(test::ReadFile(src), c.text + "a line added meanwhile\n");
    EXPECT_FALSE(stdfs::exists(Vault(c.dest)));
    EXPECT_TRUE(AuditLines().empty());
    EXPECT_EQ(Manifests(), 0u);
    EXPECT_EQ(Pending(), std::nullopt);
    EXPECT_FALSE(stdfs::exists(
        Vault("_To-Delete-After-Verification/" + ingest::FilingRecordName(move::ThisComputer(Vault()).Tag))));
  }

  test::WriteFile(Vault("Elsewhere/twin.txt"), kInvoice);
  const std::string twin = Loose("twin.txt", kInvoice);
  RunResult r = InProcess({"move", twin, "Elsewhere/twin.txt", "--yes", "--json"}, std::make_shared<Hooked>());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json j = Parse(r.out);
  EXPECT_EQ(j["status"], "ok");
  EXPECT_EQ(j["moves"], json::array());
  EXPECT_EQ(j["skipped"], json::array({{{"from", twin}, {"to", Vault("Elsewhere/twin.txt")}}}));
  ASSERT_EQ(AuditLines().size(), 1u);
  EXPECT_EQ(AuditLines()[0].Op, "move");
}

// Killed once the document is in the vault, before its sidecar, tags and
// audit line: doctor and lint report the move until the next command that
// changes the vault finishes it as it finishes a killed filing.
TEST_F(MoveIntoVault, AMoveKilledBeforeItsSidecarIsFinishedByTheNextChange) {
  const std::string src = Loose("acme.txt", kInvoice);
  const std::string dest = Vault("Financial/Jonah-Vesk/FY 2024/Invoice_Jonah-Vesk_INV-7_2024.txt");
  // The killed move, and the reading of its batch here, are the computer the
  // later runs are: its identity is kept in their state folder.
  const char* had = ::getenv("XDG_STATE_HOME");
  const std::optional<std::string> was = had ? std::optional<std::string>(had) : std::nullopt;
  ::setenv("XDG_STATE_HOME", dir_.Sub("world/home/.local/state").c_str(), 1);
  const auto restore = [&] { was ? ::setenv("XDG_STATE_HOME", was->c_str(), 1) : ::unsetenv("XDG_STATE_HOME"); };
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto backend = std::make_shared<Hooked>();
    // Its tags are the first thing written at the destination.
    backend->hook = [&](const std::string& p, bool write) {
      if (write && p == dest) ::raise(SIGKILL);
    };
    (void)InProcess({"move", src, dest, "--yes"}, backend);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  ASSERT_EQ(test::ReadFile(dest), kInvoice);
  ASSERT_FALSE(stdfs::exists(src));
  // As if killed a moment earlier, before its sidecar was written.
  stdfs::remove(sidecar::Path(dest));
  ASSERT_TRUE(AuditLines().empty());
  const std::optional<std::string> manifest = Pending();
  restore();
  ASSERT_TRUE(manifest.has_value());

  const std::string what = "an interrupted move (" + *manifest + ") is not finished";
  const json doctor = Parse(Tavro({"doctor", "--json"}).out);
  json pending;
  for (const auto& check : doctor["checks"]) {
    if (check["name"] == "pending-batch") pending = check;
  }
  EXPECT_EQ(pending["status"], "warn");
  EXPECT_EQ(pending["detail"], what);
  RunResult lint = Tavro({"lint"});
  EXPECT_TRUE(lint.err.starts_with("warning: " + what)) << lint.err;
  EXPECT_TRUE(Found({"--tag", "jonah-vesk"}).empty());
  EXPECT_FALSE(stdfs::exists(sidecar::Path(dest))) << "a report changed the vault";

  RunResult fix = Tavro({"lint", "--fix", "--yes", "--json"});
  EXPECT_EQ(fix.exitCode, 0) << fix.err << fix.out;
  auto meta = sidecar::Read(dest);
  ASSERT_TRUE(meta.has_value() && meta->has_value());
  EXPECT_EQ((*meta)->DocType, "invoice");
  EXPECT_EQ((*meta)->Identifier, "INV-7");
  EXPECT_EQ(*tags::Read(dest), (Strings{"active", "fy2024", "jonah-vesk"}));
  const auto lines = AuditLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Op, "move");
  EXPECT_EQ(lines[0].Paths, Strings{dest});
  EXPECT_EQ(lines[0].Manifest, *manifest);
  EXPECT_EQ(lines[0].Detail.at("from"), src);
  EXPECT_EQ(Pending(), std::nullopt);
  EXPECT_EQ(Found({"--tag", "jonah-vesk"}), Strings{dest});
  RunResult clean = Tavro({"lint"});
  EXPECT_EQ(clean.exitCode, 0) << clean.out << clean.err;
  EXPECT_EQ(clean.err.find("interrupted"), std::string::npos) << clean.err;
}

}  // namespace
}  // namespace tavro
