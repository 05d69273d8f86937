// The one error of running tavro and reading its answer. Its description is
// the text the app shows to people.
#pragma once

#include <expected>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/cli/binary_resolver.hpp"
#include "core/cli/command.hpp"
#include "core/cli/config_problem.hpp"

namespace tavro::app {

struct TavroCLIError {
  enum class Kind {
    binaryNotFound, launchFailed, timedOut, commandFailed, undecodable, cancelled,
    preconditionFailed
  };

  Kind kind = Kind::cancelled;
  BinaryNotFound notFound;               // binaryNotFound
  QString reason;                        // launchFailed: the system's text; undecodable
  QString message;                       // commandFailed, preconditionFailed
  std::optional<QString> hint;           // commandFailed
  std::optional<ConfigProblem> problem;  // commandFailed: what is wrong with vault.yaml, when that is why
  // commandFailed: why, as tavro's code (docs/json.md), when it gave one;
  // whether it refused before it changed anything; the file or folder the
  // reason names.
  std::optional<QString> reasonCode;
  bool refused = false;
  std::optional<QString> reasonPath;
  double seconds = 0;                    // timedOut
  QStringList arguments;                 // timedOut: the full list, --vault and --json included
  CommandKind command = CommandKind::query;  // timedOut, cancelled
  QString raw;                           // undecodable: the first stream's text, uncut
  int exitCode = 0;                      // commandFailed, undecodable
  bool signalled = false;                // undecodable: a signal ended it, exitCode its number
  // timedOut, cancelled: what the child had written to its standard output
  // when it ended; told to stop, tavro answers with what it had done.
  QByteArray answered;

  static TavroCLIError binaryNotFound(BinaryNotFound notFound);
  static TavroCLIError launchFailed(QString reason);
  static TavroCLIError timedOut(double seconds, QStringList arguments, CommandKind command);
  static TavroCLIError commandFailed(QString message, std::optional<QString> hint, int exitCode);
  static TavroCLIError undecodable(QString reason, QString raw, int exitCode, bool signalled = false);
  static TavroCLIError cancelled(CommandKind command);
  // The caller asked for a run that must not start (nothing selected to
  // file, a confirmation not given); no process was started.
  static TavroCLIError preconditionFailed(QString message);

  // The text shown to people: a reason tavro gave in the app's words, else
  // its own. An undecodable output shows at most 400 characters of it,
  // then "…", unless a signal ended tavro, which is said instead.
  QString description() const;
  // How tavro ended when a signal ended it ("tavro was killed …"); none
  // otherwise.
  static std::optional<QString> signalInWords(int signal);
};

// What every runner operation hands back: its value, or the error to show.
template <class T>
using CLIResult = std::expected<T, TavroCLIError>;

}  // namespace tavro::app
