/*
 * Asks the desktop's file manager over D-Bus to show a file, and opens the containing folder when
 * there is no session bus or the call fails. The failure handler is called only if that second way
 * fails too.
 */
#include "ui/platform/file_revealer.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace tavro::app {

DesktopFileRevealer::DesktopFileRevealer(Opener openFolder)
    : open_(openFolder ? std::move(openFolder) : Opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })) {}

void DesktopFileRevealer::openFolderOf(const QString& path) const {
  if (!open_(folderUrl(path)) && failed_) failed_(path);
}

QUrl DesktopFileRevealer::itemUrl(const QString& path) {
  return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

QUrl DesktopFileRevealer::folderUrl(const QString& path) {
  return QUrl::fromLocalFile(QFileInfo(path).absolutePath());
}

void DesktopFileRevealer::reveal(const QString& path) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    openFolderOf(path);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QString::fromUtf8(itemUrl(path).toEncoded())} << QString();
  // Asynchronous: a file manager that is slow to start never freezes the
  // window; one that is missing or fails leaves the folder to open.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
  // A reply that takes longer than 5000 ms arrives as an error and opens the folder. The handler
  // uses `this`, so the revealer must outlive the pending call.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [this, path](QDBusPendingCallWatcher* w) {
    if (QDBusPendingReply<>(*w).isError()) openFolderOf(path);
    w->deleteLater();
  });
}

FileRevealer& desktopFileRevealer() {
  static DesktopFileRevealer revealer;
  return revealer;
}

}  // namespace tavro::app
