/*
 * Decides what counts as a valid change to tag lists, people, tag vocabularies and doctype
 * records, and packs the draft edits as lambdas that run later on the document they are handed.
 * Each lambda owns copies of its arguments, so the caller's lists need not stay alive. An edit
 * that no longer fits gives none instead of a document. The edits differ in their source: setting
 * a person's field re-reads the list from the document, removing or adding a person writes back
 * the drawn list, and removing a record first compares its lines.
 */
#include "core/configedit/section_edits.hpp"

#include <utility>

namespace tavro::app {

// --- Tag lists ---------------------------------------------------------------

namespace taglist {

QString trimmedEntry(QStringView text) { return ConfigDocument::trimmed(text).toString(); }

// Neither side is trimmed here, so " a" and "a" differ. The plain comparison spares two normalised
// copies when the strings already match.
bool sameEntry(QStringView a, QStringView b) {
  if (a == b) return true;
  return a.toString().normalized(QString::NormalizationForm_C) ==
         b.toString().normalized(QString::NormalizationForm_C);
}

bool isDuplicate(QStringView typed, const QStringList& items) {
  const QString entry = trimmedEntry(typed);
  if (entry.isEmpty()) return false;
  for (const QString& item : items) {
    if (sameEntry(entry, item)) return true;
  }
  return false;
}

std::optional<QStringList> adding(const QStringList& items, QStringView typed) {
  const QString entry = trimmedEntry(typed);
  if (entry.isEmpty() || isDuplicate(entry, items)) return std::nullopt;
  QStringList out = items;
  out.append(entry);
  return out;
}

QStringList removing(const QStringList& items, QStringView entry) {
  QStringList out;
  for (const QString& item : items) {
    if (!sameEntry(item, entry)) out.append(item);
  }
  return out;
}

}  // namespace taglist

// --- People ------------------------------------------------------------------

namespace people {

namespace {

// Hands out a reference into the person, so value reads and setting writes through the same choice
// of column.
QString& field(ConfigDocument::Person& person, PersonColumn column) {
  return column == PersonColumn::name ? person.name : person.tag;
}

}  // namespace

QString value(const std::optional<ConfigDocument>& draft, qsizetype row, PersonColumn column) {
  if (!draft) return {};
  auto list = draft->people();
  if (!list || row < 0 || row >= list->size()) return {};
  return field((*list)[row], column);
}

// setting writes its text unchanged, so a tag has to pass through here first to be kept trimmed.
QString stored(PersonColumn column, const QString& typed) {
  return column == PersonColumn::tag ? ConfigDocument::trimmed(typed).toString() : typed;
}

ConfigEditorState::Transform setting(qsizetype row, PersonColumn column, QString typed) {
  return [row, column, typed = std::move(typed)](const ConfigDocument& d) -> std::optional<ConfigDocument> {
    // Reading the list again keeps changes made to other cells since this edit was created.
    auto list = d.people();
    if (!list || row < 0 || row >= list->size()) return std::nullopt;
    field((*list)[row], column) = typed;
    return d.replacingPeople(*list);
  };
}

ConfigEditorState::Transform removing(QList<ConfigDocument::Person> drawn, qsizetype row) {
  return [drawn = std::move(drawn), row](const ConfigDocument& d) -> std::optional<ConfigDocument> {
    if (row < 0 || row >= drawn.size()) return std::nullopt;
    // The row counts in the drawn list, which replaces the document's people as a whole. Working
    // on a copy leaves the capture intact, so a second run starts from the same list.
    QList<ConfigDocument::Person> list = drawn;
    list.removeAt(row);
    return d.replacingPeople(list);
  };
}

ConfigEditorState::Transform adding(QList<ConfigDocument::Person> drawn) {
  return [drawn = std::move(drawn)](const ConfigDocument& d) {
    QList<ConfigDocument::Person> list = drawn;
    list.append(ConfigDocument::Person{});
    return d.replacingPeople(list);
  };
}

std::optional<QString> removalName(const QString& name) {
  const QStringView shown = ConfigDocument::trimmed(name);
  if (shown.isEmpty()) return std::nullopt;
  return shown.toString();
}

}  // namespace people

// --- Tag vocabularies ----------------------------------------------------------

namespace vocabulary {

// The order of the tests matters: a key that is there but unreadable must not fall through to
// notSet. Under the tags key, "area: []" gives list with no items, while "area: x" gives
// leftAlone.
State stateOf(const ConfigDocument& draft, QStringView key) {
  if (auto items = draft.listItems(kTagsKey, key)) return {State::Kind::list, *std::move(items)};
  if (draft.hasNested(kTagsKey, key)) return {State::Kind::leftAlone, {}};
  // Nothing is added to a block that reads as none.
  if (const auto tags = draft.block(kTagsKey); tags && tags->interrupted) return {State::Kind::leftAlone, {}};
  return {State::Kind::notSet, {}};
}

ConfigEditorState::Transform replacing(QString key, QStringList items) {
  return [key = std::move(key), items = std::move(items)](const ConfigDocument& d) {
    return d.replacingNestedList(kTagsKey, key, items);
  };
}

ConfigEditorState::Transform inserting(QString key) {
  return [key = std::move(key)](const ConfigDocument& d) {
    return d.insertingNestedList(kTagsKey, key, {});
  };
}

}  // namespace vocabulary

// --- Doctype records -------------------------------------------------------------

namespace doctypes {

ConfigEditorState::RecordEdit editing(const ConfigDocument::Record& record) {
  return {QUuid::createUuid(), record.index, record.label(), record.text()};
}

// The missing index tells a new record from one opened by editing. With invoice and letter drawn,
// the text starts as all of letter's lines, its name included.
ConfigEditorState::RecordEdit adding(const QList<ConfigDocument::Record>& drawn) {
  return {QUuid::createUuid(), std::nullopt, QString(),
          drawn.isEmpty() ? kTemplate.toString() : drawn.last().text()};
}

ConfigEditorState::Transform removing(qsizetype index, QStringList lines) {
  return [index, lines = std::move(lines)](const ConfigDocument& d) -> std::optional<ConfigDocument> {
    const auto records = d.records(kKey);
    // With a, b and c drawn, removing b carries index 1 and b's lines. If a has gone by then,
    // index 1 holds c, the lines differ and nothing is removed.
    if (!records || index < 0 || index >= records->size() || (*records)[index].lines != lines) {
      return std::nullopt;
    }
    return d.removingRecord(kKey, index);
  };
}

// QString::trimmed() takes every line break (U+2028 and U+2029 included)
// along with spaces and tabs.
bool mayApply(const QString& text) { return !text.trimmed().isEmpty(); }

}  // namespace doctypes

}  // namespace tavro::app
