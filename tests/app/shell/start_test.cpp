// The model's start-up against a fake tavro named by TAVRO_BIN, in a private
// home: what runs, in which order, and what a failure leaves.
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"
#include "core/shell/model_cli.hpp"

namespace tavro::app {
namespace {

// The fake's answers, each a Python statement with `a` (the arguments without
// --vault and --json) and `vault` in scope. Unset ones answer "ok".
struct Answers {
  // The version is plain text, unlike the JSON of the other answers.
  QString version = "print('0.2.0')";
  // An object without a vault: there is no shared choice to adopt.
  QString sharedVault = "print('{}')";
  // The detail follows the vault asked about, so "--vault /v" is answered with /v/vault.yaml.
  QString doctor =
      "env('doctor', ok=True, checks=[{'name': 'vault', 'status': 'ok', "
      "'detail': (vault or '/v') + '/vault.yaml'}], vault_name='Fake')";
  // The two counts differ, 3 here and 5 below, so a test notices if they are swapped.
  QString findTag = "env('find', count=3)";
  QString findActive = "env('find', count=5)";
  QString lint = "env('lint')";
  // Inserted on lines of its own after env, err and first_time, so it may call them, and a
  // non-empty one must end in a line break. `a` and `vault` are assigned only after it, so its top
  // level cannot read them.
  QString prelude;  // definitions the answers use
};

// Each answer lands after a colon on one line, so it must be a one-line statement; steps are
// chained with ";" and choices are written as conditional expressions. The arguments go to one
// arg() call, which fills all places in a single pass, so a "%1" inside an answer is left alone.
// first_time() keeps its mark in a file beside the program, named by the arguments, because each
// run is a new process.
QString script(const Answers& answers) {
  return QStringLiteral(
             "def env(cmd, **k):\n"
             "    d = {'command': cmd, 'status': 'ok', 'schema_version': 1}\n"
             "    d.update(k)\n"
             "    print(json.dumps(d))\n"
             "def err(cmd, message, hint=None):\n"
             "    d = {'command': cmd, 'status': 'error', 'schema_version': 1, 'message': "
             "message}\n"
             "    if hint: d['hint'] = hint\n"
             "    sys.stderr.write(json.dumps(d))\n"
             "    sys.exit(1)\n"
             "def first_time():\n"
             "    mark = sys.argv[0] + '.' + '_'.join(a)\n"
             "    if os.path.exists(mark): return False\n"
             "    open(mark, 'w').close()\n"
             "    return True\n"
             "%7"
             "a = sys.argv[1:]\n"
             "vault = None\n"
             "if a[:1] == ['--vault']: vault, a = a[1], a[2:]\n"
             "if '--json' in a: a.remove('--json')\n"
             "if a == ['--version']: %1\n"
             "elif a == ['use']: %2\n"
             "elif a[:1] == ['use']: env('use')\n"
             "elif a[:1] == ['doctor']: %3\n"
             "elif a[:2] == ['find', '--tag']: %4\n"
             "elif a[:2] == ['find', '--active']: %5\n"
             "elif a[:1] == ['lint']: %6\n")
      .arg(answers.version, answers.sharedVault, answers.doctor, answers.findTag,
           answers.findActive, answers.lint, answers.prelude);
}

class Start : public testing::Test {
 protected:
  // A model running a fake that answers `answers`.
  AppModel& modelWith(const Answers& answers) {
    // The fake comes first because the variable needs its path, and the variable must be set
    // before a model looks for the program. A second call replaces the fake, the variable and the
    // model, which ends the earlier reference, so the earlier model should have settled by then.
    fake_.emplace(script(answers));
    bin_.emplace("TAVRO_BIN", fake_->program().toUtf8());
    model_ = std::make_unique<AppModel>(prefs_);
    return *model_;
  }
  // Until every start, run and refresh has ended.
  bool settled() {
    // All three must hold at the same moment. A start goes from one run to the next, so a look at
    // the runs alone could fall between two steps.
    return test::waitUntil([&] {
      return model_->startsRunning() == 0 && model_->runsInFlight() == 0 && !model_->refreshing();
    });
  }
  // Each run's arguments, joined by spaces.
  QStringList log() const {
    // In the order in which the fake logged them. Nothing is quoted, so a path with a space looks
    // like two arguments, and expected lines must be joined in the same way.
    QStringList out;
    for (const QJsonObject& run : fake_->runs()) {
      QStringList argv;
      for (const QJsonValue& v : run.value("argv").toArray()) argv.append(v.toString());
      out.append(argv.join(' '));
    }
    return out;
  }

  // Members are destroyed in reverse order, so the model goes first, while its preferences, the
  // variable and the fake program still exist. The preferences file lies in home_, which therefore
  // comes first.
  test::PrivateHome home_;
  test::ScopedEnv noVault_{"TAVRO_VAULT", std::nullopt};
  Preferences prefs_{home_.path() + "/app.conf"};
  std::optional<test::FakeTavro> fake_;
  std::optional<test::ScopedEnv> bin_;
  std::unique_ptr<AppModel> model_;
};

// On a machine where no tavro can be run, wherever the search looks (an
// installed one in /usr/bin among them).
TEST_F(Start, AMissingProgramStopsEverything) {
  QProcessEnvironment env;
  env.insert("TAVRO_BIN", "/nonexistent");
  env.insert("PATH", "/nonexistent");
  env.insert("HOME", home_.path() + "/home");
  // The predicate refuses every path, which rules out a program in a fixed place that the changed
  // PATH and HOME would not hide.
  AppModel model(prefs_, std::make_unique<TavroModelCLI>(BinaryResolver{env, [](const QString&) { return false; },
                                                                        std::nullopt}));
  // The spy is attached before start(), so a run begun at any point of it would be counted.
  QSignalSpy runs(&model, &AppModel::runsInFlightChanged);
  model.start();
  ASSERT_TRUE(test::waitUntil([&] { return model.startsRunning() == 0; }));
  ASSERT_TRUE(model.startupProblem());
  EXPECT_TRUE(model.startupProblem()->startsWith("The tavro command-line tool could not be found."))
      << model.startupProblem()->toStdString();
  ASSERT_TRUE(model.startupSearch());
  EXPECT_TRUE(model.startupSearch()->searched().contains("/nonexistent"));
  EXPECT_FALSE(model.binary());
  EXPECT_TRUE(model.vaultPath().isEmpty());

  QSignalSpy dashboard(&model, &AppModel::dashboardChanged);
  bool done = false;
  // With no program the refresh has nothing to wait for: the callback is called before
  // refreshDashboard returns, so `done` is checked without waiting, and no change is signalled.
  model.refreshDashboard([&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(dashboard.count(), 0);
  EXPECT_FALSE(model.refreshing());
  // Not a single run was started: no `use`, no `find`.
  EXPECT_EQ(runs.count(), 0);
}

TEST_F(Start, AnUnreadableVersionKeepsTheEarlierVersionAndSkew) {
  ASSERT_TRUE(prefs_.setText("vaultPath", "/v"));
  Answers answers;
  // 9.9.9 once, then only blank lines.
  answers.version = "print('9.9.9' if first_time() else '\\n\\n')";
  AppModel& model = modelWith(answers);
  model.start();
  ASSERT_TRUE(settled());
  // These fatal checks set the baseline. Without a version and a skew from the first start, the
  // second could not show that they are kept.
  ASSERT_EQ(model.cliVersion(), "9.9.9");
  ASSERT_EQ(model.skew().kind, VersionSkew::Case::cliTooNew);
  ASSERT_FALSE(model.startupProblem());

  // The same model and program are used again, so first_time() finds its mark and the version run
  // prints only line breaks, which count as printing nothing.
  model.start();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(model.startupProblem());
  EXPECT_TRUE(model.startupProblem()->startsWith(
      "tavro produced output this app could not read (`tavro --version` printed nothing, exit "
      "0).\n"))
      << model.startupProblem()->toStdString();
  // The search is reported only when no program was found. Here one was found and ran, so the
  // binary stays known beside the problem.
  EXPECT_FALSE(model.startupSearch());
  ASSERT_TRUE(model.binary());
  EXPECT_EQ(model.binary()->path, fake_->program());
  EXPECT_EQ(model.cliVersion(), "9.9.9");
  EXPECT_EQ(model.skew().kind, VersionSkew::Case::cliTooNew);
}

TEST_F(Start, WithNoVaultChosenTheSharedChoiceIsAdoptedAndShared) {
  const QString shared = home_.path() + "/My Vault";
  Answers answers;
  // The path is placed between single quotes in Python code, so it must not contain one itself.
  answers.sharedVault = QStringLiteral("print(json.dumps({'vault': %1}))").arg("'" + shared + "'");
  AppModel& model = modelWith(answers);
  model.start();
  ASSERT_TRUE(settled()) << log().join(" | ").toStdString();
  EXPECT_EQ(model.vaultPath(), shared);
  EXPECT_EQ(prefs_.text("vaultPath"), shared);
  const QStringList runs = log();
  ASSERT_GE(runs.size(), 3);
  // Only the first two runs have a fixed place: the version, then the question for the shared
  // choice. The later ones are counted instead of compared in order.
  EXPECT_EQ(runs.mid(0, 2), QStringList({"--version", "use --json"}));
  // `use V`, and the reads of the vault: the start's count and the
  // vault change's ask the same questions of the same vault, once.
  ASSERT_EQ(runs.count("use " + shared), 1) << runs.join(" | ").toStdString();
  const QStringList reads{"--vault " + shared + " doctor --json",
                          "--vault " + shared + " find --tag to-action --limit 1 --json",
                          "--vault " + shared + " find --active --limit 1 --json",
                          "--vault " + shared + " lint --json"};
  for (const QString& read : reads) {
    EXPECT_EQ(runs.count(read), 1) << read.toStdString() << " in " << runs.join(" | ").toStdString();
  }
  EXPECT_EQ(model.toActionCount(), 3);
  EXPECT_EQ(model.activeCount(), 5);
  EXPECT_EQ(model.vaultName(), "Fake");
  EXPECT_FALSE(model.dashboardError());
}

TEST_F(Start, WithAVaultChosenNothingIsAskedOfUse) {
  ASSERT_TRUE(prefs_.setText("vaultPath", "/v"));
  AppModel& model = modelWith({});
  model.start();
  ASSERT_TRUE(settled());
  QStringList runs = log();
  // Five runs are the version and the four reads, which leaves no room for a `use`. The check is
  // fatal because takeFirst() needs a non-empty list.
  ASSERT_EQ(runs.size(), 5) << runs.join(" | ").toStdString();
  EXPECT_EQ(runs.takeFirst(), "--version");
  // The identity and the counts run side by side, so they start in any order.
  runs.sort();
  EXPECT_EQ(runs, QStringList({"--vault /v doctor --json",
                               "--vault /v find --active --limit 1 --json",
                               "--vault /v find --tag to-action --limit 1 --json",
                               "--vault /v lint --json"}));
  EXPECT_EQ(model.toActionCount(), 3);
  EXPECT_TRUE(model.refreshedAt());
}

TEST_F(Start, TheIdentityAndTheCountsRunSideBySideAndLintAfterThem) {
  ASSERT_TRUE(prefs_.setText("vaultPath", "/v"));
  // The identity and the counts answer only once all three have started
  // (read one after another, none would ever count); lint fails unless both
  // counts had answered before it started.
  const QString together = QStringLiteral("together(a); ");
  // a[1] is "--tag" or "--active", so the two counts leave two different files, and lint can tell
  // whether both are there.
  const QString counted = QStringLiteral("open(sys.argv[0] + '.counted.' + a[1], 'w').close(); ");
  Answers answers;
  // Each run leaves a file named by its arguments and waits until there are three. The limit of 20
  // seconds turns reads made one after another into a failure instead of a hang: err() exits, so
  // the real answer is not printed.
  answers.prelude =
      "import glob, time\n"
      "def together(a):\n"
      "    open(sys.argv[0] + '.started.' + '_'.join(a), 'w').close()\n"
      "    t = time.time()\n"
      "    started = lambda: len(glob.glob(sys.argv[0] + '.started.*'))\n"
      "    while started() < 3 and time.time() - t < 20: time.sleep(0.01)\n"
      "    if started() < 3: err(a[0], 'ran alone')\n";
  answers.doctor = together + answers.doctor;
  // The mark is written after the wait but before the answer is printed, so once the model has
  // both answers, both files exist.
  answers.findTag = together + counted + answers.findTag;
  answers.findActive = together + counted + answers.findActive;
  // A lint run that starts too early answers with an error, which would show below as a dashboard
  // error and a missing summary.
  answers.lint =
      "err('lint', 'ran beside the counts') if len(glob.glob(sys.argv[0] + '.counted.*')) < 2 "
      "else " + answers.lint;
  AppModel& model = modelWith(answers);
  model.start();
  ASSERT_TRUE(settled());
  EXPECT_FALSE(model.dashboardError());
  EXPECT_EQ(model.toActionCount(), 3);
  EXPECT_EQ(model.activeCount(), 5);
  EXPECT_EQ(model.vaultName(), "Fake");
  EXPECT_TRUE(model.lintSummary());
}

// A read begun while an earlier one of the same vault still waits for its
// answers shares them: the earlier read is not stopped and asked again.
TEST_F(Start, ALaterReadSharesWhatAnEarlierOneStillWaitsFor) {
  ASSERT_TRUE(prefs_.setText("vaultPath", "/v"));
  Answers answers;
  // Each run marks that it started, then holds until the test lets it go.
  answers.prelude =
      "import time\n"
      "def hold(name, go):\n"
      "    open(sys.argv[0] + '.' + name, 'w').close()\n"
      "    t = time.time()\n"
      "    while not os.path.exists(sys.argv[0] + '.' + go) and time.time() - t < 20: time.sleep(0.01)\n";
  // There are two gates: "counts" holds the identity and both counts, "lint" holds lint alone. The
  // test can therefore act once while the counts are open and again while only lint is.
  answers.doctor = "hold('doctor', 'counts'); " + answers.doctor;
  answers.findTag = "hold('tag', 'counts'); " + answers.findTag;
  answers.findActive = "hold('active', 'counts'); " + answers.findActive;
  answers.lint = "hold('lint', 'lint'); " + answers.lint;
  AppModel& model = modelWith(answers);
  // Waits for the file by which a run tells that it has started. `let` below does the reverse:
  // opening the file for writing creates it, and its existence is what the held runs poll for.
  const auto started = [&](const char* name) {
    return test::waitUntil([&] { return QFileInfo::exists(fake_->program() + "." + name); });
  };
  const auto let = [&](const char* go) { return QFile(fake_->program() + "." + go).open(QIODevice::WriteOnly); };

  model.start();
  // All three must be held before the next calls, or those might not overlap with the first read
  // at all.
  ASSERT_TRUE(started("doctor") && started("tag") && started("active"));
  model.refreshVaultIdentity();
  model.refreshDashboard();
  ASSERT_TRUE(let("counts"));
  ASSERT_TRUE(started("lint"));
  // Both counts have been answered by now and only lint is open. The log below still has each
  // count once, so a later refresh joins the whole read under way and not just the run that is
  // still open.
  model.refreshDashboard();
  ASSERT_TRUE(let("lint"));
  ASSERT_TRUE(settled());

  QStringList runs = log();
  // The runs start in no fixed order, so the log is sorted; "--vault" sorts before "--version",
  // which puts the first run last.
  runs.sort();
  EXPECT_EQ(runs, QStringList({"--vault /v doctor --json", "--vault /v find --active --limit 1 --json",
                               "--vault /v find --tag to-action --limit 1 --json", "--vault /v lint --json",
                               "--version"}))
      << runs.join(" | ").toStdString();
  EXPECT_EQ(model.toActionCount(), 3);
  EXPECT_TRUE(model.lintSummary());
  EXPECT_FALSE(model.dashboardError());
}

TEST_F(Start, EachCountFailsOnItsOwn) {
  ASSERT_TRUE(prefs_.setText("vaultPath", "/v"));
  // Lint fails in both cases, and the error column names the one message that is kept. When all
  // three fail it is the tag count's, not "active failed" or "boom".
  const struct {
    const char* name;
    bool tagFails, activeFails;
    std::optional<qint64> toAction, active;
    const char* error;
  } cases[] = {
      {"lint only", false, false, 3, 5, "boom"},
      {"all three", true, true, std::nullopt, std::nullopt, "tag failed"},
  };
  for (const auto& c : cases) {
    Answers answers;
    answers.lint = "err('lint', 'boom')";
    if (c.tagFails) answers.findTag = "err('find', 'tag failed')";
    if (c.activeFails) answers.findActive = "err('find', 'active failed')";
    // Each case gets a new fake and a new model, so no count from the case before can be left
    // over.
    AppModel& model = modelWith(answers);
    model.start();
    ASSERT_TRUE(settled()) << c.name;
    EXPECT_EQ(model.toActionCount(), c.toAction) << c.name;
    EXPECT_EQ(model.activeCount(), c.active) << c.name;
    // A failed lint leaves the summary unset, which is different from a summary with no findings.
    EXPECT_FALSE(model.lintSummary()) << c.name;
    EXPECT_EQ(model.dashboardError(), c.error) << c.name;
  }
}

TEST_F(Start, AnUnknownVaultIsAProblemButTheCountsAreStillAsked) {
  ASSERT_TRUE(prefs_.setText("vaultPath", "/nowhere"));
  Answers answers;
  // The run itself succeeds, with status "ok" and exit 0; only the check inside says "fail". The
  // problem must therefore be read from the check's detail, not from a failed command.
  answers.doctor =
      "env('doctor', ok=False, checks=[{'name': 'vault', 'status': 'fail', "
      "'detail': 'no vault.yaml at /nowhere'}])";
  AppModel& model = modelWith(answers);
  model.start();
  ASSERT_TRUE(settled());
  EXPECT_EQ(model.vaultProblem(), "no vault.yaml at /nowhere");
  EXPECT_FALSE(model.vaultName());
  // The detail is a path when the check is ok and a reason when it fails, so here it must not end
  // up as the config path.
  EXPECT_FALSE(model.vaultConfigPath());
  // The fake's find answers for whatever vault it is given, so these values show that the counts
  // were asked despite the problem.
  EXPECT_EQ(model.toActionCount(), 3);
  EXPECT_EQ(model.activeCount(), 5);
}

}  // namespace
}  // namespace tavro::app
