#include "core/configedit/check_folder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUuid>

#include "core/configedit/configedit_texts.hpp"
#include "core/configfile/config_file.hpp"

namespace tavro::app {

namespace texts = configedit_texts;

std::expected<std::shared_ptr<CheckFolder>, QString> CheckFolder::make() {
  // Qt gives the canonical folder, which is also how tavro prints the copy's
  // path back; it gives nothing for a TMPDIR that does not exist, and then
  // the folder must not land in the working folder instead.
  QString temp = QDir::tempPath();
  if (temp.isEmpty()) temp = QDir::cleanPath(qEnvironmentVariable("TMPDIR"));
  const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  const QString path = temp + QStringLiteral("/tavro-config-check-") + uuid;
  const QByteArray native = QFile::encodeName(path);
  // One leaf, never its parents, and never an existing folder: the copy must
  // sit where only this user can read or replace it. chmod undoes a umask
  // that took away the owner's own bits.
  const auto failed = [&] {
    return std::unexpected(
        texts::kCheckFolderFailed.arg(path, QString::fromLocal8Bit(std::strerror(errno))));
  };
  if (::mkdir(native.constData(), 0700) != 0) return failed();
  if (::chmod(native.constData(), 0700) != 0) {
    auto error = failed();
    ::rmdir(native.constData());
    return error;
  }
  return std::shared_ptr<CheckFolder>(new CheckFolder(path));
}

CheckFolder::~CheckFolder() { QDir(path_).removeRecursively(); }

QString CheckFolder::copyPath() const { return path_ + QStringLiteral("/vault.yaml"); }

std::expected<void, QString> CheckFolder::writeCopy(const QByteArray& bytes) const {
  QSaveFile file(copyPath());
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    return std::unexpected(
        ConfigFileError{ConfigFileError::Kind::unwritable, copyPath(), file.errorString()}
            .description());
  }
  return {};
}

}  // namespace tavro::app
