// What the vault registry asks tavro about one vault: the doctor, the vault
// identity, a count, lint and the doctype catalog. Every load of a vault's
// facts and every editor the registry hands out gets a runner of its own,
// made by a VaultCLIFactory for that path; TavroVaultCLI runs the program,
// tests answer in process in any order.
#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "core/cli/binary_resolver.hpp"
#include "core/cli/find_lint_payload.hpp"
#include "core/cli/move_resolve_payload.hpp"
#include "core/cli/tavro_cli.hpp"
#include "core/cli/vault_doctor.hpp"

namespace tavro::app {

class VaultCLI : public VaultDoctor {
  Q_OBJECT

 public:
  using VaultDoctor::VaultDoctor;

  // `doctor --json` of the runner's vault; failing checks are an envelope.
  virtual EnvelopeReply<DoctorPayload> vaultDoctor() = 0;
  virtual EnvelopeReply<FindPayload> find(const FindQuery& query) = 0;
  // A "findings" answer is an envelope, not a failure.
  virtual EnvelopeReply<LintPayload> lint() = 0;
  virtual EnvelopeReply<DoctypeCatalogPayload> doctypeCatalog() = 0;
  // The questions are asked through `questions`, shared with every runner
  // asking there (QuestionCache); a runner that runs no program shares nothing.
  virtual void shareAnswers(QuestionCache* questions) { (void)questions; }
};

// TavroCLI, pointed at one vault.
class TavroVaultCLI : public VaultCLI {
  Q_OBJECT

 public:
  // An empty path passes no --vault: tavro decides.
  TavroVaultCLI(BinaryResolver resolver, const QString& path);

  Reply<CLIResult<VaultIdentity>> vaultIdentity() override { return cli_->vaultIdentity(); }
  Reply<CLIResult<Envelope<DoctorPayload>>> doctor(const QString& vaultFile) override {
    return cli_->doctor(vaultFile);
  }
  EnvelopeReply<DoctorPayload> vaultDoctor() override { return cli_->doctor(); }
  EnvelopeReply<FindPayload> find(const FindQuery& query) override { return cli_->find(query); }
  EnvelopeReply<LintPayload> lint() override { return cli_->lint(); }
  EnvelopeReply<DoctypeCatalogPayload> doctypeCatalog() override { return cli_->doctypeCatalog(); }
  void shareAnswers(QuestionCache* questions) override { cli_->setQuestions(questions); }

 private:
  TavroCLI* cli_;  // a child
};

// Makes the runner of one vault path.
using VaultCLIFactory = std::function<std::unique_ptr<VaultCLI>(const QString& path)>;

// Runners that find tavro as the app does: the process environment at the
// time of each call, `isExecutable` and the copy beside the app.
VaultCLIFactory defaultVaultCLIFactory(IsExecutable isExecutable = defaultIsExecutable);

}  // namespace tavro::app
