// What a drop of files hands on: the paths of its file URLs.
#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

namespace tavro::app {

// The local paths of the file URLs among `urls`, in code-point order; any
// other URL (a web address) is skipped, and a path dropped twice stays twice.
QStringList collectDroppedPaths(const QList<QUrl>& urls);
// Whether a drag carrying `urls` is one to take: it holds a file URL.
bool offersLocalFile(const QList<QUrl>& urls);

}  // namespace tavro::app
