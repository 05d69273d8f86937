// A stand-in for tavro's vault identity and doctor that answers in process,
// after a delay and with a report the test chooses, and records every call.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTimer>

#include "core/cli/doctor_payload.hpp"
#include "core/cli/envelope.hpp"
#include "core/cli/run.hpp"
#include "core/cli/tavro_cli.hpp"
#include "core/cli/vault_doctor.hpp"

namespace tavro::app::test {

class FakeDoctor : public VaultDoctor {
 public:
  template <class T>
  struct Answer {
    CLIResult<T> result;
    std::chrono::milliseconds delay{0};
  };
  using IdentityAnswer = Answer<VaultIdentity>;
  using DoctorAnswer = Answer<Envelope<DoctorPayload>>;

  // One doctor call as the program would have seen it.
  struct Call {
    QString vaultFile;
    QString folder;         // the file's folder
    mode_t folderMode = 0;  // its permission bits at the call
    QByteArray copy;        // the file's bytes at the call
    qint64 atMs = 0;        // since the fake was made
    std::shared_ptr<Run> run;

    bool cancelled() const {
      return run->isFinished() && !run->result() &&
             run->result().error().kind == TavroCLIError::Kind::cancelled;
    }
  };

  // Answers the identity of `configPath` with `displayName` at once, and
  // every doctor call with a passing report at once.
  explicit FakeDoctor(const QString& configPath = {},
                      std::optional<QString> displayName = std::nullopt) {
    clock_.start();
    identityAnswer = [=] { return IdentityAnswer{VaultIdentity{configPath, displayName}, {}}; };
    passAfter({});
  }

  // Called at each request; change them at will.
  std::function<IdentityAnswer()> identityAnswer;
  std::function<DoctorAnswer(const QString& vaultFile)> doctorAnswer;

  // Every doctor call answers the checks made from its file's path, after `delay`.
  void answerChecks(std::function<QList<DoctorCheck>(const QString& vaultFile)> checks,
                    std::chrono::milliseconds delay = {}) {
    doctorAnswer = [=](const QString& vaultFile) {
      return DoctorAnswer{report(checks(vaultFile)), delay};
    };
  }
  // Every doctor call passes, after `delay`.
  void passAfter(std::chrono::milliseconds delay) {
    answerChecks([](const QString&) { return QList{check("vault", "ok", "x")}; }, delay);
  }

  const QList<Call>& calls() const { return calls_; }
  // The runs of every identity request, oldest first.
  const QList<std::shared_ptr<Run>>& identityRuns() const { return identityRuns_; }
  qint64 nowMs() const { return clock_.elapsed(); }

  // --- Building answers ------------------------------------------------------

  static DoctorCheck check(const QString& name, const QString& status, const QString& detail) {
    return DoctorCheck{.name = name, .status = status, .detail = detail};
  }
  static Envelope<DoctorPayload> report(QList<DoctorCheck> checks) {
    DoctorPayload payload;
    payload.checks = std::move(checks);
    payload.ok = std::none_of(payload.checks.begin(), payload.checks.end(),
                              [](const DoctorCheck& c) { return c.status == u"fail"; });
    return Envelope<DoctorPayload>{EnvelopeHeader{"doctor", payload.ok ? "ok" : "error", 1, {}},
                                   payload, payload.ok ? 0 : 1};
  }
  // What TavroCLI answers when the doctor finds no vault at all.
  static CLIResult<VaultIdentity> noVaultFound() { return TavroCLI::vaultIdentityOf(report({})); }

  // --- VaultDoctor -------------------------------------------------------------

  Reply<CLIResult<VaultIdentity>> vaultIdentity() override {
    std::shared_ptr<Run> run;
    auto reply = later(identityAnswer(), &run);
    identityRuns_.append(run);
    return reply;
  }

  Reply<CLIResult<Envelope<DoctorPayload>>> doctor(const QString& vaultFile) override {
    Call call;
    call.vaultFile = vaultFile;
    call.folder = QFileInfo(vaultFile).path();
    struct stat st {};
    if (::stat(QFile::encodeName(call.folder).constData(), &st) == 0) {
      call.folderMode = st.st_mode & 07777;
    }
    QFile copy(vaultFile);
    if (copy.open(QIODevice::ReadOnly)) call.copy = copy.readAll();
    call.atMs = nowMs();
    auto reply = later(doctorAnswer(vaultFile), &call.run);
    calls_.append(call);
    return reply;
  }

 private:
  // A reply whose run ends after the answer's delay (or when cancelled).
  template <class T>
  static Reply<CLIResult<T>> later(Answer<T> answer, std::shared_ptr<Run>* made = nullptr) {
    std::shared_ptr<Run> run = Run::inProcess(CommandKind::query);
    if (made) *made = run;
    Run::Result outcome = CommandOutput{};
    if (!answer.result) outcome = std::unexpected(answer.result.error());
    QTimer::singleShot(answer.delay, run.get(),
                       [r = run.get(), outcome] { r->finishWith(outcome); });
    return Reply<CLIResult<T>>(run, [value = answer.result](const Run::Result& r) -> CLIResult<T> {
      if (!r) return std::unexpected(r.error());
      return value;
    });
  }

  QElapsedTimer clock_;
  QList<Call> calls_;
  QList<std::shared_ptr<Run>> identityRuns_;
};

}  // namespace tavro::app::test
