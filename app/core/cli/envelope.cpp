/*
 * Turns the raw output of one tavro run into a checked header or a TavroCLIError. decodeEnvelope
 * tries standard output, then standard error, and reads header, error body and payload from the
 * same flat object, each through its own FieldReader. The payload goes through the caller's
 * callback, so this code needs no knowledge of its type. A stream that does not parse or match
 * gives way to the next, while an error status ends the search.
 */
#include "core/cli/envelope.hpp"

#include <QJsonDocument>
#include <QJsonParseError>

#include "core/cli/cli_texts.hpp"

namespace tavro::app {

namespace texts = cli_texts;

EnvelopeHeader EnvelopeHeader::read(FieldReader& r) {
  return {.command = r.required<QString>(u"command"),
          .status = r.required<QString>(u"status"),
          .schemaVersion = r.value<qint64>(u"schema_version"),
          .warnings = r.value<QStringList>(u"warnings")};
}

// The problem is read with attempt, so one of another shape turns absent and the message survives;
// a hint of the wrong type fails the whole body.
ErrorPayload ErrorPayload::read(FieldReader& r) {
  return {.message = r.required<QString>(u"message"),
          .hint = r.optional<QString>(u"hint"),
          .problem = r.attempt<ConfigProblem>(u"problem"),
          .reason = r.optional<QString>(u"reason"),
          .refused = r.optional<bool>(u"refused").value_or(false),
          .path = r.optional<QString>(u"path")};
}

namespace detail {

CLIResult<EnvelopeHeader> decodeEnvelope(const CommandOutput& output,
                                         const PayloadReader& readPayload) {
  QList<const QByteArray*> candidates;
  for (const QByteArray* stream : {&output.standardOutput, &output.standardError}) {
    if (!stream->isEmpty()) candidates.append(stream);
  }
  if (candidates.isEmpty()) {
    return std::unexpected(
        TavroCLIError::undecodable(texts::kNoOutput.toString(), QString(), output.exitCode, output.signalled));
  }

  // Overwritten by each stream that fails, so the last one explains the error, while the raw text
  // below comes from the first.
  QString reason;
  for (const QByteArray* stream : candidates) {
    // Parsed once: the header, the error payload and the payload all read the
    // same flat object.
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(*stream, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
      reason = texts::kNoHeader.toString();
      continue;
    }
    const QJsonObject object = document.object();
    FieldReader headerReader(object);
    EnvelopeHeader header = EnvelopeHeader::read(headerReader);
    if (headerReader.failed()) {
      reason = texts::kNoHeader.toString();
      continue;
    }
    // Tested before the payload is read, since an error answer need not hold the payload's
    // required keys.
    if (header.status == Status::error) {
      FieldReader errorReader(object);
      ErrorPayload error = ErrorPayload::read(errorReader);
      // Replaces the whole body, so a hint or path that did read is dropped too.
      if (errorReader.failed()) error = {.message = texts::kErrorWithoutMessage.toString()};
      TavroCLIError failed =
          TavroCLIError::commandFailed(std::move(error.message), std::move(error.hint), output.exitCode);
      failed.problem = std::move(error.problem);
      failed.reasonCode = std::move(error.reason);
      failed.refused = error.refused;
      failed.reasonPath = std::move(error.path);
      return std::unexpected(std::move(failed));
    }
    FieldReader payloadReader(object);
    readPayload(payloadReader);
    if (!payloadReader.failed()) return header;
    reason = concat({texts::kPayloadThe, header.command, texts::kPayloadDidNotMatch,
                     payloadReader.failure()});
  }
  const QString raw = strictUtf8(*candidates.first()).value_or(texts::kNotUtf8.toString());
  return std::unexpected(TavroCLIError::undecodable(reason, raw, output.exitCode, output.signalled));
}

}  // namespace detail

}  // namespace tavro::app
