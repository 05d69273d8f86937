#include "core/configfile/config_file.hpp"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include "core/configfile/config_document.hpp"
#include "core/configfile/configfile_texts.hpp"

namespace tavro::app {

namespace texts = configfile_texts;

namespace {

std::expected<QByteArray, ConfigFileError> readBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return std::unexpected(ConfigFileError{ConfigFileError::Kind::unreadable, path,
                                           file.errorString()});
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    return std::unexpected(ConfigFileError{ConfigFileError::Kind::unreadable, path,
                                           file.errorString()});
  }
  return bytes;
}

// A fresh look at the file, never a cached one.
std::optional<QDateTime> modifiedTime(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) {
    return std::nullopt;
  }
  const QDateTime modified = info.lastModified().toUTC();
  return modified.isValid() ? std::optional(modified) : std::nullopt;
}

// Whether `path` is a link whose final target is not inside the folder that
// holds the link (a dangling link included).
bool leadsOutOfItsFolder(const QString& path) {
  const QFileInfo info(path);
  if (!info.isSymLink()) {
    return false;
  }
  const QString target = info.canonicalFilePath();
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  return target.isEmpty() || folder.isEmpty() || !target.startsWith(folder + u'/');
}

}  // namespace

QString ConfigFileError::description() const {
  switch (kind) {
    case Kind::notUtf8:
      return texts::kNotUtf8.arg(path);
    case Kind::unwritable:
      return texts::kCouldNotWrite.arg(path, reason);
    case Kind::unreadable:
      break;
  }
  return texts::kCouldNotRead.arg(path, reason);
}

ConfigWriteError ConfigWriteError::changedOnDisk(QString path, std::optional<QDateTime> modified) {
  return ConfigWriteError{Kind::changedOnDisk, std::move(path), std::move(modified)};
}

QString ConfigWriteError::description() const {
  QString text = QFileInfo(path).fileName();
  text.append(texts::kChangedOnDisk);
  if (modified) {
    const QLocale locale;
    text.append(texts::kAt);
    // Through UTC: a local time made before a change of zone keeps its old fields.
    const QTime time = modified->toUTC().toLocalTime().time();
    text.append(locale.toString(time, timeOfDayFormat(locale)));
  }
  text.append(texts::kSinceItWas);
  text.append(texts::kOpenedHere);
  return text;
}

QString description(const ConfigWriteFailure& failure) {
  return std::visit([](const auto& error) { return error.description(); }, failure);
}

QString timeOfDayFormat(const QLocale& locale) {
  // Drop the zone fields ("t", outside quoted literals) and what framed them.
  const QString long_ = locale.timeFormat(QLocale::LongFormat);
  QString format;
  bool quoted = false;
  for (const QChar c : long_) {
    if (c == u'\'') {
      quoted = !quoted;
    } else if (c == u't' && !quoted) {
      continue;
    }
    format.append(c);
  }
  format.replace(QStringLiteral("()"), QString());
  return ConfigDocument::trimmed(format).toString();
}

std::optional<QString> decodeUtf8Strictly(const QByteArray& bytes) {
  // Stateless: a sequence cut off at the end is an error, not pending input.
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) {
    return std::nullopt;
  }
  return text;
}

std::expected<ConfigFileStamp, ConfigFileError> ConfigFileStamp::capture(const QString& path) {
  auto bytes = readBytes(path);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  auto text = decodeUtf8Strictly(*bytes);
  if (!text) {
    return std::unexpected(ConfigFileError{ConfigFileError::Kind::notUtf8, path, {}});
  }
  const QFileInfo info(path);
  ConfigFileStamp stamp;
  stamp.size = info.exists() ? info.size() : bytes->size();
  stamp.modified = modifiedTime(path);
  stamp.bytes = std::move(*bytes);
  stamp.text = std::move(*text);
  return stamp;
}

bool ConfigFileStamp::stillMatchesFile(const QString& path) const {
  const auto now = readBytes(path);
  return now && *now == bytes;
}

namespace detail {

std::expected<ConfigFileStamp, ConfigWriteFailure> writeConfigFile(
    const QString& path, const QByteArray& bytes, const ConfigFileStamp* guard,
    const std::function<void()>& beforeCommit) {
  const auto unchanged = [&] {
    const auto now = readBytes(path);
    return now && *now == guard->bytes;
  };
  const auto changed = [&] {
    return std::unexpected(
        ConfigWriteFailure(ConfigWriteError::changedOnDisk(path, modifiedTime(path))));
  };
  const auto unwritable = [&](const QString& reason) {
    return std::unexpected(
        ConfigWriteFailure(ConfigFileError{ConfigFileError::Kind::unwritable, path, reason}));
  };

  // QSaveFile writes through a link to the file it names: a vault.yaml that
  // leads out of its own folder would have a file elsewhere replaced.
  if (leadsOutOfItsFolder(path)) {
    return unwritable(texts::kLinkOutOfFolder.toString());
  }
  if (guard && !unchanged()) {
    return changed();
  }
  // QSaveFile writes a temporary file beside the target and renames it over
  // the target: readers see the old or the new file, the mode is kept, and a
  // symbolic link keeps pointing at the file it names.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    return unwritable(file.errorString());
  }
  if (file.write(bytes) != bytes.size()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return unwritable(reason);
  }
  if (beforeCommit) {
    beforeCommit();
  }
  // Checked again right before the rename: a writer that came in while the
  // new content was being written is not overwritten. Only a lock that every
  // writer honoured could close the last gap up to the rename itself.
  if (guard && !unchanged()) {
    file.cancelWriting();
    return changed();
  }
  if (leadsOutOfItsFolder(path)) {
    file.cancelWriting();
    return unwritable(texts::kLinkOutOfFolder.toString());
  }
  if (!file.commit()) {
    return unwritable(file.errorString());
  }
  auto written = ConfigFileStamp::capture(path);
  if (!written) {
    return std::unexpected(ConfigWriteFailure(written.error()));
  }
  return *std::move(written);
}

}  // namespace detail

std::expected<ConfigDocument::Loaded, ConfigFileError> ConfigDocument::load(const QString& path) {
  auto stamp = ConfigFileStamp::capture(path);
  if (!stamp) {
    return std::unexpected(stamp.error());
  }
  ConfigDocument document(stamp->text, path);
  return Loaded{std::move(document), *std::move(stamp)};
}

std::expected<ConfigDocument, ConfigFileError> ConfigDocument::contentsOf(const QString& path) {
  auto loaded = load(path);
  if (!loaded) {
    return std::unexpected(loaded.error());
  }
  return std::move(loaded->document);
}

std::expected<ConfigFileStamp, ConfigWriteFailure> ConfigDocument::writeIfUnchangedFrom(
    const ConfigFileStamp& stamp) const {
  return detail::writeConfigFile(path_, fileText().toUtf8(), &stamp, {});
}

std::expected<ConfigFileStamp, ConfigFileError> ConfigDocument::writeIgnoringChangesOnDisk() const {
  auto written = detail::writeConfigFile(path_, fileText().toUtf8(), nullptr, {});
  if (!written) {
    // Without a guard only the file itself can fail.
    return std::unexpected(std::get<ConfigFileError>(written.error()));
  }
  return *std::move(written);
}

}  // namespace tavro::app
