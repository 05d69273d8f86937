/*
 * Checks how the facts about one vault are gathered and published: a load asks tavro to find, then
 * doctor, lint and doctypes, and each answer becomes a fact with a change signal. ScriptedVaults
 * takes the place of the program; its `answer` function replies by path and question, and a reply
 * of nullopt leaves the question open. A load hands back a handle to wait on or cancel, or null
 * when nothing was started, and its answers arrive while waitUntil is waiting. A facts object that
 * has settled asks again only when forced, so tests that change the answers later must force the
 * second load.
 */
#include "core/vaults/vault_facts.hpp"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "app/vaults/scripted_vaults.hpp"
#include "core/vaults/vaults_registry.hpp"

namespace tavro::app {
namespace {

using test::ScriptedVaults;
using test::waitUntil;

// Every published change of one facts object, in order ("probing:true", "doctor", …).
class Recorder {
 public:
  // The connections last as long as `facts` and write into this object, so the recorder has to be
  // alive whenever a fact changes. It must also be made before load(), because probing:true is
  // signalled as the load starts.
  explicit Recorder(VaultFacts& facts) {
    const auto record = [this, &facts](const char* name, void (VaultFacts::*signal)()) {
      QObject::connect(&facts, signal, &facts, [this, &facts, name] {
        QString entry = QString::fromLatin1(name);
        // The value is read while the signal is being delivered, so the log shows what a listener
        // would see at that moment.
        if (entry == "probing") entry += facts.probing() ? ":true" : ":false";
        if (entry == "settled") entry += facts.settled() ? ":true" : ":false";
        log.append(entry);
      });
    };
    record("probe", &VaultFacts::probeChanged);
    record("doctor", &VaultFacts::doctorChanged);
    record("documents", &VaultFacts::documentsChanged);
    record("lint", &VaultFacts::lintChanged);
    record("catalog", &VaultFacts::catalogChanged);
    record("catalogRefusal", &VaultFacts::catalogRefusalChanged);
    record("probing", &VaultFacts::probingChanged);
    record("settled", &VaultFacts::settledChanged);
  }
  QStringList log;
};

// Loads and waits until the load is over.
bool loadAndWait(VaultFacts& facts, bool force) {
  // load() returns null when the facts are settled and not forced, or when a load is already under
  // way. False therefore means either that nothing started or that the wait ran out.
  const auto load = facts.load(force);
  if (!load) return false;
  return waitUntil([&] { return load->isOver(); });
}

// A remembered path is counted first; the doctor's report names the vault.
const QStringList kAllFour{"find", "doctor", "lint", "doctypes"};

TEST(VaultFacts, AGoodLoadPublishesEveryAnswerInOrder) {
  ScriptedVaults tavro;
  VaultFacts facts("/v1", tavro.factory());
  EXPECT_EQ(vaultTitle(facts), "not asked yet");
  Recorder recorder(facts);
  const auto load = facts.load(false);
  ASSERT_TRUE(load);
  // The title changes as soon as load() returns, before a single answer has been waited for.
  EXPECT_EQ(vaultTitle(facts), "asking tavro\u2026");
  ASSERT_TRUE(waitUntil([&] { return load->isOver(); }));

  // The count comes before the doctor's report because find is asked first. catalogRefusal is
  // signalled even though its value is empty here, and settled:true comes before probing:false, so
  // a listener woken by the end of probing already finds the facts settled.
  EXPECT_EQ(recorder.log,
            (QStringList{"probing:true", "documents", "doctor", "probe", "lint", "catalog",
                         "catalogRefusal", "settled:true", "probing:false"}));
  EXPECT_EQ(tavro.asked("/v1"), kAllFour);
  ASSERT_TRUE(facts.probe() && facts.probe()->isFound());
  EXPECT_EQ(facts.probe()->identity, (VaultIdentity{"/v1/vault.yaml", "Vault /v1"}));
  EXPECT_EQ(vaultTitle(facts), "Vault /v1");
  EXPECT_EQ(facts.documents(), 3);
  ASSERT_TRUE(facts.lint());
  EXPECT_EQ(facts.lint()->warningCount(), 1);
  ASSERT_TRUE(facts.catalog());
  EXPECT_EQ(facts.catalog()->count("total"), 2);
  EXPECT_EQ(facts.catalogRefusal(), std::nullopt);

  // Settled: only a forced load asks again, and nothing runs twice at once.
  EXPECT_FALSE(facts.load(false));
  // The forced load starts although the facts are settled, but a second forced one gets null while
  // the first is running. The questions asked are thus exactly two full rounds.
  const auto again = facts.load(true);
  ASSERT_TRUE(again);
  EXPECT_FALSE(facts.load(true));
  ASSERT_TRUE(waitUntil([&] { return again->isOver(); }));
  EXPECT_EQ(tavro.asked("/v1"), kAllFour + kAllFour);
}

TEST(VaultFacts, FailuresBecomeFacts) {
  struct Case {
    const char* name;
    // The answer of a question, or none for the good one.
    std::function<std::optional<CommandOutput>(const QString& question)> answer;
    QStringList asked;
    std::function<void(const VaultFacts&)> check;
  };
  const QString noVault = "no vault.yaml found at /v1";
  const Case cases[] = {
      {"the vault check fails",
       [&](const QString& q) -> std::optional<CommandOutput> {
         // This is a report that says "fail", not a command that failed, so it is kept as the
         // doctor's answer while the probe turns into a reason.
         if (q == "doctor" || q == "identity") return ScriptedVaults::doctorReport("fail", noVault, {});
         return std::nullopt;
       },
       {"find", "doctor"},
       [&](const VaultFacts& f) {
         EXPECT_TRUE(f.doctor());
         ASSERT_TRUE(f.probe() && !f.probe()->isFound());
         // The reason begins with the doctor's message and ends with advice on what to choose, so
         // the two ends are checked apart.
         EXPECT_TRUE(f.probe()->reason.startsWith(noVault)) << f.probe()->reason.toStdString();
         EXPECT_TRUE(f.probe()->reason.endsWith("choose the vault.yaml, or the folder containing one"));
         EXPECT_EQ(vaultTitle(f), "Unavailable");
         // find had already answered with a count, but without a vault behind the path that count
         // is dropped. Lint and doctypes are not asked at all.
         EXPECT_EQ(f.documents(), std::nullopt);
       }},
      {"find exits 1",
       [](const QString& q) -> std::optional<CommandOutput> {
         // A failed count costs only the count: the three later questions are still asked and
         // their answers kept.
         if (q == "find") return ScriptedVaults::failure("find", "cannot walk the vault");
         return std::nullopt;
       },
       kAllFour,
       [](const VaultFacts& f) {
         EXPECT_TRUE(f.probe() && f.probe()->isFound());
         EXPECT_EQ(f.documents(), std::nullopt);
         EXPECT_TRUE(f.lint());
         EXPECT_TRUE(f.catalog());
       }},
      {"doctypes fails",
       [](const QString& q) -> std::optional<CommandOutput> {
         if (q == "doctypes") return ScriptedVaults::failure("doctypes", "the catalog is broken");
         return std::nullopt;
       },
       kAllFour,
       [](const VaultFacts& f) {
         EXPECT_EQ(f.documents(), 3);
         EXPECT_EQ(f.catalog(), std::nullopt);
         EXPECT_EQ(f.catalogRefusal(), "the catalog is broken");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedVaults tavro;
    // In this table nullopt means "use the good answer", so value_or fills it in. Passed on as it
    // is, it would leave the question open and the load would never end.
    tavro.answer = [&c](const QString& path, const QString& question) {
      return c.answer(question).value_or(ScriptedVaults::good(path, question));
    };
    VaultFacts facts("/v1", tavro.factory());
    ASSERT_TRUE(loadAndWait(facts, false));
    EXPECT_EQ(tavro.asked("/v1"), c.asked);
    // Failures settle the facts just as good answers do; only a cancelled load, tested below, does
    // not.
    EXPECT_TRUE(facts.settled());
    EXPECT_FALSE(facts.probing());
    c.check(facts);
  }
}

// A path that no longer resolves (the shared choice cleared, the vault
// moved) shows no vault: the counts and report held were the earlier
// vault's, and none of them stays on show.
TEST(VaultFacts, ADoctorFailureAfterAGoodLoadDropsTheEarlierVaultsAnswers) {
  ScriptedVaults tavro;
  VaultFacts facts("/v1", tavro.factory());
  ASSERT_TRUE(loadAndWait(facts, false));
  // Replaced after the first load, so the good answers are already held when the forced load meets
  // the failure.
  tavro.answer = [](const QString& path, const QString& question) {
    return question == "doctor" ? ScriptedVaults::failure("doctor", "the program crashed")
                                : ScriptedVaults::good(path, question);
  };
  ASSERT_TRUE(loadAndWait(facts, true));
  ASSERT_TRUE(facts.probe() && !facts.probe()->isFound());
  EXPECT_EQ(facts.probe()->reason, "the program crashed");
  // Here the command itself failed, so there is no report to keep, unlike a report that says
  // "fail". The probe still gets the reason.
  EXPECT_FALSE(facts.doctor());
  EXPECT_EQ(facts.documents(), std::nullopt);
  EXPECT_FALSE(facts.lint());
  EXPECT_FALSE(facts.catalog());
  EXPECT_TRUE(facts.settled());
}

TEST(VaultFacts, ACancelledLoadEndsUnsettledWithoutACancellationSentence) {
  struct Case {
    const char* question;  // left open, then cancelled
    QStringList asked;
  };
  for (const Case& c : {Case{"find", {"find"}}, Case{"doctor", {"find", "doctor"}},
                        Case{"doctypes", kAllFour}}) {
    SCOPED_TRACE(c.question);
    ScriptedVaults tavro;
    tavro.answer = [&c](const QString& path, const QString& question) {
      return question == c.question ? std::nullopt
                                    : std::optional(ScriptedVaults::good(path, question));
    };
    VaultFacts facts("/v1", tavro.factory());
    const auto load = facts.load(false);
    // Cancelling waits until this very question is open. Earlier questions have been answered by
    // then, so `asked` ends with the cancelled one.
    ASSERT_TRUE(waitUntil([&] { return tavro.open("/v1", c.question) >= 0; }));
    load->cancel();
    ASSERT_TRUE(waitUntil([&] { return load->isOver(); }));
    EXPECT_EQ(tavro.asked("/v1"), c.asked);
    EXPECT_FALSE(facts.probing());
    // Unsettled is the state a new object starts in, where an unforced load still asks.
    EXPECT_FALSE(facts.settled());
    // For doctypes this matters most: a cancelled question must not be shown as if tavro had
    // refused the catalog.
    EXPECT_EQ(facts.catalogRefusal(), std::nullopt);
    // A cancelled doctor says nothing about the vault, so the probe stays empty instead of turning
    // into "Unavailable".
    if (QString(c.question) == "doctor") {
      EXPECT_EQ(facts.probe(), std::nullopt);
    }
    if (QString(c.question) == "find") {
      EXPECT_EQ(facts.documents(), std::nullopt);
    }
  }
}

TEST(VaultFacts, CommandLinesQuoteThePathAsAShellReadsIt) {
  ScriptedVaults tavro;
  const struct {
    const char* path;
    const char* subcommand;
    const char* want;
  } cases[] = {
      {"", "lint", "tavro lint --json"},
      {"/v1/vault.yaml", "doctor", "tavro --vault /v1/vault.yaml doctor --json"},
      {"/tmp/My Vault", "lint", "tavro --vault '/tmp/My Vault' lint --json"},
      {"/tmp/it's", "doctypes", "tavro --vault '/tmp/it'\\''s' doctypes --json"},
  };
  for (const auto& c : cases) {
    // The line is built from the path alone, so no load is needed. An empty path leaves out
    // --vault altogether instead of quoting an empty argument.
    EXPECT_EQ(VaultFacts(c.path, tavro.factory()).command(c.subcommand), c.want) << c.path;
  }
}

TEST(VaultFacts, TitlesFollowThePathAndTheProbe) {
  const struct {
    const char* path;
    std::optional<CommandOutput> doctor;  // none: left open, still asking
    const char* want;
  } cases[] = {
      {"", ScriptedVaults::doctorReport("ok", "/c/vault.yaml", "Chosen"), "Let tavro decide"},
      {"/v", ScriptedVaults::doctorReport("ok", "/v/vault.yaml", "Family"), "Family"},
      {"/v", ScriptedVaults::doctorReport("fail", "no vault.yaml found at /v", {}), "Unavailable"},
      {"/v", ScriptedVaults::doctorReport("ok", "/v/vault.yaml", std::nullopt), "not asked yet"},
      {"/v", std::nullopt, "asking tavro\u2026"},
  };
  // An empty path keeps its fixed title even when the doctor names a vault, here "Chosen". A good
  // report without a name gives "not asked yet", although the load is over.
  for (const auto& c : cases) {
    ScriptedVaults tavro;
    tavro.answer = [&c](const QString& path, const QString& question) -> std::optional<CommandOutput> {
      if (question == "doctor" || question == "identity") return c.doctor;
      return ScriptedVaults::good(path, question);
    };
    VaultFacts facts(c.path, tavro.factory());
    const auto load = facts.load(false);
    // Without a doctor's answer the load can never be over, so the title is read in the middle of
    // it.
    if (c.doctor) {
      ASSERT_TRUE(waitUntil([&] { return load->isOver(); }));
    }
    EXPECT_EQ(vaultTitle(facts), c.want) << c.want;
  }
}

TEST(VaultFacts, NameIsAuthoredFollowsTheFileOnDisk) {
  QTemporaryDir dir;
  const QString file = dir.filePath("vault.yaml");
  // ASSERT inside the lambda leaves only the lambda, so a failed write shows up as a failure but
  // the test carries on.
  const auto write = [&](const QByteArray& text) {
    QSaveFile f(file);  // a new inode, as the editor's writes make
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    ASSERT_TRUE(f.commit());
  };
  write("name: Family\nvault_root: .\n");
  ScriptedVaults tavro;
  tavro.answer = [&](const QString& path, const QString& question) {
    // The report goes on naming "Family" throughout, so the changes seen below can only come from
    // the file.
    if (question == "doctor" || question == "identity") {
      return ScriptedVaults::doctorReport("ok", file, "Family");
    }
    return ScriptedVaults::good(path, question);
  };
  VaultFacts facts("/v", tavro.factory());
  EXPECT_FALSE(facts.nameIsAuthored());  // not found yet
  ASSERT_TRUE(loadAndWait(facts, false));
  EXPECT_TRUE(facts.nameIsAuthored());
  // The second call, with the file unchanged, must give the same answer as the first.
  EXPECT_TRUE(facts.nameIsAuthored());

  write("vault_root: .\n");
  // No load runs between the write and this call, so the answer has to follow the file and not the
  // last load.
  EXPECT_FALSE(facts.nameIsAuthored());
  write("nome: Family\nvault_root: .\n");  // the same size as the first text
  EXPECT_FALSE(facts.nameIsAuthored());
  write("name: Family\nvault_root: .\n");
  EXPECT_TRUE(facts.nameIsAuthored());
  // With the file gone the answer is false, not the true it gave just before.
  ASSERT_TRUE(QFile::remove(file));
  EXPECT_FALSE(facts.nameIsAuthored());
}

}  // namespace
}  // namespace tavro::app
