// Plain lists of strings, at the top of a block or below a nested key.
#include "core/configfile/config_document.hpp"
#include "core/configfile/config_lines.hpp"

namespace tavro::app {

using namespace Qt::StringLiterals;
using configlines::InlineValue;

namespace {

// The first body line that holds `nested:`, whatever its indentation; -1
// when there is none. Comments and list items never match.
qsizetype nestedKeyLine(const QStringList& body, QStringView nested) {
  for (qsizetype i = 0; i < body.size(); ++i) {
    if (configlines::isKeyLine(ConfigDocument::trimmed(body[i]), nested)) {
      return i;
    }
  }
  return -1;
}

// The value of an item whose text (trimmed, after "- ") is `text`; none when
// YAML would not read it as one plain or quoted string.
std::optional<QString> itemValue(QStringView text) {
  const bool quoted = !text.isEmpty() && (text[0] == u'"' || text[0] == u'\'');
  if (!quoted && (text.contains(u": ") || text.endsWith(u':'))) {
    return std::nullopt;  // a mapping
  }
  return configlines::scalarValue(text);
}

// Collects list items, refusing what would not round-trip.
class ItemReader {
 public:
  // Takes one line of the list; false when the list reads as none. A bare
  // "-" is an empty item only where `bareDashIsItem`.
  bool take(QStringView line, bool bareDashIsItem) {
    const QStringView t = ConfigDocument::trimmed(line);
    if (t.isEmpty()) {
      return true;
    }
    if (configlines::isComment(t)) {
      return !started_;
    }
    if (!t.startsWith(u"- ") && !(bareDashIsItem && t == u"-")) {
      return false;
    }
    // Items at another indentation would be read by YAML as part of the
    // item above (or as a nested list), not as items of their own.
    const qsizetype indent = ConfigDocument::indentWidth(line);
    if (started_ && indent != indent_) {
      return false;
    }
    const auto value = itemValue(ConfigDocument::trimmed(t.mid(1)));
    if (!value) {
      return false;
    }
    started_ = true;
    indent_ = indent;
    items_.append(*value);
    return true;
  }

  bool started() const { return started_; }
  const QStringList& items() const { return items_; }

 private:
  bool started_ = false;
  qsizetype indent_ = 0;
  QStringList items_;
};

// Where a nested list stands in its block: the key line and the region of
// its items, both as indices into the block's body.
struct NestedList {
  qsizetype keyLine = 0;
  qsizetype keyIndent = 0;
  InlineValue inlineValue = InlineValue::none;
  // The lines after the key line up to the first line not deeper than the
  // key, blank lines inside kept, blank lines at its end excluded.
  qsizetype regionEnd = 0;
  QStringList items;
};

// The nested list and its items; none when the key is missing or the list
// reads as none.
std::optional<NestedList> readNestedList(const QStringList& body, QStringView nested) {
  const qsizetype key = nestedKeyLine(body, nested);
  if (key < 0) {
    return std::nullopt;
  }
  NestedList list{.keyLine = key,
                  .keyIndent = ConfigDocument::indentWidth(body[key]),
                  .inlineValue = configlines::inlineValue(body[key], nested)};
  // `key: []` is an empty list; `key: [a, b]`, `key: {…}` or `key: x` are not
  // lists this model can edit.
  if (list.inlineValue == InlineValue::other) {
    return std::nullopt;
  }
  ItemReader reader;
  qsizetype end = key + 1;
  for (; end < body.size(); ++end) {
    const QString& line = body[end];
    if (ConfigDocument::isBlank(line)) {
      continue;
    }
    const qsizetype indent = ConfigDocument::indentWidth(line);
    if (indent <= list.keyIndent) {
      // Items at the key's own indentation are valid YAML, but left alone:
      // read as none, never rewritten.
      if (indent == list.keyIndent && configlines::isItemLine(ConfigDocument::trimmed(line))) {
        return std::nullopt;
      }
      break;
    }
    if (!reader.take(line, false)) {
      return std::nullopt;
    }
  }
  // Items below an inline "[]" are not YAML.
  if (list.inlineValue == InlineValue::emptyList && reader.started()) {
    return std::nullopt;
  }
  // The region runs to the dedent, over blank lines between items, so that
  // no item is left behind by a replacement; blank lines after the last item
  // stay where they are.
  while (end > key + 1 && ConfigDocument::isBlank(body[end - 1])) {
    --end;
  }
  list.regionEnd = end;
  list.items = reader.items();
  return list;
}

// The line of one item at `indent`.
QString itemLine(qsizetype indent, QStringView item) {
  return configlines::spaces(indent) + u"- "_s + ConfigDocument::quoteIfNeeded(item);
}

}  // namespace

std::optional<QStringList> ConfigDocument::listItems(QStringView key) const {
  const QStringList all = lines();
  const auto found = configlines::findBlock(all, key);
  if (!found || found->interrupted) {
    return std::nullopt;
  }
  const InlineValue inlineValue = configlines::inlineValue(all[found->headerLine], key);
  if (inlineValue == InlineValue::other) {
    return std::nullopt;
  }
  ItemReader reader;
  for (const QString& line : found->body) {
    if (!reader.take(line, true)) {
      return std::nullopt;
    }
  }
  if (inlineValue == InlineValue::emptyList && reader.started()) {
    return std::nullopt;
  }
  return reader.items();
}

std::optional<QStringList> ConfigDocument::listItems(QStringView key, QStringView nested) const {
  const auto found = block(key);
  if (!found || found->interrupted) {
    return std::nullopt;
  }
  const auto list = readNestedList(found->body, nested);
  if (!list) {
    return std::nullopt;
  }
  return list->items;
}

bool ConfigDocument::hasNested(QStringView key, QStringView nested) const {
  const auto found = block(key);
  return found && nestedKeyLine(found->body, nested) >= 0;
}

std::optional<ConfigDocument> ConfigDocument::replacingNestedList(QStringView key,
                                                                  QStringView nested,
                                                                  const QStringList& items) const {
  const QStringList all = lines();
  const auto found = configlines::findBlock(all, key);
  if (!found || found->interrupted) {
    return std::nullopt;
  }
  // A list that reads as none is never rewritten.
  const auto list = readNestedList(found->body, nested);
  if (!list) {
    return std::nullopt;
  }
  QStringList body = found->body.first(list->keyLine + 1);
  if (list->inlineValue == InlineValue::emptyList && !items.isEmpty()) {
    // The first item turns `key: []` into a block list: `key:`, its comment
    // kept. With no items the "[]" stays, as written.
    body.last() = configlines::withoutInlineValue(body.last(), nested);
  }
  qsizetype itemIndent = list->keyIndent + 2;
  bool itemSeen = false;
  for (qsizetype i = list->keyLine + 1; i < list->regionEnd; ++i) {
    const QStringView t = trimmed(found->body[i]);
    if (configlines::isItemLine(t)) {
      if (!itemSeen) {
        itemIndent = indentWidth(found->body[i]);
      }
      itemSeen = true;
    } else if (!itemSeen && configlines::isComment(t)) {
      body.append(found->body[i]);  // comments above the first item stay
    }
  }
  for (const QString& item : items) {
    body.append(itemLine(itemIndent, item));
  }
  body += found->body.mid(list->regionEnd);

  QStringList edited = all.first(found->headerLine + 1);
  edited += body;
  edited += all.mid(found->range.upperBound);
  return rebuilt(edited);
}

std::optional<ConfigDocument> ConfigDocument::insertingNestedList(QStringView key,
                                                                  QStringView nested,
                                                                  const QStringList& items) const {
  const QStringList all = lines();
  const auto found = configlines::findBlock(all, key);
  if (!found || found->interrupted || nestedKeyLine(found->body, nested) >= 0) {
    return std::nullopt;
  }
  // A block with an inline value ("[]" included: an empty list) cannot take a
  // key below it.
  if (configlines::inlineValue(all[found->headerLine], key) != InlineValue::none) {
    return std::nullopt;
  }
  qsizetype childIndent = 2;
  for (const QString& line : found->body) {
    const QStringView t = trimmed(line);
    if (t.isEmpty() || configlines::isComment(t)) {
      continue;
    }
    // Nor can a block that holds a list.
    if (configlines::isItemLine(t)) {
      return std::nullopt;
    }
    childIndent = indentWidth(line);
    break;
  }
  QStringList body = found->body;
  body.append(configlines::spaces(childIndent) + nested.toString() + u':');
  for (const QString& item : items) {
    body.append(itemLine(childIndent + 2, item));
  }
  QStringList edited = all.first(found->headerLine + 1);
  edited += body;
  edited += all.mid(found->range.upperBound);
  return rebuilt(edited);
}

}  // namespace tavro::app
