#include "core/configfile/config_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>

#include "core/configfile/config_document.hpp"
#include "core/configfile/configfile_texts.hpp"
#include "core/owned_fd.hpp"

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

namespace {

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The folder the file lives in, opened from the vault's folder one element at
// a time without following a link, and the file's name there. A vault.yaml
// that is a link inside the vault's folder is written where it leads; the
// folder is held open from here on, so a folder swapped for a link later
// cannot take the write elsewhere.
struct WritePlace {
  OwnedFd folder;
  QByteArray name;
};

std::expected<WritePlace, QString> openWritePlace(const QString& path) {
  const QFileInfo info(path);
  const QByteArray root = QFile::encodeName(info.absolutePath());
  OwnedFd folder(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return std::unexpected(systemReason(errno));
  QByteArray name = QFile::encodeName(info.fileName());

  struct stat st {};
  if (::fstatat(folder.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
    return WritePlace{std::move(folder), std::move(name)};
  }
  // Where the link leads, relative to the folder as it is open here.
  char rootNow[PATH_MAX];
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(folder.get());
  const ssize_t n = ::readlink(self.constData(), rootNow, sizeof rootNow - 1);
  const QString target = info.canonicalFilePath();
  if (n <= 0 || target.isEmpty()) return std::unexpected(texts::kLinkOutOfFolder.toString());
  const QString base = QFile::decodeName(QByteArray(rootNow, static_cast<int>(n)));
  if (!target.startsWith(base + u'/')) return std::unexpected(texts::kLinkOutOfFolder.toString());
  const QStringList steps = target.mid(base.size() + 1).split(u'/');
  for (qsizetype i = 0; i + 1 < steps.size(); ++i) {
    const QByteArray step = QFile::encodeName(steps[i]);
    OwnedFd next(::openat(folder.get(), step.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      return std::unexpected(errno == ELOOP || errno == ENOTDIR ? texts::kLinkOutOfFolder.toString()
                                                                : systemReason(errno));
    }
    folder = std::move(next);
  }
  return WritePlace{std::move(folder), QFile::encodeName(steps.back())};
}

// The file's bytes read in the held folder; a link there is not followed.
std::optional<QByteArray> readAt(const WritePlace& place) {
  OwnedFd file(::openat(place.folder.get(), place.name.constData(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  QFile reader;
  if (!reader.open(file.get(), QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = reader.readAll();
  if (reader.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

bool writeAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

}  // namespace

namespace detail {

std::expected<ConfigFileStamp, ConfigWriteFailure> writeConfigFile(
    const QString& path, const QByteArray& bytes, const ConfigFileStamp* guard,
    const std::function<void()>& beforeCommit) {
  const auto changed = [&] {
    return std::unexpected(
        ConfigWriteFailure(ConfigWriteError::changedOnDisk(path, modifiedTime(path))));
  };
  const auto unwritable = [&](const QString& reason) {
    return std::unexpected(
        ConfigWriteFailure(ConfigFileError{ConfigFileError::Kind::unwritable, path, reason}));
  };

  // A vault.yaml that leads out of its own folder would have a file
  // elsewhere replaced.
  if (leadsOutOfItsFolder(path)) {
    return unwritable(texts::kLinkOutOfFolder.toString());
  }
  auto place = openWritePlace(path);
  if (!place) return unwritable(place.error());
  const auto unchanged = [&] {
    const auto now = readAt(*place);
    return now && *now == guard->bytes;
  };
  if (guard && !unchanged()) {
    return changed();
  }

  // A temporary file beside the target renamed over it: readers see the old
  // or the new file, and the file keeps its mode.
  struct stat old {};
  const bool existed = ::fstatat(place->folder.get(), place->name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISREG(old.st_mode);
  const QByteArray temp = "." + place->name + "." +
                          QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
  const int folder = place->folder.get();
  const auto discard = [&] { ::unlinkat(folder, temp.constData(), 0); };
  {
    // A new file gets the usual mode through the creation mask; an existing
    // one keeps its own.
    OwnedFd file(::openat(folder, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          existed ? 0600 : 0666));
    if (!file.valid()) return unwritable(systemReason(errno));
    if (existed && ::fchmod(file.get(), old.st_mode & 07777) != 0) {
      const int error = errno;
      discard();
      return unwritable(systemReason(error));
    }
    if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0) {
      const int error = errno;
      discard();
      return unwritable(systemReason(error));
    }
  }
  if (beforeCommit) {
    beforeCommit();
  }
  // Checked again right before the rename: a writer that came in while the
  // new content was being written is not overwritten. Only a lock that every
  // writer honoured could close the last gap up to the rename itself.
  if (guard && !unchanged()) {
    discard();
    return changed();
  }
  if (::renameat(folder, temp.constData(), folder, place->name.constData()) != 0) {
    const int error = errno;
    discard();
    return unwritable(systemReason(error));
  }
  // What was written, told from the held folder rather than the path again.
  ConfigFileStamp stamp;
  auto text = decodeUtf8Strictly(bytes);
  if (!text) {
    return std::unexpected(ConfigWriteFailure(ConfigFileError{ConfigFileError::Kind::notUtf8, path, {}}));
  }
  struct stat now {};
  stamp.size = bytes.size();
  if (::fstatat(folder, place->name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0) {
    stamp.size = now.st_size;
    const qint64 ms = qint64(now.st_mtim.tv_sec) * 1000 + now.st_mtim.tv_nsec / 1000000;
    stamp.modified = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
  }
  stamp.bytes = bytes;
  stamp.text = std::move(*text);
  return stamp;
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
