/*
 * Turns a tavro subcommand into a child run: finds the binary, puts the chosen vault in front of
 * the arguments and starts the process. An ordinary run passes through run(), which may hand a
 * question to the shared QuestionCache, and ends in execute(), the one place that launches and
 * counts mutations. The calls about the saved vault choice skip both the vault arguments and the
 * cache. A binary that cannot be found comes back as a run that has already failed, so callers
 * handle one kind of result.
 */
#include "core/cli/tavro_cli.hpp"

#include "core/cli/question_cache.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace tavro::app {

namespace {

// The answer of `use --json`; nothing else of it matters.
struct UseAnswer {
  std::optional<QString> vault;
  std::optional<QString> settings;
  static UseAnswer read(FieldReader& r) {
    return {.vault = r.optional<QString>(u"vault"), .settings = r.optional<QString>(u"settings")};
  }
};

// The answer of a `use --json` run; none where anything failed. Standard
// output alone, no header check, exit code ignored.
std::optional<UseAnswer> useAnswer(const Run::Result& result) {
  if (!result) return std::nullopt;
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(result->standardOutput, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  FieldReader reader(document.object());
  UseAnswer answer = UseAnswer::read(reader);
  // Asked only after both fields were read, since the reader gathers failures as it goes.
  if (reader.failed()) return std::nullopt;
  return answer;
}

std::optional<QString> nonEmpty(const std::optional<QString>& text) {
  return text && !text->isEmpty() ? text : std::nullopt;
}

}  // namespace

TavroCLI::TavroCLI(BinaryResolver resolver, std::optional<QString> vault, QObject* parent)
    : VaultDoctor(parent), resolver_(std::move(resolver)), vault_(std::move(vault)) {}

void TavroCLI::setVault(const std::optional<QString>& vault) {
  vault_ = (vault && vault->isEmpty()) ? std::nullopt : vault;
}

CLIResult<ResolvedBinary> TavroCLI::binary() {
  // Only a success is remembered; after a failure the next call searches again.
  if (cached_) return *cached_;
  auto found = resolver_.resolve();
  if (!found) return std::unexpected(TavroCLIError::binaryNotFound(std::move(found.error())));
  cached_ = *found;
  return *found;
}

void TavroCLI::setQuestions(QuestionCache* questions) { questions_ = questions; }

void TavroCLI::forgetBinary() {
  cached_.reset();
}

// The pair must lead the list: QuestionCache::split recognises "--vault" at index 0 only.
QStringList TavroCLI::vaultArguments() const {
  if (!vault_ || vault_->isEmpty()) return {};
  return {QStringLiteral("--vault"), *vault_};
}

std::shared_ptr<Run> TavroCLI::run(QStringList arguments, double timeoutSeconds,
                                   CommandKind kind, IncludeVault includeVault,
                                   Detached detached) {
  const CLIResult<ResolvedBinary> program = binary();
  if (!program) return Run::failed(program.error(), kind);
  QStringList full = includeVault == IncludeVault::yes ? vaultArguments() : QStringList();
  full += arguments;
  // The cache key holds the arguments but not the detachment, so a detached run must not share
  // answers with one that inherits the environment.
  if (questions_ && includeVault == IncludeVault::yes && detached == Detached::no &&
      QuestionCache::keeps(full, kind)) {
    // The references stay valid because ask calls the starter, if at all, before it returns.
    return questions_->ask(full, kind, [&, path = program->path] {
      return execute(path, full, timeoutSeconds, kind, detached);
    });
  }
  return execute(program->path, std::move(full), timeoutSeconds, kind, detached);
}

std::shared_ptr<Run> TavroCLI::execute(const QString& executable, QStringList arguments,
                                       double timeoutSeconds, CommandKind kind,
                                       Detached detached) {
  std::shared_ptr<Run> started =
      Run::start(executable, std::move(arguments), timeoutSeconds * timeScale_, kind, detached);
  // Finished is emitted once and from the event loop, so each increment gets its decrement
  // afterwards, even when the launch fails.
  if (kind == CommandKind::mutation) {
    ++mutationsInFlight_;
    Q_EMIT mutationsInFlightChanged(mutationsInFlight_);
    connect(started.get(), &Run::finished, this, [this] {
      --mutationsInFlight_;
      Q_EMIT mutationsInFlightChanged(mutationsInFlight_);
    });
  }
  return started;
}

// Null or empty clears the choice. Run as a query, it leaves mutationsInFlight_ alone.
std::shared_ptr<Run> TavroCLI::shareVaultChoice(const std::optional<QString>& vault) {
  const CLIResult<ResolvedBinary> program = binary();
  if (!program) return Run::failed(program.error(), CommandKind::query);
  QStringList arguments{QStringLiteral("use")};
  arguments += (vault && !vault->isEmpty()) ? *vault : QStringLiteral("--clear");
  return execute(program->path, arguments, Timeout::use, CommandKind::query, Detached::no);
}

std::shared_ptr<Run> TavroCLI::askUse() {
  const CLIResult<ResolvedBinary> program = binary();
  return program ? execute(program->path, {QStringLiteral("use"), QStringLiteral("--json")}, Timeout::use,
                           CommandKind::query, Detached::no)
                 : Run::failed(program.error(), CommandKind::query);
}

// A failed run and an absent choice both read as empty fields.
Reply<TavroCLI::SharedChoice> TavroCLI::sharedChoice() {
  return Reply<SharedChoice>(askUse(), [](const Run::Result& result) -> SharedChoice {
    const std::optional<UseAnswer> answer = useAnswer(result);
    if (!answer) return {};
    return {.vault = nonEmpty(answer->vault), .file = nonEmpty(answer->settings)};
  });
}

Reply<std::optional<QString>> TavroCLI::sharedVault() {
  return Reply<std::optional<QString>>(askUse(), [](const Run::Result& result) -> std::optional<QString> {
    const std::optional<UseAnswer> answer = useAnswer(result);
    return answer ? nonEmpty(answer->vault) : std::nullopt;
  });
}

QString TavroCLI::previewCommand(const QStringList& arguments, qsizetype collapsingPaths) const {
  // With 10 arguments and 6 paths, kept is 4; with 3 paths nothing collapses and kept is 10. The
  // size check keeps kept from going negative.
  const bool collapse = collapsingPaths >= 4 && arguments.size() >= collapsingPaths;
  const qsizetype kept = collapse ? arguments.size() - collapsingPaths : arguments.size();
  QStringList shown = vaultArguments();
  // Only the head goes through withJsonFlag, so the paths stay last, where displayCommand is told
  // to collapse them.
  shown += withJsonFlag(arguments.first(kept));
  shown += arguments.sliced(kept);
  return tavro::app::displayCommand(shown, collapse ? collapsingPaths : 0);
}

}  // namespace tavro::app
