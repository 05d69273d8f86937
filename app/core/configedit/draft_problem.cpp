#include "core/configedit/draft_problem.hpp"

#include "core/configedit/configedit_texts.hpp"

namespace tavro::app {

namespace texts = configedit_texts;

namespace {

// A line's key and its unquoted value, a list item's dash taken off first.
std::optional<std::pair<QString, QString>> keyValue(QStringView line) {
  QStringView text = ConfigDocument::trimmed(line);
  if (text.startsWith(u"- ")) text = ConfigDocument::trimmed(text.sliced(2));
  const auto split = ConfigDocument::splitKeyValueRaw(text);
  if (!split) return std::nullopt;
  return std::pair{split->first, ConfigDocument::unquote(ConfigDocument::writtenValue(split->second))};
}

// The name written in the `index`-th entry (from 0) of the draft's
// `doctypes:` list; none when the draft holds no such entry or it names none.
std::optional<QString> doctypeName(const ConfigDocument& draft, qsizetype index) {
  const std::optional<Block> block = draft.block(u"doctypes");
  if (!block) return std::nullopt;
  const QStringList lines = draft.lines();
  const qsizetype end = std::min(block->range.upperBound, lines.size());
  std::optional<qsizetype> itemIndent, keyIndent;
  qsizetype item = -1;
  for (qsizetype i = block->headerLine + 1; i < end; ++i) {
    const QStringView line = lines[i];
    const QStringView text = ConfigDocument::trimmed(line);
    if (text.isEmpty() || text.startsWith(u'#')) continue;
    const qsizetype indent = ConfigDocument::indentWidth(line);
    if (text.startsWith(u'-') && (!itemIndent || indent == *itemIndent)) {
      itemIndent = indent;
      if (++item > index) return std::nullopt;
      if (item < index) continue;
      // The entry's keys stand where its first one does: after "- ", or on
      // the line below a lone dash.
      const QStringView rest = text.sliced(1);
      const QStringView key = ConfigDocument::trimmed(rest);
      if (key.isEmpty()) continue;
      keyIndent = indent + 1 + ConfigDocument::indentWidth(rest);
    } else if (item == index) {
      if (!keyIndent) keyIndent = indent;
      if (indent != *keyIndent) continue;
    } else {
      continue;
    }
    if (const auto kv = keyValue(line); kv && kv->first == u"name") return kv->second;
  }
  return std::nullopt;
}

// The steps of a key path as tavro writes it: "doctypes[2].extract.amount"
// is doctypes, [2], extract, amount.
struct KeyStep {
  QString key;                     // empty for a list item
  std::optional<qsizetype> index;  // a list item's
};
QList<KeyStep> keySteps(QStringView path) {
  QList<KeyStep> out;
  qsizetype at = 0;
  while (at < path.size()) {
    if (path[at] == u'.') ++at;
    if (at < path.size() && path[at] == u'[') {
      const qsizetype close = path.indexOf(u']', at);
      if (close < 0) break;
      bool ok = false;
      const qsizetype index = path.sliced(at + 1, close - at - 1).toLongLong(&ok);
      if (!ok) break;
      out.append({{}, index});
      at = close + 1;
      continue;
    }
    qsizetype end = at;
    while (end < path.size() && path[end] != u'.' && path[end] != u'[') ++end;
    out.append({path.sliced(at, end - at).toString(), std::nullopt});
    at = end;
  }
  return out;
}

QString personReason(const std::optional<QString>& code) {
  for (const texts::PatternReason& r : texts::kPatternReasons) {
    if (code == r.code) return r.person.toString();
  }
  return texts::kPatternReasonUnknown.toString();
}

QString categoryList(const ConfigDocument& draft) {
  const QStringList categories = draftCategories(draft);
  return categories.isEmpty() ? texts::kNoCategories.toString() : categories.join(texts::kListSeparator);
}

// A doctype's mistake in a person's words; none for another mistake, or one
// whose doctype the draft does not name.
std::optional<QString> doctypeMistake(const ConfigProblem& problem, const ConfigDocument& draft) {
  const QList<KeyStep> steps = keySteps(problem.key);
  if (steps.size() < 3 || steps[0].key != u"doctypes" || !steps[1].index) return std::nullopt;
  const std::optional<QString> name = doctypeName(draft, *steps[1].index);
  if (!name) return std::nullopt;
  const QString value = problem.value.value_or(QString());
  if (problem.code == u"undefined_category" && steps[2].key == u"category") {
    return texts::kUnknownCategory.arg(*name, value, categoryList(draft));
  }
  if (problem.code == u"missing_value" && steps[2].key == u"category") {
    return texts::kNoCategory.arg(*name, categoryList(draft));
  }
  if (problem.code != u"bad_expression") return std::nullopt;
  const QString reason = personReason(problem.reason);
  if (steps[2].key == u"extract" && steps.size() == 4) return texts::kBadExtract.arg(steps[3].key, *name, reason);
  if (steps[2].key == u"match" && steps.size() == 5 && steps[3].key == u"patterns") {
    return texts::kBadPattern.arg(value, *name, reason);
  }
  if (steps[2].key == u"match" && steps.size() == 5 && steps[3].key == u"keywords") {
    return texts::kBadKeyword.arg(value, *name, reason);
  }
  return std::nullopt;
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

DraftProblem draftProblem(const QString& detail, const std::optional<ConfigProblem>& problem,
                          const ConfigDocument& draft) {
  std::optional<qsizetype> line;
  if (problem && problem->line && *problem->line >= 1 && *problem->line <= draft.lines().size()) {
    line = *problem->line - 1;
  }
  const std::optional<QString> said = problem ? doctypeMistake(*problem, draft) : std::nullopt;
  // tavro's own words for any other mistake, on the line it names.
  const QString text = said.value_or(detail);
  return {line ? texts::kOnLine.arg(QString::number(*line + 1)) + text : text, line};
}

}  // namespace tavro::app
