// tavro's JSON answer as the app reads it: one flat object holding the header
// ("command", "status", "schema_version", "warnings") beside the payload's own
// keys, on standard output (or standard error for an error).
#pragma once

#include <functional>
#include <optional>

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include "core/cli/cli_error.hpp"
#include "core/cli/config_problem.hpp"
#include "core/cli/command.hpp"
#include "core/cli/field_reader.hpp"

namespace tavro::app {

// The status texts tavro writes. Only `error` changes what decode does.
namespace Status {
inline constexpr QLatin1StringView ok{"ok"};
inline constexpr QLatin1StringView proposed{"proposed"};
inline constexpr QLatin1StringView confirmationRequired{"confirmation_required"};
inline constexpr QLatin1StringView findings{"findings"};
inline constexpr QLatin1StringView error{"error"};
}  // namespace Status

// tavro's exit statuses.
namespace ExitCode {
inline constexpr int ok = 0;
inline constexpr int failure = 1;
inline constexpr int usage = 2;
inline constexpr int confirmationRequired = 3;
inline constexpr int findings = 4;
}  // namespace ExitCode

struct EnvelopeHeader {
  static constexpr qint64 expectedSchemaVersion = 1;

  QString command;             // required
  QString status;              // required
  qint64 schemaVersion = 0;    // 0 when absent
  QStringList warnings;

  static EnvelopeHeader read(FieldReader& r);
};

// The body of an answer whose status is "error".
struct ErrorPayload {
  QString message;  // required
  std::optional<QString> hint;
  std::optional<ConfigProblem> problem;  // a mistake in vault.yaml, when that is why
  std::optional<QString> reason;         // why, as a code
  bool refused = false;                  // it stopped before it changed anything
  std::optional<QString> path;           // the file or folder the reason names

  static ErrorPayload read(FieldReader& r);
};

template <Record T>
struct Envelope {
  EnvelopeHeader header;
  T payload;
  int exitCode = 0;

  const QString& status() const { return header.status; }
  const QStringList& warnings() const { return header.warnings; }
  // Also true when "schema_version" was absent.
  bool schemaSkew() const { return header.schemaVersion != EnvelopeHeader::expectedSchemaVersion; }
};

namespace detail {
// Reads the payload of one candidate stream into the caller's storage.
using PayloadReader = std::function<void(FieldReader&)>;
CLIResult<EnvelopeHeader> decodeEnvelope(const CommandOutput& output,
                                         const PayloadReader& readPayload);
}  // namespace detail

// Standard output, then standard error: the first stream holding a header
// and a matching payload wins. An error answer fails at once with
// commandFailed; nothing readable fails with undecodable. The exit code
// decides nothing: "findings" with exit 4 is an envelope like any other.
template <Record T>
CLIResult<Envelope<T>> decode(const CommandOutput& output) {
  T payload{};
  CLIResult<EnvelopeHeader> header =
      detail::decodeEnvelope(output, [&payload](FieldReader& r) { payload = T::read(r); });
  if (!header) return std::unexpected(std::move(header.error()));
  return Envelope<T>{std::move(*header), std::move(payload), output.exitCode};
}

}  // namespace tavro::app
