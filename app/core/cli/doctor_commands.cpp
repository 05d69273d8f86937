// What the doctor says about a vault and this computer, creating vaults and
// pulling model weights.
#include <algorithm>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "core/cli/cli_texts.hpp"
#include "core/cli/tavro_cli.hpp"

namespace tavro::app {

namespace texts = cli_texts;

namespace {

// Already carries --json, so the doctor runs below hand it to run() without withJsonFlag().
const QStringList kDoctor{QStringLiteral("doctor"), QStringLiteral("--json")};

// Spaces and tabs only: a name of line breaks is passed on for the program
// to refuse.
bool onlySpacesAndTabs(const QString& text) {
  return std::all_of(text.begin(), text.end(),
                     [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; });
}

// A run that failed keeps its own error; only a finished one has its output read.
CLIResult<Envelope<DoctorPayload>> readDoctor(const Run::Result& result) {
  if (!result) return std::unexpected(result.error());
  return TavroCLI::doctorEnvelope(*result);
}

// Shared by vaultIdentity() and configPath(), so both judge a report by the same rules.
CLIResult<VaultIdentity> readIdentity(const Run::Result& result) {
  const CLIResult<Envelope<DoctorPayload>> report = readDoctor(result);
  if (!report) return std::unexpected(report.error());
  return TavroCLI::vaultIdentityOf(*report);
}

}  // namespace

QStringList TavroCLI::initArguments(const QString& root, const std::optional<QString>& name,
                                    std::optional<qint64> fiscalYearStart, bool demo) {
  QStringList out{QStringLiteral("init"), QStringLiteral("--root"), root};
  // An empty name counts as blank too, since all_of is true for no characters. So "" and " " leave
  // --name out, while a lone line feed is passed on.
  if (name && !onlySpacesAndTabs(*name)) out << QStringLiteral("--name") << *name;
  if (fiscalYearStart) out << QStringLiteral("--fy-start") << QString::number(*fiscalYearStart);
  if (demo) out << QStringLiteral("--demo");
  return out;
}

QStringList TavroCLI::pullModelArguments(const std::optional<QString>& model,
                                         const QString& engine) {
  QStringList out{QStringLiteral("model"), QStringLiteral("pull")};
  // The model is a positional argument placed before --engine; none or an empty one leaves it out.
  if (model && !model->isEmpty()) out << *model;
  out << QStringLiteral("--engine") << engine;
  return out;
}

// Takes the first stream that holds a full doctor report, standard output before standard error.
// The exit code is not consulted but carried along in the envelope, so a report whose checks
// failed still counts as an answer.
CLIResult<Envelope<DoctorPayload>> TavroCLI::doctorEnvelope(const CommandOutput& output) {
  for (const QByteArray* stream : {&output.standardOutput, &output.standardError}) {
    if (stream->isEmpty()) continue;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(*stream, &parseError);
    // The whole stream has to be one JSON object; a log line printed ahead of it makes the parse
    // fail, and the next stream is tried.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) continue;
    FieldReader headerReader(document.object());
    EnvelopeHeader header = EnvelopeHeader::read(headerReader);
    if (headerReader.failed() || header.command != u"doctor") continue;
    // Header and payload fields lie side by side in the same object, so a second reader goes over
    // it again once the header has named the doctor.
    FieldReader payloadReader(document.object());
    DoctorPayload payload = DoctorPayload::read(payloadReader);
    // A report without checks says nothing about the vault, so it is passed over like unreadable
    // output.
    if (payloadReader.failed() || payload.checks.isEmpty()) continue;
    return Envelope<DoctorPayload>{std::move(header), std::move(payload), output.exitCode};
  }
  // Neither stream held a usable report, so the general decoder decides what to return.
  return decode<DoctorPayload>(output);
}

// Judges the report in a fixed order: a usable vault with a broken doctype is an error, a usable
// vault alone gives the identity, and anything else is the vault's own failure. A vault check is
// usable when its status is not "fail" and its detail, the path of the configuration file, is not
// empty; "warn" therefore passes.
CLIResult<VaultIdentity> TavroCLI::vaultIdentityOf(const Envelope<DoctorPayload>& report) {
  const QList<DoctorCheck>& checks = report.payload.checks;
  const auto vault = std::find_if(checks.begin(), checks.end(),
                                  [](const DoctorCheck& c) { return c.name == u"vault"; });
  // A doctype that cannot be compiled is a mistake in vault.yaml like any
  // other: tavro reads the file, and then can do nothing with the vault.
  const auto doctypes = std::find_if(checks.begin(), checks.end(), [](const DoctorCheck& c) {
    // A failed doctypes check counts only when its problem names a file; without one it does not
    // keep the vault from being identified.
    return c.name == u"doctypes" && c.status == u"fail" && c.problem && c.problem->file;
  });
  // The vault check has to be usable first. If it failed as well, its own message at the end is
  // the one shown.
  if (vault != checks.end() && vault->status != u"fail" && !vault->detail.isEmpty() && doctypes != checks.end()) {
    TavroCLIError failed = TavroCLIError::commandFailed(doctypes->detail, std::nullopt, report.exitCode);
    failed.problem = doctypes->problem;
    return std::unexpected(std::move(failed));
  }
  if (vault != checks.end() && vault->status != u"fail" && !vault->detail.isEmpty()) {
    const auto root = std::find_if(checks.begin(), checks.end(),
                                   [](const DoctorCheck& c) { return c.name == u"vault-root"; });
    std::optional<QString> rootPath;
    // Stricter than the vault check: only "ok" gives a root. With "warn" the identity is still
    // returned, just without a root path.
    if (root != checks.end() && root->status == u"ok" && !root->detail.isEmpty()) rootPath = root->detail;
    return VaultIdentity{vault->detail, report.payload.vaultName, rootPath};
  }
  TavroCLIError failed = TavroCLIError::commandFailed(
      vault != checks.end() ? vault->detail : texts::kNoVaultFound.toString(), texts::kChooseVaultFile.toString(),
      report.exitCode);
  // Carries the structured problem along, so callers can read the key and line and need not parse
  // the sentence.
  if (vault != checks.end()) failed.problem = vault->problem;
  return std::unexpected(std::move(failed));
}

EnvelopeReply<DoctorPayload> TavroCLI::doctor() {
  return EnvelopeReply<DoctorPayload>(
      run(kDoctor, Timeout::query, CommandKind::query, IncludeVault::yes, Detached::no),
      readDoctor);
}

EnvelopeReply<DoctorPayload> TavroCLI::doctor(const QString& vaultFile) {
  // The vault is named in the arguments, ahead of the doctor command, hence IncludeVault::no;
  // passing yes as well would ask for a second vault choice.
  return EnvelopeReply<DoctorPayload>(
      run(QStringList{QStringLiteral("--vault"), vaultFile} + kDoctor, Timeout::query,
          CommandKind::query, IncludeVault::no, Detached::no),
      readDoctor);
}

EnvelopeReply<DoctorPayload> TavroCLI::machineDoctor() {
  // Asks about the computer alone: no vault is included, and this is the only doctor run here that
  // is Detached.
  return EnvelopeReply<DoctorPayload>(
      run(kDoctor, Timeout::query, CommandKind::query, IncludeVault::no, Detached::yes),
      readDoctor);
}

Reply<CLIResult<VaultIdentity>> TavroCLI::vaultIdentity() {
  return Reply<CLIResult<VaultIdentity>>(
      run(kDoctor, Timeout::query, CommandKind::query, IncludeVault::yes, Detached::no),
      readIdentity);
}

Reply<CLIResult<QString>> TavroCLI::configPath() {
  return Reply<CLIResult<QString>>(
      run(kDoctor, Timeout::query, CommandKind::query, IncludeVault::yes, Detached::no),
      [](const Run::Result& result) -> CLIResult<QString> {
        // Goes through the full identity check, so a vault whose doctypes cannot be compiled gives
        // an error here and not a path.
        CLIResult<VaultIdentity> identity = readIdentity(result);
        if (!identity) return std::unexpected(std::move(identity.error()));
        return std::move(identity->configPath);
      });
}

EnvelopeReply<InitPayload> TavroCLI::initVault(const QString& root,
                                               const std::optional<QString>& name,
                                               std::optional<qint64> fiscalYearStart, bool demo) {
  // --root and --name are among the options withJsonFlag() knows to take a value, so a vault named
  // "--" does not end the options and --json still lands last.
  return envelopeOf<InitPayload>(run(withJsonFlag(initArguments(root, name, fiscalYearStart, demo)),
                                     Timeout::mutation, CommandKind::mutation, IncludeVault::no,
                                     Detached::no));
}

EnvelopeReply<ModelPullPayload> TavroCLI::pullModel(const std::optional<QString>& model,
                                                    const QString& engine) {
  // A download of weights can run long, so it gets the highest limit, 28800 s or eight hours. It
  // is a mutation, as a stopped pull may leave part of its work behind.
  return json<ModelPullPayload>(pullModelArguments(model, engine), Timeout::ingestCeiling,
                                CommandKind::mutation);
}

}  // namespace tavro::app
