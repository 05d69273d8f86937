/*
 * Checks the registry that keeps a list of vault cards, one for each path, and loads their facts
 * through command-line runners. The fixture tests use scripted runners, whose questions can be
 * held open to look at a load midway; the later ones start a slow fake program, or find none at
 * all. A test writes preferences first, calls sync to turn them into cards, then refresh to load
 * the cards, and waits on the event loop until they settle. Preferences are shared state: a change
 * to them shows in the cards only after the next sync.
 */
#include "core/vaults/vaults_registry.hpp"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "app/support/fake_model_cli.hpp"
#include "app/vaults/scripted_vaults.hpp"
#include "core/cli/question_cache.hpp"
#include "core/preferences/preferences.hpp"
#include "core/preferences/recent_vaults.hpp"
#include "core/shell/app_model.hpp"
#include "core/vaults/vault_cli.hpp"

namespace tavro::app {
namespace {

using test::ScriptedVaults;
using test::waitUntil;
using namespace std::chrono_literals;

// Gives the cards' order and their number in one list, so a single comparison catches a duplicate,
// a gap or a wrong position.
QStringList pathsOf(const QList<VaultFacts*>& cards) {
  QStringList out;
  for (const VaultFacts* f : cards) out.append(f->path());
  return out;
}

// True for an empty list too, so a wait on this means something only after sync has made cards.
// Both conditions count: a card must have its answers and have no load still running.
bool allSettled(const VaultsRegistry& registry) {
  for (const VaultFacts* f : registry.cards()) {
    if (!f->settled() || f->probing()) return false;
  }
  return true;
}

// Deferred deletions done, so dropped objects are gone.
void flushDeletions() {
  // Deferred deletions are sent by type because processEvents alone can leave them queued when no
  // event loop is running.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

class RegistryTest : public testing::Test {
 protected:
  // The registry goes first and its deferred deletions are flushed while the preferences and the
  // scripted vaults still exist; leaving this to member destruction would run the flush too early.
  ~RegistryTest() override {
    registry_.reset();
    flushDeletions();
  }
  // Replaces the whole stored list, one path a line. The registry is not told: a test has to call
  // sync afterwards.
  void remember(const QString& stored) { ASSERT_TRUE(prefs_.setText("recentVaults", stored)); }
  // Made on first use, so a test can set preferences and scripted answers before the registry
  // exists; later calls return the same one.
  VaultsRegistry& registry() {
    if (!registry_) registry_ = std::make_unique<VaultsRegistry>(prefs_, tavro_.factory());
    return *registry_;
  }

  // The order of these members matters: the preferences file lies in the directory, and the
  // registry, built from the preferences and the scripted factory, is declared last so that it is
  // destroyed before them.
  QTemporaryDir dir_;
  Preferences prefs_{dir_.filePath("app.conf")};
  ScriptedVaults tavro_;
  std::unique_ptr<VaultsRegistry> registry_;
};

TEST_F(RegistryTest, SyncListsTheEmptyPathThenTheRememberedOnesOnce) {
  VaultsRegistry& r = registry();
  // Before the first sync there are no cards, so a refresh has nothing to load and makes no
  // runner.
  r.refresh(false);
  EXPECT_TRUE(r.cards().isEmpty());
  EXPECT_EQ(tavro_.runners(), 0);

  QSignalSpy cards(&r, &VaultsRegistry::cardsChanged);
  r.sync();
  EXPECT_EQ(pathsOf(r.cards()), QStringList{""});
  EXPECT_EQ(r.rememberedPaths(), QStringList());

  // Holds /v1 twice and ends in a newline: the second /v1 is dropped, and the trailing newline
  // adds no further empty entry.
  remember("/v1\n/v2\n/v1\n");
  r.sync();
  EXPECT_EQ(pathsOf(r.cards()), (QStringList{"", "/v1", "/v2"}));
  EXPECT_EQ(r.rememberedPaths(), (QStringList{"/v1", "/v2"}));
  // The map and the list hold the same object, not two cards for one path.
  EXPECT_EQ(r.byPath().value("/v2"), r.cards().at(2));
  r.sync();  // published even when nothing changed
  // One signal for each of the three syncs, the last of which found the same list.
  EXPECT_EQ(cards.count(), 3);
  EXPECT_EQ(tavro_.runners(), 0);  // sync runs nothing
}

TEST_F(RegistryTest, TheVaultInUseIsListedEvenWhenNeverRemembered) {
  ASSERT_TRUE(prefs_.setText("vaultPath", "/first"));
  VaultsRegistry& r = registry();
  r.sync();
  // A vault in use that is not remembered comes right after the empty path.
  EXPECT_EQ(pathsOf(r.cards()), (QStringList{"", "/first"}));
  remember("/v1\n/first\n");
  r.sync();
  // Once remembered, it takes its stored place, here behind /v1, and is not listed a second time
  // at the front.
  EXPECT_EQ(pathsOf(r.cards()), (QStringList{"", "/v1", "/first"}));
  remember("/v1\n");
  r.sync();
  EXPECT_EQ(pathsOf(r.cards()), (QStringList{"", "/first", "/v1"}));
  ASSERT_TRUE(prefs_.setText("vaultPath", ""));
  r.sync();
  // With no vault in use and /first no longer stored, nothing keeps it in the list.
  EXPECT_EQ(r.rememberedPaths(), QStringList{"/v1"});
}

TEST_F(RegistryTest, ARefreshLoadsTwoAtATimeInCardOrderAndOnlyWhatIsNotSettled) {
  remember("/v1\n/v2\n/v3");
  // Leaves every question open, so the cards stay in mid-load until the test answers them.
  tavro_.answer = [](const QString&, const QString&) { return std::nullopt; };
  VaultsRegistry& r = registry();
  r.sync();
  r.refresh(false);
  // /v1 and /v2 begin together; /v3 waits for a free slot, and the entry
  // where tavro decides comes last.
  EXPECT_FALSE(r.byPath().value("")->probing());
  EXPECT_TRUE(r.byPath().value("/v1")->probing());
  EXPECT_TRUE(r.byPath().value("/v2")->probing());
  EXPECT_FALSE(r.byPath().value("/v3")->probing());
  // Answers the four questions of one card. Each turn waits for a question to appear, since a
  // later one may be asked only after an earlier one was answered; the last wait lets the load
  // end, which frees its slot.
  const auto answerAllOf = [&](const QString& path) {
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(waitUntil([&] { return tavro_.open(path) >= 0; }));
      tavro_.finishGood(tavro_.open(path));
    }
    ASSERT_TRUE(waitUntil([&] { return !r.byPath().value(path)->probing(); }));
  };
  answerAllOf("/v1");
  // One slot is free now, and /v3 takes it before the empty path, although that is the first card
  // in the list.
  EXPECT_TRUE(r.byPath().value("/v3")->probing());
  EXPECT_FALSE(r.byPath().value("")->probing());
  answerAllOf("/v2");
  answerAllOf("/v3");
  answerAllOf("");
  EXPECT_TRUE(allSettled(r));

  // Counted before the unforced refresh: an unchanged number shows that settled cards are not
  // asked again.
  const qsizetype asked = tavro_.asks().size();
  r.refresh(false);
  EXPECT_EQ(tavro_.asks().size(), asked);
  // A forced refresh marks every card stale at once; the answers stay on show.
  r.refresh(true);
  // The event loop has not turned since the forced refresh, so this sees the cards before new
  // answers. The 3 documents are the count of the first load.
  for (const VaultFacts* f : r.cards()) {
    EXPECT_FALSE(f->settled());
    EXPECT_EQ(f->documents(), 3);
  }
}

TEST_F(RegistryTest, ARefreshWhileFindRunsLoadsTheCardAgainOnceTheOldLoadHasUnwound) {
  remember("/v1");
  int finds = 0;
  tavro_.answer = [&finds](const QString& path, const QString& question) {
    // The counter rises only for a find of /v1, as the conditions before it are checked first. The
    // first such find stays open; the second gets a good answer.
    if (path == "/v1" && question == "find" && ++finds == 1) return std::optional<CommandOutput>();
    return std::optional(ScriptedVaults::good(path, question));
  };
  VaultsRegistry& r = registry();
  r.sync();
  VaultFacts* v1 = r.byPath().value("/v1");
  r.refresh(false);
  ASSERT_TRUE(waitUntil([&] { return tavro_.open("/v1", "find") >= 0; }));

  r.refresh(true);
  // Nothing ever answers the first find, so the cards can settle only if the forced refresh ended
  // that load itself.
  ASSERT_TRUE(waitUntil([&] { return allSettled(r); }));
  // One abandoned find, then a complete load of four questions. The old load must not go on to its
  // doctor question.
  EXPECT_EQ(tavro_.asked("/v1"), (QStringList{"find", "find", "doctor", "lint", "doctypes"}));
  EXPECT_EQ(v1->documents(), 3);
}

// After the sidebar counted again, a card loaded before the counting began
// asks again; one whose load began after it read what was counted already.
TEST_F(RegistryTest, ACountAsksAgainOnlyTheCardsLoadedBeforeItBegan) {
  remember("/v1");
  VaultsRegistry& r = registry();
  r.sync();
  r.refresh(false);
  ASSERT_TRUE(waitUntil([&] { return allSettled(r); }));
  ASSERT_EQ(tavro_.asked("/v1").size(), 4);

  // The stamp is read now, after the card's load, so that load is older than the count and is made
  // again: 4 + 4 = 8 questions.
  r.vaultCounted("/v1", std::nullopt, VaultFacts::readStamp());
  ASSERT_TRUE(waitUntil([&] { return allSettled(r); }));
  EXPECT_EQ(tavro_.asked("/v1").size(), 8);

  // Read before the forced refresh, so the new load began after the counting. Only the refresh
  // adds questions, 8 + 4 = 12; a second reload would go past that.
  const quint64 since = VaultFacts::readStamp();
  r.refresh(true);
  r.vaultCounted("/v1", std::nullopt, since);
  ASSERT_TRUE(waitUntil([&] { return allSettled(r); }));
  EXPECT_EQ(tavro_.asked("/v1").size(), 12);
}

TEST_F(RegistryTest, DroppingAPathWhileItLoadsPublishesNothingIntoIt) {
  remember("/v1\n/v2\n/v3");
  tavro_.answer = [](const QString& path, const QString& question) {
    // Holds /v2 in mid-load, while the other cards are answered at once.
    if (path == "/v2" && question == "find") return std::optional<CommandOutput>();
    return std::optional(ScriptedVaults::good(path, question));
  };
  VaultsRegistry& r = registry();
  r.sync();
  QPointer<VaultFacts> v1 = r.byPath().value("/v1");
  // Becomes null when the card is deleted, which a plain pointer could not show.
  QPointer<VaultFacts> v2 = r.byPath().value("/v2");
  r.refresh(false);
  ASSERT_TRUE(waitUntil([&] { return tavro_.open("/v2", "find") >= 0; }));

  // Both spies start once /v2 is already loading, so a signal caused by dropping it would be
  // counted, even the one that its probing ended.
  QSignalSpy documents(v2.data(), &VaultFacts::documentsChanged);
  QSignalSpy probing(v2.data(), &VaultFacts::probingChanged);
  RecentVaults::forget(prefs_, "/v2");
  r.sync();
  EXPECT_EQ(pathsOf(r.cards()), (QStringList{"", "/v1", "/v3"}));
  // A card whose path stays in the list is the same object after sync, so pointers to it remain
  // good.
  EXPECT_EQ(r.byPath().value("/v1"), v1.data());
  // Its run is stopped; the freed slot goes to /v3.
  ASSERT_TRUE(waitUntil([&] { return allSettled(r); }));
  EXPECT_EQ(documents.count(), 0);
  EXPECT_EQ(probing.count(), 0);
  flushDeletions();
  EXPECT_TRUE(v2.isNull());
  EXPECT_EQ(tavro_.asked("/v3").size(), 4);
}

TEST_F(RegistryTest, EditorsAreMadeOncePerPathAndTheCurrentVaultUsesTheModels) {
  remember("/v3\n/v4");
  tavro_.answer = [](const QString& path, const QString& question) {
    return std::optional(ScriptedVaults::good(path, question));
  };
  VaultsRegistry& r = registry();
  r.sync();
  AppModel model(prefs_, std::make_unique<test::FakeModelCLI>());
  ASSERT_TRUE(prefs_.setText("vaultPath", "/v4"));

  ConfigEditorState& first = r.editor("/v3", model);
  EXPECT_EQ(&r.editor("/v3", model), &first);
  // Making the editor asks for the identity once; the second call above found the editor and asked
  // nothing more.
  EXPECT_EQ(tavro_.asked("/v3"), QStringList{"identity"});
  EXPECT_NE(&first, &model.configEditor());
  EXPECT_EQ(&r.editor("/v4", model), &model.configEditor());

  // Current now: the model's editor, though /v3 had one of its own.
  ASSERT_TRUE(prefs_.setText("vaultPath", "/v3"));
  EXPECT_EQ(&r.editor("/v3", model), &model.configEditor());
  ASSERT_TRUE(prefs_.setText("vaultPath", ""));
  // With no vault chosen, the empty path is the current vault.
  EXPECT_EQ(&r.editor("", model), &model.configEditor());

  // A path that leaves the list loses its editor.
  QPointer<ConfigEditorState> kept = &first;
  // The vault path was emptied above, so forgetting is enough here: a vault still in use would
  // stay listed, and its editor with it.
  RecentVaults::forget(prefs_, "/v3");
  r.sync();
  flushDeletions();
  EXPECT_TRUE(kept.isNull());
}

// --- Against a program ---------------------------------------------------------------

// A fake tavro that takes 0.3 s for every answer and logs each run.
const QString kSlowTavro = QStringLiteral(R"PY(
import time
time.sleep(0.3)
a = [x for x in sys.argv[1:] if x != '--json']
vault = a[1] if a[:1] == ['--vault'] else '/chosen'
if a[:1] == ['--vault']: a = a[2:]
cmd = a[0]
out = {'command': cmd, 'status': 'ok', 'schema_version': 1}
if cmd == 'doctor':
    out.update(checks=[{'name': 'vault', 'status': 'ok', 'detail': vault + '/vault.yaml'}],
               vault_name='Vault ' + vault)
elif cmd == 'find':
    out.update(count=7, results=[])
elif cmd == 'doctypes':
    out.update(doctypes=[{'name': 'invoice'}], counts={'total': 1})
print(json.dumps(out))
)PY");

TEST(RegistryRuns, FourRunsPerCardTwoCardsAtATimeTheCountFirst) {
  test::PrivateHome home;
  test::FakeTavro fake(kSlowTavro);
  test::ScopedEnv bin("TAVRO_BIN", fake.program().toUtf8());
  Preferences prefs(home.path() + "/app.conf");
  ASSERT_TRUE(prefs.setText("recentVaults", "/v1\n/v2\n/v3\n/v4"));
  // No factory is given, so the registry runs real processes, here the fake program named by
  // TAVRO_BIN.
  VaultsRegistry registry(prefs);
  registry.sync();

  // Loads begun, in order, and the most running at once.
  QStringList begun;
  int running = 0;
  int most = 0;
  for (VaultFacts* f : registry.cards()) {
    // The card is captured by value because the loop variable is gone when the signal comes. The
    // card is also the context object, so the connection ends with it.
    QObject::connect(f, &VaultFacts::probingChanged, f, [&, f] {
      if (f->probing()) {
        begun.append(f->path());
        // Raised before it is compared, so the card just begun is counted: with one already
        // running, this records 2.
        most = std::max(most, ++running);
      } else {
        --running;
      }
    });
  }
  registry.refresh(false);
  // Twenty runs of 0.3 s sleep 6 s even one after another, so the limit leaves room for a slow
  // machine.
  ASSERT_TRUE(waitUntil([&] { return allSettled(registry); }, 60s));
  // Where tavro decides is asked last.
  EXPECT_EQ(begun, (QStringList{"/v1", "/v2", "/v3", "/v4", ""}));
  EXPECT_EQ(most, 2);

  const auto runsOf = [&](const QString& path) {
    QList<QStringList> out;
    for (const QJsonObject& run : fake.runs()) {
      QStringList argv;
      for (const QJsonValue& v : run.value("argv").toArray()) argv.append(v.toString());
      // The empty path is passed without --vault, so its runs are known by the missing option; the
      // others carry their path as the second argument.
      const bool forPath = path.isEmpty() ? argv.value(0) != "--vault" : argv.value(1) == path;
      if (forPath) out.append(argv);
    }
    return out;
  };
  for (const QString& path : QStringList{"", "/v1", "/v2", "/v3", "/v4"}) {
    const QStringList vault = path.isEmpty() ? QStringList() : QStringList{"--vault", path};
    const QStringList doctor = vault + QStringList{"doctor", "--json"};
    const QStringList count = vault + QStringList{"find", "--limit", "1", "--json"};
    // A remembered vault is counted first; the one doctor run names the vault.
    EXPECT_EQ(runsOf(path), (QList<QStringList>{path.isEmpty() ? doctor : count, path.isEmpty() ? count : doctor,
                                                vault + QStringList{"lint", "--json"},
                                                vault + QStringList{"doctypes", "--json"}}))
        << path.toStdString();
    // The count that the fake's find answers.
    EXPECT_EQ(registry.byPath().value(path)->documents(), 7);
  }

  registry.refresh(false);
  QCoreApplication::processEvents();
  // Five cards with four runs each make 20; the unforced refresh added none.
  EXPECT_EQ(fake.runs().size(), 20);
  begun.clear();
  registry.refresh(true);
  ASSERT_TRUE(waitUntil([&] { return allSettled(registry); }, 60s));
  EXPECT_EQ(begun.size(), 5);
  // The forced refresh asks all five cards afresh: 20 + 20.
  EXPECT_EQ(fake.runs().size(), 40);
}

// "Let tavro decide" names a vault another card holds: it asks the doctor
// which vault that is, and shares the other card's answers (asked afresh
// for both by a forced refresh).
TEST(RegistryRuns, WhereTavroDecidesTakesTheAnswersOfTheCardOfTheSameVault) {
  test::PrivateHome home;
  test::FakeTavro fake(kSlowTavro);
  test::ScopedEnv bin("TAVRO_BIN", fake.program().toUtf8());
  Preferences prefs(home.path() + "/app.conf");
  // The folder of the vault tavro chooses by itself, and another vault.
  ASSERT_TRUE(prefs.setText("recentVaults", "/chosen\n/v1"));
  // Declared before the registry, which is given a pointer to it, so that it outlives the
  // registry.
  QuestionCache questions;
  VaultsRegistry registry(prefs);
  registry.setQuestions(&questions);
  registry.sync();
  // The first pass loads new cards, the second reloads settled ones; sharing has to hold in both.
  for (const bool force : {false, true}) {
    const qsizetype before = fake.runs().size();
    registry.refresh(force);
    ASSERT_TRUE(waitUntil([&] { return allSettled(registry); }, 60s));
    QList<QStringList> decided;
    for (const QJsonObject& run : fake.runs().mid(before)) {
      QStringList argv;
      for (const QJsonValue& v : run.value("argv").toArray()) argv.append(v.toString());
      if (argv.value(0) != "--vault") decided.append(argv);
    }
    EXPECT_EQ(decided, (QList<QStringList>{{"doctor", "--json"}}));
    // Four runs for /chosen, four for /v1 and the one doctor run of the empty path. Without
    // sharing there would be 12.
    EXPECT_EQ(fake.runs().size() - before, 9);
    const VaultFacts* own = registry.byPath().value("");
    const VaultFacts* twin = registry.byPath().value("/chosen");
    EXPECT_EQ(own->probe()->identity.configPath, "/chosen/vault.yaml");
    EXPECT_EQ(own->documents(), 7);
    // Stops the test before an empty optional is read below.
    ASSERT_TRUE(own->lint() && twin->lint() && own->catalog());
    EXPECT_EQ(own->lint()->findings.size(), twin->lint()->findings.size());
    // The total comes from the fake's doctypes answer, though this card made no doctypes run of
    // its own.
    EXPECT_EQ(own->catalog()->count("total"), 1);
  }
}

// A machine on which no tavro can be run, wherever the search looks (an
// installed one in /usr/bin among them).
TEST(RegistryRuns, WithoutTavroEveryCardIsMissing) {
  test::PrivateHome home;
  // Starts empty rather than from the system's environment, so only the three values set here can
  // steer the search.
  QProcessEnvironment env;
  env.insert("TAVRO_BIN", "/nonexistent/tavro");
  env.insert("PATH", "/nonexistent");
  env.insert("HOME", home.path() + "/home");
  Preferences prefs(home.path() + "/app.conf");
  ASSERT_TRUE(prefs.setText("recentVaults", "/v1"));
  VaultsRegistry registry(prefs, [env](const QString& path) -> std::unique_ptr<VaultCLI> {
    // The check answers no for each path it is asked about, so a tavro that really is installed is
    // not found either.
    return std::make_unique<TavroVaultCLI>(BinaryResolver{env, [](const QString&) { return false; }, std::nullopt},
                                           path);
  });
  registry.sync();
  registry.refresh(false);
  ASSERT_TRUE(waitUntil([&] { return allSettled(registry); }));
  for (const VaultFacts* f : registry.cards()) {
    // A failed search still settles the card, with a probe that says why; the reason is read only
    // once that probe is known to exist.
    ASSERT_TRUE(f->probe() && !f->probe()->isFound());
    EXPECT_TRUE(f->probe()->reason.startsWith("The tavro command-line tool could not be found."))
        << f->probe()->reason.toStdString();
    // The reason names the configured path, so a user can see which setting was tried.
    EXPECT_TRUE(f->probe()->reason.contains("/nonexistent/tavro"));
    EXPECT_EQ(f->doctor(), std::nullopt);
  }
}

}  // namespace
}  // namespace tavro::app
