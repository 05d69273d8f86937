/*
 * Keeps the local files among a drop's URLs and orders them by their encoded path, so the order
 * they arrived in doesn't matter.
 */
#include "core/shell/dropped_paths.hpp"

#include <algorithm>
#include <utility>

#include <QByteArray>

namespace tavro::app {

QStringList collectDroppedPaths(const QList<QUrl>& urls) {
  // UTF-8 bytes sort in code-point order; UTF-16 units would not.
  QList<std::pair<QByteArray, QString>> keyed;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    // The encoded key is stored beside its path so that sorting needn't convert again at each
    // comparison.
    keyed.append({path.toUtf8(), path});
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  QStringList out;
  for (const auto& [key, path] : keyed) out.append(path);
  return out;
}

bool offersLocalFile(const QList<QUrl>& urls) {
  return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

}  // namespace tavro::app
