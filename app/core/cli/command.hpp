// The vocabulary of one run of tavro: what kind of command it is, how long it
// may take, what it left behind, and how a command line is shown to people.
#pragma once

#include <initializer_list>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace tavro::app {

// A mutation may change the vault, so a time-out or cancel must not claim that
// nothing changed. Mutations: filing (ingest without --propose-only, triage
// filing included), lint --fix, move, tag, supersede, init, model pull and the
// confirmed resolve --for-send. Everything else is a query.
enum class CommandKind { query, mutation };

// Time limits in seconds.
namespace Timeout {
inline constexpr double query = 60;
inline constexpr double mutation = 300;
inline constexpr double perDocument = 90;
inline constexpr double ingestFloor = 300;
inline constexpr double ingestCeiling = 28800;
// Both runs of `use`.
inline constexpr double use = 10;
// Between SIGTERM and SIGKILL.
inline constexpr double gracePeriod = 5;
// Every path is read and classified, so the limit grows with their number.
double ingest(qsizetype documents);
}  // namespace Timeout

// One finished run.
struct CommandOutput {
  QStringList arguments;  // as the child got them, without the program path
  int exitCode = 0;       // exit status, or the signal number when a signal ended it
  QByteArray standardOutput;
  QByteArray standardError;
  bool signalled = false;  // a signal ended it

  // The standard error as UTF-8, or empty when it is not valid UTF-8.
  QString standardErrorText() const;
};

// The bytes as UTF-8, or nothing when they are not valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray& bytes);

// The parts in order: Qt 6.4 has no QString + QStringView.
QString concat(std::initializer_list<QStringView> parts);

// One argument quoted as the CLI quotes its own hints: anything outside
// [A-Za-z0-9_@%+=:,./-] in single quotes, ' written as '\'', empty as ''.
QString shellQuote(const QString& argument);

// The one text form of a command line shown to people: "tavro", then each
// argument shell-quoted. When collapsingPaths is 4 or more and the list holds
// that many arguments, the last collapsingPaths (the paths) become " ‹N paths›".
QString displayCommand(const QStringList& arguments, qsizetype collapsingPaths);

// The arguments with "--json" before the "--" that ends the options (else
// last), so free text after it stays free text; a "--" that is the value of
// an option taking one ("--set-identifier --") is not that separator.
QStringList withJsonFlag(QStringList arguments);

}  // namespace tavro::app
