#include "core/configfile/config_document.hpp"

#include <QChar>

#include "core/configfile/config_lines.hpp"

namespace tavro::app {

using namespace Qt::StringLiterals;

namespace {

// Every "\r\n", then every remaining "\r", as "\n".
QString normalised(QString text, LineEnding ending) {
  if (ending == LineEnding::lf) {
    return text;
  }
  text.replace(u"\r\n"_s, u"\n"_s);
  text.replace(u'\r', u'\n');
  return text;
}

// Whether `text` starts a YAML comment: whitespace, then "#".
bool isTrailingComment(QStringView text) {
  return !text.isEmpty() && (text[0] == u' ' || text[0] == u'\t') &&
         ConfigDocument::trimmed(text).startsWith(u'#');
}

}  // namespace

namespace configlines {

std::optional<Block> findBlock(const QStringList& lines, QStringView key) {
  const qsizetype n = lines.size();
  qsizetype header = -1;
  for (qsizetype i = 0; i < n; ++i) {
    const QString& line = lines[i];
    if (line.isEmpty() || line[0] == u' ' || line[0] == u'\t' || line[0] == u'#') {
      continue;
    }
    if (line.size() > key.size() && line.startsWith(key) && line[key.size()] == u':') {
      header = i;
      break;
    }
  }
  if (header < 0) {
    return std::nullopt;
  }
  // A list item at column 0 still belongs to the key above it.
  const auto continues = [&](qsizetype i) {
    return lines[i].isEmpty() || lines[i][0] == u' ' || lines[i][0] == u'\t' || lines[i][0] == u'-';
  };
  qsizetype end = header + 1;
  bool interrupted = false;
  while (end < n) {
    if (continues(end)) {
      ++end;
      continue;
    }
    // A comment at column 0 does not end the block when the block goes on
    // below it: YAML reads the lines after it as part of this key.
    qsizetype next = end;
    while (next < n && (lines[next].startsWith(u'#') || ConfigDocument::isBlank(lines[next]))) {
      ++next;
    }
    if (next == end || next == n || !continues(next)) {
      break;
    }
    interrupted = true;
    end = next;
  }
  while (end > header + 1 && ConfigDocument::isBlank(lines[end - 1])) {
    --end;
  }
  return Block{.key = key.toString(),
               .headerLine = header,
               .range = {header, end},
               .body = lines.mid(header + 1, end - header - 1),
               .interrupted = interrupted};
}

bool isDocumentEnd(QStringView line) {
  return line.startsWith(u"...") &&
         (line.size() == 3 || line[3] == u' ' || line[3] == u'\t' || line[3] == u'#');
}

qsizetype closingQuote(QStringView written) {
  const QChar quote = written[0];
  for (qsizetype i = 1; i < written.size(); ++i) {
    if (quote == u'"' && written[i] == u'\\') {
      ++i;  // the escaped code unit cannot close the value
    } else if (written[i] == quote) {
      if (quote == u'\'' && i + 1 < written.size() && written[i + 1] == u'\'') {
        ++i;  // '' is an apostrophe inside the value
      } else {
        return i;
      }
    }
  }
  return -1;
}

}  // namespace configlines

QString rawValue(LineEnding ending) {
  switch (ending) {
    case LineEnding::crlf:
      return u"\r\n"_s;
    case LineEnding::cr:
      return u"\r"_s;
    case LineEnding::lf:
      break;
  }
  return u"\n"_s;
}

std::optional<LineEnding> lineEndingFromRawValue(QStringView raw) {
  for (LineEnding e : {LineEnding::lf, LineEnding::crlf, LineEnding::cr}) {
    if (raw == rawValue(e)) {
      return e;
    }
  }
  return std::nullopt;
}

LineEnding detectedLineEnding(QStringView text) {
  if (text.contains(u"\r\n")) {
    return LineEnding::crlf;
  }
  return text.contains(u'\r') ? LineEnding::cr : LineEnding::lf;
}

ConfigDocument::ConfigDocument(QString text, QString path) : path_(std::move(path)) {
  if (text.startsWith(QChar(QChar::ByteOrderMark))) {
    byteOrderMark_ = true;
    text.remove(0, 1);
  }
  lineEnding_ = detectedLineEnding(text);
  text_ = normalised(std::move(text), lineEnding_);
}

ConfigDocument::ConfigDocument(QString text, QString path, LineEnding ending, bool byteOrderMark)
    : text_(std::move(text)),
      path_(std::move(path)),
      lineEnding_(ending),
      byteOrderMark_(byteOrderMark) {}

QString ConfigDocument::fileText() const {
  QString out = text_;
  if (lineEnding_ != LineEnding::lf) {
    out.replace(u'\n', rawValue(lineEnding_));
  }
  if (byteOrderMark_) {
    out.prepend(QChar(QChar::ByteOrderMark));
  }
  return out;
}

QStringList ConfigDocument::lines() const {
  QStringList pieces = text_.split(u'\n');
  if (pieces.last().isEmpty()) {
    pieces.removeLast();
  }
  return pieces;
}

QStringList ConfigDocument::textLines(QStringView text) {
  QStringList pieces;
  for (QStringView piece : text.split(u'\n')) {
    pieces.append(piece.toString());
  }
  while (!pieces.isEmpty() && isBlank(pieces.last())) {
    pieces.removeLast();
  }
  return pieces;
}

std::optional<Block> ConfigDocument::block(QStringView key) const {
  return configlines::findBlock(lines(), key);
}

std::optional<ConfigDocument> ConfigDocument::replacingBlock(QStringView key,
                                                             const QStringList& body) const {
  const QStringList all = lines();
  const auto found = configlines::findBlock(all, key);
  if (!found || found->interrupted) {
    return std::nullopt;
  }
  QStringList edited = all.mid(0, found->headerLine + 1);
  edited += body;
  edited += all.mid(found->range.upperBound);
  return rebuilt(edited);
}

ConfigDocument ConfigDocument::appendingBlock(QStringView key, const QStringList& body) const {
  return appendingLines(QStringList{key.toString() + u':'} + body);
}

ConfigDocument ConfigDocument::appendingLines(const QStringList& added) const {
  QStringList edited = lines();
  // Whatever follows a document-end marker is not part of this document.
  qsizetype at = edited.size();
  for (qsizetype i = 0; i < edited.size(); ++i) {
    if (configlines::isDocumentEnd(edited[i])) {
      at = i;
      break;
    }
  }
  QStringList inserted;
  if (at > 0 && !isBlank(edited[at - 1])) {
    inserted.append(QString());
  }
  inserted += added;
  for (qsizetype k = 0; k < inserted.size(); ++k) {
    edited.insert(at + k, inserted[k]);
  }
  return rebuilt(edited);
}

namespace {

// The header's written value, when the block holds nothing but that one
// line (comments aside) and the value is a plain or quoted scalar: a scalar
// continued on the lines below, a block scalar or node syntax is none, so
// that an edit of the header line never changes what the rest means.
std::optional<QString> singleLineValue(const QStringList& all, const Block& block) {
  if (block.interrupted) {
    return std::nullopt;
  }
  for (const QString& line : block.body) {
    const QStringView t = ConfigDocument::trimmed(line);
    if (!t.isEmpty() && !configlines::isComment(t)) {
      return std::nullopt;
    }
  }
  const QString& header = all[block.headerLine];
  const QString written = ConfigDocument::writtenValue(QStringView(header).mid(header.indexOf(u':') + 1));
  if (ConfigDocument::isNodeSyntax(written)) {
    return std::nullopt;
  }
  return written;
}

}  // namespace

std::optional<QString> ConfigDocument::scalar(QStringView key) const {
  const QStringList all = lines();
  const auto found = configlines::findBlock(all, key);
  if (!found) {
    return std::nullopt;
  }
  const auto written = singleLineValue(all, *found);
  if (!written) {
    return std::nullopt;
  }
  return unquote(*written);
}

QString ConfigDocument::writtenValue(QStringView afterColon) {
  const QStringView value = trimmed(afterColon);
  if (value.isEmpty() || value[0] == u'#') {
    return QString();
  }
  if (value[0] == u'"' || value[0] == u'\'') {
    const qsizetype close = configlines::closingQuote(value);
    if (close > 0 && isTrailingComment(value.mid(close + 1))) {
      return value.left(close + 1).toString();
    }
    return value.toString();
  }
  for (qsizetype i = 1; i < value.size(); ++i) {
    if (value[i] == u'#' && (value[i - 1] == u' ' || value[i - 1] == u'\t')) {
      return trimmed(value.left(i)).toString();
    }
  }
  return value.toString();
}

std::optional<ConfigDocument> ConfigDocument::settingScalar(QStringView key, QStringView value,
                                                            std::optional<QStringView> before) const {
  const QString line = key.toString() + u": "_s + quoteIfNeeded(value);
  QStringList edited = lines();
  if (const auto found = configlines::findBlock(edited, key)) {
    if (!singleLineValue(edited, *found)) {
      return std::nullopt;
    }
    edited[found->headerLine] = line;
    return rebuilt(edited);
  }
  if (before) {
    if (const auto next = configlines::findBlock(edited, *before)) {
      // The comments right above `before` belong to it, unless they open the
      // file: those describe the whole file and stay on top.
      qsizetype at = next->headerLine;
      while (at > 0 && trimmed(edited[at - 1]).startsWith(u'#')) {
        --at;
      }
      if (at == 0) {
        at = next->headerLine;
      }
      edited.insert(at, QString());
      edited.insert(at, line);
      return rebuilt(edited);
    }
  }
  return appendingLines({line});
}

std::optional<ConfigDocument> ConfigDocument::removingScalar(QStringView key) const {
  QStringList edited = lines();
  const auto found = configlines::findBlock(edited, key);
  if (!found || !singleLineValue(edited, *found)) {
    return std::nullopt;
  }
  const qsizetype at = found->headerLine;
  edited.removeAt(at);
  // The empty line that settingScalar inserted goes with the key.
  if (at < edited.size() && isBlank(edited[at])) {
    edited.removeAt(at);
  }
  return rebuilt(edited);
}

bool ConfigDocument::isNodeSyntax(QStringView value) {
  const QStringView t = trimmed(value);
  // Tags and block scalar headers too: their text is not the value.
  return t.startsWith(u'&') || t.startsWith(u'*') || t.startsWith(u"<<") || t.startsWith(u'!') ||
         t.startsWith(u'|') || t.startsWith(u'>');
}

std::optional<std::pair<QString, QString>> ConfigDocument::splitKeyValueRaw(QStringView text) {
  const qsizetype colon = text.indexOf(u':');
  if (colon < 0) {
    return std::nullopt;
  }
  const QStringView key = trimmed(text.left(colon));
  if (key.isEmpty()) {
    return std::nullopt;
  }
  return std::pair{key.toString(), trimmed(text.mid(colon + 1)).toString()};
}

ConfigDocument ConfigDocument::rebuilt(const QStringList& lines) const {
  QString joined = lines.join(u'\n');
  if (text_.endsWith(u'\n')) {
    joined.append(u'\n');
  }
  return ConfigDocument(normalised(std::move(joined), lineEnding_), path_, lineEnding_,
                        byteOrderMark_);
}

qsizetype ConfigDocument::indentWidth(QStringView line) {
  qsizetype n = 0;
  while (n < line.size() && line[n] == u' ') {
    ++n;
  }
  return n;
}

bool ConfigDocument::isWhitespace(char32_t c) {
  return c == U' ' || c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

QStringView ConfigDocument::trimmed(QStringView text) {
  // Every whitespace code point lies in the Basic Multilingual Plane and
  // outside the surrogates, so code units can be tested one by one.
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isWhitespace(text[begin].unicode())) {
    ++begin;
  }
  while (end > begin && isWhitespace(text[end - 1].unicode())) {
    --end;
  }
  return text.mid(begin, end - begin);
}

}  // namespace tavro::app
