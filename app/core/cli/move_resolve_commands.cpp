// Moving a document, resolving one for sending through the confidential
// gate, and the doctypes the app offers.
#include <algorithm>

#include <QSet>

#include "core/cli/cli_texts.hpp"
#include "core/cli/tavro_cli.hpp"

namespace tavro::app {

namespace {

// Ends the options by the usual command line convention, so that a path or reference such as
// "-draft.pdf" is not taken for a flag. Flags therefore go before it and operands after it.
const QString kSeparator = QStringLiteral("--");

// Lists are shown in code-point order, which is the order of their UTF-8 bytes.
bool byCodePoint(const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); }

}  // namespace

QStringList TavroCLI::moveArguments(const QString& source, const QString& destination) {
  return {QStringLiteral("move"), QStringLiteral("--yes"), kSeparator, source, destination};
}

EnvelopeReply<MovePayload> TavroCLI::move(const QString& source, const QString& destination) {
  return json<MovePayload>(moveArguments(source, destination), Timeout::mutation,
                           CommandKind::mutation);
}

EnvelopeReply<MovePayload> TavroCLI::proposeMove(const QString& source,
                                                 const QString& destination) {
  // Differs from move() in one flag, --propose-only for --yes, and in running as a query. The time
  // limit stays that of the real move.
  return json<MovePayload>(
      {QStringLiteral("move"), QStringLiteral("--propose-only"), kSeparator, source, destination},
      Timeout::mutation, CommandKind::query);
}

EnvelopeReply<ResolvePayload> TavroCLI::resolve(const QString& reference) {
  return json<ResolvePayload>({QStringLiteral("resolve"), kSeparator, reference}, Timeout::query,
                              CommandKind::query);
}

EnvelopeReply<ResolvePayload> TavroCLI::resolveForSend(const QString& reference) {
  // Asks without --confirm and so runs as a query; resolveForSendConfirmed is the step that adds
  // the flag, once the person has agreed.
  return json<ResolvePayload>(
      {QStringLiteral("resolve"), QStringLiteral("--for-send"), kSeparator, reference},
      Timeout::query, CommandKind::query);
}

QStringList TavroCLI::resolveForSendConfirmedArguments(const QString& reference) {
  return {QStringLiteral("resolve"), QStringLiteral("--for-send"), QStringLiteral("--confirm"),
          kSeparator, reference};
}

EnvelopeReply<ResolvePayload> TavroCLI::resolveForSendConfirmed(const QString& reference,
                                                                bool confirmedByUser) {
  // It writes an audit line and hands the document out: a mutation.
  if (!confirmedByUser) {
    // Returns before any command line is built, so without the person's consent no --confirm is
    // sent. The refusal carries the same kind as the run it replaces.
    return refused<ResolvePayload>(
        TavroCLIError::preconditionFailed(cli_texts::kSendNotConfirmed.toString()),
        CommandKind::mutation);
  }
  return json<ResolvePayload>(resolveForSendConfirmedArguments(reference), Timeout::query,
                              CommandKind::mutation);
}

EnvelopeReply<DoctypeCatalogPayload> TavroCLI::doctypeCatalog() {
  return json<DoctypeCatalogPayload>({QStringLiteral("doctypes")}, Timeout::query,
                                     CommandKind::query);
}

Reply<CLIResult<QStringList>> TavroCLI::doctypesInUse(qint64 limit) {
  // There is no separate command for this: a find runs with the given limit and its results are
  // reduced to their doctypes. A doctype is listed only if one of the returned results carries it.
  return Reply<CLIResult<QStringList>>(
      run(withJsonFlag(findArguments({.limit = limit})), Timeout::query, CommandKind::query,
          IncludeVault::yes, Detached::no),
      [](const Run::Result& result) -> CLIResult<QStringList> {
        // Two failures are passed on unchanged: the run itself failing, and an answer that does
        // not decode as a find.
        if (!result) return std::unexpected(result.error());
        const CLIResult<Envelope<FindPayload>> found = decode<FindPayload>(*result);
        if (!found) return std::unexpected(found.error());
        QSet<QString> seen;
        QStringList out;
        for (const FindResult& r : found->payload.results) {
          // Results with doctypes invoice, "", unclassified, contract and invoice leave invoice
          // and contract, which the sort turns into contract, invoice. The comparison is exact, so
          // "Unclassified" would stay.
          if (r.doctype.isEmpty() || r.doctype == Proposal::unclassified) continue;
          if (seen.contains(r.doctype)) continue;
          seen.insert(r.doctype);
          out.append(r.doctype);
        }
        // QString's own order compares UTF-16 units and would put U+1F600 before U+FF01; by UTF-8
        // bytes it comes after. Capitals sort before small letters, "Zebra" before "apple".
        std::sort(out.begin(), out.end(), byCodePoint);
        return out;
      });
}

}  // namespace tavro::app
