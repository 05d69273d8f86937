// Reading vault.yaml strictly and remembering what it held, so that a save
// never overwrites what an editor, tavro or a sync service wrote after the
// file was opened here.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <variant>

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace tavro::app {

// The file could not be read, is not UTF-8, or could not be written.
struct ConfigFileError {
  enum class Kind { unreadable, notUtf8, unwritable };

  Kind kind = Kind::unreadable;
  QString path;
  // The system's reason, for unreadable and unwritable.
  QString reason;

  QString description() const;
  bool operator==(const ConfigFileError&) const = default;
};

// The file no longer holds what this editor read or last wrote.
struct ConfigWriteError {
  enum class Kind { changedOnDisk };

  Kind kind = Kind::changedOnDisk;
  QString path;
  // The file's modification time now, when it can be read.
  std::optional<QDateTime> modified;

  static ConfigWriteError changedOnDisk(QString path, std::optional<QDateTime> modified);
  // "vault.yaml changed on disk[ at <time>] since it was opened here.
  // Nothing was written.", the time in the user's locale and time zone.
  QString description() const;
  bool operator==(const ConfigWriteError& other) const {
    return path == other.path && modified == other.modified;
  }
};

// What a guarded write can fail with.
using ConfigWriteFailure = std::variant<ConfigWriteError, ConfigFileError>;
QString description(const ConfigWriteFailure& failure);

// What the file held when it was read or written here.
struct ConfigFileStamp {
  // The file's bytes; the guard compares these, nothing else.
  QByteArray bytes;
  // The bytes decoded, with the file's own line endings and byte-order mark.
  QString text;
  // The size the file system reports, else the byte count.
  qint64 size = 0;
  // The modification time, when the file system gives one.
  std::optional<QDateTime> modified;

  // The file at `path` read now; fails when it cannot be read or is not UTF-8.
  static std::expected<ConfigFileStamp, ConfigFileError> capture(const QString& path);
  // Whether the file at `path` can be read and holds the same bytes.
  bool stillMatchesFile(const QString& path) const;

  bool operator==(const ConfigFileStamp&) const = default;
};

// `bytes` decoded as UTF-8, refusing any invalid sequence; a leading
// byte-order mark is kept in the text.
std::optional<QString> decodeUtf8Strictly(const QByteArray& bytes);

// The locale's long time format without its time zone: a time of day with
// seconds.
QString timeOfDayFormat(const QLocale& locale);

namespace detail {
// Writes `bytes` to `path` through a temporary file renamed over it. With a
// guard, the file must hold the guard's bytes before the write and again just
// before the rename. `beforeCommit` runs between the two checks (a seam for
// tests that play another writer).
std::expected<ConfigFileStamp, ConfigWriteFailure> writeConfigFile(
    const QString& path, const QByteArray& bytes, const ConfigFileStamp* guard,
    const std::function<void()>& beforeCommit);
}  // namespace detail

}  // namespace tavro::app
