// The app's two internal requests, and what the desktop hands the app: the
// arguments of a launch (its own or a second one's), as files to propose.
//
// Anything may ask for the main window or for paths to be proposed by
// emitting a signal of the app's one AppEvents; the event bridge alone acts
// on them, so a request works whether or not a window is open.
#pragma once

#include <QObject>
#include <QStringList>

namespace tavro::app {

class AppEvents : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 Q_SIGNALS:
  // Show the main window (made when absent) and bring it forward.
  void openMainWindowRequested();
  // Propose these paths, then show the main window; an empty list does nothing.
  void ingestPathsRequested(const QStringList& paths);
};

// The file arguments of a launch made absolute against `workingDir`, for a
// running instance in another folder: options (a leading "-") are dropped,
// a URI ("scheme:…") stays as given, any other text is a path.
QStringList launchItems(const QStringList& arguments, const QString& workingDir);

// The local files among `items`: absolute paths and file: URIs (no host or
// "localhost") as paths; everything else is dropped. Sorted in plain string
// order.
QStringList openedPaths(const QStringList& items);

// What a second launch sends the running one, and reading it back; a message
// that is not a list of texts reads as none.
QByteArray encodeLaunchItems(const QStringList& items);
std::optional<QStringList> decodeLaunchItems(const QByteArray& message);

}  // namespace tavro::app
