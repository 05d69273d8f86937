// The document commands run in process with the runtime's seams set: a tag
// store without extended attributes or with a failing write, and a person at
// the terminal. Also the lookups `move` shares with `tag` and `supersede`.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "cli/cli.hpp"
#include "cli/move.hpp"
#include "support/support.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro::cli {
namespace {

using Json = nlohmann::json;
using Strings = std::vector<std::string>;

// The system's extended attributes, except that writing to one file fails.
class FailingWrite final : public tags::Backend {
 public:
  // The path is compared as plain text with what a command hands the store, so it must be spelled
  // the same way: the tests pass the absolute path that File returns.
  explicit FailingWrite(std::string broken) : broken_(std::move(broken)) {}
  Result<std::string> Get(const std::string& p, const char* name) const override {
    return sys_->Get(p, name);
  }
  Status Set(const std::string& p, const char* name, std::string_view value) const override {
    // The error is built from the call name, the path and EIO. The tests below expect its exact
    // wording, "lsetxattr <path>: input/output error".
    if (p == broken_) return Fail(Error::FromErrno(EIO, "lsetxattr", p));
    return sys_->Set(p, name, value);
  }
  Status Remove(const std::string& p, const char* name) const override {
    // Removal fails as well, so no change of the broken file's attributes gets through, while Get
    // still reads the real ones.
    if (p == broken_) return Fail(Error::FromErrno(EIO, "lremovexattr", p));
    return sys_->Remove(p, name);
  }

 private:
  std::string broken_;
  std::shared_ptr<const tags::Backend> sys_ = tags::SystemBackend();
};

// A typed answer, with a hook run before it is first read.
class HookReader final : public Reader {
 public:
  HookReader(std::string typed, std::function<void()> hook) : in_(std::move(typed)), hook_(std::move(hook)) {}
  Result<size_t> Read(char* buf, size_t n) override {
    // Exchanging the hook for null before calling it makes it run once, on the first read only.
    // Later reads go straight to the typed text.
    if (hook_) std::exchange(hook_, nullptr)();
    return in_.Read(buf, n);
  }

 private:
  StringReader in_;
  std::function<void()> hook_;
};

struct Outcome {
  // Starts at -1, which none of the tests expects, so an exit code that was never set cannot pass
  // for a real one.
  int exit = -1;
  std::string out, err;
};

class DocsInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(V("vault.yaml"), "version: 1\nvault_root: .\npeople:\n  - name: Jonah Vesk\n    tag: jonah\n");
  }
  std::string V(const std::string& rel) const { return vault_.Sub(rel); }
  // Creates the file with fixed contents and returns its absolute path, the form in which the
  // audit log and the error messages name documents.
  std::string File(const std::string& rel) {
    test::WriteFile(V(rel), "bytes");
    return V(rel);
  }
  // `atPrompt` runs when the person's answer is read: the moment between
  // the proposal and its execution.
  Outcome Run(Strings args, tags::Store store, std::optional<std::string> typed = std::nullopt,
              std::function<void()> atPrompt = nullptr) {
    StringWriter out, err;
    // With no typed answer the reader holds an empty string, so a command that read it anyway
    // would meet the end of input.
    HookReader in(typed.value_or(""), std::move(atPrompt));
    Runtime rt("test", out, err, in);
    rt.Tags = std::move(store);
    // Having an answer is what makes the session interactive. Even an empty string counts as a
    // person at the terminal; only nullopt means nobody is there.
    rt.interactive = [typed] { return typed.has_value(); };
    // Taken from the fixture on each run, so a test can shorten the wait partway through and
    // affect just the runs that follow.
    rt.AuditWait = auditWait_;
    // The vault option goes ahead of the command word. The arguments were passed by value, so the
    // caller's list stays as it was.
    args.insert(args.begin(), {"--vault", vault_.Path()});
    Outcome o;
    o.exit = cli::Run(rt, args);
    o.out = out.Take();
    o.err = err.Take();
    return o;
  }
  Strings AuditLines() const {
    // No log yet counts as no entries, so a test can check the size without first asking whether
    // anything was logged.
    if (!fs::Exists(V("vault.log"))) return {};
    Strings lines;
    std::string text = test::ReadFile(V("vault.log"));
    for (size_t pos = 0, nl; pos < text.size(); pos = nl + 1) {
      nl = text.find('\n', pos);
      lines.push_back(text.substr(pos, nl - pos));
    }
    return lines;
  }
  // Reads the attributes on the file itself, not through the store given to Run. A failed read
  // also comes back as an empty list, so empty means no tags or none readable.
  Strings Tags(const std::string& p) const { return tags::Read(p).value_or(Strings{}); }

  test::TempDir vault_;
  const tags::Store noXattrs_{tags::UnsupportedBackend()};
  std::chrono::milliseconds auditWait_ = audit::kLogWait;
};

// A file system that keeps no extended attributes (sshfs, exFAT, many NAS
// mounts): the sidecars' record is where the tags live, and what reads them.
TEST_F(DocsInProcess, WithoutExtendedAttributesTagsAreRecordedInSidecars) {
  const std::string a = File("a.pdf");
  const std::string b = File("b.pdf");
  const std::string c = File("c.pdf");

  Outcome proposal = Run({"tag", "a.pdf", "--add", "jonah", "--propose-only", "--json"}, noXattrs_);
  EXPECT_EQ(proposal.exit, 0);
  // Null rather than an empty list: with no attributes and no sidecar, the earlier tags are
  // unknown, which is not the same as having none.
  EXPECT_EQ(Json::parse(proposal.out)["changes"][0]["before"], nullptr);

  Outcome tag = Run({"tag", "a.pdf", "b.pdf", "--add", "jonah", "--yes"}, noXattrs_);
  EXPECT_EQ(tag.exit, 0) << tag.err;
  EXPECT_EQ(tag.out, "a.pdf: jonah\nb.pdf: jonah\n");
  // The whole of standard error is compared, so the warning must come once for the run, not once
  // for each of the two documents.
  EXPECT_EQ(tag.err, "warning: " + std::string(tags::kSidecarOnly) + "\n");
  for (const std::string& doc : {a, b}) {
    auto held = noXattrs_.ReadDocument(doc);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->Tags, Strings{"jonah"}) << doc;
  }

  Outcome supersede = Run({"supersede", "a.pdf", "b.pdf", "--yes"}, noXattrs_);
  EXPECT_EQ(supersede.exit, 0) << supersede.err;
  // The old document keeps its person tag and gains "superseded"; the new one gains "active"
  // beside its own. Both lists come back sorted.
  EXPECT_EQ(noXattrs_.ReadDocument(a)->Tags, (Strings{"jonah", "superseded"}));
  EXPECT_EQ(noXattrs_.ReadDocument(b)->Tags, (Strings{"active", "jonah"}));
  // One entry for the tag run and one for the supersede run. The proposal made first changed
  // nothing and left no entry.
  EXPECT_EQ(AuditLines().size(), 2u);

  // Nothing records the tags of a document never tagged here: the
  // confidential tag cannot be ruled out, so it is held back.
  Outcome resolve = Run({"resolve", "c.pdf", "--for-send", "--json"}, noXattrs_);
  EXPECT_EQ(resolve.exit, 3);
  Json j = Json::parse(resolve.out);
  EXPECT_EQ(j["gated"], true);
  // A gated answer must not give the path away, or a caller could send the document without the
  // confirmation.
  EXPECT_FALSE(j.contains("resolved_path"));
  // The tags of a.pdf are in its sidecar, yet its real attributes are still empty: the commands
  // kept to the store they were given.
  EXPECT_TRUE(Tags(a).empty());
  EXPECT_TRUE(Tags(c).empty());
}

TEST_F(DocsInProcess, AFailedWriteAuditsOnlyWhatChanged) {
  const std::string a = File("a.pdf");
  const std::string b = File("b.pdf");
  const tags::Store brokenB(std::make_shared<FailingWrite>(b));

  // The order of the documents matters: a.pdf is written first and succeeds, then b.pdf fails,
  // which leaves the half-done state this test looks at.
  Outcome tag = Run({"tag", "a.pdf", "b.pdf", "--add", "jonah", "--yes"}, brokenB);
  EXPECT_EQ(tag.exit, 1);
  EXPECT_EQ(tag.err, "warning: " + a + ": tags applied before the failure\ntavro: lsetxattr " + b +
                         ": input/output error\n");
  EXPECT_EQ(Tags(a), Strings{"jonah"});
  EXPECT_TRUE(Tags(b).empty());
  Strings log = AuditLines();
  ASSERT_EQ(log.size(), 1u);
  Json line = Json::parse(log[0]);
  EXPECT_EQ(line["op"], "tag");
  // The entry lists a.pdf alone, though the command named two documents. A log naming b.pdf would
  // record a change that never happened.
  EXPECT_EQ(line["paths"], Json::array({a}));

  // The old document is superseded, the new one could not be made active.
  // (Its tags set as tavro sets them: on the file, and in its sidecar.)
  ASSERT_TRUE(tags::Write(a, {"active"}));
  ASSERT_TRUE(tags::Store().Record(a, {"active"}));
  Outcome supersede = Run({"supersede", "a.pdf", "b.pdf", "--yes", "--json"}, brokenB);
  EXPECT_EQ(supersede.exit, 1);
  // With --json the failure is an envelope on standard output, whereas the plain run above
  // reported it on standard error.
  Json env = Json::parse(supersede.out);
  EXPECT_EQ(env["status"], "error");
  EXPECT_EQ(env["message"], "b.pdf: tags not applied: lsetxattr " + b + ": input/output error");
  // The first half is not rolled back: "active" has given way to "superseded" on the old document
  // although the new one failed.
  EXPECT_EQ(Tags(a), Strings{"superseded"});
  log = AuditLines();
  ASSERT_EQ(log.size(), 2u);
  line = Json::parse(log[1]);
  EXPECT_EQ(line["op"], "supersede");
  EXPECT_EQ(line["paths"], Json::array({a}));
  // The detail holds just the superseded side, since the new document never became active.
  EXPECT_EQ(line["detail"], (Json{{"superseded", a}}));
}

TEST_F(DocsInProcess, ResolveForSendAsksThePersonAtTheTerminal) {
  const std::string secret = File("Medical/report.pdf");
  ASSERT_TRUE(tags::Write(secret, {"confidential"}));
  const std::string question =
      "Medical/report.pdf is tagged confidential.\nResolving it for external send will be recorded in the audit "
      "log.\nResolve it for send? [y/N] ";

  // "report" is enough to find Medical/report.pdf. The question goes to standard output ahead of
  // the path, so both are compared as one string.
  Outcome yes = Run({"resolve", "report", "--for-send"}, tags::Store(), "y\n");
  EXPECT_EQ(yes.exit, 0) << yes.err;
  EXPECT_EQ(yes.out, question + secret + "\n");

  // A bare newline takes the default of [y/N], which is no, and ends with exit code 3 like the
  // gated answer without a terminal.
  Outcome no = Run({"resolve", "report", "--for-send"}, tags::Store(), "\n");
  EXPECT_EQ(no.exit, 3);
  EXPECT_EQ(no.out, question +
                        "Medical/report.pdf: confirmation required (tagged confidential)\n"
                        "re-run with --confirm to resolve this document for external send\n");

  Strings log = AuditLines();
  // The refusal is logged too, so two runs give two entries, in the order they were made.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(Json::parse(log[0])["confirmed"], true);
  EXPECT_EQ(Json::parse(log[1])["detail"]["outcome"], "not confirmed");
}

TEST_F(DocsInProcess, ReindexWritesNoSidecarThroughAFolderSwappedAtThePrompt) {
  test::WriteFile(V("Legal/contract.txt"),
                  "TAX INVOICE\nInvoice No: INV-1\nInvoice Number: INV-1\nDate: 2024-03-15\nBill to: Jonah Vesk\n");
  test::TempDir outside;
  test::WriteFile(outside.Sub("contract.txt"), "theirs");
  // The hook captures locals by reference, which holds because Run calls it before returning. It
  // fires once the proposal is out and the "y" is being read.
  Outcome o = Run({"ingest", "--reindex", V("Legal/contract.txt")}, tags::Store(), "y\n", [&] {
    // The real folder has to move away first, since the link takes over its name.
    std::filesystem::rename(V("Legal"), V("Legal.real"));
    std::filesystem::create_directory_symlink(outside.Path(), V("Legal"));
  });
  // The sidecar that was held back is a warning on standard error and does not fail the run.
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_FALSE(fs::Exists(outside.Sub(".contract.txt.meta.yaml")));
  // Nor does the sidecar follow the folder to its new name; the write is given up, not redirected.
  EXPECT_FALSE(fs::Exists(V("Legal.real/.contract.txt.meta.yaml")));
  EXPECT_NE(o.err.find("contract.txt: sidecar not written: destination \"" + V("Legal/.contract.txt.meta.yaml") +
                       "\" is outside the vault (" + V("Legal") + ": a link on the way)"),
            std::string::npos)
      << o.err << o.out;
}

// Anyone who may read the log may hold its lock. A change then waits only
// so long for it and fails before changing anything, naming the log and who
// holds it, as doctor and lint do meanwhile; once it is let go, all is as
// before.
TEST_F(DocsInProcess, ALogHeldByAnotherProcessStopsChangesBeforeTheyBegin) {
  const std::string a = File("a.pdf");
  // This first change also creates vault.log, which the holder needs to exist before it can open
  // it.
  ASSERT_EQ(Run({"tag", "a.pdf", "--add", "jonah", "--yes"}, tags::Store()).exit, 0);
  const std::string logged = test::ReadFile(V("vault.log"));
  // Shortened after the first run, so each blocked command gives up after about 50 ms instead of
  // the default wait.
  auditWait_ = std::chrono::milliseconds(50);
  int holder = ::open(V("vault.log").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // flock ties the lock to this open file, so a second open of the log conflicts with it even
  // within one process. It also grants an exclusive lock on a read-only descriptor.
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  // The holder is this test itself, hence its own pid. The text stops after the comma because what
  // follows is not compared.
  const std::string busy = "another process holds the audit log " + V("vault.log") + " (pid " +
                           std::to_string(::getpid()) + ", ";

  // Resolving changes no document but is audited when confirmed, so it too must stop when its
  // entry cannot be written.
  for (const Strings& args : {Strings{"tag", "a.pdf", "--add", "confidential", "--yes", "--json"},
                              Strings{"move", "a.pdf", "b.pdf", "--yes", "--json"},
                              Strings{"resolve", "a.pdf", "--for-send", "--confirm", "--json"}}) {
    Outcome o = Run(args, tags::Store());
    EXPECT_EQ(o.exit, 1) << args[0];
    EXPECT_NE(o.err.find(busy), std::string::npos) << args[0] << ": " << o.out << o.err;
  }
  EXPECT_EQ(Tags(a), Strings{"jonah"});
  EXPECT_TRUE(fs::Exists(a));
  EXPECT_EQ(test::ReadFile(V("vault.log")), logged);

  Json report = Json::parse(Run({"doctor", "--json"}, tags::Store()).out);
  // Stays null if the report has no such check, and the status comparison below then fails.
  Json held;
  for (const auto& check : report["checks"]) {
    if (check["name"] == "audit-log") held = check;
  }
  EXPECT_EQ(held["status"], "warn") << report.dump();
  EXPECT_TRUE(held["detail"].get<std::string>().starts_with(busy)) << held;
  Outcome lint = Run({"lint"}, tags::Store());
  EXPECT_TRUE(lint.err.starts_with("warning: " + busy)) << lint.err;

  ::close(holder);
  Outcome tag = Run({"tag", "a.pdf", "--add", "confidential", "--yes"}, tags::Store());
  EXPECT_EQ(tag.exit, 0) << tag.err;
  // The first tag and this one. The three commands refused in between did not add entries later.
  EXPECT_EQ(AuditLines().size(), 2u);
  report = Json::parse(Run({"doctor", "--json"}, tags::Store()).out);
  for (const auto& check : report["checks"]) EXPECT_NE(check["name"], "audit-log");
  EXPECT_EQ(Run({"lint"}, tags::Store()).err.find("audit log"), std::string::npos);
}

TEST(DocumentLookups, WithinVaultJudgesRealPaths) {
  test::TempDir world;
  const std::string root = world.Sub("vault");
  ASSERT_TRUE(fs::MkdirAll(root + "/Legal"));
  ASSERT_TRUE(fs::MkdirAll(world.Sub("outside")));
  ASSERT_EQ(::symlink((root + "/Legal").c_str(), world.Sub("in-link").c_str()), 0);
  ASSERT_EQ(::symlink(world.Sub("outside").c_str(), (root + "/out-link").c_str()), 0);
  ASSERT_EQ(::symlink(root.c_str(), world.Sub("root-link").c_str()), 0);
  // The cases set spelling against real location: in-link lies outside the vault but leads into
  // it, out-link does the reverse, and a path whose last folders do not exist yet is still judged.
  struct Case {
    std::string p;
    bool inside;
  } cases[] = {
      {root, true},
      {root + "/Legal/new/deeper/x.pdf", true},
      {world.Sub("in-link/x.pdf"), true},
      {root + "/out-link/x.pdf", false},
      {root + "/../vault-sibling/x.pdf", false},
      {world.Sub("outside/x.pdf"), false},
      {"/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(withinVault(root, c.p), c.inside) << c.p;
  // The root itself may be named through a link.
  EXPECT_TRUE(withinVault(world.Sub("root-link"), root + "/Legal/x.pdf"));
}

}  // namespace
}  // namespace tavro::cli
