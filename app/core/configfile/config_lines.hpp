// Line shapes that the edits of ConfigDocument share: finding blocks and key
// paths, list item lines and the value written after a key's colon. Internal
// to the configfile folder; callers use ConfigDocument.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

#include "core/configfile/config_document.hpp"

namespace tavro::app::configlines {

// The top-level block of `key` in `lines`, as ConfigDocument::block finds it.
std::optional<Block> findBlock(const QStringList& lines, QStringView key);

// Whether the line is a document-end marker "...".
bool isDocumentEnd(QStringView line);

// The index of the quote that closes the quoted value starting at 0, or -1.
qsizetype closingQuote(QStringView written);

// The unquoted value written as `written` (trimmed) after a key's colon or
// "- "; none when a comment follows it (editing the value would lose the
// comment or make it part of the value), when it is node syntax, or when it
// opens a quote that does not close at its end.
std::optional<QString> scalarValue(QStringView written);

// Whether the trimmed text starts a comment.
bool isComment(QStringView trimmedText);
// Whether the trimmed text is a list item: "- " and its text, or a bare "-".
bool isItemLine(QStringView trimmedText);
// Whether the trimmed text is `key:` followed by anything.
bool isKeyLine(QStringView trimmedText, QStringView key);
// What follows the colon of the key line (the line holds `key:` after its
// indentation).
QStringView afterKeyColon(QStringView line, QStringView key);
// `count` spaces.
QString spaces(qsizetype count);

// What a list, people or record key line carries after its colon.
enum class InlineValue {
  none,       // nothing, or only a comment
  emptyList,  // "[]", spaces inside and a trailing comment allowed
  other,      // a flow list or mapping, a scalar: not a block list
};
InlineValue inlineValue(QStringView line, QStringView key);
// The key line with an inline "[]" taken out and its trailing comment kept:
// "  companies: [] # firms" gives "  companies: # firms".
QString withoutInlineValue(QStringView line, QStringView key);

// Where a key path was found in the lines.
struct Located {
  // The line that holds the last key of the path.
  qsizetype line = 0;
  // That line's indentation.
  qsizetype indent = 0;
  qsizetype childStart = 0;
  // The end (exclusive) of the key's child region; never below childStart.
  qsizetype childEnd = 0;
};

// The last key of `path`, each key searched in the child region of the one
// before it; none for an empty path, a missing key, or a range that holds a
// line starting with a tab.
std::optional<Located> locate(const QStringList& path, const QStringList& lines);
// Whether a non-blank line (a comment counts) lies in the child region.
bool hasChildren(const Located& located, const QStringList& lines);

}  // namespace tavro::app::configlines
