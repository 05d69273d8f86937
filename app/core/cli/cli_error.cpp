/*
 * Builds the error values for running tavro and turns them into the text shown to people. Each
 * factory fills in the fields that belong to its kind and leaves the rest at their defaults, so a
 * caller adds extras such as the problem afterwards. description() then switches on the kind and
 * reads those same fields, which means a new kind needs both a factory and a case there. Wording
 * comes from cli_texts; the helpers here only choose, cut and join it.
 */
#include "core/cli/cli_error.hpp"

#include <cmath>
#include <csignal>

#include "core/cli/cli_texts.hpp"

namespace tavro::app {

namespace texts = cli_texts;

TavroCLIError TavroCLIError::binaryNotFound(BinaryNotFound notFound) {
  return {.kind = Kind::binaryNotFound, .notFound = std::move(notFound)};
}

TavroCLIError TavroCLIError::launchFailed(QString reason) {
  return {.kind = Kind::launchFailed, .reason = std::move(reason)};
}

TavroCLIError TavroCLIError::timedOut(double seconds, QStringList arguments, CommandKind command) {
  return {.kind = Kind::timedOut,
          .seconds = seconds,
          .arguments = std::move(arguments),
          .command = command};
}

TavroCLIError TavroCLIError::commandFailed(QString message, std::optional<QString> hint,
                                           int exitCode) {
  return {.kind = Kind::commandFailed,
          .message = std::move(message),
          .hint = std::move(hint),
          .exitCode = exitCode};
}

TavroCLIError TavroCLIError::undecodable(QString reason, QString raw, int exitCode, bool signalled) {
  return {.kind = Kind::undecodable,
          .reason = std::move(reason),
          .raw = std::move(raw),
          .exitCode = exitCode,
          .signalled = signalled};
}

TavroCLIError TavroCLIError::cancelled(CommandKind command) {
  return {.kind = Kind::cancelled, .command = command};
}

TavroCLIError TavroCLIError::preconditionFailed(QString message) {
  return {.kind = Kind::preconditionFailed, .message = std::move(message)};
}

namespace {

constexpr qsizetype kRawLimit = 400;

QStringView closing(CommandKind command) {
  return command == CommandKind::mutation ? texts::kPartlyApplied : texts::kNothingChanged;
}

// A reason tavro gave, in the app's words; none for a code this app does
// not know, whose sentence is shown instead.
std::optional<QString> reasonInWords(const TavroCLIError& error) {
  // Matches the code exactly against the table. Without a path, or for an entry with no path
  // wording, the plain text is used, so a bare %1 never reaches the reader.
  if (!error.reasonCode) return std::nullopt;
  const QString path = error.reasonPath.value_or(QString());
  for (const texts::ReasonWords& words : texts::kReasonWords) {
    if (*error.reasonCode != words.code) continue;
    if (words.withPath.isEmpty() || path.isEmpty()) return words.text.toString();
    return words.withPath.toString().arg(path);
  }
  return std::nullopt;
}

// The first `limit` code points, never splitting a surrogate pair.
QString cutRaw(const QString& raw) {
  // Counts code points but advances in UTF-16 units: 400 emoji take 800 units and come back whole,
  // while 401 are cut at unit 800 and get the ellipsis.
  qsizetype units = 0;
  for (qsizetype points = 0; points < kRawLimit; ++points) {
    if (units >= raw.size()) return raw;
    // A high surrogate at the very end has no partner, so it counts as one unit and the index
    // stays within the text.
    units += (raw.at(units).isHighSurrogate() && units + 1 < raw.size()) ? 2 : 1;
  }
  if (units >= raw.size()) return raw;
  return raw.left(units) + texts::kEllipsis.toString();
}

}  // namespace

std::optional<QString> TavroCLIError::signalInWords(int signal) {
  switch (signal) {
    case SIGKILL: return texts::kKilled.toString();
    case SIGXFSZ: return texts::kPastFileSizeLimit.toString();
    case SIGTERM:
    case SIGINT:
    case SIGHUP: return texts::kAskedToStop.toString();
    // Other positive numbers, such as SIGSEGV, read as a crash; zero or below names no signal.
    default: return signal > 0 ? std::optional(texts::kCrashed.toString()) : std::nullopt;
  }
}

QString TavroCLIError::description() const {
  switch (kind) {
    case Kind::binaryNotFound:
      return notFound.description();
    case Kind::launchFailed:
      return concat({texts::kLaunchFailed, reason});
    case Kind::timedOut:
      // Passing 0 collapses nothing, so the full command line is shown. Seconds are truncated:
      // 59.9 reads as 59.
      return concat({u"`", displayCommand(arguments, 0), u"`", texts::kDidNotFinishWithin,
                     QString::number(static_cast<qint64>(std::trunc(seconds))), texts::kWasStopped,
                     closing(command)});
    case Kind::commandFailed:
      // A known reason code wins over both message and hint; an unknown one falls through to them.
      if (const std::optional<QString> words = reasonInWords(*this)) return *words;
      return hint ? message + u'\n' + *hint : message;
    case Kind::undecodable:
      if (signalled) {
        // exitCode holds the signal number here. If it names no signal, the general text below is
        // used.
        if (const std::optional<QString> how = signalInWords(exitCode)) return *how + texts::kBeforeItAnswered.toString();
      }
      return concat({texts::kUndecodableOpen, reason, texts::kUndecodableExit,
                     QString::number(exitCode), texts::kUndecodableClose, u"\n", cutRaw(raw)});
    case Kind::cancelled:
      return concat({texts::kCancelled, closing(command)});
    case Kind::preconditionFailed:
      return message;
  }
  return {};
}

}  // namespace tavro::app
