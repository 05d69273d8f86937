#include "core/shell/app_model.hpp"

#include <QProcessEnvironment>

namespace tavro::app {

AppModel::AppModel(QObject* parent)
    : AppModel(BinaryResolver{QProcessEnvironment::systemEnvironment(), defaultIsExecutable, defaultBundledPath()},
               parent) {}

AppModel::AppModel(BinaryResolver resolver, QObject* parent)
    : QObject(parent), cli_(std::make_unique<TavroCLI>(std::move(resolver))) {}

quint64 AppModel::start() {
  const quint64 generation = ++generation_;
  const CLIResult<ResolvedBinary> found = cli_->binary();
  if (!found) {
    fail(found.error());
    QMetaObject::invokeMethod(this, [this, generation] { Q_EMIT startEnded(generation); }, Qt::QueuedConnection);
    return generation;
  }
  if (binary_ != *found) {
    binary_ = *found;
    Q_EMIT changed();
  }
  Reply<CLIResult<QString>> reply = cli_->version();
  running_.insert(generation, reply);
  reply.onFinished(this, [this, generation](const CLIResult<QString>& answer) {
    running_.remove(generation);
    const bool latest = generation == generation_;
    const bool cancelled = !answer && answer.error().kind == TavroCLIError::Kind::cancelled;
    if (latest && !cancelled) {
      if (answer) {
        cliVersion_ = *answer;
        skew_ = VersionCheck::evaluate(*answer);
        startupProblem_.reset();
        startupSearch_.reset();
        Q_EMIT changed();
      } else {
        fail(answer.error());
      }
    }
    Q_EMIT startEnded(generation);
  });
  return generation;
}

void AppModel::cancelStart(quint64 generation) {
  const auto it = running_.constFind(generation);
  if (it != running_.constEnd()) it->cancel();
}

void AppModel::cancelAll() {
  for (const auto& reply : std::as_const(running_)) reply.cancel();
}

void AppModel::fail(const TavroCLIError& error) {
  startupProblem_ = error.description();
  if (error.kind == TavroCLIError::Kind::binaryNotFound) {
    startupSearch_ = error.notFound;
  } else {
    startupSearch_.reset();
  }
  Q_EMIT changed();
}

}  // namespace tavro::app
