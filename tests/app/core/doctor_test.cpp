// Doctor, vault identity, init and model pull from the app: the argument
// builders, the doctor's own decoding, the records, and what the runs hand to
// a fake tavro.
#include <QDir>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "core/cli/tavro_cli.hpp"

namespace tavro::app {
namespace {

using test::readRecord;
using test::waitForFinished;

// Shows how a TavroCLI call becomes a command line and how the output becomes a typed result. The
// static builders and decoders run on values in memory, while the DoctorRuns tests start a fake
// program that prints canned JSON and records its arguments, environment and folder. doctorOutput
// and report make the inputs for two steps in a row: from raw output to envelope, and from
// envelope to vault identity. In the run tests a run has to finish before fake.lastArguments() is
// read, as that describes the latest one.
TEST(InitArguments, NameIsTestedWithoutSpacesAndTabsButPassedAsGiven) {
  // Spaces, tabs, U+3000 and U+00A0 count as blank, so a name made of them is dropped. A line feed
  // and U+2028 do not, so they still yield --name. The test for blankness never trims what is
  // passed: " Home " keeps both its spaces.
  const struct {
    std::optional<QString> name;
    std::optional<qint64> fiscalYearStart;
    bool demo;
    QStringList arguments;
  } cases[] = {
      {"   ", std::nullopt, false, {"init", "--root", "R"}},
      {" Home ", 4, true, {"init", "--root", "R", "--name", " Home ", "--fy-start", "4", "--demo"}},
      {std::nullopt, std::nullopt, false, {"init", "--root", "R"}},
      {"", 13, false, {"init", "--root", "R", "--fy-start", "13"}},
      {"\t\u3000\u00A0", std::nullopt, false, {"init", "--root", "R"}},
      {"\n", std::nullopt, false, {"init", "--root", "R", "--name", "\n"}},
      {"\u2028", std::nullopt, false, {"init", "--root", "R", "--name", "\u2028"}},
  };
  // The month is not checked for range at this level: 13 becomes "--fy-start 13" like any other
  // number.
  for (const auto& c : cases) {
    EXPECT_EQ(TavroCLI::initArguments("R", c.name, c.fiscalYearStart, c.demo), c.arguments)
        << c.arguments.join(' ').toStdString();
  }
}

// Only emptiness counts here, unlike the name in initArguments: a missing model and "" give the
// same list, while " " stays as the positional argument in front of --engine.
TEST(PullModelArguments, AnEmptyModelIsLeftOutABlankOneIsNot) {
  EXPECT_EQ(TavroCLI::pullModelArguments(std::nullopt, "mlx"),
            (QStringList{"model", "pull", "--engine", "mlx"}));
  EXPECT_EQ(TavroCLI::pullModelArguments(QString(""), "mlx"),
            (QStringList{"model", "pull", "--engine", "mlx"}));
  EXPECT_EQ(TavroCLI::pullModelArguments(QString(" "), "ollama"),
            (QStringList{"model", "pull", " ", "--engine", "ollama"}));
}

// The single failing check matters, since a non-empty checks list is what makes an error status
// readable as a report and not as a failed command.
const QByteArray kReport =
    R"({"command": "doctor", "status": "error", "schema_version": 1, "ok": false,
        "checks": [{"name": "vault", "status": "fail", "detail": "no vault.yaml found"}]})";

// Both streams are QByteArray, so swapping them at a call would compile and quietly turn a
// standard output case into a standard error one.
CommandOutput doctorOutput(QByteArray out, QByteArray err, int exitCode) {
  return {.arguments = {"doctor", "--json"},
          .exitCode = exitCode,
          .standardOutput = std::move(out),
          .standardError = std::move(err)};
}

// A doctor command with a non-empty checks list is accepted as a report whatever its status, first
// from standard output and then from standard error. If neither stream has one, the generic decode
// decides, and there the status "error" becomes a failure.
TEST(DoctorEnvelope, Table) {
  const struct {
    const char* name;
    CommandOutput output;
    std::optional<QString> status;  // of the envelope; nothing for a failure
    // Compared only when status is empty. The message and hint are joined by a line break, so "m"
    // and "h" give "m\nh".
    QString failure;                // the description of the failure
  } cases[] = {
      {"a report on standard error with nothing on standard output",
       doctorOutput("", kReport, 1),
       "error",
       {}},
      {"a failing report on standard output", doctorOutput(kReport, "", 1), "error", {}},
      {"human text first, the report after it", doctorOutput("checking…\n", kReport, 1), "error", {}},
      {"no checks: the generic decode takes it",
       doctorOutput(R"({"command": "doctor", "status": "ok", "checks": []})", "", 0),
       "ok",
       {}},
      {"another command's checks are not a doctor report",
       doctorOutput(R"({"command": "find", "status": "error", "message": "not doctor",
                  "checks": [{"name": "vault", "status": "ok", "detail": "/v"}]})",
              "", 1),
       std::nullopt, "not doctor"},
      {"standard error is tried after standard output",
       doctorOutput(R"({"command": "find", "status": "ok",
                  "checks": [{"name": "vault", "status": "ok", "detail": "/v"}]})",
              kReport, 1),
       "error",
       {}},
      {"an error without checks",
       doctorOutput(R"({"command": "doctor", "status": "error", "message": "m", "hint": "h"})", "", 1),
       std::nullopt, "m\nh"},
  };
  for (const auto& c : cases) {
    // In the row where both streams hold checks, standard output belongs to find and is passed
    // over although its status is ok, so kReport on standard error gives "error". With nothing on
    // standard error, the find output goes to the generic decode, which reports its message "not
    // doctor".
    const CLIResult<Envelope<DoctorPayload>> r = TavroCLI::doctorEnvelope(c.output);
    if (c.status) {
      ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().description().toStdString();
      EXPECT_EQ(r->status(), *c.status) << c.name;
      // The exit code is carried along but does not decide the outcome: reports with exit 1 arrive
      // here as values.
      EXPECT_EQ(r->exitCode, c.output.exitCode) << c.name;
    } else {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(r.error().description(), c.failure) << c.name;
    }
  }
  // The table compares only the text of a failure, so its kind and exit code are checked here on
  // the same input as the last row.
  const auto failed = TavroCLI::doctorEnvelope(
      doctorOutput(R"({"command": "doctor", "status": "error", "message": "m", "hint": "h"})", "", 1));
  EXPECT_EQ(failed.error().kind, TavroCLIError::Kind::commandFailed);
  EXPECT_EQ(failed.error().exitCode, 1);
}

// The header says ok while the exit code is 1. The identity must therefore follow from the checks
// alone, and the 1 must turn up in the errors built from this report.
Envelope<DoctorPayload> report(QList<DoctorCheck> checks, std::optional<QString> name = {}) {
  return {.header = {.command = "doctor", .status = "ok"},
          .payload = {.checks = std::move(checks), .vaultName = std::move(name)},
          .exitCode = 1};
}

// The check is looked up by its name, so the failing xattr check in front of it does no harm, and
// a vault check that only warns still identifies the vault.
TEST(VaultIdentity, FromTheVaultCheck) {
  const auto warned = TavroCLI::vaultIdentityOf(
      report({{"xattr", "fail", "no"}, {"vault", "warn", "/v/vault.yaml"}}, "Home"));
  ASSERT_TRUE(warned.has_value());
  EXPECT_EQ(*warned, (VaultIdentity{"/v/vault.yaml", "Home"}));
  EXPECT_NE(*warned, (VaultIdentity{"/v/vault.yaml", std::nullopt}));

  // A failed vault check passes its detail on as the message, and an ok check with an empty detail
  // is refused too, with an empty message. "vault-root" shows that the name must match in full; it
  // ends in the same sentence as a report with no checks.
  const struct {
    QList<DoctorCheck> checks;
    QString message;
  } failures[] = {
      {{{"vault", "fail", "/v/vault.yaml: parse: bad"}}, "/v/vault.yaml: parse: bad"},
      {{{"vault", "ok", ""}}, ""},
      {{{"vault-root", "ok", "/v"}}, "tavro could not find a vault"},
      {{}, "tavro could not find a vault"},
  };
  for (const auto& c : failures) {
    const auto r = TavroCLI::vaultIdentityOf(report(c.checks));
    ASSERT_FALSE(r.has_value()) << c.message.toStdString();
    EXPECT_EQ(r.error().kind, TavroCLIError::Kind::commandFailed);
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(r.error().hint, "choose the vault.yaml, or the folder containing one");
    EXPECT_EQ(r.error().exitCode, 1);
  }
}

// An empty object must decode without a failure into default values, so keys at the top level may
// be absent. readRecord returns the record first and the failure text second, with an empty text
// for success.
TEST(DoctorRecords, DefaultsFailuresAndFilters) {
  const auto [doctor, doctorFailure] = readRecord<DoctorPayload>("{}");
  EXPECT_EQ(doctorFailure, "");
  EXPECT_FALSE(doctor.ok);
  EXPECT_TRUE(doctor.checks.isEmpty());
  EXPECT_TRUE(doctor.counts.isEmpty());
  EXPECT_EQ(doctor.platform, "");
  EXPECT_EQ(doctor.version, "");
  EXPECT_EQ(doctor.vaultName, std::nullopt);

  const auto [pull, pullFailure] = readRecord<ModelPullPayload>("{}");
  EXPECT_EQ(pullFailure, "");
  EXPECT_EQ(pull.engine, "");
  EXPECT_EQ(pull.repo, "");
  EXPECT_TRUE(pull.downloaded.isEmpty() && pull.reused.isEmpty());
  EXPECT_FALSE(pull.alreadyReady);
  EXPECT_EQ(pull.revision, std::nullopt);
  EXPECT_EQ(pull.dir, std::nullopt);
  EXPECT_EQ(pull.license, std::nullopt);

  const auto [init, initFailure] = readRecord<InitPayload>("{}");
  EXPECT_EQ(initFailure, "");
  EXPECT_TRUE(init.created.isEmpty());
  EXPECT_EQ(init.name + init.root + init.vault, "");
  EXPECT_FALSE(init.existing || init.demo);
  EXPECT_EQ(init.documents, 0);
  EXPECT_EQ(init.fiscalYearStartMonth, 0);

  EXPECT_TRUE(readRecord<DoctorPayload>(R"({"checks": null})").first.checks.isEmpty());
  // Leniency ends inside a list: a check needs its detail, and the failure names the element by
  // its index from zero.
  EXPECT_EQ(readRecord<DoctorPayload>(R"({"checks": [{"name": "vault", "status": "ok"}]})").second,
            "checks[0].detail: required but missing");
  EXPECT_EQ(readRecord<ModelPullPayload>(R"({"repo": 7})").second, "repo: expected text");
  EXPECT_EQ(readRecord<InitPayload>(R"({"documents": "18"})").second,
            "documents: expected a whole number");

  // Statuses are matched with their case. Of the five checks, b and d are failures and c is a
  // warning; e with "FAIL" lands in neither list, and a with "ok" does not either.
  const auto [p, failure] =
      readRecord<DoctorPayload>(R"({"ok": true, "vault_name": "Demo", "checks": [
      {"name": "a", "status": "ok", "detail": "1"},
      {"name": "b", "status": "fail", "detail": "2"},
      {"name": "c", "status": "warn", "detail": "3", "reason": "weights_missing",
       "timeouts": {"classify_timeout_ms": 30000}},
      {"name": "d", "status": "fail", "detail": "4"},
      {"name": "e", "status": "FAIL", "detail": "5"}]})");
  ASSERT_EQ(failure, "");
  EXPECT_EQ(p.vaultName, "Demo");
  QStringList failing, warning;
  for (const DoctorCheck& c : p.failures()) failing.append(c.id());
  for (const DoctorCheck& c : p.warnings()) warning.append(c.id());
  EXPECT_EQ(failing, (QStringList{"b", "d"}));
  EXPECT_EQ(warning, QStringList{"c"});
  const DoctorCheck& bare = p.checks[0];
  // Optional parts that are absent from the JSON stay unset, so callers have to test them before
  // use.
  EXPECT_FALSE(bare.impact || bare.fix || bare.reason || bare.timeouts || bare.model);
  ASSERT_TRUE(p.checks[2].timeouts.has_value());
  EXPECT_EQ(*p.checks[2].timeouts, (DoctorTimeouts{.classifyTimeoutMS = 30000}));
  EXPECT_EQ(p.checks[2].reason, "weights_missing");
}

TEST(DoctorRuns, VaultEnvironmentAndWorkingFolder) {
  // The variable must be set for the test of machineDoctor to mean something: without it, its
  // absence from that run would prove nothing.
  const test::ScopedEnv env("TAVRO_VAULT", "/from/env");
  test::FakeTavro fake(R"(print(json.dumps({"command": "doctor", "status": "ok",
    "checks": [{"name": "vault", "status": "ok", "detail": "/v/vault.yaml"}]})))");
  auto cli = fake.cli(QStringLiteral("V"));

  auto doctor = cli->doctor();
  ASSERT_TRUE(waitForFinished(doctor.run()));
  ASSERT_TRUE(doctor.result().has_value());
  QJsonObject run = fake.runs().last();
  EXPECT_EQ(fake.lastArguments(), (QStringList{"--vault", "V", "doctor", "--json"}));
  // An ordinary run inherits the environment and the current folder, even though --vault already
  // names the vault.
  EXPECT_EQ(run.value("vault").toString(), "/from/env");
  EXPECT_EQ(run.value("cwd").toString(), QDir::currentPath());

  // A file given to doctor replaces the client's own vault for this one run; V is not passed as
  // well.
  auto file = cli->doctor(QStringLiteral("F"));
  ASSERT_TRUE(waitForFinished(file.run()));
  EXPECT_EQ(fake.lastArguments(), (QStringList{"--vault", "F", "doctor", "--json"}));

  // The machine check is cut off from any vault: no --vault, TAVRO_VAULT removed from the
  // environment, and the root folder as the working folder.
  auto machine = cli->machineDoctor();
  ASSERT_TRUE(waitForFinished(machine.run()));
  run = fake.runs().last();
  EXPECT_EQ(fake.lastArguments(), (QStringList{"doctor", "--json"}));
  EXPECT_TRUE(run.value("vault").isNull());
  EXPECT_EQ(run.value("cwd").toString(), "/");

  // Both read the vault check of the same canned report. The report has no vault_name, so the
  // identity has no name either. Two runs are pending at once, so their arguments are not checked.
  auto identity = cli->vaultIdentity();
  auto path = cli->configPath();
  ASSERT_TRUE(waitForFinished(identity.run()));
  ASSERT_TRUE(waitForFinished(path.run()));
  EXPECT_EQ(identity.result(), (VaultIdentity{"/v/vault.yaml", std::nullopt}));
  EXPECT_EQ(path.result(), "/v/vault.yaml");

  // V is not passed on, as init names its target with --root. The fake still prints a doctor
  // report, so only the kind and the command line are checked here.
  auto init = cli->initVault("/r", QString("Home"), std::nullopt, false);
  EXPECT_EQ(init.run().kind(), CommandKind::mutation);
  ASSERT_TRUE(waitForFinished(init.run()));
  EXPECT_EQ(fake.lastArguments(),
            (QStringList{"init", "--root", "/r", "--name", "Home", "--json"}));

  // Unlike init, a pull does pass the client's vault.
  auto pull = cli->pullModel(std::nullopt, "mlx");
  EXPECT_EQ(pull.run().kind(), CommandKind::mutation);
  ASSERT_TRUE(waitForFinished(pull.run()));
  EXPECT_EQ(fake.lastArguments(),
            (QStringList{"--vault", "V", "model", "pull", "--engine", "mlx", "--json"}));
  for (const auto* r : {&doctor, &file, &machine}) EXPECT_EQ(r->run().kind(), CommandKind::query);
}

TEST(DoctorRuns, PullModelReadsTheAnswerAndItsErrors) {
  // One script serves both runs and picks its answer by engine: ollama gets an error envelope on
  // standard error with exit 1, any other engine a success on standard output. The success names
  // its command "model" and not "model pull", and it must still be read.
  test::FakeTavro fake(R"(
if '--engine' in sys.argv and sys.argv[sys.argv.index('--engine') + 1] == 'ollama':
    print(json.dumps({"command": "model pull", "status": "error", "message": "no daemon",
                      "hint": "start ollama"}), file=sys.stderr)
    sys.exit(1)
print(json.dumps({"command": "model", "status": "ok", "engine": "mlx", "repo": "org/model",
                  "revision": "abc", "downloaded": ["a.safetensors"], "reused": ["config.json"],
                  "already_ready": False, "license": "apache-2.0"})))");
  auto cli = fake.cli();
  auto pulled = cli->pullModel(QString("org/model"), "mlx");
  auto refused = cli->pullModel(std::nullopt, "ollama");
  ASSERT_TRUE(waitForFinished(pulled.run()));
  ASSERT_TRUE(waitForFinished(refused.run()));
  ASSERT_TRUE(pulled.result().has_value()) << pulled.result().error().description().toStdString();
  const ModelPullPayload& p = pulled.result()->payload;
  EXPECT_EQ(p.repo, "org/model");
  EXPECT_EQ(p.revision, "abc");
  EXPECT_EQ(p.downloaded, QStringList{"a.safetensors"});
  EXPECT_EQ(p.reused, QStringList{"config.json"});
  EXPECT_EQ(p.license, "apache-2.0");
  ASSERT_FALSE(refused.result().has_value());
  EXPECT_EQ(refused.result().error().description(), "no daemon\nstart ollama");
}

}  // namespace
}  // namespace tavro::app
