// What the vault.yaml editor asks of tavro: which file the vault is, and what
// the doctor says about a file. TavroCLI answers by running the program;
// tests answer in process (Run::inProcess). Every answer is a Reply whose run
// can be cancelled; a cancelled one ends with TavroCLIError `cancelled`.
#pragma once

#include <QObject>
#include <QString>

#include "core/cli/cli_error.hpp"
#include "core/cli/doctor_payload.hpp"
#include "core/cli/envelope.hpp"
#include "core/cli/run.hpp"

namespace tavro::app {

class VaultDoctor : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // The vault.yaml and display name of the runner's vault choice; a report
  // without a usable "vault" check fails with commandFailed.
  virtual Reply<CLIResult<VaultIdentity>> vaultIdentity() = 0;
  // The doctor report of exactly this vault.yaml, failing checks included.
  virtual Reply<CLIResult<Envelope<DoctorPayload>>> doctor(const QString& vaultFile) = 0;
};

}  // namespace tavro::app
