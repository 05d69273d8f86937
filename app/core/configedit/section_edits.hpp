// What the editor's sections decide, apart from any widget: the rule of a
// tag list, the edits of the people table, the state of one tag vocabulary
// and the edits of the doctype records. Every edit is a Transform for ConfigEditorState::mutate, so it
// works on the draft as it is when the edit lands.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "core/configedit/config_editor_state.hpp"
#include "core/configfile/config_document.hpp"

namespace tavro::app {

// --- Tag lists ---------------------------------------------------------------

namespace taglist {

// `text` without spaces and tabs (Unicode space separators included) at
// either end; line breaks stay.
QString trimmedEntry(QStringView text);
// Whole, case-sensitive, under canonical equivalence: "é" precomposed equals
// "e" followed by U+0301.
bool sameEntry(QStringView a, QStringView b);
// The typed text, trimmed, is not empty and already in `items`.
bool isDuplicate(QStringView typed, const QStringList& items);
// `items` followed by the typed text as trimmed; none when that is empty or
// already in the list.
std::optional<QStringList> adding(const QStringList& items, QStringView typed);
// `items` without every entry equal to `entry`, the others in order.
QStringList removing(const QStringList& items, QStringView entry);

}  // namespace taglist

// --- People ------------------------------------------------------------------

enum class PersonColumn { name, tag };

namespace people {

// The person's field in `draft`; "" without a draft, without readable
// people, or for a row the list does not have.
QString value(const std::optional<ConfigDocument>& draft, qsizetype row, PersonColumn column);
// What the draft keeps of a text typed into a cell: names as typed, tags
// trimmed of spaces and tabs.
QString stored(PersonColumn column, const QString& typed);
// The field of the person at `row` set to `typed`, the list re-read from the
// draft the edit lands on; none when that draft has no such row.
ConfigEditorState::Transform setting(qsizetype row, PersonColumn column, QString typed);
// The list as drawn without the person at `row`.
ConfigEditorState::Transform removing(QList<ConfigDocument::Person> drawn, qsizetype row);
// The list as drawn followed by a person without name or tag.
ConfigEditorState::Transform adding(QList<ConfigDocument::Person> drawn);
// The name a remove mark speaks of: trimmed of spaces and tabs, none when
// nothing is left.
std::optional<QString> removalName(const QString& name);

}  // namespace people

// --- Tag vocabularies ----------------------------------------------------------

namespace vocabulary {

// The top-level key the four vocabularies are nested under.
inline constexpr QStringView kTagsKey = u"tags";

struct State {
  enum class Kind {
    list,       // a plain list, possibly empty: editable
    leftAlone,  // the key is there but holds no plain list
    notSet,     // no such key under `tags:`, or no `tags:` at all
  };
  Kind kind = Kind::notSet;
  QStringList items;  // list only

  bool operator==(const State&) const = default;
};

State stateOf(const ConfigDocument& draft, QStringView key);
// The vocabulary's items replaced by `items`.
ConfigEditorState::Transform replacing(QString key, QStringList items);
// The vocabulary added under `tags:` with no items.
ConfigEditorState::Transform inserting(QString key);

}  // namespace vocabulary

// --- Doctype records -------------------------------------------------------------

namespace doctypes {

// The top-level key of the vault's own doctypes.
inline constexpr QStringView kKey = u"doctypes";
// What a new record starts as when the list has none to copy.
inline constexpr QStringView kTemplate = u"  - name: ";

// The record sheet for `record`: its index, label and lines.
ConfigEditorState::RecordEdit editing(const ConfigDocument::Record& record);
// The record sheet for a new record: a copy of the last record's lines, else
// the template.
ConfigEditorState::RecordEdit adding(const QList<ConfigDocument::Record>& drawn);
// The record at `index` removed, only while it still has `lines`: a stale
// position never removes another record.
ConfigEditorState::Transform removing(qsizetype index, QStringList lines);
// Whether a sheet's text may be applied: not empty once spaces, tabs and
// line breaks are trimmed from both ends.
bool mayApply(const QString& text);

}  // namespace doctypes

}  // namespace tavro::app
