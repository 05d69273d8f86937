// Record lists kept as raw lines (doctypes), and the people list.
#include <QHashFunctions>

#include "core/configfile/config_document.hpp"
#include "core/configfile/config_lines.hpp"

namespace tavro::app {

using namespace Qt::StringLiterals;
using configlines::InlineValue;

namespace {

// The blank and comment lines at the start of `body`.
QStringList leadingCommentsOf(const QStringList& body) {
  QStringList out;
  for (const QString& line : body) {
    const QStringView t = ConfigDocument::trimmed(line);
    if (!t.isEmpty() && !configlines::isComment(t)) {
      break;
    }
    out.append(line);
  }
  return out;
}

// The entries of a block body; none when a line other than a blank or a
// comment comes before the first entry.
std::optional<QList<QStringList>> entriesIn(const QStringList& body) {
  QList<QStringList> entries;
  std::optional<QStringList> current;
  qsizetype entryIndent = -1;
  const auto finish = [&] {
    if (!current) {
      return;
    }
    while (!current->isEmpty() && ConfigDocument::isBlank(current->last())) {
      current->removeLast();
    }
    if (!current->isEmpty()) {
      entries.append(*current);
    }
  };
  for (const QString& line : body) {
    const QStringView t = ConfigDocument::trimmed(line);
    if (configlines::isItemLine(t)) {
      if (entryIndent < 0) {
        entryIndent = ConfigDocument::indentWidth(line);
      }
      if (ConfigDocument::indentWidth(line) == entryIndent) {
        finish();
        current = QStringList{line};
        continue;
      }
    }
    if (current) {
      current->append(line);
    } else if (!t.isEmpty() && !configlines::isComment(t)) {
      // Not a list of entries (a mapping, say): a rebuild from entries would
      // drop these lines.
      return std::nullopt;
    }
  }
  finish();
  return entries;
}

// What `read` makes of the block's body, or none when the block is not a
// block list: `key: []` is an empty list, any other inline value is not a
// list here, and entries below an inline "[]" are not YAML.
template <typename Item>
std::optional<QList<Item>> blockList(const QStringList& lines, const Block& block,
                                     std::optional<QList<Item>> (*read)(const QStringList&)) {
  if (block.interrupted) {
    return std::nullopt;
  }
  const InlineValue inlineValue = configlines::inlineValue(lines[block.headerLine], block.key);
  if (inlineValue == InlineValue::other) {
    return std::nullopt;
  }
  auto items = read(block.body);
  if (items && inlineValue == InlineValue::emptyList && !items->isEmpty()) {
    return std::nullopt;
  }
  return items;
}

// The lines with the block's body replaced by `body`; the header line loses
// an inline "[]" when the body holds entries below its leading comments.
QStringList withBody(const QStringList& lines, const Block& block, const QStringList& body,
                     bool holdsEntries) {
  QStringList edited = lines.first(block.headerLine);
  const QString& header = lines[block.headerLine];
  // The first entry turns `key: []` into a block list, `key:` with its
  // comment kept; with no entries the "[]" stays, as written.
  if (holdsEntries && configlines::inlineValue(header, block.key) == InlineValue::emptyList) {
    edited.append(configlines::withoutInlineValue(header, block.key));
  } else {
    edited.append(header);
  }
  edited += body;
  edited += lines.mid(block.range.upperBound);
  return edited;
}

// The people of the body of the "people" block.
std::optional<QList<ConfigDocument::Person>> peopleIn(const QStringList& body) {
  QList<ConfigDocument::Person> people;
  std::optional<ConfigDocument::Person> current;
  bool begun = false;
  for (const QString& line : body) {
    QStringView t = ConfigDocument::trimmed(line);
    if (t.isEmpty()) {
      continue;
    }
    if (configlines::isComment(t)) {
      if (begun) {
        return std::nullopt;
      }
      continue;
    }
    const bool opens = t.startsWith(u"- ");
    if (opens) {
      if (current) {
        people.append(*current);
      }
      current = ConfigDocument::Person{};
      begun = true;
      t = ConfigDocument::trimmed(t.mid(2));
    } else if (!current) {
      return std::nullopt;
    }
    if (ConfigDocument::isNodeSyntax(t)) {
      return std::nullopt;
    }
    const auto pair = ConfigDocument::splitKeyValueRaw(t);
    if (!pair) {
      return std::nullopt;
    }
    // A comment on an entry's line makes the list read-only.
    const auto value = configlines::scalarValue(pair->second);
    if (!value) {
      return std::nullopt;
    }
    if (pair->first == u"name") {
      current->name = *value;
    } else if (pair->first == u"tag") {
      current->tag = *value;
    } else {
      return std::nullopt;
    }
  }
  if (current) {
    people.append(*current);
  }
  return people;
}

}  // namespace

QString ConfigDocument::Record::label() const {
  if (lines.isEmpty()) {
    return QString();
  }
  const QStringView first = trimmed(lines.first());
  if (!first.startsWith(u"- ")) {
    return first.toString();
  }
  const QStringView item = trimmed(first.mid(2));
  const auto pair = splitKeyValueRaw(item);
  if (!pair) {
    return item.toString();
  }
  // A trailing comment is not part of the name.
  const QString value = unquote(writtenValue(pair->second));
  return value.isEmpty() ? pair->first : value;
}

size_t qHash(const ConfigDocument::Person& person, size_t seed) noexcept {
  return qHashMulti(seed, person.name, person.tag);
}

std::optional<QList<ConfigDocument::Record>> ConfigDocument::records(QStringView key) const {
  const QStringList all = lines();
  const auto found = configlines::findBlock(all, key);
  if (!found) {
    return std::nullopt;
  }
  const auto entries = blockList(all, *found, &entriesIn);
  if (!entries) {
    return std::nullopt;
  }
  QList<Record> out;
  for (const QStringList& entry : *entries) {
    out.append(Record{.index = out.size(), .lines = entry});
  }
  return out;
}

QStringList ConfigDocument::leadingComments(QStringView key) const {
  const auto found = block(key);
  return found ? leadingCommentsOf(found->body) : QStringList();
}

std::optional<ConfigDocument> ConfigDocument::replacingRecords(
    QStringView key, const QList<QStringList>& entries) const {
  const QStringList all = lines();
  const auto found = configlines::findBlock(all, key);
  if (!found) {
    return std::nullopt;
  }
  QStringList body = leadingCommentsOf(found->body);
  bool holdsEntries = false;
  for (const QStringList& entry : entries) {
    // One blank line before each entry of several lines after the first one
    // written (so an entry emptied by an edit is the same as one removed);
    // one-line entries stay packed.
    if (holdsEntries && !body.isEmpty() && !isBlank(body.last()) && entry.size() >= 2) {
      body.append(QString());
    }
    body += entry;
    holdsEntries = holdsEntries || !entry.isEmpty();
  }
  return rebuilt(withBody(all, *found, body, holdsEntries));
}

std::optional<ConfigDocument> ConfigDocument::replacingRecord(QStringView key, qsizetype index,
                                                              QStringView text) const {
  const auto found = records(key);
  if (!found || index < 0 || index >= found->size()) {
    return std::nullopt;
  }
  QList<QStringList> entries;
  for (const Record& record : *found) {
    entries.append(record.index == index ? textLines(text) : record.lines);
  }
  return replacingRecords(key, entries);
}

std::optional<ConfigDocument> ConfigDocument::appendingRecord(QStringView key,
                                                              QStringView text) const {
  const QStringList added = textLines(text);
  if (added.isEmpty()) {
    return std::nullopt;
  }
  if (!block(key)) {
    return appendingBlock(key, added);
  }
  const auto found = records(key);
  if (!found) {
    return std::nullopt;
  }
  QList<QStringList> entries;
  for (const Record& record : *found) {
    entries.append(record.lines);
  }
  entries.append(added);
  return replacingRecords(key, entries);
}

std::optional<ConfigDocument> ConfigDocument::removingRecord(QStringView key,
                                                             qsizetype index) const {
  return replacingRecord(key, index, QStringView());
}

std::optional<QList<ConfigDocument::Person>> ConfigDocument::people() const {
  const QStringList all = lines();
  const auto found = configlines::findBlock(all, u"people");
  if (!found) {
    return std::nullopt;
  }
  return blockList(all, *found, &peopleIn);
}

std::optional<ConfigDocument> ConfigDocument::replacingPeople(const QList<Person>& people) const {
  const QStringList all = lines();
  const auto found = configlines::findBlock(all, u"people");
  // People that read as none are shown read-only and never rewritten, so an
  // entry's other keys and comments are never lost.
  if (!found || !blockList(all, *found, &peopleIn)) {
    return std::nullopt;
  }
  qsizetype indent = 2;
  for (const QString& line : found->body) {
    if (trimmed(line).startsWith(u"- ")) {
      indent = indentWidth(line);
      break;
    }
  }
  const QString entry = configlines::spaces(indent);
  QStringList body = leadingCommentsOf(found->body);
  for (const Person& person : people) {
    body.append(entry + u"- name: "_s + quoteIfNeeded(person.name));
    const QStringView tag = trimmed(person.tag);
    if (!tag.isEmpty()) {
      body.append(entry + u"  tag: "_s + quoteIfNeeded(tag));
    }
  }
  return rebuilt(withBody(all, *found, body, !people.isEmpty()));
}

}  // namespace tavro::app
