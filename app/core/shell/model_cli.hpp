// What the app model asks of tavro, one method per question. TavroModelCLI
// answers by running the program through TavroCLI; tests answer in process
// (Run::inProcess), in any order. Every answer is a Reply (or a Run) whose
// run can be cancelled; a cancelled one ends with TavroCLIError `cancelled`.
//
// The argument lists, time limits and the runs that count as mutations are
// TavroCLI's: see there.
#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

#include "core/cli/binary_resolver.hpp"
#include "core/cli/cli_error.hpp"
#include "core/cli/envelope.hpp"
#include "core/cli/find_lint_payload.hpp"
#include "core/cli/human_classification.hpp"
#include "core/cli/ingest_payload.hpp"
#include "core/cli/move_resolve_payload.hpp"
#include "core/cli/run.hpp"
#include "core/cli/tavro_cli.hpp"
#include "core/cli/vault_doctor.hpp"

namespace tavro::app {

class ModelCLI : public VaultDoctor {
  Q_OBJECT

 public:
  using VaultDoctor::VaultDoctor;

  // --- The runner itself ----------------------------------------------------

  // The vault later runs name first ("--vault" and the path); none or an
  // empty text: no vault, tavro decides.
  virtual void setVault(const std::optional<QString>& vault) = 0;
  // Where tavro is: searched for on first use, kept until forgetBinary.
  virtual CLIResult<ResolvedBinary> binary() = 0;
  virtual void forgetBinary() = 0;
  // The command line a run of these arguments would use, for showing: the
  // vault first, "--json" in place, the last collapsingPaths (4 or more)
  // arguments as "‹N paths›".
  virtual QString previewCommand(const QStringList& arguments, qsizetype collapsingPaths) const = 0;
  // The command line a filing of these proposals shows (TavroCLI::previewFiling).
  virtual QString previewFiling(const QList<Proposal>& ticked,
                                const std::optional<HumanClassification>& applying) const = 0;
  // The questions about a vault that change nothing are asked through
  // `questions` (QuestionCache), shared with every runner asking there; a
  // runner that runs no program shares nothing.
  virtual void shareAnswers(QuestionCache* questions) { (void)questions; }

  // --- Start-up and the vault choice ------------------------------------------

  // The first non-empty line of `tavro --version`, trimmed.
  virtual Reply<CLIResult<QString>> version() = 0;
  // `tavro use V`, or `use --clear` for none; every failure ignored.
  virtual std::shared_ptr<Run> shareVaultChoice(const std::optional<QString>& vault) = 0;
  // The vault saved by `use` and the file it is saved in, each none when
  // not known (also on any failure).
  virtual Reply<TavroCLI::SharedChoice> sharedVault() = 0;
  // vaultIdentity() and doctor(vaultFile) come from VaultDoctor.

  // --- The dashboard ----------------------------------------------------------

  virtual EnvelopeReply<FindPayload> find(const FindQuery& query) = 0;
  // A "findings" answer is an envelope, not a failure.
  virtual EnvelopeReply<LintPayload> lint() = 0;

  // --- Actions ------------------------------------------------------------------

  // `ingest [flags] --propose-only PATHS`: reads and classifies; moves nothing.
  virtual EnvelopeReply<IngestPayload> proposeIngest(
      const QStringList& paths, const std::optional<HumanClassification>& applying) = 0;
  // Files exactly these proposals by their source files (TavroCLI::fileProposals).
  virtual EnvelopeReply<IngestPayload> fileProposals(
      const QList<Proposal>& ticked, const std::optional<HumanClassification>& applying) = 0;
  virtual EnvelopeReply<MovePayload> move(const QString& source, const QString& destination) = 0;
  // "confirmation_required" is an envelope, not a failure.
  virtual EnvelopeReply<ResolvePayload> resolveForSend(const QString& reference) = 0;
  virtual EnvelopeReply<ResolvePayload> resolveForSendConfirmed(const QString& reference,
                                                                bool confirmedByUser) = 0;
  virtual EnvelopeReply<LintPayload> lintFix() = 0;
  virtual EnvelopeReply<ModelPullPayload> pullModel(const std::optional<QString>& model,
                                                    const QString& engine) = 0;
  // `init` with TavroCLI::initArguments: never with --vault, whatever vault
  // the runner holds.
  virtual EnvelopeReply<InitPayload> initVault(const QString& root,
                                               const std::optional<QString>& name,
                                               std::optional<qint64> fiscalYearStart,
                                               bool demo) = 0;

  // --- Background reads ---------------------------------------------------------

  virtual EnvelopeReply<DoctypeCatalogPayload> doctypeCatalog() = 0;
  virtual Reply<CLIResult<QStringList>> doctypesInUse(qint64 limit) = 0;
  // The doctor of the runner's vault; failing checks are an envelope.
  virtual EnvelopeReply<DoctorPayload> vaultDoctor() = 0;
  // The doctor of this computer: no vault, TAVRO_VAULT removed, run from "/".
  virtual EnvelopeReply<DoctorPayload> machineDoctor() = 0;
};

// The model's runner in the app: TavroCLI, running the real program.
class TavroModelCLI : public ModelCLI {
  Q_OBJECT

 public:
  explicit TavroModelCLI(BinaryResolver resolver, QObject* parent = nullptr);

  TavroCLI& tavro() { return *cli_; }

  void setVault(const std::optional<QString>& vault) override { cli_->setVault(vault); }
  CLIResult<ResolvedBinary> binary() override { return cli_->binary(); }
  void forgetBinary() override { cli_->forgetBinary(); }
  QString previewCommand(const QStringList& arguments, qsizetype collapsingPaths) const override {
    return cli_->previewCommand(arguments, collapsingPaths);
  }
  QString previewFiling(const QList<Proposal>& ticked,
                        const std::optional<HumanClassification>& applying) const override {
    return cli_->previewFiling(ticked, applying);
  }
  void shareAnswers(QuestionCache* questions) override { cli_->setQuestions(questions); }

  Reply<CLIResult<QString>> version() override { return cli_->version(); }
  std::shared_ptr<Run> shareVaultChoice(const std::optional<QString>& vault) override {
    return cli_->shareVaultChoice(vault);
  }
  Reply<TavroCLI::SharedChoice> sharedVault() override { return cli_->sharedChoice(); }
  Reply<CLIResult<VaultIdentity>> vaultIdentity() override { return cli_->vaultIdentity(); }
  Reply<CLIResult<Envelope<DoctorPayload>>> doctor(const QString& vaultFile) override {
    return cli_->doctor(vaultFile);
  }

  EnvelopeReply<FindPayload> find(const FindQuery& query) override { return cli_->find(query); }
  EnvelopeReply<LintPayload> lint() override { return cli_->lint(); }

  EnvelopeReply<IngestPayload> proposeIngest(
      const QStringList& paths, const std::optional<HumanClassification>& applying) override {
    return cli_->proposeIngest(paths, applying);
  }
  EnvelopeReply<IngestPayload> fileProposals(
      const QList<Proposal>& ticked, const std::optional<HumanClassification>& applying) override {
    return cli_->fileProposals(ticked, applying);
  }
  EnvelopeReply<MovePayload> move(const QString& source, const QString& destination) override {
    return cli_->move(source, destination);
  }
  EnvelopeReply<ResolvePayload> resolveForSend(const QString& reference) override {
    return cli_->resolveForSend(reference);
  }
  EnvelopeReply<ResolvePayload> resolveForSendConfirmed(const QString& reference,
                                                        bool confirmedByUser) override {
    return cli_->resolveForSendConfirmed(reference, confirmedByUser);
  }
  EnvelopeReply<LintPayload> lintFix() override { return cli_->lintFix(); }
  EnvelopeReply<ModelPullPayload> pullModel(const std::optional<QString>& model,
                                            const QString& engine) override {
    return cli_->pullModel(model, engine);
  }
  EnvelopeReply<InitPayload> initVault(const QString& root, const std::optional<QString>& name,
                                       std::optional<qint64> fiscalYearStart,
                                       bool demo) override {
    return cli_->initVault(root, name, fiscalYearStart, demo);
  }

  EnvelopeReply<DoctypeCatalogPayload> doctypeCatalog() override { return cli_->doctypeCatalog(); }
  Reply<CLIResult<QStringList>> doctypesInUse(qint64 limit) override {
    return cli_->doctypesInUse(limit);
  }
  EnvelopeReply<DoctorPayload> vaultDoctor() override { return cli_->doctor(); }
  EnvelopeReply<DoctorPayload> machineDoctor() override { return cli_->machineDoctor(); }

 private:
  TavroCLI* cli_;  // a child
};

}  // namespace tavro::app
