// The vault creator: the init line it shows, one run of init, what it
// remembers and lists, and the defaults carried into the new vault.yaml, over
// the tavro built in this tree and over stand-ins that answer in process.
#include "core/vaults/vault_creator.hpp"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "app/support/fake_model_cli.hpp"
#include "app/vaults/scripted_vaults.hpp"
#include "core/configedit/config_editor_state.hpp"
#include "core/preferences/preferences.hpp"
#include "core/preferences/recent_vaults.hpp"
#include "core/shell/app_model.hpp"
#include "core/vaults/vaults_registry.hpp"

namespace tavro::app {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::FakeModelCLI;
using test::ScriptedVaults;
using test::waitUntil;
using Defaults = VaultCreator::DefaultsOutcome;

// A file that is missing or cannot be opened reads as an empty array, the same as an empty file.
// Two such reads compare equal, so an equality check on its own does not prove that the file
// exists.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened and every byte was accepted. Truncate drops earlier text, so a
// shorter text leaves no old tail behind.
bool writeFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// Every line of `before` stands in `after`, in order: `after` only added lines.
bool onlyAddedLines(const QString& before, const QString& after) {
  // Greedy match in one pass: `at` is the next old line still to be found. With before "a\nb" and
  // after "a\nx\nb" it goes 1, 1, 2 and equals the size, so the result is true; with after "b\na"
  // it ends at 1, so a reordered line fails. A final newline gives an empty last piece, which has
  // to be found too.
  const QStringList old = before.split(u'\n');
  qsizetype at = 0;
  for (const QString& line : after.split(u'\n')) {
    if (at < old.size() && line == old[at]) ++at;
  }
  return at == old.size();
}

TEST(CreatorCommand, ShowsTheInitLineQuotedAsAShellReadsIt) {
  struct Case {
    QString root, name;
    bool demo;
    QString shown;
  };
  // A space or an apostrophe brings quotes, and the apostrophe closes them, stands escaped and
  // opens them again. A name of nothing but blanks drops --name, while an empty root still shows
  // as '' so that --root keeps its argument.
  const QList<Case> cases{
      {"/tmp/a b", "My Vault", true, "tavro init --root '/tmp/a b' --name 'My Vault' --demo --json"},
      {"/tmp/a", "   ", false, "tavro init --root /tmp/a --json"},
      {"/tmp/a", "", false, "tavro init --root /tmp/a --json"},
      {"/tmp/a", "it's", false, "tavro init --root /tmp/a --name 'it'\\''s' --json"},
      {"", "x", false, "tavro init --root '' --name x --json"},
  };
  for (const Case& c : cases) {
    VaultCreator creator;
    creator.adoptFolder(c.root);
    // The name is set after the folder because adopting a folder replaces the name; the other way
    // round c.name would be lost.
    creator.setName(c.name);
    creator.setDemo(c.demo);
    EXPECT_EQ(creator.command(), c.shown) << c.root.toStdString() << " " << c.name.toStdString();
  }
}

TEST(CreatorCommand, AFolderNamesTheVaultReplacingATypedName) {
  VaultCreator creator;
  creator.setName("Typed");
  // The trailing slash stays in root() but does not count for the name, which is the last folder
  // of the path.
  creator.adoptFolder("/x/Taxes/");
  EXPECT_EQ(creator.root(), "/x/Taxes/");
  EXPECT_EQ(creator.name(), "Taxes");
  creator.setName("Mine");
  creator.adoptFolder("/y/Home Papers");
  EXPECT_EQ(creator.name(), "Home Papers");
}

// A creator over the model's runner and the registry's runners, both given
// by the test.
class CreatorTest : public testing::Test {
 protected:
  ~CreatorTest() override {
    // The refresh a run started asks the real tavro about every card; its
    // children end before the model goes.
    if (real_) {
      // real_ is set by realModel alone, which fills model_ as well, so the pointer is not null
      // here. The result of the wait is ignored: after 120 seconds the teardown goes on with
      // whatever still runs.
      waitUntil([&] {
        for (const VaultFacts* card : model_->vaults().cards()) {
          if (card->probing()) return false;
        }
        return true;
      }, 120s);
    }
    // The model goes first, while the preferences and the scripted vaults it was given still
    // exist. Objects it handed to deleteLater are then deleted by sending those events by hand,
    // since no event loop runs during teardown.
    model_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The model over a runner answered in process and scripted vault runners.
  AppModel& scriptedModel() {
    auto cli = std::make_unique<FakeModelCLI>();
    // The plain pointer is taken before the move because the model owns the runner from then on.
    // It is valid only as long as that model_ lives, and each call of scriptedModel replaces it.
    fake_ = cli.get();
    model_ = std::make_unique<AppModel>(prefs_, std::move(cli), vaults_.factory());
    return *model_;
  }
  // The model and the registry running `program`.
  AppModel& realModel(const QString& program = QStringLiteral(TAVRO_BINARY)) {
    // The environment starts empty and holds TAVRO_BIN alone, so the resolver is handed this
    // program and nothing from the shell that started the tests.
    QProcessEnvironment env;
    env.insert("TAVRO_BIN", program);
    const BinaryResolver resolver{env, defaultIsExecutable, std::nullopt};
    real_ = true;
    // The factory keeps its own copy of the resolver, since the registry calls it after this
    // function has returned. Both kinds of runner therefore start the same program.
    model_ = std::make_unique<AppModel>(
        prefs_, std::make_unique<TavroModelCLI>(resolver),
        [resolver](const QString& path) -> std::unique_ptr<VaultCLI> {
          return std::make_unique<TavroVaultCLI>(resolver, path);
        });
    return *model_;
  }

  // Runs the creator to its end and returns its outcome.
  VaultCreator::Outcome run(VaultCreator& creator, const ClassifyDefaults& defaults = {}) {
    // create() has to be running by the time it returns, so this helper does not suit an empty
    // root, which starts nothing. The checks are EXPECT because gtest's ASSERT cannot be used in a
    // function that returns a value; a run without an outcome gives an empty one, and the caller's
    // own checks then fail without reading an empty optional.
    creator.create(*model_, defaults);
    EXPECT_TRUE(creator.running());
    EXPECT_TRUE(waitUntil([&] { return !creator.running(); }, 120s));
    EXPECT_TRUE(creator.outcome());
    return creator.outcome().value_or(VaultCreator::Outcome{});
  }

  // Answers the open init call with a new vault at `root`.
  void answerInit(const QString& root, QStringList warnings = {}) {
    // open() gives the index of the call still waiting, and a negative number means there is none.
    // ASSERT leaves only this helper, so the test itself continues and then fails in its wait.
    // Nothing is written to disk here: the answer merely claims that a vault.yaml was created.
    const qsizetype i = fake_->open("initVault");
    ASSERT_GE(i, 0);
    InitPayload created;
    created.vault = root + "/vault.yaml";
    created.name = "New";
    created.created = QStringList{"Company", "Financial"};
    fake_->answer(i, FakeModelCLI::envelope(created, std::move(warnings)));
  }

  // The order of these members matters: prefs_ takes its file from home_ and tmpdir_ its value
  // from temp_, so each must come after the one it reads. model_ comes after prefs_ and vaults_,
  // which it uses.
  test::PrivateHome home_;
  test::ScopedEnv noVault_{"TAVRO_VAULT", std::nullopt};
  QTemporaryDir temp_;
  test::ScopedEnv tmpdir_{"TMPDIR", temp_.path().toUtf8()};
  Preferences prefs_{home_.path() + "/app.conf"};
  ScriptedVaults vaults_;
  // Not owned, and null until scriptedModel has run; tests over realModel must not touch it.
  FakeModelCLI* fake_ = nullptr;
  std::unique_ptr<AppModel> model_;
  bool real_ = false;
};

TEST_F(CreatorTest, ANewVaultIsRememberedListedAndAskedAboutAfterItsOutcome) {
  AppModel& model = realModel();
  // An older entry shows that the new vault is put in front of the list and does not replace it.
  ASSERT_TRUE(prefs_.setText("recentVaults", "/older"));
  const QString root = home_.path() + "/New Vault";
  VaultCreator creator;
  creator.adoptFolder(root);
  creator.setDemo(false);

  // The outcome comes while running, and the forced refresh starts between
  // it and the end of the run.
  QStringList order;
  QObject::connect(&creator, &VaultCreator::outcomeChanged, [&] {
    order << (creator.running() ? "outcome while running" : "outcome after");
  });
  // The signal also fires at the start of the run, when running() is true, and that call is
  // skipped. The card is looked up at the moment the run ends, because its probing state changes
  // again later.
  QObject::connect(&creator, &VaultCreator::runningChanged, [&] {
    if (creator.running()) return;
    VaultFacts* card = model.vaults().byPath().value(root);
    order << (card && card->probing() ? "ended, card asked" : "ended, card not asked");
  });
  const VaultCreator::Outcome outcome = run(creator);
  // The whole list is compared, so a second outcomeChanged, or an end that comes before the
  // outcome, fails as well.
  EXPECT_EQ(order, (QStringList{"outcome while running", "ended, card asked"}));

  ASSERT_TRUE(outcome.created);
  EXPECT_FALSE(outcome.created->existing);
  EXPECT_EQ(outcome.created->vault, root + "/vault.yaml");
  EXPECT_EQ(outcome.created->name, "New Vault");
  // The number comes from the real tavro, so a change in what init creates changes it here too.
  EXPECT_EQ(outcome.created->created.size(), 11);
  EXPECT_FALSE(outcome.initFailure);
  EXPECT_EQ(outcome.defaults, Defaults::nothingStored());
  EXPECT_EQ(RecentVaults::load(prefs_), (QStringList{root, "/older"}));
  EXPECT_TRUE(model.vaults().byPath().contains(root));
  // The new vault is the current one, as after `init` and `use`.
  EXPECT_EQ(model.vaultPath(), root);
  // Nothing stored: the new file was never opened for editing.
  EXPECT_FALSE(model.vaults().editors().contains(root));

  // A second run in the same folder writes nothing and remembers nothing.
  const QByteArray recent = prefs_.text("recentVaults")->toUtf8();
  const QByteArray file = readAll(root + "/vault.yaml");
  VaultCreator again;
  again.adoptFolder(root);
  // Defaults are passed on purpose: with an existing vault they must be refused, not spliced in.
  // `created` is set in this case too, so only its `existing` flag tells a found vault from a new
  // one.
  const VaultCreator::Outcome second = run(again, {.engine = "rules"});
  ASSERT_TRUE(second.created);
  EXPECT_TRUE(second.created->existing);
  EXPECT_EQ(second.defaults,
            Defaults::failed("No vault was created, so nothing was written. The folder already "
                             "holds a vault.yaml and tavro left it exactly as it was."));
  EXPECT_EQ(prefs_.text("recentVaults")->toUtf8(), recent);
  EXPECT_EQ(readAll(root + "/vault.yaml"), file);
}

TEST_F(CreatorTest, TheDefaultsLandAsAddedLinesThroughTheCheckedEditor) {
  realModel();
  // What init writes, for comparison: another folder, the same name.
  const QString reference = home_.path() + "/ref/Taxes";
  {
    VaultCreator plain;
    plain.adoptFolder(reference);
    ASSERT_TRUE(run(plain).created);
  }
  const QString root = home_.path() + "/Taxes";
  VaultCreator creator;
  creator.adoptFolder(root);
  // The value given is 0.7 and the line expected in the file is 0.70, so the number is written
  // with two decimals.
  const ClassifyDefaults defaults{.engine = "rules", .minConfidence = "0.7"};
  const VaultCreator::Outcome outcome = run(creator, defaults);
  ASSERT_TRUE(outcome.created);
  EXPECT_EQ(outcome.defaults, Defaults::written(defaults.yamlPreview()));
  const QString before = QString::fromUtf8(readAll(reference + "/vault.yaml"));
  const QString after = QString::fromUtf8(readAll(root + "/vault.yaml"));
  // Two equal files would also pass onlyAddedLines, so this check makes sure that something was
  // added.
  EXPECT_NE(before, after);
  EXPECT_TRUE(onlyAddedLines(before, after)) << after.toStdString();
  // The newline and the two spaces in front pin a whole nested line; the same words in a comment
  // or at another depth would not match.
  EXPECT_TRUE(after.contains("\n  engine: rules\n")) << after.toStdString();
  EXPECT_TRUE(after.contains("\n  min_confidence: 0.70\n")) << after.toStdString();
}

TEST_F(CreatorTest, TheSharedEditorsDraftOfAnotherVaultNeverRidesAlong) {
  AppModel& model = realModel();
  const QString other = home_.path() + "/Other";
  {
    VaultCreator first;
    first.adoptFolder(other);
    ASSERT_TRUE(run(first).created);
  }
  QProcessEnvironment env;
  env.insert("TAVRO_BIN", TAVRO_BINARY);
  TavroCLI otherCli(BinaryResolver{env, defaultIsExecutable, std::nullopt}, other);
  ConfigEditorState& shared = model.configEditor();
  shared.load(otherCli);
  // Waiting for either the draft or the error ends the wait early when the load fails; the next
  // line then tells which one it was.
  ASSERT_TRUE(waitUntil([&] { return shared.draft() || shared.loadError(); }, 120s));
  ASSERT_TRUE(shared.draft());
  shared.setName("Dirty draft");
  ASSERT_TRUE(shared.isDirty());
  // The draft's text and the file of the other vault are kept before the run. Both must come out
  // the same afterwards, which shows the run neither saved the draft nor threw it away.
  const QString dirty = shared.draft()->text();
  const QByteArray otherFile = readAll(other + "/vault.yaml");

  // The window points at the folder about to become a vault.
  const QString root = home_.path() + "/Fresh";
  ASSERT_TRUE(prefs_.setText("vaultPath", root));
  ASSERT_EQ(model.vaultPath(), root);
  VaultCreator creator;
  creator.adoptFolder(root);
  const VaultCreator::Outcome outcome = run(creator, {.engine = "rules"});
  EXPECT_EQ(outcome.defaults.kind, Defaults::Kind::written) << outcome.defaults.text.toStdString();
  EXPECT_TRUE(readAll(root + "/vault.yaml").contains("\n  engine: rules\n"));
  EXPECT_EQ(readAll(other + "/vault.yaml"), otherFile);
  ASSERT_TRUE(shared.draft());
  EXPECT_EQ(shared.draft()->text(), dirty);
  EXPECT_TRUE(shared.isDirty());
}

TEST_F(CreatorTest, TheWindowsEditorHoldingTheNewFileReadsItAgainAfterTheSave) {
  AppModel& model = realModel();
  const QString root = home_.path() + "/Shown";
  ASSERT_TRUE(prefs_.setText("vaultPath", root));
  QProcessEnvironment env;
  env.insert("TAVRO_BIN", TAVRO_BINARY);
  TavroCLI rootCli(BinaryResolver{env, defaultIsExecutable, std::nullopt}, root);
  // The window reads the new vault's file as soon as the list names it.
  ConfigEditorState& shared = model.configEditor();
  QObject::connect(&model.vaults(), &VaultsRegistry::cardsChanged, &shared,
                   [&] { shared.load(rootCli); }, Qt::SingleShotConnection);
  VaultCreator creator;
  creator.adoptFolder(root);
  const VaultCreator::Outcome outcome = run(creator, {.engine = "rules"});
  EXPECT_EQ(outcome.defaults.kind, Defaults::Kind::written) << outcome.defaults.text.toStdString();
  // The editor's first read may have happened before the defaults were saved, so it is not enough
  // that saved() is set: its text must hold the new line, which takes another read after the save.
  ASSERT_TRUE(waitUntil([&] { return shared.saved() && shared.saved()->text().contains("engine: rules"); }, 120s));
  EXPECT_FALSE(shared.isDirty());
}

TEST_F(CreatorTest, AFailingInitIsReportedAndNothingIsRemembered) {
  test::FakeTavro tavro(
      "if sys.argv[1] == 'init':\n"
      "    sys.stderr.write(json.dumps({'command': 'init', 'status': 'error', 'schema_version': 1,\n"
      "        'message': 'root is not writable', 'hint': 'choose another folder'}))\n"
      "    sys.exit(1)\n");
  realModel(tavro.program());
  ASSERT_TRUE(prefs_.setText("recentVaults", "/older"));
  VaultCreator creator;
  creator.adoptFolder("/tmp/a b");
  creator.setName("My Vault");
  creator.setDemo(true);
  const VaultCreator::Outcome outcome = run(creator, {.engine = "rules"});
  // The program receives the path and the name as plain arguments without quotes; the quoting
  // belongs only to the line shown by command().
  EXPECT_EQ(tavro.lastArguments(), (QStringList{"init", "--root", "/tmp/a b", "--name", "My Vault",
                                                "--demo", "--json"}));
  EXPECT_FALSE(outcome.created);
  // The message and the hint of the error are joined by a newline. The requested defaults count as
  // nothing stored, not as a failure, because there was no vault to write them to.
  EXPECT_EQ(outcome.initFailure, "root is not writable\nchoose another folder");
  EXPECT_FALSE(outcome.initStopped);
  EXPECT_TRUE(outcome.warnings.isEmpty());
  EXPECT_EQ(outcome.defaults, Defaults::nothingStored());
  EXPECT_EQ(RecentVaults::load(prefs_), QStringList{"/older"});
}

TEST_F(CreatorTest, AStoppedInitSaysSo) {
  scriptedModel();
  // One model serves all three rounds, each with a creator of its own. Every init call is failed
  // before the next begins, so open() finds the right one. A timeout and a cancellation count as
  // stopped, but a program that never launched does not.
  for (const TavroCLIError& error :
       {TavroCLIError::timedOut(300, {"init"}, CommandKind::mutation),
        TavroCLIError::cancelled(CommandKind::mutation),
        TavroCLIError::launchFailed("no such file")}) {
    VaultCreator creator;
    creator.adoptFolder("/tmp/x");
    creator.create(*model_, {});
    fake_->fail(fake_->open("initVault"), error);
    ASSERT_TRUE(waitUntil([&] { return !creator.running(); }));
    ASSERT_TRUE(creator.outcome());
    EXPECT_EQ(creator.outcome()->initFailure, error.description());
    EXPECT_EQ(creator.outcome()->initStopped, error.kind != TavroCLIError::Kind::launchFailed);
  }
}

TEST_F(CreatorTest, AnEmptyRootOrARunUnderWayStartsNothing) {
  scriptedModel();
  VaultCreator creator;
  // No folder was adopted, so the root is empty: create() returns without a run, an outcome or an
  // init call.
  creator.create(*model_, {});
  EXPECT_FALSE(creator.running());
  EXPECT_FALSE(creator.outcome());
  EXPECT_EQ(fake_->count("initVault"), 0);

  creator.adoptFolder("/tmp/first");
  creator.create(*model_, {});
  // The folder chosen during the run changes the line shown, not the run.
  creator.adoptFolder("/tmp/second");
  // This second call is ignored because the first run still waits for its answer. The run keeps
  // the root it started with, so only /tmp/first is remembered in the end.
  creator.create(*model_, {});
  EXPECT_EQ(fake_->count("initVault"), 1);
  EXPECT_EQ(creator.command(), "tavro init --root /tmp/second --name second --json");
  answerInit("/tmp/first");
  ASSERT_TRUE(waitUntil([&] { return !creator.running(); }));
  EXPECT_EQ(RecentVaults::load(prefs_), QStringList{"/tmp/first"});
}

TEST_F(CreatorTest, AnEditorThatNeverLoadsRunsOutOfTime) {
  scriptedModel();
  // An answer of nullopt leaves the question open for good, so the new vault's editor never gets
  // its file.
  vaults_.answer = [](const QString&, const QString&) { return std::optional<CommandOutput>(); };
  VaultCreator creator;
  // Set before create(), this shortens the wait for the editor to 0.2 seconds, well inside the 5
  // seconds allowed below. The timeout fails only the defaults; init's warnings and the vault
  // itself remain.
  creator.setSettleSeconds(0.2);
  creator.adoptFolder("/tmp/slow");
  creator.create(*model_, {.engine = "rules"});
  answerInit("/tmp/slow", {"the folder was not empty"});
  ASSERT_TRUE(waitUntil([&] { return !creator.running(); }, 5s));
  ASSERT_TRUE(creator.outcome());
  EXPECT_EQ(creator.outcome()->defaults,
            Defaults::failed("tavro did not answer about the new vault's file in time."));
  EXPECT_EQ(creator.outcome()->warnings, QStringList{"the folder was not empty"});
  // The vault stays: remembered and listed.
  EXPECT_EQ(RecentVaults::load(prefs_), QStringList{"/tmp/slow"});
  EXPECT_TRUE(model_->vaults().byPath().contains("/tmp/slow"));
}

TEST_F(CreatorTest, WhatTheEditorSaysBecomesTheDefaultsFailure) {
  struct Case {
    QByteArray file;
    bool doctorRefuses;
    Defaults expected;
  };
  // In the first case the file already has engine: rules, so asking for the same value leaves
  // nothing to splice. In the second the line could be added, but the doctor refuses it, and its
  // message becomes the failure's text.
  const QList<Case> cases{
      {"version: 1\nclassify:\n  engine: rules\n", false,
       Defaults::failed("nothing could be spliced into the new vault.yaml.")},
      {"version: 1\n", true, Defaults::failed("unknown key classify.engine")},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case makes a vault of its own: the one made before is in use now,
    // so its file is the window's editor's.
    const QString root = home_.path() + "/v" + QString::number(++n);
    ASSERT_TRUE(QDir().mkpath(root));
    scriptedModel();
    // Init is only answered in process, so the file it would have made has to be on disk before
    // the editor reads it.
    ASSERT_TRUE(writeFile(root + "/vault.yaml", c.file));
    // `c` is held by reference and `root` by value, so `root` remains valid after this round's
    // local is gone. The next round replaces the function.
    vaults_.answer = [&c, root](const QString&, const QString& question) {
      if (question == "doctor" && c.doctorRefuses) {
        return std::optional(ScriptedVaults::doctorReport("fail", "unknown key classify.engine", {}));
      }
      return std::optional(ScriptedVaults::doctorReport("ok", root + "/vault.yaml", "V"));
    };
    VaultCreator creator;
    creator.adoptFolder(root);
    creator.create(*model_, {.engine = "rules"});
    answerInit(root);
    ASSERT_TRUE(waitUntil([&] { return !creator.running(); }, 10s));
    ASSERT_TRUE(creator.outcome());
    EXPECT_EQ(creator.outcome()->defaults, c.expected) << creator.outcome()->defaults.text.toStdString();
    EXPECT_EQ(model_->vaultPath(), root);
    // Defaults to store make the registry open an editor for the new vault, unlike the run above
    // with nothing to store. Even when the splice or the doctor fails, the file keeps its bytes
    // and the editor reports no conflict.
    ConfigEditorState* editor = model_->vaults().editors().value(root);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->conflict());
    EXPECT_EQ(readAll(root + "/vault.yaml"), c.file);
    // The model is taken down inside the loop, so the next round starts with a new registry and no
    // editor left from this vault.
    model_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
}  // namespace tavro::app
