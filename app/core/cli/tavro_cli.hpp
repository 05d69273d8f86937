// The app's one way of running tavro. It knows where the program is (found
// once, kept until forgotten) and which vault the app works on, builds each
// argument list, and hands back a Run or a typed Reply.
//
// Adding a command line: declare one method below under "Command methods",
// define it in a .cpp of its own area, and build it on `json` (or on `execute`
// when the vault must not be passed). Mark it CommandKind::mutation when it
// can change the vault; put a static builder of its argument list beside it
// when the app shows the command line before running it. Free text a person
// typed goes after "--"; `json` then puts "--json" before it.
#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "core/cli/binary_resolver.hpp"
#include "core/cli/cli_error.hpp"
#include "core/cli/command.hpp"
#include "core/cli/doctor_payload.hpp"
#include "core/cli/envelope.hpp"
#include "core/cli/find_lint_payload.hpp"
#include "core/cli/human_classification.hpp"
#include "core/cli/ingest_payload.hpp"
#include "core/cli/move_resolve_payload.hpp"
#include "core/cli/run.hpp"
#include "core/cli/vault_doctor.hpp"

namespace tavro::app {

class QuestionCache;

enum class IncludeVault { no, yes };

// What a json() run hands back.
template <Record T>
using EnvelopeReply = Reply<CLIResult<Envelope<T>>>;

// The filters of `find`. Callers name only those they use; an empty text
// counts as not given, a limit below 1 as no limit.
struct FindQuery {
  std::optional<QString> text;  // the free-text query
  std::optional<QString> tag;
  bool active = false;
  std::optional<QString> doctype;
  std::optional<qint64> limit;
};

class TavroCLI : public VaultDoctor {
  Q_OBJECT

 public:
  explicit TavroCLI(BinaryResolver resolver, std::optional<QString> vault = std::nullopt,
                    QObject* parent = nullptr);

  const std::optional<QString>& vault() const { return vault_; }
  // An empty text means no vault.
  void setVault(const std::optional<QString>& vault);

  // The program, searched for on first use and kept until forgetBinary.
  CLIResult<ResolvedBinary> binary();
  void forgetBinary();

  // Runs the program with "--vault" and the vault first (when includeVault
  // and a vault is set), then the arguments.
  std::shared_ptr<Run> run(QStringList arguments, double timeoutSeconds, CommandKind kind,
                           IncludeVault includeVault, Detached detached);

  // run() with "--json" added (before the first "--", else last), the vault
  // included, and the answer decoded into an envelope of T.
  template <Record T>
  EnvelopeReply<T> json(QStringList arguments, double timeoutSeconds, CommandKind kind);

  // Starts `executable` with exactly these arguments: no vault, no "--json".
  std::shared_ptr<Run> execute(const QString& executable, QStringList arguments,
                               double timeoutSeconds, CommandKind kind, Detached detached);

  // Tells tavro which vault the app now uses (`use V`, or `use --clear`), so
  // a shell follows the app. Every failure is ignored; the run only says when
  // it is over.
  std::shared_ptr<Run> shareVaultChoice(const std::optional<QString>& vault);
  // The vault saved by `use`, or nothing (also when anything failed).
  Reply<std::optional<QString>> sharedVault();
  // What `use --json` answers: the vault saved, and the file tavro keeps it
  // in; each none when not given (also when anything failed).
  struct SharedChoice {
    std::optional<QString> vault;
    std::optional<QString> file;
    bool operator==(const SharedChoice&) const = default;
  };
  Reply<SharedChoice> sharedChoice();

  // The command line a json() run of these arguments would use, for showing;
  // the last collapsingPaths arguments (4 or more) show as "‹N paths›".
  QString previewCommand(const QStringList& arguments, qsizetype collapsingPaths) const;
  static QString displayCommand(const QStringList& arguments, qsizetype collapsingPaths) {
    return tavro::app::displayCommand(arguments, collapsingPaths);
  }

  // Asks the questions `questions` keeps (QuestionCache::keeps) through it,
  // so an answer about the vault is shared with every runner that asks it
  // there, and asked again only after the vault changed; none: each run
  // asks for itself.
  void setQuestions(QuestionCache* questions);

  // Runs marked CommandKind::mutation that have not ended yet.
  int mutationsInFlight() const { return mutationsInFlight_; }

  // Multiplies every later run's time limit (tests run the limits'
  // proportions in moments); 1 unless set.
  void setTimeScale(double factor) { timeScale_ = factor; }

  // --- Command methods ------------------------------------------------------

  // The first non-empty line of `tavro --version`, trimmed.
  Reply<CLIResult<QString>> version();

  // Ingest (ingest_commands.cpp). Paths go last, so a preview can collapse
  // them; the time limit grows with the documents the paths hold.

  // Timeout::ingest of the files the paths name or hold, as tavro collects
  // them (sub-folders included, links to folders not followed, names
  // beginning with "." left out). The count is bounded: it stops where the
  // limit reaches its ceiling, and a tree of more than 20,000 entries counts
  // as reaching it.
  static double ingestTimeout(const QStringList& paths);

  // "ingest", the classification's flags, "--propose-only", the paths.
  static QStringList proposeIngestArguments(
      const QStringList& paths, const std::optional<HumanClassification>& applying = std::nullopt);
  // "ingest", the classification's flags, "--select", the numbers in ascending
  // order joined by ",", the paths. Repeated numbers stay (the program refuses them).
  static QStringList executeIngestArguments(
      const QStringList& paths, const QList<qint64>& selecting,
      const std::optional<HumanClassification>& applying = std::nullopt);
  // What a filing of these source files runs: executeIngestArguments of the
  // sources (each once, in order) and the selection 1…k of those k files.
  static QStringList fileSourcesArguments(
      const QStringList& sources, const std::optional<HumanClassification>& applying = std::nullopt);
  // What fileProposals runs: fileSourcesArguments of the ticked proposals'
  // source files, with "--expect-sha256 DIGEST=SOURCE" before "--select" for
  // each that carries its digest, so a file changed since the review is not
  // filed.
  static QStringList fileProposalsArguments(
      const QList<Proposal>& ticked,
      const std::optional<HumanClassification>& applying = std::nullopt);

  // The reviewed files' "DIGEST=SOURCE", each file once, in order; those
  // without a digest are left out.
  static QStringList reviewedDigests(const QList<Proposal>& ticked);
  // A filing whose command line would pass this many bytes hands tavro its
  // files in lists instead: the system takes 2 MiB for the arguments and
  // the environment together.
  static constexpr qsizetype kMostInlineBytes = 256 * 1024;
  // Whether these arguments, as the system counts them, pass kMostInlineBytes.
  static bool passesInlineBytes(const QStringList& arguments);
  // Whether fileProposalsArguments of these would pass kMostInlineBytes.
  static bool filesInLists(const QList<Proposal>& ticked);
  // Such a filing's arguments before its lists: "ingest", the
  // classification's flags, "--select" and "1-k" for its k files. The run
  // adds "--json", then "--expect-sha256-from" and the list of
  // reviewedDigests (when there are any) and "--files-from" and the list
  // of the files, each entry ended by a NUL byte.
  static QStringList listedFilingArguments(
      const QList<Proposal>& ticked, const std::optional<HumanClassification>& applying = std::nullopt);
  // The command a filing of these shows while it runs: previewCommand of
  // fileProposalsArguments, or of listedFilingArguments with its lists
  // named by what they hold ("--files-from ‹8000 paths›").
  QString previewFiling(const QList<Proposal>& ticked,
                        const std::optional<HumanClassification>& applying = std::nullopt) const;

  // Reads and classifies every file under the paths; moves nothing. Paths
  // past kMostInlineBytes go in a list ("--files-from").
  EnvelopeReply<IngestPayload> proposeIngest(
      const QStringList& paths, const std::optional<HumanClassification>& applying = std::nullopt);
  // Files the selected proposals of a propose run over the same paths. An
  // empty selection fails with preconditionFailed and starts nothing.
  EnvelopeReply<IngestPayload> executeIngest(
      const QStringList& paths, const QList<qint64>& selecting,
      const std::optional<HumanClassification>& applying = std::nullopt);
  // Files exactly the ticked proposals: the run names their source files
  // only, so a file that arrived meanwhile in a dropped folder cannot take
  // a ticked one's number. Any number of them: past kMostInlineBytes they
  // travel in lists (listedFilingArguments); lists that cannot be written
  // fail with launchFailed and start nothing. Nothing ticked fails as executeIngest does. Its
  // answer is the batch's payload also when tavro answers "error": a
  // selected document left unfiled, or the batch stopped part-way
  // (IngestPayload::stopped).
  EnvelopeReply<IngestPayload> fileProposals(
      const QList<Proposal>& ticked,
      const std::optional<HumanClassification>& applying = std::nullopt);
  // What a filing stopped by the app (cancelled, past its time) answered
  // before it ended: tavro, told to stop, says what it had filed. None when
  // it ended without an answer.
  static std::optional<Envelope<IngestPayload>> filingAnswer(const TavroCLIError& error);

  // Find and lint (find_lint_commands.cpp).

  // "find", "--active", "--tag" T, "--doctype" D, "--limit" N, then "--" and
  // the text, each only when given.
  static QStringList findArguments(const FindQuery& query);
  EnvelopeReply<FindPayload> find(const FindQuery& query = {});
  // A "findings" answer (exit 4 with errors) is an envelope, not a failure.
  EnvelopeReply<LintPayload> lint();
  // Applies the provable repairs ("lint --fix --yes").
  EnvelopeReply<LintPayload> lintFix();

  // Doctor, vault identity, init and model pull (doctor_commands.cpp). A
  // doctor report with failing checks (status "error", exit 1) is an
  // envelope, never a failure.

  // The doctor of the runner's vault.
  EnvelopeReply<DoctorPayload> doctor();
  // The doctor of exactly this vault.yaml, whatever the runner's vault.
  EnvelopeReply<DoctorPayload> doctor(const QString& vaultFile) override;
  // The doctor of this computer: no vault named, TAVRO_VAULT removed, run
  // from "/". The saved `use` choice may still add a vault's checks.
  EnvelopeReply<DoctorPayload> machineDoctor();
  // The vault.yaml and display name the runner's vault choice resolves to,
  // from the doctor's "vault" check.
  Reply<CLIResult<VaultIdentity>> vaultIdentity() override;
  // The vault.yaml of vaultIdentity.
  Reply<CLIResult<QString>> configPath();
  // Creates a vault; never passes --vault.
  EnvelopeReply<InitPayload> initVault(const QString& root, const std::optional<QString>& name,
                                       std::optional<qint64> fiscalYearStart, bool demo);
  // Downloads model weights (the vault gives Ollama's endpoint); up to eight hours.
  EnvelopeReply<ModelPullPayload> pullModel(const std::optional<QString>& model,
                                            const QString& engine);

  // "init", "--root", root, then "--name" and the name unchanged when it
  // holds more than spaces and tabs, "--fy-start" N, "--demo".
  static QStringList initArguments(const QString& root, const std::optional<QString>& name,
                                   std::optional<qint64> fiscalYearStart, bool demo);
  // "model", "pull", the model when not empty, "--engine", engine.
  static QStringList pullModelArguments(const std::optional<QString>& model,
                                        const QString& engine);
  // A doctor report from standard output, else standard error, whatever its
  // status, when it holds checks; anything else as decode() reads it.
  static CLIResult<Envelope<DoctorPayload>> doctorEnvelope(const CommandOutput& output);
  // The identity in a doctor report: the "vault" check's detail unless it
  // failed or is empty, else commandFailed with its detail (or that no vault
  // was found) and a hint to choose a vault.yaml.
  static CLIResult<VaultIdentity> vaultIdentityOf(const Envelope<DoctorPayload>& report);

  // Move, resolve and the doctype catalog (move_resolve_commands.cpp).
  // Sources, destinations and references go after "--": a text beginning
  // with "-" is a path, never an option.

  // "move", "--yes", "--", source, destination: exactly what move runs.
  static QStringList moveArguments(const QString& source, const QString& destination);
  EnvelopeReply<MovePayload> move(const QString& source, const QString& destination);
  // The proposal only; changes nothing.
  EnvelopeReply<MovePayload> proposeMove(const QString& source, const QString& destination);
  EnvelopeReply<ResolvePayload> resolve(const QString& reference);
  // A gated document answers "confirmation_required" (exit 3): an envelope.
  EnvelopeReply<ResolvePayload> resolveForSend(const QString& reference);
  // "resolve", "--for-send", "--confirm", "--", reference: exactly what the
  // confirmed run runs. Give it the reference of the first run, never the
  // answer's vault-relative path.
  static QStringList resolveForSendConfirmedArguments(const QString& reference);
  // Hands out a gated document once the person confirmed; without that
  // (false) it fails with preconditionFailed and starts nothing.
  EnvelopeReply<ResolvePayload> resolveForSendConfirmed(const QString& reference,
                                                        bool confirmedByUser);
  EnvelopeReply<DoctypeCatalogPayload> doctypeCatalog();
  // The doctypes the first `limit` documents carry (below 1: all), each
  // once, "unclassified" and empty ones left out, in code-point order.
  Reply<CLIResult<QStringList>> doctypesInUse(qint64 limit);

 Q_SIGNALS:
  void mutationsInFlightChanged(int count);

 private:
  QStringList vaultArguments() const;
  // `use --json`, run.
  std::shared_ptr<Run> askUse();
  // Runs `arguments` with "--json", then each list's flag and a file of its
  // entries, each ended by a NUL byte. The files are kept until the run
  // ends; lists that cannot be written fail with launchFailed.
  std::shared_ptr<Run> runWithLists(QStringList arguments, const QList<std::pair<QString, QStringList>>& lists,
                                    double timeoutSeconds, CommandKind kind);

  // The run's result decoded as an envelope of T.
  template <Record T>
  static EnvelopeReply<T> envelopeOf(std::shared_ptr<Run> run);
  // A reply that fails with `error` and starts nothing.
  template <Record T>
  static EnvelopeReply<T> refused(TavroCLIError error, CommandKind kind) {
    return envelopeOf<T>(Run::failed(std::move(error), kind));
  }

  BinaryResolver resolver_;
  std::optional<ResolvedBinary> cached_;
  std::optional<QString> vault_;
  int mutationsInFlight_ = 0;
  double timeScale_ = 1;
  QPointer<QuestionCache> questions_;
};

template <Record T>
EnvelopeReply<T> TavroCLI::envelopeOf(std::shared_ptr<Run> run) {
  return EnvelopeReply<T>(std::move(run), [](const Run::Result& result) -> CLIResult<Envelope<T>> {
    if (!result) return std::unexpected(result.error());
    return decode<T>(*result);
  });
}

template <Record T>
EnvelopeReply<T> TavroCLI::json(QStringList arguments, double timeoutSeconds, CommandKind kind) {
  return envelopeOf<T>(run(withJsonFlag(std::move(arguments)), timeoutSeconds, kind,
                           IncludeVault::yes, Detached::no));
}

}  // namespace tavro::app
