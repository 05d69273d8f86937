// Checking and repairing the vault, handing out a document through the
// confidential gate, the doctor of the vault and of this computer, and
// downloading model weights.
#include <algorithm>

#include <QFileInfo>

#include "core/cli/command.hpp"
#include "core/cli/question_cache.hpp"
#include "core/lint/lint_screen.hpp"
#include "core/shell/app_model.hpp"
#include "core/shell/model_texts.hpp"
#include "core/vaults/vaults_registry.hpp"

namespace tavro::app {

namespace texts = model_texts;

// --- Lint ----------------------------------------------------------------------------

void AppModel::refreshLint(Afresh afresh) {
  const QString vault = vaultPath();
  // Asked for by a person: checked afresh, whatever the watches saw.
  if (afresh == Afresh::yes) questions_->forget(vault, {QStringLiteral("lint")});
  perform(texts::kCheckingVault.toString(), std::nullopt, {}, [this, vault](const Action& action) {
    action.await(cli_->lint(), [this, vault, action](const Envelope<LintPayload>& answer) {
      lintDetail_ = answer.payload;
      lintSummary_ = answer.payload;
      lintRanAt_ = QDateTime::currentDateTime();
      lintDetailVault_ = vault;
      Q_EMIT lintChanged();
      Q_EMIT dashboardChanged();
      action.finish();
    });
  });
}

void AppModel::applyLintFixes() {
  if (refusedWhileChanging()) return;
  if (lintDetail_ && refusedForOtherVault(lintDetailVault_)) return;
  // What the screen said was unfinished: the repair run finishes it first,
  // and the fresh lint after it says whether it did.
  const QList<LintInterrupted> unfinished = lintDetail_ ? unfinishedChanges(*lintDetail_) : QList<LintInterrupted>();
  perform(
      texts::kApplyingRepairs.toString(), std::nullopt, {},
      [this, unfinished](const Action& action) {
        action.await(cli_->lintFix(), [this, action, unfinished](const Envelope<LintPayload>& answer) {
          const LintPayload& repair = answer.payload;
          lintDetail_ = repair;
          lintSummary_ = repair;
          lintRanAt_ = QDateTime::currentDateTime();
          lintDetailVault_ = vaultPath();
          Q_EMIT lintChanged();
          Q_EMIT dashboardChanged();
          // The findings on show become the fresh lint's, never the ones the
          // repair just fixed.
          countAfterChange([this, action, repair, unfinished, warnings = answer.warnings()] {
            lintDetail_ = lintSummary_;
            lintDetailVault_ = vaultPath();
            Q_EMIT lintChanged();
            raiseAlert(texts::kLintTitle.toString(), repairAlert(repair, unfinished, lintSummary_, warnings));
            action.finish();
          });
        });
      },
      ChangesVault::yes);
}

namespace {

// The folder every path lies in, or none when they lie in more than one.
std::optional<QString> sharedFolder(const QStringList& paths) {
  std::optional<QString> folder;
  for (const QString& path : paths) {
    const QString dir = QFileInfo(path).path();
    if (folder && *folder != dir) return std::nullopt;
    folder = dir;
  }
  return folder;
}

// What finishing one change did, in sentences.
QStringList finishedLines(const LintFinished& done) {
  QStringList lines;
  if (done.isFiling()) {
    lines.append(done.moved >= 1
                     ? texts::kFinishedFilingOf.arg(QString::number(done.moved), QString::number(done.planned))
                     : texts::kFinishedFilingNone.arg(QString::number(done.planned)));
  } else {
    lines.append(texts::kFinishedChange.toString());
  }
  const qsizetype left = done.left.size();
  if (left >= 1) {
    const std::optional<QString> folder = sharedFolder(done.left);
    if (done.isFiling() && folder) {
      lines.append((left == 1 ? texts::kLeftOneIn : texts::kLeftIn).arg(QString::number(left), *folder));
    } else {
      lines.append(left == 1 ? texts::kLeftOne.toString() : texts::kLeft.arg(QString::number(left)));
    }
  }
  if (done.staged.size() == 1) {
    lines.append(texts::kStagedOne.arg(done.staged.first()));
  } else if (done.staged.size() > 1) {
    lines.append(texts::kStagedMany.arg(QString::number(done.staged.size()),
                                        sharedFolder(done.staged).value_or(QFileInfo(done.staged.first()).path())));
  }
  return lines;
}

}  // namespace

QString AppModel::repairAlert(const LintPayload& repair, const QList<LintInterrupted>& unfinished,
                              const std::optional<LintPayload>& fresh, const QStringList& warnings) {
  QStringList lines;
  const QList<LintInterrupted> still = fresh ? unfinishedChanges(*fresh) : QList<LintInterrupted>();
  if (!still.isEmpty()) {
    // Another tavro held the vault: it finishes the change, or the next one does.
    lines.append(texts::kStillUnfinished.toString());
    if (const std::optional<InterruptedNote> note = interruptedNote(fresh)) lines.append(note->details);
  }
  for (const LintFinished& done : repair.finished) lines.append(finishedLines(done));
  if (!unfinished.isEmpty() && still.isEmpty() && repair.finished.isEmpty()) {
    // Finished, but the run did not say what it did.
    const bool filing = std::ranges::any_of(unfinished, [](const LintInterrupted& c) { return c.isFiling(); });
    lines.append((filing && unfinished.size() == 1 ? texts::kFinishedFiling : texts::kFinishedChange).toString());
  }
  // A run that only finished an interrupted change repaired nothing to count.
  if (unfinished.isEmpty() || !repair.fixed.isEmpty()) {
    lines.append((repair.fixed.size() == 1 ? texts::kRepairedOne : texts::kRepairedMany)
                     .arg(QString::number(repair.fixed.size())));
  }
  if (repair.manifest) lines.append(texts::kReverseWith.toString() + shellQuote(*repair.manifest));
  if (!repair.skippedFixes.isEmpty()) {
    lines.append(texts::kCouldNotApply.arg(QString::number(repair.skippedFixes.size())));
  }
  lines.append(warnings);
  return lines.join(u'\n');
}

// --- Resolve for send ------------------------------------------------------------------

void AppModel::setResolvedForSend(std::optional<ResolvePayload> payload) {
  if (!payload && !resolvedForSend_) return;
  resolvedForSend_ = std::move(payload);
  Q_EMIT resolveChanged();
}

void AppModel::requestResolveForSend(const QString& reference) {
  if (refusedWhileChanging()) return;
  setResolvedForSend(std::nullopt);
  const QString vault = vaultPath();
  // What confirming will run, read while the runner points at this request's vault.
  const QString confirmed =
      cli_->previewCommand(TavroCLI::resolveForSendConfirmedArguments(reference), 0);
  perform(texts::kAskingAbout.arg(lastPathComponent(reference)), std::nullopt, {},
          [this, reference, vault, confirmed](const Action& action) {
            action.await(cli_->resolveForSend(reference),
                         [this, reference, vault, confirmed, action](const Envelope<ResolvePayload>& answer) {
                           if (answer.status() == Status::confirmationRequired) {
                             pendingConfirmation_ = answer.payload;
                             pendingResolution_ = PendingResolution{reference, vault, confirmed};
                           } else {
                             resolvedForSend_ = answer.payload;
                           }
                           Q_EMIT resolveChanged();
                           action.finish();
                         });
          });
}

void AppModel::confirmPendingResolution() {
  if (!pendingConfirmation_ || !pendingResolution_) return;
  // Refused while the vault changes, the sheet stays for another try.
  if (refusedWhileChanging()) return;
  const PendingResolution pending = *pendingResolution_;
  const bool otherVault = refusedForOtherVault(pending.vaultPath);
  declinePendingResolution();
  if (otherVault) return;
  // The reference the person chose, never the answer's vault-relative path:
  // that names another file when tavro runs from elsewhere.
  perform(
      texts::kResolvingForSend.toString(), std::nullopt, {},
      [this, reference = pending.reference](const Action& action) {
        action.await(cli_->resolveForSendConfirmed(reference, true),
                     [this, action](const Envelope<ResolvePayload>& answer) {
                       resolvedForSend_ = answer.payload;
                       Q_EMIT resolveChanged();
                       action.finish();
                     });
      },
      ChangesVault::yes);
}

std::optional<QString> AppModel::pendingConfirmationCommand() const {
  if (!pendingConfirmation_ || !pendingResolution_) return std::nullopt;
  return pendingResolution_->command;
}

void AppModel::declinePendingResolution() {
  if (!pendingConfirmation_ && !pendingResolution_) return;
  pendingConfirmation_.reset();
  pendingResolution_.reset();
  Q_EMIT resolveChanged();
}

// --- Doctor ---------------------------------------------------------------------------------

void AppModel::refreshDoctor(Done done) {
  if (done) doctorWaiters_.append(std::move(done));
  if (closed_) {
    release(doctorWaiters_);
    return;
  }
  const quint64 generation = ++doctorGeneration_;
  if (stopDoctorRead_) std::exchange(stopDoctorRead_, nullptr)();
  // Its report covers this computer too (a program installed meanwhile):
  // asked afresh.
  questions_->forget(vaultPath(), {QStringLiteral("doctor")});
  if (!doctorRunning_) {
    doctorRunning_ = true;
    Q_EMIT doctorChanged();
  }
  const EnvelopeReply<DoctorPayload> reply = cli_->vaultDoctor();
  stopDoctorRead_ = [reply] { reply.cancel(); };
  await(reply, [this, generation, vault = vaultPath()](const CLIResult<Envelope<DoctorPayload>>& answer) {
    finishDoctor(generation, vault, answer);
  });
}

void AppModel::finishDoctor(quint64 generation, const QString& vault,
                            const CLIResult<Envelope<DoctorPayload>>& answer) {
  if (generation != doctorGeneration_) return;
  stopDoctorRead_ = nullptr;
  if (vault != vaultPath()) {
    // Asked for the vault the window was pointed at before: nothing of it
    // may stand for the vault in use now.
  } else if (answer) {
    doctorReport_ = answer->payload;
    doctorVault_ = vault;
    doctorError_.reset();
  } else {
    doctorError_ = describe(answer.error());
  }
  doctorRunning_ = false;
  Q_EMIT doctorChanged();
  release(doctorWaiters_);
}

void AppModel::refreshMachineDoctor(Done done) {
  // Set before the run, so a second call meanwhile asks nothing.
  if (machineAsked_ || closed_) {
    if (done) done();
    return;
  }
  machineAsked_ = true;
  const quint64 generation = ++machineGeneration_;
  const EnvelopeReply<DoctorPayload> reply = cli_->machineDoctor();
  stopMachineRead_ = [reply] { reply.cancel(); };
  await(reply, [this, generation, done = std::move(done)](const CLIResult<Envelope<DoctorPayload>>& answer) {
    if (generation != machineGeneration_) {
      if (done) done();
      return;
    }
    stopMachineRead_ = nullptr;
    if (answer) {
      machineReport_ = answer->payload;
      machineError_.reset();
      Q_EMIT doctorChanged();
    } else {
      machineAsked_ = false;
      // Cancelled because its pane went away: nothing to report.
      if (answer.error().kind != TavroCLIError::Kind::cancelled) {
        machineError_ = describe(answer.error());
        Q_EMIT doctorChanged();
      }
    }
    if (done) done();
  });
}

void AppModel::cancelMachineDoctor() {
  if (!stopMachineRead_) return;
  std::exchange(stopMachineRead_, nullptr)();
  // The pane shown again right away asks again, before the stopped child
  // has ended; that child's answer no longer applies.
  ++machineGeneration_;
  machineAsked_ = false;
}

std::optional<DoctorCheck> AppModel::doctorCheck(const QString& name) const {
  if (!doctorReport_) return std::nullopt;
  for (const DoctorCheck& check : doctorReport_->checks) {
    if (check.name == name) return check;
  }
  return std::nullopt;
}

std::optional<DoctorCheck> AppModel::machineCheck(const QString& name) const {
  if (machineReport_) {
    for (const DoctorCheck& check : machineReport_->checks) {
      if (check.name == name) return check;
    }
  }
  if (vaultInvariantChecks().contains(name)) return doctorCheck(name);
  return std::nullopt;
}

const QSet<QString>& AppModel::vaultInvariantChecks() {
  static const QSet<QString> names{
      QStringLiteral("ocr:plaintext"), QStringLiteral("ocr:office"),
      QStringLiteral("ocr:textutil"),  QStringLiteral("ocr:legacyoffice"),
      QStringLiteral("ocr:pdftotext"), QStringLiteral("classify:mlx"),
  };
  return names;
}

// --- Model pull ---------------------------------------------------------------------------

void AppModel::pullModel(const std::optional<QString>& model, const QString& engine) {
  const std::optional<QString> named = (model && !model->isEmpty()) ? model : std::nullopt;
  perform(
      texts::kDownloading.toString(), texts::kDownloadingDetail.toString(),
      [named, engine](ModelCLI& cli) {
        return cli.previewCommand(TavroCLI::pullModelArguments(named, engine), 0);
      },
      [this, named, engine](const Action& action) {
        action.await(cli_->pullModel(named, engine),
                     [this, action](const Envelope<ModelPullPayload>& answer) {
                       lastModelPull_ = answer.payload;
                       Q_EMIT modelPullChanged();
                       refreshDoctor([action] { action.finish(); });
                     });
      },
      ChangesVault::yes);
}

}  // namespace tavro::app
