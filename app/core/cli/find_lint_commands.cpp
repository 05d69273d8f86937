// Searching the vault and checking it against its conventions.
#include "core/cli/tavro_cli.hpp"

namespace tavro::app {

// Empty texts count as not set and add no option. An active search for "-a" with tag "tax" and
// limit 5 gives: find --active --tag tax --limit 5 -- -a. The text has to stay last, because
// options placed after "--" would be read as text.
QStringList TavroCLI::findArguments(const FindQuery& query) {
  QStringList out{QStringLiteral("find")};
  if (query.active) out << QStringLiteral("--active");
  if (query.tag && !query.tag->isEmpty()) out << QStringLiteral("--tag") << *query.tag;
  if (query.doctype && !query.doctype->isEmpty()) {
    out << QStringLiteral("--doctype") << *query.doctype;
  }
  // A limit of 0 or less is left out, as if none were given.
  if (query.limit && *query.limit >= 1) {
    out << QStringLiteral("--limit") << QString::number(*query.limit);
  }
  // After "--", a text that begins with "-" is searched for, never an option.
  if (query.text && !query.text->isEmpty()) out << QStringLiteral("--") << *query.text;
  return out;
}

EnvelopeReply<FindPayload> TavroCLI::find(const FindQuery& query) {
  return json<FindPayload>(findArguments(query), Timeout::query, CommandKind::query);
}

EnvelopeReply<LintPayload> TavroCLI::lint() {
  return json<LintPayload>({QStringLiteral("lint")}, Timeout::query, CommandKind::query);
}

EnvelopeReply<LintPayload> TavroCLI::lintFix() {
  return json<LintPayload>(
      {QStringLiteral("lint"), QStringLiteral("--fix"), QStringLiteral("--yes")}, Timeout::mutation,
      CommandKind::mutation);
}

}  // namespace tavro::app
