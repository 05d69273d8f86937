/*
 * Turns the text printed for `--version` into a verdict on whether the installed program fits the
 * app. TavroCLI::version runs the program and hands back the first non-empty line of its standard
 * output, which VersionCheck::evaluate parses and compares with the two constants of the header.
 * The resulting VersionSkew carries the reported text along, so message() can word the warning
 * later without asking again. Nothing here is stored between calls.
 */
#include "core/cli/version_check.hpp"

#include <limits>

#include <QStringList>

#include "core/cli/cli_texts.hpp"
#include "core/cli/tavro_cli.hpp"

namespace tavro::app {

namespace texts = cli_texts;

namespace {

// Takes ASCII digits only, so a sign, a space or an empty part gives nothing. The bound is tested
// before multiplying because signed overflow is undefined: after 922337203685477580 a digit 7
// still fits (the bound is that same number), while for 8 the bound drops to 922337203685477579
// and the part is refused.
std::optional<qint64> parsePart(QStringView part) {
  if (part.isEmpty()) return std::nullopt;
  qint64 value = 0;
  for (QChar c : part) {
    if (c < u'0' || c > u'9') return std::nullopt;
    const int digit = c.unicode() - u'0';
    if (value > (std::numeric_limits<qint64>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool isLineBreak(QChar c) {
  switch (c.unicode()) {
    case u'\n': case u'\v': case u'\f': case u'\r': case 0x0085: case 0x2028: case 0x2029:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Missing parts count as 0, so "v1.2-rc.1" is cut to "1.2" and gives 1.2.0. Cutting the suffix
// before the split keeps its dots from counting as parts. "1." fails on its empty second piece.
std::optional<SemanticVersion> SemanticVersion::parse(QStringView text) {
  text = text.trimmed();
  if (text.startsWith(u'v')) text = text.sliced(1);
  if (const qsizetype dash = text.indexOf(u'-'); dash >= 0) text = text.first(dash);
  if (const qsizetype plus = text.indexOf(u'+'); plus >= 0) text = text.first(plus);
  const QList<QStringView> pieces = text.split(u'.');
  if (pieces.size() > 3) return std::nullopt;
  qint64 parts[3] = {0, 0, 0};
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    const std::optional<qint64> part = parsePart(pieces[i]);
    if (!part) return std::nullopt;
    parts[i] = *part;
  }
  return SemanticVersion{parts[0], parts[1], parts[2]};
}

QString SemanticVersion::description() const {
  return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

// Each factory fills only the fields its case uses; the rest keep their defaults, so the defaulted
// == is not disturbed by leftovers.
VersionSkew VersionSkew::cliTooOld(QString installed, QString minimum) {
  return {.kind = Case::cliTooOld, .installed = std::move(installed), .minimum = std::move(minimum)};
}

VersionSkew VersionSkew::cliTooNew(QString installed, qint64 expectedMajor) {
  return {.kind = Case::cliTooNew, .installed = std::move(installed), .expectedMajor = expectedMajor};
}

VersionSkew VersionSkew::unknown(QString installed) {
  return {.kind = Case::unknown, .installed = std::move(installed)};
}

std::optional<QString> VersionSkew::message() const {
  // One-pass arg(): a "%2" inside the reported text stays as it is.
  switch (kind) {
    case Case::cliTooOld:
      return texts::kCliTooOld.toString().arg(installed, minimum);
    case Case::cliTooNew:
      return texts::kCliTooNew.toString().arg(installed, QString::number(expectedMajor));
    case Case::unknown:
      return texts::kVersionUnknown.toString().arg(installed);
    case Case::compatible:
      return std::nullopt;
  }
  return std::nullopt;
}

// With minimum 0.1.0 and expected major 0, "0.0.9" is too old, "1.0.0" too new and "0.1.0-beta"
// compatible, since parse drops the suffix.
VersionSkew VersionCheck::evaluate(const QString& installed) {
  const std::optional<SemanticVersion> version = SemanticVersion::parse(installed);
  if (!version) return VersionSkew::unknown(installed);
  if (version->major > expectedMajor) return VersionSkew::cliTooNew(installed, expectedMajor);
  if (*version < minimumCLI) return VersionSkew::cliTooOld(installed, minimumCLI.description());
  return VersionSkew::compatible();
}

std::optional<QString> firstVersionLine(QStringView output) {
  qsizetype start = 0;
  // Runs one step past the end, so a last line without a line break is closed too. In "\r\n" the
  // second character only ends an empty line, which is skipped.
  for (qsizetype i = 0; i <= output.size(); ++i) {
    if (i < output.size() && !isLineBreak(output[i])) continue;
    if (i > start) return output.sliced(start, i - start).trimmed().toString();
    start = i + 1;
  }
  return std::nullopt;
}

Reply<CLIResult<QString>> TavroCLI::version() {
  // When no program is found its error becomes a failed run, so the caller gets a Reply either
  // way.
  const CLIResult<ResolvedBinary> program = binary();
  // Never through run(): neither --vault nor --json belongs to --version.
  std::shared_ptr<Run> asked =
      program ? execute(program->path, {QStringLiteral("--version")}, Timeout::query,
                        CommandKind::query, Detached::no)
              : Run::failed(program.error(), CommandKind::query);
  return Reply<CLIResult<QString>>(
      std::move(asked), [](const Run::Result& result) -> CLIResult<QString> {
        if (!result) return std::unexpected(result.error());
        // The exit code is not looked at: a printed line is the answer.
        const QString text = strictUtf8(result->standardOutput).value_or(QString());
        if (std::optional<QString> line = firstVersionLine(text)) return *line;
        // Output that strictUtf8 refuses was turned into empty text above, so it ends here too.
        return std::unexpected(TavroCLIError::undecodable(
            texts::kVersionPrintedNothing.toString(), result->standardErrorText(),
            result->exitCode));
      });
}

}  // namespace tavro::app
