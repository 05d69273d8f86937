// Runners for the vault registry that answer in process: every question is
// recorded with its vault path and stays open until answered, at once by
// `answer` or later by the test, in any order. Answers are tavro's own JSON,
// read by the decoders the real runner uses.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "app/support/core_support.hpp"
#include "core/cli/envelope.hpp"
#include "core/cli/run.hpp"
#include "core/cli/tavro_cli.hpp"
#include "core/vaults/vault_cli.hpp"

namespace tavro::app::test {

class ScriptedVaults {
 public:
  // One question: "doctor", "identity", "find", "lint" or "doctypes".
  struct Ask {
    QString path;
    QString question;
    std::shared_ptr<Run> run;
    bool isOpen() const { return !run->isFinished() && !answered; }
    bool answered = false;
  };

  // The answer of a question, or none to leave it open. Good answers by
  // default: a vault named after its path with 3 documents, one warning and
  // a catalog of 2.
  std::function<std::optional<CommandOutput>(const QString& path, const QString& question)>
      answer = [](const QString& path, const QString& question) {
        return std::optional(good(path, question));
      };

  ~ScriptedVaults() {
    for (const Ask& a : asks_) a.run->cancel();
    waitUntil([this] {
      for (const Ask& a : asks_) {
        if (!a.run->isFinished()) return false;
      }
      return true;
    });
  }

  VaultCLIFactory factory() {
    return [this](const QString& path) -> std::unique_ptr<VaultCLI> {
      ++runners_;
      return std::make_unique<Runner>(this, path);
    };
  }
  // Runners made so far.
  int runners() const { return runners_; }

  const QList<Ask>& asks() const { return asks_; }
  // The questions asked about `path`, in order.
  QStringList asked(const QString& path) const {
    QStringList out;
    for (const Ask& a : asks_) {
      if (a.path == path) out.append(a.question);
    }
    return out;
  }
  // The index of the first open question of `path` (any question when
  // empty), or -1.
  qsizetype open(const QString& path, const QString& question = {}) const {
    for (qsizetype i = 0; i < asks_.size(); ++i) {
      if (asks_[i].path == path && asks_[i].isOpen() &&
          (question.isEmpty() || asks_[i].question == question)) {
        return i;
      }
    }
    return -1;
  }
  // Answers an open question now (it ends from the event loop).
  void finish(qsizetype i, CommandOutput output) {
    asks_[i].answered = true;
    asks_[i].run->finishWith(std::move(output));
  }
  void finishGood(qsizetype i) { finish(i, good(asks_[i].path, asks_[i].question)); }

  // --- Answers ------------------------------------------------------------------

  static CommandOutput envelope(const QString& command, QJsonObject payload, int exit = 0,
                                const QString& status = QStringLiteral("ok")) {
    payload.insert("command", command);
    payload.insert("status", status);
    payload.insert("schema_version", 1);
    return CommandOutput{{}, exit, QJsonDocument(payload).toJson(QJsonDocument::Compact), {}};
  }
  // An error envelope on standard error.
  static CommandOutput failure(const QString& command, const QString& message, int exit = 1) {
    const QJsonObject error{{"command", command},
                            {"status", "error"},
                            {"schema_version", 1},
                            {"message", message}};
    return CommandOutput{{}, exit, {}, QJsonDocument(error).toJson(QJsonDocument::Compact)};
  }
  // A doctor report whose "vault" check has this status and detail.
  static CommandOutput doctorReport(const QString& vaultStatus, const QString& detail,
                                    const std::optional<QString>& name) {
    QJsonObject payload{
        {"ok", vaultStatus != "fail"},
        {"checks", QJsonArray{QJsonObject{
                       {"name", "vault"}, {"status", vaultStatus}, {"detail", detail}}}}};
    if (name) payload.insert("vault_name", *name);
    return envelope("doctor", payload, vaultStatus == "fail" ? 1 : 0,
                    vaultStatus == "fail" ? "error" : "ok");
  }
  static QString nameOf(const QString& path) {
    return path.isEmpty() ? QStringLiteral("Chosen") : QStringLiteral("Vault ") + path;
  }
  static CommandOutput good(const QString& path, const QString& question) {
    if (question == "doctor" || question == "identity") {
      return doctorReport("ok", (path.isEmpty() ? "/chosen" : path) + "/vault.yaml", nameOf(path));
    }
    if (question == "find") return envelope("find", {{"count", 3}, {"results", QJsonArray{}}});
    if (question == "lint") {
      const QJsonObject finding{{"rule", "naming"},
                                {"severity", "warning"},
                                {"path", "a.pdf"},
                                {"message", "bad name"},
                                {"fixable", false}};
      return envelope("lint", {{"findings", QJsonArray{finding}}, {"counts", QJsonObject{{"warning", 1}}}});
    }
    const QJsonArray doctypes{QJsonObject{{"name", "invoice"}, {"source", "built-in"}},
                              QJsonObject{{"name", "payslip"}, {"source", "built-in"}}};
    return envelope("doctypes", {{"doctypes", doctypes}, {"counts", QJsonObject{{"total", 2}}}});
  }

 private:
  class Runner : public VaultCLI {
   public:
    Runner(ScriptedVaults* owner, QString path) : owner_(owner), path_(std::move(path)) {}

    Reply<CLIResult<VaultIdentity>> vaultIdentity() override {
      return owner_->ask<VaultIdentity>(
          path_, "identity", [](const CommandOutput& out) -> CLIResult<VaultIdentity> {
            auto report = TavroCLI::doctorEnvelope(out);
            if (!report) return std::unexpected(report.error());
            return TavroCLI::vaultIdentityOf(*report);
          });
    }
    Reply<CLIResult<Envelope<DoctorPayload>>> doctor(const QString&) override {
      return vaultDoctor();
    }
    EnvelopeReply<DoctorPayload> vaultDoctor() override {
      return owner_->ask<Envelope<DoctorPayload>>(path_, "doctor", &TavroCLI::doctorEnvelope);
    }
    EnvelopeReply<FindPayload> find(const FindQuery& query) override {
      EXPECT_EQ(TavroCLI::findArguments(query), (QStringList{"find", "--limit", "1"}));
      return owner_->ask<Envelope<FindPayload>>(path_, "find", &decode<FindPayload>);
    }
    EnvelopeReply<LintPayload> lint() override {
      return owner_->ask<Envelope<LintPayload>>(path_, "lint", &decode<LintPayload>);
    }
    EnvelopeReply<DoctypeCatalogPayload> doctypeCatalog() override {
      return owner_->ask<Envelope<DoctypeCatalogPayload>>(path_, "doctypes",
                                                          &decode<DoctypeCatalogPayload>);
    }

   private:
    ScriptedVaults* owner_;
    QString path_;
  };

  template <class T>
  Reply<CLIResult<T>> ask(const QString& path, const QString& question,
                          std::function<CLIResult<T>(const CommandOutput&)> read) {
    std::shared_ptr<Run> run = Run::inProcess(CommandKind::query);
    asks_.append(Ask{path, question, run});
    if (std::optional<CommandOutput> now = answer(path, question)) {
      asks_.last().answered = true;
      run->finishWith(std::move(*now));
    }
    return Reply<CLIResult<T>>(run, [read](const Run::Result& result) -> CLIResult<T> {
      if (!result) return std::unexpected(result.error());
      return read(*result);
    });
  }

  QList<Ask> asks_;
  int runners_ = 0;
};

}  // namespace tavro::app::test
