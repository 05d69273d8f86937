/*
 * Turns launch arguments into absolute paths or URIs, packs such lists as JSON for another
 * process, and picks the local files out of them. No step checks that a file exists.
 */
#include "core/shell/app_events.hpp"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace tavro::app {

namespace {

bool isUri(const QString& item) {
  // A relative name like a:b.pdf therefore reads as a URI, while ./a:b.pdf is a path, since a
  // scheme starts with a letter.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
  return scheme.match(item).hasMatch();
}

}  // namespace

QStringList launchItems(const QStringList& arguments, const QString& workingDir) {
  QStringList out;
  for (const QString& argument : arguments) {
    if (argument.isEmpty() || argument.startsWith(u'-')) continue;
    if (argument.startsWith(u'/') || !isUri(argument)) {
      // From /home/u/docs, ../a.pdf becomes /home/u/a.pdf; an absolute argument ignores
      // workingDir.
      out.append(QDir::cleanPath(QDir(workingDir).absoluteFilePath(argument)));
    } else {
      out.append(argument);
    }
  }
  return out;
}

QStringList openedPaths(const QStringList& items) {
  QStringList out;
  for (const QString& item : items) {
    if (item.startsWith(u'/')) {
      out.append(item);
      continue;
    }
    const QUrl url(item, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("file")) continue;
    // Another machine's file is not one this app can read.
    if (!url.host().isEmpty() && url.host() != QStringLiteral("localhost")) continue;
    const QString path = url.path();
    if (path.startsWith(u'/')) out.append(path);
  }
  std::sort(out.begin(), out.end());
  return out;
}

QByteArray encodeLaunchItems(const QStringList& items) {
  return QJsonDocument(QJsonArray::fromStringList(items)).toJson(QJsonDocument::Compact);
}

std::optional<QStringList> decodeLaunchItems(const QByteArray& message) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(message, &error);
  if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
  QStringList items;
  for (const QJsonValue& value : document.array()) {
    // One element that is not a string rejects the whole message, whereas an empty array is a
    // valid, empty list.
    if (!value.isString()) return std::nullopt;
    items.append(value.toString());
  }
  return items;
}

}  // namespace tavro::app
