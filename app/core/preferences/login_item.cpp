/*
 * Keeps the login switch as a file rather than a stored flag: one function builds the entry text,
 * the writer saves it, and the reader compares the bytes on disk with a fresh build. Switching on
 * makes the folder, fills a temporary file beside the target, sets its mode, syncs it, and only
 * then renames it into place. A failure after the temporary file exists removes that file and
 * returns the reason as text.
 */
#include "core/preferences/login_item.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "core/owned_fd.hpp"

namespace tavro::app {

namespace {

// Entries larger than this were not written by us.
constexpr qint64 kMaxEntry = 64 * 1024;

// Call this straight after the failed system call, since it reads errno. The three-argument arg()
// fills all places in one pass, so a "%3" inside the path stays as it is.
QString failure(const char* what, const QString& path) {
  const int err = errno;  // before anything below may change it
  return QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(what), path, QString::fromLocal8Bit(std::strerror(err)));
}

}  // namespace

QString autostartPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/autostart/tavro.desktop");
}

// Works in two layers whose order matters. For /opt/my $app the space and the dollar ask for
// quotes, giving "/opt/my \$app"; the string escape then doubles the backslash, giving "/opt/my
// \\$app".
QString execArgument(const QString& executable) {
  // Quoting rules of the Exec key, then the escapes of a string value.
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  QString arg = executable;
  // A single percent sign would start a field code in an Exec key.
  arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
  bool quote = false;
  for (QChar c : arg) quote = quote || reserved.contains(c);
  if (quote) {
    QString q;
    for (QChar c : arg) {
      if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') q += u'\\';
      q += c;
    }
    arg = u'"' + q + u'"';
  }
  // Backslashes go first: done after the next two lines, this would double the ones they add.
  arg.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  arg.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  arg.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
  return arg;
}

QString autostartEntry(const QString& executable) {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Tavro\n"
             "Comment=Keep a folder of documents named, filed and tagged\n"
             "Exec=%1\n"
             "Icon=tavro-app\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(execArgument(executable));
}

bool opensAtLogin(const QString& path, const QString& executable) {
  const QByteArray p = QFile::encodeName(path);
  // O_NOFOLLOW makes a link at the path read as off, and O_NONBLOCK keeps a FIFO there from
  // hanging the open until a writer comes.
  const OwnedFd f(::open(p.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  struct stat st{};
  if (f.get() < 0 || ::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxEntry) return false;
  QFile file;
  if (!file.open(f.get(), QIODevice::ReadOnly)) return false;
  // One extra byte in the file, or an entry for another executable path, reads as off.
  return file.read(kMaxEntry + 1) == autostartEntry(executable).toUtf8();
}

std::expected<void, QString> setOpensAtLogin(const QString& path, const QString& executable, bool on) {
  const QString dirPath = QFileInfo(path).absolutePath();
  const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
  if (!on) {
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
      return std::unexpected(failure("remove", path));
    }
    return {};
  }
  if (!QDir().mkpath(dirPath)) return std::unexpected(QStringLiteral("create %1: could not make the folder").arg(dirPath));
  // Creating, renaming and cleaning up all go through this descriptor, so they act on the same
  // folder even if its path changes meanwhile.
  const OwnedFd dir(::open(QFile::encodeName(dirPath).constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
  if (dir.get() < 0) return std::unexpected(failure("open", dirPath));

  const QByteArray data = autostartEntry(executable).toUtf8();
  // Same folder as the target, because a rename cannot cross file systems.
  const QByteArray temp = "." + name + "." + QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
  const QString tempPath = dirPath + u'/' + QFile::decodeName(temp);
  int t = ::openat(dir.get(), temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (t < 0) return std::unexpected(failure("create", tempPath));
  {
    const OwnedFd tf(t);
    qint64 done = 0;
    while (done < data.size()) {
      // A write may take only part of the data; the loop carries on from done.
      const ssize_t n = ::write(tf.get(), data.constData() + done, static_cast<size_t>(data.size() - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Built before the unlinkat, which could overwrite errno.
        const QString why = failure("write", tempPath);
        ::unlinkat(dir.get(), temp.constData(), 0);
        return std::unexpected(why);
      }
      done += n;
    }
    // The session manager reads it as another process may: 0644 whatever the umask.
    if (::fchmod(tf.get(), 0644) != 0 || ::fsync(tf.get()) != 0) {
      const QString why = failure("write", tempPath);
      ::unlinkat(dir.get(), temp.constData(), 0);
      return std::unexpected(why);
    }
  }
  // The rename swaps the name in one step: a reader finds the old entry or the complete new one,
  // never half of it.
  if (::renameat(dir.get(), temp.constData(), dir.get(), name.constData()) != 0) {
    const QString why = failure("replace", path);
    ::unlinkat(dir.get(), temp.constData(), 0);
    return std::unexpected(why);
  }
  return {};
}

}  // namespace tavro::app
