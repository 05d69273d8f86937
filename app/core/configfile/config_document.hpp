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

  bool operator==(const Block&) const = default;
};

class ConfigDocument {
 public:
  struct Loaded;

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
  // A new block `key:` with `body` at the end, after an empty line unless the
  // last line is blank already. Does not look whether the key exists.
  ConfigDocument appendingBlock(QStringView key, const QStringList& body) const;

  // The unquoted value on the key's header line ("" when only a comment or
  // nothing follows the colon), or none when the key has no block.
  std::optional<QString> scalar(QStringView key) const;
  // `key: value` set: the header line replaced when the key exists, else
  // inserted above `before` (and the comments just above it) with an empty
  // line after it, else appended at the end. Never refuses.
  ConfigDocument settingScalar(QStringView key, QStringView value,
                               std::optional<QStringView> before = std::nullopt) const;
  // The key's header line removed with one blank line after it, or none when
  // the key has no block. Body lines stay.
  std::optional<ConfigDocument> removingScalar(QStringView key) const;

  // The value as written after `key: ` or `- `: plain when YAML reads it back
  // as the same string, else double-quoted with escapes.
  static QString quoteIfNeeded(QStringView value);
  // The written value with its quotes removed and escapes decoded; anything
  // not enclosed in a pair of quotes comes back as written. Does not trim.
  static QString unquote(QStringView written);
  // Whether the trimmed value begins with an anchor, an alias or a merge key.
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
  // The last line replaced by `line`; no lines become that one line.
  ConfigDocument replacingLastLine(const QString& line) const;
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

  QString text_;
  QString path_;
  LineEnding lineEnding_ = LineEnding::lf;
  bool byteOrderMark_ = false;
};

struct ConfigDocument::Loaded {
  ConfigDocument document;
  ConfigFileStamp stamp;
};

}  // namespace tavro::app
