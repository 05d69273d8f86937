/*
 * Holds the helpers that a run of tavro is built and described with: the time limit for filing,
 * strict UTF-8 decoding, text joining, shell quoting and the placing of --json. displayCommand()
 * quotes through shellQuote() and is meant for reading, while withJsonFlag() works on the raw
 * argument list, where no quoting applies.
 */
#include "core/cli/command.hpp"

#include <algorithm>
#include <optional>

#include <QStringDecoder>

namespace tavro::app {

double Timeout::ingest(qsizetype documents) {
  // One document gives 90 s, raised to 300; ten give 900; from 320 on the limit stays at 28800.
  return std::min(std::max(double(documents) * perDocument, ingestFloor), ingestCeiling);
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end an error instead of holding it back for a next
  // call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The conversion happens when the result becomes a QString, so hasError() means something only
  // after this line.
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

QString concat(std::initializer_list<QStringView> parts) {
  qsizetype size = 0;
  for (QStringView p : parts) size += p.size();
  QString out;
  out.reserve(size);
  for (QStringView p : parts) out += p;
  return out;
}

QString CommandOutput::standardErrorText() const {
  return strictUtf8(standardError).value_or(QString());
}

namespace {

bool shellSafe(QChar c) {
  const char16_t u = c.unicode();
  if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return true;
  return QStringView(u"_@%+=:,./-").contains(c);
}

}  // namespace

QString shellQuote(const QString& argument) {
  if (argument.isEmpty()) return QStringLiteral("''");
  if (std::all_of(argument.begin(), argument.end(), shellSafe)) return argument;
  QString out = QStringLiteral("'");
  for (QChar c : argument) {
    if (c == u'\'') {
      // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
      out += QStringLiteral("'\\''");
    } else {
      out += c;
    }
  }
  out += u'\'';
  return out;
}

QString displayCommand(const QStringList& arguments, qsizetype collapsingPaths) {
  QStringList shown = arguments;
  QString marker;
  if (collapsingPaths >= 4 && arguments.size() >= collapsingPaths) {
    // With six arguments and collapsingPaths 4, the first two stay and the marker stands for the
    // other four.
    shown.resize(arguments.size() - collapsingPaths);
    marker = QStringLiteral(" \u2039%1 paths\u203A").arg(collapsingPaths);
  }
  QString out = QStringLiteral("tavro");
  for (const QString& a : shown) out += u' ' + shellQuote(a);
  return out + marker;
}

QStringList withJsonFlag(QStringList arguments) {
  // The options the app passes that take the next argument as their value:
  // a "--" there is that value, not the end of the options.
  static const QStringList kTakesValue{
      QStringLiteral("--vault"),      QStringLiteral("--root"),         QStringLiteral("--name"),
      QStringLiteral("--fy-start"),   QStringLiteral("--tag"),          QStringLiteral("--doctype"),
      QStringLiteral("--limit"),      QStringLiteral("--select"),       QStringLiteral("--engine"),
      QStringLiteral("--set-doctype"), QStringLiteral("--set-owner"),   QStringLiteral("--set-identifier"),
      QStringLiteral("--set-year"),   QStringLiteral("--expect-sha256"), QStringLiteral("--expect-sha256-from"),
      QStringLiteral("--files-from")};
  qsizetype separator = arguments.size();
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == QStringLiteral("--")) {
      separator = i;
      break;
    }
    // Skips the option's value. In --set-identifier -- -- x the first -- is skipped and the second
    // one is the separator.
    if (kTakesValue.contains(arguments[i])) ++i;
  }
  arguments.insert(separator, QStringLiteral("--json"));
  return arguments;
}

}  // namespace tavro::app
