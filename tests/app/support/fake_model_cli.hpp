// A stand-in for the app model's runner that answers in process: every call is
// recorded with the argument list the real runner would run, and stays open
// until the test answers it, in any order, with a value or an error.
#pragma once

#include <any>
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "core/cli/envelope.hpp"
#include "core/cli/run.hpp"
#include "core/cli/tavro_cli.hpp"
#include "core/shell/model_cli.hpp"

namespace tavro::app::test {

class FakeModelCLI : public ModelCLI {
 public:
  struct Call {
    QString method;                // e.g. "find"
    QStringList arguments;         // as the real runner builds them, without --vault and --json
    std::optional<QString> vault;  // the runner's vault at the call
    std::shared_ptr<Run> run;
    std::shared_ptr<std::any> answer;  // CLIResult<V> of the method's value V
    bool answered = false;             // by the test

    bool isOpen() const { return !answered && !run->isFinished(); }
    bool wasCancelled() const {
      return run->isFinished() && !run->result() &&
             run->result().error().kind == TavroCLIError::Kind::cancelled;
    }
  };

  FakeModelCLI() : preview_(BinaryResolver{}) {}
  // Ends the calls still open (as cancelled), so their runs can go; the
  // event loop must turn once more for that.
  ~FakeModelCLI() override {
    for (const Call& c : calls_) c.run->cancel();
  }

  // What binary() answers: found at /fake/tavro unless set otherwise.
  CLIResult<ResolvedBinary> found =
      ResolvedBinary{QStringLiteral("/fake/tavro"), ResolvedBinary::Source::environment};

  const QList<Call>& calls() const { return calls_; }
  Call& call(qsizetype i) { return calls_[i]; }
  // The methods called, in order.
  QStringList methods() const {
    QStringList out;
    for (const Call& c : calls_) out.append(c.method);
    return out;
  }
  // The index of the first open call of `method`, or -1.
  qsizetype open(const QString& method) const {
    for (qsizetype i = 0; i < calls_.size(); ++i) {
      if (calls_[i].method == method && calls_[i].isOpen()) return i;
    }
    return -1;
  }
  qsizetype count(const QString& method) const { return methods().count(method); }

  // Ends call i with `value` (the method's value: an envelope, a text, …).
  template <class V>
  void answer(qsizetype i, V value) {
    *calls_[i].answer = CLIResult<V>(std::move(value));
    calls_[i].answered = true;
    calls_[i].run->finishWith(CommandOutput{});
  }
  // Ends call i with `error`.
  void fail(qsizetype i, TavroCLIError error) {
    calls_[i].answered = true;
    calls_[i].run->finishWith(std::unexpected(std::move(error)));
  }
  // Ends a call whose answer is only that it ended (`use V`).
  void finish(qsizetype i) {
    calls_[i].answered = true;
    calls_[i].run->finishWith(CommandOutput{});
  }

  // An answer of status "ok" (or `status`) with these warnings.
  template <class T>
  static Envelope<T> envelope(T payload, QStringList warnings = {},
                              const QString& status = QStringLiteral("ok"), int exitCode = 0) {
    return Envelope<T>{EnvelopeHeader{QStringLiteral("fake"), status, 1, std::move(warnings)},
                       std::move(payload), exitCode};
  }
  static Envelope<FindPayload> counted(qint64 count) {
    FindPayload payload;
    payload.count = count;
    return envelope(payload);
  }

  // --- ModelCLI ----------------------------------------------------------------

  void setVault(const std::optional<QString>& vault) override {
    vault_ = (vault && vault->isEmpty()) ? std::nullopt : vault;
    preview_.setVault(vault_);
  }
  CLIResult<ResolvedBinary> binary() override { return found; }
  void forgetBinary() override { ++forgotten; }
  int forgotten = 0;
  QString previewCommand(const QStringList& arguments, qsizetype collapsingPaths) const override {
    return preview_.previewCommand(arguments, collapsingPaths);
  }
  QString previewFiling(const QList<Proposal>& ticked,
                        const std::optional<HumanClassification>& applying) const override {
    return preview_.previewFiling(ticked, applying);
  }

  Reply<CLIResult<QString>> version() override { return open<QString>("version", {"--version"}); }
  std::shared_ptr<Run> shareVaultChoice(const std::optional<QString>& vault) override {
    const QString path = vault.value_or(QString());
    return add("use", {"use", path.isEmpty() ? QStringLiteral("--clear") : path},
               CommandKind::query)
        .run;
  }
  // Answered with the vault saved (std::optional<QString>), or with the
  // whole choice (TavroCLI::SharedChoice).
  Reply<TavroCLI::SharedChoice> sharedVault() override {
    const Call& c = add("sharedVault", {"use", "--json"}, CommandKind::query);
    return Reply<TavroCLI::SharedChoice>(c.run, [slot = c.answer](const Run::Result& r) -> TavroCLI::SharedChoice {
      if (!r || !slot->has_value()) return {};
      if (const auto* choice = std::any_cast<CLIResult<TavroCLI::SharedChoice>>(slot.get())) {
        return *choice ? **choice : TavroCLI::SharedChoice{};
      }
      const auto& value = std::any_cast<const CLIResult<std::optional<QString>>&>(*slot);
      return {.vault = value ? *value : std::nullopt};
    });
  }
  Reply<CLIResult<VaultIdentity>> vaultIdentity() override {
    return open<VaultIdentity>("vaultIdentity", {"doctor"});
  }
  Reply<CLIResult<Envelope<DoctorPayload>>> doctor(const QString& vaultFile) override {
    return open<Envelope<DoctorPayload>>("doctorOf", {"--vault", vaultFile, "doctor"});
  }
  EnvelopeReply<FindPayload> find(const FindQuery& query) override {
    return open<Envelope<FindPayload>>("find", TavroCLI::findArguments(query));
  }
  EnvelopeReply<LintPayload> lint() override {
    return open<Envelope<LintPayload>>("lint", {"lint"});
  }

  EnvelopeReply<IngestPayload> proposeIngest(
      const QStringList& paths, const std::optional<HumanClassification>& applying) override {
    return open<Envelope<IngestPayload>>("proposeIngest",
                                         TavroCLI::proposeIngestArguments(paths, applying));
  }
  EnvelopeReply<IngestPayload> fileProposals(
      const QList<Proposal>& ticked, const std::optional<HumanClassification>& applying) override {
    return open<Envelope<IngestPayload>>(
        "fileProposals", TavroCLI::fileProposalsArguments(ticked, applying), CommandKind::mutation);
  }
  EnvelopeReply<MovePayload> move(const QString& source, const QString& destination) override {
    return open<Envelope<MovePayload>>("move", TavroCLI::moveArguments(source, destination),
                                       CommandKind::mutation);
  }
  EnvelopeReply<ResolvePayload> resolveForSend(const QString& reference) override {
    return open<Envelope<ResolvePayload>>("resolveForSend",
                                          {"resolve", "--for-send", "--", reference});
  }
  EnvelopeReply<ResolvePayload> resolveForSendConfirmed(const QString& reference,
                                                        bool confirmedByUser) override {
    QStringList arguments = TavroCLI::resolveForSendConfirmedArguments(reference);
    if (!confirmedByUser) arguments.append("<not confirmed>");
    return open<Envelope<ResolvePayload>>("resolveForSendConfirmed", arguments,
                                          CommandKind::mutation);
  }
  EnvelopeReply<LintPayload> lintFix() override {
    return open<Envelope<LintPayload>>("lintFix", {"lint", "--fix", "--yes"},
                                       CommandKind::mutation);
  }
  EnvelopeReply<ModelPullPayload> pullModel(const std::optional<QString>& model,
                                            const QString& engine) override {
    return open<Envelope<ModelPullPayload>>(
        "pullModel", TavroCLI::pullModelArguments(model, engine), CommandKind::mutation);
  }
  EnvelopeReply<InitPayload> initVault(const QString& root, const std::optional<QString>& name,
                                       std::optional<qint64> fiscalYearStart,
                                       bool demo) override {
    return open<Envelope<InitPayload>>(
        "initVault", TavroCLI::initArguments(root, name, fiscalYearStart, demo),
        CommandKind::mutation);
  }
  EnvelopeReply<DoctypeCatalogPayload> doctypeCatalog() override {
    return open<Envelope<DoctypeCatalogPayload>>("doctypeCatalog", {"doctypes"});
  }
  Reply<CLIResult<QStringList>> doctypesInUse(qint64 limit) override {
    return open<QStringList>("doctypesInUse", TavroCLI::findArguments({.limit = limit}));
  }
  EnvelopeReply<DoctorPayload> vaultDoctor() override {
    return open<Envelope<DoctorPayload>>("vaultDoctor", {"doctor"});
  }
  EnvelopeReply<DoctorPayload> machineDoctor() override {
    return open<Envelope<DoctorPayload>>("machineDoctor", {"doctor"});
  }

 public:
  // A call of any name and kind, answered like the others (for runs the
  // interface does not name).
  template <class V>
  Reply<CLIResult<V>> request(const QString& method, QStringList arguments, CommandKind kind) {
    return open<V>(method, std::move(arguments), kind);
  }

 protected:
  // Records a call answered later.
  Call& add(const QString& method, QStringList arguments, CommandKind kind) {
    calls_.append(Call{method, std::move(arguments), vault_, Run::inProcess(kind),
                       std::make_shared<std::any>(), false});
    return calls_.last();
  }
  template <class V>
  Reply<CLIResult<V>> open(const QString& method, QStringList arguments,
                           CommandKind kind = CommandKind::query) {
    const Call& c = add(method, std::move(arguments), kind);
    return Reply<CLIResult<V>>(c.run, [slot = c.answer](const Run::Result& r) -> CLIResult<V> {
      if (!r) return std::unexpected(r.error());
      return std::any_cast<const CLIResult<V>&>(*slot);
    });
  }

 private:
  QList<Call> calls_;
  std::optional<QString> vault_;
  TavroCLI preview_;  // builds the previews; runs nothing
};

}  // namespace tavro::app::test
