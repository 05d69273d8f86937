// A vault's vault.yaml held as text and edited line by line. This is not a
// YAML parser: it understands top-level `key:` headers with their indented
// bodies, `key: value` scalars and `- item` lists, and leaves every other line
// exactly as it was, so comments, order, unknown keys, quoting and line endings
// survive every edit. An edit returns a new document; an edit that meets a
// shape it does not understand returns none rather than guess.
#pragma once

#include <expected>
#include <optional>
#include <utility>

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "core/configfile/config_file.hpp"

namespace tavro::app {

// The line break a file uses on disk.
enum class LineEnding { lf, crlf, cr };

// "\n", "\r\n" or "\r".
QString rawValue(LineEnding ending);
// The line ending whose raw value is `raw`; none for any other text.
std::optional<LineEnding> lineEndingFromRawValue(QStringView raw);
// crlf when the text holds "\r\n" anywhere, else cr when it holds "\r", else lf.
LineEnding detectedLineEnding(QStringView text);

// A half-open range of line indices.
struct LineRange {
  qsizetype lowerBound = 0;
  qsizetype upperBound = 0;

  bool operator==(const LineRange&) const = default;
};

// One top-level block: its header line and the indented body below it.
struct Block {
  QString key;
  qsizetype headerLine = 0;
  // From the header line to the end of the body, trailing blank lines excluded.
  LineRange range;
  // The lines of `range` after the header, unchanged.
  QStringList body;
  // A comment at column 0 stands inside the body; such a block reads as none
  // everywhere and is never rewritten.
  bool interrupted = false;

  bool operator==(const Block&) const = default;
};

class ConfigDocument {
 public:
  struct Loaded;
  struct Record;
  struct Person;

  // How settingScalar(path, …) writes its value.
  enum class Literal {
    no,   // quoted when YAML would read it otherwise
    yes,  // as given, for numbers the caller has formatted itself
  };

  // Detects the text's line ending and normalises every break to "\n"; a
  // leading byte-order mark is kept aside for the write. Never fails.
  ConfigDocument(QString text, QString path);

  // The file at `path`, read and decoded strictly as UTF-8.
  static std::expected<ConfigDocument, ConfigFileError> contentsOf(const QString& path);

  // The text with every line break as "\n" and without a byte-order mark.
  const QString& text() const { return text_; }
  const QString& path() const { return path_; }
  LineEnding lineEnding() const { return lineEnding_; }
  bool hasByteOrderMark() const { return byteOrderMark_; }

  // The text as written to disk: the byte-order mark if the file had one, and
  // each "\n" as the document's line ending.
  QString fileText() const;

  // The text split at "\n", a final empty piece dropped: "" gives no lines.
  QStringList lines() const;
  // `text` split at "\n", blank pieces dropped from the end.
  static QStringList textLines(QStringView text);

  // The top-level block of `key`, or none when no header `key:` stands at
  // column 0 (the first one wins).
  std::optional<Block> block(QStringView key) const;
  // The block's body replaced by `body` (header and following blank lines
  // stay), or none when the key has no block.
  std::optional<ConfigDocument> replacingBlock(QStringView key, const QStringList& body) const;
  // A new block `key:` with `body` at the end of the document (before a
  // `...` end marker), after an empty line unless the line before is blank
  // already. Does not look whether the key exists.
  ConfigDocument appendingBlock(QStringView key, const QStringList& body) const;
  // The lines added where appendingBlock adds its block.
  ConfigDocument appendingLines(const QStringList& added) const;

  // The unquoted value on the key's header line ("" when only a comment or
  // nothing follows the colon), or none when the key has no block, or when
  // the value goes on below the header, is a block scalar or node syntax.
  std::optional<QString> scalar(QStringView key) const;
  // `key: value` set: the header line replaced when the key exists, else
  // inserted above `before` (and the comments just above it) with an empty
  // line after it, else appended at the end. None when the existing key
  // reads as none.
  std::optional<ConfigDocument> settingScalar(QStringView key, QStringView value,
                                              std::optional<QStringView> before = std::nullopt) const;
  // The key's header line removed with one blank line after it, or none when
  // the key has no block or reads as none.
  std::optional<ConfigDocument> removingScalar(QStringView key) const;

  // Key paths: the keys from the top level down to a scalar, such as
  // {"classify", "model"}. A path of one key is the top-level operation above
  // (setting it always quotes as needed); an empty path gives none. Paths of
  // two or more keys give none when any line of the file starts with a tab.

  // The unquoted scalar at the path; none when the path is missing, holds a
  // block, or has nothing but a comment after its colon. A quoted value
  // followed by a comment reads as the quoted value.
  std::optional<QString> scalar(const QStringList& path) const;
  // The index of the line that holds the path's last key; none when the
  // path is missing or empty.
  std::optional<qsizetype> keyLine(const QStringList& path) const;
  // The scalar at the path set, its line rewritten in place, or the missing
  // keys inserted after the last child of the deepest existing one (or
  // appended as a new top-level block). None when the key holds a block, or
  // when the deepest existing key holds an inline value or a list.
  std::optional<ConfigDocument> settingScalar(const QStringList& path, QStringView value,
                                              Literal literal) const;
  // The scalar's line removed, with each parent left without children, and
  // one blank line after a removed top-level key. None when the path is
  // missing or holds a block.
  std::optional<ConfigDocument> removingScalar(const QStringList& path) const;

  // Lists of plain values, one `- item` line each. A list reads as none when
  // it holds anything richer (a mapping, node syntax, a comment after the
  // first item or on an item line, items at uneven indentation); an edit never
  // rewrites such a list. A key line with an inline "[]" reads as an empty
  // list, any other inline value as none.

  // The items of the top-level block's body.
  std::optional<QStringList> listItems(QStringView key) const;
  // The items below the first body line of `key` that holds `nested:`.
  std::optional<QStringList> listItems(QStringView key, QStringView nested) const;
  // Whether the block has a `nested:` line, readable or not.
  bool hasNested(QStringView key, QStringView nested) const;
  // The nested list's items replaced; the comments above its first item stay.
  // An inline "[]" gives way to the first item.
  std::optional<ConfigDocument> replacingNestedList(QStringView key, QStringView nested,
                                                    const QStringList& items) const;
  // `nested:` and the items added after the block's last line; none when the
  // key exists, or when the block holds an inline value or a list.
  std::optional<ConfigDocument> insertingNestedList(QStringView key, QStringView nested,
                                                    const QStringList& items) const;

  // Record lists (such as doctypes) as raw entries, and the people list.

  // The entries of the block, each from its `- ` line to the next one at the
  // same indentation. None when the block is missing, holds an inline value
  // other than "[]", or holds lines other than comments before its first
  // entry (it is not a list of entries).
  std::optional<QList<Record>> records(QStringView key) const;
  // The blank and comment lines at the start of the block's body.
  QStringList leadingComments(QStringView key) const;
  // The entry at `index` replaced by the lines of `text` (as typed; an empty
  // text removes it); none for an index outside the list.
  std::optional<ConfigDocument> replacingRecord(QStringView key, qsizetype index,
                                                QStringView text) const;
  // A new last entry, in a new block at the end when the key has none; none
  // for a text without lines.
  std::optional<ConfigDocument> appendingRecord(QStringView key, QStringView text) const;
  std::optional<ConfigDocument> removingRecord(QStringView key, qsizetype index) const;
  // The entries of "people"; none when an entry holds anything but a name and
  // a tag, node syntax or a comment after the first entry or on its lines.
  std::optional<QList<Person>> people() const;
  // The people written back, `- name:` and `  tag:` each, after the leading
  // comments; none when the block is missing or its people read as none.
  std::optional<ConfigDocument> replacingPeople(const QList<Person>& people) const;

  // The value as written after `key: ` or `- `: plain when YAML reads it back
  // as the same string, else double-quoted with escapes.
  static QString quoteIfNeeded(QStringView value);
  // The written value with its quotes removed and escapes decoded; anything
  // not enclosed in a pair of quotes comes back as written. Does not trim.
  static QString unquote(QStringView written);
  // Whether the trimmed value begins with an anchor, an alias, a merge key,
  // a tag or a block scalar header.
  static bool isNodeSyntax(QStringView value);
  // Key and value around the first ":", both trimmed; none when there is no
  // ":" or the key is empty. The value is neither unquoted nor cut at a comment.
  static std::optional<std::pair<QString, QString>> splitKeyValueRaw(QStringView text);

  // The value written after a key's colon, trimmed and without a trailing
  // comment, still quoted: "" when only a comment follows. A quoted value
  // loses a comment after its closing quote; a quoted value followed by
  // anything else comes back whole.
  static QString writtenValue(QStringView afterColon);

  // Building blocks for the edits on key paths, lists and records.

  // A document with these lines and the receiver's path, line ending and
  // byte-order mark; it ends with a line break exactly when the receiver does.
  ConfigDocument rebuilt(const QStringList& lines) const;
  static QString escapeDoubleQuoted(QStringView value);
  static QString unescapeDoubleQuoted(QStringView escaped);
  // The number of spaces at the start of the line; a tab ends the count.
  static qsizetype indentWidth(QStringView line);
  // Space, tab and the Unicode space separators; never a line break.
  static bool isWhitespace(char32_t c);
  // The text without whitespace at either end (line breaks stay).
  static QStringView trimmed(QStringView text);
  static bool isBlank(QStringView line) { return trimmed(line).isEmpty(); }

  // The file at `path` with the stamp that guards a later write.
  static std::expected<Loaded, ConfigFileError> load(const QString& path);
  // Writes `fileText` to `path` in one atomic step, only when the file still
  // holds the bytes of `stamp` (checked before and again right before the
  // replacement); returns the stamp of the file as written.
  std::expected<ConfigFileStamp, ConfigWriteFailure> writeIfUnchangedFrom(
      const ConfigFileStamp& stamp) const;
  // Writes `fileText` to `path` whatever the file holds now, creating it again
  // if it is gone.
  std::expected<ConfigFileStamp, ConfigFileError> writeIgnoringChangesOnDisk() const;

  bool operator==(const ConfigDocument&) const = default;

 private:
  ConfigDocument(QString text, QString path, LineEnding ending, bool byteOrderMark);

  // The block's body rebuilt from its leading comments and `entries`.
  std::optional<ConfigDocument> replacingRecords(QStringView key,
                                                 const QList<QStringList>& entries) const;

  QString text_;
  QString path_;
  LineEnding lineEnding_ = LineEnding::lf;
  bool byteOrderMark_ = false;
};

struct ConfigDocument::Loaded {
  ConfigDocument document;
  ConfigFileStamp stamp;
};

// One entry of a record list: its lines as in the file, trailing blank lines
// removed.
struct ConfigDocument::Record {
  // The entry's position in the list, from 0.
  qsizetype index = 0;
  QStringList lines;

  // The lines joined with "\n": what the record sheet edits.
  QString text() const { return lines.join(u'\n'); }
  qsizetype lineCount() const { return lines.size(); }
  // The entry's display name: the value of its first key (`- name: invoice`
  // gives invoice), the key when that is empty, else the item's text.
  QString label() const;

  bool operator==(const Record&) const = default;
};

// One person of the people list, unquoted; `tag` is "" when the entry has none.
struct ConfigDocument::Person {
  QString name;
  QString tag;

  bool operator==(const Person&) const = default;
};

// Hashes the name, then the tag.
size_t qHash(const ConfigDocument::Person& person, size_t seed = 0) noexcept;

}  // namespace tavro::app
