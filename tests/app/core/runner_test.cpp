/*
 * Runs TavroCLI against real child processes: small python or bash programs written to a temporary
 * directory and named through TAVRO_BIN. The python fake adds a JSON line to a log before it does
 * anything else, and the tests read that line back to see the exact arguments, working directory
 * and TAVRO_VAULT the child got. A run ends through the Qt event loop, so a test waits for it
 * before reading its result. The tests cover argument order, time limits, cancelling, full pipes,
 * the search for the program, and the version and shared vault questions.
 */
#include <signal.h>
#include <sys/wait.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "core/cli/tavro_cli.hpp"

namespace tavro::app {
namespace {

using test::waitForFinished;

// The smallest payload json<T>() can decode here: the static read() takes "count" from the answer,
// next to the envelope's own fields.
struct Count {
  qint64 count = 0;
  static Count read(FieldReader& r) { return {.count = r.value<qint64>(u"count")}; }
};

// gtest builds a new fixture for each test, so each starts with an empty directory and no log.
class RunnerTest : public testing::Test {
 protected:
  // A python fake that appends its argv, TAVRO_VAULT, cwd and pid to the log,
  // then runs `body`.
  QString fake(const QString& body) {
    // arg() is applied to the prologue before the body is added, so a %1 inside the body is left
    // alone. The `with` block closes the log before the body runs, so a run is recorded even if
    // the body execs another program or exits with an error.
    return test::writeProgram(
        dir_.path() + "/tavro",
        QStringLiteral("#!" TAVRO_PYTHON " -S\n"
                       "import json, os, sys\n"
                       "with open(%1, 'a') as f:\n"
                       "    f.write(json.dumps({'argv': sys.argv[1:], 'cwd': os.getcwd(),\n"
                       "        'vault': os.environ.get('TAVRO_VAULT'), 'pid': os.getpid()}) + '\\n')\n")
                .arg("'" + logPath() + "'")
                .toUtf8() +
            body.toUtf8() + "\n");
  }
  QString logPath() const { return dir_.path() + "/log"; }
  // The last logged run.
  QJsonObject lastRun() const {
    // A missing log gives an empty object, whose values are undefined rather than null. Trimming
    // removes the newline after the last record; without it the split would end in an empty piece
    // and the last run would be lost.
    QFile f(logPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    return QJsonDocument::fromJson(lines.last()).object();
  }
  static QStringList argv(const QJsonObject& run) {
    QStringList out;
    for (const QJsonValue& v : run.value("argv").toArray()) out.append(v.toString());
    return out;
  }
  std::unique_ptr<TavroCLI> cliFor(const QString& program,
                                   std::optional<QString> vault = std::nullopt) {
    // Starts empty instead of copying the system environment, so a TAVRO_BIN set on the
    // developer's machine cannot reach the resolver.
    QProcessEnvironment env;
    env.insert("TAVRO_BIN", program);
    return std::make_unique<TavroCLI>(BinaryResolver{env, defaultIsExecutable, std::nullopt},
                                      vault);
  }

  // Removed with everything in it when the fixture is destroyed, so a program must not be needed
  // after its test.
  QTemporaryDir dir_;
};

// Python source, not JSON: the fake runs it as its body and prints the envelope with count 2.
const char* kCountAnswer =
    R"(print(json.dumps({"command": "find", "status": "ok", "schema_version": 1, "count": 2})))";

// The vault option goes before the command and --json after it. The environment variable is passed
// on to ordinary runs and taken away from detached ones.
TEST_F(RunnerTest, VaultFirstJsonLastAndDetachedRunsSeeNoVault) {
  const test::ScopedEnv vaultEnv("TAVRO_VAULT", "/from/env");
  auto cli = cliFor(fake(kCountAnswer), QStringLiteral("/v/My Vault"));

  // After "--" everything is an operand, so --json has to go in before it: find -- -x becomes find
  // --json -- -x. The space in the vault's path must not split it into two arguments.
  auto reply = cli->json<Count>({"find", "--", "-x"}, Timeout::query, CommandKind::query);
  ASSERT_TRUE(waitForFinished(reply.run()));
  ASSERT_TRUE(reply.result().has_value()) << reply.result().error().description().toStdString();
  EXPECT_EQ(reply.result()->payload.count, 2);
  QJsonObject run = lastRun();
  EXPECT_EQ(argv(run), (QStringList{"--vault", "/v/My Vault", "find", "--json", "--", "-x"}));
  EXPECT_EQ(run.value("vault").toString(), "/from/env");
  EXPECT_EQ(run.value("cwd").toString(), QDir::currentPath());

  // A null string unsets the vault, so no --vault is passed, not even an empty one.
  cli->setVault(QString());
  auto unset = cli->json<Count>({"lint"}, Timeout::query, CommandKind::query);
  ASSERT_TRUE(waitForFinished(unset.run()));
  EXPECT_EQ(argv(lastRun()), (QStringList{"lint", "--json"}));

  // Set again so that the missing --vault below is the work of IncludeVault::no and not of an
  // unset vault.
  cli->setVault(QStringLiteral("/v"));
  auto detached =
      cli->run({"init", "--root", "/r"}, Timeout::mutation, CommandKind::mutation,
               IncludeVault::no, Detached::yes);
  ASSERT_TRUE(waitForFinished(*detached));
  ASSERT_TRUE(detached->result().has_value());
  EXPECT_EQ(detached->result()->arguments, (QStringList{"init", "--root", "/r"}));
  run = lastRun();
  EXPECT_EQ(argv(run), (QStringList{"init", "--root", "/r"}));
  // Python's None is logged as JSON null. An unreadable log would give undefined, which isNull()
  // does not accept, so this also shows that the record was read.
  EXPECT_TRUE(run.value("vault").isNull());
  EXPECT_EQ(run.value("cwd").toString(), "/");
}

// True once the process has no /proc entry or is only waiting to be reaped.
bool gone(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray line = stat.readAll();
  // The command name stands in parentheses and may itself hold spaces or a ')', so the last one is
  // sought: in "12 (a) b) Z 1" the state is two characters after the second ')'. An empty read
  // finds none and counts as still alive, so a polling caller looks again.
  const qsizetype close = line.lastIndexOf(')');
  return close >= 0 && line.mid(close + 2, 1) == "Z";  // a zombie is dead
}

// A trapped signal makes bash's `wait` return, and the loop then goes on, so only SIGKILL ends the
// shell. The time limit is 1 second; the wait of 20 leaves room for the 5 seconds between the two
// signals.
TEST_F(RunnerTest, TimeLimitTermsThenKillsTheWholeGroup) {
  // Ignores SIGTERM and leaves a helper behind in its process group.
  const QString program = test::writeProgram(
      dir_.path() + "/tavro",
      QStringLiteral("#!/bin/bash\n"
                     "trap 'echo TERM >> %1/signals' TERM\n"
                     "sleep 60 &\n"
                     "echo $$ $! > %1/pids\n"
                     "while true; do wait; done\n")
          .arg(dir_.path())
          .toUtf8());
  auto cli = cliFor(program);
  QElapsedTimer clock;
  clock.start();
  auto reply = cli->json<Count>({"find"}, 1, CommandKind::query);
  ASSERT_TRUE(waitForFinished(reply.run(), std::chrono::seconds(20)));
  const qint64 elapsed = clock.elapsed();

  ASSERT_FALSE(reply.result().has_value());
  EXPECT_EQ(reply.result().error().kind, TavroCLIError::Kind::timedOut);
  EXPECT_EQ(reply.result().error().description(),
            "`tavro find --json` did not finish within 1s and was stopped. Nothing was changed.");
  // 5900 is 100 ms under the sum of 1 s and 5 s, which leaves some slack for timers that fire a
  // little early.
  EXPECT_GE(elapsed, 5900);  // TERM at 1 s was ignored; KILL came 5 s later

  QFile signals(dir_.path() + "/signals");
  ASSERT_TRUE(signals.open(QIODevice::ReadOnly));
  EXPECT_EQ(signals.readAll(), "TERM\n");
  QFile pids(dir_.path() + "/pids");
  ASSERT_TRUE(pids.open(QIODevice::ReadOnly));
  const QList<QByteArray> both = pids.readAll().trimmed().split(' ');
  ASSERT_EQ(both.size(), 2);
  // The first pid is the shell, the second its sleeping helper. They are polled because a killed
  // process can stay visible for a moment after the run has ended.
  for (const QByteArray& pid : both) {
    EXPECT_TRUE(test::waitUntil([&] { return gone(pid.toLongLong()); }, std::chrono::seconds(5)))
        << "pid " << pid.toStdString() << " survived";
  }
}

// Far more than a pipe holds, and stdout is written in full before stderr. A reader that waited
// for the exit first, or emptied only one pipe, would leave the child blocked on its write.
TEST_F(RunnerTest, TwoMebibytesOnEachPipeComeBackWhole) {
  const qsizetype size = 2 * 1024 * 1024;
  auto cli = cliFor(fake(QStringLiteral("sys.stdout.buffer.write(bytes(i % 251 for i in range(%1)))\n"
                                        "sys.stderr.buffer.write(b'e' * %1)\n"
                                        "sys.exit(7)")
                             .arg(size)));
  auto run = cli->run({"x"}, Timeout::query, CommandKind::query, IncludeVault::yes, Detached::no);
  ASSERT_TRUE(waitForFinished(*run));
  ASSERT_TRUE(run->result().has_value());
  const CommandOutput& out = *run->result();
  QByteArray expected(size, '\0');
  // The pattern repeats every 251 bytes, which fits no power-of-two block: a lost 4096-byte block
  // would shift what follows by 4096 % 251 = 80, and the comparison would fail.
  for (qsizetype i = 0; i < size; ++i) expected[i] = char(i % 251);
  EXPECT_TRUE(out.standardOutput == expected);
  EXPECT_EQ(out.standardError, QByteArray(size, 'e'));
  EXPECT_EQ(out.exitCode, 7);  // a failing exit is the caller's to judge
}

// The check accepts any path, so the search succeeds with a file that does not exist. The error
// therefore comes from starting the program and is launchFailed, not a failed search.
TEST_F(RunnerTest, AMissingProgramCannotBeStarted) {
  QProcessEnvironment env;
  env.insert("TAVRO_BIN", dir_.path() + "/gone");
  TavroCLI cli(BinaryResolver{env, [](const QString&) { return true; }, std::nullopt});
  auto run = cli.run({"find"}, Timeout::query, CommandKind::query, IncludeVault::yes,
                     Detached::no);
  ASSERT_TRUE(waitForFinished(*run));
  ASSERT_FALSE(run->result().has_value());
  EXPECT_EQ(run->result().error().kind, TavroCLIError::Kind::launchFailed);
  EXPECT_TRUE(run->result().error().description().startsWith(
      "The tavro command could not be started: "))
      << run->result().error().description().toStdString();
}

TEST_F(RunnerTest, CancelStopsTheChildAndSaysWhatMayHaveChanged) {
  // exec replaces python with sleep under the same pid, so the process to be stopped is the run's
  // direct child.
  const QString program = fake("os.execvp('sleep', ['sleep', '60'])");
  const struct {
    CommandKind kind;
    QString text;
  } cases[] = {
      {CommandKind::query, "Cancelled. Nothing was changed."},
      {CommandKind::mutation,
       "Cancelled. It may have been partly applied. To undo what it did, run tavro rollback in a terminal: it "
       "lists the runs it can undo."},
  };
  for (const auto& c : cases) {
    auto cli = cliFor(program);
    // Connected before the run starts because the count is already 1 when run() returns. A
    // mutation is heard as 1 and then 0; a query is never counted.
    QList<int> counts;
    QObject::connect(cli.get(), &TavroCLI::mutationsInFlightChanged,
                     [&counts](int n) { counts.append(n); });
    auto run = cli->run({"move"}, Timeout::query, c.kind, IncludeVault::yes, Detached::no);
    EXPECT_EQ(cli->mutationsInFlight(), c.kind == CommandKind::mutation ? 1 : 0);
    // The log appears only once the child's own code is running, so the cancel meets a live
    // process and not one still being started.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(logPath()); }));
    run->cancel();
    ASSERT_TRUE(waitForFinished(*run));
    ASSERT_FALSE(run->result().has_value());
    EXPECT_EQ(run->result().error().kind, TavroCLIError::Kind::cancelled);
    EXPECT_EQ(run->result().error().description(), c.text);
    EXPECT_EQ(cli->mutationsInFlight(), 0);
    const QList<int> expected = c.kind == CommandKind::mutation ? QList<int>{1, 0} : QList<int>{};
    EXPECT_EQ(counts, expected);
    // Otherwise the next case would find this log and cancel before its own child had started.
    QFile::remove(logPath());
  }
}

// An exit that came before the cancel wins: the work was done, so its answer is delivered and not
// reported as cancelled.
TEST_F(RunnerTest, ACancelAfterTheChildExitedKeepsItsOutput) {
  auto cli = cliFor(fake(kCountAnswer));
  auto reply = cli->json<Count>({"find"}, Timeout::query, CommandKind::mutation);
  const qint64 pid = reply.run().processId();
  ASSERT_GT(pid, 0);
  // Without turning the event loop, wait until the child has exited: the run
  // has not heard of it yet when the cancel arrives.
  QElapsedTimer clock;
  clock.start();
  siginfo_t info{};
  while (clock.elapsed() < 10000) {
    info = {};
    // WNOWAIT leaves the exit status in place for the run to collect; reaping it here would take
    // the result away. WNOHANG returns 0 with si_pid still 0 while the child runs, which is why
    // info is cleared on each turn. ECHILD means the child has already been reaped elsewhere.
    const int rc = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT | __WALL);
    if ((rc == 0 && info.si_pid == pid) || (rc != 0 && errno == ECHILD)) break;
    QThread::msleep(5);
  }
  // The child is dead, but the event loop has not turned, so the run still counts as unfinished.
  // This is the state the cancel has to handle.
  EXPECT_FALSE(reply.isFinished());
  reply.cancel();
  ASSERT_TRUE(waitForFinished(reply.run()));
  ASSERT_TRUE(reply.result().has_value()) << reply.result().error().description().toStdString();
  EXPECT_EQ(reply.result()->payload.count, 2);
}

// The resolver's check counts its calls. Two binary() calls and a run share one search;
// forgetBinary() makes the next call search again.
TEST_F(RunnerTest, ProgramIsFoundOnceAndSearchedAgainWhenForgotten) {
  const QString program = fake(kCountAnswer);
  int searches = 0;
  QProcessEnvironment env;
  env.insert("TAVRO_BIN", program);
  TavroCLI cli(BinaryResolver{env,
                              [&](const QString& p) {
                                ++searches;
                                return p == program;
                              },
                              std::nullopt});
  ASSERT_TRUE(cli.binary().has_value());
  EXPECT_EQ(*cli.binary(), (ResolvedBinary{program, ResolvedBinary::Source::environment}));
  auto run = cli.run({"find"}, Timeout::query, CommandKind::query, IncludeVault::yes,
                     Detached::no);
  ASSERT_TRUE(waitForFinished(*run));
  EXPECT_EQ(searches, 1);
  cli.forgetBinary();
  ASSERT_TRUE(cli.binary().has_value());
  EXPECT_EQ(searches, 2);
}

// With an empty environment and a check that refuses each path there is no program to run, so even
// a mutation is not counted as in flight.
TEST_F(RunnerTest, NotFoundEndsTheRunBeforeAnythingStarts) {
  TavroCLI cli(BinaryResolver{{}, [](const QString&) { return false; }, std::nullopt});
  auto reply = cli.json<Count>({"find"}, Timeout::query, CommandKind::mutation);
  EXPECT_EQ(cli.mutationsInFlight(), 0);
  QStringList heard;
  QObject context;
  auto listen = [&](const CLIResult<Envelope<Count>>& result) {
    heard.append(result.has_value() ? QString() : result.error().description());
  };
  reply.onFinished(&context, listen);
  EXPECT_TRUE(heard.isEmpty());  // never inside the call
  ASSERT_TRUE(test::waitUntil([&] { return heard.size() == 1; }));
  EXPECT_TRUE(heard[0].startsWith(
      "The tavro command-line tool could not be found.\nLooked in: /usr/local/bin/tavro"));
  // Asked again after the end, the answer still comes, from the event loop.
  reply.onFinished(&context, listen);
  EXPECT_EQ(heard.size(), 1);
  ASSERT_TRUE(test::waitUntil([&] { return heard.size() == 2; }));
  EXPECT_EQ(heard[1], heard[0]);
}

// The two empty lines are skipped, the third is trimmed to 0.2.0 and the x after it is ignored.
// Exit code 1 does not matter once a line was found.
TEST_F(RunnerTest, VersionIsTheFirstNonEmptyLineWithoutVaultOrJson) {
  auto cli = cliFor(fake(R"(sys.stdout.write("\n\n  0.2.0\t\nx\n"); sys.exit(1))"),
                    QStringLiteral("/v"));
  auto reply = cli->version();
  ASSERT_TRUE(waitForFinished(reply.run()));
  EXPECT_EQ(reply.result(), "0.2.0");
  EXPECT_EQ(argv(lastRun()), (QStringList{"--version"}));

  // Newlines alone give no version. The error then carries the exit code and what the program
  // wrote to stderr.
  auto silent = cliFor(fake(R"(sys.stdout.write("\n\n"); sys.stderr.write("boom"); sys.exit(3))"));
  auto nothing = silent->version();
  ASSERT_TRUE(waitForFinished(nothing.run()));
  ASSERT_FALSE(nothing.result().has_value());
  EXPECT_EQ(nothing.result().error().description(),
            "tavro produced output this app could not read (`tavro --version` printed nothing, "
            "exit 3).\nboom");
}

// Asking for the shared vault yields a path or nothing: an empty, missing or non-string "vault"
// and output that is not JSON all become nullopt instead of an error.
TEST_F(RunnerTest, SharedVaultAndShareVaultChoice) {
  const struct {
    const char* answer;
    std::optional<QString> vault;
  } cases[] = {
      {R"({"command": "use", "status": "ok", "vault": "/v/vault.yaml"})", "/v/vault.yaml"},
      {R"({"command": "use", "status": "ok", "vault": ""})", std::nullopt},
      {R"({"command": "use", "status": "ok"})", std::nullopt},
      {R"({"vault": 3})", std::nullopt},
      {R"(not json)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // The answer is put inside a single-quoted python string, so a case must not contain a single
    // quote. The client's own vault /v must not show up in the arguments.
    auto cli = cliFor(fake(QStringLiteral("print('%1')").arg(c.answer)), QStringLiteral("/v"));
    auto reply = cli->sharedVault();
    ASSERT_TRUE(waitForFinished(reply.run()));
    EXPECT_EQ(reply.result(), c.vault);
    EXPECT_EQ(argv(lastRun()), (QStringList{"use", "--json"}));
  }

  auto cli = cliFor(fake(""), QStringLiteral("/v"));
  // A null string and nullopt both mean no choice, and both send --clear, never an empty path.
  const std::pair<std::optional<QString>, QStringList> shares[] = {
      {QStringLiteral("/w/vault.yaml"), {"use", "/w/vault.yaml"}},
      {QString(), {"use", "--clear"}},
      {std::nullopt, {"use", "--clear"}},
  };
  for (const auto& [vault, expected] : shares) {
    auto run = cli->shareVaultChoice(vault);
    ASSERT_TRUE(waitForFinished(*run));
    EXPECT_EQ(argv(lastRun()), expected);
  }

  // A program that cannot be found also reads as no shared vault.
  TavroCLI missing(BinaryResolver{{}, [](const QString&) { return false; }, std::nullopt});
  auto none = missing.sharedVault();
  ASSERT_TRUE(waitForFinished(none.run()));
  EXPECT_EQ(none.result(), std::nullopt);
}

}  // namespace
}  // namespace tavro::app
