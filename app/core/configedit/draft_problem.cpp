#include "core/configedit/draft_problem.hpp"

#include <QRegularExpression>

#include "core/configedit/configedit_texts.hpp"

namespace tavro::app {

namespace texts = configedit_texts;

namespace {

// tavro's quoting of a name or pattern: in double quotes, with \" and \\.
QString unescaped(QStringView quoted) {
  QString out;
  out.reserve(quoted.size());
  for (qsizetype i = 0; i < quoted.size(); ++i) {
    if (quoted[i] == u'\\' && i + 1 < quoted.size()) ++i;
    out.append(quoted[i]);
  }
  return out;
}

// A line's key and its unquoted value, a list item's dash taken off first.
std::optional<std::pair<QString, QString>> keyValue(QStringView line) {
  QStringView text = ConfigDocument::trimmed(line);
  if (text.startsWith(u"- ")) text = ConfigDocument::trimmed(text.sliced(2));
  const auto split = ConfigDocument::splitKeyValueRaw(text);
  if (!split) return std::nullopt;
  return std::pair{split->first, ConfigDocument::unquote(ConfigDocument::writtenValue(split->second))};
}

// A list item's unquoted text ("- text"), or none for another line.
std::optional<QString> itemValue(QStringView line) {
  const QStringView text = ConfigDocument::trimmed(line);
  if (!text.startsWith(u"- ")) return std::nullopt;
  return ConfigDocument::unquote(ConfigDocument::writtenValue(text.sliced(2)));
}

// The lines [begin, end) of the `doctypes:` entry named `name`.
struct Span {
  qsizetype begin = 0, end = 0;
};
std::optional<Span> doctypeEntry(const ConfigDocument& draft, const QStringList& lines, const QString& name) {
  const std::optional<Block> block = draft.block(u"doctypes");
  if (!block) return std::nullopt;
  const qsizetype end = std::min(block->range.upperBound, lines.size());
  std::optional<qsizetype> itemIndent;
  std::optional<Span> found;
  for (qsizetype i = block->headerLine + 1; i < end; ++i) {
    const QStringView line = lines[i];
    const QStringView text = ConfigDocument::trimmed(line);
    if (!text.startsWith(u'-')) continue;
    const qsizetype indent = ConfigDocument::indentWidth(line);
    if (!itemIndent) itemIndent = indent;
    if (indent != *itemIndent) continue;
    if (found) {
      found->end = i;
      return found;
    }
    const auto first = keyValue(line);
    if (first && first->second == name) found = Span{i, end};
  }
  return found;
}

// The first line of `span` that `matches`, else the span's first line.
template <typename Matches>
qsizetype lineIn(Span span, Matches matches) {
  for (qsizetype i = span.begin; i < span.end; ++i) {
    if (matches(i)) return i;
  }
  return span.begin;
}

QString personReason(const QString& reason) {
  for (const texts::PatternReason& r : texts::kPatternReasons) {
    if (reason == r.reader || reason.startsWith(r.reader.toString() + QStringLiteral(": "))) return r.person.toString();
  }
  return reason;
}

QString categoryList(const ConfigDocument& draft) {
  const QStringList categories = draftCategories(draft);
  return categories.isEmpty() ? texts::kNoCategories.toString() : categories.join(texts::kListSeparator);
}

}  // namespace

QStringList draftCategories(const ConfigDocument& draft) {
  const std::optional<Block> block = draft.block(u"structure");
  if (!block || block->interrupted) return {};
  std::optional<qsizetype> indent;
  QStringList out;
  for (const QString& line : block->body) {
    const QStringView text = ConfigDocument::trimmed(line);
    if (text.isEmpty() || text.startsWith(u'#')) continue;
    const qsizetype width = ConfigDocument::indentWidth(line);
    if (!indent) indent = width;
    if (width != *indent) continue;
    if (const auto split = ConfigDocument::splitKeyValueRaw(text)) out.append(split->first);
  }
  return out;
}

DraftProblem draftProblem(const QString& check, const QString& detail, const ConfigDocument& draft) {
  static const QRegularExpression category(
      QStringLiteral(R"re(^doctypes\.(.+?): category "((?:[^"\\]|\\.)*)" is not defined in structure$)re"));
  static const QRegularExpression noCategory(QStringLiteral(R"re(^doctypes\.(.+?): category is required$)re"));
  static const QRegularExpression expression(
      QStringLiteral(R"re(^doctypes\.(.+?): (extract\.(\S+)|pattern|keyword) "((?:[^"\\]|\\.)*)":? (.*)$)re"));
  static const QRegularExpression yamlLine(QStringLiteral(R"re(\byaml: line (\d+):)re"));
  // "ocr.ollama.enabled must be …", "classify.endpoint: …": a setting named
  // by its key path first.
  static const QRegularExpression keyPath(QStringLiteral(R"re(^([a-z_]+(?:\.[a-z_]+)+)\b)re"));
  const QStringList lines = draft.lines();
  const auto onLine = [](const QString& text, std::optional<qsizetype> line) {
    return DraftProblem{line ? texts::kOnLine.arg(QString::number(*line + 1)) + text : text, line};
  };

  if (const auto m = category.match(detail); m.hasMatch()) {
    const QString name = m.captured(1);
    const std::optional<Span> entry = doctypeEntry(draft, lines, name);
    const QString text = texts::kUnknownCategory.arg(name, unescaped(m.captured(2)), categoryList(draft));
    if (!entry) return onLine(text, std::nullopt);
    return onLine(text, lineIn(*entry, [&](qsizetype i) {
                    const auto kv = keyValue(lines[i]);
                    return kv && kv->first == u"category";
                  }));
  }
  if (const auto m = noCategory.match(detail); m.hasMatch()) {
    const QString name = m.captured(1);
    const std::optional<Span> entry = doctypeEntry(draft, lines, name);
    return onLine(texts::kNoCategory.arg(name, categoryList(draft)),
                  entry ? std::optional(entry->begin) : std::nullopt);
  }
  if (const auto m = expression.match(detail); m.hasMatch()) {
    const QString name = m.captured(1), what = m.captured(2), field = m.captured(3);
    const QString written = unescaped(m.captured(4));
    const QString reason = personReason(m.captured(5));
    const std::optional<Span> entry = doctypeEntry(draft, lines, name);
    QString text;
    std::optional<qsizetype> line;
    if (!field.isEmpty()) {
      text = texts::kBadExtract.arg(field, name, reason);
      if (entry) {
        bool inExtract = false;
        line = lineIn(*entry, [&](qsizetype i) {
          const auto kv = keyValue(lines[i]);
          if (kv && kv->first == u"extract") inExtract = true;
          return inExtract && kv && kv->first == field;
        });
      }
    } else {
      text = (what == u"pattern" ? texts::kBadPattern : texts::kBadKeyword).arg(written, name, reason);
      if (entry) line = lineIn(*entry, [&](qsizetype i) { return itemValue(lines[i]) == written; });
    }
    return onLine(text, line);
  }
  // tavro's own words; the line when it names one, or names a setting the
  // draft holds.
  const QString text = check.isEmpty() ? detail : check + texts::kCheckSeparator.toString() + detail;
  if (const auto m = yamlLine.match(detail); m.hasMatch()) {
    const qsizetype number = m.captured(1).toLongLong();
    if (number >= 1 && number <= lines.size()) return {text, number - 1};
  }
  if (const auto m = keyPath.match(detail); m.hasMatch()) {
    return onLine(text, draft.keyLine(m.captured(1).split(u'.')));
  }
  return {text, std::nullopt};
}

}  // namespace tavro::app
